#pragma once
// CNotifyBar: the docking bar that holds the notification window, the pane
// the transport's notifications and the program's log lines arrive in. The
// program's own log pane is there from the start; the notification receiver
// puts its window in its place (SetContainer) when it exists, and from then
// on the log lines go to it through the writer it hands over.
// User-interface thread only.
#include <QDockWidget>
#include <functional>

class CLogOutput;
class QTabWidget;

class CNotifyBar : public QDockWidget {
    Q_OBJECT
public:
    static constexpr int kBarId = 7440;

    explicit CNotifyBar(QWidget* parent = nullptr);

    // Replaces the bar's content by the notification window; logWriter takes
    // the program's log lines from then on, the ones written so far first.
    // Nothing changes without both.
    void SetContainer(QWidget* container, std::function<void(const QString&)> logWriter);
    QWidget* Container() const { return widget(); }

    // One program log line (already marked "! " or "* ").
    void AppendLog(const QString& line);
    CLogOutput* Log() const { return m_log; }

private:
    QTabWidget* m_tabs;
    CLogOutput* m_log;
    std::function<void(const QString&)> m_writer;
};
