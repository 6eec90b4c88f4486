/*
 * Turns archive callbacks into files and back through a memory stream, so the archive does not
 * work on the file itself. Writing builds all bytes first and touches the disk only when that
 * succeeded, then replaces the target by a rename. Reading loads the whole file before the
 * callback runs. A reported failure returns false and fills error when the caller passed a
 * pointer.
 */
#include "client/document/DocumentFileIO.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/Archive.h"

namespace {

QString ArchiveMessage(const CArchiveException& e) {
    switch (e.m_cause) {
        case CArchiveException::endOfFile:
            return QStringLiteral("the file ends early");
        case CArchiveException::badIndex:
            return QStringLiteral("the file is not of this kind");
        case CArchiveException::badSchema:
            return QStringLiteral("the file holds an unknown or damaged record (%1)").arg(QString::fromUtf8(e.what()));
        default:
            return QStringLiteral("the file cannot be read (%1)").arg(QString::fromUtf8(e.what()));
    }
}

// One write may take only part of the data: if 4096 of 10000 bytes go out, the loop continues with
// the remaining 5904. A call interrupted by a signal is repeated.
bool WriteAll(int fd, const uint8_t* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

bool StoreArchive(const std::function<void(CArchive&)>& write, std::vector<uint8_t>& bytes, QString* error) {
    CMemStream mem;
    try {
        CArchive ar(mem, CArchive::store);
        write(ar);
    } catch (const CArchiveException& e) {
        if (error) *error = ArchiveMessage(e);
        return false;
    }
    // Reached only without an exception, so a failed callback leaves the caller's bytes untouched.
    bytes = std::move(mem.Bytes());
    return true;
}

bool WriteArchiveFile(const QString& path, const std::function<void(CArchive&)>& write, QString* error) {
    std::vector<uint8_t> bytes;
    return StoreArchive(write, bytes, error) && WriteFileWhole(path, bytes, error);
}

bool WriteFileWhole(const QString& path, const std::vector<uint8_t>& bytes, QString* error) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".new";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The data is synced before the rename, so the target's name is not given to a file whose
    // contents have yet to reach the disk.
    const bool ok = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    // Closing can change errno, so a write or sync error is kept here; a failed rename reads errno
    // afresh below, before unlink can change it.
    const int savedErrno = errno;
    ::close(fd);
    if (!ok || ::rename(temp.constData(), target.constData()) != 0) {
        const int err = ok ? errno : savedErrno;
        ::unlink(temp.constData());
        if (error) *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err)));
        return false;
    }
    // Syncing the folder makes the rename itself durable; the result is not checked, as the new
    // file is already in place.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool CanWriteFileWhole(const QString& path, QString* error) {
    const QByteArray temp = QFile::encodeName(path) + ".new";
    // Opened without O_TRUNC, so a temporary file already there keeps its contents until
    // WriteFileWhole empties it.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::close(fd);
    return true;
}

bool ReadArchiveFile(const QString& path, const std::function<void(CArchive&)>& read, QString* error,
                     bool refuseTrailingBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    constexpr qint64 kLargest = 512ll * 1024 * 1024;
    if (file.size() > kLargest) {
        if (error) *error = QStringLiteral("%1: the file is too large").arg(path);
        return false;
    }
    const QByteArray data = file.readAll();
    CMemStream mem(std::vector<uint8_t>(data.begin(), data.end()));
    try {
        CArchive ar(mem, CArchive::load);
        read(ar);
    } catch (const CArchiveException& e) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, ArchiveMessage(e));
        return false;
    } catch (const std::bad_alloc&) {
        // A damaged count can make the callback ask for more memory than there is.
        if (error) *error = QStringLiteral("%1: the file is damaged").arg(path);
        return false;
    }
    // The callback has already run, so after false the caller must discard what it filled. With
    // the check on, a form that uses 100 of 104 bytes is refused.
    if (refuseTrailingBytes && mem.Position() != mem.Bytes().size()) {
        if (error) *error = QStringLiteral("%1: unexpected bytes after the last record").arg(path);
        return false;
    }
    return true;
}
