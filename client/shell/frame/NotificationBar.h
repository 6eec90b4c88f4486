#pragma once
// CNotifyBar: the docking bar of the notification window: three log panes,
// the transport's log, the calculator's log and the program's log. Lines
// arrive on the user-interface thread (the notification receiver and the
// program log); a pane that gets a flashing line while another pane is shown
// has its tab marked until it is looked at. User-interface thread only.
#include <QDockWidget>
#include <array>

class CDisplaySettings;
class CLogOutput;
class QTabWidget;

class CNotifyBar : public QDockWidget {
    Q_OBJECT
public:
    static constexpr int kBarId = 7440;
    // The panes, in tab order: transport, calculator, program.
    static constexpr int kPanes = 3;

    // display: the program's fonts the logs show (null: unset fonts); they outlive the bar.
    explicit CNotifyBar(QWidget* parent = nullptr, const CDisplaySettings* display = nullptr);

    // Appends a line to a pane (0 transport, 1 calculator, 2 program).
    void AppendLog(int pane, const QString& text, bool flash);
    CLogOutput* Log(int pane = 2) const;
    QTabWidget* Tabs() const { return m_tabs; }
    bool Marked(int pane) const;

private:
    QTabWidget* m_tabs;
    std::array<CLogOutput*, kPanes> m_logs{};
};
