/*
 * Fills the groups table from a turn database and keeps the parts that need no window: default
 * columns, mode record, row filters, the mode's stored form and the reading of groups by link. The
 * fill routine copies the mode once, gathers planet masses or zones only where a filter needs
 * them, then walks the races. It tests each row it reads for state, mass, reach, destination
 * planet and race, in that order, before it colours the row and hands it on. The database stays
 * locked through the walk, and an abort event ends it between groups.
 */
#include "client/objectviews/windows/GroupsTable.h"

#include <cmath>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/FontsAndColors.h"
#include "client/foundation/ObjectLock.h"
#include "client/objectviews/windows/GroupColumns.h"
#include "client/script/TableCatalog.h"
#include "client/tables/TableCells.h"
#include "client/tables/TableFill.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/MapZones.h"
#include "client/turndata/readers/StarMapQueries.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"
#include "client/turndata/tools/GroupMasses.h"
#include "client/widgets/WindowContext.h"
#include "platform/Event.h"

using namespace TABLE_RASTERIZATOR;

namespace {

// A null event means that the fill cannot be cancelled.
bool Cancelled(CEvent* abort) { return abort && abort->IsSet(); }

}  // namespace

CTableHeader CGroupsTable::DefaultColumns() {
    // id, group, keeps its width, hidden, alignment (0 left, 1 right, 2 centred), aggregate, width
    static const S_BUILTINCOLUMN kLead[] = {
        {COLUMNID::Race, 0, 1, 0, 0, 0, 60},
        {COLUMNID::Number, 0, 0, 1, 1, 0, 40},
        {COLUMNID::Num, 0, 0, 0, 1, 1, 50},
        {COLUMNID::Name, 0, 1, 0, 0, 0, 120},
    };
    // MapSearchText takes its number from PlanetNumber, so that column belongs in the set although
    // it starts hidden.
    static const S_BUILTINCOLUMN kPlaces[] = {
        {COLUMNID::Planet, 0, 0, 0, 2, 0, 90},
        {COLUMNID::PlanetNumber, 0, 0, 1, 1, 0, 30},
        {COLUMNID::Source, 0, 0, 1, 2, 0, 90},
        {COLUMNID::OriginNumber, 0, 0, 1, 1, 0, 30},
    };
    // The six speed columns share one column group. Speed itself starts visible and the other five
    // start hidden.
    static const S_BUILTINCOLUMN kMoves[] = {
        {COLUMNID::Range, 0, 0, 0, 1, 0, 60},
        {COLUMNID::SpeedEmpty, COLUMNID::Speed, 0, 1, 1, 0, 60},
        {COLUMNID::Speed, COLUMNID::Speed, 0, 0, 1, 0, 60},
        {COLUMNID::SpeedFull, COLUMNID::Speed, 0, 1, 1, 0, 60},
        {COLUMNID::FleetSpeedEmpty, COLUMNID::Speed, 0, 1, 1, 0, 60},
        {COLUMNID::SpeedLoaded, COLUMNID::Speed, 0, 1, 1, 0, 60},
        {COLUMNID::FleetSpeedFull, COLUMNID::Speed, 0, 1, 1, 0, 60},
        {COLUMNID::Arrival, 0, 0, 0, 1, 0, 40},
        {COLUMNID::Fleet, 0, 0, 0, 2, 0, 80},
    };
    return MakeTableColumns(
        JoinColumns({kLead, kGroupShipColumns, kPlaces, kGroupCombatColumns, kMoves, kGroupClosingColumns}));
}

void CGroupsTable::InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId) {
    catalog.InstallDefaultHeader(tableId, DefaultColumns());
}

AUTO::CSmartPtr<IBaseViewMode> CGroupsTable::MakeMode(const CGroupsViewMode& values) { return MakeModeRecord(values); }

