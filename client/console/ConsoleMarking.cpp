/*
 * Turns a mouse drag into the screen's marked rectangle: only the press point is kept here, while
 * the screen holds the mark itself.
 */
#include "client/console/ConsoleMarking.h"

#include "client/console/ConsoleScreen.h"

void CConsoleMarking::Press(int x, int y) {
    m_screen.ClearMark();
    m_active = true;
    m_x = x;
    m_y = y;
}

void CConsoleMarking::Move(int x, int y, int cellWidth, int cellHeight) {
    if (m_active) m_screen.SetMark(m_screen.CellsBetween(m_x, m_y, x, y, cellWidth, cellHeight));
}

std::u16string CConsoleMarking::Text() const { return m_screen.MarkedText(); }
