/*
 * Writes new contents under a temporary name, forces them to disk and then renames them over the
 * target. Data passes through Open, Write and Commit of one CWriter; each returns false on
 * failure, and the caller must then stop instead of committing. A writer that goes without a
 * commit removes its temporary file. WriteFile and CopyFile drive such a writer themselves, while
 * Replace takes a temporary file made elsewhere through the same sync and rename.
 */
#include "platform/SafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace SafeSave {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // Without the special case "/a" would give an empty name instead of "/".
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool SyncFolder(const std::string& folder, std::string& error) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = "Can't open the folder \"" + folder + "\": " + std::strerror(errno);
        return false;
    }
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    if (!ok) error = "Can't sync the folder \"" + folder + "\": " + std::strerror(errno);
    ::close(fd);
    return ok;
}

CWriter::~CWriter() { Abandon(); }

bool CWriter::Fail(const std::string& what, const std::string& path, int error) {
    m_error = "Can't " + what + " \"" + path + "\": " + std::strerror(error);
    return false;
}

bool CWriter::Open(const std::string& path, const std::string& temporary, int mode) {
    // Drops a save still in progress, so one writer can serve several saves in turn.
    Abandon();
    m_error.clear();
    m_path = path;
    if (!temporary.empty()) {
        m_temporary = temporary;
        m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
        if (m_fd < 0) return Fail("create", m_temporary, errno);
        // A temporary file left by an earlier save keeps its old mode: a
        // private one is set, whatever the umask or the file before.
        if ((mode & 077) == 0 && ::fchmod(m_fd, mode_t(mode)) != 0) return Fail("set the mode of", m_temporary, errno);
        return true;
    }
    // A unique name beside the file, so that two saves never share one.
    std::vector<char> pattern(path.begin(), path.end());
    const char suffix[] = ".save-XXXXXX";
    // sizeof counts the closing zero, which mkostemp needs; it fills in the X's in place.
    pattern.insert(pattern.end(), suffix, suffix + sizeof suffix);
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0) return Fail("create a file beside", path, errno);
    // Set only once the file exists, so that Abandon has nothing to remove after a failed
    // creation.
    m_temporary = pattern.data();
    // mkstemp makes the file private; a saved file gets the usual mode, and
    // a private one its exact mode.
    mode_t wanted = mode_t(mode);
    if ((mode & 077) != 0) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // 0666 under a umask of 022 becomes 0644.
        wanted &= ~mask;
    }
    if (::fchmod(m_fd, wanted) != 0) return Fail("set the mode of", m_temporary, errno);
    return true;
}

bool CWriter::Write(const void* data, size_t size) {
    if (m_fd < 0) {
        if (m_error.empty()) m_error = "Can't write \"" + m_path + "\": the file is not open";
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        // After a short write the loop goes on with the rest; a write of 0 bytes sets no errno, so
        // it is reported as EIO.
        if (n <= 0) return Fail("write", m_temporary, n < 0 ? errno : EIO);
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool CWriter::Commit(FolderSync folder) {
    if (m_fd < 0) {
        if (m_error.empty()) m_error = "Can't save \"" + m_path + "\": the file is not open";
        return false;
    }
    // Must come before the rename: otherwise a power cut could leave the file's name on contents
    // that never reached the disk.
    if (::fsync(m_fd) != 0) return Fail("sync", m_temporary, errno);
    const int fd = m_fd;
    // Forgotten before the close, whatever that returns, so that Abandon cannot close a number
    // another thread may have been given since.
    m_fd = -1;
    if (::close(fd) != 0) {
        // The message is made before unlink can change errno.
        Fail("close", m_temporary, errno);
        ::unlink(m_temporary.c_str());
        return false;
    }
    if (::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        Fail("rename", m_temporary, errno);
        ::unlink(m_temporary.c_str());
        return false;
    }
    // The name no longer belongs to this save, so a later Abandon must not unlink it.
    m_temporary.clear();
    return folder == FolderSync::ByCaller || SyncFolder(FolderOf(m_path), m_error);
}

void CWriter::Abandon() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

bool Replace(const std::string& temporary, const std::string& path, std::string& error) {
    // Read access is enough for fsync, which flushes what the other writer wrote.
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0;
    if (!ok) error = "Can't open \"" + temporary + "\": " + std::strerror(errno);
    if (ok && ::fsync(fd) != 0) {
        error = "Can't sync \"" + temporary + "\": " + std::strerror(errno);
        ok = false;
    }
    if (fd >= 0) ::close(fd);
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "Can't rename \"" + temporary + "\": " + std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename is done by now: a failure here leaves the new contents in place.
    return SyncFolder(FolderOf(path), error);
}

bool WriteFile(const std::string& path, std::string_view bytes, std::string& error, const std::string& temporary,
               int mode) {
    CWriter w;
    const bool ok = w.Open(path, temporary, mode) && w.Write(bytes) && w.Commit();
    if (!ok) error = w.Error();
    return ok;
}

bool CopyFile(const std::string& source, const std::string& path, std::string& error, int mode, FolderSync folder) {
    // Opened first, so that a missing source creates no temporary file.
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = "Can't open \"" + source + "\": " + std::strerror(errno);
        return false;
    }
    CWriter w;
    bool ok = w.Open(path, {}, mode);
    std::vector<char> buffer(1 << 16);
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Set here because w knows nothing of a read error; its destructor removes the partial
            // copy.
            error = "Can't read \"" + source + "\": " + std::strerror(errno);
            ::close(in);
            return false;
        }
        if (n == 0) break;
        ok = w.Write(buffer.data(), size_t(n));
    }
    ::close(in);
    if (ok) ok = w.Commit(folder);
    if (!ok) error = w.Error();
    return ok;
}

}  // namespace SafeSave
