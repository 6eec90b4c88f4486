/*
 * Shows the groups table in a window and turns what the user does with marked rows into orders,
 * map sends, simulator sides and mode changes. The context menu reads the marked groups on the
 * document's worker and comes back to the windows' thread to show itself and to run the chosen
 * command. Commands meet in the RunCommand that takes groups, which posts lines through AddOrders,
 * opens dialogs through RunDialogCommand and leaves the simulator to Simulator. A mode change
 * makes a new record, either published to the document's tables or kept by this view. Dialogs,
 * questions and drop targets go through callbacks installed from outside.
 */
#include "client/objectviews/windows/GroupsView.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <list>
#include <memory>

#include "client/document/DocumentData.h"
#include "client/document/DocumentGameData.h"
#include "client/document/DocumentOrders.h"
#include "client/document/DocumentRefresh.h"
#include "client/document/GameParts.h"
#include "client/foundation/StringIds.h"
#include "client/objectviews/CurrentTurnRaces.h"
#include "client/objectviews/ObjectViewStrings.h"
#include "client/objectviews/windows/SimulatorSidesMenu.h"
#include "client/objectviews/windows/TypeRenameDlg.h"
#include "client/orders/windows/CargoDialogs.h"
#include "client/orders/windows/FleetManipulations.h"
#include "client/orders/windows/GroupDialogs.h"
#include "client/orders/windows/GroupUpgrade.h"
#include "client/orders/windows/GroupsDistributor.h"
#include "client/records/SimulatorSide.h"
#include "client/tables/GroupsModeDialog.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/readers/TurnReader.h"

CGroupsView::CGroupsView(CTableCatalog& catalog, CGameParts* document, int32_t tableId, QWidget* parent,
                         const CDisplaySettings* display)
    : CObjectTableView(catalog, document, tableId, CGroupsTable::FillRoutine(display), parent) {
    CGroupsTable::InstallDefaultColumns(catalog, tableId);
    // The table measured its widths on the set it found, which the defaults may have replaced.
    Layout().Widths().clear();
    Layout().SyncWidths(State().Header());
    // Sorting and the value filters take effect through the document's view pass.
    ConnectToDocument(*this, document);
    State().SetMode(CGroupsTable::MakeMode({}));
}

CViewTablesContainer::ViewFactory CGroupsView::Factory(CTableCatalog& catalog, CGameParts* document,
                                                       const CDisplaySettings* display) {
    // The factory holds the catalog by reference and the other two as plain pointers, so all three
    // must outlive it. The view id it is called with becomes the table id.
    return [&catalog, document, display](int viewId, QWidget* parent) -> QWidget* {
        return new CGroupsView(catalog, document, viewId, parent, display);
    };
}

// Whether the view is the planets pane follows from the frame id alone. The pane lists groups by
// the planets marked in its frame, so the selection filter is switched off there. The mode goes to
// this view only, and no refill is asked for here.
void CGroupsView::SetFrameCommandId(int id) {
    m_frameId = id;
    CGroupsViewMode mode = FullMode();
    mode.planetsPaneMode = id == CGroupsTable::kPlanetsFrameId;
    if (mode.planetsPaneMode) mode.values.filterBySelection = false;
    TakeOwnMode(mode);
}

// ---- the mode ------------------------------------------------------------------------------------

void CGroupsView::TakeOwnMode(const CGroupsViewMode& mode) { State().SetMode(CGroupsTable::MakeMode(mode)); }

void CGroupsView::SetMode(const S_GROUPSMODEVALUES& values) {
    // Starts from the full mode so that the published record still says whether it comes from a
    // planets pane; OnModeChanged needs that to decide what to merge.
    CGroupsViewMode mode = FullMode();
    mode.values = values;
    // A new record: a fill may still be reading the old one.
    PublishMode(CGroupsTable::MakeMode(mode));
}

