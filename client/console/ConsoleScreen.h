#pragma once
// CConsoleScreen: the character cells of the script console. A ring of rows
// (screen row r is buffer row (r + first row) modulo height), so a scroll
// blanks one row instead of moving the buffer; a cursor that wraps at the end
// of a row and scrolls below the last one; the prompt row; and the marked
// rectangle that copies as text. Plain data of the user-interface thread: no
// lock. The window reads the cells to paint and is told what changed through
// the listener.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct S_CONSOLECELL {
    char16_t ch = u' ';
    uint32_t background = 0xFFFFFF;  // 0x00BBGGRR
    uint32_t text = 0;
    bool operator==(const S_CONSOLECELL&) const = default;
};

// A rectangle of cells; right and bottom are exclusive.
struct S_CELLRECT {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const S_CELLRECT&) const = default;
};

class CConsoleScreen {
public:
    // Sizes outside these bounds are held to them: the screen is a ring of
    // rows, so a height of 0 cannot exist, and a size typed by the user or
    // read from the profile must not exhaust memory.
    static constexpr int kMinWidth = 20, kMaxWidth = 1000;
    static constexpr int kMinHeight = 5, kMaxHeight = 1000;
    static constexpr int kDefaultWidth = 80, kDefaultHeight = 25;
    static int ClampWidth(int width);
    static int ClampHeight(int height);

    // What changed: a rectangle of screen cells to repaint, or a scroll by
    // one row (the window moves its contents up instead of repainting).
    struct S_LISTENER {
        std::function<void(const S_CELLRECT&)> invalidate;
        std::function<void()> scrolled;
    };

    CConsoleScreen();
    void SetListener(S_LISTENER listener) { m_listener = std::move(listener); }

    // Resizes (held to the bounds) and blanks every cell; the cursor, the
    // prompt row and the mark are kept inside the new screen.
    void Resize(int width, int height);
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // The cell at a screen position (row 0 is the top row shown).
    const S_CONSOLECELL& Cell(int column, int row) const;
    // The characters of a screen row, trailing blanks kept.
    std::u16string RowText(int row) const;

    int CursorColumn() const { return m_cursorColumn; }
    int CursorRow() const { return m_cursorRow; }
    void SetCursor(int column, int row);
    int PromptRow() const { return m_promptRow; }
    void SetPromptRow(int row) { m_promptRow = row; }

    // Writes the character under the cursor and moves on, wrapping and scrolling.
    void PutChar(char16_t ch);
    // Line feeds are skipped, a carriage return starts the next row, anything
    // else is put as by PutChar.
    void Print(const std::u16string& text);
    // Cursor to column 0 of the next row, scrolling below the last.
    void NewLine();
    // Moves the cursor one cell back (to the end of the previous row from
    // column 0; nothing at the top left) and blanks that cell.
    void BackSpace();
    void Scroll();
    void Cls();
    // Blanks the cursor's row from the cursor to its end.
    void ClearToEndOfLine();
    // Blanks whole rows from the cursor's row to the last.
    void ClearToEndOfScreen();

    // The mark, held inside the screen.
    const S_CELLRECT& Mark() const { return m_mark; }
    void SetMark(const S_CELLRECT& mark);
    void ClearMark() { SetMark(S_CELLRECT()); }
    // The cells between two pixel points, for a cell size in pixels.
    S_CELLRECT CellsBetween(int x1, int y1, int x2, int y2, int cellWidth, int cellHeight) const;
    // Each marked row's characters with trailing blanks trimmed, followed by
    // "\r\n"; empty when nothing is marked.
    std::u16string MarkedText() const;

    static const S_CONSOLECELL kBlank;

private:
    S_CONSOLECELL& At(int column, int row);
    void BlankRow(int bufferRow, int fromColumn);
    void Invalidate(const S_CELLRECT& r);
    void InvalidateAll();

    int m_width = kDefaultWidth;
    int m_height = kDefaultHeight;
    int m_firstRow = 0;
    int m_cursorColumn = 0;
    int m_cursorRow = 0;
    int m_promptRow = 0;
    std::vector<S_CONSOLECELL> m_cells;
    S_CELLRECT m_mark;
    S_LISTENER m_listener;
};
