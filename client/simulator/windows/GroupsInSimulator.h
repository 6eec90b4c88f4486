#pragma once
// CGroupsInSimulator: the table of the groups the battle simulator makes
// fight, the top pane of the simulator's window. It shows one side or every
// side; its commands add a group and edit marked ones in the group editor,
// duplicate, split, remove and clear groups, add one group's design at
// several technology levels, and hand groups to the ship calculator; a click on a row's check box switches the group's
// participation. Marked rows dragged onto a side window (or the relations
// view) move there, onto the desk calculator they are summed up. Insert adds
// a group, Delete removes the marked ones, Enter or a double click edits
// them. The sides live in the document; every change is made under their
// lock. Its mode (other races' rows in their race colour) is shared by the
// document's simulator tables. UI thread only; the document outlives it.
#include <QMessageBox>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "client/foundation/CommandIds.h"
#include "client/foundation/StringIds.h"
#include "client/records/SimulatorRecords.h"
#include "client/simulator/SimulatorGroups.h"
#include "client/tables/ObjectTableView.h"

class QDialog;

struct CGroupsInSimulatorMode : public IBaseViewMode {
    bool colorOtherRaces = false;
};

class CGroupsInSimulator : public CObjectTableView {
    Q_OBJECT
public:
    static constexpr int32_t kTableId = STRID::SimulatorTable;
    static constexpr int kSideColumn = STRID::SimSideColumn;
    enum ECommand : int {
        CMD_ADD = 224,
        CMD_DUPLICATE = 225,
        CMD_REMOVE = 226,
        CMD_EDIT = 227,
        CMD_CLEAR = 228,
        CMD_SHIP_CALCULATOR = 32994,
        CMD_SHIP_CALCULATOR_KEY = TABLECMD::GroupCommand,
        CMD_SPLIT = 33019,
        CMD_TECH_LEVELS = 33023,
    };

    CGroupsInSimulator(CTableCatalog& catalog, CGameParts* document, QWidget* parent = nullptr);
    static CTableHeader DefaultColumns();

    // The side shown (-1: every side); the table fills again.
    void ShowSide(int side);
    int ShownSide() const { return *m_side; }
    // Fills again from the document's sides.
    void Reload() { RequestRefill(); }

    CGroupsInSimulatorMode Mode() const;
    // The mode dialog's check box: every simulator table of the document takes the flag.
    void SetColorOtherRaces(bool on);

    // The ship calculator takes the groups (unset: the command does nothing).
    void SetShipCalculator(std::function<void(const std::vector<S_GROUPINSIMULATOR>&)> calculator) {
        m_shipCalculator = std::move(calculator);
    }
    // Runs a dialog modally; true on OK (by default exec()).
    void SetDialogRunner(std::function<bool(QDialog&)> run) { m_runDialog = std::move(run); }

    // The group ids of the marked rows.
    std::set<int32_t> MarkedIds();
    bool BuildMenu(QMenu& menu) override;
    // One of the table's commands, as the menu, the keys and the mouse run it.
    void RunCommand(int command);

signals:
    // The groups changed: the simulator's other panes refresh and its figures start again.
    void groupsChanged();

protected:
    void RunMenuCommand(int command) override { RunCommand(command); }
    void OnActivateRows(const TableRows& marked, const S_GAMEKEY& key) override;
    void OnCheckCellClick(CTableItem& row, int32_t cellIndex) override;
    bool CanDragRows() const override { return true; }
    int QueryDropTarget(QWidget* target, const QPoint& globalPos) override;
    void DropRows(QWidget* target, const S_MARKEDROWS& rows) override;
    QWidget* CreateModeDialog() override;
    void SaveModeState(S_WINDOWCONTEXT& context) override;
    void RestoreModeState(S_WINDOWCONTEXT& context) override;
    bool OnModeChanged(int32_t tableId, const AUTO::CSmartPtr<IBaseViewMode>& mode) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CGroupsInSimulator(CTableCatalog& catalog, CGameParts* document, std::shared_ptr<std::atomic<int>> side,
                       QWidget* parent);
    // Add (no groups) or edit (the marked groups) in the group editor.
    void EditGroups(bool add);
    void Changed();
    bool Run(QDialog& dialog);

    std::shared_ptr<std::atomic<int>> m_side;
    CSimulatorGroups m_groups;
    std::function<void(const std::vector<S_GROUPINSIMULATOR>&)> m_shipCalculator;
    std::function<bool(QDialog&)> m_runDialog;
    QPoint m_dropAt;  // where the rows were last offered, in global coordinates
};
