/*
 * Builds the simulator window as a vertical splitter of three panes and wires them to each other
 * and to the document. The relations pane is the hub: a side it shows selects the side in the
 * groups table, its group changes reload that table, and edits in the table come back as a
 * settings change. The lower tabs feed it from below, as changes made through the groups view
 * synchronise it and a battle handed over by the battles tab is added to it. The simulation's
 * worker belongs to the relations pane and is shut down before the child widgets go.
 */
#include "client/simulator/windows/SimulatorFrame.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QSplitter>

#include "client/document/DocumentData.h"
#include "client/document/GameParts.h"
#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/objectviews/windows/GroupsTable.h"
#include "client/objectviews/windows/GroupsView.h"
#include "client/objectviews/windows/PlanetsView.h"
#include "client/objectviews/windows/ShipTypesView.h"
#include "client/script/TableCatalog.h"
#include "client/simulator/windows/BattleViewFrame.h"
#include "client/simulator/windows/GroupsInSimulator.h"
#include "client/simulator/windows/SimulatorDrops.h"
#include "client/simulator/windows/SimulatorRelations.h"
#include "client/simulator/windows/SplitterContext.h"
#include "client/tables/ReportRecordsTable.h"
#include "client/tables/TablesContainer.h"

using namespace TABLE_RASTERIZATOR;

namespace {

// Shared by the frames of the process and read once in the constructor, so a later change leaves
// open frames as they are.
std::optional<uint32_t> g_defaultSeed;

}  // namespace

void CSimulatorFrame::SetDefaultSeed(std::optional<uint32_t> seed) { g_defaultSeed = seed; }

CSimulatorFrame::CSimulatorFrame(CTableCatalog& catalog, CGameParts* document, bool rockets,
                                 std::optional<uint32_t> seed, CEvent* shutdown, QWidget* parent,
                                 const CDisplaySettings* display)
    : QWidget(parent), m_document(document) {
    setObjectName(QStringLiteral("SimulatorFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_split = new QSplitter(Qt::Vertical, this);
    m_split->setObjectName(QStringLiteral("main_split"));
    layout->addWidget(m_split);

    m_groups = new CGroupsInSimulator(catalog, document, m_split);
    m_scroll = new QScrollArea(m_split);
    m_scroll->setWidgetResizable(true);
    // The seed is tested for presence and not for value, so a given seed of 0 still wins over the
    // default. The view starts without a parent because setWidget hands its ownership to the
    // scroll area.
    m_relations = new CSimulatorRelations(document ? document->Data().GetSimulatorSides() : nullptr,
                                          document ? &document->Data().SimulatorGroupCounter() : nullptr, rockets,
                                          seed ? seed : g_defaultSeed, shutdown, nullptr, display);
    m_scroll->setWidget(m_relations);
    m_tabs = new CViewTablesContainer(m_split);
    if (auto* groups =
            qobject_cast<CGroupsView*>(m_tabs->AddView(kGroupsTab, CGroupsView::Factory(catalog, document, display)))) {
        ConnectToDocument(*groups, document);
        JoinGroupsViewToSimulator(*groups, document, [this](int side) {
            m_relations->Synchronise();
            if (side >= 0) m_groups->ShowSide(side);
        });
    }
    if (auto* types =
            qobject_cast<CTableView*>(m_tabs->AddView(kShipTypesTab, CShipTypesView::Factory(catalog, document))))
        ConnectToDocument(*types, document);
    if (auto* battles =
            qobject_cast<CBattleViewTable*>(m_tabs->AddView(kBattlesTab, CBattleViewTable::Factory(catalog, document))))
        battles->SetSimulator([this](const S_BATTLEDATA& data) { m_relations->AddBattle(data.sides); });
    m_tabs->SelectView(0);
    // Adding a widget the splitter already holds moves it, so these calls fix the order that the
    // three sizes below rely on.
    m_split->addWidget(m_groups);
    m_split->addWidget(m_scroll);
    m_split->addWidget(m_tabs);
    // Without a stored layout each row is 150 high, the relations take the rest.
    m_split->setSizes({150, 300, 150});

    connect(m_relations, &CSimulatorRelations::sideShown, m_groups, &CGroupsInSimulator::ShowSide);
    connect(m_relations, &CSimulatorRelations::groupsChanged, m_groups, &CGroupsInSimulator::Reload);
    // A change in the groups table restarts the figures (and a fixed run) over the new groups.
    connect(m_groups, &CGroupsInSimulator::groupsChanged, m_relations, [this] { m_relations->SettingsChanged(true); });
}

// The base class deletes the children only after this body, so the worker ends while the side
// windows can still be read for the kept set-up.
CSimulatorFrame::~CSimulatorFrame() { m_relations->Shutdown(); }

void CSimulatorFrame::SaveToContext() {
    SaveSplitterSizes(WindowContext(kViewId), QStringLiteral("main_split"), *m_split);
}

void CSimulatorFrame::RestoreFromContext() {
    if (!RestoreSplitterSizes(WindowContext(kViewId), QStringLiteral("main_split"), *m_split))
        m_split->setSizes({150, 300, 150});
}
