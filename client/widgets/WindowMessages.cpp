#include "client/widgets/WindowMessages.h"

#include <QCoreApplication>
#include <QPointer>

int CWindowMessage::MessageOf(const QEvent* event) {
    const int n = int(event->type()) - int(QEvent::User);
    // Our messages sit low in the user range; registered event types come from its top.
    return n >= 1 && n <= kLastMessage ? n : 0;
}

intptr_t SendWindowMessage(QObject* target, int message, intptr_t wParam, intptr_t lParam) {
    if (!target) return 0;
    CWindowMessage event(message, wParam, lParam);
    QCoreApplication::sendEvent(target, &event);
    return event.result;
}

void PostWindowMessage(QObject* target, int message, intptr_t wParam, intptr_t lParam) {
    if (target) QCoreApplication::postEvent(target, new CWindowMessage(message, wParam, lParam));
}

void SendMessageToDescendants(QWidget* root, int message, intptr_t wParam, intptr_t lParam) {
    if (!root) return;
    // A handler may delete children: walk guarded copies.
    const QList<QWidget*> children = root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        QPointer<QWidget> guard(child);
        SendWindowMessage(child, message, wParam, lParam);
        if (guard) SendMessageToDescendants(child, message, wParam, lParam);
    }
}
