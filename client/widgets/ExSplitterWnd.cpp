/*
 * Keeps a minimum, ideal and current size for each pane and derives QSplitter's sizes from them,
 * rather than the other way round. LayoutFromIdeal works out the current sizes and RecalcLayout
 * hands them to QSplitter; a released bar comes back through Track, which turns its position into
 * a new ideal size and lays out again. Spreading a pane rewrites the ideal sizes, so the ones
 * before it wait in savedRows and savedColumns, and SaveState and GetFixedExtent read those while
 * a pane is spread.
 */
#include "client/widgets/ExSplitterWnd.h"

#include <QResizeEvent>
#include <numeric>

#include "client/foundation/TextScan.h"
#include "client/widgets/WindowContext.h"

CExSplitterWnd::CExSplitterWnd(int rows, int columns, QWidget* parent)
    : QSplitter(rows > 1 || columns <= 1 ? Qt::Vertical : Qt::Horizontal, parent),
      m_rows(size_t(std::max(1, rows))),
      m_columns(size_t(std::max(1, columns))) {
    // The bar moves when released, as the layout is taken from the ideal sizes then.
    setOpaqueResize(false);
    // A layout gives size 0 to a pane whose ideal is below its minimum; QSplitter would not let it
    // shrink to nothing otherwise.
    setChildrenCollapsible(true);
    // Placeholders, so that each index exists when SetPane replaces the widget there.
    for (size_t i = 0; i < Split().size(); ++i) addWidget(new QWidget(this));
    // Qt numbers a bar by the pane after it, so bar 1 sizes pane 0. Moves reported while
    // RecalcLayout applies sizes are not drags and must not change the ideal sizes.
    connect(this, &QSplitter::splitterMoved, this, [this](int pos, int index) {
        if (!m_applying && index >= 1) Track(Vertical(), index - 1, pos);
    });
}

void CExSplitterWnd::SetPane(int row, int column, QWidget* widget) {
    const int index = Vertical() ? row : column;
    if (index < 0 || index >= count() || (Vertical() ? column : row) != 0 || !widget) return;
    // A widget made with the splitter as its parent has already joined it at the end.
    if (indexOf(widget) >= 0) widget->setParent(nullptr);
    QWidget* old = replaceWidget(index, widget);
    // replaceWidget leaves the old widget without a parent, so it has to be deleted here.
    if (old && old != widget) old->deleteLater();
}

QWidget* CExSplitterWnd::Pane(int row, int column) const {
    const bool vertical = m_rows.size() > 1 || m_columns.size() == 1;
    if ((vertical ? column : row) != 0) return nullptr;
    return widget(vertical ? row : column);
}

// Only stores the sizes; they show after the next RecalcLayout. A row out of range throws, as at()
// does.
void CExSplitterWnd::SetRowInfo(int row, int ideal, int minimum) {
    S_ROWCOLINFO& info = m_rows.at(size_t(row));
    info.ideal = ideal;
    info.minimum = minimum;
}

void CExSplitterWnd::SetColumnInfo(int column, int ideal, int minimum) {
    S_ROWCOLINFO& info = m_columns.at(size_t(column));
    info.ideal = ideal;
    info.minimum = minimum;
}

// Emitted while this object is still whole: Qt deletes the child panes in the base destructors,
// which run after this one.
CExSplitterWnd::~CExSplitterWnd() { emit Going(); }

// The length the panes share, without the bars: 304 high with two rows and a bar of 4 leaves 300.
int CExSplitterWnd::Extent() const {
    const bool vertical = m_rows.size() > 1 || m_columns.size() == 1;
    const int n = int(vertical ? m_rows.size() : m_columns.size());
    return std::max(0, (vertical ? height() : width()) - handleWidth() * (n - 1));
}

void CExSplitterWnd::LayoutFromIdeal() {
    std::vector<S_ROWCOLINFO>& infos = Split();
    int remaining = Extent();
    for (size_t i = 0; i + 1 < infos.size(); ++i) {
        S_ROWCOLINFO& info = infos[i];
        // An ideal below the minimum collapses the pane; a larger one is cut to what is left, so
        // remaining never drops below 0. With 300 to share and ideals of 100 and 250 before the
        // last pane, the sizes are 100, 200 and 0.
        const int size = info.ideal < info.minimum ? 0 : std::clamp(info.ideal, 0, remaining);
        info.current = size;
        remaining -= size;
    }
    infos.back().current = remaining;
    Cross().front().current = Vertical() ? width() : height();
}

