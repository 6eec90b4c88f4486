#pragma once
// CConsoleMarking: marking screen cells with the mouse for the clipboard. A
// press starts a new mark where it is, moves stretch it over whole cells, and
// the release ends it; the marked cells stay marked until the next press.
//
// Threads: the user-interface thread only. Lives no longer than its screen.
#include <string>

class CConsoleScreen;

class CConsoleMarking {
public:
    explicit CConsoleMarking(CConsoleScreen& screen) : m_screen(screen) {}

    // Positions in pixels of the screen's area, for the given cell size.
    void Press(int x, int y);
    void Move(int x, int y, int cellWidth, int cellHeight);
    void Release() { m_active = false; }
    bool Active() const { return m_active; }
    // The marked text (empty when nothing is marked).
    std::u16string Text() const;

private:
    CConsoleScreen& m_screen;
    bool m_active = false;
    int m_x = 0, m_y = 0;
};
