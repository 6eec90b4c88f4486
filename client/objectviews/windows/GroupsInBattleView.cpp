/*
 * Shows the groups of one battle as a table whose mode record names the battle and holds the
 * display flags. ShowBattle changes the battle for this view alone, while the two flag setters
 * publish a record that reaches the tables through OnModeChanged, where the view merges the new
 * flags with the battle it already shows. Once the view is built, a change of mode stores a new
 * record first and asks for a refill after. Marked rows go out two ways: to listeners in the
 * frame, and on command to the ship calculator.
 */
#include "client/objectviews/windows/GroupsInBattleView.h"

#include <QMenu>

#include "client/document/DocumentGameData.h"
#include "client/document/GameParts.h"
#include "client/objectviews/ObjectViewStrings.h"
#include "client/objectviews/windows/GroupsInBattleModeDialog.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/widgets/BaseFrame.h"
#include "client/widgets/WindowContext.h"

CGroupsInBattleView::CGroupsInBattleView(CTableCatalog& catalog, CGameParts* document, int32_t tableId, QWidget* parent)
    : CObjectTableView(catalog, document, tableId, CGroupsInBattleTable::FillRoutine(), parent) {
    CGroupsInBattleTable::InstallDefaultColumns(catalog, tableId);
    // The table measured its widths on the set it found, which the defaults may have replaced.
    Layout().Widths().clear();
    Layout().SyncWidths(State().Header());
    State().SetMode(CGroupsInBattleTable::MakeMode({}));
}

CGroupsInBattleMode CGroupsInBattleView::Mode() const {
    // State() is called on a non-const view, so the const is cast away. The caller gets a copy of
    // the record, and changing that copy leaves the view's mode as it was.
    return CGroupsInBattleTable::ModeOf(const_cast<CGroupsInBattleView*>(this)->State().Mode());
}

void CGroupsInBattleView::ShowBattle(const S_GAMEKEY& key, const S_STORAGELINK& battle) {
    CGroupsInBattleMode mode = Mode();
    mode.battleKey = key;
    mode.battle = battle;
    // A new record, this view's own: a running fill keeps the battle it started with.
    State().SetMode(CGroupsInBattleTable::MakeMode(mode));
    RequestRefill();
}

void CGroupsInBattleView::Broadcast(const CGroupsInBattleMode& mode) {
    PublishMode(CGroupsInBattleTable::MakeMode(mode));
}

void CGroupsInBattleView::SetColorOtherRaces(bool on) {
    CGroupsInBattleMode mode = Mode();
    mode.colorOtherRaces = on;
    Broadcast(mode);
}

void CGroupsInBattleView::SetGroupTotals(bool on) {
    CGroupsInBattleMode mode = Mode();
    mode.groupTotals = on;
    Broadcast(mode);
}

bool CGroupsInBattleView::OnModeChanged(int32_t tableId, const AUTO::CSmartPtr<IBaseViewMode>& mode) {
    const auto* record = dynamic_cast<const CGroupsInBattleMode*>(mode.Get());
    // A record of another kind, or one for another table id, is answered with false and changes
    // nothing.
    if (tableId != TableId() || !record) return false;
    // Each table keeps the battle it shows.
    CGroupsInBattleMode mine = *record;
    const CGroupsInBattleMode own = Mode();
    mine.battleKey = own.battleKey;
    mine.battle = own.battle;
    State().SetMode(CGroupsInBattleTable::MakeMode(mine));
    RequestRefill();
    return true;
}

QWidget* CGroupsInBattleView::CreateModeDialog() { return new CGroupsInBattleModeDialog(this); }

void CGroupsInBattleView::SaveModeState(S_WINDOWCONTEXT& context) { CGroupsInBattleTable::SaveMode(Mode(), context); }

void CGroupsInBattleView::RestoreModeState(S_WINDOWCONTEXT& context) {
    // Starts from the present mode, so a field that RestoreMode does not write keeps its value.
    CGroupsInBattleMode mode = Mode();
    CGroupsInBattleTable::RestoreMode(context, mode);
    State().SetMode(CGroupsInBattleTable::MakeMode(mode));
    RequestRefill();
}

void CGroupsInBattleView::UpdateStatusLine() {
    const CGroupsInBattleMode mode = Mode();
    S_BATTLEMARKS marks{MarkedRows(), mode.battleKey, mode.battle};
    // Page -1 stands for no battle. Listeners hear of marks only while a row is marked, so
    // clearing the last mark sends them nothing.
    if (!marks.rows.empty() && mode.battle.page != -1)
        TellFrame<IBattleMarksListener>([&marks](auto& window) { window.OnBattleGroupsMarked(marks); });
    // The status line follows the marks also when none is left.
    CTableView::UpdateStatusLine();
}

bool CGroupsInBattleView::BuildMenu(QMenu& menu) {
    AddCommand(menu, kCmdShipCalculator, !MarkedRows().empty() && m_shipCalculator);
    Filters().AppendManualFilterCommands(menu);
    return true;
}

void CGroupsInBattleView::RunMenuCommand(int command) {
    if (command == kCmdShipCalculator) OpenInShipCalculator();
}

bool CGroupsInBattleView::OpenInShipCalculator() {
    const TableRows marked = MarkedRows();
    if (marked.empty() || !m_document || !m_shipCalculator) return false;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    if (!registry) return false;
    AUTO::CSmartPtr<CGameDB> db = registry->Find(Mode().battleKey);
    if (!db) return false;
    std::vector<DROP::S_DROPSHIPTYPE> types(1);
    {
        // The lock covers the read alone. The calculator is called after the release, with a
        // copied type, so it may take its time.
        CObjectLock<CGameDB> lock(db.Get());
        CTurnReader(*db).GetShipType(static_cast<const S_STORAGELINK&>(*marked.front()), types.front());
    }
    m_shipCalculator(types);
    return true;
}
