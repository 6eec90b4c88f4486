/*
 * Reads the planets of one turn database into table rows and prepares the data that commands on
 * marked rows need. The fill routine walks the planets, drops those the mode hides, and sets the
 * race colour on the rest. The command helpers share one path: marked rows become storage links,
 * the registry finds the database by game key, and the records are read under its lock. A database
 * that is not found gives an empty or false result. SaveMode and RestoreMode split the mode
 * between the window context and the view settings and must stay mirror images.
 */
#include "client/objectviews/windows/PlanetsTable.h"

#include "client/foundation/ColumnIds.h"
#include "client/foundation/ObjectLock.h"
#include "client/script/TableCatalog.h"
#include "client/tables/TableCells.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"
#include "client/turndata/tools/RaceLists.h"
#include "client/widgets/WindowContext.h"
#include "platform/Event.h"

using namespace TABLE_RASTERIZATOR;

namespace {

// A fill without an abort event cannot be cancelled.
bool Cancelled(CEvent* abort) { return abort && abort->IsSet(); }

}  // namespace

// The columns from OwnMass to the end start hidden. As an example of the layout, Size is visible,
// has alignment 1 and aggregate 1, and is 60 wide.
CTableHeader CPlanetsTable::DefaultColumns() {
    // id, group, fixed width, hidden, alignment, aggregate, width
    static const S_BUILTINCOLUMN kColumns[] = {
        {COLUMNID::Number, 0, 0, 0, 1, 0, 45},
        {COLUMNID::Name, 0, 0, 0, 0, 0, 90},
        {COLUMNID::Race, 0, 0, 0, 0, 0, 90},
        {COLUMNID::X, 0, 0, 0, 1, 0, 60},
        {COLUMNID::Y, 0, 0, 0, 1, 0, 60},
        {COLUMNID::Size, 0, 0, 0, 1, 1, 60},
        {COLUMNID::Population, 0, 0, 0, 1, 1, 70},
        {COLUMNID::Industry, 0, 0, 0, 1, 1, 70},
        {COLUMNID::Resources, 0, 0, 0, 1, 0, 60},
        {COLUMNID::Production, 0, 0, 0, 0, 0, 110},
        {COLUMNID::VotesPercent, 0, 0, 0, 1, 0, 50},
        {COLUMNID::Capital, 0, 0, 0, 1, 1, 60},
        {COLUMNID::Materials, 0, 0, 0, 1, 1, 60},
        {COLUMNID::Colonists, 0, 0, 0, 1, 1, 60},
        {COLUMNID::FreeProduction, 0, 0, 0, 1, 1, 60},
        {COLUMNID::OwnMass, 0, 0, 1, 1, 1, 60},
        {COLUMNID::PeaceMass, 0, 0, 1, 1, 1, 60},
        {COLUMNID::WarMass, 0, 0, 1, 1, 1, 60},
        {COLUMNID::Range, 0, 0, 1, 1, 0, 60},
        {COLUMNID::Mark, 0, 0, 1, 1, 0, 45},
        {COLUMNID::ShipMassPerTurn, 0, 0, 1, 1, 1, 60},
        {COLUMNID::Population100, 0, 0, 1, 1, 1, 60},
        {COLUMNID::MaterialsPerTurn, 0, 0, 1, 1, 1, 60},
    };
    return MakeTableColumns(kColumns);
}

void CPlanetsTable::InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId) {
    catalog.InstallDefaultHeader(tableId, DefaultColumns());
}

// A fresh object is built for each set of values, so a fill still holding the previous mode is not
// affected by a change.
AUTO::CSmartPtr<IBaseViewMode> CPlanetsTable::MakeMode(const S_PLANETSMODEVALUES& values) {
    AUTO::CSmartPtr<IBaseViewMode> mode;
    auto* m = new CPlanetsViewMode;
    m->values = values;
    mode.Attach(m);
    return mode;
}

