/*
 * Queues work for the windows on the UI thread; each queued call holds the shared state itself, so
 * it may run after the link is gone and then finds ui null.
 */
#include "client/document/DocumentUiLink.h"

void CDocumentUiLink::Set(IDocumentUi* ui, IUiQueue* queue) {
    m_Ui = ui;
    m_Queue = queue;
    std::lock_guard lock(m_Shared->lock);
    m_Shared->ui = ui;
}

bool CDocumentUiLink::Post(std::function<void(IDocumentUi&)> fn) {
    if (!HasWindows()) return false;
    m_Queue->Post([shared = m_Shared, fn = std::move(fn)] {
        std::lock_guard lock(shared->lock);
        if (shared->ui) fn(*shared->ui);
    });
    return true;
}

void CDocumentUiLink::Close() {
    std::lock_guard lock(m_Shared->lock);
    m_Shared->ui = nullptr;
}
