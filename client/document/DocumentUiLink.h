#pragma once
// CDocumentUiLink: a game's way to its windows on the UI thread. Work is
// queued (never waited for) and runs with the windows only while the link is
// open: once the game goes, work still queued is dropped, and work running
// at that moment finishes before the game goes on closing.
#include <functional>
#include <memory>
#include <mutex>

#include "client/document/DocumentServices.h"

class CDocumentUiLink {
public:
    CDocumentUiLink() : m_Shared(std::make_shared<S_SHARED>()) {}
    // Closes the link (see Close).
    ~CDocumentUiLink() { Close(); }
    CDocumentUiLink(const CDocumentUiLink&) = delete;
    CDocumentUiLink& operator=(const CDocumentUiLink&) = delete;

    // The windows of the game and the way to reach the UI thread; set before the
    // game is created or opened. Either may stay null (no windows).
    void Set(IDocumentUi* ui, IUiQueue* queue);
    // The windows, for calls made on the UI thread itself; null when there are none.
    IDocumentUi* Ui() const { return m_Ui; }
    bool HasWindows() const { return m_Ui && m_Queue; }
    // Queues fn for the UI thread with the windows. False (nothing queued) without windows.
    bool Post(std::function<void(IDocumentUi&)> fn);
    // From now on queued work finds the game gone (work running now is waited for).
    void Close();

private:
    struct S_SHARED {
        std::recursive_mutex lock;
        IDocumentUi* ui = nullptr;
    };
    IDocumentUi* m_Ui = nullptr;
    IUiQueue* m_Queue = nullptr;
    std::shared_ptr<S_SHARED> m_Shared;
};
