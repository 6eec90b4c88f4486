#pragma once
// What the transport tells the client: one code and a byte payload per
// notification. Texts and XML documents travel as UTF-8.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

enum COPYDATA_NOTIFY : uint32_t {
    CD_TRANSPORT_LOG = 0,
    CD_OPEN_MAIL = 1,
    CD_SEND_COMPLETE = 2,
    CD_PROGRAM_LOG = 3,
    CD_INVALID_CONFIGURATION_ABOUT = 4,
    CD_INVALID_CONFIGURATION = 5,
    CD_CALCULATOR_LOG = 6,
    CD_SEND_FAILED = 7,
    CD_OPEN_FILE = 0xFFFFFFFFu,
};

// Implemented by the client. Notify is called on any transport thread, never
// while the transport holds one of its locks; the bytes live only during the
// call. A sink never makes the transport wait for the client's UI thread.
class INotifySink {
public:
    virtual ~INotifySink() = default;
    virtual void Notify(uint32_t code, const QByteArray& bytes) = 0;
};

// A sink that runs a handler on the thread of a QObject (the client's UI
// thread): the notification (with a copy of its bytes) waits in the sink's
// own queue and Notify returns at once; the context's event loop takes the
// queue, or Flush() does. Notifications run in the order they were given.
// Those still queued when the sink or its context goes are dropped. Made,
// flushed and destroyed on the context's thread.
class CThreadNotifySink : public INotifySink {
public:
    using Handler = std::function<void(uint32_t, const QByteArray&)>;
    CThreadNotifySink(QObject* context, Handler handler);
    void Notify(uint32_t code, const QByteArray& bytes) override;
    // Runs what is queued now (the transport stopped: nothing more comes).
    void Flush();

private:
    struct S_QUEUE;
    QPointer<QObject> m_context;
    // Shared with the event loop's wake-ups only as weak references: the sink's end ends them.
    std::shared_ptr<S_QUEUE> m_queue;
};
