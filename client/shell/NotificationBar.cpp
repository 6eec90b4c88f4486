/*
 * Starts with a log pane in a tab and later swaps it for a window given from outside. AppendLog
 * prefers the writer stored by SetContainer and uses the built-in pane only while there is none.
 */
#include "client/shell/NotificationBar.h"

#include <QTabWidget>

#include "client/foundation/StringTable.h"
#include "client/widgets/LogOutput.h"

namespace {
constexpr int kCaption = 40118;
constexpr int kProgramLog = 40546;
}  // namespace

CNotifyBar::CNotifyBar(QWidget* parent) : QDockWidget(LoadResString(kCaption), parent) {
    setObjectName(QStringLiteral("bar%1").arg(kBarId));
    m_tabs = new QTabWidget(this);
    m_tabs->setTabPosition(QTabWidget::South);
    m_log = new CLogOutput(m_tabs);
    m_tabs->addTab(m_log, LoadResString(kProgramLog));
    setWidget(m_tabs);
}

void CNotifyBar::SetContainer(QWidget* container, std::function<void(const QString&)> logWriter) {
    if (!container || !logWriter) return;
    // Taken before setWidget, after which widget() answers the new one.
    QWidget* old = widget();
    setWidget(container);
    m_writer = std::move(logWriter);
    if (old && old != container) {
        // Lines written before the receiver existed are handed on, so none is lost.
        const QString earlier = m_log->toPlainText();
        if (m_writer && !earlier.isEmpty())
            for (const QString& line : earlier.split(QLatin1Char('\n'))) m_writer(line);
        // Deletion waits for the event loop, so the pointers are cleared now. The log pane is a
        // child of the tabs and goes with them.
        old->deleteLater();
        m_tabs = nullptr;
        m_log = nullptr;
    }
}

void CNotifyBar::AppendLog(const QString& line) {
    if (m_writer)
        m_writer(line);
    else if (m_log)
        m_log->Append(line);
}
