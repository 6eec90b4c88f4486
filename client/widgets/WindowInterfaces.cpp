#include "client/widgets/WindowInterfaces.h"

#include <QPointer>

void ForEachDescendant(QWidget* root, const std::function<void(QWidget*)>& visit) {
    if (!root) return;
    QList<QPointer<QWidget>> children;
    for (QWidget* child : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) children.append(child);
    for (const QPointer<QWidget>& child : children) {
        if (child) visit(child);
        if (child) ForEachDescendant(child, visit);
    }
}

void SaveContextOf(QWidget* window) {
    if (auto* keeper = dynamic_cast<IContextWindow*>(window)) keeper->SaveToContext();
}

void RestoreContextOf(QWidget* window) {
    if (auto* keeper = dynamic_cast<IContextWindow*>(window)) keeper->RestoreFromContext();
}
