#pragma once
// The ship calculator's own window: the calculator beside the race's ship
// types, above tabs with the groups, planets and races tables whose rows can
// be dropped on it. UI thread only; the document outlives the frame.
#include <QWidget>

#include "client/foundation/StringIds.h"

class CDisplaySettings;
class CGroupsView;
class CShipCalcView;
class CTableView;
class CViewTablesContainer;
class CGameParts;
class CTableCatalog;
class QSplitter;

class CShipCalcFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShipTypesTable = STRID::ShipCalcShipTypesTable;
    static constexpr int kGroupsTab = STRID::SimulatorGroupsTab, kPlanetsTab = STRID::PlanetsTable,
                         kRacesTab = STRID::RacesTable;

    // display: the program's fonts and colours (null: the built-in ones); they outlive the frame.
    CShipCalcFrame(CTableCatalog& catalog, CGameParts* document, QWidget* parent = nullptr,
                   const CDisplaySettings* display = nullptr);

    CShipCalcView& View() const { return *m_view; }
    CTableView& ShipTypes() const { return *m_types; }
    CViewTablesContainer& Tabs() const { return *m_tabs; }
    // The groups tab (null when it could not be made).
    CGroupsView* Groups() const { return m_groups; }

private:
    QSplitter* m_outer;
    QSplitter* m_inner;
    CShipCalcView* m_view;
    CTableView* m_types;
    CViewTablesContainer* m_tabs;
    CGroupsView* m_groups = nullptr;
};
