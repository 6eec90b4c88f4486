#pragma once
// CPlanetsView: the planets table (view id VIEWID::Planets) in a window, over
// CPlanetsTable. Its mode (which planets it shows and whether foreign rows
// take their race's colour) is edited in CPlanetsModeDialog and shared with
// every planets view of the same id: a change makes a new mode record that
// every such view takes and refills with.
//
// Commands on the marked planets: rename (182, "N" order lines through the
// rename dialog), production (183, through the production dialog the host
// supplies) and the planet calculator (32928, 7697). A double click on the
// production cell of a planet that builds ships hands the planet and its ship
// type to the ship calculator; on any other cell it centres the star map on
// the planet. Marked planets can be dragged onto the calculators and the ship
// types table. Whenever the marks change the windows of the view's frame hear
// them. The program's other windows are reached through hooks
// the host sets; a missing hook disables what needs it. UI thread only.
#include <functional>

#include "client/foundation/ViewIds.h"
#include "client/objectviews/windows/PlanetsTable.h"
#include "client/tables/ObjectTableView.h"

class CGameParts;
class CRenamePlanetDlg;
class QMenu;

// A table that takes planets dragged from the planets table (the ship types table).
class IPlanetsDropTarget {
public:
    virtual ~IPlanetsDropTarget() = default;
    virtual void TakePlanets(const S_MARKEDROWS& rows, const std::vector<DROP::S_DROPPLANET>& planets) = 0;
};

class CPlanetsView : public CObjectTableView, public IModeAccess<S_PLANETSMODEVALUES> {
    Q_OBJECT
public:
    // The document outlives the view (null: a view that only shows rows).
    CPlanetsView(CTableCatalog& catalog, CGameParts* document, int32_t tableId = CPlanetsTable::kTableId,
                 QWidget* parent = nullptr);

    // Makes planets views of the document as tabs of a tables container.
    static CViewTablesContainer::ViewFactory Factory(CTableCatalog& catalog, CGameParts* document);

    // ---- hooks set by whoever hosts the view ------------------------------------------------------
    // The star map centres on a planet ("#" and its number).
    void SetMapSearch(std::function<void(const QString&)> search) { m_mapSearch = std::move(search); }
    // The ship calculator takes a planet and the ship type it builds.
    using ShipCalculator = std::function<void(const DROP::S_DROPPLANET&, const DROP::S_DROPSHIPTYPE&)>;
    void SetShipCalculator(ShipCalculator calculator) { m_shipCalculator = std::move(calculator); }
    // The production dialog: runs over the inputs and answers its order text (empty: nothing chosen).
    using ProductionDialog = std::function<std::u16string(const S_PRODUCTIONINPUT&)>;
    void SetProductionDialog(ProductionDialog dialog) { m_production = std::move(dialog); }
    // Shows the planet calculator after the document took the marked planets' developments.
    void SetPlanetCalculatorOpener(std::function<void()> open) { m_openCalculator = std::move(open); }
    // Windows other than the ship types table that take dropped planets (the
    // calculators, the incomings pane): accepts tells whether a window is one
    // of them, drop hands it the planets.
    struct S_PLANETDROP {
        std::function<bool(QWidget* window)> accepts;
        std::function<void(QWidget* window, const std::vector<DROP::S_DROPPLANET>& planets)> drop;
    };
    void SetPlanetDrop(S_PLANETDROP drop) { m_planetDrop = std::move(drop); }
    // Runs the rename dialog (tests answer it); true when accepted.
    void SetRenameRunner(std::function<bool(CRenamePlanetDlg&)> run) { m_runRename = std::move(run); }
    // The view command id of the frame the view lives in (VIEWID::Planets in the planets frame).
    void SetFrameCommandId(int id) { m_frameId = id; }

    // ---- IModeAccess ------------------------------------------------------------------------------
    S_PLANETSMODEVALUES Mode() const override {
        return CPlanetsTable::ModeValues(const_cast<CPlanetsView*>(this)->State().Mode());
    }
    void SetMode(const S_PLANETSMODEVALUES& values) override;
    QStringList RaceNames() const override;
    int FrameCommandId() const override { return m_frameId; }

    // ---- commands ---------------------------------------------------------------------------------
    // The enabling of the commands; nothing when the menu is not to be shown.
    std::optional<CPlanetsTable::S_COMMANDSTATE> CommandState();
    // The rows' menu (the three commands and the manual list commands); false when it is not to be shown.
    bool BuildMenu(QMenu& menu) override;
    void RunCommand(int command);
    // Each answers the order text handed to the document (empty: none).
    std::u16string RenamePlanets();
    std::u16string SetProduction();
    // Hands the marked planets to the planet calculator.
    void ShowPlanetCalculator();

protected:
    QWidget* CreateModeDialog() override;
    void OnActivateCell(int columnId, const TableRows& marked, const S_GAMEKEY& key) override;
    void RunMenuCommand(int command) override { RunCommand(command); }
    bool CanDragRows() const override { return true; }
    int QueryDropTarget(QWidget* target, const QPoint& globalPos) override;
    void DropRows(QWidget* target, const S_MARKEDROWS& rows) override;
    void SaveModeState(S_WINDOWCONTEXT& context) override;
    void RestoreModeState(S_WINDOWCONTEXT& context) override;
    bool OnModeChanged(int32_t tableId, const AUTO::CSmartPtr<IBaseViewMode>& mode) override;

public:
    void UpdateStatusLine() override;

private:
    QWidget* DropTargetOf(QWidget* target) const;

    int m_frameId = 0;
    std::function<void(const QString&)> m_mapSearch;
    ShipCalculator m_shipCalculator;
    ProductionDialog m_production;
    std::function<void()> m_openCalculator;
    S_PLANETDROP m_planetDrop;
    std::function<bool(CRenamePlanetDlg&)> m_runRename;
};