bool CGroupsView::OnModeChanged(int32_t tableId, const AUTO::CSmartPtr<IBaseViewMode>& mode) {
    const auto* record = dynamic_cast<const CGroupsViewMode*>(mode.Get());
    if (tableId != TableId() || !record) return false;
    // The planets pane keeps its own planets and pane flag.
    const CGroupsViewMode own = FullMode();
    // Tables with the same id can differ in the pane flag. If they do, the values are taken over
    // and the flag and planets stay this view's own; if not, the published record is shared as it
    // is, which works because records are not changed in place.
    if (own.planetsPaneMode != record->planetsPaneMode) {
        CGroupsViewMode mine = *record;
        mine.planetsPaneMode = own.planetsPaneMode;
        mine.planets = own.planets;
        // Without this, a selection filter switched on in an ordinary groups table would be
        // carried into the pane's values.
        if (mine.planetsPaneMode) mine.values.filterBySelection = false;
        TakeOwnMode(mine);
    } else {
        State().SetMode(mode);
    }
    RequestRefill();
    return true;
}

QStringList CGroupsView::RaceNames() const { return CurrentTurnRaceNames(m_document); }

QWidget* CGroupsView::CreateModeDialog() { return new CGroupsModeDialog(this, this); }

void CGroupsView::SaveModeState(S_WINDOWCONTEXT& context) { CGroupsTable::SaveMode(Mode(), context, TableSettings()); }

void CGroupsView::RestoreModeState(S_WINDOWCONTEXT& context) {
    // Starts from the defaults, not from the present mode. The pane flag comes from m_frameId, so
    // the frame id has to be set before the state is restored, and the marked planets, which are
    // not stored, are taken from the mode in use.
    CGroupsViewMode mode;
    mode.values = CGroupsTable::RestoreMode(context, TableSettings());
    mode.planetsPaneMode = m_frameId == CGroupsTable::kPlanetsFrameId;
    if (mode.planetsPaneMode) {
        mode.values.filterBySelection = false;
        mode.planets = FullMode().planets;
    }
    TakeOwnMode(mode);
    RequestRefill();
}

void CGroupsView::OnPlanetsMarked(const S_MARKEDROWS& rows) {
    CGroupsViewMode mode = FullMode();
    // Outside the planets pane marked planets have no bearing on the rows, so neither the mode nor
    // the table is touched.
    if (!mode.planetsPaneMode) return;
    mode.planets = rows;
    TakeOwnMode(mode);
    RequestRefill();
}

// ---- rows out of the view ---------------------------------------------------------------------------

void CGroupsView::OnActivateRows(const TableRows& marked, const S_GAMEKEY&) {
    if (marked.empty()) return;
    // Only the first marked row is looked up. A row without a destination number gives an empty
    // text and starts no search.
    const QString text = CGroupsTable::MapSearchText(State().Header(), marked.front());
    if (!text.isEmpty() && m_mapSearch) m_mapSearch(text);
}

// Turns a kind of target into the answer for the drag. A map takes rows from its own document
// only, since it receives links into the turn and not the groups themselves. The answer -1 says
// that the kind is not handled here, and QueryDropTarget then asks the base class.
int CGroupsView::DropAnswer(ETarget kind, bool sameDocument, bool insideMap) {
    switch (kind) {
        case TARGET_MAP:
            if (!sameDocument) return DROP_REFUSED;
            // Inside the map the rows go over at once and the map carries on with its send mode.
            return insideMap ? DROP_AT_ONCE : DROP_ON_RELEASE;
        case TARGET_SIMULATOR_RELATIONS:
            return DROP_ON_RELEASE_ALT;
        case TARGET_SHIP_CALCULATOR:
        case TARGET_SIMULATOR_GROUPS:
        case TARGET_INCOMINGS:
        case TARGET_CALCULATOR:
            return DROP_ON_RELEASE;
        default:
            return -1;
    }
}

