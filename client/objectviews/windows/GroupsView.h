#pragma once
// CGroupsView: the groups table in a window, over CGroupsTable. Its mode
// (which groups it shows, per ship or per group, row colours) is edited in
// CGroupsModeDialog and shared with every groups view of the same table id:
// a change makes a new mode record that every such view takes and refills
// with. In the planets frame (frame command id VIEWID::Planets) it shows the groups at
// the planets marked in the planets table.
//
// A double click centres the star map on the first row's destination. Marked
// groups can be dragged onto the star map, the calculators, the simulator's
// panels and the incoming-groups suggestions; those windows live in other
// parts of the program and are reached through the hooks the host sets (a
// missing hook: the window is not a drop target). UI thread only.
#include <QMessageBox>
#include <functional>
#include <memory>
#include <vector>

#include "client/foundation/ViewIds.h"
#include "client/objectviews/GroupCommands.h"
#include "client/objectviews/windows/GroupsTable.h"
#include "client/tables/ObjectTableView.h"

class CGameParts;
class QDialog;
class QMenu;

class CGroupsView : public CObjectTableView, public IModeAccess<S_GROUPSMODEVALUES>, public IFrameMarksListener {
    Q_OBJECT
public:
    // The document outlives the view (null: a view that only shows rows); so do the program's
    // colours the groups' states are shown in (display, null: the built-in ones).
    CGroupsView(CTableCatalog& catalog, CGameParts* document, int32_t tableId = CGroupsTable::kTableId,
                QWidget* parent = nullptr, const CDisplaySettings* display = nullptr);

    // Makes groups views of the document as tabs of a tables container.
    static CViewTablesContainer::ViewFactory Factory(CTableCatalog& catalog, CGameParts* document,
                                                     const CDisplaySettings* display = nullptr);

    // ---- hooks set by whoever hosts the view ------------------------------------------------------
    // The star map centres on a planet ("#" and its number).
    void SetMapSearch(std::function<void(const QString&)> search) { m_mapSearch = std::move(search); }
    // Windows that take dragged groups. kindOf names what a window is (TARGET_NONE
    // for none); for a map, sameDocument and insideMap tell whether it shows this
    // document and whether the point lies in its client area.
    enum ETarget {
        TARGET_NONE = 0,
        TARGET_MAP,
        TARGET_SHIP_CALCULATOR,
        TARGET_SIMULATOR_GROUPS,
        TARGET_SIMULATOR_RELATIONS,
        TARGET_INCOMINGS,
        TARGET_CALCULATOR,
    };
    struct S_GROUPDROP {
        std::function<ETarget(QWidget* window, const QPoint& globalPos, bool& sameDocument, bool& insideMap)> kindOf;
        // The map takes the dragged rows for its send mode; false when none can be sent.
        std::function<bool(QWidget* map, const S_MARKEDROWS& rows)> sendToMap;
        // Any other target takes the groups read from the turn.
        std::function<void(QWidget* window, ETarget kind, const std::vector<DROP::S_DROPGROUP>& groups)> drop;
    };
    void SetGroupDrop(S_GROUPDROP drop) { m_drop = std::move(drop); }
    // The drop targets set so far (a part of the program adds its own to them).
    const S_GROUPDROP& GroupDrop() const { return m_drop; }
    // The view command id of the frame the view lives in (VIEWID::Planets: the planets frame).
    void SetFrameCommandId(int id);

    // The drop answer for a target of that kind.
    static int DropAnswer(ETarget kind, bool sameDocument, bool insideMap);

    // ---- IModeAccess ------------------------------------------------------------------------------
    S_GROUPSMODEVALUES Mode() const override { return FullMode().values; }
    void SetMode(const S_GROUPSMODEVALUES& values) override;
    QStringList RaceNames() const override;
    int FrameCommandId() const override { return m_frameId; }
    CGroupsViewMode FullMode() const { return CGroupsTable::ModeOf(const_cast<CGroupsView*>(this)->State().Mode()); }
    // Replaces the view's mode by a fresh copy without telling the other views.
    void TakeOwnMode(const CGroupsViewMode& mode);

