/*
 * Sizes, paints and times the balloon windows. ShowBalloonById loads its strings and calls
 * ShowBalloon, which picks the point and calls ShowBalloonAt, which makes the window or queues the
 * same call on the user-interface thread. From then on the balloon runs on its own timer and
 * deletes itself on closing. The constructor and paintEvent use the same margins and must be
 * changed together.
 */
#include "client/widgets/Balloon.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <atomic>

#include "client/foundation/StringTable.h"

namespace {
// Read once by each balloon as it is made, so a change affects later balloons only.
std::atomic<int> g_tickMs{CBalloonMessage::kTickMs};
constexpr int kMaxWidth = 250;
}  // namespace

// At least 1, because a Qt timer of 0 fires whenever the event loop is idle.
void CBalloonMessage::SetTickMs(int ms) { g_tickMs = std::max(1, ms); }

CBalloonMessage::CBalloonMessage(const QString& title, const QString& text, const QPoint* tip)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      m_title(title),
      m_text(text),
      m_hasPoint(tip != nullptr) {
    // Any close also deletes the object, so a pointer to a balloon must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics titleMetrics(bold), textMetrics(font());
    const QRect titleRect = titleMetrics.boundingRect(QRect(0, 0, kMaxWidth, 1000), Qt::TextWordWrap, m_title);
    const QRect textRect =
        m_text.isEmpty() ? QRect() : textMetrics.boundingRect(QRect(0, 0, kMaxWidth, 1000), Qt::TextWordWrap, m_text);
    // Margins of 8 at each side and 6 above and below, with a gap of 4 between title and text: a
    // title of 100 x 15 over a text of 180 x 30 gives 196 x 61.
    const int width = std::max(titleRect.width(), textRect.width()) + 16;
    const int height = titleRect.height() + (m_text.isEmpty() ? 0 : textRect.height() + 4) + 12;
    const QPoint at = tip ? *tip : QCursor::pos() - QPoint(10, 10);
    setGeometry(at.x(), at.y(), width, height);
    startTimer(g_tickMs.load());
}

// The pointers are only compared, never followed, so a snapshot may outlast its widgets.
CBalloonMessage::S_GUISTATE CBalloonMessage::CurrentState() {
    return {QApplication::focusWidget(), QApplication::activeWindow(), QWidget::mouseGrabber()};
}

void CBalloonMessage::CloseAll() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* balloon = dynamic_cast<CBalloonMessage*>(w)) balloon->close();
}

void CBalloonMessage::timerEvent(QTimerEvent*) {
    if (isVisible()) {
        // About ten seconds of ticks while visible.
        if (m_ticks * kTickMs + kTickMs > kLifetimeMs) {
            // Reached on visible tick 334, when 333 * 30 + 30 = 10020 passes 9999. The sum uses
            // kTickMs and not the tick length set, so shorter ticks shorten the balloon's life.
            close();
            return;
        }
        ++m_ticks;
        // The user did something in the program: the balloon goes.
        const S_GUISTATE now = CurrentState();
        // The snapshot is renewed until it holds a focus widget; only from then on does a
        // difference close the balloon.
        if (!m_haveSnapshot || !m_snapshot.focus) {
            m_snapshot = now;
            m_haveSnapshot = true;
        } else if (!(now == m_snapshot)) {
            close();
        }
    }
}

void CBalloonMessage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(shape, palette().toolTipBase());
    p.setPen(palette().toolTipText().color());
    p.drawPath(shape);
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    const QRect inner = rect().adjusted(8, 6, -8, -6);
    const QRect titleRect = p.boundingRect(inner, Qt::TextWordWrap, m_title);
    p.drawText(inner, Qt::TextWordWrap, m_title);
    if (!m_text.isEmpty()) {
        p.setFont(font());
        p.drawText(inner.adjusted(0, titleRect.height() + 4, 0, 0), Qt::TextWordWrap, m_text);
    }
}

CBalloonMessage* ShowBalloonAt(const QPoint* screenPoint, const QString& title, const QString& text) {
    auto* app = QCoreApplication::instance();
    if (!app) return nullptr;
    if (QThread::currentThread() != app->thread()) {
        // Only the user-interface thread may make windows: queue the balloon there.
        const bool hasPoint = screenPoint != nullptr;
        // Copied because the caller's point may be gone when the queued call runs.
        const QPoint point = hasPoint ? *screenPoint : QPoint();
        QMetaObject::invokeMethod(
            app, [hasPoint, point, title, text] { ShowBalloonAt(hasPoint ? &point : nullptr, title, text); },
            Qt::QueuedConnection);
        return nullptr;
    }
    auto* balloon = new CBalloonMessage(title, text, screenPoint);
    balloon->show();
    return balloon;
}

CBalloonMessage* ShowBalloon(QWidget* window, const QString& title, const QString& text) {
    if (window && window->isVisible()) {
        const QRect r = window->frameGeometry();
        // Left 100 and width 300 give (100 + 100 + 300) / 2 = 250.
        const QPoint centre((r.left() + r.left() + r.width()) / 2, (r.top() + r.top() + r.height()) / 2);
        return ShowBalloonAt(&centre, title, text);
    }
    return ShowBalloonAt(nullptr, title, text);
}

CBalloonMessage* ShowBalloonById(int titleId, int textId, QWidget* window) {
    return ShowBalloon(window, LoadResString(titleId), LoadResString(textId));
}