CGroupsView::ETarget CGroupsView::TargetOf(QWidget* target, const QPoint& globalPos, bool& sameDocument,
                                           bool& insideMap) const {
    // Cleared first, so the caller has defined values when the target is refused on the next line.
    // The view is no target for its own rows.
    sameDocument = insideMap = false;
    if (!m_drop.kindOf || !target || target == this) return TARGET_NONE;
    return m_drop.kindOf(target, globalPos, sameDocument, insideMap);
}

int CGroupsView::QueryDropTarget(QWidget* target, const QPoint& globalPos) {
    bool same = false, inside = false;
    // The target first: it tells whether the window is of this game and whether the point is inside the map.
    const ETarget kind = TargetOf(target, globalPos, same, inside);
    const int answer = DropAnswer(kind, same, inside);
    return answer >= 0 ? answer : CTableView::QueryDropTarget(target, globalPos);
}

void CGroupsView::DropRows(QWidget* target, const S_MARKEDROWS& rows) {
    if (rows.rows.empty()) return;
    bool same = false, inside = false;
    // The target is asked for again at the cursor's present place; nothing is kept from the
    // queries made during the drag.
    const ETarget kind = TargetOf(target, QCursor::pos(), same, inside);
    if (kind == TARGET_NONE) return;
    // The map gets the marked rows themselves. The other targets get full group records, which
    // have to be read from the turn first.
    if (kind == TARGET_MAP) {
        if (!m_drop.sendToMap || !m_drop.sendToMap(target, rows)) QApplication::beep();
        return;
    }
    if (!m_document || !m_drop.drop) return;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    const std::vector<DROP::S_DROPGROUP> groups =
        CGroupsTable::ReadGroups(registry.Get(), rows.key, LinksOf(rows.rows));
    // Groups that cannot be read are left out, and if none remains the target is not called.
    if (!groups.empty()) m_drop.drop(target, kind, groups);
}

// ---- group commands ---------------------------------------------------------------------------------

namespace {
using C = CGroupCommands;
constexpr uint32_t kConfirmUpgradeAll = 0x80;

std::list<DROP::S_DROPGROUP> AsList(const std::vector<DROP::S_DROPGROUP>& groups) {
    return std::list<DROP::S_DROPGROUP>(groups.begin(), groups.end());
}
}  // namespace

// key and options are results too, and both are set on every path: without a document or registry
// the options are 0 and the list is empty. The groups are read on the calling thread, unlike in
// OpenMenuAt.
std::vector<DROP::S_DROPGROUP> CGroupsView::CollectMarkedGroups(S_GAMEKEY& key, uint32_t& options) {
    key = Key();
    options = 0;
    if (!m_document) return {};
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    if (!registry) return {};
    options = registry->GetOptions();
    return CGroupsTable::ReadGroups(registry.Get(), key, MarkedLinks());
}

// The answer is the text handed to PostOrders, and empty if there was no text or no document.
// RunCommand passes it up, so its caller can see which lines a command produced.
std::u16string CGroupsView::AddOrders(const S_GAMEKEY& key, const std::u16string& text) {
    if (text.empty() || !m_document) return {};
    m_document->Orders().PostOrders(key, text);
    return text;
}

bool CGroupsView::BuildMenu(QMenu& menu) {
    S_GAMEKEY key;
    uint32_t options = 0;
    const std::vector<DROP::S_DROPGROUP> groups = CollectMarkedGroups(key, options);
    BuildMenu(menu, C::Conditions(groups, key.raceName), options, int(MarkedRows().size()));
    return true;
}

