#include "server/manager/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace VORLAX_KERNEL {

namespace {
// Fewer, larger writes for files of several megabytes.
constexpr size_t kFileBuffer = 64 * 1024;
}  // namespace

bool TextFileWriter::Buffer::Put(char c) {
    if (!file) {
        failed = true;
        return false;
    }
    if (translate && c == '\n' && last != '\r') {
        if (putc_unlocked('\r', file) == EOF) failed = true;
        ++written;
    }
    if (putc_unlocked(c, file) == EOF) failed = true;
    ++written;
    last = c;
    return !failed;
}

bool TextFileWriter::Buffer::PutRun(const char* s, size_t n) {
    if (n == 0) return !failed;
    if (fwrite_unlocked(s, 1, n, file) != n) failed = true;
    written += n;
    last = s[n - 1];
    return !failed;
}

TextFileWriter::Buffer::int_type TextFileWriter::Buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return Put(traits_type::to_char_type(c)) ? c : traits_type::eof();
}

// Reports are megabytes written in large pieces: the text between line feeds
// goes to the file in one write each instead of a character at a time.
std::streamsize TextFileWriter::Buffer::xsputn(const char* s, std::streamsize n) {
    if (n <= 0) return 0;
    if (!file) {
        failed = true;
        return 0;
    }
    const char* p = s;
    const char* const end = s + n;
    if (!translate) return PutRun(p, size_t(n)) ? n : 0;
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* stop = lf ? lf : end;
        if (!PutRun(p, size_t(stop - p))) return p - s;
        p = stop;
        if (!lf) break;
        if (!Put('\n')) return p - s;
        ++p;
    }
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
        if (!m_buffer.file)
            ::close(fd);
        else
            std::setvbuf(m_buffer.file, nullptr, _IOFBF, kFileBuffer);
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
