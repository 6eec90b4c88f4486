/*
 * Works out where the columns, header bands and rows of a table view lie, and what a point falls
 * on. Measure takes the band heights from the fonts and has to run first: with a row height of 0
 * the fitting and the row hit test give up. The view's widths are kept by column position in
 * m_widths, which SyncWidths matches to the column set, the fitting methods change and the
 * geometry reads through WidthAt. Hidden columns take no room, and a widget x becomes a column x
 * by taking off kMarginWidth and adding m_offset.
 */
#include "client/tables/TableColumnLayout.h"

#include <QFontMetrics>

#include "client/script/TableCatalog.h"
#include "client/tables/TableView.h"
#include "client/tables/TableViewLook.h"

using namespace TABLE_RASTERIZATOR;

namespace {
// Room beside a caption's text: the frame's inset on both sides and a little air, as cells have.
constexpr int kCaptionPadding = 10;
}  // namespace

void CTableColumnLayout::Measure() {
    m_captionHeight = TableLineHeight(TableViewFont(m_view.DisplayOptions().display, FONT_TABLE_HEADER)) + 4;
    m_groupRowHeight = TableLineHeight(TableViewFont(m_view.DisplayOptions().display, FONT_TABLE_GROUPING)) + 4;
    m_statusHeight = TableLineHeight(TableViewFont(m_view.DisplayOptions().display, FONT_TABLE_FOOTER));
    m_rowHeight = TableLineHeight(TableViewFont(m_view.DisplayOptions().display, FONT_TABLE_BODY)) + 4;
}

int CTableColumnLayout::ColumnWidth(int position) const { return WidthAt(m_view.State().Header(), position); }

// The view's own width comes first. A column added since the last SyncWidths has none yet and
// answers with its stored width; a position outside the column set gives 0 once the widths are in
// step.
int CTableColumnLayout::WidthAt(const CTableHeader& header, int position) const {
    if (position >= 0 && size_t(position) < m_widths.size()) return m_widths[size_t(position)];
    if (position >= 0 && size_t(position) < header.m_columns.size()) return header.m_columns[size_t(position)].m_width;
    return 0;
}

// Works by position alone: new positions at the end take their stored width and surplus ones are
// cut off, while the widths already there stay at their index.
void CTableColumnLayout::SyncWidths(const CTableHeader& header) {
    for (size_t i = m_widths.size(); i < header.m_columns.size(); ++i) m_widths.push_back(header.m_columns[i].m_width);
    if (m_widths.size() > header.m_columns.size()) m_widths.resize(header.m_columns.size());
}

int CTableColumnLayout::TotalColumnsWidth() const {
    const CTableHeader header = m_view.State().Header();
    int total = 0;
    for (size_t i = 0; i < header.m_columns.size(); ++i)
        if (!header.m_columns[i].m_hidden) total += WidthAt(header, int(i));
    return total;
}

// A position at or past the column count gives the width of all shown columns. With widths 50, 30
// (hidden) and 40, position 2 starts at 50.
int CTableColumnLayout::LeftOf(const CTableHeader& header, int position) const {
    int x = 0;
    for (int i = 0; i < position && size_t(i) < header.m_columns.size(); ++i)
        if (!header.m_columns[size_t(i)].m_hidden) x += WidthAt(header, i);
    return x;
}