CGroupsViewMode CGroupsTable::ModeOf(const AUTO::CSmartPtr<IBaseViewMode>& mode) {
    return ModeOfRecord<CGroupsViewMode>(mode);
}

// Filter 1 keeps the current race's groups, 2 those whose origin or destination is owned by the
// group's race, 3 the same with the dominant race, 4 those of the named race; another number keeps
// everything. Under 2 to 4 showOwnAlways lets the current race through as well. Example for filter
// 2: a group of race A flying from a planet of B to one of A passes by its destination. An unowned
// or unknown planet gives an empty text, which matches no race that has a name.
bool CGroupsTable::KeepByRace(const S_GROUPSMODEVALUES& mode, const S_RACETEST& t) {
    const bool own = t.race == t.currentRace;
    switch (mode.raceFilter) {
        case 1:
            return own;
        case 2:
            if (mode.showOwnAlways && own) return true;
            return t.originOwner == t.race || t.destinationOwner == t.race;
        case 3:
            if (mode.showOwnAlways && own) return true;
            return t.originDominant == t.race || t.destinationDominant == t.race;
        case 4:
            if (mode.showOwnAlways && own) return true;
            return t.race == mode.raceName.toStdU16String();
        default:
            return true;
    }
}

// Rounds to hundredths, half away from zero, before comparing. A mass of 1.004 gives 100.4, then
// 100.9 and 100 after trunc, so 1.00 and light; 1.006 gives 100.6, 101.1 and 101, so 1.01 and not
// light. The small margin absorbs what the inexact factor 0.01 may add.
bool CGroupsTable::IsLight(float mass) {
    const double scaled = double(mass) * 100;
    const double rounded = std::trunc(scaled > 0 ? scaled + 0.5 : scaled - 0.5) * 0.01;
    return rounded <= 1.0 + 1e-9;
}

