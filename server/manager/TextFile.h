#pragma once
// A text file the server writes for players: every line feed written into its
// stream reaches the file as CR LF (a CR already before it is kept single),
// so reports, letters and messages read the same on every client. Files are
// written in place (they are the players' record of the turn); Close says
// whether every byte reached the file. One thread at a time.
#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>

namespace VORLAX_KERNEL {

class TextFileWriter {
public:
    TextFileWriter() : m_stream(&m_buffer) {}
    ~TextFileWriter() { Close(); }
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    // Creates the file or empties it (UTF-8 path); false when it cannot be opened.
    // Without line-end translation the bytes go to the file exactly as written.
    // A private mode (0600: the text holds a password) is set whatever the
    // umask; other modes are limited by it.
    bool Open(const std::string& path, bool translateLineEnds = true, int mode = 0666);
    bool IsOpen() const { return m_buffer.file != nullptr; }
    std::ostream& Stream() { return m_stream; }
    // Bytes written so far, line ends as they are in the file.
    size_t Size() const { return m_buffer.written; }
    // False when the file was not open or some write failed.
    bool Close();

private:
    struct Buffer final : std::streambuf {
        std::FILE* file = nullptr;
        size_t written = 0;
        bool failed = false;
        bool translate = true;
        char last = 0;
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        bool Put(char c);
        // Bytes without line-end translation: a run with no line feed, or any run when not translating.
        bool PutRun(const char* s, size_t n);
    };
    Buffer m_buffer;
    std::ostream m_stream;
};

// The text with every lone LF made CR LF.
std::string ToCrLf(const std::string& text);

}  // namespace VORLAX_KERNEL
