#pragma once
// CTableColumnLayout: where the parts of a table view lie. It keeps the band
// heights measured from the table fonts, the view's own column widths (by
// position, grown from the stored widths when columns are added), the
// horizontal offset and whether the group row shows, and answers the hit
// tests over the header and the rows. Owned by its CTableView; UI thread only.
#include <QPoint>
#include <QRect>
#include <vector>

class CTableHeader;
class CTableView;

class CTableColumnLayout {
public:
    // The strip of row headers at the left.
    static constexpr int kMarginWidth = 12;
    // Room the sort arrow takes at a caption's left.
    static constexpr int kArrowWidth = 9;
    // What a point of the header is (HitTestHeader).
    enum EHeaderHit : int { HH_NONE = 0, HH_CAPTION = 1, HH_GROUP = 2, HH_PAST = 3, HH_CORNER = 4, HH_BORDER = 5 };
    // What a point of the rows area is (HitTestRows).
    enum ERowsHit : int { RH_NONE = 0, RH_TOTALS = 1, RH_CELL = 2, RH_CHECK = 3 };

    explicit CTableColumnLayout(CTableView& view) : m_view(view) {}

    // The band heights follow the table fonts.
    void Measure();
    int CaptionHeight() const { return m_captionHeight; }
    int GroupRowHeight() const { return m_groupRowHeight; }
    int RowHeight() const { return m_rowHeight; }
    int StatusHeight() const { return m_statusHeight; }
    bool GroupingRow() const { return m_groupingRow; }
    void SetGroupingRow(bool shown) { m_groupingRow = shown; }
    // The whole header band: the group row (when shown) and the captions.
    int HeaderHeight() const { return m_captionHeight + (m_groupingRow ? m_groupRowHeight : 0); }
    int Offset() const { return m_offset; }
    void SetOffset(int offset) { m_offset = offset; }

    // ---- widths -------------------------------------------------------------------------------
    // The view's own width of the column at this position.
    int ColumnWidth(int position) const;
    int WidthAt(const CTableHeader& header, int position) const;
    void SyncWidths(const CTableHeader& header);
    std::vector<int>& Widths() { return m_widths; }
    // The width of the shown columns.
    int TotalColumnsWidth() const;
    // Widens the columns that are not fixed to the texts of the rows on screen
    // and the totals row (never narrower); answers whether a width changed.
    bool FitColumnWidths();
    // With automatic widths on: the columns that are not fixed start from 3
    // pixels (when there are rows) and are fitted again.
    bool ResetColumnWidths();

    // ---- hit tests (widget coordinates) --------------------------------------------------------
    // The row under the point (-1 above, the row count on the totals row) and the cell index of the column.
    int HitTestRows(const QPoint& p, int& row, int& cellIndex) const;
    int HitTestHeader(const QPoint& p, int& position) const;
    // The caption of the column at this position (empty when hidden).
    QRect CaptionRect(int position) const;
    // The cell index of the column whose caption lies under x, -1 when none.
    int ColumnAt(int x) const;
    // The position a column dropped at x stands before.
    int DropPosition(int x) const;
    // The left edge of the column at this position, from the margin, before the offset.
    int LeftOf(const CTableHeader& header, int position) const;

private:
    CTableView& m_view;
    int m_captionHeight = 0, m_groupRowHeight = 0, m_rowHeight = 0, m_statusHeight = 0;
    int m_offset = 0;
    bool m_groupingRow = true;
    std::vector<int> m_widths;
};
