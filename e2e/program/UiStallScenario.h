#pragma once
// The user-interface thread under a large game, for the end-to-end test and
// the benchmark: a timer on the UI thread records the longest gap between its
// ticks while the program imports a 20 MB report (2,000 planets, 20,000 own
// groups, 20 races), refills the tables of that turn, opens the groups view's
// menu over every group and has the order checker re-import 2,000 lines.
// Work the test itself does on the UI thread (writing the report, typing the
// orders) is not counted, nor the start of the program: the probe begins once
// the main window has shown and painted itself.
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFocusEvent>
#include <QMenu>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/document/ZELKDoc.h"
#include "client/objectviews/windows/GroupsView.h"
#include "client/orders/windows/OrderEdit.h"
#include "client/program/GameWindowHost.h"
#include "client/program/GameWindows.h"
#include "client/program/OrderWindows.h"
#include "client/program/ViewIds.h"
#include "client/shell/app/Application.h"
#include "client/widgets/tests/TestApp.h"
#include "testsupport/GeneratedReport.h"

namespace uistall {

// The longest gap between two ticks of a UI-thread timer, per phase.
class CStallProbe : public QObject {
public:
    CStallProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
        m_clock.start();
    }
    void Phase(const std::string& phase) {
        m_phase = phase;
        m_worst.emplace(phase, 0.0);
        m_worstBusy.emplace(phase, 0.0);
        Resume();
    }
    // The test's own work on the UI thread is left out.
    void Pause() { m_timer.stop(); }
    void Resume() {
        m_last = m_clock.nsecsElapsed();
        m_lastMono = MonotonicNs();
        m_lastCpu = ThreadCpuNs();
        m_timer.start();
    }
    // Of the longest gap, the time the UI thread itself ran (the rest it waited for a processor).
    double WorstBusyMs() const {
        double w = 0;
        for (const auto& [phase, ms] : m_worstBusy) w = std::max(w, ms);
        return w;
    }
    double WorstMs() const {
        double w = 0;
        for (const auto& [phase, ms] : m_worst) w = std::max(w, ms);
        return w;
    }
    const std::map<std::string, double>& Phases() const { return m_worst; }
    // One of the longest gaps: its phase, where it lay on the system's monotonic
    // clock (the clock a profiler's trace of the same run can be stamped with,
    // e.g. perf record -k CLOCK_MONOTONIC), its length and the time the UI thread ran in it.
    struct S_GAP {
        std::string phase;
        qint64 fromNs = 0, toNs = 0;
        double ms = 0, busyMs = 0;
    };
    static constexpr size_t kLongestKept = 6;
    // The longest gaps of every phase, longest first.
    const std::vector<S_GAP>& Longest() const { return m_longest; }
    std::string LongestText() const {
        std::string s;
        char line[200];
        for (const S_GAP& g : m_longest) {
            std::snprintf(line, sizeof line,
                          "  gap %7.1f ms (running %5.1f) %-26s monotonic %lld.%09lld - %lld.%09lld\n", g.ms, g.busyMs,
                          g.phase.c_str(), g.fromNs / 1000000000, g.fromNs % 1000000000, g.toNs / 1000000000,
                          g.toNs % 1000000000);
            s += line;
        }
        return s;
    }
    std::string Summary() const {
        std::string s;
        for (const auto& [phase, ms] : m_worst)
            s += phase + " " + std::to_string(int(ms + 0.5)) + " ms (running " +
                 std::to_string(int(m_worstBusy.at(phase) + 0.5)) + " ms), ";
        return s + "load " + MachineLoad();
    }
    static std::string MachineLoad() {
        std::ifstream in("/proc/loadavg");
        std::string a, b, c;
        in >> a >> b >> c;
        return a + " " + b + " " + c;
    }

private:
    static qint64 MonotonicNs() {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    static qint64 ThreadCpuNs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    void Tick() {
        const qint64 now = m_clock.nsecsElapsed(), mono = MonotonicNs(), cpu = ThreadCpuNs();
        double& worst = m_worst[m_phase];
        const double gap = double(now - m_last) / 1e6, busy = double(cpu - m_lastCpu) / 1e6;
        if (gap > worst) {
            worst = gap;
            m_worstBusy[m_phase] = busy;
        }
        if (m_longest.size() < kLongestKept || gap > m_longest.back().ms) {
            if (m_longest.size() == kLongestKept) m_longest.pop_back();
            const S_GAP g{m_phase, m_lastMono, mono, gap, busy};
            m_longest.insert(std::upper_bound(m_longest.begin(), m_longest.end(), g,
                                              [](const S_GAP& a, const S_GAP& b) { return a.ms > b.ms; }),
                             g);
        }
        m_last = now;
        m_lastMono = mono;
        m_lastCpu = cpu;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_lastMono = 0, m_lastCpu = 0;
    std::vector<S_GAP> m_longest;
    std::string m_phase;
    std::map<std::string, double> m_worst, m_worstBusy;
};

// Waits until the shown main window is on screen and painted, and the start's
// own posted work is done; answers how long that took (ms).
inline double SettleStart(QWidget& frame) {
    QElapsedTimer t;
    t.start();
    (void)QTest::qWaitForWindowExposed(&frame, 10000);
    frame.repaint();
    QCoreApplication::processEvents();
    return double(t.nsecsElapsed()) / 1e6;
}

// 2,000 planets, 20 races, 20,000 own and 28,500 other groups, and battles
// with long protocols: about 20 MB.
inline benchreport::S_REPORTSHAPE LargeShape() {
    benchreport::S_REPORTSHAPE s = benchreport::ShapeOfScale(5);
    s.races = 20;
    s.ownGroups = 20000;
    s.fleets = 2000;
    s.otherGroups = 1500;
    s.battles = 1500;
    s.shotLines = 220;
    return s;
}

inline QString WriteReport(const QString& path, const benchreport::S_REPORTSHAPE& shape, int turn) {
    std::string text = benchreport::MakeReport(shape);
    const std::string from = "Bench Turn 12";
    text.replace(text.find(from), from.size(), "Bench Turn " + std::to_string(turn));
    // The game goes on: no final states (they would end it with a message to the player).
    const size_t final = text.find("Here the final races states");
    if (final != std::string::npos) text.resize(final);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), qint64(text.size())) != qint64(text.size())) return {};
    return path;
}

