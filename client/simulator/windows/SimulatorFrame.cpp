#include "client/simulator/windows/SimulatorFrame.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QSplitter>

#include "client/document/ZELKDoc.h"
#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/objectviews/windows/GroupsTable.h"
#include "client/objectviews/windows/GroupsView.h"
#include "client/objectviews/windows/PlanetsView.h"
#include "client/objectviews/windows/ShipTypesView.h"
#include "client/script/ScriptGlobals.h"
#include "client/simulator/windows/BattleViewFrame.h"
#include "client/simulator/windows/SimulatorDrops.h"
#include "client/simulator/windows/SimulatorRelations.h"
#include "client/simulator/windows/SplitterContext.h"
#include "client/tables/ReportRecordsTable.h"
#include "client/tables/TablesContainer.h"

using namespace TABLE_RASTERIZATOR;

namespace {

// The simulator's groups of the shown side (every side for -1), read under the sides' lock.
FillRoutine SimulatorGroupsFill(CZELKDoc* document, std::shared_ptr<std::atomic<int>> shown) {
    return [document, shown](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
        const CTableHeader header = CopyTableHeader(context.TableId());
        context.SetGameKey(params);
        if (!document) return;
        const int only = *shown;
        std::vector<TableRow> rows;
        {
            auto* sides = document->GetSimulatorSides();
            CObjectLock lock(sides);
            for (const auto& [number, side] : sides->Value()) {
                if (only >= 0 && number != only) continue;
                for (const S_GROUPINSIMULATOR& group : side.groups) {
                    TableRow row;
                    row.CreateNew();
                    FillSimulatorGroupRow(group, *row, header);
                    const int cell = header.GetCellIndex(CSimulatorGroupsTable::kSideColumn);
                    if (cell >= 0)
                        row->GetCell(cell).SetText(QString::fromStdWString(GetSideLetters(number)).toStdU16String());
                    row->page = number;
                    row->slot = group.Id();
                    rows.push_back(row);
                }
            }
        }
        for (const TableRow& row : rows) context.AddItem(row);
    };
}

std::optional<uint32_t> g_defaultSeed;

}  // namespace

void CSimulatorFrame::SetDefaultSeed(std::optional<uint32_t> seed) { g_defaultSeed = seed; }

CSimulatorGroupsTable::CSimulatorGroupsTable(CZELKDoc* document, QWidget* parent)
    : CSimulatorGroupsTable(document, std::make_shared<std::atomic<int>>(-1), parent) {}

CSimulatorGroupsTable::CSimulatorGroupsTable(CZELKDoc* document, std::shared_ptr<std::atomic<int>> side,
                                             QWidget* parent)
    : CTableView(kTableId, SimulatorGroupsFill(document, side), parent), m_side(std::move(side)) {
    InstallTableColumns(kTableId, DefaultColumns());
    ConnectToDocument(*this, document);
}

CTableHeader CSimulatorGroupsTable::DefaultColumns() {
    CTableHeader header;
    // The side and the simulator's results first, then the groups table's own columns.
    const S_BUILTINCOLUMN own[] = {
        {kSideColumn, 0, 0, 0, 2, 0, 40},
        {STRID::SimSurvivors, 0, 0, 0, 1, 1, 60},
        {COLUMNID::SurvivingShare, 0, 0, 0, 1, 0, 70},
        {STRID::SimDestroyedShare, 0, 0, 0, 1, 0, 70},
        {STRID::SimSideEnabled, 0, 0, 0, 3, 0, 30},
        {COLUMNID::Description, 0, 0, 0, 0, 0, 100},
    };
    int position = 0;
    for (const S_BUILTINCOLUMN& c : own) header.SetColumn(position++, c);
    for (const S_TABLECELLHEADER& c : CGroupsTable::DefaultColumns().m_columns) {
        if (c.m_customNumber >= 0) continue;
        header.SetColumn(position++, S_BUILTINCOLUMN{c.m_nameId, c.m_groupTextId, c.m_keepWidth, c.m_hidden,
                                                     c.m_alignment, c.m_displayOption, c.m_width});
    }
    header.Rebuild();
    return header;
}

void CSimulatorGroupsTable::ShowSide(int side) {
    if (*m_side == side) return;
    *m_side = side;
    RequestRefill();
}

CSimulatorFrame::CSimulatorFrame(CZELKDoc* document, bool rockets, std::optional<uint32_t> seed, QWidget* parent)
    : QWidget(parent), m_document(document) {
    setObjectName(QStringLiteral("SimulatorFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_split = new QSplitter(Qt::Vertical, this);
    m_split->setObjectName(QStringLiteral("main_split"));
    layout->addWidget(m_split);

    m_groups = new CSimulatorGroupsTable(document, m_split);
    m_scroll = new QScrollArea(m_split);
    m_scroll->setWidgetResizable(true);
    m_relations = new CSimulatorRelations(document ? document->GetSimulatorSides() : nullptr,
                                          document ? &document->SimulatorGroupCounter() : nullptr, rockets,
                                          seed ? seed : g_defaultSeed);
    m_scroll->setWidget(m_relations);
    m_tabs = new CViewTablesContainer(m_split);
    if (auto* groups = qobject_cast<CGroupsView*>(m_tabs->AddView(kGroupsTab, CGroupsView::Factory(document)))) {
        ConnectToDocument(*groups, document);
        JoinGroupsViewToSimulator(*groups, document, [this](int side) {
            m_relations->Synchronise();
            if (side >= 0) m_groups->ShowSide(side);
        });
    }
    if (auto* types = qobject_cast<CTableView*>(m_tabs->AddView(kShipTypesTab, CShipTypesView::Factory(document))))
        ConnectToDocument(*types, document);
    if (auto* battles =
            qobject_cast<CBattleViewTable*>(m_tabs->AddView(kBattlesTab, CBattleViewTable::Factory(document))))
        battles->SetSimulator([this](const S_BATTLEDATA& data) { m_relations->AddBattle(data.sides); });
    m_tabs->SelectView(0);
    m_split->addWidget(m_groups);
    m_split->addWidget(m_scroll);
    m_split->addWidget(m_tabs);
    // Without a stored layout each row is 150 high, the relations take the rest.
    m_split->setSizes({150, 300, 150});

    connect(m_relations, &CSimulatorRelations::sideShown, m_groups, &CSimulatorGroupsTable::ShowSide);
    connect(m_relations, &CSimulatorRelations::groupsChanged, m_groups, &CSimulatorGroupsTable::Reload);
}

void CSimulatorFrame::SaveToContext() {
    SaveSplitterSizes(GetWindowContext(kViewId), QStringLiteral("main_split"), *m_split);
}

void CSimulatorFrame::RestoreFromContext() {
    if (!RestoreSplitterSizes(GetWindowContext(kViewId), QStringLiteral("main_split"), *m_split))
        m_split->setSizes({150, 300, 150});
}
