#include "client/program/GameWindowHost.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>
#include <utility>

#include "client/document/ZELKDoc.h"
#include "client/foundation/StringTable.h"
#include "client/objectviews/windows/PlanetCalculator.h"
#include "client/program/GameWindows.h"
#include "client/program/ProgramParts.h"
#include "client/program/ViewRegistry.h"
#include "client/shell/app/Application.h"
#include "client/tables/TableView.h"
#include "client/tables/TablesContainer.h"
#include "client/widgets/BaseFrame.h"
#include "client/widgets/WindowContext.h"
#include "client/widgets/WindowInterfaces.h"

CGameWindowHost::CGameWindowHost(CZELKDoc& document, const CViewRegistry& views, CGameWindows* games)
    : m_document(document), m_views(views), m_games(games) {}

CGameWindowHost::~CGameWindowHost() { CloseWindows(); }

void CGameWindowHost::SetArea(QMdiArea* area) { m_area = area; }

const CGameWindowHost::S_WINDOW* CGameWindowHost::Find(int viewId) const {
    for (const S_WINDOW& w : m_windows)
        if (w.viewId == viewId && w.sub && w.content) return &w;
    return nullptr;
}

QWidget* CGameWindowHost::FindView(int viewId) const {
    const S_WINDOW* w = Find(viewId);
    return w ? w->content.data() : nullptr;
}

QMdiSubWindow* CGameWindowHost::WindowOf(int viewId) const {
    const S_WINDOW* w = Find(viewId);
    return w ? w->sub.data() : nullptr;
}

int CGameWindowHost::ViewIdOf(const QWidget* widget) const {
    for (; widget; widget = widget->parentWidget())
        for (const S_WINDOW& w : m_windows)
            if (w.sub == widget) return w.viewId;
    return -1;
}

std::vector<int> CGameWindowHost::ViewIds() const {
    std::vector<int> out;
    for (const S_WINDOW& w : m_windows)
        if (w.sub && w.content) out.push_back(w.viewId);
    return out;
}

bool CGameWindowHost::ActivateView(int viewId) {
    QMdiSubWindow* sub = WindowOf(viewId);
    if (!sub) return false;
    if (sub->isMinimized()) sub->showNormal();
    // A window of a game the turns bar put back stays hidden until it is asked for.
    if (sub->isHidden()) sub->show();
    // Asked for, it comes to where the user sees it.
    PlaceInside(sub);
    if (m_area) m_area->setActiveSubWindow(sub);
    sub->raise();
    sub->widget()->setFocus();
    return true;
}

QWidget* CGameWindowHost::ShowView(int viewId, EShow show) {
    if (ActivateView(viewId)) return FindView(viewId);
    const S_VIEWKIND* kind = m_views.Find(viewId);
    if (!kind || !kind->make) return nullptr;
    QWidget* content = kind->make(*this);
    if (!content) return nullptr;
    JoinGameTables(content, *this);
    HandWindowContexts(content, Contexts());
    HandShutdownEvent(content, ShutdownEvent());
    HandTableViews(content, OpenTableViews());
    HandGlobalHotKeys(content, GlobalHotKeys());
    auto* sub = new QMdiSubWindow;
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // Into the area before it takes its content: a window moved into the area
    // moves every widget inside it, each told of its new parent and taking the
    // area's font and palette once more, and a window's content is hundreds of them.
    if (m_area) m_area->addSubWindow(sub);
    sub->setWidget(content);
    sub->setWindowTitle(CBaseFrame::FormatCaption(LoadResString(kind->textId),
                                                  QString::fromStdU16String(m_document.Paths().GetGameName()),
                                                  m_document.Selection().Key(), QString()));
    if (auto* frame = dynamic_cast<CBaseFrame*>(content)) frame->viewId = uint32_t(viewId);
    m_windows.push_back({viewId, sub, content});
    ReportOrder(sub);
    connect(sub, &QObject::destroyed, this, [this, sub] { WindowDestroyed(sub); });
    connect(sub, &QMdiSubWindow::aboutToActivate, this, &CGameWindowHost::Activated);
    // A window maximised before the area had a size gives back a place it never had in this one.
    connect(sub, &QMdiSubWindow::windowStateChanged, this,
            [this, window = QPointer<QMdiSubWindow>(sub)](Qt::WindowStates before, Qt::WindowStates now) {
                if (!(before & Qt::WindowMaximized) || (now & (Qt::WindowMaximized | Qt::WindowMinimized))) return;
                QMetaObject::invokeMethod(
                    this,
                    [this, window] {
                        if (window) PlaceInside(window);
                    },
                    Qt::QueuedConnection);
            });
    // The active window's tables fill first.
    connect(sub, &QMdiSubWindow::aboutToActivate, this, [this, sub] { ReportOrder(sub); });
    if (m_area) {
        sub->resize(DefaultSize());
        // The window comes back where a window of its kind was last.
        RestoreContext(m_windows.back());
        sub->installEventFilter(this);
        // An area not laid out yet (the main window is still being shown at the program's
        // start) has no size to go by: the window is placed once it has.
        if (!AreaLaidOut()) {
            m_unplaced.push_back(sub);
            m_area->viewport()->installEventFilter(this);
        }
        if (show == EShow::Now) Reveal(sub);
    }
    if (kind->restoreState) kind->restoreState(content, m_states);
    if (kind->update) kind->update(content, *this, true);
    // The new window's tables fill in the document's next pass, the new window's first.
    ReportOrder(sub);
    m_document.Refresh().RequestFullRefresh();
    return content;
}

