#pragma once
// CLogCapture: while it lives, the lines its thread writes to the program log
// (WriteLog) are also kept in it; they still go to the log. A command that
// runs on a thread of its own can so show the user what went wrong where the
// user typed it. Captures nest; each belongs to the thread that made it.
#include <QStringList>

class CLogCapture {
public:
    CLogCapture();
    ~CLogCapture();
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;
    const QStringList& Lines() const { return m_lines; }
    // Called by WriteLog for a line of this thread.
    static void Keep(const QString& line);

private:
    QStringList m_lines;
    CLogCapture* m_outer;
};
