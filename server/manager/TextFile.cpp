#include "server/manager/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace VORLAX_KERNEL {

void TextFileWriter::Buffer::Append(const char* s, size_t n) {
    while (n > 0) {
        if (!block) block = std::make_unique_for_overwrite<char[]>(kBlock);
        const size_t piece = std::min(kBlock - filled, n);
        std::memcpy(block.get() + filled, s, piece);
        filled += piece;
        s += piece;
        n -= piece;
        if (filled == kBlock) HandOver();
    }
}

void TextFileWriter::Buffer::HandOver() {
    if (!thread.joinable()) {
        try {
            thread = std::thread(&Buffer::Work, this);
        } catch (const std::system_error&) {
            // No thread to be had: the block is written here.
            if (!failed && !WriteAll(block.get(), filled)) failed = true;
            filled = 0;
            return;
        }
    }
    std::unique_lock guard(lock);
    changed.wait(guard, [&] { return !handed; });
    // The block written last is filled next: its pages are in memory already.
    full.swap(block);
    fullSize = std::exchange(filled, 0);
    handed = true;
    changed.notify_all();
}

void TextFileWriter::Buffer::Work() {
    std::unique_lock guard(lock);
    for (;;) {
        changed.wait(guard, [&] { return handed || closing; });
        if (!handed) return;
        const bool skip = failed;
        guard.unlock();
        const bool ok = skip || WriteAll(full.get(), fullSize);
        guard.lock();
        if (!ok) failed = true;
        handed = false;
        changed.notify_all();
    }
}

bool TextFileWriter::Buffer::WriteAll(const char* s, size_t n) const {
    while (n > 0) {
        const ssize_t done = ::write(fd, s, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        s += done;
        n -= size_t(done);
    }
    return true;
}

// The rest of the text to the file and the thread ended; true when every byte went.
bool TextFileWriter::Buffer::Finish() {
    if (thread.joinable()) {
        {
            std::lock_guard guard(lock);
            closing = true;
        }
        changed.notify_all();
        thread.join();
        closing = false;
    }
    if (!failed && filled > 0 && !WriteAll(block.get(), filled)) failed = true;
    filled = 0;
    handed = false;
    return !failed;
}

TextFileWriter::Buffer::int_type TextFileWriter::Buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

// A battle's protocol is millions of lines of some forty bytes, copied into
// the report of every race that fought there: a search and a copy for each
// line cost more than the bytes themselves. Sixteen bytes at a time are
// copied as they are and looked at for a line feed at once; the first line
// feed in them ends the piece with its CR LF and the next piece starts after it.
const char* TextFileWriter::Buffer::CopyPieces(const char* p, const char* end) {
#if defined(__SSE2__)
    if (!block) return p;
    char* const start = block.get() + filled;
    char* out = start;
    // A piece and its line end (17 bytes at most) always fit.
    char* const limit = block.get() + kBlock - 32;
    const __m128i lineFeed = _mm_set1_epi8('\n');
    while (end - p >= 16 && out <= limit) {
        const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), piece);
        const unsigned feeds = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(piece, lineFeed)));
        if (feeds == 0) {
            out += 16;
            p += 16;
            last = p[-1];
            continue;
        }
        const unsigned at = unsigned(__builtin_ctz(feeds));
        if (at > 0) last = p[at - 1];
        out += at;
        if (last != '\r') *out++ = '\r';
        *out++ = '\n';
        p += at + 1;
        last = '\n';
    }
    written += size_t(out - start);
    filled += size_t(out - start);
#else
    (void)end;
#endif
    return p;
}

// Reports are megabytes written in large pieces, most of them short lines
// (a battle's protocol): the text between line feeds goes into the block
// whole, a CR before each line feed that has none, straight into the block
// when the line fits there.
std::streamsize TextFileWriter::Buffer::xsputn(const char* s, std::streamsize n) {
    if (n <= 0) return 0;
    if (fd < 0) {
        failed = true;
        return 0;
    }
    const char* p = s;
    const char* const end = s + n;
    if (!translate) {
        Append(p, size_t(n));
        written += size_t(n);
        last = end[-1];
        return n;
    }
    while (p < end) {
        p = CopyPieces(p, end);
        if (p == end) break;
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* stop = lf ? lf : end;
        const size_t length = size_t(stop - p);
        if (length > 0) last = stop[-1];
        const size_t lineEnd = !lf ? 0 : last != '\r' ? 2 : 1;
        if (block && length + lineEnd <= kBlock - filled) {
            char* out = block.get() + filled;
            std::memcpy(out, p, length);
            out += length;
            if (lineEnd == 2) *out++ = '\r';
            if (lineEnd > 0) *out = '\n';
            filled += length + lineEnd;
            if (filled == kBlock) HandOver();
        } else {
            Append(p, length);
            Append("\r\n" + (2 - lineEnd), lineEnd);
        }
        written += length + lineEnd;
        if (!lf) break;
        last = '\n';
        p = lf + 1;
    }
    return n;
}

bool TextFileWriter::Open(const std::string& path, bool translateLineEnds, int mode) {
    Close();
    m_buffer.translate = translateLineEnds;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd >= 0) {
        // A file that was there before keeps its mode unless it is set here.
        if ((mode & 077) == 0 && ::fchmod(fd, mode_t(mode)) != 0) {
            ::close(fd);
            return false;
        }
        m_buffer.fd = fd;
    }
    m_buffer.written = 0;
    m_buffer.failed = false;
    m_buffer.last = 0;
    m_buffer.filled = 0;
    m_stream.clear();
    return m_buffer.fd >= 0;
}

bool TextFileWriter::Close() {
    if (m_buffer.fd < 0) return false;
    bool ok = m_buffer.Finish();
    if (::close(m_buffer.fd) != 0) ok = false;
    m_buffer.fd = -1;
    return ok;
}

}  // namespace VORLAX_KERNEL