// Waits until done() holds, the UI thread handling its events as the program's
// own event loop does: it blocks until the next event (a worker's hand-over, a
// timer, the probe's tick among them) instead of sleeping a few milliseconds
// between looks, a sleep the probe would count as time the UI thread was held.
// A timer of its own wakes it to look again at least every 5 ms. False after limitMs.
inline bool WaitHandlingEvents(const std::function<bool()>& done, int limitMs) {
    const QDeadlineTimer deadline(limitMs);
    QTimer look;
    look.start(5);
    while (!done()) {
        if (deadline.hasExpired()) return done();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

inline CGroupsView* GroupsViewOf(CGameWindows& games, const QString& game) {
    CGameWindowHost* host = games.Host(game);
    return host ? qobject_cast<CGroupsView*>(host->FindView(VIEWID::Groups)) : nullptr;
}

inline bool ShowsAllGroups(CGroupsView* view, size_t groups) {
    return view && view->State().ViewData() && view->State().Rows().size() >= groups;
}

// Imports the report through File Open and waits until the groups view of its
// game shows every own group. False with the reason in error.
inline bool ImportAndShowGroups(CZELKApp& app, CGameWindows& games, const QString& report, int turn, CStallProbe* probe,
                                std::string& error) {
    if (!app.OpenFiles({report}).isEmpty()) {
        error = "the report was refused";
        return false;
    }
    const QString game = QStringLiteral("bench");
    if (!WaitHandlingEvents(
            [&] {
                CZELKDoc* doc = games.Document(game);
                return doc && doc->Selection().Key().turn == turn && games.Host(game);
            },
            120000)) {
        error = "the game did not show the imported turn";
        return false;
    }
    if (probe) probe->Phase("import (groups view open)");
    if (!games.Host(game)->ShowView(VIEWID::Groups)) {
        error = "no groups view";
        return false;
    }
    if (!WaitHandlingEvents([&] { return ShowsAllGroups(GroupsViewOf(games, game), 20000); }, 120000)) {
        CGroupsView* view = GroupsViewOf(games, game);
        error = "the groups view did not show the turn's groups (" +
                std::to_string(view ? view->State().Rows().size() : 0) + " rows)";
        return false;
    }
    return true;
}

// Puts lines at the end of the order editor as a player does, by pasting them
// (Ctrl+V). The editor takes them as the player's text: lines its checker
// loaded meanwhile (a reload the turn's refill asked for, late on a busy
// machine) join them instead of being shown over them.
inline void PasteOrders(COrderEdit& editor, const std::string& orders) {
    QApplication::clipboard()->setText(QString::fromLatin1(orders.data(), qsizetype(orders.size())));
    editor.moveCursor(QTextCursor::End);
    QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
}

// The phases after the import; the probe (when given) records each.
inline bool RefillMenuAndCheck(CGameWindows& games, CStallProbe* probe, std::string& error) {
    const QString game = QStringLiteral("bench");
    CZELKDoc* doc = games.Document(game);
    CGroupsView* view = GroupsViewOf(games, game);
    if (!doc || !view) {
        error = "the game went";
        return false;
    }
    // Every table of the turn refills.
    if (probe) probe->Phase("refill");
    const void* before = view->State().ViewData().Get();
    doc->Refresh().RequestFullRefresh();
    if (!WaitHandlingEvents([&] { return view->State().ViewData().Get() != before && ShowsAllGroups(view, 20000); },
                            120000)) {
        error = "the tables did not refill";
        return false;
    }
    // The groups menu over every group.
    if (probe) probe->Phase("groups menu");
    view->SelectAll();
    bool shown = false, closed = false;
    int enabled = 0;
    view->SetMenuShown([&](QMenu& menu) {
        shown = true;
        for (QAction* a : menu.actions()) enabled += a->isEnabled() ? 1 : 0;
        QTimer::singleShot(0, &menu, [&menu, &closed] {
            menu.close();
            closed = true;
        });
    });
    view->OpenMenuAt(view->mapToGlobal(QPoint(40, 40)));
    const bool menuDone = WaitHandlingEvents([&] { return shown && closed; }, 120000);
    view->SetMenuShown({});
    if (!menuDone || enabled == 0) {
        error = "the groups menu did not open";
        return false;
    }
    // The order checker re-imports 2,000 lines left in the editor.
    COrderBar* bar = COrderBar::Of(games);
    COrderEdit* editor = bar ? bar->Editor(doc) : nullptr;
    if (!editor) {
        error = "no order editor";
        return false;
    }
    if (probe) probe->Pause();
    PasteOrders(*editor, benchreport::MakeOrders(LargeShape(), 2000));
    bool checked = false;
    auto previous = editor->ordersShown;
    editor->ordersShown = [&checked, previous] {
        checked = true;
        if (previous) previous();
    };
    if (probe) probe->Phase("checker");
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(editor, &leave);
    const bool done = WaitHandlingEvents([&] { return checked; }, 120000);
    editor->ordersShown = previous;
    if (!done || editor->Core().Snapshot().lines.size() < 1900) {
        error = "the checker did not show the checked lines";
        return false;
    }
    if (probe) probe->Pause();
    return true;
}

}  // namespace uistall
