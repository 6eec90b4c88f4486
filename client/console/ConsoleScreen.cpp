/*
 * Keeps the console's cells in one flat array used as a ring of rows, and turns printed text into
 * cell changes that the listener hears about. Print splits text between PutChar and NewLine, and
 * both can end in Scroll, which moves m_firstRow instead of the cells. Cursor, prompt row and mark
 * are in screen coordinates, so whatever touches m_cells must go through the ring mapping. Changes
 * are reported by Invalidate, except a scroll, which has its own callback.
 */
#include "client/console/ConsoleScreen.h"

#include <algorithm>
#include <cstddef>

const S_CONSOLECELL CConsoleScreen::kBlank{};

int CConsoleScreen::ClampWidth(int width) { return std::clamp(width, kMinWidth, kMaxWidth); }
int CConsoleScreen::ClampHeight(int height) { return std::clamp(height, kMinHeight, kMaxHeight); }

CConsoleScreen::CConsoleScreen() { m_cells.assign(size_t(m_width) * size_t(m_height), kBlank); }

void CConsoleScreen::Resize(int width, int height) {
    m_width = ClampWidth(width);
    m_height = ClampHeight(height);
    m_cells.assign(size_t(m_width) * size_t(m_height), kBlank);
    // Every cell is blank by now, so the ring can start again at buffer row 0 without losing any
    // order.
    m_firstRow = 0;
    m_cursorColumn = std::min(m_cursorColumn, m_width - 1);
    m_cursorRow = std::min(m_cursorRow, m_height - 1);
    m_promptRow = std::clamp(m_promptRow, 0, m_height - 1);
    m_mark = S_CELLRECT();
    InvalidateAll();
}

const S_CONSOLECELL& CConsoleScreen::Cell(int column, int row) const {
    if (column < 0 || column >= m_width || row < 0 || row >= m_height) return kBlank;
    // With width 80, height 25 and m_firstRow 3, screen row 23 is buffer row 26 % 25 = 1, whose
    // cells start at index 80.
    return m_cells[size_t((row + m_firstRow) % m_height) * size_t(m_width) + size_t(column)];
}

// Unlike Cell this does no range check, so callers must pass a position inside the screen; the
// cursor always is.
S_CONSOLECELL& CConsoleScreen::At(int column, int row) {
    return m_cells[size_t((row + m_firstRow) % m_height) * size_t(m_width) + size_t(column)];
}

std::u16string CConsoleScreen::RowText(int row) const {
    std::u16string text;
    text.reserve(size_t(m_width));
    for (int c = 0; c < m_width; ++c) text.push_back(Cell(c, row).ch);
    return text;
}

void CConsoleScreen::SetCursor(int column, int row) {
    m_cursorColumn = std::clamp(column, 0, m_width - 1);
    m_cursorRow = std::clamp(row, 0, m_height - 1);
}

void CConsoleScreen::Invalidate(const S_CELLRECT& r) {
    if (m_listener.invalidate && !r.IsEmpty()) m_listener.invalidate(r);
}

void CConsoleScreen::InvalidateAll() { Invalidate(S_CELLRECT{0, 0, m_width, m_height}); }

void CConsoleScreen::PutChar(char16_t ch) {
    S_CONSOLECELL& cell = At(m_cursorColumn, m_cursorRow);
    cell.ch = ch;
    cell.background = kBlank.background;
    cell.text = kBlank.text;
    Invalidate(S_CELLRECT{m_cursorColumn, m_cursorRow, m_cursorColumn + 1, m_cursorRow + 1});
    // The wrap happens as soon as the last column is filled, so the cursor never rests outside the
    // row. A text exactly as wide as the screen followed by a carriage return therefore moves down
    // two rows.
    if (++m_cursorColumn >= m_width) NewLine();
}

void CConsoleScreen::NewLine() {
    m_cursorColumn = 0;
    // On the last row the cursor stays where it is, and the contents move up under it.
    if (m_cursorRow + 1 >= m_height)
        Scroll();
    else
        ++m_cursorRow;
}