S_PLANETSMODEVALUES CPlanetsTable::ModeValues(const AUTO::CSmartPtr<IBaseViewMode>& mode) {
    if (const auto* m = dynamic_cast<const CPlanetsViewMode*>(mode.Get())) return m->values;
    return {};
}

bool CPlanetsTable::KeepRow(const S_PLANETSMODEVALUES& mode, int32_t kind, bool carriedOver,
                            const std::u16string& owner) {
    // The race filter touches kinds 2 to 4 only. A carried-over planet of kind 3 is dropped when
    // first is off, even if its owner matches raceName; with first on it must still pass the race
    // filter. Kinds outside 0 to 4 are kept.
    switch (kind) {
        case 0:
            return mode.first;
        case 1:
            return mode.second;
        case 2:
        case 3:
        case 4:
            if (carriedOver && !mode.first) return false;
            return !mode.raceFlag || owner == mode.raceName.toStdU16String();
        default:
            return true;
    }
}

FillRoutine CPlanetsTable::FillRoutine() {
    return [](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
        const CTableHeader header = context.Header();
        // The key is set before the early returns, so a table left empty still carries the game it
        // was filled for.
        context.SetGameKey(params);
        const S_PLANETSMODEVALUES mode = ModeValues(context.Mode());
        if (!params.gameData) return;
        AUTO::CSmartPtr<CGameDB> db = params.gameData->Find(params.key);
        if (!db) return;
        // The lock is held for the whole walk. It is declared after the smart pointer and so is
        // released before the reference to the database is dropped.
        CObjectLock<CGameDB> lock(db.Get());
        CTurnRows rows(*db);
        CTurnRows::CBatch batch(rows);
        S_STORAGEITERATOR it = CTurnReader(*db).GetFirstPlanet();
        if (it.page == -1) return;
        for (;;) {
            // Checked once per planet, so a cancelled fill stops quickly; rows added until then
            // stay in the context.
            if (Cancelled(params.abort)) return;
            TableRow row;
            row.CreateNew();
            int32_t kind = 0, marker = 0;
            // The call moves the iterator on, fills the row's cells by the header and reports kind
            // and marker; false ends the walk. KeepRow gets a marker of 1 as carried over.
            if (!rows.GetNextPlanetRow(it, *row, header, kind, marker)) return;
            // The owner comes from the row's own cell and serves both the race filter and the
            // colour lookup.
            const std::u16string owner = CellTextOfColumn(header, *row, kOwnerColumn);
            if (!KeepRow(mode, kind, marker == 1, owner)) continue;
            row->values[1] = row->values[2] = row->values[3] = row->values[4] = 0;
            // Slot 0 carries the colour and the flag marks the row as coloured. Rows of the key's
            // own race keep flag 0. An owner missing from raceColors gets colour 0 with the flag
            // still 1.
            if (mode.fourth && owner != params.key.raceName) {
                auto colour = params.raceColors.find(owner);
                row->values[0] = colour == params.raceColors.end() ? 0 : colour->second;
                row->flag = 1;
            } else {
                row->flag = 0;
            }
            context.AddItem(row);
        }
    };
}

std::vector<S_STORAGELINK> CPlanetsTable::Links(const TableRows& rows) {
    std::vector<S_STORAGELINK> links;
    // Null rows are skipped, so the result can be shorter than the input and its indexes need not
    // match the rows. The cast copies just the storage link part of a row.
    for (const TableRow& r : rows)
        if (r) links.push_back(static_cast<const S_STORAGELINK&>(*r));
    return links;
}