bool CGameWindowHost::RevealView(int viewId) {
    QMdiSubWindow* sub = WindowOf(viewId);
    if (!sub || !m_area || m_putBack || !sub->isHidden()) return false;
    Reveal(sub);
    return true;
}

void CGameWindowHost::Reveal(QMdiSubWindow* sub) {
    // A new window opens maximised when the active one is.
    const QMdiSubWindow* active = m_area->activeSubWindow();
    const bool maximized = active && active != sub && active->isMaximized();
    if (maximized)
        sub->showMaximized();
    else
        sub->show();
    if (!maximized) PlaceInside(sub);
    m_area->setActiveSubWindow(sub);
}

bool CGameWindowHost::AreaLaidOut() const {
    // The area's viewport is 100 x 30 until the main window first lays it out.
    constexpr int kLeastWidth = 320, kLeastHeight = 200;
    if (!m_area || !m_area->isVisible()) return false;
    const QSize size = m_area->viewport()->size();
    return size.width() >= kLeastWidth && size.height() >= kLeastHeight;
}

QSize CGameWindowHost::DefaultSize() const {
    const QSize area = m_area ? m_area->viewport()->size() : QSize();
    return QSize(std::max(480, area.width() * 3 / 4), std::max(320, area.height() * 3 / 4));
}

void CGameWindowHost::PlaceInside(QMdiSubWindow* sub) {
    // The area places a new window where it overlaps none, and a window comes back where it
    // was in a larger main window: either may lie outside what the user sees. Such a window
    // is cascaded inside instead, no larger than the area. Nothing is judged before the area
    // has a size.
    if (!AreaLaidOut() || sub->isMaximized() || sub->isMinimized()) return;
    const QRect visible = m_area->viewport()->rect();
    if (visible.contains(sub->geometry())) return;
    const int step = 24, steps = int(m_area->subWindowList().size() - 1) % 8;
    QRect r = sub->geometry();
    r.setSize(r.size().boundedTo(visible.size()));
    r.moveTopLeft(QPoint(std::min(steps * step, std::max(0, visible.width() - r.width())),
                         std::min(steps * step, std::max(0, visible.height() - r.height()))));
    sub->setGeometry(r);
}

void CGameWindowHost::PlaceUnplaced() {
    if (!AreaLaidOut()) return;  // asked again as the area is shown or sized
    const std::vector<QPointer<QMdiSubWindow>> unplaced = std::exchange(m_unplaced, {});
    if (m_area) m_area->viewport()->removeEventFilter(this);
    for (const QPointer<QMdiSubWindow>& sub : unplaced) {
        if (!sub) continue;
        // Its share of the area now known, or the place it kept (a kept place may be a share
        // of the area too), as if it had opened now; the area's own placing as it showed had
        // fitted it into the size the area had before.
        if (!sub->isMaximized()) {
            sub->resize(DefaultSize());
            for (const S_WINDOW& w : m_windows)
                if (w.sub == sub) RestoreContext(w);
        }
        PlaceInside(sub);
    }
}

