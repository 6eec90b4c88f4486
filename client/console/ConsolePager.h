#pragma once
// CConsolePager: a listing longer than the screen, shown a page at a time.
// Each page fills the screen but for its last two rows; between pages a
// "continue" line waits for a key, and after the last page the total follows
// when the listing asked for one.
//
// Threads: the user-interface thread only (it prints into the console's screen).
#include <cstddef>
#include <string>
#include <vector>

class CConsoleScreen;

class CConsolePager {
public:
    // total: the count the total line names (shown only with showTotal).
    void Start(std::vector<std::u16string> lines, bool showTotal, int total);
    // Prints the next page; true when lines remain (the continue line is shown),
    // false when the listing is done (its total shown) and the pager empty.
    bool ShowPage(CConsoleScreen& screen);
    // Drops the rest of the listing (the user stopped it).
    void Clear() { m_lines.clear(); }

private:
    std::vector<std::u16string> m_lines;
    bool m_showTotal = false;
    int m_total = 0;
    size_t m_next = 0;
};
