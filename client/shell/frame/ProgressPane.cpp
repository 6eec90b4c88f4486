/*
 * Begin, Step and End change the stored owner, total and position, and painting turns these into a
 * filled bar.
 */
#include "client/shell/frame/ProgressPane.h"

#include <QPainter>
#include <algorithm>

CProgressPane::CProgressPane(QWidget* parent) : QWidget(parent) { setMinimumWidth(120); }

void CProgressPane::Begin(uint64_t owner, float total) {
    // Zero means free, so an owner's id must not be zero.
    if (m_owner != 0) return;
    m_owner = owner;
    m_total = total;
    m_position = 0;
}

void CProgressPane::Step(uint64_t owner, float position) {
    if (owner == m_owner) m_position = position;
    update();
}

void CProgressPane::End(uint64_t owner) {
    if (owner == m_owner) {
        m_owner = 0;
        m_total = 0;
        m_position = 0;
    }
    update();
}

// The 4 pixels are the 2-pixel margins paintEvent leaves on both sides: at width 124, position 50
// of 200 fills 30.
int CProgressPane::Fill() const {
    const int width = std::max(0, this->width() - 4);
    if (m_total <= 0) return 0;
    const float share = std::clamp(m_position / m_total, 0.0f, 1.0f);
    return int(share * float(width));
}

void CProgressPane::paintEvent(QPaintEvent*) {
    const int fill = Fill();
    if (fill <= 0) return;
    QPainter p(this);
    const QRect r = rect().adjusted(2, 2, -2, -2);
    p.fillRect(QRect(r.left(), r.top(), fill, r.height()), palette().color(QPalette::Highlight));
}
