/*
 * Opens a regular file for reading and gives access to its bytes through a private read-only
 * mapping. The constructor opens the descriptor and takes the length once; View() maps that many
 * bytes on first use and hands out the same pointer afterwards. The destructor releases both, so a
 * pointer from View() must not outlive the object.
 */
#include "client/foundation/MappedTextFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Archive.h"

CMappedTextFile::CMappedTextFile(const QString& path) {
    const QByteArray native = path.toLocal8Bit();
    m_fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        int err = errno;
        throw CFileException(err == ENOENT ? CFileException::fileNotFound : CFileException::accessDenied,
                             native.toStdString(), err);
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // The destructor does not run when the constructor throws, so the descriptor is closed
        // here; errno is saved first because close() may change it.
        int err = errno;
        ::close(m_fd);
        m_fd = -1;
        throw CFileException(CFileException::badPath, native.toStdString(), err);
    }
    m_length = st.st_size;
}

CMappedTextFile::~CMappedTextFile() {
    if (m_view) ::munmap(m_view, size_t(m_length));
    if (m_fd >= 0) ::close(m_fd);
}

const char* CMappedTextFile::View() {
    // mmap() refuses a length of zero, so an empty file answers null without trying.
    if (m_length <= 0) return nullptr;
    if (!m_view) {
        void* p = ::mmap(nullptr, size_t(m_length), PROT_READ, MAP_PRIVATE, m_fd, 0);
        if (p == MAP_FAILED) return nullptr;
        m_view = p;
    }
    return static_cast<const char*>(m_view);
}