    // ---- group commands ---------------------------------------------------------------------------
    // Where the commands reach the rest of the program (a missing hook: the command does nothing).
    struct S_GROUPHOOKS {
        // The star map takes groups to send (kind 0 through the send dialog, 1 distribute
        // one group, 2 directly) or fleet names; false when it takes none.
        std::function<bool(int kind, const std::vector<DROP::S_DROPGROUP>& groups)> sendOnMap;
        std::function<void(const std::vector<std::u16string>& fleets)> sendFleetsOnMap;
        std::function<void(const std::vector<DROP::S_DROPGROUP>& groups)> shipCalculator;
        // The mail window of the document, with the recipients joined by ";".
        std::function<void(const QString& recipients)> mailTo;
        // The simulator's sides changed (side: the side to show, -1 none; cleared: every side went).
        std::function<void(int side, bool cleared)> simulatorChanged;
        // The program's confirmation flags (bit 0x80: ask before a whole upgrade).
        std::function<uint32_t()> confirmations;
    };
    void SetGroupHooks(S_GROUPHOOKS hooks) { m_hooks = std::move(hooks); }
    // The hooks set so far (a part of the program adds its own to them).
    const S_GROUPHOOKS& GroupHooks() const { return m_hooks; }
    // Runs a dialog modally (tests answer it); true when accepted.
    void SetDialogRunner(std::function<bool(QDialog&)> run) { m_runDialog = std::move(run); }
    // Asks a question (tests answer it).
    using Question = std::function<QMessageBox::StandardButton(const QString& text, QMessageBox::StandardButtons,
                                                               QMessageBox::StandardButton defaultButton)>;
    void SetQuestion(Question ask) { m_ask = std::move(ask); }

    // The marked groups read from the turn of the rows (unreadable ones left out), on the calling thread.
    std::vector<DROP::S_DROPGROUP> CollectMarkedGroups(S_GAMEKEY& key, uint32_t& options);
    // The groups menu with its enabling and the simulator sides submenu, for the
    // marked groups read on the calling thread, or for what the marked groups
    // enable worked out before (CGroupCommands::Conditions).
    bool BuildMenu(QMenu& menu) override;
    void BuildMenu(QMenu& menu, const CGroupCommands::S_CONDITIONS& conditions, uint32_t options, int marked);
    // Runs a command of the menu; answers the order text it added to the turn (empty: none).
    // The first form reads the marked groups on the calling thread.
    std::u16string RunCommand(int command);
    std::u16string RunCommand(int command, const std::vector<DROP::S_DROPGROUP>& groups, const S_GAMEKEY& key,
                              uint32_t options);
    // The context menu: the game's worker reads the marked groups and works out
    // what they enable, and the menu opens at the point once that is here (the
    // UI thread never reads the turn for it, nor walks the groups). A command
    // chosen has the worker read the groups again and runs once they are here;
    // the worker frees them again after the command.
    void OpenMenuAt(const QPoint& globalPos);
    // Called with each context menu before it opens (tests close it again).
    void SetMenuShown(std::function<void(QMenu&)> shown) { m_menuShown = std::move(shown); }
    // In the planets pane mode the view shows the groups at the planets marked in its frame.
    void OnPlanetsMarked(const S_MARKEDROWS& rows) override;

protected:
    void OnRowsContextMenu(const TableRows& marked, const S_GAMEKEY& key, const QPoint& globalPos) override;
    QWidget* CreateModeDialog() override;
    void OnActivateRows(const TableRows& marked, const S_GAMEKEY& key) override;
    bool CanDragRows() const override { return true; }
    int QueryDropTarget(QWidget* target, const QPoint& globalPos) override;
    void DropRows(QWidget* target, const S_MARKEDROWS& rows) override;
    void SaveModeState(S_WINDOWCONTEXT& context) override;
    void RestoreModeState(S_WINDOWCONTEXT& context) override;
    bool OnModeChanged(int32_t tableId, const AUTO::CSmartPtr<IBaseViewMode>& mode) override;

private:
    ETarget TargetOf(QWidget* target, const QPoint& globalPos, bool& sameDocument, bool& insideMap) const;
    // A command chosen from the context menu opened over the groups at links
    // (see OpenMenuAt): the groups are read on the worker, the command runs here.
    void RunMenuCommand(int command, const AUTO::CSmartPtr<CGameDBRegistry>& registry, const S_GAMEKEY& key,
                        const std::shared_ptr<const std::vector<S_STORAGELINK>>& links, uint32_t options);

    int m_frameId = 0;
    std::function<void(const QString&)> m_mapSearch;
    S_GROUPDROP m_drop;
    S_GROUPHOOKS m_hooks;
    std::function<bool(QDialog&)> m_runDialog;
    Question m_ask;
    std::function<void(QMenu&)> m_menuShown;

    std::u16string AddOrders(const S_GAMEKEY& key, const std::u16string& text);
    std::u16string RunDialogCommand(int command, const std::vector<DROP::S_DROPGROUP>& groups, const S_GAMEKEY& key,
                                    uint32_t options);
    void Simulator(int command, const std::vector<DROP::S_DROPGROUP>& groups);
};
