/*
 * Gives document windows their caption, their kept placement and their way of closing, and lets
 * the views inside reach the frame around them. A frame may sit in an MDI sub-window or stand by
 * itself, so placement and closing go through HostWindow. Closing saves the placement into the
 * window context of the viewId, and RestorePlacement reads it back. Views pass their events to
 * HandleViewEvent, which finds the frame by walking up the parents. The viewId must be set before
 * a frame is restored, captioned or closed.
 */
#include "client/widgets/BaseFrame.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <atomic>

#include "client/foundation/StringTable.h"
#include "client/widgets/WindowContext.h"

namespace {
std::atomic<uint32_t> g_optionFlags{0};
QuestionHook g_questionHook;
}  // namespace

uint32_t ProgramOptionFlags() { return g_optionFlags.load(); }
void SetProgramOptionFlags(uint32_t flags) { g_optionFlags = flags; }

// Returns the hook that was set, so a caller can put it back; setting an empty hook brings the
// message box back.
QuestionHook SetQuestionHook(QuestionHook hook) { return std::exchange(g_questionHook, std::move(hook)); }

int AskQuestion(QWidget* parent, const QString& text) {
    if (g_questionHook) return g_questionHook(parent, text);
    return QMessageBox::question(parent, QString(), text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                 QMessageBox::No);
}

// ---- Frame -------------------------------------------------------------------------------

CBaseFrame::CBaseFrame(QWidget* parent) : QMainWindow(parent) {}

QString CBaseFrame::FormatCaption(const QString& viewName, const QString& game, const S_GAMEKEY& key,
                                  const QString& suffix) {
    // The game by its name and the turn it shows; a game that holds no turn yet shows none, and a
    // turn's later revision is told apart from its first.
    QString shown = game;
    if (key.turn != 0xFFFF) {
        shown += QStringLiteral(", turn %1").arg(key.turn);
        if (key.revision != 0 && key.revision != 0xFFFF) shown += QStringLiteral(" (revision %1)").arg(key.revision);
    }
    // For example "Map", "Alpha", turn 12, revision 2 and no suffix give "Map - Alpha, turn 12
    // (revision 2)". One arg call fills all three places, so a %1 inside a game's name stays as it
    // is.
    return QStringLiteral("%1 - %2%3").arg(viewName, shown, suffix);
}

void CBaseFrame::UpdateCaption(const QString& passed) {
    QWidget* pane = Pane();
    if (!m_document || !pane) {
        if (!passed.isEmpty()) setWindowTitle(passed);
        return;
    }
    QString suffix;
    if (CBaseView* view = CBaseView::FromWidget(pane)) {
        suffix = view->GetTitleSuffix();
        if (!suffix.isEmpty()) suffix.prepend(QLatin1Char(' '));
    }
    setWindowTitle(
        FormatCaption(LoadResString(int(viewId)), m_document->GameName(), m_document->CurrentGameKey(), suffix));
}

QWidget* CBaseFrame::HostWindow() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub;
    return this;
}

// Closing an MDI sub-window closes the frame inside it first, so closeEvent runs and saves on both
// paths.
void CBaseFrame::CloseFrame() { HostWindow()->close(); }

void CBaseFrame::OnActivated(bool active) {
    ForEachDescendantAs<IFrameActivationListener>(this, [active](auto& window) { window.OnFrameActivated(active); });
}

bool CBaseFrame::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        // Activation of the MDI sub-window around the frame reaches the frame's views.
        disconnect(m_hostConnection);
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            // A former host keeps this filter; eventFilter leaves its events out by comparing with
            // the present parent.
            sub->installEventFilter(this);
            m_hostConnection = connect(sub, &QMdiSubWindow::windowStateChanged, this,
                                       [this](Qt::WindowStates before, Qt::WindowStates now) {
                                           // The signal also comes for maximising and minimising;
                                           // the exclusive or lets through just a change of the
                                           // active bit.
                                           if ((before ^ now) & Qt::WindowActive) OnActivated(now & Qt::WindowActive);
                                       });
        }
    }
    return QMainWindow::event(event);
}

bool CBaseFrame::eventFilter(QObject* watched, QEvent* event) {
    // Sub-windows have no normal geometry of their own: the frame keeps it.
    if (watched == parentWidget() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        auto* host = static_cast<QWidget*>(watched);
        if (!(host->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))) m_normalGeometry = host->geometry();
    }
    return QMainWindow::eventFilter(watched, event);
}

