/*
 * Keeps log lines in memory and in a file, and moves them into a dated file on rotation. Open
 * loads the earlier lines, Write adds to both places, and Rotate writes the memory copy out before
 * it clears anything. The public methods take the same lock, which is not recursive, so they must
 * not call one another.
 */
#include "server/manager/DailyLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "server/manager/Clock.h"

namespace VORLAX_KERNEL {

namespace {

// One line of a text file without its line end; false at the end of the file
// or for a last line that has no line feed (a line being written, not a line).
bool ReadLogLine(std::FILE* file, std::string& line) {
    line.clear();
    for (;;) {
        const int c = std::fgetc(file);
        if (c == EOF) return false;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes or be interrupted by a signal, so the loop goes
        // on from the count already done.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// Construction counts as a rotation, so IsNewDay is false until the local date changes.
DailyLog::DailyLog() : m_lastRotation(ServerNow()) {}

void DailyLog::Open(const std::string& path) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_path = path;
    m_lines.clear();
    if (m_path.empty()) return;
    std::FILE* file = std::fopen(m_path.c_str(), "r");
    if (!file) return;
    std::string line;
    while (ReadLogLine(file, line) && !line.empty()) m_lines.push_back(line);
    std::fclose(file);
}

void DailyLog::Write(const std::string& text) {
    std::string line = text;
    const size_t last = line.find_last_not_of("\r\n");
    if (last != std::string::npos) line.erase(last + 1);
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.push_back(line);
    if (m_path.empty()) return;
    // Opened and closed for each line, so the file is not held open between writes. If it cannot
    // be opened, the line still stays in memory.
    if (std::FILE* file = std::fopen(m_path.c_str(), "a+")) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fputs("\r\n", file);
        std::fclose(file);
    }
}

void DailyLog::WriteLines(std::ostream& out) const {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const std::string& line : m_lines) out << line << "\r\n";
}

bool DailyLog::IsNewDay() const {
    std::lock_guard<std::mutex> guard(m_lock);
    const std::tm now = LocalTime(ServerNow());
    const std::tm last = LocalTime(m_lastRotation);
    // The year is compared as well, since the same day number comes back a year later.
    return now.tm_yday != last.tm_yday || now.tm_year != last.tm_year;
}

std::string DailyLog::Rotate() {
    std::lock_guard<std::mutex> guard(m_lock);
    const size_t slash = m_path.rfind('/');
    const size_t dot = m_path.rfind('.');
    // A dot before the last slash belongs to a folder: "logs.d/turns" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    const int64_t now = ServerNow();
    const std::string stem = m_path.substr(0, dot) + std::to_string(now);
    std::string body;
    for (const std::string& line : m_lines) body += line + "\r\n";
    // Two rotations within one second must not write over each other's file.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = stem + (attempt ? "_" + std::to_string(attempt) : "") + ".ulg";
        // O_EXCL makes the check and the creation one step, so an existing file is never
        // overwritten; the next attempt adds "_1" to the name.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return "";
        }
        const bool written = WriteAll(fd, body);
        // A failed close can report a late write error, so it counts as a failed write and the
        // partial file is removed.
        if (::close(fd) != 0 || !written) {
            ::unlink(name.c_str());
            return "";
        }
        // Cleared only now that the new file is complete; the failing returns above leave the
        // lines and the old log as they were.
        m_lines.clear();
        m_lastRotation = now;
        ::unlink(m_path.c_str());
        return name;
    }
    return "";
}

std::vector<std::string> DailyLog::Lines() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
}

std::string DailyLog::Path() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_path;
}

int64_t DailyLog::LastRotation() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastRotation;
}

}  // namespace VORLAX_KERNEL
