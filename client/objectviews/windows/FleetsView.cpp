/*
 * Shows the fleets of a turn as a table and turns commands on the marked rows into order text,
 * simulator groups or map actions. RunCommand is the centre: it checks Enabling, collects the
 * marked fleets as copies from the turn database, builds the lines, and hands them to Post, which
 * alone sends them to the document's orders. Dialogs, questions and the map are reached through
 * callbacks that may be unset, in which case the command does nothing or beeps. The database and
 * the simulator sides are shared, so each is read or changed under its lock.
 */
#include "client/objectviews/windows/FleetsView.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <algorithm>

#include "client/document/DocumentData.h"
#include "client/document/DocumentGameData.h"
#include "client/document/DocumentOrders.h"
#include "client/document/GameParts.h"
#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/objectviews/GroupCommands.h"
#include "client/objectviews/ObjectViewStrings.h"
#include "client/objectviews/windows/SimulatorSidesMenu.h"
#include "client/orders/windows/FleetManipulations.h"
#include "client/orders/windows/GroupDialogs.h"
#include "client/script/TableCatalog.h"
#include "client/tables/ReportRecordsTable.h"
#include "client/tables/TableFill.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"

namespace {

using C = CGroupCommands;
using namespace TABLE_RASTERIZATOR;

constexpr int kPlanetNumberColumn = COLUMNID::PlanetNumber;
// Fleet states that no longer stand for a fleet of the turn.
constexpr int32_t kFleetGone = 6, kFleetMerged = 8;

// Every figure a fleet row holds. id, group, fixed width, hidden, alignment, aggregate, width
constexpr S_BUILTINCOLUMN kColumns[] = {
    {COLUMNID::Race, 0, 0, 0, 0, 0, 90},
    {COLUMNID::Name, 0, 0, 0, 0, 0, 100},
    {COLUMNID::Mass, 0, 0, 0, 1, 1, 60},
    {COLUMNID::Planet, 0, 0, 0, 0, 0, 90},
    {COLUMNID::PlanetNumber, 0, 0, 0, 1, 0, 40},
    {COLUMNID::Source, 0, 0, 0, 0, 0, 90},
    {COLUMNID::OriginNumber, 0, 0, 0, 1, 0, 40},
    {COLUMNID::Range, 0, 0, 0, 1, 0, 60},
    {COLUMNID::Arrival, 0, 0, 0, 1, 0, 50},
    {COLUMNID::FleetSpeedEmpty, 0, 0, 0, 1, 0, 60},
    {COLUMNID::SpeedLoaded, 0, 0, 0, 1, 0, 60},
    {COLUMNID::FleetSpeedFull, 0, 0, 0, 1, 0, 60},
    {COLUMNID::EffectiveAttack, 0, 0, 0, 1, 1, 60},
    {COLUMNID::Status, 0, 0, 0, 2, 0, 80},
};

}  // namespace

// Race by race.
FillRoutine CFleetsView::FillRoutine() {
    // The race list, the position in it and the fleet iterator live here, outside both callbacks,
    // because the first callback prepares them and the second goes on from them at each call. The
    // callbacks capture them by reference and so must not outlive this call.
    return [](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
        std::vector<std::u16string> races;
        size_t race = 0;
        S_STORAGEITERATOR it;
        int32_t turn = 0;
        FillFromDatabase(
            context, params,
            [&](CGameDB& db) {
                CTurnReader reader(db);
                turn = db.GetKey().turn;
                S_STORAGEITERATOR r = reader.GetFirstRace();
                // A fresh record is made for each race, so nothing of the previous one carries
                // over.
                for (DROP::S_DROPRACE d; r.page != -1 && reader.GetNextRace(r, d); d = DROP::S_DROPRACE())
                    races.push_back(d.raceName);
                if (!races.empty()) it = reader.GetFirstFleetOfRace(races[0]);
            },
            [&](CGameDB& db, CTurnRows& rows, const CTableHeader& header, CTableItem& row) {
                // Gives one row per call. When the current race has no more fleets, or had none
                // from the start, the loop moves on to the next race, so races without fleets are
                // passed over within a single call. False ends the table.
                while (race < races.size()) {
                    int32_t state = 0;
                    if (it.page != -1 && rows.GetNextFleetRow(it, row, header, state, turn)) {
                        // Going round again reads the next fleet of the same race, as the iterator
                        // is kept and the race index is unchanged.
                        if (state == kFleetGone || state == kFleetMerged) continue;
                        return true;
                    }
                    if (++race < races.size()) it = CTurnReader(db).GetFirstFleetOfRace(races[race]);
                }
                return false;
            });
    };
}

