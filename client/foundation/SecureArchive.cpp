/*
 * Keeps an archive's plain bytes in one memory buffer and converts them to or from the scrambled
 * file only as a whole. Loading checks the header, unscrambles the body with the seed found there
 * and opens the archive over the result. Storing lets the archive fill the buffer until Commit
 * encodes it and replaces the file. LoadSecureFile and SaveSecureFile wrap the two paths and turn
 * standard exceptions into results and log lines.
 */
#include "client/foundation/SecureArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include "client/foundation/Log.h"
#include "platform/Rand250.h"

namespace {

// Bytes 41 52 43 01 give 0x01435241; building the value by shifts keeps the file little-endian on
// any host and needs no aligned pointer.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

bool WriteAll(int fd, const uint8_t* data, size_t n) {
    while (n) {
        ssize_t k = ::write(fd, data, n);
        if (k < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += k;
        n -= size_t(k);
    }
    return true;
}

}  // namespace

void CSecureArchive::Scramble(std::vector<uint8_t>& body, uint32_t seed) {
    rand250 gen(seed);
    // Each whole word uses up one generator value, in order. Bytes after the last whole word are
    // left alone, so both callers here pass multiples of four.
    for (size_t k = 0; k + 4 <= body.size(); k += 4) PutU32(&body[k], ReadU32(&body[k]) ^ gen.Next());
}

std::vector<uint8_t> CSecureArchive::Encode(const std::vector<uint8_t>& plain, uint32_t seed) {
    std::vector<uint8_t> body = plain;
    // Rounds up past the next word: 5 bytes become 8, 8 become 12 and 0 become 4. Loading does not
    // strip these zeros, so a reader must know where its records end.
    body.resize(plain.size() / 4 * 4 + 4, 0);  // 1 to 4 pad bytes, never 0
    Scramble(body, seed);
    std::vector<uint8_t> file(kHeaderSize + body.size());
    PutU32(&file[0], kSignature);
    float version = kVersion;
    uint32_t versionBits;
    std::memcpy(&versionBits, &version, 4);
    PutU32(&file[4], versionBits);
    PutU32(&file[8], seed);
    std::copy(body.begin(), body.end(), file.begin() + kHeaderSize);
    return file;
}

CSecureArchive::CSecureArchive(const QString& path, Mode mode, std::optional<uint32_t> seed)
    : m_path(path), m_mode(mode), m_uncaught(std::uncaught_exceptions()) {
    const std::string name = QFile::encodeName(path).toStdString();
    if (mode == load) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            const int err = QFileInfo::exists(path) ? EACCES : ENOENT;
            throw CFileException(CFileException::CauseOf(err), name, err);
        }
        const QByteArray bytes = file.readAll();
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
        const size_t size = size_t(bytes.size());
        // The order of the checks picks the cause: 3 bytes give badIndex, the right signature in a
        // 6-byte file badSchema, a bare 12-byte header endOfFile.
        if (size < 4 || ReadU32(p) != kSignature) throw CArchiveException(CArchiveException::badIndex, name);
        float version = 0;
        if (size >= 8) {
            uint32_t bits = ReadU32(p + 4);
            std::memcpy(&version, &bits, 4);
        }
        if (size < 8 || version != kVersion) throw CArchiveException(CArchiveException::badSchema, name);
        if (size < kHeaderSize) throw CArchiveException(CArchiveException::badIndex, name);
        m_seed = ReadU32(p + 8);
        if (size == kHeaderSize) throw CArchiveException(CArchiveException::endOfFile, name);
        if ((size - kHeaderSize) % 4 != 0) throw CArchiveException(CArchiveException::endOfFile);
        std::vector<uint8_t> body(p + kHeaderSize, p + size);
        Scramble(body, m_seed);
        m_buffer = CMemStream(std::move(body));
        m_archive = std::make_unique<CArchive>(m_buffer, CArchive::load);
    } else {
        const QString folder = QFileInfo(path).absolutePath();
        if (!MakePrivateFolder(folder)) throw CFileException(CFileException::badPath, name, errno);
        if (seed) {
            m_seed = *seed;
        } else {
            rand250 gen(rand250::ClockSeed());
            m_seed = gen.Next();
        }
        m_archive = std::make_unique<CArchive>(m_buffer, CArchive::store);
    }
}

