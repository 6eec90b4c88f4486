#pragma once
// CRaceDatabaseUpdater: the check for a newer race database on the web and
// its download, on a thread of its own. A check fetches the update
// description from the address to check and offers the published database
// when it is newer than the one loaded; a download (asked after the user
// accepted the offer) fetches the gzip file, unpacks it beside the current
// database as plomwickMMDDYYYY.xml and has the database worker load it.
//
// Set* / Request* / Current* are thread-safe; Start and Stop belong to the
// owner's thread. Messages for the user, offers and progress leave by signal.
#include <QObject>
#include <QString>
#include <mutex>
#include <thread>

#include "platform/Event.h"

class CRaceDatabaseWorker;

namespace AUTO {
// A parsed update description.
struct S_VERDESCRIPTOR {
    int64_t date = 0;  // local midnight of the published day
    long size = 0;     // of the compressed file
    QString file;      // address of the compressed database
    QString url;       // page with more information
    QString text;      // what is new
    bool valid = false;
};
}  // namespace AUTO
Q_DECLARE_METATYPE(AUTO::S_VERDESCRIPTOR)

class CRaceDatabaseUpdater : public QObject {
    Q_OBJECT
public:
    enum EIcon { kInformation, kError };

    explicit CRaceDatabaseUpdater(CRaceDatabaseWorker& worker, QObject* parent = nullptr);
    ~CRaceDatabaseUpdater() override;
    void Start();
    // Ends the thread; a download stops at its next read and leaves nothing behind.
    void Stop();
    // Stop's first half, callable from any thread.
    void SignalStop() { m_stop.Set(); }

    void SetUrlToCheck(const QString& url);
    QString UrlToCheck() const;
    void SetCurrentPath(const QString& path);
    QString CurrentPath() const;
    void RequestCheck() { m_check.Set(); }
    void RequestDownload() { m_download.Set(); }

    // Parses an update description. Throws std::runtime_error when the
    // document has no root element or it lacks an attribute; `valid` is false
    // when the text is no XML or its date is no month/day/year.
    static AUTO::S_VERDESCRIPTOR ParseDescription(const QByteArray& body);
    // Where a database published on the date goes: beside the current one (or
    // in the program's folder when there is none), named plomwickMMDDYYYY.xml.
    static QString TargetPath(const QString& currentPath, const QString& programFolder, int64_t date);

signals:
    void message(const QString& text, int icon);
    void newVersionFound(const AUTO::S_VERDESCRIPTOR& description);
    void downloadProgress(qint64 received);
    void downloadReceived();
    // The database was unpacked to the path, made current and handed to the worker to load.
    void databaseDownloaded(const QString& path);

private:
    void Run();
    void Check();
    void Download();
    // GET of an http or https address, each piece of the body handed to the sink
    // (which returns false to stop). Throws std::runtime_error on a transfer error.
    void Fetch(const QString& url, const std::function<bool(const char*, size_t)>& sink);

    CRaceDatabaseWorker& m_worker;
    CEvent m_stop = CEvent::ManualReset();
    CEvent m_check = CEvent::AutoReset();
    CEvent m_download = CEvent::AutoReset();
    mutable std::mutex m_urlLock;
    QString m_url;
    mutable std::mutex m_pathLock;
    QString m_path;
    AUTO::S_VERDESCRIPTOR m_description;  // the last one that parsed (the thread's own)
    std::thread m_thread;
};