void CGameWindowHost::StoreViewStates(std::map<std::u16string, S_VIEWSTATE>& states) {
    states = m_states;
    for (const S_WINDOW& w : m_windows) {
        const S_VIEWKIND* kind = m_views.Find(w.viewId);
        if (kind && kind->storeState && w.content) kind->storeState(w.content, states);
    }
}

void CGameWindowHost::RestoreViewStates(const std::map<std::u16string, S_VIEWSTATE>& states) {
    m_states = states;
    for (const S_WINDOW& w : m_windows) {
        const S_VIEWKIND* kind = m_views.Find(w.viewId);
        if (kind && kind->restoreState && w.content) kind->restoreState(w.content, m_states);
    }
}

void CGameWindowHost::OpenView(int32_t viewId) {
    if (!m_area) {
        m_recorded.push_back(int(viewId));
        return;
    }
    ShowView(int(viewId));
}

namespace {

// The windows a game opens when it recorded none.
std::vector<int> DefaultViewsOf(const CViewRegistry& views) {
    std::vector<int> ids;
    for (const auto& [id, kind] : views.Kinds())
        if (kind.openedByDefault) ids.push_back(id);
    return ids;
}

}  // namespace

void CGameWindowHost::OpenRecordedOrDefaultViews() {
    const bool recorded = !m_recorded.empty();
    for (int id : TakeRecordedOrDefaultViews()) ShowView(id);
    // None of the recorded windows opened: the defaults.
    if (!recorded || !ViewIds().empty()) return;
    for (int id : DefaultViewsOf(m_views)) ShowView(id);
}

std::vector<int> CGameWindowHost::TakeRecordedOrDefaultViews() {
    std::vector<int> ids = std::exchange(m_recorded, {});
    if (ids.empty() && ViewIds().empty()) ids = DefaultViewsOf(m_views);
    return ids;
}

void CGameWindowHost::UpdateViews(bool data) {
    // Views a window made since it opened take part from now on.
    ReportOrder();
    const QString game = QString::fromStdU16String(m_document.Paths().GetGameName());
    const S_GAMEKEY key = m_document.Selection().Key();
    // A copy: an update may open or close windows.
    const std::vector<S_WINDOW> windows = m_windows;
    for (const S_WINDOW& w : windows) {
        if (!w.sub || !w.content) continue;
        const S_VIEWKIND* kind = m_views.Find(w.viewId);
        if (!kind) continue;
        // A frame titles itself only when it knows its game; otherwise its window shows the game's turn here.
        if (auto* frame = dynamic_cast<CBaseFrame*>(w.content.data()); frame && frame->Document())
            frame->UpdateCaption();
        else
            w.sub->setWindowTitle(CBaseFrame::FormatCaption(LoadResString(kind->textId), game, key, QString()));
        if (kind->update && w.content) kind->update(w.content, *this, data);
    }
    emit ViewsUpdated(data);
}

void CGameWindowHost::PlanetDevelopmentChanged() {
    // A copy: a refill may open or close windows.
    const std::vector<S_WINDOW> windows = m_windows;
    for (const S_WINDOW& w : windows) {
        if (!w.content) continue;
        if (auto* calculator = dynamic_cast<CPlanetCalculator*>(w.content.data())) calculator->DevelopmentChanged();
        ForEachDescendantAs<CPlanetCalculator>(w.content.data(),
                                               [](CPlanetCalculator& calculator) { calculator.DevelopmentChanged(); });
    }
}

void CGameWindowHost::WindowDestroyed(QMdiSubWindow* sub) {
    // The destroyed window (its pointer may already read null) and any other that went with it.
    bool closesGame = false;
    std::erase_if(m_windows, [&](const S_WINDOW& w) {
        if (w.sub != sub && !w.sub.isNull()) return false;
        const S_VIEWKIND* kind = m_views.Find(w.viewId);
        closesGame = closesGame || (kind && kind->closesGame);
        return true;
    });
    if (m_closing) return;
    if (closesGame || m_windows.empty()) {
        // Queued: the window is still being destroyed.
        QMetaObject::invokeMethod(this, &CGameWindowHost::CloseRequested, Qt::QueuedConnection);
    }
}