// Measures the rows on screen, then the totals row, then the captions, each pass growing what the
// one before left. Hidden columns are fitted to their cells too, but not to their captions.
bool CTableColumnLayout::FitColumnWidths() {
    if (m_rowHeight <= 0) return false;
    const CTableHeader header = m_view.State().Header();
    SyncWidths(header);
    const QFontMetrics metrics(TableViewFont(m_view.DisplayOptions().display, FONT_TABLE_BODY, true));
    bool changed = false;
    auto fit = [&](const CTableItem& row, bool totals) {
        for (size_t i = 0; i < header.m_columns.size() && i < m_widths.size(); ++i) {
            const S_TABLECELLHEADER& c = header.m_columns[i];
            if (c.m_keepWidth) continue;
            int& width = m_widths[i];
            // Alignment 3 marks the columns HitTestRows reports as RH_CHECK. They have no text to
            // measure, so they go back to the stored width, which may also narrow them.
            if (c.m_alignment == 3) {
                changed = changed || width != c.m_width;
                width = c.m_width;
                continue;
            }
            // The totals row shows the aggregating columns only.
            if (totals && c.m_displayOption == AG_NONE) continue;
            // A row may hold fewer cells than the column set expects, so the index is checked
            // against each row.
            if (c.m_cellIndex < 0 || size_t(c.m_cellIndex) >= row.m_cells.size()) continue;
            const QString text = CellDisplayText(row.m_cells[size_t(c.m_cellIndex)]);
            if (text.isEmpty()) continue;
            const int measured = metrics.horizontalAdvance(text);
            // Ten pixels of padding, and growth only: a text of 47 pixels turns a width of 55 into
            // 57 but leaves 60 alone.
            if (measured != 0 && measured + 10 > width) {
                width = measured + 10;
                changed = true;
            }
        }
    };
    const CTableViewState& state = m_view.State();
    const auto& rows = state.Rows();
    // One row beyond a full page is measured as well, capped by the row count. From first row 20
    // with 10 rows a page and 25 rows in all, rows 20 to 24 are measured.
    const int last = std::min(int(rows.size()), state.FirstRow() + m_view.RowsPerPage() + 1);
    for (int i = state.FirstRow(); i < last; ++i) fit(*rows[size_t(i)], false);
    if (!rows.empty()) fit(state.ViewData()->totalsRow, true);
    // Automatic widths are wide enough for the captions too (with the sort arrow where there is one).
    // A sorted column always is, whatever its width: the arrow must not push its caption out.
    const bool autoWidths = m_view.DisplayOptions().autoWidths;
    {
        const QFontMetrics captionMetrics(TableViewFont(m_view.DisplayOptions().display, FONT_TABLE_HEADER));
        const S_TABLEVIEWDATA* v = state.ViewData().Get();
        for (size_t i = 0; i < header.m_columns.size() && i < m_widths.size(); ++i) {
            const S_TABLECELLHEADER& c = header.m_columns[i];
            if (c.m_hidden) continue;
            const bool sorted = v && c.m_cellIndex >= 0 &&
                                (c.m_cellIndex == v->firstSortColumn || c.m_cellIndex == v->secondSortColumn);
            if (!sorted && (!autoWidths || c.m_keepWidth || c.m_alignment == 3)) continue;
            const QString caption = ColumnCaption(header, c);
            if (caption.isEmpty()) continue;
            // A caption of 60 pixels needs 70, or 79 when the column is sorted.
            const int needed = captionMetrics.horizontalAdvance(caption) + kCaptionPadding + (sorted ? kArrowWidth : 0);
            if (needed > m_widths[i]) {
                m_widths[i] = needed;
                changed = true;
            }
        }
    }
    return changed;
}

bool CTableColumnLayout::ResetColumnWidths() {
    // Stored widths stay; they only grow where a text or a sorted caption needs it.
    if (!m_view.DisplayOptions().autoWidths) return FitColumnWidths();
    const CTableHeader header = m_view.State().Header();
    SyncWidths(header);
    // The answer compares with these widths instead of using FitColumnWidths' own: a column cut
    // from 80 to 3 and grown back to 80 counts as changed there, yet nothing moved.
    const std::vector<int> before = m_widths;
    if (!m_view.State().Rows().empty())
        for (size_t i = 0; i < header.m_columns.size() && i < m_widths.size(); ++i)
            if (!header.m_columns[i].m_keepWidth) m_widths[i] = 3;
    FitColumnWidths();
    return m_widths != before;
}

