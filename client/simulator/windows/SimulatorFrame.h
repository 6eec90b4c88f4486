#pragma once
// The battle simulator of a game as one window, in three rows: on top the
// table of the simulator's groups (the side whose window has the focus, or
// every side), in the middle the relations view with the side windows and
// the run control, at the bottom tabs with the groups, ship types and
// battles of the turn, whose rows can be dragged into the simulator. UI
// thread only; the document outlives the frame.
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>

#include "client/foundation/StringIds.h"
#include "client/foundation/ViewIds.h"
#include "client/tables/TableView.h"
#include "client/widgets/WindowInterfaces.h"

class CSimulatorRelations;
class CViewTablesContainer;
class CZELKDoc;
class QScrollArea;
class QSplitter;

// The simulator's groups: one row per group of the document's sides (the
// row's link is the side number and the group id), its results first.
class CSimulatorGroupsTable : public CTableView {
    Q_OBJECT
public:
    static constexpr int32_t kTableId = STRID::SimulatorTable;
    static constexpr int kSideColumn = STRID::SimSideColumn;

    explicit CSimulatorGroupsTable(CZELKDoc* document, QWidget* parent = nullptr);
    static CTableHeader DefaultColumns();

    // The side shown (-1: every side); the table fills again.
    void ShowSide(int side);
    int ShownSide() const { return *m_side; }
    // Fills again from the document's sides.
    void Reload() { RequestRefill(); }

private:
    CSimulatorGroupsTable(CZELKDoc* document, std::shared_ptr<std::atomic<int>> side, QWidget* parent);

    std::shared_ptr<std::atomic<int>> m_side;
};

class CSimulatorFrame : public QWidget, public IContextWindow {
    Q_OBJECT
public:
    static constexpr int kViewId = VIEWID::Simulator;
    // The tabs of the lower row.
    static constexpr int kGroupsTab = STRID::GroupsOtherRacesTable, kShipTypesTab = STRID::ShipTypesTab,
                         kBattlesTab = STRID::BattlesTable;

    // rockets: the "RocketsWeapon" setting; seed: the simulation's generator (none: from the clock).
    explicit CSimulatorFrame(CZELKDoc* document, bool rockets = false, std::optional<uint32_t> seed = {},
                             QWidget* parent = nullptr);

    // The seed of the frames made from now on when they are given none (none:
    // each from the clock); a fixed seed makes their runs repeatable.
    static void SetDefaultSeed(std::optional<uint32_t> seed);

    CSimulatorRelations& Relations() const { return *m_relations; }
    CSimulatorGroupsTable& Groups() const { return *m_groups; }
    CViewTablesContainer& Tabs() const { return *m_tabs; }

    // The three rows' heights go into the window context of the simulator under "main_split"
    // (150 each when none were kept), then the panes keep theirs.
    void SaveToContext() override;
    void RestoreFromContext() override;

private:
    CZELKDoc* m_document;
    QSplitter* m_split;
    CSimulatorGroupsTable* m_groups;
    QScrollArea* m_scroll;
    CSimulatorRelations* m_relations;
    CViewTablesContainer* m_tabs;
};
