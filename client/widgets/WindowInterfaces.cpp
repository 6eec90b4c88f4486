/*
 * Passes the shared stores to a window and its descendants, and saves or restores a layout, by
 * casting plain widgets to the interfaces they may implement. The cast finds nothing on a null or
 * unrelated widget, and the call then does nothing.
 */
#include "client/widgets/WindowInterfaces.h"

#include <QPointer>

#include "client/widgets/WindowContext.h"

// Defined here, where CWindowContexts is included, because the unique_ptr member needs the whole
// type to delete it.
IContextWindow::IContextWindow() = default;
IContextWindow::~IContextWindow() = default;

CWindowContexts& IContextWindow::ContextStore() {
    // A store handed over later wins, and what the window's own one holds is not copied to it.
    if (m_contexts) return *m_contexts;
    if (!m_own) m_own = std::make_unique<CWindowContexts>();
    return *m_own;
}

S_WINDOWCONTEXT& IContextWindow::WindowContext(int viewId) { return ContextStore().Get(viewId); }

void ForEachDescendant(QWidget* root, const std::function<void(QWidget*)>& visit) {
    if (!root) return;
    QList<QPointer<QWidget>> children;
    for (QWidget* child : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) children.append(child);
    for (const QPointer<QWidget>& child : children) {
        if (child) visit(child);
        // Tested again because the visit itself may have deleted the child.
        if (child) ForEachDescendant(child, visit);
    }
}

void HandWindowContexts(QWidget* window, CWindowContexts* contexts) {
    if (auto* keeper = dynamic_cast<IContextWindow*>(window)) keeper->SetWindowContexts(contexts);
    ForEachDescendantAs<IContextWindow>(window, [contexts](IContextWindow& w) { w.SetWindowContexts(contexts); });
}

void HandGlobalHotKeys(QWidget* window, CGlobalHotKeys* registry) {
    if (auto* keeper = dynamic_cast<IHotKeyWindow*>(window)) keeper->SetGlobalHotKeys(registry);
    ForEachDescendantAs<IHotKeyWindow>(window, [registry](IHotKeyWindow& w) { w.SetGlobalHotKeys(registry); });
}

void SaveContextOf(QWidget* window) {
    if (auto* keeper = dynamic_cast<IContextWindow*>(window)) keeper->SaveToContext();
}

void RestoreContextOf(QWidget* window) {
    if (auto* keeper = dynamic_cast<IContextWindow*>(window)) keeper->RestoreFromContext();
}