// Gives the cell index of the column, not its position. Both outputs are -1 when the point is left
// of the columns or past the last one; otherwise row is filled in even when the answer is RH_NONE,
// for instance below the totals row.
int CTableColumnLayout::HitTestRows(const QPoint& p, int& row, int& cellIndex) const {
    row = -1;
    cellIndex = -1;
    const QRect rows = m_view.RowsRect();
    if (m_rowHeight <= 0) return RH_NONE;
    const CTableHeader header = m_view.State().Header();
    int x = p.x() - kMarginWidth + m_offset;
    if (x < 0) return RH_NONE;
    int alignment = 0;
    for (size_t i = 0; i < header.m_columns.size(); ++i) {
        if (header.m_columns[i].m_hidden) continue;
        x -= WidthAt(header, int(i));
        if (x < 0) {
            cellIndex = header.m_columns[i].m_cellIndex;
            alignment = header.m_columns[i].m_alignment;
            break;
        }
    }
    if (cellIndex < 0) return RH_NONE;
    const int y = p.y() - rows.top();
    // Division rounds towards zero, which would put points just above the rows into the first one,
    // so negative y is rounded down by hand. With a row height of 20, y -1 and -20 give -1, and
    // -21 gives -2, before the first row is added.
    const int index = (y < 0 ? -1 - (-y - 1) / m_rowHeight : y / m_rowHeight) + m_view.State().FirstRow();
    row = index;
    const int n = int(m_view.State().Rows().size());
    if (index >= 0 && index < n) return alignment == 3 ? RH_CHECK : RH_CELL;
    if (index == n) return RH_TOTALS;
    return RH_NONE;
}

int CTableColumnLayout::HitTestHeader(const QPoint& p, int& position) const {
    position = -1;
    if (p.y() < 0 || p.y() >= HeaderHeight()) return HH_NONE;
    if (p.x() < kMarginWidth) return p.x() >= 0 ? HH_CORNER : HH_NONE;
    const CTableHeader header = m_view.State().Header();
    int x = p.x() - kMarginWidth + m_offset;
    for (size_t i = 0; i < header.m_columns.size(); ++i) {
        const auto& c = header.m_columns[i];
        if (c.m_hidden) continue;
        const int w = WidthAt(header, int(i));
        // A column reaches 2 pixels past its right edge so that its border can be caught from both
        // sides. With a width of 50, x 47 to 52 is the border and 53 already belongs to the next
        // shown column.
        if (x - w < 3) {
            position = int(i);
            // Tested before the border, so over a group caption the column edge cannot be caught.
            // A column without a group caption answers as caption or border here too.
            if (m_groupingRow && p.y() < m_groupRowHeight && !GroupCaption(header, c.m_groupTextId).isEmpty())
                return HH_GROUP;
            return std::abs(x - w) < 4 ? HH_BORDER : HH_CAPTION;
        }
        x -= w;
    }
    return HH_PAST;
}

QRect CTableColumnLayout::CaptionRect(int position) const {
    const CTableHeader header = m_view.State().Header();
    if (position < 0 || size_t(position) >= header.m_columns.size() || header.m_columns[size_t(position)].m_hidden)
        return {};
    const int x = kMarginWidth - m_offset + LeftOf(header, position);
    const int top = m_groupingRow ? m_groupRowHeight : 0;
    return QRect(x, top, WidthAt(header, position), m_captionHeight);
}

int CTableColumnLayout::ColumnAt(int x) const {
    int position = -1;
    // The lowest line of the header lies in the caption row, so a group caption above cannot hide
    // the column.
    const int hit = HitTestHeader(QPoint(x, HeaderHeight() - 1), position);
    if ((hit != HH_CAPTION && hit != HH_BORDER) || position < 0) return -1;
    return m_view.State().Header().m_columns[size_t(position)].m_cellIndex;
}

int CTableColumnLayout::DropPosition(int px) const {
    const CTableHeader header = m_view.State().Header();
    int x = px + m_offset - kMarginWidth;
    if (x < 0) return 0;
    for (size_t i = 0; i < header.m_columns.size(); ++i) {
        if (header.m_columns[i].m_hidden) continue;
        const int w = WidthAt(header, int(i));
        // The middle of a column decides: with a width of 50, x 25 drops before it and 26 after
        // it. Past the last shown column the answer is the column count, which means the end.
        if (w > x) return int(i) + (x > w / 2 ? 1 : 0);
        x -= w;
    }
    return int(header.m_columns.size());
}
