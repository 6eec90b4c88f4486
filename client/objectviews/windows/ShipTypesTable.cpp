/*
 * Fills the ship types table, filtered by race and by how well given planets can build each type,
 * and prepares the orders and mode changes behind its commands. The fill first settles whether it
 * follows a linked window or its own settings; that choice selects the planets and races its row
 * tests use. Readers lock the turn's database and return copies, so the delete plans work on plain
 * values. The drop and mark handlers return a changed copy of the mode, and RestoreMode reads back
 * what SaveMode stored.
 */
#include "client/objectviews/windows/ShipTypesTable.h"

#include <cmath>
#include <list>
#include <set>

#include "client/document/DocumentDescriptions.h"
#include "client/document/DocumentScript.h"
#include "client/document/GameParts.h"
#include "client/foundation/ColumnIds.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/StringIds.h"
#include "client/script/TableCatalog.h"
#include "client/tables/TableCells.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"
#include "client/turndata/tools/RaceLists.h"
#include "client/widgets/WindowContext.h"
#include "platform/Event.h"

using namespace TABLE_RASTERIZATOR;

namespace {

// A null event means the work cannot be cancelled.
bool Cancelled(CEvent* abort) { return abort && abort->IsSet(); }

// The first weapon counts in full and each further one by half: drive 10, shields 5, cargo 1 and 3
// weapons of 10 give 16 + 4 * 10 * 0.5 = 36.
float TypeMass(const S_SHIPTYPERECORD& t) {
    return t.drive + t.shields + t.cargo + (float(t.armament) + 1) * t.weapons * 0.5f;
}

}  // namespace

CTableHeader CShipTypesTable::DefaultColumns() {
    // id, group, fixed width, hidden, alignment, aggregate, width
    static const S_BUILTINCOLUMN kColumns[] = {
        {COLUMNID::Race, 0, 0, 0, 0, 0, 90},         {COLUMNID::Name, 0, 0, 0, 0, 0, 90},
        {COLUMNID::TypeDrive, 0, 0, 0, 1, 0, 55},    {COLUMNID::Armament, 0, 0, 0, 1, 0, 45},
        {COLUMNID::TypeWeapons, 0, 0, 0, 1, 0, 55},  {COLUMNID::TypeShields, 0, 0, 0, 1, 0, 55},
        {COLUMNID::TypeCargo, 0, 0, 0, 1, 0, 55},    {COLUMNID::Mass, 0, 0, 0, 1, 0, 60},
        {COLUMNID::Ships, 0, 0, 0, 1, 1, 50},        {COLUMNID::Producers, 0, 0, 0, 1, 1, 50},
        {COLUMNID::Description, 0, 0, 0, 0, 0, 140},
    };
    return MakeTableColumns(kColumns);
}

void CShipTypesTable::InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId) {
    catalog.InstallDefaultHeader(tableId, DefaultColumns());
}

AUTO::CSmartPtr<IBaseViewMode> CShipTypesTable::MakeMode(const CShipTypesViewMode& mode) {
    return MakeModeRecord(mode);
}

CShipTypesViewMode CShipTypesTable::ModeOf(const AUTO::CSmartPtr<IBaseViewMode>& mode) {
    return ModeOfRecord<CShipTypesViewMode>(mode);
}

// Needs turns above 0, which FitsProduction ensures. From one turn up the result is the fraction
// of the build time, so 3.2 turns give about 0.2. Below one turn it is what is missing to the next
// whole ship: 0.4 turns make 2.5 ships a turn and give 0.5. Whole numbers give 0 either way.
float CShipTypesTable::WasteFraction(float turns) {
    if (turns >= 1) return turns - std::floor(turns);
    const float perTurn = 1 / turns;
    const float f = perTurn - std::floor(perTurn);
    return f > 0 ? 1 - f : 0;
}

// One suitable planet is enough, and an empty planet list fits nothing. A null owner lets planets
// of every race count; otherwise only those of that race do.
bool CShipTypesTable::FitsProduction(const S_SHIPTYPERECORD& type, const std::vector<DROP::S_DROPPLANET>& planets,
                                     uint32_t options, float limit, const std::u16string* owner) {
    const float mass = TypeMass(type);
    for (const DROP::S_DROPPLANET& p : planets) {
        if (owner && p.owner.raceName != *owner) continue;
        // A planet that produces nothing builds no type (its build time would read as no waste).
        const float production = ComputeProducibleMass(options, p.planet, 1);
        const float perTurn = ComputeShipsPerTurn(p.planet, options, mass);
        // Written as a negated comparison so that a NaN is skipped too; it also keeps the division
        // below from dividing by zero.
        if (!(production > 0) || !(perTurn > 0)) continue;
        const float turns = 1 / perTurn;
        // The waste is compared in mass: a type of 210 that takes 2.1 turns on a planet producing
        // 100 wastes about 21, which passes a limit of 0.25 (25) but not one of 0.2 (20).
        if (WasteFraction(turns) * mass <= limit * production) return true;
    }
    return false;
}

