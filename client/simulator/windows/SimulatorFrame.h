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
#include "client/widgets/WindowInterfaces.h"

class CDisplaySettings;
class CEvent;
class CGroupsInSimulator;
class CSimulatorRelations;
class CViewTablesContainer;
class CGameParts;
class CTableCatalog;
class QScrollArea;
class QSplitter;

class CSimulatorFrame : public QWidget, public IContextWindow {
    Q_OBJECT
public:
    static constexpr int kViewId = VIEWID::Simulator;
    // The tabs of the lower row.
    static constexpr int kGroupsTab = STRID::GroupsOtherRacesTable, kShipTypesTab = STRID::ShipTypesTab,
                         kBattlesTab = STRID::BattlesTable;

    // rockets: the "RocketsWeapon" setting; seed: the simulation's generator (none: from the clock);
    // shutdown: the program's shutdown event, handed to the simulation's worker (null: none);
    // display: the program's fonts and colours (null: the built-in ones), which outlive the frame.
    CSimulatorFrame(CTableCatalog& catalog, CGameParts* document, bool rockets = false,
                    std::optional<uint32_t> seed = {}, CEvent* shutdown = nullptr, QWidget* parent = nullptr,
                    const CDisplaySettings* display = nullptr);
    ~CSimulatorFrame() override;

    // The seed of the frames made from now on when they are given none (none:
    // each from the clock); a fixed seed makes their runs repeatable.
    static void SetDefaultSeed(std::optional<uint32_t> seed);

    CGameParts* Document() const { return m_document; }
    CSimulatorRelations& Relations() const { return *m_relations; }
    CGroupsInSimulator& Groups() const { return *m_groups; }
    CViewTablesContainer& Tabs() const { return *m_tabs; }

    // The three rows' heights go into the window context of the simulator under "main_split"
    // (150 each when none were kept), then the panes keep theirs.
    void SaveToContext() override;
    void RestoreFromContext() override;

private:
    CGameParts* m_document;
    QSplitter* m_split;
    CGroupsInSimulator* m_groups;
    QScrollArea* m_scroll;
    CSimulatorRelations* m_relations;
    CViewTablesContainer* m_tabs;
};
