/*
 * Looks for a newer race database on the web and installs it, on one background thread that sleeps
 * until an event wakes it. Check fetches and parses the description, stores it and announces it
 * when its date is later than the loaded version. Download relies on that stored description, so a
 * check must have succeeded first; it fetches the archive to a temporary file, unpacks it to the
 * target and asks the worker to load it. The stop event is tested during transfers, and failures
 * thrown on the way reach the user as messages from Run.
 */
#include "racebrowser/RaceDatabaseUpdater.h"

#include <curl/curl.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QUrl>
#include <cstdio>
#include <pugixml.hpp>
#include <stdexcept>

#include "racebrowser/RaceDatabaseWorker.h"
#include "racebrowser/RaceRecords.h"
#include "racebrowser/XmlText.h"

namespace {

bool IsWebAddress(const QString& address) {
    const QUrl url(address);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
            url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0);
}

QString Required(const pugi::xml_node& node, const char* name) {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) throw std::runtime_error(std::string("The description has no \"") + name + "\" attribute.");
    return QString::fromUtf8(a.value());
}

// libcurl takes any return value other than the number of bytes delivered as a failed write and
// ends the transfer. Returning 0 is how a sink stops it.
size_t WriteBody(char* data, size_t size, size_t count, void* sink) {
    const auto& handler = *static_cast<const std::function<bool(const char*, size_t)>*>(sink);
    return handler(data, size * count) ? size * count : 0;
}

}  // namespace

CRaceDatabaseUpdater::CRaceDatabaseUpdater(CRaceDatabaseWorker& worker, QObject* parent)
    : QObject(parent), m_worker(worker) {
    // The signals are emitted on the updater's thread, and Qt can queue an argument to a receiver
    // on another thread only when its type is registered.
    qRegisterMetaType<AUTO::S_VERDESCRIPTOR>();
    m_description.date = QDateTime::currentSecsSinceEpoch();
}

// A std::thread destroyed while still joinable terminates the program, so the thread is joined
// here.
CRaceDatabaseUpdater::~CRaceDatabaseUpdater() { Stop(); }

void CRaceDatabaseUpdater::Start() {
    if (m_thread.joinable()) return;
    // Stop leaves this event set, and a thread started again would end at once without the reset.
    m_stop.Reset();
    m_thread = std::thread([this] { Run(); });
}

void CRaceDatabaseUpdater::Stop() {
    m_stop.Set();
    if (m_thread.joinable()) m_thread.join();
}

void CRaceDatabaseUpdater::SetUrlToCheck(const QString& url) {
    // The address is set on one thread and read on another; the getter returns a copy made under
    // the same lock.
    std::lock_guard<std::mutex> lock(m_urlLock);
    m_url = url;
}

QString CRaceDatabaseUpdater::UrlToCheck() const {
    std::lock_guard<std::mutex> lock(m_urlLock);
    return m_url;
}

void CRaceDatabaseUpdater::SetCurrentPath(const QString& path) {
    std::lock_guard<std::mutex> lock(m_pathLock);
    m_path = path;
}

QString CRaceDatabaseUpdater::CurrentPath() const {
    std::lock_guard<std::mutex> lock(m_pathLock);
    return m_path;
}

AUTO::S_VERDESCRIPTOR CRaceDatabaseUpdater::ParseDescription(const QByteArray& body) {
    AUTO::S_VERDESCRIPTOR d;
    // The current time stays as the date when the text is no XML or the date cannot be read; valid
    // is then still false, and that is what callers must test.
    d.date = QDateTime::currentSecsSinceEpoch();
    pugi::xml_document doc;
    const std::string text = XmlTextAsUtf8(body);
    if (!doc.load_buffer(text.data(), text.size())) return d;
    const pugi::xml_node root = doc.child("root");
    if (!root) throw std::runtime_error("The description has no root element.");
    // A size that is no number becomes 0 and does not make the description invalid.
    d.size = long(QString(Required(root, "size")).trimmed().toLongLong());
    d.file = Required(root, "file");
    d.url = Required(root, "url");
    const QString date = Required(root, "date");
    d.text = QString::fromUtf8(root.text().get());
    int month = 0, day = 0, year = 0;
    if (std::sscanf(date.toUtf8().constData(), "%d/%d/%d", &month, &day, &year) != 3) return d;
    d.date = LocalMidnight(month, day, year);
    d.valid = d.date != 0;  // a day that does not exist is no valid description either
    return d;
}

// The day is taken in local time, matching LocalMidnight. With the current file in /data and a
// date of 5 March 2024, the result is /data/plomwick03052024.xml.
QString CRaceDatabaseUpdater::TargetPath(const QString& currentPath, const QString& programFolder, int64_t date) {
    const QString folder = currentPath.isEmpty() ? programFolder : QFileInfo(currentPath).absolutePath();
    const QDate day = QDateTime::fromSecsSinceEpoch(date).date();
    return QDir(folder).filePath(QString::asprintf("plomwick%02d%02d%d.xml", day.month(), day.day(), day.year()));
}