void CGameWindowHost::CloseWindows() {
    m_closing = true;
    SaveContexts();
    const std::vector<S_WINDOW> windows = std::move(m_windows);
    m_windows.clear();
    for (const S_WINDOW& w : windows)
        if (w.sub) {
            w.sub->disconnect(this);
            delete w.sub.data();
        }
    m_closing = false;
}

// Windows that are no frame keep no placement of their own: the host keeps the
// sub-window's in the context of the view id, as frames do.
void CGameWindowHost::SaveContext(const S_WINDOW& w) const {
    if (!w.sub || !w.content) return;
    if (dynamic_cast<CBaseFrame*>(w.content.data())) {
        SaveContextOf(w.content);
        return;
    }
    CWindowContexts* contexts = Contexts();
    if (!contexts) return;
    S_WINDOWPLACEMENT& p = contexts->Get(w.viewId).placement;
    p.length = S_WINDOWPLACEMENT::kSize;
    p.showCmd = w.sub->isMaximized() ? SW_SHOWMAXIMIZED : w.sub->isMinimized() ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
    if (p.showCmd == SW_SHOWNORMAL) p.SetNormalRect(w.sub->geometry());
    // Table views keep their state as it changes; other windows (the simulator's, the battle viewer's) save theirs.
    if (!qobject_cast<CTableView*>(w.content.data())) SaveContextOf(w.content);
}

void CGameWindowHost::RestoreContext(const S_WINDOW& w) {
    if (!w.sub || !w.content) return;
    if (dynamic_cast<CBaseFrame*>(w.content.data())) {
        RestoreContextOf(w.content);
        if (w.sub->isVisible()) PlaceInside(w.sub);
        return;
    }
    if (!qobject_cast<CTableView*>(w.content.data())) RestoreContextOf(w.content);
    CWindowContexts* contexts = Contexts();
    if (!contexts) return;
    S_WINDOWPLACEMENT& p = contexts->Get(w.viewId).placement;
    if (p.showCmd == 0) return;  // never saved: the window keeps the size it opened with
    if (p.showCmd == SW_SHOWMAXIMIZED) p.showCmd = SW_SHOWNORMAL;
    const QRect normal = p.NormalRect();
    // A place too small to work in (kept while the area was not laid out) is not taken back.
    constexpr int kLeastWidth = 160, kLeastHeight = 120;
    if (normal.width() >= kLeastWidth && normal.height() >= kLeastHeight) w.sub->setGeometry(normal);
    if (p.showCmd == SW_SHOWMINIMIZED)
        w.sub->setWindowState(w.sub->windowState() | Qt::WindowMinimized);
    else
        w.sub->setWindowState(w.sub->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    // Kept in a larger main window, it comes back inside this one.
    if (w.sub->isVisible()) PlaceInside(w.sub);
}

bool CGameWindowHost::eventFilter(QObject* watched, QEvent* event) {
    if (m_area && watched == m_area->viewport()) {
        // The area is sized before it shows: judged once the event is over.
        if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) && !m_unplaced.empty())
            QMetaObject::invokeMethod(this, &CGameWindowHost::PlaceUnplaced, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }
    // A window that is no frame keeps its last normal placement in its context, so the
    // program's exit finds it there whatever order the windows close in; a place taken
    // while the area had no size yet is no place of the user's.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && AreaLaidOut()) {
        for (const S_WINDOW& w : m_windows)
            if (w.sub == watched && w.content && !dynamic_cast<CBaseFrame*>(w.content.data()) &&
                !(w.sub->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) && w.sub->isVisible() &&
                Contexts()) {
                S_WINDOWPLACEMENT& p = Contexts()->Get(w.viewId).placement;
                p.showCmd = SW_SHOWNORMAL;
                p.SetNormalRect(w.sub->geometry());
            }
    }
    return QObject::eventFilter(watched, event);
}