void CGroupsView::BuildMenu(QMenu& menu, const C::S_CONDITIONS& conditions, uint32_t options, int marked) {
    // Enabling is worked out once for the whole menu from the count of marks, the conditions of
    // the groups and the game options; add looks each command up in it.
    const std::map<int, bool> enabled = C::Enabling(marked, conditions, options);
    auto add = [&](QMenu& to, int id) { AddCommand(to, id, enabled); };
    for (int id : {C::CMD_SEND, C::CMD_SEND_DIRECTLY, C::CMD_DISTRIBUTE_ON_MAP, C::CMD_SEND_FLEETS}) add(menu, id);
    menu.addSeparator();
    for (int id : {C::CMD_LOAD, C::CMD_UNLOAD, C::CMD_UNLOAD_TOKEN, C::CMD_UNLOAD_TOKEN_COLONISTS}) add(menu, id);
    menu.addSeparator();
    for (int id : {C::CMD_UPGRADE, C::CMD_UPGRADE_CHEAPEST, C::CMD_BREAK, C::CMD_KILL, C::CMD_GIFT, C::CMD_FLEETS,
                   C::CMD_RENAME_TYPES, C::CMD_DISTRIBUTE})
        add(menu, id);
    menu.addSeparator();
    AddSimulatorSidesMenu(menu, m_document, C::CMD_FIRST_SIDE, marked > 0);
    add(menu, C::CMD_SIMULATOR_BY_RACE);
    add(menu, C::CMD_CLEAR_SIMULATOR);
    add(menu, C::CMD_SHIP_CALCULATOR);
    add(menu, C::CMD_MAIL);
    menu.addSeparator();
    for (int id : {C::CMD_TOTALS, C::CMD_BY_SELECTION}) {
        add(menu, id);
        // The entry just added is the last one in the menu, so nothing may be added between the
        // two lines.
        QAction* action = menu.actions().back();
        action->setCheckable(true);
        // The two ticks run opposite ways: totals is ticked while on, the selection command while
        // its filter is off.
        action->setChecked(id == C::CMD_TOTALS ? Mode().groupTotals : !Mode().filterBySelection);
    }
    Filters().AppendManualFilterCommands(menu);
}

void CGroupsView::OnRowsContextMenu(const TableRows&, const S_GAMEKEY&, const QPoint& globalPos) {
    OpenMenuAt(globalPos);
}

void CGroupsView::OpenMenuAt(const QPoint& globalPos) {
    const S_GAMEKEY key = Key();
    // Key and links are fixed now, so marks that change while the worker reads do not alter what
    // the menu acts on. The shared constant list travels through the closures without being
    // copied.
    auto links = std::make_shared<const std::vector<S_STORAGELINK>>(MarkedLinks());
    // What the marked groups enable, worked out as they are read one by one:
    // the groups themselves are not kept while the menu is open (tens of
    // thousands of them, with their planets and texts, are over ten megabytes).
    struct S_MENUREAD {
        C::S_CONDITIONS conditions;
        uint32_t options = 0;
        int marked = 0;
    };
    // The view may be closed before the worker's answer arrives, so the closures hold this guarded
    // pointer and test it on the windows' thread.
    QPointer<CGroupsView> self(this);
    AUTO::CSmartPtr<CGameDBRegistry> registry;
    if (m_document) registry = m_document->GameData().Registry();
    // Runs on the windows' thread, either at once or with the worker's answer. It passes the saved
    // key and links on to RunMenuCommand, so the command gets the groups the menu was built for,
    // not those marked by then.
    auto show = [self, key, globalPos, links, registry](const S_MENUREAD& read) {
        if (!self) return;
        QMenu menu(self);
        self->BuildMenu(menu, read.conditions, read.options, read.marked);
        if (self->m_menuShown) self->m_menuShown(menu);
        QAction* chosen = menu.exec(globalPos);
        if (self && chosen && chosen->data().isValid())
            self->RunMenuCommand(chosen->data().toInt(), registry, key, links, read.options);
    };
    // With no registry there is nothing to read. The menu still opens at once, with the conditions
    // of an empty list and the true count of marks.
    if (!registry) {
        S_MENUREAD none;
        none.conditions = C::Conditions({}, key.raceName);
        none.marked = int(links->size());
        show(none);
        return;
    }
    // The job runs on the worker and must not touch the view. The function it returns runs on the
    // windows' thread, and only the conditions, the options and the count cross over.
    m_document->Refresh().RunOnWorker([registry, key, links, show]() -> std::function<void()> {
        S_MENUREAD read;
        CGroupsTable::ForEachGroup(registry.Get(), key, *links, [&](DROP::S_DROPGROUP&& g) {
            C::AddToConditions(read.conditions, g, key.raceName);
        });
        read.options = registry->GetOptions();
        read.marked = int(links->size());
        return [show, read] { show(read); };
    });
}