namespace {

// Keeps the order of the fleets and of the groups within each, which is the order in which the
// lines built from this list come out.
std::vector<DROP::S_DROPGROUP> AllGroups(const std::vector<DROP::S_DROPFLEET>& fleets) {
    std::vector<DROP::S_DROPGROUP> out;
    for (const auto& f : fleets) out.insert(out.end(), f.groups.begin(), f.groups.end());
    return out;
}

std::u16string TakeOut(int32_t group) { return QStringLiteral("B %1\n").arg(group).toStdU16String(); }

float Speed(const DROP::S_DROPGROUP& g) { return CalcShipSpeed(g.shipType, g.group); }
float Defence(const DROP::S_DROPGROUP& g) { return CalcShipDefence(g.shipType, g.group); }

}  // namespace

CFleetsView::CFleetsView(CTableCatalog& catalog, CGameParts* document, int32_t tableId, QWidget* parent)
    : CObjectTableView(catalog, document, tableId, FillRoutine(), parent) {
    // The routine is static and takes the catalog, so default columns can also be installed for a
    // table without a view.
    InstallDefaultColumns(catalog, tableId);
    SetGroupingRowShown(false);
}

void CFleetsView::InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId) {
    catalog.InstallDefaultHeader(tableId, MakeTableColumns(kColumns));
}

// Reads the marked rows afresh from the database at each call. An empty result can mean that
// nothing is marked or that the document, the registry or the turn is not there; callers treat
// these alike. The key is set as soon as the view has data, even if the database is then not
// found.
std::vector<DROP::S_DROPFLEET> CFleetsView::CollectMarkedFleets(S_GAMEKEY& key, uint32_t& options) {
    options = 0;
    if (!m_document || !State().ViewData()) return {};
    key = State().ViewData()->key;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    if (!registry) return {};
    options = registry->GetOptions();
    AUTO::CSmartPtr<CGameDB> db = registry->Find(key);
    if (!db) return {};
    std::vector<DROP::S_DROPFLEET> fleets;
    // Held over the whole loop, so all fleets come from one state of the turn. They are copied
    // out, and callers work on them after the lock is gone.
    CObjectLock<CGameDB> lock(db.Get());
    CTurnReader reader(*db);
    for (const TableRow& row : State().Rows()) {
        if (!row || !row->m_selected) continue;
        // A row is itself the storage link of its fleet, and page and slot are enough to read the
        // record again.
        const S_STORAGELINK& link = *row;
        S_STORAGEITERATOR it;
        it.page = link.page;
        it.slot = link.slot;
        DROP::S_DROPFLEET fleet;
        // A fleet that cannot be read is left out, so the result may be shorter than the marking.
        if (reader.GetFleet(it, fleet)) fleets.push_back(std::move(fleet));
    }
    return fleets;
}

