#pragma once
// The Caps Lock, Num Lock and Scroll Lock indicators at the right end of a
// window's status bar: "CAP", "NUM" and "SCRL", lit while the lock is on and
// greyed while it is off or while the system does not tell its state (their
// tool tip then says so). The state has no change signal, so it is read again
// twice a second.
#include <QObject>
#include <QString>
#include <array>

class QLabel;
class QStatusBar;

class CLockKeyIndicators : public QObject {
    Q_OBJECT
public:
    enum Key { kCaps, kNum, kScroll, kKeyCount };

    // Adds the three indicators as permanent panes of the bar (after those it
    // already holds) and owns itself by the bar. ledsRoot is the folder of the
    // keyboard LEDs to read.
    explicit CLockKeyIndicators(QStatusBar* bar, const QString& ledsRoot = QStringLiteral("/sys/class/leds"));

    QLabel* Indicator(Key key) const { return m_labels[size_t(key)]; }
    // Reads the lock state now and shows it.
    void Refresh();

private:
    QString m_ledsRoot;
    std::array<QLabel*, kKeyCount> m_labels{};
};