void CGroupsView::RunMenuCommand(int command, const AUTO::CSmartPtr<CGameDBRegistry>& registry, const S_GAMEKEY& key,
                                 const std::shared_ptr<const std::vector<S_STORAGELINK>>& links, uint32_t options) {
    // The mode's and the simulator's clearing commands take no groups.
    if (!registry || !m_document || command == C::CMD_TOTALS || command == C::CMD_BY_SELECTION ||
        command == C::CMD_CLEAR_SIMULATOR) {
        // Also the way taken without a registry or document: the command then runs with no groups
        // and has to cope with an empty list.
        RunCommand(command, {}, key, options);
        return;
    }
    // The groups the menu was opened over, read on the worker as the menu's
    // conditions were; the command runs on this thread once they are here.
    QPointer<CGroupsView> self(this);
    const bool queued =
        m_document->Refresh().RunOnWorker([registry, key, links, command, options, self]() -> std::function<void()> {
            // Shared, because the closure that carries the list has to be copyable for
            // std::function; only the pointer is copied, not the groups.
            auto groups =
                std::make_shared<std::vector<DROP::S_DROPGROUP>>(CGroupsTable::ReadGroups(registry.Get(), key, *links));
            // mutable, because the list is moved out of the closure further down.
            return [groups, command, key, options, self]() mutable {
                if (!self) return;
                // A command may open a dialog and run for as long as the user leaves it open, so
                // self is tested again afterwards.
                self->RunCommand(command, *groups, key, options);
                // Tens of thousands of groups, with their texts, take milliseconds to free: the
                // worker lets go of them (the view and its document are gone: here).
                if (!self || !self->m_document) return;
                self->m_document->Refresh().RunOnWorker([held = std::move(groups)]() mutable -> std::function<void()> {
                    held.reset();
                    return {};
                });
            };
        });
    // No worker to take it (the game's windows are closing): read here.
    if (!queued) RunCommand(command, CGroupsTable::ReadGroups(registry.Get(), key, *links), key, options);
}

// For callers without a menu: the groups are those marked now, read on this thread. The three
// commands that need no groups skip the reading, which can be long with many marks.
std::u16string CGroupsView::RunCommand(int command) {
    S_GAMEKEY key;
    uint32_t options = 0;
    std::vector<DROP::S_DROPGROUP> groups;
    if (command != C::CMD_TOTALS && command != C::CMD_BY_SELECTION && command != C::CMD_CLEAR_SIMULATOR)
        groups = CollectMarkedGroups(key, options);
    else
        key = Key();
    return RunCommand(command, groups, key, options);
}