FillRoutine CShipTypesTable::FillRoutine() {
    return [](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess* descriptions) {
        const CTableHeader header = context.Header();
        const CTableHeader racesHeader = context.Catalog().Header(kRacesTableId);
        const CShipTypesViewMode mode = ModeOf(context.Mode());
        const S_TYPESMODEVALUES& v = mode.values;
        // Following needs both the mode's flag and a linked window. It then takes races (target 1)
        // or planets (target 2) from the mode; otherwise the document's selection supplies the
        // planets.
        const bool follow = v.fourth && mode.linkedFrame;
        // Set ahead of the early returns, so an empty table still carries its game key.
        context.SetGameKey(params);
        if (!params.gameData) return;
        const uint32_t options = params.gameData->GetOptions();

        // The planets the production check is made against, and the selected races.
        std::vector<DROP::S_DROPPLANET> checkPlanets;
        std::set<std::u16string> selectedRaces;
        if (follow && v.target == 1) {
            if (AUTO::CSmartPtr<CGameDB> db = params.gameData->Find(mode.races.key)) {
                // The linked rows may belong to another turn, so they are resolved in that turn's
                // database. This lock ends with the block, before the table's own turn is locked.
                CObjectLock<CGameDB> lock(db.Get());
                std::list<S_STORAGELINK> links;
                for (const S_NAMEDLINK& r : mode.races.rows) links.push_back(r.link);
                std::vector<std::u16string> names;
                // Names are kept rather than links, because a link is only meaningful in its own
                // database while the owner's name can be compared with rows of this one.
                GetRaceNamesOfLinks(*db, names, links);
                selectedRaces.insert(names.begin(), names.end());
            }
        } else if (follow && v.target == 2) {
            if (AUTO::CSmartPtr<CGameDB> db = params.gameData->Find(mode.planets.key)) {
                CObjectLock<CGameDB> lock(db.Get());
                CTurnReader reader(*db);
                for (const S_NAMEDLINK& r : mode.planets.rows) {
                    DROP::S_DROPPLANET p;
                    // Planets are copied out whole, so they stay usable after this database is
                    // unlocked; a link that cannot be read is left out.
                    if (reader.GetPlanet(r.link, p)) checkPlanets.push_back(std::move(p));
                }
            }
        }

        AUTO::CSmartPtr<CGameDB> db = params.gameData->Find(params.key);
        if (!db) return;
        CObjectLock<CGameDB> lock(db.Get());
        CTurnReader reader(*db);
        if (!follow) {
            // The document's selected objects, read as planets.
            for (const S_SELECTIONITEM& s : params.selection) {
                DROP::S_DROPPLANET p;
                // A selected object that does not read as a planet is passed over, so a selection
                // without planets makes the production check reject every type.
                if (reader.GetPlanet(s.link, p)) checkPlanets.push_back(std::move(p));
            }
        }
        // There may be no document behind the descriptions; the description cells are then blank.
        auto* document = CDocumentScript::DocumentOf(descriptions);
        const std::u16string raceName = v.raceName.toStdU16String();
        CTurnRows rows(*db);
        CTurnRows::CBatch batch(rows);
        S_STORAGEITERATOR races = reader.GetFirstRace();
        if (races.page == -1) return;
        for (;;) {
            if (Cancelled(params.abort)) return;
            CTableItem raceRow;
            int32_t relation = 0;
            // This call both fills the race row and advances the iterator, and its failure is the
            // normal way out of the endless loop.
            if (!rows.GetNextRaceRow(races, raceRow, racesHeader, relation, params.key.turn)) return;
            S_STORAGEITERATOR types = reader.GetFirstShipTypeOfRaceAt(static_cast<const S_STORAGELINK&>(raceRow));
            while (types.page != -1) {
                if (Cancelled(params.abort)) return;
                TableRow row;
                row.CreateNew();
                // A type row that cannot be read ends only this race's types, and the walk goes on
                // with the next race.
                if (!rows.GetNextShipTypeRow(types, *row, header)) break;
                const std::u16string owner = CellTextOfColumn(header, *row, kOwnerColumn);
                // The single-race filter applies only while the table does not follow a linked
                // window, where the linked choice takes its place.
                if (v.raceFlag && owner != raceName && !follow) continue;
                // Outside a linked window the mode's own flag decides on the production check.
                // Inside one it runs only while following planets, and following races filters by
                // owner instead; with no race selected there, no type passes.
                bool check = v.second;
                if (mode.linkedFrame) {
                    if (follow && v.target == 1 && !selectedRaces.count(owner)) continue;
                    check = follow && v.target == 2;
                }
                if (check) {
                    DROP::S_DROPSHIPTYPE type;
                    // A type whose full record cannot be read is left out, since it cannot be
                    // checked.
                    if (!reader.GetShipType(static_cast<const S_STORAGELINK&>(*row), type)) continue;
                    // When following planets, each type is measured only against planets of its
                    // own race; otherwise any planet in the list may qualify it.
                    const bool ownersOnly = v.fourth && v.target == 2;
                    // The threshold is stored in percent, so 25 becomes a limit of 0.25.
                    if (!FitsProduction(type.shipType, checkPlanets, options, v.value * 0.01f,
                                        ownersOnly ? &owner : nullptr))
                        continue;
                }
                // Only types of other races are coloured; a race without an entry in the colour
                // map gets 0.
                if (v.third && owner != params.key.raceName) {
                    auto colour = params.raceColors.find(owner);
                    row->values[0] = colour == params.raceColors.end() ? 0 : colour->second;
                    row->flag = 1;
                }
                const int cell = header.GetCellIndex(kDescriptionColumn);
                // A header without the description column gives a negative index, and the text is
                // then not looked up at all.
                if (cell >= 0) {
                    const std::u16string text =
                        document ? document->Descriptions().ShipType(owner, CellTextOfColumn(header, *row, kNameColumn))
                                 : std::u16string();
                    row->GetCell(cell).SetText(text);
                }
                context.AddItem(row);
            }
        }
    };
}

