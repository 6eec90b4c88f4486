#include "client/foundation/Log.h"

#include <deque>
#include <mutex>

namespace {
std::mutex g_logMutex;
LogSink g_sink;
std::deque<QString> g_recent;
constexpr size_t kMaxRecent = 10000;
}  // namespace

void WriteLog(const QString& line) {
    LogSink sink;
    {
        std::lock_guard lock(g_logMutex);
        g_recent.push_back(line);
        if (g_recent.size() > kMaxRecent) g_recent.pop_front();
        sink = g_sink;
    }
    // The pane takes whole lines: one without its line end gets one.
    if (sink) sink(line.endsWith(QLatin1Char('\n')) ? line : line + QStringLiteral("\r\n"));
}

LogSink SetLogSink(LogSink sink) {
    std::lock_guard lock(g_logMutex);
    std::swap(g_sink, sink);
    return sink;
}

QStringList RecentLogLines() {
    std::lock_guard lock(g_logMutex);
    return QStringList(g_recent.begin(), g_recent.end());
}

void ClearRecentLog() {
    std::lock_guard lock(g_logMutex);
    g_recent.clear();
}