FillRoutine CGroupsTable::FillRoutine(const CDisplaySettings* display) {
    // The routine keeps only the display pointer. Header, colours and mode are read when it runs,
    // so one routine serves refill after refill with the values of the moment.
    return [display](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
        const CTableHeader header = context.Header();
        const COLORREF launched = ScreenColorOf(display, COLOR_TABLE_LAUNCHED),
                       inSpace = ScreenColorOf(display, COLOR_TABLE_IN_SPACE),
                       upgrade = ScreenColorOf(display, COLOR_TABLE_UPGRADE);
        // Set ahead of the early returns, so a fill that adds no rows has still passed on the key
        // it was asked for.
        context.SetGameKey(params);
        const CGroupsViewMode mode = ModeOf(context.Mode());
        const S_GROUPSMODEVALUES& v = mode.values;
        // The planets pane ignores the selection filter. Elsewhere, a filter that is on with
        // nothing selected gives an empty table, not an unfiltered one.
        const bool bySelection = v.filterBySelection && !mode.planetsPaneMode;
        if (bySelection && params.selection.empty()) return;
        if (!params.gameData) return;
        AUTO::CSmartPtr<CGameDB> db = params.gameData->Find(params.key);
        if (!db) return;
        std::set<S_STORAGELINK> paneLinks;
        // Links are compared only within the turn they were marked in. If the keys differ,
        // paneLinks stays empty and the pane shows no groups.
        if (mode.planetsPaneMode && mode.planets.key == params.key)
            for (const S_NAMEDLINK& p : mode.planets.rows) paneLinks.insert(p.link);
        std::list<S_STORAGELINK> selected;
        for (const S_SELECTIONITEM& s : params.selection) selected.push_back(s.link);

        // Held until the routine returns, since the readers below work on this database; a
        // cancelled fill releases it on its way out.
        CObjectLock<CGameDB> lock(db.Get());
        // Only the race filters by the planets' owners or dominant races read the planets' masses.
        const bool byPlanetRaces = v.raceFilter == 2 || v.raceFilter == 3;
        S_GROUPMASSSUMMARY summary;
        if (byPlanetRaces) CollectGroupMasses(*db, summary);
        // Only the selection filter reads the zones.
        S_ZONESET zones;
        if (bySelection) CStarMapQueries(*db).GetZoneSet(zones);
        // Null for a planet the summary does not list. The pointer goes into the map, which must
        // not change while rows are tested.
        auto planetOf = [&](const S_STORAGELINK& link) -> const S_PLANETMASSENTRY* {
            auto it = summary.planets.find(link);
            return it == summary.planets.end() ? nullptr : &it->second;
        };
        CTurnReader reader(*db);
        CTurnRows rows(*db);
        CTurnRows::CBatch batch(rows);
        // Rows of an earlier refill are filled again, their cells cleared
        // where they lie just before the filler writes them; a row the mode
        // leaves out is too.
        const size_t cells = header.CellCount();
        CRowSource source(CTurnRows::GroupRowCells(header));
        // The rows come race by race: the race test, its outcome (for the
        // filters that read no planets) and the race's colour are worked out
        // when the rows' race changes, not for every row.
        S_RACETEST test;
        test.currentRace = params.key.raceName;
        // raceSeen makes the first row work out its race even if the name is empty and so equals
        // the initial test.race.
        bool raceSeen = false, own = false, raceKept = false;
        uint32_t raceColour = 0;
        std::u16string raceText;
        // The filters of the own groups or of one race decide by the race
        // alone: the groups of an owner they leave out get no row at all.
        const bool byRaceAlone = v.raceFilter == 1 || v.raceFilter == 4;
        // The answer is remembered per owner, so the race name is looked up and tested once for
        // each owner link, however many groups it has.
        std::vector<std::pair<S_STORAGELINK, bool>> ownersKept;
        auto ownerKept = [&](const S_STORAGELINK& owner) {
            for (const auto& [link, kept] : ownersKept)
                if (link == owner) return kept;
            // A test record of its own: writing to test here would upset the race remembered for
            // the rows.
            S_RACETEST ownerTest;
            ownerTest.race = rows.GroupRaceName(owner);
            ownerTest.currentRace = params.key.raceName;
            ownersKept.emplace_back(owner, KeepByRace(v, ownerTest));
            return ownersKept.back().second;
        };
        std::vector<std::u16string> races;
        reader.GetRaceNames(races, false);
        for (const std::u16string& raceName : races) {
            if (Cancelled(params.abort)) return;
            DROP::S_DROPRACE race;
            if (!reader.GetRaceByName(raceName, race)) continue;
            S_STORAGEITERATOR it = reader.GetFirstGroupOfRace(race);
            // Page -1 means that the race has no groups.
            if (it.page == -1) continue;
            for (;;) {
                if (Cancelled(params.abort)) return;
                if (byRaceAlone) {
                    S_STORAGELINK owner;
                    S_STORAGEITERATOR past;
                    // Gives the owner and the position after the group without building a row.
                    // Moving on to past is what skips a group left out by its owner; a failed read
                    // ends this race and the walk goes on with the next.
                    if (!rows.GroupOwnerAt(it, owner, past)) break;
                    if (!ownerKept(owner)) {
                        it = past;
                        continue;
                    }
                }
                TableRow row = source.Next(cells);
                // A row the mode leaves out goes back to be filled again.
                struct S_LEFTOUT {
                    CRowSource& source;
                    TableRow& row;
                    // Runs on every way out of the loop body, also after AddItem has been given
                    // the row, so PutBack must cope with a row that was moved from.
                    ~S_LEFTOUT() { source.PutBack(std::move(row)); }
                } leftOut{source, row};
                int32_t state = 0;
                S_STORAGELINK origin, destination;
                // Moves the iterator past the group it reads, so each continue below goes on with
                // the next group and a false answer ends the race.
                if (!rows.GetNextGroupRow(it, *row, header, state, params.key.turn, v.groupTotals, &origin,
                                          &destination))
                    break;
                if (state == GONE) continue;
                if (v.hideLightGroups) {
                    const S_TABLECELL* mass = CellOfColumn(header, *row, kMassColumn);
                    // A row without a mass cell is not tested and stays.
                    if (mass && IsLight(mass->m_float)) continue;
                }
                if (bySelection &&
                    !reader.IsGroupWithinReach(static_cast<const S_STORAGELINK&>(*row), selected, v.reachTurns, zones))
                    continue;
                if (mode.planetsPaneMode && !paneLinks.count(destination)) continue;
                // The race's text as the row shows it, read in place when the cell holds it.
                const S_TABLECELL* raceCell = CellOfColumn(header, *row, kRaceColumn);
                // A view into the cell or into raceText, good only while that text is unchanged.
                // test.race takes a copy, which is what the next row is compared with.
                std::u16string_view rowRace;
                if (raceCell && raceCell->m_textValid) {
                    rowRace = raceCell->m_text;
                } else {
                    raceText = CellTextOfColumn(header, *row, kRaceColumn);
                    rowRace = raceText;
                }
                // Five hundred rows of one race in succession cost one pass through this block. It
                // relies on test.race changing nowhere else.
                if (!raceSeen || rowRace != test.race) {
                    raceSeen = true;
                    test.race = rowRace;
                    own = test.race == test.currentRace;
                    // With filters 2 and 3 the answer depends on the row's planets, so it cannot
                    // be remembered for the race and is worked out below.
                    if (!byPlanetRaces) raceKept = KeepByRace(v, test);
                    raceColour = 0;
                    if (!own && v.colorOtherRaces) {
                        // A race the colour map does not know yet takes colour 0.
                        auto known = params.raceColors.find(test.race);
                        if (known != params.raceColors.end()) raceColour = known->second;
                    }
                }
                if (byPlanetRaces) {
                    const S_PLANETMASSENTRY* from = planetOf(origin);
                    const S_PLANETMASSENTRY* to = planetOf(destination);
                    // All four texts are written for every row, empty for an unknown planet;
                    // otherwise the planets of the row before would decide.
                    test.originOwner = from ? from->ownerName : std::u16string();
                    test.originDominant = from ? from->predominantRace : std::u16string();
                    test.destinationOwner = to ? to->ownerName : std::u16string();
                    test.destinationDominant = to ? to->predominantRace : std::u16string();
                    if (!KeepByRace(v, test)) continue;
                } else if (!raceKept) {
                    continue;
                }
                // The player's own groups head the table whatever it is sorted by.
                row->m_important = own ? 1 : 0;
                // values[0] is a colour that counts once flag is set. Other races take their
                // race's colour if the mode asks for it, own groups the colour of their state; an
                // own group in a state not named here keeps the plain look.
                if (!own) {
                    if (v.colorOtherRaces) {
                        row->values[0] = raceColour;
                        row->flag = 1;
                    }
                } else if (state == IN_ORBIT) {
                    row->values[1] = v.markInOrbit ? 1 : 0;  // bold
                } else if (state == LAUNCHED || state == IN_SPACE || state == UPGRADE) {
                    row->values[0] = state == LAUNCHED ? launched : state == IN_SPACE ? inSpace : upgrade;
                    row->flag = 1;
                }
                context.AddItem(std::move(row));
            }
        }
    };
}

