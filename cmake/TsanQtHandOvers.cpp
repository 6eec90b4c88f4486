// ThreadSanitizer builds only: tells ThreadSanitizer about the hand-overs
// between threads that Qt orders with its own locks. Qt is not built with
// ThreadSanitizer and its mutexes are futexes, so without this every lambda a
// worker posts to the windows' thread, and every task it gives a thread pool,
// would read as a race between the thread that made it and the thread that
// runs it. Each hand-over below is the same ordering Qt gives: a thread's
// posted events are taken under that thread's queue lock, after the poster let
// it go; a pooled task starts after the pool took it under the pool's lock; a
// semaphore's acquirer goes on after its releaser.
//
// The library is linked first into every program of a ThreadSanitizer build,
// so the calls our code makes into Qt come here first; each forwards to Qt's
// own function.
#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <QCoreApplication>
#include <QEvent>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

template <typename Fn>
Fn Next(const char* name) {
    void* f = dlvsym(RTLD_NEXT, name, "Qt_6");
    if (!f) f = dlsym(RTLD_NEXT, name);
    return reinterpret_cast<Fn>(f);
}

// The posted events of one thread: one address per receiving thread.
void* QueueOf(const QObject* receiver) {
    QThread* t = receiver ? receiver->thread() : QThread::currentThread();
    return static_cast<void*>(t);
}

// Queued signals: the sender does not know the receivers' threads.
char g_queuedSignals;

bool OnEventDelivered(void** data) {
    __tsan_acquire(QueueOf(static_cast<QObject*>(data[0])));
    if (static_cast<QEvent*>(data[1])->type() == QEvent::MetaCall) __tsan_acquire(&g_queuedSignals);
    return false;  // delivery goes on as usual
}

const bool g_registered = QInternal::registerCallback(QInternal::EventNotifyCallback, OnEventDelivered);

// A pooled task that first takes the ordering its starter left.
class CHandedOverRunnable : public QRunnable {
public:
    explicit CHandedOverRunnable(QRunnable* inner) : m_inner(inner) {
        setAutoDelete(true);
        __tsan_release(this);
    }
    ~CHandedOverRunnable() override {
        if (m_deleteInner) delete m_inner;
    }
    void run() override {
        __tsan_acquire(this);
        // As the pool does: the task's own wish, read before it runs.
        m_deleteInner = m_inner->autoDelete();
        m_inner->run();
    }

private:
    QRunnable* m_inner;
    bool m_deleteInner = false;
};

// The slot object of a call handed to another thread. Qt counts its holders in
// its own code: the thread that lets it go last (the caller or the receiver)
// deletes it, after the receiver ran it; and a blocking caller goes on once the
// slot has run (Qt wakes it by a semaphore of its own).
class CHandedBackSlot : public QtPrivate::QSlotObjectBase {
public:
    explicit CHandedBackSlot(QtPrivate::QSlotObjectBase* inner)
        : QSlotObjectBase(&Impl), m_inner(inner), m_done(std::make_shared<char>()) {}
    // Outlives the slot object for a caller that keeps it.
    std::shared_ptr<char> Done() const { return m_done; }

private:
    static void Impl(int which, QSlotObjectBase* self, QObject* receiver, void** args, bool* ret) {
        auto* me = static_cast<CHandedBackSlot*>(self);
        switch (which) {
            case Destroy:
                __tsan_acquire(me->m_done.get());
                me->m_inner->destroyIfLastRef();
                delete me;
                break;
            case Call:
                me->m_inner->call(receiver, args);
                __tsan_release(me->m_done.get());
                break;
            case Compare:
                if (ret) *ret = false;
                break;
        }
    }
    QtPrivate::QSlotObjectBase* m_inner;
    std::shared_ptr<char> m_done;
};

// A pooled function, made a task here so that it is read only after the acquire.
class CHandedOverFunction : public QRunnable {
public:
    explicit CHandedOverFunction(std::function<void()> fn) : m_fn(std::move(fn)) {
        setAutoDelete(true);
        __tsan_release(this);
    }
    void run() override {
        __tsan_acquire(this);
        m_fn();
    }

private:
    std::function<void()> m_fn;
};

}  // namespace

