/*
 * Passes each line first to the writing thread's innermost capture, then into the shared history,
 * then to the sink. One mutex guards history and sink; the capture pointer is per thread and needs
 * none.
 */
#include "client/foundation/Log.h"

#include <deque>
#include <mutex>

#include "client/foundation/LogCapture.h"

namespace {
std::mutex g_logMutex;
LogSink g_sink;
std::deque<QString> g_recent;
constexpr size_t kMaxRecent = 10000;
thread_local CLogCapture* t_capture = nullptr;
}  // namespace

// Captures form a chain through m_outer, so they must end in the reverse order of their making, on
// the same thread.
CLogCapture::CLogCapture() : m_outer(t_capture) { t_capture = this; }
CLogCapture::~CLogCapture() { t_capture = m_outer; }
void CLogCapture::Keep(const QString& line) {
    if (t_capture) t_capture->m_lines << line.trimmed();
}

void WriteLog(const QString& line) {
    CLogCapture::Keep(line);
    LogSink sink;
    {
        std::lock_guard lock(g_logMutex);
        g_recent.push_back(line);
        if (g_recent.size() > kMaxRecent) g_recent.pop_front();
        // The sink is copied here and called after the lock is released, so a sink may itself use
        // the log without a deadlock.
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