std::optional<bool> CShipTypesTable::CanChangeMarked(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                     const TableRows& marked) {
    // No value means the turn is not available, which callers can tell apart from false, where
    // nothing is marked or a marked type belongs to another race.
    if (!registry) return std::nullopt;
    AUTO::CSmartPtr<CGameDB> db = registry->Find(key);
    if (!db) return std::nullopt;
    if (marked.empty()) return false;
    CObjectLock<CGameDB> lock(db.Get());
    CTurnReader reader(*db);
    for (const S_STORAGELINK& link : LinksOf(marked)) {
        DROP::S_DROPSHIPTYPE type;
        // A type that cannot be read does not forbid the change; only one known to be foreign
        // does.
        if (reader.GetShipType(link, type) && type.owner.raceName != key.raceName) return false;
    }
    return true;
}

std::vector<DROP::S_DROPSHIPTYPE> CShipTypesTable::ReadTypes(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                             const std::vector<S_STORAGELINK>& links) {
    std::vector<DROP::S_DROPSHIPTYPE> out;
    if (!registry) return out;
    AUTO::CSmartPtr<CGameDB> db = registry->Find(key);
    if (!db) return out;
    CObjectLock<CGameDB> lock(db.Get());
    CTurnReader reader(*db);
    for (const S_STORAGELINK& link : links) {
        DROP::S_DROPSHIPTYPE type;
        // Order is kept but unreadable types are dropped, so results cannot be paired with links
        // by position.
        if (reader.GetShipType(link, type)) out.push_back(std::move(type));
    }
    return out;
}

std::vector<DROP::S_DROPSHIPTYPE> CShipTypesTable::RaceTypes(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                             const std::u16string& race) {
    std::vector<DROP::S_DROPSHIPTYPE> out;
    if (!registry) return out;
    AUTO::CSmartPtr<CGameDB> db = registry->Find(key);
    if (!db) return out;
    // One lock covers both the collecting of the links and the reading, so both see the same state
    // of the turn.
    CObjectLock<CGameDB> lock(db.Get());
    CTurnReader reader(*db);
    // Read one by one: the walk leaves the ships and producing planets of a type uncounted.
    std::list<S_STORAGELINK> links;
    reader.GetRaceShipTypeLinks(race, links);
    for (const S_STORAGELINK& link : links) {
        DROP::S_DROPSHIPTYPE type;
        if (reader.GetShipType(link, type)) out.push_back(std::move(type));
    }
    return out;
}