void CExSplitterWnd::RecalcLayout() {
    LayoutFromIdeal();
    QList<int> sizes;
    for (const S_ROWCOLINFO& info : Split()) sizes << info.current;
    m_applying = true;
    setSizes(sizes);
    m_applying = false;
}

// While a pane is spread the ideal sizes are not the user's own, so nothing is shifted between
// panes then.
void CExSplitterWnd::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    if (keepLastSize && !spreadActive) {
        // As a plain layout would leave it: the panes before the last at their
        // ideal sizes, the last taking the change. Then the change moves to the
        // panes before it, nearest first, none going below 0.
        LayoutFromIdeal();
        std::vector<S_ROWCOLINFO>& infos = Split();
        // Positive when the last pane came out too small, negative when too large. With ideals 50,
        // 30 and 100 and only 130 to share, the layout gives 50, 30, 50 and carry is 50; the
        // middle pane goes to 0 and passes on 20, the first drops to 30, and the last has its 100
        // again.
        int carry = infos.back().ideal - infos.back().current;
        if (carry != 0) {
            for (size_t i = infos.size() - 1; i-- > 0;) {
                S_ROWCOLINFO& info = infos[i];
                info.ideal = info.current - carry;
                if (info.ideal < 0) {
                    carry = -info.ideal;
                    info.ideal = 0;
                } else {
                    carry = 0;
                }
                layoutChanged = true;
            }
        }
    }
    RecalcLayout();
}

// Writes nothing unless layoutChanged is set, and clears it either way. Each row or column becomes
// one text of current, ideal and minimum, such as "120,120,40" under "row.0".
void CExSplitterWnd::SaveState(S_WINDOWCONTEXT& context, const QString& prefix) {
    if (layoutChanged) {
        context.values[prefix + QStringLiteral("rows_count")] = RowCount();
        context.values[prefix + QStringLiteral("cols_count")] = ColumnCount();
        context.values[prefix + QStringLiteral("spreadmode")] = spreadActive ? 1 : 0;
        context.values[prefix + QStringLiteral("pane_num")] = spreadPane;
        auto write = [&](const std::vector<S_ROWCOLINFO>& live, const std::vector<S_ROWCOLINFO>& saved,
                         const char* key) {
            // The live sizes of a spread splitter have lost the user's layout, so the saved ones
            // are written; RestoreState spreads the pane again on top of them.
            const std::vector<S_ROWCOLINFO>& infos = spreadActive && saved.size() == live.size() ? saved : live;
            for (size_t i = 0; i < infos.size(); ++i)
                context.texts[prefix + QString::fromLatin1(key).arg(i)] =
                    QStringLiteral("%1,%2,%3").arg(infos[i].current).arg(infos[i].ideal).arg(infos[i].minimum);
        };
        write(m_rows, savedRows, "row.%1");
        write(m_columns, savedColumns, "col.%1");
    }
    layoutChanged = false;
}

// Returns false with the sizes untouched when the stored counts are absent or differ from this
// splitter's. Call it with no pane spread, as Spread on the pane already spread would give it
// back.
bool CExSplitterWnd::RestoreState(S_WINDOWCONTEXT& context, const QString& prefix) {
    layoutChanged = false;
    const auto rows = context.values.find(prefix + QStringLiteral("rows_count"));
    const auto columns = context.values.find(prefix + QStringLiteral("cols_count"));
    if (rows == context.values.end() || columns == context.values.end()) return false;
    if (rows->second != RowCount() || columns->second != ColumnCount()) return false;
    std::vector<S_SCANFIELD> f;
    auto read = [&](std::vector<S_ROWCOLINFO>& infos, const char* key) {
        for (size_t i = 0; i < infos.size(); ++i) {
            const QString& text = context.texts[prefix + QString::fromLatin1(key).arg(i)];
            const int n = CTextScan::Scan(text.toStdU16String(), "%d,%d,%d", f);
            // A text with fewer numbers leaves the remaining fields as they were.
            if (n >= 1) infos[i].current = int32_t(f[0].integer);
            if (n >= 2) infos[i].ideal = int32_t(f[1].integer);
            if (n >= 3) infos[i].minimum = int32_t(f[2].integer);
        }
    };
    read(m_rows, "row.%1");
    read(m_columns, "col.%1");
    // Comes after the sizes are read, because Spread saves them as the layout to return to.
    if (context.values[prefix + QStringLiteral("spreadmode")] != 0)
        Spread(context.values[prefix + QStringLiteral("pane_num")]);
    else
        RecalcLayout();
    return true;
}

