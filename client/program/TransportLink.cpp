/*
 * Owns the sink that carries transport notifications to the shell's receiver, and starts and stops
 * the transport around it.
 */
#include "client/program/TransportLink.h"

#include "client/shell/frame/NotificationReceiver.h"
#include "transport/core/Transport.h"

CTransportLink::CTransportLink(QObject* context, CNotificationReceiver& receiver)
    : m_Sink(std::make_unique<CThreadNotifySink>(
          context, [&receiver](uint32_t code, const QByteArray& bytes) { receiver.Notify(code, bytes); })) {}

CTransportLink::~CTransportLink() { Detach(); }

void CTransportLink::Attach(const QString& transportFolder) {
    CTransport::GetInstance()->Init(m_Sink.get(), transportFolder);
    m_Attached = true;
}

void CTransportLink::Detach() {
    // The destructor calls this too, so after an explicit Detach, or without any Attach, the
    // second call must do nothing.
    if (!m_Attached) return;
    // Shutdown comes before the flush, so that nothing is told after the last delivery.
    CTransport::GetInstance()->Shutdown();
    // What the threads told before they stopped still reaches the receiver.
    m_Sink->Flush();
    m_Attached = false;
}

bool CTransportLink::OpenZip(const QString& path) { return CTransport::OpenZip(path, false); }