// Writes a line for each pair of planet and type: two types on two planets give four lines such as
// "P Alpha ship Scout". Lines are grouped by type, and nothing is written if either side is empty.
std::u16string CShipTypesTable::ProductionOrders(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                 const S_MARKEDROWS& planets, const TableRows& marked) {
    if (!registry || marked.empty()) return {};
    std::vector<std::u16string> planetNames;
    // The planets come with a key of their own and are looked up in that turn, while the types are
    // read from key. The lock ends with this block, before ReadTypes takes its own.
    if (AUTO::CSmartPtr<CGameDB> db = registry->Find(planets.key)) {
        CObjectLock<CGameDB> lock(db.Get());
        CTurnReader reader(*db);
        for (const S_NAMEDLINK& r : planets.rows) {
            DROP::S_DROPPLANET p;
            // Orders are written only for planets of the key's race; unreadable and foreign ones
            // are skipped, as foreign types are below.
            if (!reader.GetPlanet(r.link, p) || p.owner.raceName != key.raceName) continue;
            p.MakeNameFromNumber();
            planetNames.push_back(p.name);
        }
    }
    if (planetNames.empty()) return {};
    std::u16string text;
    for (const DROP::S_DROPSHIPTYPE& type : ReadTypes(registry, key, LinksOf(marked))) {
        if (type.owner.raceName != key.raceName) continue;
        for (const auto& planet : planetNames) text += u"P " + planet + u" ship " + type.name + u"\r\n";
    }
    return text;
}

CShipTypesTable::S_DELETEPLAN CShipTypesTable::DeleteMarked(const std::vector<DROP::S_DROPSHIPTYPE>& types) {
    S_DELETEPLAN plan;
    for (const DROP::S_DROPSHIPTYPE& t : types) {
        // The deletion is all or nothing: the first type in use ends it with no orders. Production
        // is tested before ships, so a type with both is reported as in production, with the
        // planet's name.
        if (t.planets > 0) {
            plan.blockedText = STRID::ShipTypeInProduction;
            plan.blockedArgs = {QString::fromStdU16String(t.name), QString::fromStdU16String(t.firstPlanet)};
            return plan;
        }
        if (t.ships > 0) {
            plan.blockedText = STRID::ShipTypeInGroups;
            plan.blockedArgs = {QString::fromStdU16String(t.name)};
            return plan;
        }
    }
    plan.count = int(types.size());
    for (const DROP::S_DROPSHIPTYPE& t : types) plan.orders += u"D " + t.name + u"\n";
    return plan;
}

CShipTypesTable::S_DELETEPLAN CShipTypesTable::DeleteUnused(const std::vector<DROP::S_DROPSHIPTYPE>& raceTypes) {
    S_DELETEPLAN plan;
    for (const DROP::S_DROPSHIPTYPE& t : raceTypes) {
        // Unlike DeleteMarked, a type in use is skipped here instead of blocking the rest, so
        // blockedText is never set. With every type in use the count is 0 and the orders are
        // empty.
        if (t.ships > 0 || t.planets > 0) continue;
        ++plan.count;
        plan.orders += u"D " + t.name + u"\n";
    }
    return plan;
}

std::u16string CShipTypesTable::CommonDescription(const CGameParts& document,
                                                  const std::vector<DROP::S_DROPSHIPTYPE>& types) {
    std::u16string common;
    for (const DROP::S_DROPSHIPTYPE& t : types) {
        const std::u16string text = document.Descriptions().ShipType(t.owner.raceName, t.name);
        // Types without a description do not count as differing: "Fast", none and "Fast" give
        // "Fast", while "Fast" and "Slow" give an empty text. An empty result therefore means
        // either no description or several.
        if (text.empty()) continue;
        if (common.empty())
            common = text;
        else if (common != text)
            return {};
    }
    return common;
}

std::optional<CShipTypesViewMode> CShipTypesTable::RacesDropped(const CShipTypesViewMode& mode,
                                                                const std::u16string& race) {
    // The planets window stays tied to planets, as RestoreMode sets it up, so a dropped race is
    // refused there with no value.
    if (mode.planetsFrame) return std::nullopt;
    CShipTypesViewMode m = mode;
    m.values.target = 0;
    m.values.raceFlag = true;
    // Following is switched off as well, because the fill ignores the race filter while it follows
    // a linked window.
    m.values.fourth = false;
    m.values.raceName = QString::fromStdU16String(race);
    return m;
}

std::optional<CShipTypesViewMode> CShipTypesTable::PlanetsMarked(const CShipTypesViewMode& mode,
                                                                 const S_MARKEDROWS& rows, bool& refill) {
    CShipTypesViewMode m = mode;
    // The marked rows are remembered even when the table does not follow, so they are ready if
    // following is turned on later; only a following table asks for a refill.
    m.planets = rows;
    refill = m.values.fourth;
    if (refill) m.values.target = 2;
    return m;
}

