#pragma once
// Joins the shell to the transport library inside the program: the
// transport's notifications reach the shell's notification receiver on the
// user-interface thread, and File Open hands ZIP files to the transport's
// intake. Only the program links both; the shell's library never links the
// transport.
//
// Threads: create, Attach and Detach on the user-interface thread; the
// receiver and the context object outlive the link, which must be detached
// (CTransport::Shutdown) before they go.
#include <QObject>
#include <QString>
#include <memory>

#include "transport/core/NotifySink.h"

class CNotificationReceiver;

class CTransportLink {
public:
    // context: an object living on the user-interface thread (the main frame).
    CTransportLink(QObject* context, CNotificationReceiver& receiver);
    ~CTransportLink();
    CTransportLink(const CTransportLink&) = delete;
    CTransportLink& operator=(const CTransportLink&) = delete;

    // Starts the transport over its storage folder with this link as its sink.
    void Attach(const QString& transportFolder);
    // Stops the transport and hands the receiver what it still told; no notification arrives afterwards.
    void Detach();
    // A ZIP of reports for the transport's intake (kept after unpacking).
    static bool OpenZip(const QString& path);

private:
    std::unique_ptr<CThreadNotifySink> m_Sink;
    bool m_Attached = false;
};