void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority) {
    static const auto next =
        Next<void (*)(QObject*, QEvent*, int)>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    __tsan_release(QueueOf(receiver));
    next(receiver, event, priority);
}

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* ret) {
    static const auto next = Next<bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*)>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    if (!slot) {
        __tsan_release(QueueOf(object));
        return next(object, slot, type, ret);
    }
    auto* handedBack = new CHandedBackSlot(slot);
    const std::shared_ptr<char> done = handedBack->Done();
    __tsan_release(QueueOf(object));
    const bool called = next(object, handedBack, type, ret);
    // A blocking call's slot has run by now.
    if (type == Qt::BlockingQueuedConnection) __tsan_acquire(done.get());
    return called;
}

void QMetaObject::activate(QObject* sender, const QMetaObject* meta, int localSignalIndex, void** argv) {
    static const auto next =
        Next<void (*)(QObject*, const QMetaObject*, int, void**)>("_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    __tsan_release(&g_queuedSignals);
    next(sender, meta, localSignalIndex, argv);
}

void QMetaObject::activate(QObject* sender, int signalOffset, int localSignalIndex, void** argv) {
    static const auto next = Next<void (*)(QObject*, int, int, void**)>("_ZN11QMetaObject8activateEP7QObjectiiPPv");
    __tsan_release(&g_queuedSignals);
    next(sender, signalOffset, localSignalIndex, argv);
}

void QTimer::singleShotImpl(int msec, Qt::TimerType timerType, const QObject* receiver,
                            QtPrivate::QSlotObjectBase* slotObj) {
    static const auto next = Next<void (*)(int, Qt::TimerType, const QObject*, QtPrivate::QSlotObjectBase*)>(
        "_ZN6QTimer14singleShotImplEiN2Qt9TimerTypeEPK7QObjectPN9QtPrivate15QSlotObjectBaseE");
    __tsan_release(QueueOf(receiver));
    next(msec, timerType, receiver, slotObj);
}

void QThreadPool::start(QRunnable* runnable, int priority) {
    static const auto next = Next<void (*)(QThreadPool*, QRunnable*, int)>("_ZN11QThreadPool5startEP9QRunnablei");
    next(this, runnable ? new CHandedOverRunnable(runnable) : runnable, priority);
}

void QThreadPool::start(std::function<void()> functionToRun, int priority) {
    static const auto next = Next<void (*)(QThreadPool*, QRunnable*, int)>("_ZN11QThreadPool5startEP9QRunnablei");
    if (functionToRun) next(this, new CHandedOverFunction(std::move(functionToRun)), priority);
}

bool QThreadPool::tryStart(std::function<void()> functionToRun) {
    static const auto next = Next<bool (*)(QThreadPool*, QRunnable*)>("_ZN11QThreadPool8tryStartEP9QRunnable");
    if (!functionToRun) return false;
    auto* task = new CHandedOverFunction(std::move(functionToRun));
    if (next(this, task)) return true;
    delete task;
    return false;
}

// A semaphore orders what its releaser did before what its acquirer does after.
void QSemaphore::release(int n) {
    static const auto next = Next<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7releaseEi");
    __tsan_release(this);
    next(this, n);
}

void QSemaphore::acquire(int n) {
    static const auto next = Next<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7acquireEi");
    next(this, n);
    __tsan_acquire(this);
}

bool QSemaphore::tryAcquire(int n) {
    static const auto next = Next<bool (*)(QSemaphore*, int)>("_ZN10QSemaphore10tryAcquireEi");
    const bool taken = next(this, n);
    if (taken) __tsan_acquire(this);
    return taken;
}

bool QSemaphore::tryAcquire(int n, int timeout) {
    static const auto next = Next<bool (*)(QSemaphore*, int, int)>("_ZN10QSemaphore10tryAcquireEii");
    const bool taken = next(this, n, timeout);
    if (taken) __tsan_acquire(this);
    return taken;
}
