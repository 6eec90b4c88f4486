#pragma once
// CExSplitterWnd: the splitter of every multi-pane frame. Panes lie in one
// direction (rows of one column, or columns of one row). Each row and column
// has a minimum, an ideal and a current size; a layout gives every pane but
// the last its ideal size and the last the rest. On top of that the splitter
// stores its sizes in a window context under a key prefix, can spread one
// pane over the whole splitter and give it back, and can keep the last pane's
// size while the frame is resized. User-interface thread only.
#include <QSplitter>
#include <QString>
#include <vector>

struct S_WINDOWCONTEXT;

struct S_ROWCOLINFO {
    int32_t minimum = 0;
    int32_t ideal = 0;
    int32_t current = 0;
    bool operator==(const S_ROWCOLINFO&) const = default;
};

class CExSplitterWnd : public QSplitter {
    Q_OBJECT
public:
    // One of rows and columns is 1.
    CExSplitterWnd(int rows, int columns, QWidget* parent = nullptr);
    ~CExSplitterWnd() override;

    int RowCount() const { return int(m_rows.size()); }
    int ColumnCount() const { return int(m_columns.size()); }
    // Puts the widget in the pane (the splitter takes it as a child).
    void SetPane(int row, int column, QWidget* widget);
    QWidget* Pane(int row, int column) const;
    S_ROWCOLINFO& RowInfo(int row) { return m_rows.at(size_t(row)); }
    S_ROWCOLINFO& ColumnInfo(int column) { return m_columns.at(size_t(column)); }
    void SetRowInfo(int row, int ideal, int minimum);
    void SetColumnInfo(int column, int ideal, int minimum);
    // Lays the panes out from the ideal sizes and updates the current ones.
    void RecalcLayout();

    void SaveState(S_WINDOWCONTEXT& context, const QString& prefix);
    bool RestoreState(S_WINDOWCONTEXT& context, const QString& prefix);
    // Spreads the pane (a row index, or a column index in a one-row splitter);
    // the spread pane again gives it back.
    void Spread(int pane);
    void Unspread();
    // While a pane is spread, the same as Spread(pane); otherwise nothing (a drag onto the
    // map gives back the space a spread table pane took from it).
    void SwitchSpreadPane(int pane) {
        if (spreadActive) Spread(pane);
    }
    // Right: the ideal widths of all columns but the last; bottom: the same for the rows.
    QRect GetFixedExtent() const;

    // The user released a dragged bar at y (x) in splitter coordinates.
    void TrackRow(int row, int y);
    void TrackColumn(int column, int x);

    bool spreadActive = false;
    bool layoutChanged = false;
    bool keepLastSize = false;
    int spreadPane = -1;
    int previousSpreadPane = -1;
    std::vector<S_ROWCOLINFO> savedRows;
    std::vector<S_ROWCOLINFO> savedColumns;

signals:
    // The splitter is going: its panes go next, and what they do as they go must no longer
    // size or lay out the splitter.
    void Going();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool Vertical() const { return m_rows.size() > 1 || m_columns.size() == 1; }
    std::vector<S_ROWCOLINFO>& Split() { return Vertical() ? m_rows : m_columns; }
    std::vector<S_ROWCOLINFO>& Cross() { return Vertical() ? m_columns : m_rows; }
    int Extent() const;
    void SpreadInPlace(int pane);
    void Track(bool rows, int index, int position);
    // The sizes a layout gives from the ideal sizes, the last taking the rest.
    void LayoutFromIdeal();

    std::vector<S_ROWCOLINFO> m_rows;
    std::vector<S_ROWCOLINFO> m_columns;
    bool m_applying = false;
};