void CRaceDatabaseUpdater::Run() {
    // The order fixes the numbers tested below: 0 is stop, 1 a check, 2 a download. A negative
    // result ends the thread as well.
    const std::vector<CEvent*> events{&m_stop, &m_check, &m_download};
    for (;;) {
        const int index = CEvent::WaitForAny(events);
        if (index <= 0) return;
        try {
            if (index == 1) Check();
            if (index == 2) Download();
        } catch (const std::exception& e) {
            // An error ends only the current job, and the loop waits for the next request. Once a
            // stop is asked for, errors are kept quiet.
            if (!m_stop.IsSet()) emit message(QString::fromUtf8(e.what()), kError);
        }
    }
}

void CRaceDatabaseUpdater::Fetch(const QString& url, const std::function<bool(const char*, size_t)>& sink) {
    CURL* curl = curl_easy_init();
    if (!curl) throw std::runtime_error("The internet access could not be opened.");
    const QByteArray address = url.toUtf8();
    char error[CURL_ERROR_SIZE] = {};
    // Ask caches on the way for a fresh copy, as an old description would hide a new database.
    // libcurl does not copy this list, so it is freed only after the transfer.
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "PlomwickExplorer");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // IsWebAddress sees only the first address; this holds redirects to the same two protocols.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // Keeps libcurl from using signals for its timeouts, which is needed when transfers run
    // outside the main thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Small pieces call the sink often, so a stop is noticed soon and the progress moves in small
    // steps.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 4096L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // A sink that asked to stop is no error of the transfer.
    if (result != CURLE_OK && result != CURLE_WRITE_ERROR)
        throw std::runtime_error(*error ? error : curl_easy_strerror(result));
}

void CRaceDatabaseUpdater::Check() {
    const QString url = UrlToCheck();
    if (!IsWebAddress(url)) {
        emit message(tr("Unspecified URL for downloading a new database.\r\nPlease reinstall the application and try "
                        "again."),
                     kError);
        return;
    }
    QByteArray body;
    Fetch(url, [&](const char* data, size_t size) {
        body.append(data, qsizetype(size));
        return !m_stop.IsSet();
    });
    // A stopped transfer returns normally with a partial body, which must not be parsed.
    if (m_stop.IsSet()) return;
    const AUTO::S_VERDESCRIPTOR description = ParseDescription(body);
    if (!description.valid) {
        emit message(tr("Incorrect databases description on Quillane web-site."), kInformation);
        return;
    }
    // Stored before the signal, since Download takes the address and date from here. A database of
    // the same day as the loaded one is not offered.
    m_description = description;
    if (description.date > m_worker.VersionDate())
        emit newVersionFound(m_description);
    else
        emit message(tr("No new versions found."), kInformation);
}

void CRaceDatabaseUpdater::Download() {
    // Also catches a download asked for before any check succeeded, when the address is still
    // empty.
    if (!IsWebAddress(m_description.file)) {
        emit message(tr("Internal error."), kError);
        return;
    }
    const QString target = TargetPath(CurrentPath(), QCoreApplication::applicationDirPath(), m_description.date);
    // A name of its own in the temporary folder (a fixed name there could be a link someone else laid).
    QTemporaryFile compressed(QDir(QDir::tempPath()).filePath(QStringLiteral("QBXXXXXX.tmp")));
    if (!compressed.open()) throw std::runtime_error(compressed.errorString().toStdString());
    qint64 received = 0;
    bool stopped = false;
    Fetch(m_description.file, [&](const char* data, size_t size) {
        if (m_stop.IsSet()) {
            stopped = true;
            return false;
        }
        if (compressed.write(data, qint64(size)) != qint64(size))
            throw std::runtime_error(compressed.errorString().toStdString());
        received += qint64(size);
        emit downloadProgress(received);
        return true;
    });
    if (stopped || m_stop.IsSet()) return;
    // zlib opens the file again by its name, so bytes still held in Qt's buffer would be missing
    // from what it reads.
    if (!compressed.flush()) throw std::runtime_error(compressed.errorString().toStdString());
    emit downloadReceived();
    gzFile in = gzopen(QFile::encodeName(compressed.fileName()).constData(), "rb");
    if (!in) {
        emit message(tr("Plomwick.xml is not found."), kError);
        return;
    }
    // Unpacked beside the target and put in its place whole: a database of
    // the same name is never left half written.
    QSaveFile out(target);
    bool written = out.open(QIODevice::WriteOnly);
    char buffer[1024];
    // Tells the failures apart for the message below: negative means a damaged archive, while 0 or
    // more points to the output file and its own error text.
    int n = 0;
    while (written && (n = gzread(in, buffer, sizeof buffer)) > 0) written = out.write(buffer, n) == n;
    // A damaged or cut archive (zlib says so after its last data) or a failed
    // write leaves the database there was.
    int zerror = Z_OK;
    gzerror(in, &zerror);
    if (n == 0 && zerror != Z_OK && zerror != Z_STREAM_END) n = -1;
    // The target is replaced only by commit. When an earlier step failed it is not called, and
    // QSaveFile discards its temporary file.
    written = written && n == 0 && out.commit();
    const QString error = out.errorString();
    gzclose(in);
    if (!written) {
        emit message(tr("The new database could not be written to \"%1\": %2")
                         .arg(target, n < 0 ? tr("the download is damaged") : error),
                     kError);
        return;
    }
    // From here on a further download is placed beside this file. The path is set before the load
    // is requested and the signal sent, so receivers already read the new one.
    SetCurrentPath(target);
    m_worker.RequestLoad(target);
    emit databaseDownloaded(target);
}
