#pragma once
// The planets frame (view id VIEWID::Planets): the planets table above and, below it,
// a tabs container of the planet calculator (STRID::PlanetCalculatorTable), the groups table
// (STRID::PlanetsFrameGroupsTab), the ship types table (STRID::PlanetsFrameShipTypesTab) and the races table
// (STRID::PlanetsFrameRacesTab) of the same game. The tabs that follow the planets marked above hear the marks from the
// planets table. The split is kept in the frame's window context
// ("rows_height", "rows_minimal") with its placement; saving and restoring
// the context passes on to both panes. UI thread only.
#include "client/foundation/StringIds.h"
#include "client/foundation/ViewIds.h"
#include "client/objectviews/windows/PlanetsView.h"
#include "client/tables/TablesContainer.h"
#include "client/widgets/BaseFrame.h"

class CDisplaySettings;
class CExSplitterWnd;
class CGameParts;
class CTableCatalog;

class CPlanetTableContainer : public CViewTablesContainer {
    Q_OBJECT
public:
    static constexpr int kCalculatorTab = STRID::PlanetCalculatorTable, kGroupsTab = STRID::PlanetsFrameGroupsTab,
                         kShipTypesTab = STRID::PlanetsFrameShipTypesTab, kRacesTab = STRID::PlanetsFrameRacesTab;
    // Adds the tabs and selects the first.
    // display: the program's fonts and colours the tabs show (null: the built-in ones); they outlive them.
    CPlanetTableContainer(CTableCatalog& catalog, CGameParts* document, QWidget* parent = nullptr,
                          const CDisplaySettings* display = nullptr);
};

class CPlanetsFrame : public CBaseFrame {
    Q_OBJECT
public:
    static constexpr int kViewId = VIEWID::Planets;
    CPlanetsFrame(CTableCatalog& catalog, CGameParts* document, QWidget* parent = nullptr,
                  const CDisplaySettings* display = nullptr);

    CPlanetsView* Planets() const { return m_planets; }
    CPlanetTableContainer* Tabs() const { return m_tabs; }
    CExSplitterWnd* Splitter() const { return m_splitter; }

protected:
    void OnSaveContext() override;
    void OnRestoreContext() override;
    void AdjustNormalPosition(QRect& normal) override;

private:
    CExSplitterWnd* m_splitter;
    CPlanetsView* m_planets;
    CPlanetTableContainer* m_tabs;
};