std::optional<CPlanetsTable::S_COMMANDSTATE> CPlanetsTable::CommandState(CGameDBRegistry* registry,
                                                                         const S_GAMEKEY& key,
                                                                         const TableRows& marked) {
    if (!registry) return std::nullopt;
    AUTO::CSmartPtr<CGameDB> db = registry->Find(key);
    if (!db) return std::nullopt;
    S_COMMANDSTATE state;
    state.calculator = !marked.empty();
    // Starts true only if something is marked, and one foreign planet turns it off. With two own
    // planets and one foreign marked, rename and production are off while the calculator stays on.
    bool allOwn = !marked.empty();
    {
        CObjectLock<CGameDB> lock(db.Get());
        CTurnReader reader(*db);
        for (const S_STORAGELINK& link : Links(marked)) {
            DROP::S_DROPPLANET planet;
            // A planet that cannot be read leaves the enabling as it is.
            if (!reader.GetPlanet(link, planet)) continue;
            if (planet.owner.raceName != key.raceName) allOwn = false;
        }
    }
    state.rename = state.production = allOwn;
    return state;
}

// Both maps are left untouched when the result is false.
bool CPlanetsTable::RenameMaps(CGameDBRegistry* registry, const S_GAMEKEY& key, const TableRows& marked,
                               PlanetNameMap& planets, PlanetNameMap& all) {
    if (!registry) return false;
    AUTO::CSmartPtr<CGameDB> db = registry->Find(key);
    if (!db) return false;
    CObjectLock<CGameDB> lock(db.Get());
    CRenamePlanetCore::CollectPlanets(*db, Links(marked), planets, all);
    return true;
}

std::vector<DROP::S_DROPPLANET> CPlanetsTable::ReadPlanets(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                           const std::vector<S_STORAGELINK>& links) {
    // Sized before any read so that entry i belongs to links[i] on every path. Even without a
    // registry or database the caller gets as many entries as it passed links.
    std::vector<DROP::S_DROPPLANET> out(links.size());
    if (!registry || links.empty()) return out;
    AUTO::CSmartPtr<CGameDB> db = registry->Find(key);
    if (!db) return out;
    CObjectLock<CGameDB> lock(db.Get());
    CTurnReader reader(*db);
    for (size_t i = 0; i < links.size(); ++i) reader.GetPlanet(links[i], out[i]);
    return out;
}

std::vector<CPlanetDevElement> CPlanetsTable::PlanetDevelopments(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                                 const TableRows& marked) {
    std::vector<CPlanetDevElement> out;
    for (const DROP::S_DROPPLANET& planet : ReadPlanets(registry, key, Links(marked))) {
        CPlanetDevElement element;
        // Assigns the planet part of the element only; the fields below are filled from the key.
        // Thus raceName is the race whose turn this is, not necessarily the planet's owner.
        static_cast<DROP::S_DROPPLANET&>(element) = planet;
        element.turn = key.turn;
        element.revision = key.revision;
        element.raceName = key.raceName;
        out.push_back(std::move(element));
    }
    return out;
}

std::optional<S_PRODUCTIONINPUT> CPlanetsTable::ProductionInput(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                                const TableRows& marked,
                                                                const std::u16string (&pureNames)[4]) {
    if (!registry) return std::nullopt;
    AUTO::CSmartPtr<CGameDB> db = registry->Find(key);
    if (!db) return std::nullopt;
    S_PRODUCTIONINPUT input;
    input.options = registry->GetOptions();
    // One lock spans all the reads below, so planets, race, ship types, sciences and header come
    // from the same state of the database.
    CObjectLock<CGameDB> lock(db.Get());
    CTurnReader reader(*db);
    for (const S_STORAGELINK& link : Links(marked)) {
        DROP::S_DROPPLANET planet;
        reader.GetPlanet(link, planet);
        // Each link adds one entry here, whereas ship types and sciences join the input only if
        // their read succeeds.
        input.marked.push_back(std::move(planet));
    }
    reader.GetRaceByName(key.raceName, input.race);
    GetRacePlanets(*db, key.raceName, input.racePlanets);
    std::list<S_STORAGELINK> links;
    reader.GetRaceShipTypeLinks(key.raceName, links);
    for (const S_STORAGELINK& link : links) {
        DROP::S_DROPSHIPTYPE type;
        if (reader.GetShipType(link, type)) input.shipTypes.push_back(std::move(type));
    }
    // The list is reused, so the ship type links must go first; any left over would be read as
    // sciences.
    links.clear();
    reader.GetRaceScienceLinks(key.raceName, links);
    for (const S_STORAGELINK& link : links) {
        DROP::S_DROPSCIENCE science;
        if (reader.GetScience(link, science)) input.sciences.push_back(std::move(science));
    }
    // The four pure technologies follow the race's own sciences in the list. Each puts a share of
    // 1.0 in its own slot: pureNames[2] goes with shares[2]. The owner is copied from input.race,
    // so the race must have been read before this loop.
    for (int i = 0; i < 4; ++i) {
        DROP::S_DROPSCIENCE pure;
        pure.name = pureNames[i];
        pure.owner = input.race;
        pure.science.shares[i] = 1.0f;
        input.sciences.push_back(std::move(pure));
    }
    db->GetHeader(input.header);
    return input;
}

