/*
 * Takes in received files and archives through private temporary storage and passes them on.
 * OpenZip checks an archive's entries, unpacks them into a fresh folder and calls
 * ProcessDirectory, which copies the files to temporary files of their own before OpenFile or
 * OpenMail gets the first one. Temporary files and folders all start from TransportTempRoot, whose
 * empty result means that no private folder could be had and must be tested for. Checking,
 * unpacking, copying and handing over run strictly in that order, so a failure in the first three
 * leaves nothing handed over.
 */
#include "transport/core/FileIntake.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/ZipLibrary.h"
#include "transport/core/IncomingMail.h"
#include "transport/core/Transport.h"

namespace {

std::mutex g_limitsMutex;
SZipLimits g_limits;

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// A folder that is ours alone: a real directory (not a link), owned by us,
// closed to others.
bool PrivateFolder(const QString& path) {
    // An existing name passes mkdir, because the checks that follow decide. lstat does not follow
    // links, so a link at this name is no directory here and is refused. Rights for others are
    // taken away: 0755 & 077 is 055, not 0, so the mode is set to 0700.
    const QByteArray p = Native(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(p.constData(), 0700) != 0) return false;
    return true;
}

// A ZIP entry name as a safe path below the unpack folder, or empty when it
// must be refused (absolute, "..", empty parts).
QString SafeRelativePath(const QString& entryName) {
    QString name = entryName;
    // Backslashes become separators first, so "..\x" is caught like "../x". A colon as the second
    // character, as in "C:/x", is refused too.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/')) || (name.size() > 1 && name[1] == QLatin1Char(':'))) return {};
    QStringList parts;
    // Empty parts are dropped: "a//b" becomes "a/b", and "dir/" becomes "dir". A part that
    // SafeBaseName would change is refused, not renamed, so the result names the same parts as the
    // entry.
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..") || part == QLatin1String(".")) return {};
        const QString safe = SafeBaseName(part);
        if (safe != part) return {};
        parts << safe;
    }
    return parts.join(QLatin1Char('/'));
}

bool IsReportName(const QString& name) {
    return name.compare(QLatin1String("vorrep"), Qt::CaseInsensitive) == 0 ||
           name.right(4).compare(QLatin1String(".rep"), Qt::CaseInsensitive) == 0;
}

}  // namespace

void SetZipLimits(const SZipLimits& limits) {
    std::lock_guard lock(g_limitsMutex);
    g_limits = limits;
}

SZipLimits ZipLimits() {
    std::lock_guard lock(g_limitsMutex);
    return g_limits;
}

QString TransportTempRoot() {
    // The runtime folder comes first; if it is unset or fails the check, the system's temporary
    // path is tried, with the user id in the name so that users do not meet: id 1000 gives
    // zelk-transport-1000.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QString root = QFile::decodeName(runtime) + QStringLiteral("/zelk-transport");
        if (PrivateFolder(root)) return root;
    }
    const QString root = QDir::tempPath() + QStringLiteral("/zelk-transport-%1").arg(::getuid());
    return PrivateFolder(root) ? root : QString();
}

CTempFile::CTempFile() {
    const QString root = TransportTempRoot();
    if (root.isEmpty()) return;
    // mkstemps replaces the six X in place and creates the file, so tmpl holds the real name
    // afterwards. The 4 is the length of ".tmp".
    QByteArray tmpl = Native(root + QStringLiteral("/zktXXXXXX.tmp"));
    const int fd = ::mkstemps(tmpl.data(), 4);
    if (fd < 0) return;
    m_path = QFile::decodeName(tmpl);
    if (!m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(tmpl.constData());
        m_path.clear();
    }
}

CTempFile::CTempFile(const QString& source) {
    m_sourceName = SafeBaseName(source);
    const QString root = TransportTempRoot();
    if (root.isEmpty()) return;
    QByteArray tmpl = Native(root + QStringLiteral("/zktXXXXXX.tmp"));
    const int fd = ::mkstemps(tmpl.data(), 4);
    if (fd < 0) return;
    ::close(fd);
    m_path = QFile::decodeName(tmpl);
    // Renamed over the placeholder in one step: the name is never free for another.
    if (::rename(Native(source).constData(), tmpl.constData()) != 0) {
        bool moved = false;
        // rename cannot cross file systems, so the file is copied and the source removed.
        // QFile::copy refuses an existing target, hence the placeholder goes first. If the source
        // cannot be removed, the move counts as failed and the copy is deleted.
        if (errno == EXDEV) {
            QFile::remove(m_path);
            moved = QFile::copy(source, m_path) && QFile::remove(source);
        }
        if (!moved) {
            ::unlink(tmpl.constData());
            m_path.clear();
            return;
        }
    }
    m_file.setFileName(m_path);
    m_file.open(QIODevice::ReadOnly);
}

CTempFile::~CTempFile() {
    if (!m_delete) return;
    m_file.close();
    if (!m_path.isEmpty()) QFile::remove(m_path);
}

