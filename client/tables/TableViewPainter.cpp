/*
 * Draws a table view for one paint event from the state, column layout and status bar its view
 * holds. Paint copies the column set once and hands it on, so rows and header agree on the
 * columns. The rows come first because their background covers the whole view, and the header and
 * status bar then go over it. Header and rows walk the columns alike, from kMarginWidth less the
 * scroll offset, skipping hidden ones and adding up widths, so a change to one walk must be made
 * in the other or captions leave their cells.
 */
#include "client/tables/TableViewPainter.h"

#include <QPainter>
#include <vector>

#include "client/script/TableCatalog.h"
#include "client/tables/TableCellTexts.h"
#include "client/tables/TableView.h"
#include "client/tables/TableViewLook.h"
#include "client/widgets/WindowHelpers.h"

using namespace TABLE_RASTERIZATOR;

namespace {

// The dark lines come after the light ones and so take the two corners they share, which makes the
// rectangle look raised. QRect's right and bottom are inclusive, so the frame stays inside r: for
// QRect(0, 0, 20, 10) the dark lines lie at x 19 and y 9.
void Draw3DFrame(QPainter& p, const QRect& r, const QPalette& pal) {
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

// The filter indicator: nothing, or a small funnel in the colour of the filter kind.
void DrawFilterIndicator(QPainter& p, int x, int y, int image) {
    // Indexed by the filter state plus one. A manual filter is state 4, so image 5 and the red
    // entry; no filter is state -1, so image 0, which returns before the table is read. A further
    // kind needs both an entry here and a higher bound in the check below.
    static const QColor kColors[] = {Qt::transparent,     QColor(0, 0, 200),   QColor(0, 140, 0),
                                     QColor(128, 0, 160), QColor(160, 120, 0), QColor(200, 0, 0)};
    if (image <= 0 || image > 5) return;
    const QPoint funnel[] = {{x, y}, {x + 7, y}, {x + 4, y + 3}, {x + 4, y + 6}, {x + 3, y + 6}, {x + 3, y + 3}};
    p.setPen(Qt::NoPen);
    p.setBrush(kColors[image]);
    p.drawPolygon(funnel, 6);
    p.setBrush(Qt::NoBrush);
}

// A check image: a 16-pixel box, ticked when set, on the marked colours when marked.
void DrawCheck(QPainter& p, int x, int y, bool set, bool marked) {
    const QRect box(x + 2, y + 2, 11, 11);
    p.fillRect(box, marked ? QColor(220, 220, 240) : QColor(Qt::white));
    p.setPen(QColor(80, 80, 80));
    p.drawRect(box);
    if (set) {
        QPen pen(Qt::black, 2);
        p.setPen(pen);
        // The tick is two strokes that meet at the same point. With x and y 0 the box spans 2 to
        // 12, and the strokes run from (4, 7) to (6, 9) and on to (10, 4).
        p.drawLine(box.left() + 2, box.center().y(), box.center().x() - 1, box.bottom() - 3);
        p.drawLine(box.center().x() - 1, box.bottom() - 3, box.right() - 2, box.top() + 2);
    }
}

}  // namespace

const CDisplaySettings* CTableViewPainter::Display() const { return m_view.DisplayOptions().display; }

void CTableViewPainter::Paint(const QRect& dirty) {
    const QRect bar = m_view.StatusBar().Rect();
    // The short way is taken only when the dirty area lies wholly inside the bar; an area that
    // reaches even one pixel beyond it gets the full paint.
    if (m_view.StatusBar().Shown() && bar.contains(dirty)) {
        PaintStatusBar();
        return;
    }
    const CTableHeader header = m_view.State().Header();
    PaintRows(header);
    PaintHeader(header);
    PaintStatusBar();
}

void CTableViewPainter::PaintHeader(const CTableHeader& header) {
    const CTableColumnLayout& L = m_view.Layout();
    const QPalette& pal = m_view.palette();
    const int hh = L.HeaderHeight();
    // Captions under a group start below the group row; a column without a group text keeps the
    // full header height even when the grouping row is shown.
    const int captionTop = L.GroupingRow() ? L.GroupRowHeight() : 0;
    m_p.fillRect(QRect(0, 0, m_view.width(), hh), pal.color(QPalette::Button));
    const S_TABLEVIEWDATA& v = *m_view.State().ViewData();
    m_p.save();
    // Keeps columns scrolled partly to the left out of the corner box. The drag image and drop
    // marker are drawn under this clip too.
    m_p.setClipRect(
        QRect(CTableColumnLayout::kMarginWidth, 0, std::max(0, m_view.width() - CTableColumnLayout::kMarginWidth), hh));
    const QFont captionFont = TableViewFont(Display(), FONT_TABLE_HEADER),
                groupFont = TableViewFont(Display(), FONT_TABLE_GROUPING);
    CTableCellTexts& texts = CTableCellTexts::Shared();
    struct S_GROUP {
        int32_t id = 0;
        QRect rect;
    } group;
    // Draws the band gathered so far and resets it. The left edge is cut at the margin first, so
    // the text is centred over what is left of the band there; a band scrolled wholly under the
    // margin becomes empty and is not drawn.
    auto closeGroup = [&] {
        if (group.rect.isEmpty()) return;
        const QString text = GroupCaption(header, group.id);
        QRect r = group.rect;
        if (r.left() < CTableColumnLayout::kMarginWidth) r.setLeft(CTableColumnLayout::kMarginWidth);
        if (!text.isEmpty() && !r.isEmpty()) {
            m_p.setFont(groupFont);
            m_p.setPen(pal.color(QPalette::ButtonText));
            texts.Draw(m_p, r, Qt::AlignCenter, texts.Elided(groupFont, text, r.width() - 4));
            Draw3DFrame(m_p, r, pal);
        }
        group = S_GROUP();
    };
    int x = CTableColumnLayout::kMarginWidth - L.Offset();
    for (size_t i = 0; i < header.m_columns.size(); ++i) {
        const auto& c = header.m_columns[i];
        if (c.m_hidden) continue;
        const int w = L.WidthAt(header, int(i));
        if (x >= m_view.width()) break;
        const bool grouped = L.GroupingRow() && !GroupCaption(header, c.m_groupTextId).isEmpty();
        // Must run before this column's band is added: a new group id or a column without a group
        // text ends the band before it. Hidden columns are skipped earlier, so they do not split a
        // group.
        if (group.id != c.m_groupTextId || !grouped) closeGroup();
        QRect caption(x, 0, w, hh);
        if (grouped) {
            group.id = c.m_groupTextId;
            const QRect band(x, 0, w, L.GroupRowHeight());
            // Neighbours with the same group id grow one band: columns at x 20 and 80, 60 and 40
            // wide, give a band from 20 that is 100 wide.
            group.rect = group.rect.isEmpty() ? band : group.rect.united(band);
            caption = QRect(x, captionTop, w, hh - captionTop);
        }
        // A column scrolled wholly under the margin draws no caption, but it has already counted
        // towards its group's band and still moves x on.
        if (x + w > CTableColumnLayout::kMarginWidth) {
            QRect small = caption.adjusted(2, 2, -2, -2);
            // When both sort keys name the same column the first one wins, in arrow direction as
            // well as colour. Mode 1 points down, mode 0 up.
            const bool first = c.m_cellIndex == v.firstSortColumn, second = c.m_cellIndex == v.secondSortColumn;
            if (first || second) {
                const int l = small.left(), t = small.top(), b = small.bottom() + 1;
                const bool down = (first ? v.firstSortMode : v.secondSortMode) == 1;
                const QPoint downArrow[] = {{l + 1, b - 7}, {l + 3, b - 7}, {l + 3, t + 2}, {l + 5, t + 2},
                                            {l + 5, b - 7}, {l + 7, b - 7}, {l + 4, b - 2}};
                const QPoint upArrow[] = {{l + 3, b - 2}, {l + 3, t + 7}, {l + 1, t + 7}, {l + 4, t + 2},
                                          {l + 7, t + 7}, {l + 5, t + 7}, {l + 5, b - 2}};
                m_p.setPen(Qt::black);
                m_p.setBrush(first ? QColor(255, 0, 0) : QColor(0, 0, 255));
                m_p.drawPolygon(down ? downArrow : upArrow, 7);
                m_p.setBrush(Qt::NoBrush);
                // Moves the caption's text area past the arrow, so the text is centred and
                // shortened in the space that remains.
                small.setLeft(small.left() + CTableColumnLayout::kArrowWidth);
            }
            m_p.setFont(captionFont);
            m_p.setPen(pal.color(QPalette::ButtonText));
            texts.Draw(m_p, small, Qt::AlignCenter, texts.Elided(captionFont, ColumnCaption(header, c), small.width()));
            QRect frame = caption;
            if (frame.left() < CTableColumnLayout::kMarginWidth) frame.setLeft(CTableColumnLayout::kMarginWidth);
            Draw3DFrame(m_p, frame, pal);
        }
        x += w;
    }
    // The loop closes a band only when a later column ends it, so the last one, or one cut short
    // by the break at the right edge, is still open here.
    closeGroup();
    // The dragged captions and the drop marker.
    CTableViewInput::S_CAPTIONDRAG drag;
    if (m_view.Input().CaptionDrag(drag)) {
        PaintDragImage(header);
        // The marker straddles the left edge of the column at the drop position. With offset 0 and
        // visible columns of 50 and 70 before position 2, mx is kMarginWidth + 120 and the marker
        // covers that pixel and the one before it.
        int mx = CTableColumnLayout::kMarginWidth - L.Offset();
        for (int i = 0; i < drag.dropPosition && size_t(i) < header.m_columns.size(); ++i)
            if (!header.m_columns[size_t(i)].m_hidden) mx += L.WidthAt(header, i);
        m_p.fillRect(QRect(mx - 1, 0, 2, hh), pal.color(QPalette::Highlight));
    }
    // Lifts the clip, which would otherwise keep the corner box and the row headers from being
    // drawn, as both lie left of kMarginWidth.
    m_p.restore();
    // The corner box with the filter indicator.
    const QRect corner(0, 0, CTableColumnLayout::kMarginWidth, hh);
    m_p.fillRect(corner, pal.color(QPalette::Button));
    DrawFilterIndicator(m_p, 2, (hh - 6) / 2, m_view.State().GetFilterState() + 1);
    Draw3DFrame(m_p, corner, pal);
    // The row headers.
    const QRect rows = m_view.RowsRect();
    m_p.fillRect(QRect(0, rows.top(), CTableColumnLayout::kMarginWidth, rows.height()), pal.color(QPalette::Button));
    if (L.RowHeight() > 0) {
        const int n = int(m_view.State().Rows().size());
        // Starts at the first shown row and steps by the row height like PaintRows, so each box
        // lines up with its row. It stops after the last data row, so the totals row gets no box.
        for (int i = m_view.State().FirstRow(), y = rows.top(); i < n && y < rows.bottom(); ++i, y += L.RowHeight())
            Draw3DFrame(m_p, QRect(0, y, CTableColumnLayout::kMarginWidth, L.RowHeight()), pal);
    }
}

void CTableViewPainter::PaintDragImage(const CTableHeader& header) {
    const CTableColumnLayout& L = m_view.Layout();
    CTableViewInput::S_CAPTIONDRAG drag;
    if (!m_view.Input().CaptionDrag(drag)) return;
    const int first = drag.first, last = drag.last;
    // The dragged range is checked against the column set of this paint before it is used as an
    // index; a range that does not fit draws nothing.
    if (first < 0 || last < first || size_t(last) >= header.m_columns.size()) return;
    const int hh = L.HeaderHeight();
    const bool group = drag.group;
    const int captionTop = group && L.GroupingRow() ? L.GroupRowHeight() : 0;
    // Hidden columns inside the range add no width, here or in the caption loop below, so the
    // captions exactly fill the image.
    int total = 0;
    for (int i = first; i <= last; ++i)
        if (!header.m_columns[size_t(i)].m_hidden) total += L.WidthAt(header, i);
    const QRect image(CTableColumnLayout::kMarginWidth + drag.imageX, 0, total, hh);
    m_p.save();
    // Grey multiplied into the header, as an image combined with AND.
    m_p.setCompositionMode(QPainter::CompositionMode_Multiply);
    // Multiplying darkens what is already there instead of hiding it: a channel of 240 becomes 240
    // * 160 / 255, about 151. The header must therefore be painted before this, and normal
    // composition is restored before the text is drawn.
    m_p.fillRect(image, QColor(160, 160, 160));
    m_p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_p.setPen(Qt::black);
    if (group) {
        const QRect band(image.left(), 0, total, captionTop);
        m_p.setFont(TableViewFont(Display(), FONT_TABLE_GROUPING));
        // One caption stands for the whole dragged group, taken from the first column of the
        // range.
        const QString text = GroupCaption(header, header.m_columns[size_t(first)].m_groupTextId);
        m_p.drawText(band.adjusted(2, 2, -2, -2), Qt::AlignCenter,
                     QFontMetrics(m_p.font()).elidedText(text, Qt::ElideRight, std::max(0, total - 4)));
        m_p.drawLine(band.bottomLeft(), band.bottomRight());
    }
    m_p.setFont(TableViewFont(Display(), FONT_TABLE_HEADER));
    int x = image.left();
    for (int i = first; i <= last; ++i) {
        const auto& c = header.m_columns[size_t(i)];
        if (c.m_hidden) continue;
        const int w = L.WidthAt(header, i);
        const QRect r = QRect(x, captionTop, w, hh - captionTop).adjusted(2, 2, -2, -2);
        m_p.drawText(r, Qt::AlignCenter,
                     QFontMetrics(m_p.font()).elidedText(ColumnCaption(header, c), Qt::ElideRight, r.width()));
        x += w;
    }
    m_p.restore();
}

void CTableViewPainter::PaintRows(const CTableHeader& header) {
    const CTableColumnLayout& L = m_view.Layout();
    const QRect rows = m_view.RowsRect();
    const QColor odd = TableViewColor(Display(), COLOR_TABLE_ODD), even = TableViewColor(Display(), COLOR_TABLE_EVEN),
                 markedBack = TableViewColor(Display(), COLOR_TABLE_SELECTED),
                 grid = TableViewColor(Display(), COLOR_TABLE_GRID),
                 text = TableViewColor(Display(), COLOR_TABLE_FOREGROUND),
                 markedText = TableViewColor(Display(), COLOR_TABLE_FOREGROUND_SELECTED);
    // Every second row relies on this fill: rows with an even index are not filled again unless
    // marked. The stripe follows the index in the list and not the place on screen, so a row keeps
    // its colour while scrolling.
    m_p.fillRect(m_view.rect(), odd);
    // Without a positive height y would not advance below, and all remaining rows would be drawn
    // on top of each other.
    if (L.RowHeight() <= 0) return;
    m_p.save();
    m_p.setClipRect(rows);
    const QFont normal = TableViewFont(Display(), FONT_TABLE_BODY),
                heavy = TableViewFont(Display(), FONT_TABLE_BODY, true);
    const bool keepColors = m_view.DisplayOptions().keepRowColors;
    const auto& visible = m_view.State().Rows();
    const int n = int(visible.size());
    // The columns the rows show, with where each lies: the same for every row.
    struct S_COLUMN {
        // Points into the column set passed to PaintRows, so the list must not outlive this call.
        const S_TABLECELLHEADER* header;
        int x, width;
    };
    std::vector<S_COLUMN> columns;
    {
        int x = CTableColumnLayout::kMarginWidth - L.Offset();
        for (size_t i = 0; i < header.m_columns.size(); ++i) {
            const auto& c = header.m_columns[i];
            if (c.m_hidden) continue;
            const int w = L.WidthAt(header, int(i));
            if (x >= rows.right() + 1) break;
            if (x + w > rows.left()) columns.push_back({&c, x, w});
            x += w;
        }
    }
    CTableCellTexts& texts = CTableCellTexts::Shared();
    std::vector<QLine> gridLines;
    gridLines.reserve(columns.size() * 4);
    // The font last set by drawRow, compared by address with the two fonts above, so a run of rows
    // of the same weight sets it once.
    const QFont* rowFont = nullptr;
    auto drawRow = [&](const CTableItem& row, int index, int y, bool totals) {
        const bool marked = !totals && row.m_selected;
        QColor rowText = marked ? markedText : text;
        // A row's own colour; on a marked row only with the keep-row-colours option.
        if (row.flag == 1 && (!marked || keepColors)) rowText = ColorFromRef(row.values[0]);
        const bool filled = marked || index % 2 == 1;
        const QColor rowBack = marked ? markedBack : (index % 2 == 1 ? even : odd);
        // A row whose second colour value is 1 is drawn bold (the groups table marks groups in orbit so).
        const QFont* font = totals || row.values[1] == 1 ? &heavy : &normal;
        if (font != rowFont) m_p.setFont(*font);
        rowFont = font;
        auto cellOf = [&](const S_TABLECELLHEADER& c) -> const S_TABLECELL* {
            // The totals row shows the columns that aggregate only.
            return c.m_cellIndex >= 0 && size_t(c.m_cellIndex) < row.m_cells.size() &&
                           (!totals || c.m_displayOption != AG_NONE)
                       ? &row.m_cells[size_t(c.m_cellIndex)]
                       : nullptr;
        };
        // The row's background in one piece where it is opaque: the cells lie side by side, and a
        // cell with a colour of its own is filled over it.
        const bool wholeRow = filled && rowBack.alpha() == 255 && !columns.empty();
        // The fill runs from the first listed column to the end of the last: columns at x 30 and
        // 80, 50 and 70 wide, give 80 + 70 - 30 = 120 pixels.
        if (wholeRow)
            m_p.fillRect(
                QRect(columns.front().x, y, columns.back().x + columns.back().width - columns.front().x, L.RowHeight()),
                rowBack);
        gridLines.clear();
        for (const S_COLUMN& column : columns) {
            const auto& c = *column.header;
            const QRect cellRect(column.x, y, column.width, L.RowHeight());
            const S_TABLECELL* cell = cellOf(c);
            // A 0 here means the cell has its own background, which is kept even on a marked row.
            // A row colour that is not opaque is filled cell by cell below, so it never lies under
            // such a cell.
            if (cell && cell->m_defaultBackground == 0)
                m_p.fillRect(cellRect, ColorFromRef(cell->m_background));
            else if (filled && !wholeRow)
                m_p.fillRect(cellRect, rowBack);
            if (cell) {
                const QRect content = cellRect.adjusted(2, 2, -2, -2);
                if (c.m_alignment == 3) {
                    // The check image is 16 pixels wide, so a cell narrower than 20 pixels, with 2
                    // taken off each side, shows nothing. The totals row has no check boxes.
                    if (!totals && content.width() > 15)
                        DrawCheck(m_p, content.center().x() - 8, content.center().y() - 8, cell->m_int != 0, marked);
                } else {
                    // Unlike its background, a cell's own text colour gives way to the mark,
                    // whatever the keep-row-colours option says; that option acts on the row's
                    // colour only.
                    m_p.setPen(cell->m_defaultTextColor == 0 && !marked ? ColorFromRef(cell->m_textColor) : rowText);
                    const Qt::Alignment align = c.m_alignment == 1   ? Qt::AlignRight
                                                : c.m_alignment == 2 ? Qt::AlignHCenter
                                                                     : Qt::AlignLeft;
                    texts.Draw(m_p, content, int(Qt::AlignTop | Qt::TextSingleLine | align), CellDisplayText(*cell));
                }
            }
            // The cell's grid lines, drawn with the row's: nothing drawn later in the row reaches them.
            const QRect g = cellRect.translated(-1, -1);
            // Shifted by one pixel up and left, a row at y 40 that is 20 high has its horizontal
            // lines at 39 and 58. The next row's background starts at 60 and leaves both standing.
            gridLines.insert(gridLines.end(),
                             {QLine(g.topLeft(), g.topRight()), QLine(g.topRight(), g.bottomRight()),
                              QLine(g.bottomLeft(), g.bottomRight()), QLine(g.topLeft(), g.bottomLeft())});
        }
        m_p.setPen(grid);
        m_p.drawLines(gridLines.data(), int(gridLines.size()));
    };
    int y = rows.top();
    int index = m_view.State().FirstRow();
    for (; index < n && y <= rows.bottom(); ++index, y += L.RowHeight()) {
        drawRow(*visible[size_t(index)], index, y, false);
        // Drawn after the row, or its backgrounds would cover the frame. For a row 20 high the
        // frame runs from y + 2 to y + 17, inside the grid lines.
        if (index == m_view.CurrentRow() && m_view.hasFocus()) {
            m_p.setPen(Qt::DotLine);
            m_p.drawRect(QRect(CTableColumnLayout::kMarginWidth - L.Offset() + 1, y + 2,
                               std::min(rows.width(), L.TotalColumnsWidth()) - 3, L.RowHeight() - 5));
        }
    }
    // Reaching n with y still inside the area means that all rows fitted, so the totals row
    // follows directly after the last one. An empty table shows none.
    if (n > 0 && index == n && y <= rows.bottom()) drawRow(m_view.State().ViewData()->totalsRow, index, y, true);
    m_p.restore();
}

void CTableViewPainter::PaintStatusBar() {
    if (!m_view.StatusBar().Shown()) return;
    const QPalette& pal = m_view.palette();
    const QRect bar = m_view.StatusBar().Rect();
    m_p.fillRect(bar, pal.color(QPalette::Base));
    m_p.setFont(TableViewFont(Display(), FONT_TABLE_FOOTER));
    S_STATUSLINE& line = m_view.State().StatusLine();
    // Measures with the font just set on the painter, so setFont has to come before it.
    MeasureStatusLine(line, QFontMetrics(m_p.font()), m_view.width());
    DrawStatusLine(line, m_p, pal.color(QPalette::Base), pal.color(QPalette::Text), bar.adjusted(4, 2, -4, 0),
                   m_view.width());
    m_p.setPen(pal.color(QPalette::Dark));
    m_p.drawLine(bar.topLeft(), bar.topRight());
}
