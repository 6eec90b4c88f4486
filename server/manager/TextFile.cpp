#include "server/manager/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VORLAX_KERNEL {

bool TextFileWriter::Buffer::Put(char c) {
    if (!file) {
        failed = true;
        return false;
    }
    if (translate && c == '\n' && last != '\r') {
        if (std::fputc('\r', file) == EOF) failed = true;
        ++written;
    }
    if (std::fputc(c, file) == EOF) failed = true;
    ++written;
    last = c;
    return !failed;
}

TextFileWriter::Buffer::int_type TextFileWriter::Buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return Put(traits_type::to_char_type(c)) ? c : traits_type::eof();
}

std::streamsize TextFileWriter::Buffer::xsputn(const char* s, std::streamsize n) {
    for (std::streamsize i = 0; i < n; ++i)
        if (!Put(s[i])) return i;
    return n;
}

bool TextFileWriter::Open(const std::string& path, bool translateLineEnds, int mode) {
    Close();
    m_buffer.translate = translateLineEnds;
    m_buffer.file = nullptr;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd >= 0) {
        // A file that was there before keeps its mode unless it is set here.
        if ((mode & 077) == 0 && ::fchmod(fd, mode_t(mode)) != 0) {
            ::close(fd);
            return false;
        }
        m_buffer.file = ::fdopen(fd, "wb");
        if (!m_buffer.file) ::close(fd);
    }
    m_buffer.written = 0;
    m_buffer.failed = false;
    m_buffer.last = 0;
    m_stream.clear();
    return m_buffer.file != nullptr;
}

bool TextFileWriter::Close() {
    if (!m_buffer.file) return false;
    bool ok = !m_buffer.failed && std::fflush(m_buffer.file) == 0;
    if (std::fclose(m_buffer.file) != 0) ok = false;
    m_buffer.file = nullptr;
    return ok;
}

std::string ToCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    char last = 0;
    for (char c : text) {
        if (c == '\n' && last != '\r') out += '\r';
        out += c;
        last = c;
    }
    return out;
}

}  // namespace VORLAX_KERNEL