QString CTempFile::Keep() {
    m_file.close();
    m_delete = false;
    return m_path;
}

QString CreateTempFolder() {
    const QString root = TransportTempRoot();
    if (root.isEmpty()) return {};
    QByteArray tmpl = Native(root + QStringLiteral("/ZELKXXXXXX"));
    const char* made = ::mkdtemp(tmpl.data());
    return made ? QFile::decodeName(made) : QString();
}

void DeleteFolderTree(const QString& folder) {
    // An empty path means the working directory to QDir, so without this check that would be
    // deleted.
    if (folder.isEmpty()) return;
    // removeRecursively removes links themselves and does not follow them.
    QDir(folder).removeRecursively();
}

std::unique_ptr<pugi::xml_document> LoadXMLDocument(const QString& path, bool* ok) {
    auto doc = std::make_unique<pugi::xml_document>();
    // pugixml expands no external entities and reads no DTD.
    const pugi::xml_parse_result r = doc->load_file(Native(path).constData(), pugi::parse_default);
    if (ok) *ok = bool(r);
    // The caller gets a document in either case, never null; after a failed load it is emptied so
    // that no half-read tree is used.
    if (!r) doc->reset();
    return doc;
}

CUniqueName::CUniqueName(const QString& name) {
    // Splits off the trailing ASCII digits. "file9" gives "file" and 9, so the first name is
    // "file10"; "file" gives "file1"; "a007" gives "a8", as leading zeros are lost. At most 18
    // digits are read, which fit into 64 bits with room to count on.
    qsizetype end = name.size();
    while (end > 0 && name[end - 1].isDigit() && name[end - 1].unicode() < 128) --end;
    m_base = name.left(end);
    m_number = name.mid(end).left(18).toLongLong();
    Next();
}

QString CUniqueName::Next() {
    ++m_number;
    m_current = m_base + QString::number(m_number);
    return m_current;
}

// ---------------------------------------------------------------------------

bool CTransport::ProcessDirectory(const QString& folder) {
    struct Item {
        QString copy;
        QString name;
        bool report;
    };
    std::vector<Item> items;
    bool failed = false;
    // Depth first, in name order; every file is copied before anything is handed over.
    const std::function<void(const QString&)> walk = [&](const QString& dir) {
        // Hidden and system entries have to be asked for, or they would be left out without a
        // word. Folders come before files: with "a.txt" and "z/b.txt", b.txt is handed over first.
        const QFileInfoList entries = QDir(dir).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name | QDir::DirsFirst);
        for (const QFileInfo& info : entries) {
            if (failed) return;
            if (info.isSymLink()) continue;  // links are not followed out of the folder
            if (info.isDir()) {
                walk(info.filePath());
                continue;
            }
            CTempFile temp;
            if (!temp.IsValid()) {
                failed = true;
                SendTransportNotifyMessage(
                    QStringLiteral("! Can't create a temporary file for \"%1\".\n").arg(info.filePath()));
                return;
            }
            QFile source(info.filePath());
            bool ok = source.open(QIODevice::ReadOnly);
            // An empty read before the end is an error. An empty file never enters the loop and
            // gives an empty copy.
            while (ok && !source.atEnd()) {
                const QByteArray chunk = source.read(1 << 20);
                ok = !chunk.isEmpty() && temp.File().write(chunk) == chunk.size();
            }
            ok = ok && temp.File().flush();
            if (!ok) {
                failed = true;
                SendTransportNotifyMessage(QStringLiteral("! Can't copy \"%1\".\n").arg(info.filePath()));
                return;
            }
            // Keep stops the temporary file from deleting itself; from here on items answers for
            // the copy. On an earlier return the destructor removes it.
            items.push_back({temp.Keep(), info.fileName(), IsReportName(info.fileName())});
        }
    };
    walk(folder);
    if (failed) {
        for (const Item& item : items) QFile::remove(item.copy);
        return false;
    }
    // Reached only when no copy failed. Once passed on, the copies are no longer deleted here. The
    // mail also gets the original name, since the copy's own name is random.
    for (const Item& item : items) {
        if (item.report)
            OpenFile(item.copy);
        else
            OpenMail(S_TRANSPORT_MESSAGE(QString(), QString(), item.copy, item.name));
    }
    return true;
}

