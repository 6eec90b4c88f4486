#pragma once
// The program log. Any thread may write; lines go to the installed sink (the
// main frame's log pane once it exists) and are kept in a bounded in-memory
// history so tests and late-created panes can read them.
#include <QString>
#include <QStringList>
#include <functional>

using LogSink = std::function<void(const QString& line)>;

void WriteLog(const QString& line);
// Replaces the sink; an empty function detaches it. Returns the previous one.
LogSink SetLogSink(LogSink sink);
// The most recent lines, oldest first (at most 10,000 are kept).
QStringList RecentLogLines();
void ClearRecentLog();