void CConsoleScreen::Print(const std::u16string& text) {
    for (char16_t ch : text) {
        if (ch == u'\n') continue;
        if (ch == u'\r')
            NewLine();
        else
            PutChar(ch);
    }
}

void CConsoleScreen::BackSpace() {
    if (m_cursorColumn > 0) {
        --m_cursorColumn;
    } else if (m_cursorRow > 0) {
        --m_cursorRow;
        m_cursorColumn = m_width - 1;
    } else {
        return;
    }
    At(m_cursorColumn, m_cursorRow) = kBlank;
    Invalidate(S_CELLRECT{m_cursorColumn, m_cursorRow, m_cursorColumn + 1, m_cursorRow + 1});
}

void CConsoleScreen::BlankRow(int bufferRow, int fromColumn) {
    auto begin = m_cells.begin() + std::ptrdiff_t(bufferRow) * m_width;
    std::fill(begin + fromColumn, begin + m_width, kBlank);
}

void CConsoleScreen::Scroll() {
    // The mark is in screen rows and would cover other text after the move, so it is dropped, and
    // its old place is reported before the contents shift.
    if (!m_mark.IsEmpty()) {
        Invalidate(m_mark);
        m_mark = S_CELLRECT();
    }
    --m_promptRow;
    // The old top row is blanked before m_firstRow advances, because that same buffer row then
    // becomes the bottom one.
    BlankRow(m_firstRow, 0);
    m_firstRow = (m_firstRow + 1) % m_height;
    if (m_listener.scrolled) m_listener.scrolled();
}

void CConsoleScreen::Cls() {
    std::fill(m_cells.begin(), m_cells.end(), kBlank);
    m_cursorColumn = 0;
    m_cursorRow = 0;
    InvalidateAll();
}

void CConsoleScreen::ClearToEndOfLine() {
    BlankRow((m_cursorRow + m_firstRow) % m_height, m_cursorColumn);
    InvalidateAll();
}

void CConsoleScreen::ClearToEndOfScreen() {
    for (int r = m_cursorRow; r < m_height; ++r) BlankRow((r + m_firstRow) % m_height, 0);
    InvalidateAll();
}

void CConsoleScreen::SetMark(const S_CELLRECT& mark) {
    S_CELLRECT held = mark;
    held.left = std::max(held.left, 0);
    held.top = std::max(held.top, 0);
    held.right = std::min(held.right, m_width);
    held.bottom = std::min(held.bottom, m_height);
    if (held.IsEmpty()) held = S_CELLRECT();
    // Mouse moves within one cell give the same rectangle again and cause no repaint.
    if (held == m_mark) return;
    Invalidate(m_mark);
    m_mark = held;
    Invalidate(m_mark);
}

// Takes the points in either order and includes the cells under both. With 8-pixel cells, x from
// 20 back to 5 gives left 0 and right 20 / 8 + 1 = 3, which is columns 0 to 2.
S_CELLRECT CConsoleScreen::CellsBetween(int x1, int y1, int x2, int y2, int cellWidth, int cellHeight) const {
    cellWidth = std::max(cellWidth, 1);
    cellHeight = std::max(cellHeight, 1);
    S_CELLRECT r;
    r.left = std::max(std::min(x1, x2) / cellWidth, 0);
    r.right = std::min(std::max(x1, x2) / cellWidth + 1, m_width);
    r.top = std::max(std::min(y1, y2) / cellHeight, 0);
    r.bottom = std::min(std::max(y1, y2) / cellHeight + 1, m_height);
    return r;
}

std::u16string CConsoleScreen::MarkedText() const {
    std::u16string text;
    if (m_mark.IsEmpty()) return text;
    for (int r = m_mark.top; r < m_mark.bottom; ++r) {
        std::u16string row;
        for (int c = m_mark.left; c < m_mark.right; ++c) row.push_back(Cell(c, r).ch);
        while (!row.empty() && row.back() == u' ') row.pop_back();
        text += row;
        text += u"\r\n";
    }
    return text;
}
