/*
 * Maps a regular file and hands out its address and size. Open drops the earlier view first, so
 * after a failure the object is empty, and Close may be repeated.
 */
#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CMappedFile::Result CMappedFile::Open(const std::string& path) {
    Close();
    m_error.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return Missing;
        m_error = "Can't open \"" + path + "\": " + std::strerror(errno);
        return Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_error = "Can't read \"" + path + "\": " + (S_ISREG(st.st_mode) ? std::strerror(errno) : "not a file");
        ::close(fd);
        return Failed;
    }
    // mmap refuses a length of zero, so an empty file succeeds with null data and size 0.
    if (st.st_size == 0) {
        ::close(fd);
        return Mapped;
    }
    void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    // Saved because close may overwrite errno; the mapping itself no longer needs the descriptor.
    const int error = errno;
    ::close(fd);
    if (p == MAP_FAILED) {
        m_error = "Can't map \"" + path + "\": " + std::strerror(error);
        return Failed;
    }
    ::madvise(p, size_t(st.st_size), MADV_SEQUENTIAL);
    m_map = p;
    m_data = static_cast<const uint8_t*>(p);
    m_size = size_t(st.st_size);
    return Mapped;
}

void CMappedFile::Close() {
    if (m_map) ::munmap(m_map, m_size);
    m_map = nullptr;
    m_data = nullptr;
    m_size = 0;
}