bool CTransport::OpenZip(const QString& path, bool deleteAfter) {
    const auto fail = [&](const QString& why) {
        SendTransportNotifyMessage(QStringLiteral("! %1\n").arg(why));
        return false;
    };
    const QString folder = CreateTempFolder();
    if (folder.isEmpty()) return fail(QStringLiteral("Can't create a temporary folder for \"%1\".").arg(path));
    CTempFolderGuard guard(folder);
    const S_ZIPLIBRARY* zip = ZipLibrary();
    if (!zip) return fail(QStringLiteral("Can't open the archive \"%1\": the ZIP library cannot be loaded.").arg(path));
    int error = 0;
    zip_t* za = zip->zip_open(Native(path).constData(), ZIP_RDONLY, &error);
    if (!za) {
        zip_error_t ze;
        zip->zip_error_init_with_code(&ze, error);
        const QString text = QString::fromUtf8(zip->zip_error_strerror(&ze));
        zip->zip_error_fini(&ze);
        return fail(QStringLiteral("Can't open the archive \"%1\": %2").arg(path, text));
    }
    // Discards instead of closing, since nothing was changed. Each file handle below is closed at
    // the end of its loop turn, before the archive goes.
    const std::unique_ptr<zip_t, decltype(&::zip_discard)> archive(za, zip->zip_discard);
    const SZipLimits limits = ZipLimits();
    const zip_int64_t count = zip->zip_get_num_entries(za, 0);
    if (count < 0 || count > limits.maxEntries)
        return fail(QStringLiteral("The archive \"%1\" holds too many entries.").arg(path));

    // Check every entry before anything is written.
    struct Entry {
        zip_uint64_t index;
        QString relative;
        bool dir;
    };
    std::vector<Entry> entries;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip->zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return fail(QStringLiteral("The archive \"%1\" is damaged.").arg(path));
        const QString name = QString::fromUtf8(st.name);
        const QString relative = SafeRelativePath(name);
        if (relative.isEmpty())
            return fail(
                QStringLiteral("The archive \"%1\" holds an entry with an unsafe name: \"%2\".").arg(path, name));
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // Entries made on Unix keep the file mode in the upper 16 bits: 0xA1FF0000 >> 16 is
        // 0xA1FF, octal 120777, a symbolic link.
        if (zip->zip_file_get_external_attributes(za, zip_uint64_t(i), 0, &opsys, &attributes) == 0 &&
            opsys == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16))
            return fail(QStringLiteral("The archive \"%1\" holds a link: \"%2\".").arg(path, name));
        const bool dir = name.endsWith(QLatin1Char('/'));
        if (!dir && (st.valid & ZIP_STAT_SIZE)) total += qint64(st.size);
        if (total > limits.maxTotalBytes)
            return fail(QStringLiteral("The archive \"%1\" unpacks to more than %2 bytes.")
                            .arg(path)
                            .arg(limits.maxTotalBytes));
        entries.push_back({zip_uint64_t(i), relative, dir});
    }

    // Runs over all entries together. With a limit of 100, two entries of 60 bytes fail in the
    // second one at 120, before the block that passes the limit is written.
    qint64 written = 0;
    std::vector<char> buffer(1 << 20);
    for (const Entry& e : entries) {
        const QString target = folder + QLatin1Char('/') + e.relative;
        if (e.dir) {
            QDir().mkpath(target);
            continue;
        }
        QDir().mkpath(QFileInfo(target).absolutePath());
        zip_file_t* zf = zip->zip_fopen_index(za, e.index, 0);
        if (!zf)
            return fail(QStringLiteral("Can't read \"%1\" in the archive \"%2\": %3")
                            .arg(e.relative, path, QString::fromUtf8(zip->zip_strerror(za))));
        const std::unique_ptr<zip_file_t, decltype(&::zip_fclose)> file(zf, zip->zip_fclose);
        QFile out(target);
        // NewOnly fails on an existing file, so two entries with the same path, such as "a/b" and
        // "a\b", refuse the archive instead of overwriting each other.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return fail(QStringLiteral("Can't unpack \"%1\" from the archive \"%2\".").arg(e.relative, path));
        for (;;) {
            const zip_int64_t n = zip->zip_fread(zf, buffer.data(), buffer.size());
            if (n < 0)
                return fail(QStringLiteral("The archive \"%1\" is damaged: %2")
                                .arg(path, QString::fromUtf8(zip->zip_file_strerror(zf))));
            if (n == 0) break;
            // The sizes the archive announces may lie: count what really comes out.
            written += n;
            if (written > limits.maxTotalBytes)
                return fail(QStringLiteral("The archive \"%1\" unpacks to more than %2 bytes.")
                                .arg(path)
                                .arg(limits.maxTotalBytes));
            if (out.write(buffer.data(), n) != n)
                return fail(QStringLiteral("Can't unpack \"%1\" from the archive \"%2\".").arg(e.relative, path));
        }
        // ProcessDirectory opens the file by its path later, so the buffered bytes have to be out
        // by then, and a write error has to surface here.
        if (!out.flush())
            return fail(QStringLiteral("Can't unpack \"%1\" from the archive \"%2\".").arg(e.relative, path));
    }
    if (!ProcessDirectory(folder))
        return fail(QStringLiteral("The archive \"%1\" was not handed over; it is kept.").arg(path));
    // Only now, with every entry handed over, may the archive go.
    if (deleteAfter) QFile::remove(path);
    return true;
}