// The order of the numbers is the stored format, and RestoreMode reads them by position. With
// showOwnAlways and groupTotals on, filter 2, a reach of 3 and the rest off, the text is
// 1,0,1,0,2,0,3,0. The race name is no number and would end RestoreMode's reading, so it is stored
// apart.
void CGroupsTable::SaveMode(const S_GROUPSMODEVALUES& m, S_WINDOWCONTEXT& context,
                            std::map<std::u16string, std::u16string>& viewSettings) {
    context.texts[QString::fromLatin1(kModeEntry)] = QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8")
                                                         .arg(int(m.showOwnAlways))
                                                         .arg(int(m.colorOtherRaces))
                                                         .arg(int(m.groupTotals))
                                                         .arg(int(m.filterBySelection))
                                                         .arg(m.raceFilter)
                                                         .arg(int(m.hideLightGroups))
                                                         .arg(m.reachTurns)
                                                         .arg(int(m.markInOrbit));
    viewSettings[kRaceSetting] = m.raceName.toStdU16String();
}

S_GROUPSMODEVALUES CGroupsTable::RestoreMode(S_WINDOWCONTEXT& context,
                                             const std::map<std::u16string, std::u16string>& viewSettings) {
    S_GROUPSMODEVALUES m;
    // Numbers up to the first that is missing or not a number.
    std::vector<int> n;
    // A missing entry gives an empty text, which splits into one part that is not a number, so the
    // defaults stand.
    for (const QString& part : context.texts[QString::fromLatin1(kModeEntry)].split(QLatin1Char(','))) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        if (!ok || n.size() == 8) break;
        n.push_back(value);
    }
    // Fields are taken in blocks of five, two and one, so that a shorter text still restores what
    // it holds whole. Six numbers set the first five fields and the sixth is ignored; with 1,x,1
    // only one number is read and nothing is set. The race filter is taken unchecked, since
    // KeepByRace lets every group through for a number it does not know.
    if (n.size() >= 5) {
        m.showOwnAlways = n[0] != 0;
        m.colorOtherRaces = n[1] != 0;
        m.groupTotals = n[2] != 0;
        m.filterBySelection = n[3] != 0;
        m.raceFilter = n[4];
    }
    if (n.size() >= 7) {
        m.hideLightGroups = n[5] != 0;
        // A hand-edited negative reach means no reach test, as 0 does.
        m.reachTurns = std::max(0, n[6]);
    }
    if (n.size() >= 8) m.markInOrbit = n[7] != 0;
    auto race = viewSettings.find(kRaceSetting);
    if (race != viewSettings.end()) m.raceName = QString::fromStdU16String(race->second);
    return m;
}

