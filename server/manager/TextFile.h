#pragma once
// A text file the server writes for players: every line feed written into its
// stream reaches the file as CR LF (a CR already before it is kept single),
// so reports, letters and messages read the same on every client. Files are
// written in place (they are the players' record of the turn); Close says
// whether every byte reached the file. One thread at a time (a large file's
// blocks are written by a thread of the writer's own).
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>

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
    bool IsOpen() const { return m_buffer.fd >= 0; }
    std::ostream& Stream() { return m_stream; }
    // Bytes written so far, line ends as they are in the file.
    size_t Size() const { return m_buffer.written; }
    // False when the file was not open or some write failed.
    bool Close();

    // The text gathers in blocks of this size; a file of several blocks (a
    // report of megabytes) has its full blocks written by a thread of its own
    // while the next is filled, so the writer's thread does not wait on the
    // system for each one.
    static constexpr size_t kBlock = size_t(256) << 10;

private:
    struct Buffer final : std::streambuf {
        int fd = -1;
        size_t written = 0;
        bool failed = false;  // the writing side's (under lock while the thread runs)
        bool translate = true;
        char last = 0;
        std::unique_ptr<char[]> block;  // being filled, kBlock bytes once made
        size_t filled = 0;
        // The thread and the block it writes.
        std::thread thread;
        std::mutex lock;
        std::condition_variable changed;
        std::unique_ptr<char[]> full;  // handed over
        size_t fullSize = 0;
        bool handed = false;  // `full` waits for the thread
        bool closing = false;
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        void Append(const char* s, size_t n);
        // Copies whole 16-byte pieces of [p, end), each line feed made CR LF,
        // while the block has room for them; returns where it stopped.
        const char* CopyPieces(const char* p, const char* end);
        // Hands the filled block over (waits while the previous one is written).
        void HandOver();
        void Work();
        // Writes the bytes whole; false on an error.
        bool WriteAll(const char* s, size_t n) const;
        bool Finish();
    };
    Buffer m_buffer;
    std::ostream m_stream;
};

}  // namespace VORLAX_KERNEL
