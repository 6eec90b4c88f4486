/*
 * Shows a short text in a child widget at a point inside its owner. SetText stores the text from
 * which Placement works out the size and which paintEvent draws; it neither resizes nor repaints,
 * so Track has to follow it for a change to show. Mouse moves over the tip are sent on to the
 * owner.
 */
#include "client/widgets/ToolTip2.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

CToolTip2::CToolTip2(QWidget* owner) : QWidget(owner), m_owner(owner) {
    QFont f = font();
    f.setPixelSize(15);
    setFont(f);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setMouseTracking(true);
    hide();
}

void CToolTip2::SetText(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace()) --end;
    m_text = text.left(end);
}

QRect CToolTip2::Placement(const QPoint& at) const {
    QSize size = fontMetrics().size(0, m_text);
    // A text wider than the owner is wrapped to its width: the tip stays whole inside it.
    const int room = m_owner->rect().width() - 7;
    if (size.width() > room && room > 0)
        size = fontMetrics().boundingRect(QRect(0, 0, room, 1 << 20), Qt::TextWordWrap, m_text).size();
    // The extra 7 and 2 leave room for the frame and for the text offset of 3 and 1 used when
    // painting. In an owner 200 wide, room is 193, so a wrapped text of that width fills the owner
    // exactly.
    QRect r(at, QSize(size.width() + 7, size.height() + 2));
    const QRect client = m_owner->rect();
    if (r.left() < client.left())
        r.moveLeft(client.left());
    else if (r.right() > client.right())
        r.moveRight(client.right());
    if (r.top() < client.top())
        r.moveTop(client.top());
    else if (r.bottom() > client.bottom())
        r.moveBottom(client.bottom());
    return r;
}

bool CToolTip2::Track(const QPoint& screenPoint) {
    if (m_text.isEmpty()) return false;
    setGeometry(Placement(m_owner->mapFromGlobal(screenPoint)));
    // Kept apart from QWidget::isVisible(), which is false for a child while its parent is hidden.
    m_visible = true;
    raise();
    show();
    update();
    return true;
}

void CToolTip2::Hide() {
    hide();
    m_visible = false;
}

void CToolTip2::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(Qt::black);
    p.setBrush(palette().toolTipBase());
    // A one-pixel outline reaches one pixel past the rectangle's size, so it is shrunk to keep the
    // right and bottom edges visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(palette().toolTipText().color());
    p.drawText(rect().adjusted(3, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
}

void CToolTip2::mouseMoveEvent(QMouseEvent* event) {
    // The owner keeps control of hit testing: the mouse goes on to it.
    const QPointF at = mapTo(m_owner, event->position().toPoint());
    QMouseEvent moved(QEvent::MouseMove, at, event->globalPosition(), event->button(), event->buttons(),
                      event->modifiers());
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack.
    QCoreApplication::sendEvent(m_owner, &moved);
}