// Builds the lines without touching the document. The limit matters only for the slower and weak
// commands; for the others the caller leaves it out.
std::u16string CFleetsView::TakeOutLines(int command, const std::vector<DROP::S_DROPFLEET>& fleets, float limit) {
    std::u16string text;
    switch (command) {
        case CMD_TAKE_OUT_SLOWEST:
            for (const auto& f : fleets) {
                const DROP::S_DROPGROUP* slowest = nullptr;
                // The comparison is strict, so the first of equally slow groups is taken: speeds
                // 20, 15, 15 give the second group. Each fleet loses one group per run, and a
                // fleet without groups gives no line.
                for (const auto& g : f.groups)
                    if (!slowest || Speed(g) < Speed(*slowest)) slowest = &g;
                if (slowest) text += TakeOut(slowest->group.number);
            }
            break;
        case CMD_TAKE_OUT_WEAK: {
            std::vector<DROP::S_DROPGROUP> groups = AllGroups(fleets);
            // Sorted over all fleets together, weakest first, with ties left in fleet order. The
            // sort decides only the order of the lines, not which groups are taken.
            std::stable_sort(groups.begin(), groups.end(),
                             [](const auto& a, const auto& b) { return Defence(a) < Defence(b); });
            // Groups of defence 0 are passed over. With a limit of 10, defences 0, 12, 7 and 4
            // give lines for 4 and then 7.
            for (const auto& g : groups)
                if (Defence(g) > 0 && Defence(g) < limit) text += TakeOut(g.group.number);
            break;
        }
        default:
            for (const auto& f : fleets)
                for (const auto& g : f.groups) {
                    const S_SHIPTYPERECORD& t = g.shipType;
                    bool out = false;
                    switch (command) {
                        case CMD_TAKE_OUT_SLOWER:
                            out = Speed(g) < limit;
                            break;
                        case CMD_TAKE_OUT_UNARMED:
                            // Either missing part makes the ship unarmed: guns of no strength
                            // count as little as no guns.
                            out = t.armament < 1 || t.weapons < 1;
                            break;
                        case CMD_TAKE_OUT_UNSHIELDED:
                            out = t.shields < 1;
                            break;
                        case CMD_TAKE_OUT_CARGO:
                            // Weighs the hold against the gun block, which is half of guns plus
                            // one times their strength. Cargo 4 with one gun of 2 gives 5 > 2, so
                            // the group goes; cargo 1 with three guns of 5 gives 2 > 10, so it
                            // stays.
                            out = t.cargo + 1 > (t.armament + 1) * t.weapons * 0.5f;
                            break;
                        case CMD_DISSOLVE:
                            out = true;
                            break;
                        default:
                            break;
                    }
                    if (out) text += TakeOut(g.group.number);
                }
    }
    return text;
}

std::u16string CFleetsView::UpgradeStepLines(const std::vector<DROP::S_DROPFLEET>& fleets) {
    // No question is asked, so groups that have nothing left to raise get the whole upgrade
    // without a prompt.
    const auto text = C::UpgradeCheapestLines(AllGroups(fleets), false, [](int32_t) { return C::YES; });
    return text ? *text : std::u16string();
}

// Holds only the commands that have conditions; the commands for taking groups out are absent from
// it, and RunCommand lets absent ones through.
std::map<int, bool> CFleetsView::Enabling() {
    S_GAMEKEY key;
    uint32_t options = 0;
    const std::vector<DROP::S_DROPFLEET> fleets = CollectMarkedFleets(key, options);
    const bool any = !fleets.empty();
    // The flags start true and any one group can turn them off. With no fleets the last three
    // would stay true, but own starts from any, and since each result includes own, all come out
    // disabled.
    bool own = any, movable = true, docked = true, upgradable = true;
    for (const auto& f : fleets) {
        own = own && f.owner.raceName == key.raceName;
        for (const auto& g : f.groups) {
            // A launched group can still be sent or given away but no longer destroyed or
            // upgraded, so a single one among the marked fleets disables the latter two for all of
            // them.
            movable = movable && (g.group.state == GS_INORBIT || g.group.state == GS_LAUNCHED);
            docked = docked && g.group.state == GS_INORBIT;
            // Being in orbit is not enough here: the planet must belong to the group's own race.
            upgradable = upgradable && g.group.state == GS_INORBIT && g.planet.owner == g.owner.raceLink;
        }
    }
    return {{CMD_MANIPULATE, own},
            {CMD_SEND_ON_MAP, own && movable},
            {CMD_DESTROY, own && docked},
            {CMD_UPGRADE_STEP, own && upgradable},
            {CMD_GIFT, own && movable}};
}

bool CFleetsView::BuildMenu(QMenu& menu) {
    const std::map<int, bool> enabled = Enabling();
    auto add = [&](int id) { AddCommand(menu, id, enabled); };
    for (int id : {CMD_MANIPULATE, CMD_SEND_ON_MAP}) add(id);
    menu.addSeparator();
    for (int id : {CMD_TAKE_OUT_SLOWER, CMD_TAKE_OUT_UNARMED, CMD_TAKE_OUT_UNSHIELDED, CMD_TAKE_OUT_WEAK,
                   CMD_TAKE_OUT_CARGO, CMD_TAKE_OUT_SLOWEST, CMD_DISSOLVE})
        add(id);
    menu.addSeparator();
    for (int id : {CMD_DESTROY, CMD_UPGRADE_STEP, CMD_GIFT}) add(id);
    menu.addSeparator();
    // The simulator takes fleets of any race, so it asks only for marked rows and not for the
    // conditions in the map.
    const bool marked = !MarkedRows().empty();
    AddSimulatorSidesMenu(menu, m_document, CMD_FIRST_SIDE, marked)->setEnabled(marked);
    AddCommand(menu, CMD_SIMULATOR_BY_RACE, marked);
    // Clearing works on all sides at once, so it needs a document but no marked row.
    AddCommand(menu, CMD_CLEAR_SIMULATOR, m_document != nullptr);
    Filters().AppendManualFilterCommands(menu);
    return true;
}