CSecureArchive::~CSecureArchive() {
    // Comparing with the count at construction, not with zero, lets a store created while another
    // exception is unwinding still commit; an exception that leaves its own scope raises the count
    // and drops it.
    if (m_mode != store || m_committed || std::uncaught_exceptions() > m_uncaught) return;
    try {
        Commit();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("! %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

void CSecureArchive::Commit() {
    if (m_mode != store || m_committed) return;
    // Set before the work, so the destructor does not try again after a failed Commit.
    m_committed = true;
    m_archive->Flush();
    const std::vector<uint8_t> bytes = Encode(m_buffer.Bytes(), m_seed);
    const QByteArray target = QFile::encodeName(m_path);
    // Staying in the target's folder keeps the rename within one file system; mkstemp overwrites
    // the X's, so pattern then names the real file.
    QByteArray pattern = target + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());  // mode 0600
    if (fd < 0) throw CFileException(CFileException::CauseOf(errno), target.toStdString(), errno);
    // The data is synced before the rename can expose it; errno is saved right after, because
    // close may change it.
    bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(pattern.constData(), target.constData()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(pattern.constData());
        throw CFileException(CFileException::CauseOf(err), target.toStdString(), err);
    }
    // Syncing the folder makes the rename itself last through a crash; a failure is ignored, as
    // the new file is already in place.
    const QByteArray folder = QFile::encodeName(QFileInfo(m_path).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool MakePrivateFolder(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists()) {
        // Parents that are missing are made private too: they hold nothing else yet.
        QStringList missing;
        QDir walk(QDir::cleanPath(dir.absolutePath()));
        while (!walk.exists()) {
            missing.prepend(walk.absolutePath());
            if (!walk.cdUp()) break;
        }
        for (const QString& m : missing) {
            // Another process may create the folder first, so EEXIST passes; the stat below still
            // rejects anything that is not a folder.
            if (::mkdir(QFile::encodeName(m).constData(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    const QByteArray path = QFile::encodeName(dir.absolutePath());
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // Bits are only taken away: 0755 becomes 0700, 0550 becomes 0500. This also happens to a
    // folder that existed before, so a shared one must not be passed.
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), st.st_mode & 0700) != 0) return false;
    return true;
}

SecureFileLoad LoadSecureFile(const QString& path, const std::function<void(CArchive&)>& readRecords) {
    if (!QFileInfo::exists(path)) return SecureFileLoad::Missing;
    QString reason;
    try {
        CSecureArchive file(path, CSecureArchive::load);
        readRecords(file.Archive());
        return SecureFileLoad::Loaded;
    } catch (const CFileException& e) {
        // The file can vanish between the check above and the open; that is no damage.
        if (e.m_cause == CFileException::fileNotFound) return SecureFileLoad::Missing;
        reason = QString::fromLocal8Bit(e.what());
    } catch (const CArchiveException& e) {
        reason = QStringLiteral("archive error %1").arg(int(e.m_cause));
    } catch (const std::exception& e) {
        reason = QString::fromLocal8Bit(e.what());
    } catch (...) {
        reason = QStringLiteral("unknown error");
    }
    const QString aside = path + QStringLiteral(".damaged");
    // QFile::rename does not replace an existing file, so an older copy goes first and only the
    // latest damaged file is kept.
    QFile::remove(aside);
    if (QFile::rename(path, aside))
        WriteLog(QStringLiteral("! %1 is damaged (%2); it is kept as %3").arg(path, reason, aside));
    else
        WriteLog(QStringLiteral("! %1 is damaged (%2) and could not be kept aside").arg(path, reason));
    return SecureFileLoad::Damaged;
}

bool SaveSecureFile(const QString& path, const std::function<void(CArchive&)>& writeRecords) {
    try {
        CSecureArchive file(path, CSecureArchive::store);
        writeRecords(file.Archive());
        // Called here so that a failure reaches the catch below and returns false; the destructor
        // would only log it.
        file.Commit();
        return true;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("! Cannot write %1: %2").arg(path, QString::fromLocal8Bit(e.what())));
        return false;
    }
}
