#pragma once
// A log file whose lines are also kept in memory and handed over once a day:
// Rotate moves them into a new "<name><time>.ulg" file for mailing and starts
// the log afresh. Thread-safe: every operation holds the log's own lock for its
// whole length, file work included. The log's lock may be taken while a game's
// lock is held, never the other way round. Lines end with CR LF in the file.
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace VORLAX_KERNEL {

class DailyLog {
public:
    DailyLog();
    DailyLog(const DailyLog&) = delete;
    DailyLog& operator=(const DailyLog&) = delete;

    // Takes the file (UTF-8 path) and reads back its lines up to the first
    // empty line; a missing file starts empty. An empty path keeps the log in memory only.
    void Open(const std::string& path);
    // Appends the line, trailing CR and LF cut, to the lines and to the file.
    void Write(const std::string& line);
    // Every line, each followed by a line end.
    void WriteLines(std::ostream& out) const;
    // True when today's local date differs from the day of the last rotation.
    bool IsNewDay() const;
    // The lines go into a new file beside the log ("turns.log" gives
    // "turns<seconds since 1970>.ulg"); the lines are emptied and the log file
    // removed. Returns the new file's path, "" when the path has no extension
    // or the new file could not be written (nothing changes then).
    std::string Rotate();

    std::vector<std::string> Lines() const;
    std::string Path() const;
    int64_t LastRotation() const;

private:
    mutable std::mutex m_lock;
    std::string m_path;
    std::vector<std::string> m_lines;
    int64_t m_lastRotation;
};

}  // namespace VORLAX_KERNEL