// Either empties the sides or adds the groups of the fleets. Ways out that change nothing return
// early, so the document is not marked as modified and the callback is not called.
void CFleetsView::Simulator(int command, const std::vector<DROP::S_DROPFLEET>& fleets) {
    if (!m_document) return;
    // Stays -1 unless the groups went to one chosen side; a spread by race and a clearing have no
    // single side to report.
    int shown = -1;
    bool cleared = false;
    {
        auto* locked = m_document->Data().GetSimulatorSides();
        CObjectLock lock(locked);
        auto& sides = locked->Value();
        // Comes before the test for groups, since clearing must work with no fleet marked.
        if (command == CMD_CLEAR_SIMULATOR) {
            sides.clear();
            cleared = true;
        } else {
            const std::vector<DROP::S_DROPGROUP> groups = AllGroups(fleets);
            if (groups.empty()) return;
            // Ids come from the document's counter, so no two groups of the simulator share one.
            int32_t& counter = m_document->Data().SimulatorGroupCounter();
            // The counter is a reference into the document, so the next run goes on from the value
            // stored here.
            counter = C::GroupCounter(sides, counter);
            if (command == CMD_SIMULATOR_BY_RACE) {
                C::AddBySide(sides, groups, counter);
            } else if (auto id = C::AddToSideAt(sides, command - CMD_FIRST_SIDE, groups, counter)) {
                shown = *id;
            } else {
                return;
            }
        }
    }
    // The block above has ended and released the lock on the sides, so the callback does not run
    // under it.
    m_document->SetModifiedFlag();
    if (m_simulatorChanged) m_simulatorChanged(shown, cleared);
}

void CFleetsView::OnActivateRows(const TableRows& marked, const S_GAMEKEY&) {
    // Only the first marked row counts, even when several are marked.
    if (marked.empty() || !marked.front() || !m_mapSearch) return;
    // The number of the fleet's planet: the map centres there.
    const std::u16string number = CellTextOfColumn(State().Header(), *marked.front(), kPlanetNumberColumn);
    if (!number.empty()) m_mapSearch(QStringLiteral("#") + QString::fromStdU16String(number));
}

// Asks the map callback first. A target it recognises but does not report as the same is refused;
// one that is the same gives DROP_AT_ONCE when the point is inside and DROP_ON_RELEASE otherwise.
// Other targets get the base table's answer.
int CFleetsView::QueryDropTarget(QWidget* target, const QPoint& globalPos) {
    bool same = false, inside = false;
    if (target && target != this && m_mapTarget && m_mapTarget(target, globalPos, same, inside))
        return !same ? DROP_REFUSED : inside ? DROP_AT_ONCE : DROP_ON_RELEASE;
    return CTableView::QueryDropTarget(target, globalPos);
}

void CFleetsView::DropRows(QWidget* target, const S_MARKEDROWS&) {
    bool same = false, inside = false;
    if (target && m_mapTarget && m_mapTarget(target, QCursor::pos(), same, inside) && inside) QApplication::beep();
}

// Answers the text that was really posted. An empty answer means that nothing went out, either
// because there were no lines or because the orders did not take them.
std::u16string CFleetsView::Post(const S_GAMEKEY& key, const std::u16string& text) {
    if (text.empty() || !m_document || !m_document->Orders().PostOrders(key, text)) return {};
    return text;
}

