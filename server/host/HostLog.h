#pragma once
// The host's log and its owner's notices: lines go into the log file under
// the root and on standard error, and to the owner (log lines, started games,
// archived games, status lines) through the notice sink. Any thread may call
// it; it lives as long as the host.
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "server/host/KorbastApi.h"

namespace KORBAST_HOST {

class HostLogStream;

class HostLog {
public:
    HostLog();
    ~HostLog();
    HostLog(const HostLog&) = delete;
    HostLog& operator=(const HostLog&) = delete;

    // Appends to the log file from now on.
    void Open(const std::string& path);
    // A line into the log file and on standard error, there time-stamped
    // (Stamped) as the games manager's entries are, and to the owner as a log
    // notice as it is, with its line end.
    void Log(const std::string& line);
    // "[<time>] <line>" ending with its line end.
    static std::string Stamped(const std::string& line);
    // The stream the games manager writes its log into: each entry goes into
    // the log file and to the owner.
    std::ostream& ManagerStream();
    void SetNoticeSink(IKorbastHost::NoticeSink sink);
    // Tells the owner; nothing for an empty text or without a sink.
    void Notify(uint32_t code, const std::string& text);

private:
    std::mutex m_logLock;
    std::ofstream m_logFile;
    std::unique_ptr<HostLogStream> m_managerLog;
    std::mutex m_noticeLock;
    IKorbastHost::NoticeSink m_notice;
};

}  // namespace KORBAST_HOST