void CGameWindowHost::SaveContexts() {
    for (const S_WINDOW& w : m_windows) SaveContext(w);
}

void CGameWindowHost::RestoreContexts() {
    for (const S_WINDOW& w : m_windows) RestoreContext(w);
}

void CGameWindowHost::ShowWindows(bool show) {
    m_putBack = !show;
    if (!show) SaveContexts();
    QMdiSubWindow* map = nullptr;
    for (const S_WINDOW& w : m_windows) {
        if (!w.sub) continue;
        if (show) {
            RestoreContext(w);
            w.sub->show();
            PlaceInside(w.sub);
            const S_VIEWKIND* kind = m_views.Find(w.viewId);
            if (kind && kind->closesGame) map = w.sub;
        } else {
            w.sub->hide();
        }
    }
    if (!show || !m_area) return;
    if (!map && !m_windows.empty()) map = m_windows.front().sub;
    if (map) m_area->setActiveSubWindow(map);
}

std::vector<CTableView*> CGameWindowHost::TableViews() const {
    std::vector<CTableView*> out;
    for (const S_WINDOW& w : m_windows) {
        if (!w.sub) continue;
        if (auto* table = qobject_cast<CTableView*>(w.content.data())) out.push_back(table);
        for (CTableView* table : w.sub->findChildren<CTableView*>())
            if (std::find(out.begin(), out.end(), table) == out.end()) out.push_back(table);
    }
    return out;
}

namespace {

// The views from the widget down, each before its children, the children from the top of the Z-order down.
void SubscribeTopDown(QWidget* widget, CDocumentRefresh& refresh, std::vector<SubscriptionId>& out) {
    if (auto* subscriber = dynamic_cast<IRefreshSubscriber*>(widget)) out.push_back(subscriber->SubscribeTo(refresh));
    const QObjectList& children = widget->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if ((*it)->isWidgetType()) SubscribeTopDown(static_cast<QWidget*>(*it), refresh, out);
}

}  // namespace

void CGameWindowHost::ReportOrder(const QMdiSubWindow* front) {
    std::vector<QMdiSubWindow*> windows;
    for (const S_WINDOW& w : m_windows)
        if (w.sub) windows.push_back(w.sub);
    if (m_area) {
        // The area lists its windows from the bottom up.
        const QList<QMdiSubWindow*> stacked = m_area->subWindowList(QMdiArea::StackingOrder);
        auto height = [&stacked](const QMdiSubWindow* sub) { return stacked.indexOf(sub); };
        std::stable_sort(windows.begin(), windows.end(),
                         [&](const QMdiSubWindow* a, const QMdiSubWindow* b) { return height(a) > height(b); });
    }
    if (front)
        if (auto it = std::find(windows.begin(), windows.end(), front); it != windows.end())
            std::rotate(windows.begin(), it, it + 1);
    std::vector<SubscriptionId> order;
    for (QMdiSubWindow* sub : windows) SubscribeTopDown(sub, m_document.Refresh(), order);
    m_document.Refresh().SetOrder(std::move(order));
}

std::vector<int32_t> CGameWindowHost::OpenViewIds() {
    std::vector<int32_t> out;
    for (int id : ViewIds()) out.push_back(id);
    return out;
}

CZELKApp* CGameWindowHost::Application() const { return m_games ? m_games->Application() : nullptr; }

CEvent* CGameWindowHost::ShutdownEvent() const { return m_games ? m_games->ShutdownEvent() : nullptr; }

CTableViews* CGameWindowHost::OpenTableViews() const { return m_games ? &m_games->TableViews() : nullptr; }

CWindowContexts* CGameWindowHost::Contexts() const {
    CZELKApp* app = Application();
    return app ? &app->Settings().windowContexts : nullptr;
}

const CDisplaySettings* CGameWindowHost::Display() const {
    CZELKApp* app = Application();
    return app ? &app->Settings().display : nullptr;
}

CGlobalHotKeys* CGameWindowHost::GlobalHotKeys() const {
    CZELKApp* app = Application();
    return app ? &app->Settings().globalHotKeys : nullptr;
}
