/*
 * Builds the docking bar with its log tabs and routes lines to them by pane index. A flashing line
 * for a pane that is not in front turns its tab text red. That colour is the only record of the
 * mark: switching to the tab resets it, and Marked reads it back.
 */
#include "client/shell/frame/NotificationBar.h"

#include <QTabBar>
#include <QTabWidget>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/ViewIds.h"
#include "client/widgets/LogOutput.h"

namespace {
constexpr int kPaneTitles[CNotifyBar::kPanes] = {STRID::TransportLog, VIEWID::PlanetCalculator, STRID::ProgramLog};
}  // namespace

CNotifyBar::CNotifyBar(QWidget* parent, const CDisplaySettings* display)
    : QDockWidget(LoadResString(STRID::NotificationsBar), parent) {
    // QMainWindow finds a dock by its object name when it restores a saved layout, so changing
    // this name loses the stored position.
    setObjectName(QStringLiteral("bar%1").arg(kBarId));
    m_tabs = new QTabWidget(this);
    m_tabs->setTabPosition(QTabWidget::South);
    for (int i = 0; i < kPanes; ++i) {
        m_logs[size_t(i)] = new CLogOutput(m_tabs, display);
        m_tabs->addTab(m_logs[size_t(i)], LoadResString(kPaneTitles[i]));
    }
    m_tabs->setCurrentIndex(kPanes - 1);
    // Looking at a pane clears its mark.
    connect(m_tabs, &QTabWidget::currentChanged, this,
            [this](int index) { m_tabs->tabBar()->setTabTextColor(index, QColor()); });
    setWidget(m_tabs);
}

// The null for an index outside 0 to 2 is what lets AppendLog drop such a line.
CLogOutput* CNotifyBar::Log(int pane) const { return pane >= 0 && pane < kPanes ? m_logs[size_t(pane)] : nullptr; }

void CNotifyBar::AppendLog(int pane, const QString& text, bool flash) {
    CLogOutput* log = Log(pane);
    if (!log) return;
    log->Append(text);
    if (flash && m_tabs->currentIndex() != pane) m_tabs->tabBar()->setTabTextColor(pane, Qt::red);
}

bool CNotifyBar::Marked(int pane) const { return m_tabs->tabBar()->tabTextColor(pane) == QColor(Qt::red); }
