#include "client/mapview/MapPictureWorker.h"

#include <QMetaObject>

#include "client/foundation/Log.h"
#include "platform/ThreadPriority.h"

CMapPictureWorker::CMapPictureWorker(QObject* parent) : QObject(parent) {
    qRegisterMetaType<CMapViewport>("CMapViewport");
    m_Thread = std::thread([this] { Run(); });
}

CMapPictureWorker::~CMapPictureWorker() {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
        m_Pending.reset();
    }
    m_Abandon.store(true, std::memory_order_relaxed);
    m_Wake.notify_all();
    if (m_Thread.joinable()) m_Thread.join();
}

void CMapPictureWorker::Request(S_PICTUREJOB job) {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Pending = std::move(job);
    }
    m_Wake.notify_all();
}

uint64_t CMapPictureWorker::PicturesPainted() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Painted;
}

void CMapPictureWorker::Run() {
    // Below the window's thread: a picture is painted while the window goes
    // on with its events, and at the window's priority the painting threads
    // took the processors from it for whole time slices. Not the idle class:
    // on a busy machine the map's picture must not starve.
    ThreadPriority::LowerCurrent(ThreadPriority::kBelowNormal);
    for (;;) {
        S_PICTUREJOB job;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Wake.wait(lock, [this] { return m_Stop || m_Pending.has_value(); });
            if (m_Stop) return;
            job = std::move(*m_Pending);
            m_Pending.reset();
        }
        const QSize client = job.view.ClientSize();
        QImage image;
        try {
            if (client.width() > 0 && client.height() > 0) {
                image = NewMapPicture(client * 2);
                if (!image.isNull()) {
                    static const std::vector<S_MAPOBJECT> kNone;
                    RenderMapPicture(image, job.view, job.settings, job.records ? *job.records : kNone, &m_Abandon);
                }
            }
        } catch (const std::exception&) {
            // A picture that cannot be painted (out of memory) leaves the old one on show.
            image = QImage();
        }
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            ++m_Painted;
            if (m_Stop) return;
        }
        QMetaObject::invokeMethod(
            this,
            [this, image = std::move(image), view = job.view, generation = job.generation]() {
                emit pictureReady(image, view, quint64(generation));
            },
            Qt::QueuedConnection);
    }
}