// Mirrors PlanetsMarked with target 1. While following, whichever kind was marked last becomes the
// source, and the rows of the other kind stay stored.
std::optional<CShipTypesViewMode> CShipTypesTable::RacesMarked(const CShipTypesViewMode& mode, const S_MARKEDROWS& rows,
                                                               bool& refill) {
    CShipTypesViewMode m = mode;
    m.races = rows;
    refill = m.values.fourth;
    if (refill) m.values.target = 1;
    return m;
}

std::optional<CShipTypesViewMode> CShipTypesTable::PlanetsDropped(const CShipTypesViewMode& mode,
                                                                  const S_MARKEDROWS& rows) {
    // No value means the drop changes nothing: either it carries no planets or the mode already
    // uses planets as its source.
    if (rows.rows.empty() || mode.values.target == 2) return std::nullopt;
    CShipTypesViewMode m = mode;
    m.values.target = 2;
    // The race filter is cleared together with turning following on, so the mode does not hold
    // both filters at once.
    m.values.raceFlag = false;
    m.values.fourth = true;
    m.planets = rows;
    return m;
}

void CShipTypesTable::SaveMode(const CShipTypesViewMode& mode, S_WINDOWCONTEXT& context,
                               std::map<std::u16string, std::u16string>& viewSettings) {
    // The threshold is written as a number of its own: the stored record keeps it whole.
    context.texts[QStringLiteral("TypesTableMode")] = QStringLiteral("%1,%2,%3,%4,%5")
                                                          .arg(int(mode.values.second))
                                                          .arg(double(mode.values.value), 0, 'f', 6)
                                                          .arg(int(mode.values.third))
                                                          .arg(int(mode.values.fourth))
                                                          .arg(mode.values.target);
    // The race name goes into a setting of its own, so a comma in it cannot upset the list above.
    viewSettings[kRaceSetting] = mode.values.raceName.toStdU16String();
    viewSettings[kRaceOnlySetting] = mode.values.raceFlag ? u"true" : u"false";
}

CShipTypesViewMode CShipTypesTable::RestoreMode(S_WINDOWCONTEXT& context,
                                                const std::map<std::u16string, std::u16string>& viewSettings,
                                                int frameId) {
    CShipTypesViewMode mode;
    // A missing entry reads as an empty text, which splits into one part; the mode then keeps its
    // default values.
    const QStringList parts = context.texts[QStringLiteral("TypesTableMode")].split(QLatin1Char(','));
    bool ok[5] = {};
    const int n = parts.size();
    // Records of two, three or five fields are understood, and one of four is read as if it had
    // three. Each group takes effect only if its numbers parse, so a damaged record leaves
    // defaults instead of half-read values.
    if (n >= 2) {
        const int check = parts[0].trimmed().toInt(&ok[0]);
        const float waste = parts[1].trimmed().toFloat(&ok[1]);
        if (ok[0] && ok[1]) {
            mode.values.second = check != 0;
            mode.values.value = waste;
            if (n >= 3) {
                const int colours = parts[2].trimmed().toInt(&ok[2]);
                if (ok[2]) mode.values.third = colours != 0;
            }
            if (n >= 5) {
                const int follow = parts[3].trimmed().toInt(&ok[3]);
                const int source = parts[4].trimmed().toInt(&ok[4]);
                // The third field must have parsed too: a bad colour flag also drops the following
                // flag and its target.
                if (ok[2] && ok[3] && ok[4]) {
                    mode.values.fourth = follow != 0;
                    mode.values.target = source;
                }
            }
        }
    }
    auto race = viewSettings.find(kRaceSetting);
    if (race != viewSettings.end()) mode.values.raceName = QString::fromStdU16String(race->second);
    auto only = viewSettings.find(kRaceOnlySetting);
    // Only the exact text "true" turns the filter on; a missing setting or any other text turns it
    // off.
    mode.values.raceFlag = only != viewSettings.end() && only->second == u"true";
    mode.linkedFrame = frameId == kCalculatorFrame;
    // Applied last, so that stored settings cannot untie the planets window: it always follows
    // planets and never filters by a single race.
    if (frameId == kPlanetsFrame) {
        mode.planetsFrame = true;
        mode.linkedFrame = true;
        mode.values.target = 2;
        mode.values.raceFlag = false;
        mode.values.fourth = true;
    }
    return mode;
}