bool CPlanetsTable::ShipInProduction(CGameDBRegistry* registry, const S_GAMEKEY& key, const TableRow& row,
                                     DROP::S_DROPPLANET& planet, DROP::S_DROPSHIPTYPE& type) {
    if (!registry || !row) return false;
    AUTO::CSmartPtr<CGameDB> db = registry->Find(key);
    if (!db) return false;
    CObjectLock<CGameDB> lock(db.Get());
    CTurnReader reader(*db);
    if (!reader.GetPlanet(static_cast<const S_STORAGELINK&>(*row), planet)) return false;
    // Only production value 4 makes productionTarget a ship type link. On this return the planet
    // has already been filled in, although the result is false.
    if (planet.planet.production != 4) return false;
    // Resetting first keeps a previous call's data out of the caller's record if the type cannot
    // be read; the result is true in that case as well.
    type = DROP::S_DROPSHIPTYPE();
    reader.GetShipType(planet.planet.productionTarget, type);
    return true;
}

QString CPlanetsTable::MapSearchText(const CTableHeader& header, const TableRow& row) {
    if (!row) return QString();
    const std::u16string number = CellTextOfColumn(header, *row, kNumberColumn);
    // Without this test a row lacking a number would yield a bare "#". Number 17 yields "#17".
    if (number.empty()) return QString();
    return QLatin1Char('#') + QString::fromStdU16String(number);
}

void CPlanetsTable::SaveMode(const S_PLANETSMODEVALUES& mode, S_WINDOWCONTEXT& context,
                             std::map<std::u16string, std::u16string>& viewSettings) {
    S_PLANETSVIEWMODE stored;
    // The slots are packed: slot 2 holds fourth, and raceFlag is not among them but goes to the
    // view settings as text. RestoreMode relies on the same order.
    stored.flags[0] = mode.first;
    stored.flags[1] = mode.second;
    stored.flags[2] = mode.fourth;
    StoreViewMode(context, stored);
    // The race name is stored even while the filter is off, so the choice is still there when the
    // filter is switched on later.
    viewSettings[kRaceSetting] = mode.raceName.toStdU16String();
    viewSettings[kRaceFilterSetting] = mode.raceFlag ? u"true" : u"false";
}

S_PLANETSMODEVALUES CPlanetsTable::RestoreMode(S_WINDOWCONTEXT& context,
                                               const std::map<std::u16string, std::u16string>& viewSettings) {
    S_PLANETSMODEVALUES mode;
    S_PLANETSVIEWMODE stored;
    RestoreViewMode(context, stored);
    mode.first = stored.flags[0];
    mode.second = stored.flags[1];
    mode.fourth = stored.flags[2];
    auto race = viewSettings.find(kRaceSetting);
    // With no stored entry the name keeps the default of a new mode.
    if (race != viewSettings.end()) mode.raceName = QString::fromStdU16String(race->second);
    auto filter = viewSettings.find(kRaceFilterSetting);
    // Only the exact text "true", as SaveMode writes it, turns the filter on; a missing entry or
    // any other text leaves it off.
    mode.raceFlag = filter != viewSettings.end() && filter->second == u"true";
    return mode;
}