std::u16string CFleetsView::RunCommand(int command) {
    const std::map<int, bool> enabled = Enabling();
    // The command may come from elsewhere than the menu, so the state is checked again at the time
    // of running. A command not found in the map is allowed.
    if (auto it = enabled.find(command); it != enabled.end() && !it->second) {
        QApplication::beep();
        return {};
    }
    S_GAMEKEY key;
    uint32_t options = 0;
    const std::vector<DROP::S_DROPFLEET> fleets = CollectMarkedFleets(key, options);
    switch (command) {
        case CMD_TAKE_OUT_UNARMED:
        case CMD_TAKE_OUT_UNSHIELDED:
        case CMD_TAKE_OUT_CARGO:
        case CMD_TAKE_OUT_SLOWEST:
        case CMD_DISSOLVE:
            return Post(key, TakeOutLines(command, fleets));
        case CMD_TAKE_OUT_SLOWER:
        case CMD_TAKE_OUT_WEAK: {
            const bool speed = command == CMD_TAKE_OUT_SLOWER;
            float highest = 0;
            // The highest value among the marked groups is passed along with the question; it
            // stays 0 when there are none.
            for (const auto& g : AllGroups(fleets)) highest = std::max(highest, speed ? Speed(g) : Defence(g));
            if (!m_askNumber) return {};
            const std::optional<float> limit = m_askNumber(speed ? COLUMNID::Speed : COLUMNID::Defence, highest);
            // No number means the question was cancelled. After an answer the fleets are collected
            // again, which also renews the key that Post is given, so lines and key belong to the
            // same turn.
            if (!limit) return {};
            // The turn may have changed while the question was open.
            return Post(key, TakeOutLines(command, CollectMarkedFleets(key, options), *limit));
        }
        case CMD_DESTROY: {
            const std::vector<DROP::S_DROPGROUP> groups = AllGroups(fleets);
            // Tested before asking, so no question about zero groups appears.
            if (groups.empty() || !m_ask) return {};
            // No is the default button, and any answer but Yes leaves the groups alone.
            if (m_ask(CStringTable::Format(STRID::KillGroupsQuestion, {QString::number(groups.size())}),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                return {};
            return Post(key, C::KillLines(groups));
        }
        case CMD_UPGRADE_STEP:
            return Post(key, UpgradeStepLines(fleets));
        case CMD_SIMULATOR_BY_RACE:
        case CMD_CLEAR_SIMULATOR:
            Simulator(command, fleets);
            return {};
        case CMD_SEND_ON_MAP: {
            std::vector<std::u16string> names;
            for (const auto& f : fleets) names.push_back(f.name);
            // The map is given names and does the rest; a beep covers an empty list, an unset
            // callback and a refusal alike. No order text is posted from here.
            if (names.empty() || !m_sendOnMap || !m_sendOnMap(names)) QApplication::beep();
            return {};
        }
        case CMD_MANIPULATE: {
            // Fleets can only have come from a document, so past this test the pointer can be used
            // without a check of its own.
            if (fleets.empty() || !m_runDialog) return {};
            const std::vector<DROP::S_DROPGROUP> groups = AllGroups(fleets);
            // The dialog needs the fleets found at these groups. If they cannot be had, the
            // command ends before any window opens.
            const auto here = C::FleetsAtGroups(m_document->GameData().Registry().Get(), key, groups);
            if (!here) return {};
            CFleetManipulations dialog(std::list<DROP::S_DROPGROUP>(groups.begin(), groups.end()), *here, options,
                                       this);
            // The order text is read only after the dialog was accepted; otherwise its contents
            // are dropped with it.
            if (!m_runDialog(dialog)) return {};
            return Post(key, dialog.OrderText().toStdU16String());
        }
        case CMD_GIFT: {
            if (fleets.empty() || !m_runDialog) return {};
            const std::vector<DROP::S_DROPGROUP> groups = AllGroups(fleets);
            // The list of races is read from the turn itself, and without it no gift dialog is
            // shown.
            const auto races = C::TurnRaces(m_document->GameData().Registry().Get(), key);
            if (!races) return {};
            CGroupGift dialog(std::list<DROP::S_DROPGROUP>(groups.begin(), groups.end()), *races, key.raceName, this);
            if (!m_runDialog(dialog)) return {};
            return Post(key, dialog.OrderText().toStdU16String());
        }
        default:
            // The side commands are a run of numbers, and the distance from the first is the
            // position in the sides menu: CMD_FIRST_SIDE + 2 means the third entry. Unknown
            // numbers outside the run do nothing.
            if (command >= CMD_FIRST_SIDE && command <= CMD_LAST_SIDE) Simulator(command, fleets);
            return {};
    }
}