// Gives the pane the sum of the current sizes as its ideal and the others 0: sizes 100, 150, 50
// with pane 1 become ideals 0, 300, 0. The ideal across the split is zeroed as well and comes back
// with the saved copies.
void CExSplitterWnd::SpreadInPlace(int pane) {
    spreadPane = pane;
    auto gather = [](std::vector<S_ROWCOLINFO>& infos) {
        int total = 0;
        for (S_ROWCOLINFO& info : infos) {
            total += info.current;
            info.ideal = 0;
        }
        return total;
    };
    const int rowTotal = gather(m_rows);
    const int columnTotal = gather(m_columns);
    if (m_rows.size() >= 2) {
        m_rows[size_t(pane)].ideal = rowTotal;
    } else if (m_columns.size() >= 2) {
        m_columns[size_t(pane)].ideal = columnTotal;
    } else {
        // A single pane has nothing to spread over, so the zeroed ideals are taken back.
        m_rows = savedRows;
        m_columns = savedColumns;
    }
    RecalcLayout();
}

void CExSplitterWnd::Spread(int pane) {
    if (pane < 0 || size_t(pane) >= Split().size()) return;
    if (!spreadActive) {
        spreadActive = true;
        // Copied before SpreadInPlace overwrites the ideal sizes.
        savedRows = m_rows;
        savedColumns = m_columns;
        SpreadInPlace(pane);
    } else if (pane == spreadPane) {
        Unspread();
    } else {
        // One step is remembered: after Spread(0) and Spread(2), the first Unspread spreads pane 0
        // again and the second restores the saved layout.
        previousSpreadPane = spreadPane;
        SpreadInPlace(pane);
    }
}

void CExSplitterWnd::Unspread() {
    if (!spreadActive) return;
    if (previousSpreadPane >= 0) {
        const int previous = previousSpreadPane;
        previousSpreadPane = -1;
        SpreadInPlace(previous);
        return;
    }
    spreadActive = false;
    spreadPane = -1;
    if (savedRows.size() == m_rows.size()) m_rows = savedRows;
    if (savedColumns.size() == m_columns.size()) m_columns = savedColumns;
    RecalcLayout();
}

QRect CExSplitterWnd::GetFixedExtent() const {
    auto sum = [](const std::vector<S_ROWCOLINFO>& infos) {
        int total = 0;
        for (size_t i = 0; i + 1 < infos.size(); ++i) total += infos[i].ideal;
        return total;
    };
    const bool useSaved = spreadActive && savedRows.size() == m_rows.size() && savedColumns.size() == m_columns.size();
    const int right = sum(useSaved ? savedColumns : m_columns);
    const int bottom = sum(useSaved ? savedRows : m_rows);
    // The sums are the rectangle's width and height: column ideals 120, 80 and 300 give a width of
    // 200.
    return QRect(0, 0, right, bottom);
}

void CExSplitterWnd::TrackRow(int row, int y) { Track(true, row, y); }
void CExSplitterWnd::TrackColumn(int column, int x) { Track(false, column, x); }

// Ignores a bar of the direction the splitter does not have.
void CExSplitterWnd::Track(bool rows, int index, int position) {
    std::vector<S_ROWCOLINFO>& infos = rows ? m_rows : m_columns;
    if (index < 0 || size_t(index) >= infos.size() || rows != Vertical()) return;
    // Must come before the sums below: it lays out again, and start has to be added up from the
    // current sizes that result.
    Unspread();
    // Where the pane starts in the layout last made.
    int start = handleWidth() * index;
    for (int i = 0; i < index; ++i) start += infos[size_t(i)].current;
    S_ROWCOLINFO& info = infos[size_t(index)];
    const int oldCurrent = info.current;
    // With a bar of 4 and a first pane of 100, pane 1 starts at 104, so a release at 180 makes its
    // ideal 76.
    info.ideal = position - start;
    if (info.ideal < info.minimum) info.ideal = 0;
    // The last pane's new size becomes the one to keep on later resizes: if this pane grows from
    // 100 to 130, a last pane of 200 gets an ideal of 170.
    if (keepLastSize && size_t(index) + 1 < infos.size())
        infos.back().ideal = infos.back().current + oldCurrent - info.ideal;
    layoutChanged = true;
    RecalcLayout();
}
