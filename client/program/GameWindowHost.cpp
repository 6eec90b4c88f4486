#include "client/program/GameWindowHost.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

#include "client/document/ZELKDoc.h"
#include "client/foundation/StringTable.h"
#include "client/program/ViewRegistry.h"
#include "client/tables/TableView.h"
#include "client/tables/sections/BroadcastsView.h"
#include "client/widgets/BaseFrame.h"

namespace {

WindowId IdOf(const QWidget* w) { return reinterpret_cast<WindowId>(w); }

}  // namespace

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
    if (m_area) m_area->setActiveSubWindow(sub);
    sub->widget()->setFocus();
    return true;
}

QWidget* CGameWindowHost::ShowView(int viewId) {
    if (ActivateView(viewId)) return FindView(viewId);
    const S_VIEWKIND* kind = m_views.Find(viewId);
    if (!kind || !kind->make) return nullptr;
    QWidget* content = kind->make(*this);
    if (!content) return nullptr;
    auto* sub = new QMdiSubWindow;
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWidget(content);
    sub->setWindowTitle(CBaseFrame::FormatCaption(LoadResString(kind->textId),
                                                  QString::fromStdU16String(m_document.GetGameName()),
                                                  m_document.GetCurrentGameKey(), QString()));
    if (auto* frame = dynamic_cast<CBaseFrame*>(content)) frame->viewId = uint32_t(viewId);
    m_windows.push_back({viewId, sub, content});
    connect(sub, &QObject::destroyed, this, [this, sub] { WindowDestroyed(sub); });
    connect(sub, &QMdiSubWindow::aboutToActivate, this, &CGameWindowHost::Activated);
    if (m_area) {
        // A new window opens maximised when the active one is.
        const QMdiSubWindow* active = m_area->activeSubWindow();
        const bool maximized = active && active->isMaximized();
        m_area->addSubWindow(sub);
        sub->resize(std::max(480, m_area->width() * 3 / 4), std::max(320, m_area->height() * 3 / 4));
        if (maximized)
            sub->showMaximized();
        else
            sub->show();
        // The area places a new window where it overlaps none, which may be
        // outside what the user sees: such a window is cascaded inside instead.
        const QRect visible = m_area->viewport()->rect();
        if (!maximized && !visible.contains(sub->geometry())) {
            const int step = 24, steps = int(m_area->subWindowList().size() - 1) % 8;
            QRect r = sub->geometry();
            r.setSize(r.size().boundedTo(visible.size()));
            r.moveTopLeft(QPoint(std::min(steps * step, std::max(0, visible.width() - r.width())),
                                 std::min(steps * step, std::max(0, visible.height() - r.height()))));
            sub->setGeometry(r);
        }
        m_area->setActiveSubWindow(sub);
    }
    if (kind->restoreState) kind->restoreState(content, m_states);
    if (kind->update) kind->update(content, *this, true);
    // The new window's tables fill in the document's next pass.
    m_document.RequestFullRefresh();
    return content;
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

void CGameWindowHost::OpenRecordedOrDefaultViews() {
    const std::vector<int> recorded = std::move(m_recorded);
    m_recorded.clear();
    for (int id : recorded) ShowView(id);
    if (!ViewIds().empty()) return;
    for (const auto& [id, kind] : m_views.Kinds())
        if (kind.openedByDefault) ShowView(id);
}

void CGameWindowHost::UpdateViews(bool data) {
    const QString game = QString::fromStdU16String(m_document.GetGameName());
    const S_GAMEKEY key = m_document.GetCurrentGameKey();
    // A copy: an update may open or close windows.
    const std::vector<S_WINDOW> windows = m_windows;
    for (const S_WINDOW& w : windows) {
        if (!w.sub || !w.content) continue;
        const S_VIEWKIND* kind = m_views.Find(w.viewId);
        if (!kind) continue;
        if (auto* frame = dynamic_cast<CBaseFrame*>(w.content.data()))
            frame->UpdateCaption();
        else
            w.sub->setWindowTitle(CBaseFrame::FormatCaption(LoadResString(kind->textId), game, key, QString()));
        if (kind->update && w.content) kind->update(w.content, *this, data);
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
    const std::vector<S_WINDOW> windows = std::move(m_windows);
    m_windows.clear();
    for (const S_WINDOW& w : windows)
        if (w.sub) {
            w.sub->disconnect(this);
            delete w.sub.data();
        }
    m_closing = false;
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

QWidget* CGameWindowHost::Widget(WindowId id) const {
    if (id == 0) return nullptr;
    for (const S_WINDOW& w : m_windows) {
        if (!w.sub) continue;
        if (IdOf(w.sub) == id) return w.sub;
        for (QWidget* child : w.sub->findChildren<QWidget*>())
            if (IdOf(child) == id) return child;
    }
    return nullptr;
}

CTableView* CGameWindowHost::Table(WindowId id) const { return qobject_cast<CTableView*>(Widget(id)); }

std::vector<WindowId> CGameWindowHost::ViewWindows() {
    std::vector<WindowId> out;
    for (CTableView* table : TableViews()) out.push_back(IdOf(table));
    // The broadcasts text is no table but fills in the same cycle.
    for (const S_WINDOW& w : m_windows)
        if (w.sub)
            for (QWidget* child : w.sub->findChildren<QWidget*>())
                if (dynamic_cast<CBroadcastsView*>(child)) out.push_back(IdOf(child));
    return out;
}

WindowId CGameWindowHost::ParentOf(WindowId window) {
    QWidget* w = Widget(window);
    if (!w || qobject_cast<QMdiSubWindow*>(w)) return 0;
    return IdOf(w->parentWidget());
}

bool CGameWindowHost::IsFrame(WindowId window) {
    return std::any_of(m_windows.begin(), m_windows.end(),
                       [window](const S_WINDOW& w) { return IdOf(w.sub) == window; });
}

std::vector<WindowId> CGameWindowHost::ChildrenTopDown(WindowId window) {
    std::vector<WindowId> out;
    QWidget* w = Widget(window);
    if (!w) return out;
    const QObjectList& children = w->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if ((*it)->isWidgetType()) out.push_back(IdOf(static_cast<QWidget*>(*it)));
    return out;
}

void CGameWindowHost::AddTableTasks(WindowId window, TableTaskList& tasks) {
    QWidget* w = Widget(window);
    if (auto* table = qobject_cast<CTableView*>(w))
        table->AddTableTask(tasks);
    else if (auto* text = dynamic_cast<CBroadcastsView*>(w))
        text->AddTableTask(tasks);
}

void CGameWindowHost::TakeTaskOutput(WindowId window, const AUTO::CSmartPtr<CTableTask>& task) {
    QWidget* w = Widget(window);
    if (auto* table = qobject_cast<CTableView*>(w))
        table->TakeTaskOutput(task);
    else if (auto* text = dynamic_cast<CBroadcastsView*>(w))
        text->TakeTaskOutput(task);
}

void CGameWindowHost::AddReloadJob(WindowId window, ReloadJobMap& jobs) {
    if (CTableView* v = Table(window)) v->AddReloadJob(jobs);
}

void CGameWindowHost::TakeReloadOutput(WindowId window, const AUTO::CSmartPtr<CReloadJob>& job) {
    if (CTableView* v = Table(window)) v->TakeReloadOutput(job);
}

std::vector<int32_t> CGameWindowHost::OpenViewIds() {
    std::vector<int32_t> out;
    for (int id : ViewIds()) out.push_back(id);
    return out;
}
