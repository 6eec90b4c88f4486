#pragma once
// CMapPictureWorker: paints the map's picture (the back buffer, twice the
// window's size) on its own thread, below the window's priority (its bands
// on threads as low), and hands the finished image to the
// window by a queued signal. Requests coalesce: while one picture is painted,
// newer requests replace each other and only the last is painted next; a
// picture that a newer request has overtaken is still handed over, marked
// with its generation, so the window can show it until the newest arrives.
//
// Threads: construct, request and destroy on the window's thread (it must run
// an event loop for the signal). The destructor stops and joins the thread;
// a picture being painted is abandoned: painted below the window's priority
// on a busy machine, finishing it could keep the window's thread waiting.
#include <QImage>
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "client/mapview/MapPainter.h"
#include "client/mapview/ViewElemStorage.h"

struct S_PICTUREJOB {
    CMapViewport view;  // snapshot, map size and client size of the window
    S_MAPPAINTSETTINGS settings;
    MapRecordsPtr records;
    uint64_t generation = 0;
};

class CMapPictureWorker : public QObject {
    Q_OBJECT
public:
    explicit CMapPictureWorker(QObject* parent = nullptr);
    ~CMapPictureWorker() override;
    CMapPictureWorker(const CMapPictureWorker&) = delete;
    CMapPictureWorker& operator=(const CMapPictureWorker&) = delete;

    // Replaces any request not yet begun.
    void Request(S_PICTUREJOB job);
    uint64_t PicturesPainted() const;

signals:
    // image: twice the client size; view: the position it was painted at.
    void pictureReady(QImage image, CMapViewport view, quint64 generation);

private:
    void Run();

    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::optional<S_PICTUREJOB> m_Pending;
    bool m_Stop = false;
    std::atomic<bool> m_Abandon{false};  // set once the worker stops: the picture under way is not wanted
    uint64_t m_Painted = 0;
    std::thread m_Thread;
};
