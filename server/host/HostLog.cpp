/*
 * Log lines reach the file and the owner by two paths: Log stamps its own and echoes them on
 * standard error, while entries flushed through ManagerStream pass unchanged and skip standard
 * error. Both end in Notify with code 0. File and sink have separate locks.
 */
#include "server/host/HostLog.h"

#include <iostream>

#include "server/host/HostLogStream.h"
#include "server/manager/Clock.h"

namespace KORBAST_HOST {

HostLog::HostLog()
    : m_managerLog(std::make_unique<HostLogStream>([this](const std::string& entry) {
          {
              // Released before Notify, so a sink that calls Log doesn't deadlock.
              std::lock_guard lock(m_logLock);
              if (m_logFile.is_open()) m_logFile << entry << std::flush;
          }
          Notify(0, entry);
      })) {}

// Defined here because unique_ptr needs the complete HostLogStream to delete it.
HostLog::~HostLog() = default;

void HostLog::Open(const std::string& path) {
    std::lock_guard lock(m_logLock);
    m_logFile.open(path, std::ios::app | std::ios::binary);
}

std::string HostLog::Stamped(const std::string& line) {
    // The same time stamp the games manager gives its entries.
    std::string entry = "[" + VORLAX_KERNEL::CTimeText(VORLAX_KERNEL::ServerNow()) + "] " + line;
    // The stamp keeps entry non-empty, so back() is valid even for an empty line.
    if (entry.back() != '\n') entry += '\n';
    return entry;
}

void HostLog::Log(const std::string& line) {
    const std::string entry = Stamped(line);
    {
        std::lock_guard lock(m_logLock);
        if (m_logFile.is_open()) m_logFile << entry << std::flush;
        std::cerr << entry;
    }
    // The owner's program reads a line's kind from its first characters ("! "
    // for a failure) and shows the time itself.
    Notify(0, line.empty() || line.back() != '\n' ? line + "\n" : line);
}

std::ostream& HostLog::ManagerStream() { return *m_managerLog; }

void HostLog::SetNoticeSink(IKorbastHost::NoticeSink sink) {
    std::lock_guard lock(m_noticeLock);
    m_notice = std::move(sink);
}

void HostLog::Notify(uint32_t code, const std::string& text) {
    IKorbastHost::NoticeSink sink;
    {
        std::lock_guard lock(m_noticeLock);
        // Called from a copy, outside the lock: a sink just replaced may still get one last
        // notice.
        sink = m_notice;
    }
    if (sink && !text.empty()) sink(code, text);
}

}  // namespace KORBAST_HOST
