/*
 * Prints a stored listing in screen-sized pieces, with m_next remembering the first line not yet
 * shown. Start must come first, then ShowPage once per page until it returns false.
 */
#include "client/console/ConsolePager.h"

#include <algorithm>

#include "client/console/ConsoleListings.h"
#include "client/console/ConsoleScreen.h"

void CConsolePager::Start(std::vector<std::u16string> lines, bool showTotal, int total) {
    m_lines = std::move(lines);
    m_showTotal = showTotal;
    m_total = total;
    m_next = 0;
}

bool CConsolePager::ShowPage(CConsoleScreen& screen) {
    // At height 25 a page is 23 lines, so 50 lines come as 23, 23 and 4, and the third call
    // returns false.
    const size_t page = size_t(std::max(screen.Height() - 2, 1));
    for (size_t shown = 0; shown < page && m_next < m_lines.size(); ++shown) screen.Print(u"\r\n" + m_lines[m_next++]);
    if (m_next < m_lines.size()) {
        screen.Print(ConsoleListings::ContinueLine(screen.Width()));
        return true;
    }
    m_lines.clear();
    if (m_showTotal) screen.Print(ConsoleListings::TotalLine(m_total));
    return false;
}