void CBaseFrame::closeEvent(QCloseEvent* event) {
    SaveToContext();
    m_activeView = nullptr;
    QMainWindow::closeEvent(event);
}

void CBaseFrame::SavePlacement() {
    S_WINDOWCONTEXT& context = WindowContext(int(viewId));
    QWidget* host = HostWindow();
    S_WINDOWPLACEMENT& p = context.placement;
    p.length = S_WINDOWPLACEMENT::kSize;
    p.showCmd = host->isMaximized() ? SW_SHOWMAXIMIZED : host->isMinimized() ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
    QRect normal = host == this ? host->normalGeometry() : m_normalGeometry;
    // A sub-window whose moves have not been seen yet has a null rectangle here, so its present
    // geometry stands in.
    if (!normal.isValid() || normal.isEmpty()) normal = host->geometry();
    p.SetNormalRect(normal);
    // Read back from the placement, so AdjustNormalPosition works on the same rectangle a later
    // restore would get.
    QRect adjusted = p.NormalRect();
    AdjustNormalPosition(adjusted);
    p.SetNormalRect(adjusted);
}

namespace {
// A place kept for a larger window area or screen, brought wholly inside the
// window's area (its parent, for a window in the main window) or onto its screen.
QRect FitIntoParent(const QWidget* host, QRect r) {
    QRect area;
    if (const QWidget* parent = host->parentWidget())
        area = parent->rect();
    else if (const QScreen* screen = host->screen())
        area = screen->availableGeometry();
    if (area.width() < 50 || area.height() < 50) return r;  // not laid out yet
    // The size is cut first, because std::clamp needs an upper bound that is not below its lower
    // one. In an area of 800 by 600 at 0,0, a 400 by 300 window kept at 700,500 moves to 400,300.
    // The + 1 below is there because QRect::right() is left + width - 1.
    r.setWidth(std::min(r.width(), area.width()));
    r.setHeight(std::min(r.height(), area.height()));
    r.moveLeft(std::clamp(r.left(), area.left(), area.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), area.top(), area.bottom() + 1 - r.height()));
    return r;
}
}  // namespace

void CBaseFrame::RestorePlacement() {
    S_WINDOWCONTEXT& context = WindowContext(int(viewId));
    // A reference into the context: the state changed below stays changed there.
    S_WINDOWPLACEMENT& p = context.placement;
    // A context never saved, or one saved maximised, opens normal.
    if (p.showCmd == 0 || p.showCmd == SW_SHOWMAXIMIZED) p.showCmd = SW_SHOWNORMAL;
    QWidget* host = HostWindow();
    const QRect normal = p.NormalRect();
    if (normal.width() > 0 && normal.height() > 0) host->setGeometry(FitIntoParent(host, normal));
    if (p.showCmd == SW_SHOWMINIMIZED)
        host->setWindowState(host->windowState() | Qt::WindowMinimized);
    else
        host->setWindowState(host->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
}

void CBaseFrame::OnSaveContext() { SavePlacement(); }
void CBaseFrame::OnRestoreContext() { RestorePlacement(); }

// ---- View --------------------------------------------------------------------------------

void CBaseView::Refresh() { Widget()->update(); }

CBaseFrame* CBaseView::Frame() const {
    // The walk starts at the parent and stops at the nearest frame, so a view nested in splitters
    // or other panes still finds its own; a view with no frame above it gets null.
    for (QWidget* w = const_cast<QWidget*>(Widget())->parentWidget(); w; w = w->parentWidget())
        if (auto* frame = dynamic_cast<CBaseFrame*>(w)) return frame;
    return nullptr;
}

void CBaseView::UpdateFrameTitle() {
    if (CBaseFrame* frame = Frame()) frame->UpdateCaption();
}

void CBaseView::HandleEscape() {
    CBaseFrame* frame = Frame();
    if (!frame || frame->KeepsOpenOnEscape()) return;
    QPointer<CBaseFrame> guard(frame);
    // The key press is still being handled here, and the widget's own event handling follows.
    // Closing at once could destroy the view in the middle of that, so the close waits for the
    // event loop, and the guard covers a frame that has gone by then.
    QTimer::singleShot(0, frame, [guard] {
        if (guard) guard->CloseFrame();
    });
}

void CBaseView::HandleViewEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (CBaseFrame* frame = Frame()) frame->SetActiveView(this);
            break;
        case QEvent::KeyPress:
            if (EscapeClosesFrame() && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) HandleEscape();
            break;
        default:
            break;
    }
}