// Answers the order lines the command produced, and an empty text if it was cancelled or is a
// command that writes none. The groups are a copy of the turn's records, so a command sees them as
// they were when read.
std::u16string CGroupsView::RunCommand(int command, const std::vector<DROP::S_DROPGROUP>& groups, const S_GAMEKEY& key,
                                       uint32_t options) {
    if (command == C::CMD_TOTALS || command == C::CMD_BY_SELECTION) {
        // The flag is flipped in a copy, and SetMode publishes it, so the other groups tables of
        // the document follow.
        S_GROUPSMODEVALUES v = Mode();
        if (command == C::CMD_TOTALS)
            v.groupTotals = !v.groupTotals;
        else
            v.filterBySelection = !v.filterBySelection;
        SetMode(v);
        return {};
    }
    if (command == C::CMD_CLEAR_SIMULATOR) {
        Simulator(command, {});
        return {};
    }
    switch (command) {
        case C::CMD_SEND:
        case C::CMD_SEND_DIRECTLY:
        case C::CMD_DISTRIBUTE_ON_MAP: {
            // Marked groups that cannot be moved on the map are dropped without a word; the beep
            // comes only if none is left, or if the hook is not installed or refuses.
            const std::vector<DROP::S_DROPGROUP> movable = C::MovableOnMap(groups, key.raceName);
            // The hook's numbers differ from the order of the commands: 0 is send, 1 is
            // distribute, 2 is send directly.
            const int kind = command == C::CMD_SEND ? 0 : command == C::CMD_DISTRIBUTE_ON_MAP ? 1 : 2;
            if (movable.empty() || !m_hooks.sendOnMap || !m_hooks.sendOnMap(kind, movable)) QApplication::beep();
            return {};
        }
        case C::CMD_SEND_FLEETS: {
            const auto fleets = C::FleetNames(groups);
            if (!fleets.empty() && m_hooks.sendFleetsOnMap) m_hooks.sendFleetsOnMap(fleets);
            return {};
        }
        case C::CMD_UNLOAD:
            if (groups.empty()) {
                QApplication::beep();
                return {};
            }
            // Two or more groups are unloaded by lines written at once. A single group gets the
            // dialog, where the user can settle the details.
            if (groups.size() > 1) return AddOrders(key, C::UnloadLines(groups));
            return RunDialogCommand(command, groups, key, options);
        case C::CMD_UNLOAD_TOKEN:
            if (groups.empty()) {
                QApplication::beep();
                return {};
            }
            return AddOrders(key, C::UnloadTokenLines(groups));
        case C::CMD_UNLOAD_TOKEN_COLONISTS:
            return AddOrders(key, C::UnloadTokenColonistsLines(groups));
        case C::CMD_UPGRADE_CHEAPEST: {
            // Without the confirmations hook no confirmation is asked for.
            const bool confirm = m_hooks.confirmations && (m_hooks.confirmations() & kConfirmUpgradeAll);
            // With nothing installed to ask, or an answer other than yes or no, the reply is
            // CANCEL. The result can come back without a text, and then nothing is posted.
            const auto text = C::UpgradeCheapestLines(groups, confirm, [&](int32_t number) {
                const auto answer =
                    m_ask ? m_ask(CStringTable::Format(STRID::UpgradeAllQuestion, {QString::number(number)}),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel)
                          : QMessageBox::Cancel;
                return answer == QMessageBox::Yes ? C::YES : answer == QMessageBox::No ? C::NO : C::CANCEL;
            });
            return text ? AddOrders(key, *text) : std::u16string();
        }
        case C::CMD_KILL:
            // One group goes through the dialog. For more the user is asked once for all of them,
            // three marked groups giving a question with the number 3, and without m_ask nothing
            // is killed.
            if (groups.size() == 1) return RunDialogCommand(command, groups, key, options);
            if (groups.empty() || !m_ask) return {};
            if (m_ask(CStringTable::Format(STRID::KillGroupsQuestion, {QString::number(groups.size())}),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                return {};
            return AddOrders(key, C::KillLines(groups));
        case C::CMD_BREAK:
            // The break dialog works on exactly one group, so none or several give a beep.
            if (groups.size() != 1) {
                QApplication::beep();
                return {};
            }
            return RunDialogCommand(command, groups, key, options);
        // With no groups the loop body is not entered, so front() is not reached on an empty list,
        // and RunDialogCommand answers an empty list with nothing.
        case C::CMD_UPGRADE: {
            // One dialog upgrades groups of one ship type only.
            for (const auto& g : groups)
                if (!(g.shipTypeLink == groups.front().shipTypeLink)) {
                    QApplication::beep();
                    return {};
                }
            return RunDialogCommand(command, groups, key, options);
        }
        case C::CMD_DISTRIBUTE: {
            if (groups.empty() || !m_runDialog || !m_document) return {};
            AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
            AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
            if (!db) return {};
            // Each step runs on the game's worker, where its lines go through the game's
            // order writer before the next step reads the turn; the windows' thread waits for neither.
            CGameParts* document = m_document;
            // Posting alone would leave the lines waiting. The flush brings them into effect
            // before the next step reads the turn, and it is skipped if nothing was posted.
            auto import = [document, key](const std::u16string& text) {
                if (document->Orders().PostOrders(key, text)) document->Orders().FlushOrders();
            };
            std::u16string written;
            for (const auto& group : groups) {
                CGroupsDistributor dialog(group, db, key.raceName, import, this);
                dialog.RunStepsOn([document](CGroupsDistributor::Job job) {
                    return document->Refresh().RunOnWorker(std::move(job));
                });
                const bool done = m_runDialog(dialog);
                // Added before the test below, since steps already carried out have been posted
                // even if the dialog is then left. With three groups and the second dialog
                // refused, the text holds the first group's lines and what the second had written,
                // and the third is not opened.
                written += dialog.Core().Written();
                if (!done) break;
            }
            // Returned without AddOrders: import has posted these lines already, and they would be
            // posted twice.
            return written;
        }
        case C::CMD_LOAD:
        case C::CMD_GIFT:
        case C::CMD_FLEETS:
        case C::CMD_RENAME_TYPES:
            return RunDialogCommand(command, groups, key, options);
        case C::CMD_SHIP_CALCULATOR:
        case C::CMD_SHIP_CALCULATOR_KEY:
            if (m_hooks.shipCalculator) m_hooks.shipCalculator(groups);
            return {};
        case C::CMD_MAIL:
            if (!groups.empty() && m_hooks.mailTo) m_hooks.mailTo(C::MailRecipients(groups));
            return {};
        default:
            if (command == C::CMD_SIMULATOR_BY_RACE || (command >= C::CMD_FIRST_SIDE && command <= C::CMD_LAST_SIDE))
                Simulator(command, groups);
            return {};
    }
}

std::u16string CGroupsView::RunDialogCommand(int command, const std::vector<DROP::S_DROPGROUP>& groups,
                                             const S_GAMEKEY& key, uint32_t options) {
    // Covers the empty list for all cases below, which lets them use groups.front().
    if (groups.empty() || !m_runDialog) return {};
    // text is a function, not a finished text, so the order lines are taken from the dialog after
    // the user has filled it in and accepted it. A refused dialog posts nothing.
    auto run = [&](QDialog& dialog, auto text) -> std::u16string {
        if (!m_runDialog(dialog)) return {};
        return AddOrders(key, text());
    };
    switch (command) {
        case C::CMD_LOAD: {
            // Only the groups able to carry cargo go to the dialog, and if there are none it does
            // not open.
            const auto carriers = C::Carriers(groups);
            if (carriers.empty()) return {};
            CGroupLoad dialog(AsList(carriers), options, this);
            return run(dialog, [&] { return dialog.OrderText().toStdU16String(); });
        }
        case C::CMD_UPGRADE: {
            CGroupUpgrade dialog(AsList(groups), options, this);
            return run(dialog, [&] { return dialog.OrderText().toStdU16String(); });
        }
        case C::CMD_UNLOAD: {
            // Takes the first group alone; RunCommand sends several groups past this dialog.
            CGroupUnload dialog(groups.front(), options, this);
            return run(dialog, [&] { return dialog.OrderText().toStdU16String(); });
        }
        case C::CMD_BREAK:
        case C::CMD_KILL: {
            // One dialog serves both commands, and the flag tells it to kill instead of break.
            // RunCommand lets both through with a single group only.
            CGroupBreak dialog(groups.front(), command == C::CMD_KILL, this);
            return run(dialog, [&] { return dialog.OrderText().toStdU16String(); });
        }
        case C::CMD_GIFT: {
            if (options & GO_GIFTDISABLED) return {};
            // An empty result means the races could not be had, and the dialog is not opened; it
            // needs them to offer a receiver.
            const auto races = C::TurnRaces(m_document->GameData().Registry().Get(), key);
            if (!races) return {};
            CGroupGift dialog(AsList(groups), *races, key.raceName, this);
            return run(dialog, [&] { return dialog.OrderText().toStdU16String(); });
        }
        case C::CMD_FLEETS: {
            const auto fleets = C::FleetsAtGroups(m_document->GameData().Registry().Get(), key, groups);
            if (!fleets) return {};
            CFleetManipulations dialog(AsList(groups), *fleets, options, this);
            return run(dialog, [&] { return dialog.OrderText().toStdU16String(); });
        }
        case C::CMD_RENAME_TYPES: {
            std::vector<DROP::S_DROPSHIPTYPE> marked, all;
            for (const auto& g : groups) {
                bool seen = false;
                // Types are told apart by name, so groups of types A, A, B, A and B give the
                // dialog two types.
                for (const auto& t : marked) seen = seen || t.name == g.shipTypeName;
                if (seen) continue;
                DROP::S_DROPSHIPTYPE type;
                marked.push_back(ShipTypeFromGroup(g, type));
            }
            {
                AUTO::CSmartPtr<CGameDB> db = m_document->GameData().Registry()->Find(key);
                if (!db) return {};
                // Ends with this block, before the dialog opens: otherwise the turn would stay
                // locked for as long as the user is typing.
                CObjectLock<CGameDB> lock(db.Get());
                CTurnReader reader(*db);
                // Lists the types of the report's own race, whatever races the marked groups
                // belong to.
                S_STORAGEITERATOR it = reader.GetFirstShipTypeOfRace(key.raceName);
                // t is made new for each step, so nothing of one type is left in the next. Page -1
                // means the race has no types.
                for (DROP::S_DROPSHIPTYPE t; it.page != -1 && reader.GetNextShipType(it, t); t = DROP::S_DROPSHIPTYPE())
                    all.push_back(t);
            }
            CTypeRename dialog(marked, all, this);
            return run(dialog, [&] { return dialog.OrderText(); });
        }
        default:
            return {};
    }
}

void CGroupsView::Simulator(int command, const std::vector<DROP::S_DROPGROUP>& groups) {
    if (!m_document) return;
    // -1 tells the hook that no single side is to be shown, which is the case after clearing and
    // after sorting the groups by race.
    int shown = -1;
    bool cleared = false;
    {
        auto* locked = m_document->Data().GetSimulatorSides();
        // Guards the sides until the end of the block. The hook is called after it, so a listener
        // can lock the sides itself to read them.
        CObjectLock lock(locked);
        auto& sides = locked->Value();
        if (command == C::CMD_CLEAR_SIMULATOR) {
            sides.clear();
            cleared = true;
        } else {
            // Leaves before the counter and the sides are touched, and the hook is not called.
            if (groups.empty()) return;
            // The document's counter advances, so every group of the simulator keeps a new id.
            int32_t& counter = m_document->Data().SimulatorGroupCounter();
            counter = C::GroupCounter(sides, counter);
            if (command == C::CMD_SIMULATOR_BY_RACE) {
                C::AddBySide(sides, groups, counter);
            } else if (auto id = C::AddToSideAt(sides, command - C::CMD_FIRST_SIDE, groups, counter)) {
                // The side's index is the distance from CMD_FIRST_SIDE, so CMD_FIRST_SIDE + 2
                // means index 2. The id that comes back names the side for the hook to show.
                shown = *id;
            } else {
                // No side took the groups, so there is no change to report.
                return;
            }
        }
    }
    if (m_hooks.simulatorChanged) m_hooks.simulatorChanged(shown, cleared);
}
