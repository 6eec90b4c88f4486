/*
 * Wraps a vertical and a horizontal QScrollBar and reports changes of their values through two
 * callbacks. Setters block the bar's signals while they change it, so the view does not hear its
 * own updates back.
 */
#include "client/tables/TableScrollBars.h"

#include <QScrollBar>
#include <algorithm>

CTableScrollBars::CTableScrollBars(QWidget* view, std::function<void(int first)> rowChosen,
                                   std::function<void(int offset)> offsetChosen)
    : m_vertical(new QScrollBar(Qt::Vertical, view)), m_horizontal(new QScrollBar(Qt::Horizontal, view)) {
    QObject::connect(m_vertical, &QScrollBar::valueChanged, view, std::move(rowChosen));
    QObject::connect(m_horizontal, &QScrollBar::valueChanged, view, std::move(offsetChosen));
}

// Gives 0 while the bar is hidden, whereas HorizontalHeight answers the hinted height whether its
// bar is shown or not.
int CTableScrollBars::VerticalWidth() const { return m_vertical->isVisible() ? m_vertical->sizeHint().width() : 0; }

int CTableScrollBars::HorizontalHeight() const { return m_horizontal->sizeHint().height(); }

void CTableScrollBars::PlaceVertical(int right, int top, int height, bool horizontalShown) {
    const int width = m_vertical->sizeHint().width();
    const int below = horizontalShown ? m_horizontal->sizeHint().height() : 0;
    m_vertical->setGeometry(right - width, top, width, std::max(0, height - below));
    m_vertical->setVisible(true);
    m_horizontal->setVisible(horizontalShown);
}

void CTableScrollBars::PlaceHorizontal(int left, int top, int width) {
    m_horizontal->setGeometry(left, top, width, m_horizontal->sizeHint().height());
}

void CTableScrollBars::SetRows(int rows, int page, int first) {
    const QSignalBlocker block(m_vertical);
    m_vertical->setRange(0, std::max(0, rows + 1 - page));
    m_vertical->setPageStep(std::max(1, page));
    m_vertical->setValue(first);
}

void CTableScrollBars::SetFirstRow(int first) {
    const QSignalBlocker block(m_vertical);
    m_vertical->setValue(first);
}

int CTableScrollBars::SetColumns(int total, int visible, int offset) {
    const QSignalBlocker block(m_horizontal);
    m_horizontal->setRange(0, std::max(0, total - visible));
    m_horizontal->setPageStep(std::max(1, visible));
    // Clamped after setRange because it needs the new maximum: total 900, visible 600 and offset
    // 400 give 300.
    offset = std::clamp(offset, 0, m_horizontal->maximum());
    m_horizontal->setValue(offset);
    return offset;
}