// The result can be shorter than links, because unreadable groups are left out; do not match the
// two by index.
std::vector<DROP::S_DROPGROUP> CGroupsTable::ReadGroups(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                        const std::vector<S_STORAGELINK>& links) {
    std::vector<DROP::S_DROPGROUP> out;
    if (!registry || links.empty()) return out;
    // Tens of thousands of groups marked: grown by doubling, the list would
    // for a moment hold half as much again in its old copy.
    out.reserve(links.size());
    ForEachGroup(registry, key, links, [&out](DROP::S_DROPGROUP&& group) { out.push_back(std::move(group)); });
    return out;
}

void CGroupsTable::ForEachGroup(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                const std::vector<S_STORAGELINK>& links,
                                const std::function<void(DROP::S_DROPGROUP&&)>& take) {
    if (!registry || links.empty()) return;
    AUTO::CSmartPtr<CGameDB> db = registry->Find(key);
    if (!db) return;
    // take is called with this lock held, so a slow take keeps other users of the turn waiting.
    CObjectLock<CGameDB> lock(db.Get());
    CTurnReader reader(*db);
    for (const S_STORAGELINK& link : links) {
        // A fresh record for each link: take may move its contents away, and nothing of one group
        // can show up in the next.
        DROP::S_DROPGROUP group;
        if (!link.IsNone() && reader.GetGroup(link, group)) take(std::move(group));
    }
}

// A destination number of 17 gives #17, the text the view hands to the map search.
QString CGroupsTable::MapSearchText(const CTableHeader& header, const TableRow& row) {
    if (!row) return {};
    const std::u16string number = CellTextOfColumn(header, *row, kDestinationNumberColumn);
    if (number.empty()) return {};
    return QStringLiteral("#") + QString::fromStdU16String(number);
}
