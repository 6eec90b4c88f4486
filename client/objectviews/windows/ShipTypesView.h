#pragma once
// CShipTypesView: the ship types table in a window (view VIEWID::ShipTypes, the tab STRID::PlanetsFrameShipTypesTab
// of the planets frame, or a pane of the ship calculator's frame), over
// CShipTypesTable. Its mode is edited in CTypesModeDialog and shared with
// every view of the same id. It follows the planets and races marked in its
// frame and takes races and planets dropped on it.
//
// Commands on the marked types: open the ship calculator with them (189, 7698; with none marked it opens empty),
// rename (190, "T" lines through CTypeRename), delete (191) and delete those
// not in use (192) with "D" lines after a question, and the description
// (193). In the planets frame, activating rows orders the marked types on the
// marked planets of the view's race ("P" lines). The program's other windows
// are reached through hooks the host sets. UI thread only.
#include <functional>

#include "client/foundation/CommandIds.h"
#include "client/foundation/ViewIds.h"
#include "client/objectviews/windows/PlanetsView.h"
#include "client/objectviews/windows/ShipTypesTable.h"
#include "client/tables/ObjectTableView.h"

class CGameParts;
class CTypeRename;
class QMenu;

class CShipTypesView : public CObjectTableView,
                       public IModeAccess<S_TYPESMODEVALUES>,
                       public IPlanetsDropTarget,
                       public IFrameMarksListener {
    Q_OBJECT
public:
    enum ECommand : int {
        CMD_TO_CALCULATOR = 189,
        CMD_RENAME = 190,
        CMD_DELETE = 191,
        CMD_DELETE_UNUSED = 192,
        CMD_DESCRIPTION = 193,
        CMD_TO_CALCULATOR_KEY = TABLECMD::GroupCommand,
    };

    CShipTypesView(CTableCatalog& catalog, CGameParts* document, int32_t tableId = CShipTypesTable::kTableId,
                   QWidget* parent = nullptr);
    static CViewTablesContainer::ViewFactory Factory(CTableCatalog& catalog, CGameParts* document);

    // ---- hooks ------------------------------------------------------------------------------------
    // The ship calculator takes ship types (opened when missing).
    void SetShipCalculator(std::function<void(const std::vector<DROP::S_DROPSHIPTYPE>&)> calculator) {
        m_calculator = std::move(calculator);
    }
    // Windows that take dropped ship types (the calculators, the incomings pane).
    struct S_TYPESDROP {
        std::function<bool(QWidget* window)> accepts;
        std::function<void(QWidget* window, const std::vector<DROP::S_DROPSHIPTYPE>& types)> drop;
        // The document of the star map a window is (null: none); a drop there sends nothing.
        std::function<CGameParts*(QWidget* window)> mapDocument;
    };
    void SetTypesDrop(S_TYPESDROP drop) { m_drop = std::move(drop); }
    // Dialog runners (tests answer them): true when accepted.
    void SetRenameRunner(std::function<bool(CTypeRename&)> run) { m_runRename = std::move(run); }
    void SetTextInput(std::function<bool(QString& text)> input) { m_input = std::move(input); }
    void SetInform(std::function<void(const QString&)> inform) { m_inform = std::move(inform); }
    // The view command id of the frame the view lives in (VIEWID::ShipCalculator, VIEWID::Planets or 0).
    // In the planets frame the view follows the planets marked above it.
    void SetFrameCommandId(int id);

    // ---- IModeAccess ------------------------------------------------------------------------------
    S_TYPESMODEVALUES Mode() const override;
    void SetMode(const S_TYPESMODEVALUES& values) override;
    QStringList RaceNames() const override;
    int FrameCommandId() const override { return m_frameId; }
    CShipTypesViewMode FullMode() const;

    // ---- IPlanetsDropTarget -----------------------------------------------------------------------
    void TakePlanets(const S_MARKEDROWS& rows, const std::vector<DROP::S_DROPPLANET>& planets) override;
    // Races dropped from the races table: the view shows that race's types.
    void TakeRace(const std::u16string& race);

    // ---- commands ---------------------------------------------------------------------------------
    bool BuildMenu(QMenu& menu) override;
    void RunCommand(int command);
    void SendToCalculator();
    std::u16string RenameTypes();
    std::u16string DeleteMarked();
    std::u16string DeleteUnused();
    void EditDescription();
    std::u16string OrderProduction();

protected:
    QWidget* CreateModeDialog() override;
    void OnActivateRows(const TableRows& marked, const S_GAMEKEY& key) override;
    void RunMenuCommand(int command) override { RunCommand(command); }
    bool CanDragRows() const override { return true; }
    int QueryDropTarget(QWidget* target, const QPoint& globalPos) override;
    void DropRows(QWidget* target, const S_MARKEDROWS& rows) override;
    void SaveModeState(S_WINDOWCONTEXT& context) override;
    void RestoreModeState(S_WINDOWCONTEXT& context) override;
    bool OnModeChanged(int32_t tableId, const AUTO::CSmartPtr<IBaseViewMode>& mode) override;
    void OnPlanetsMarked(const S_MARKEDROWS& rows) override;
    void OnRacesMarked(const S_MARKEDROWS& rows) override;

private:
    // Replaces the mode by the copy (no save, no broadcast) and refills.
    void TakeMode(const CShipTypesViewMode& mode, bool refill);
    QWidget* DropTargetOf(QWidget* target) const;
    std::u16string Delete(const CShipTypesTable::S_DELETEPLAN& plan);

    int m_frameId = 0;
    std::function<void(const std::vector<DROP::S_DROPSHIPTYPE>&)> m_calculator;
    S_TYPESDROP m_drop;
    std::function<bool(CTypeRename&)> m_runRename;
    std::function<bool(QString&)> m_input;
    std::function<void(const QString&)> m_inform;
};
