/*
 * Supplies the lists beside an expression and computes its value. The view id is mapped once to a
 * kind of object; FillObjectList makes the entries for that kind and stores the links, numbers or
 * positions behind them, OnObjectChanged turns an entry into a remembered pick, and FillFieldList
 * reads the pick into m_row. EvaluateText and FillHelpList work on m_row, so a pick changes their
 * values only after FillFieldList has run. The methods that read the turn find it by m_key and
 * hold the database lock meanwhile.
 */
#include "client/console/expressions/ExpressionsHelper.h"

#include <cstring>
#include <list>

#include "client/document/DocumentGameData.h"
#include "client/document/DocumentScript.h"
#include "client/document/DocumentSelection.h"
#include "client/document/GameParts.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/Text.h"
#include "client/foundation/ThreadWait.h"
#include "client/foundation/ViewIds.h"
#include "client/script/SystemFunctions.h"
#include "client/script/TableCatalog.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/ReaderRecords.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"
#include "client/turndata/tools/RaceLists.h"

namespace {

// Names the script engine keeps for itself; the help lists them with the system variables.
bool IsSystemVariable(const std::u16string& name) { return ScriptVocabulary::Variables().count(name) != 0; }

}  // namespace

// The selection's links are copied, so a later change of selection in the document does not reach
// this helper. When the selection's key names no race, the document's current key is used instead.
// Without a document the key and selection stay empty.
CExpressionsHelper::CExpressionsHelper(CTableCatalog& catalog, CGameParts* doc, int32_t viewId)
    : m_catalog(catalog), m_doc(doc), m_viewId(viewId), m_kind(ObjectKind(viewId)) {
    if (!m_doc) return;
    std::list<S_SELECTIONITEM> selection;
    m_key = m_doc->Selection().Get(selection);
    if (m_key.raceName.empty()) m_key = m_doc->Selection().Key();
    for (const auto& item : selection) m_selection.push_back(item.link);
}

// Several views share a kind, since a table and its panel or tab variants show the same objects.
// With KIND_NONE the object list is empty and, except for the races history table, FillFieldList
// returns false.
int CExpressionsHelper::ObjectKind(int32_t viewId) {
    switch (viewId) {
        case STRID::PlanetsTable:
        case VIEWID::Planets:
        case STRID::PlanetCalculatorTable:
            return KIND_PLANET;
        case STRID::RacesTable:
        case VIEWID::Races:
            return KIND_RACE;
        case VIEWID::ShipTypes:
        case STRID::ShipTypesTab:
        case STRID::SecondShipTypesTable:
        case STRID::ShipCalcShipTypesTable:
            return KIND_SHIPTYPE;
        case VIEWID::Sciences:
            return KIND_SCIENCE;
        case STRID::GroupsAllRacesTable:
        case VIEWID::Groups:
        case STRID::SimulatorGroupsTab:
        case STRID::GroupsOtherRacesTable:
            return KIND_GROUP;
        case VIEWID::Fleets:
        case STRID::SecondFleetsTable:
            return KIND_FLEET;
        case STRID::IncomingsTable:
        case VIEWID::Incomings:
        case STRID::SecondIncomingsTable:
            return KIND_INCOMING;
        case VIEWID::Routes:
        case STRID::RoutesPanelTable:
            return KIND_ROUTE;
        case VIEWID::Bombings:
            return KIND_BOMBING;
        default:
            return KIND_NONE;
    }
}

// Has to run before a pick of a group, incoming group, bombing or route, because it fills the
// containers OnObjectChanged looks in. Only planets and races can come back with an entry to
// select; for the other kinds selected stays -1.
std::vector<QString> CExpressionsHelper::FillObjectList(int& selected) {
    selected = -1;
    std::vector<QString> entries;
    if (!m_doc) return entries;
    AUTO::CSmartPtr<CGameDB> db = m_doc->GameData().Registry()->Find(m_key);
    if (!db.Get()) return entries;
    // Held to the end of the method, over all the reads and walks below.
    CObjectLock<CGameDB> lock(db.Get());
    CTurnReader reader(*db);
    switch (m_kind) {
        case KIND_PLANET: {
            std::vector<std::u16string> names;
            reader.GetPlanetNames(names);
            std::u16string first;
            DROP::S_DROPPLANET planet;
            // The first selected link is matched by name. If it does not lead to a planet in this
            // turn, the name stays empty and nothing is preselected.
            if (!m_selection.empty() && reader.GetPlanet(m_selection.front(), planet)) first = planet.name;
            for (const auto& n : names) {
                if (!first.empty() && n == first) selected = int(entries.size());
                entries.push_back(WStringToCString(n));
            }
            break;
        }
        case KIND_RACE: {
            std::vector<std::u16string> names;
            reader.GetRaceNames(names, false);
            for (const auto& n : names) {
                if (n == m_key.raceName) selected = int(entries.size());
                entries.push_back(WStringToCString(n));
            }
            break;
        }
        case KIND_SHIPTYPE:
        case KIND_SCIENCE:
        case KIND_FLEET: {
            // Stored for later as well: FillFieldList gets the race name from this link to look up
            // the picked type, science or fleet. If the race is not found, the list stays empty.
            m_ownRace = db->FindRace(m_key.raceName);
            std::u16string race;
            if (!reader.GetRaceName(m_ownRace, race)) break;
            std::list<QString> names;
            if (m_kind == KIND_SHIPTYPE)
                reader.GetRaceShipTypeNames(race, names);
            else if (m_kind == KIND_SCIENCE)
                reader.GetRaceScienceNames(race, names);
            else
                GetOwnFleetNames(*db, names);
            entries.assign(names.begin(), names.end());
            break;
        }
        case KIND_GROUP: {
            DROP::S_DROPRACE race;
            if (!reader.GetRaceByName(m_key.raceName, race)) break;
            m_ownRace = race.raceLink;
            // Groups are remembered by number because each entry starts with it, and
            // OnObjectChanged reads it back from the text.
            m_groups.clear();
            GROUPNUMBERSET numbers;
            GetOwnGroupNumbers(*db, numbers);
            for (const auto& [number, link] : numbers) {
                DROP::S_DROPGROUP group;
                // A group that cannot be read is left out of m_groups as well as the list, so it
                // cannot be picked.
                if (!reader.GetGroup(link, group)) continue;
                m_groups[number] = link;
                const S_SHIPTYPERECORD t = group.shipType;
                float tech[4];
                // Copies the tech levels as four floats in a row, printed below in the order
                // drive, weapons, shields, cargo. A change in the layout of that member would mix
                // up the figures without any error.
                std::memcpy(tech, &group.group.tech, sizeof tech);
                // Each pair is the ship type's figure, then the group's tech level; armament has
                // no tech. Three Cruisers in group 7 with a drive of 10 at tech 1.5 start "7:
                // Cruiser(3) D=10.00:1.50". The number and colon must stay in front, as the pick
                // is parsed from them.
                entries.push_back(QString::asprintf(
                    "%d: %s(%d) D=%.02f:%.02f W=%.02f:%.02f A=%d S=%.02f:%.02f "
                    "C=%.02f:%.02f",
                    number, WStringToCString(group.shipTypeName).toUtf8().constData(), group.group.ships,
                    double(t.drive), double(tech[0]), double(t.weapons), double(tech[1]), t.armament, double(t.shields),
                    double(tech[2]), double(t.cargo), double(tech[3])));
            }
            break;
        }
        case KIND_INCOMING: {
            m_entryLinks.clear();
            S_STORAGEITERATOR it = reader.GetFirstIncoming();
            // The item is made new after each round, so nothing of the previous record is left in
            // it.
            for (S_INCOMINGITEM item; reader.GetNextIncoming(it, item); item = S_INCOMINGITEM()) {
                entries.push_back(QString::asprintf("%s/%s Mass:%.02f  R:%.02f  S:%.02f",
                                                    WStringToCString(item.destinationPlanet.name).toUtf8().constData(),
                                                    WStringToCString(item.originPlanet.name).toUtf8().constData(),
                                                    double(item.mass), double(item.distance), double(item.speed)));
                // Added together with the entry, so the row number in the list is also the index
                // of the link.
                m_entryLinks.push_back(item.link);
            }
            break;
        }
        case KIND_ROUTE: {
            m_routes.clear();
            // One entry a planet: its first route in the order capital, colonists, materials, empty.
            static const struct {
                // The kind is the index into the planet's routes, and its destination is
                // planets[kind + 1], since planets[0] is the start. COL, kind 2, tests routes[2]
                // and names planets[3].
                int kind;
                const char* word;
            } kOrder[] = {{0, "CAP"}, {2, "COL"}, {1, "MAT"}, {3, "EMPTY"}};
            S_STORAGEITERATOR it = reader.GetFirstRoute();
            for (;;) {
                // Copied before GetNextRoute moves on, so that the stored position still stands at
                // this planet and its row can be read again from there.
                S_STORAGEITERATOR at = it;
                S_PLANETROUTES routes;
                if (!reader.GetNextRoute(it, routes)) break;
                for (const auto& o : kOrder) {
                    // A planet without any of the four routes adds neither an entry nor a
                    // position, which keeps both lists in step.
                    if (S_STORAGELINK(routes.planets[0].planet.routes[o.kind]).IsNone()) continue;
                    entries.push_back(QString::asprintf(
                        "%s %s %s", WStringToCString(routes.planets[0].name).toUtf8().constData(), o.word,
                        WStringToCString(routes.planets[o.kind + 1].name).toUtf8().constData()));
                    // Records which of the planet's routes was listed, so that the stored position
                    // stands for that route and not just for the planet.
                    at.spare = uint16_t(o.kind);
                    m_routes.push_back(at);
                    break;
                }
            }
            break;
        }
        case KIND_BOMBING: {
            // Shares m_entryLinks with the incoming groups; the two cannot mix, as a helper keeps
            // one kind for its whole life.
            m_entryLinks.clear();
            S_STORAGEITERATOR it = reader.GetFirstBombing();
            for (S_BOMBINGITEM item; reader.GetNextBombing(it, item); item = S_BOMBINGITEM()) {
                entries.push_back(QString::asprintf(
                    "%s (%.02f) Pln: %s/%s", WStringToCString(item.attacker.raceName).toUtf8().constData(),
                    double(item.record.attack), WStringToCString(item.planet.name).toUtf8().constData(),
                    WStringToCString(item.owner.raceName).toUtf8().constData()));
                m_entryLinks.push_back(item.link);
            }
            break;
        }
        default:
            break;
    }
    return entries;
}

// Records the pick without reading any fields. Groups are found by the number in the text,
// incoming groups, bombings and routes by their index, the other kinds by name. An entry that
// cannot be resolved leaves the earlier pick in place.
void CExpressionsHelper::OnObjectChanged(int index, const QString& entry) {
    if (!m_doc || entry.isEmpty()) return;
    switch (m_kind) {
        case KIND_GROUP: {
            // The leading number up to the colon; a number not listed keeps the earlier pick.
            const int32_t number = entry.section(u':', 0, 0).trimmed().toInt();
            // A text without a leading number parses as 0 and is then looked up like any other
            // number.
            if (m_groups.count(number)) m_pickedGroup = number;
            return;
        }
        case KIND_INCOMING:
        case KIND_BOMBING:
            // The range test also covers a call made before the list was filled, when m_entryLinks
            // is empty.
            if (index >= 0 && size_t(index) < m_entryLinks.size()) m_pickedLink = m_entryLinks[size_t(index)];
            return;
        case KIND_ROUTE:
            if (index >= 0 && size_t(index) < m_routes.size()) m_pickedRoute = m_routes[size_t(index)];
            return;
        default:
            break;
    }
    AUTO::CSmartPtr<CGameDB> db = m_doc->GameData().Registry()->Find(m_key);
    if (!db.Get()) return;
    CObjectLock<CGameDB> lock(db.Get());
    switch (m_kind) {
        case KIND_PLANET: {
            const S_STORAGELINK planet = db->FindPlanet(entry.toStdU16String());
            // Replaces the whole copied selection by this planet, because FillFieldList shows the
            // front link.
            if (!planet.IsNone()) m_selection = {planet};
            break;
        }
        case KIND_RACE: {
            const S_STORAGELINK race = db->FindRace(entry.toStdU16String());
            // For the race views this member holds the picked race rather than the player's own.
            if (!race.IsNone()) m_ownRace = race;
            break;
        }
        case KIND_SHIPTYPE:
        case KIND_SCIENCE:
        case KIND_FLEET:
            // Only the name is kept; FillFieldList looks the object up each time, together with
            // the race stored by FillObjectList.
            m_picked = entry.toStdU16String();
            break;
        default:
            break;
    }
}

// Returns true even when nothing is picked or the object is gone: the rows then carry the column
// names with empty values. On false, rows is untouched and the caller keeps what it shows.
bool CExpressionsHelper::FillFieldList(std::vector<S_FIELDROW>& rows) {
    if (!m_doc) return false;
    const CTableHeader header = m_catalog.Header(m_viewId);
    AUTO::CSmartPtr<CGameDB> db = m_doc->GameData().Registry()->Find(m_key);
    if (!db.Get()) return false;
    bool filled = false;
    {
        CObjectLock<CGameDB> lock(db.Get());
        CTurnRows turnRows(*db);
        CTurnReader reader(*db);
        std::u16string race;
        // The name completes the lookup of ship types, sciences and fleets, which are found by
        // race and name together.
        if (!m_ownRace.IsNone()) reader.GetRaceName(m_ownRace, race);
        CTableItem row;
        int32_t state = 0;
        switch (m_kind) {
            case KIND_PLANET:
                // The emptiness test has to come first, as front() on an empty vector is
                // undefined.
                filled = !m_selection.empty() && turnRows.GetPlanetRow(m_selection.front(), row, header, state);
                break;
            case KIND_RACE:
                filled = !m_ownRace.IsNone() && turnRows.GetRaceRow(m_ownRace, row, header, state, m_key.turn);
                break;
            case KIND_SHIPTYPE: {
                const S_STORAGELINK type = db->FindShipType(race, m_picked);
                filled = !m_picked.empty() && !type.IsNone() && turnRows.GetShipTypeRow(type, row, header);
                break;
            }
            case KIND_SCIENCE: {
                const S_STORAGELINK science = db->FindScience(race, m_picked);
                filled = !m_picked.empty() && !science.IsNone() && turnRows.GetScienceRow(science, row, header);
                break;
            }
            case KIND_FLEET: {
                const S_STORAGELINK fleet = db->FindFleet(race, m_picked);
                filled = !m_picked.empty() && !fleet.IsNone() && turnRows.GetFleetRow(row, header, m_key.turn, fleet);
                break;
            }
            case KIND_GROUP:
                // -1 means no pick. It is tested first because m_groups[...] would insert an empty
                // entry for a number it does not hold.
                filled =
                    m_pickedGroup >= 0 && turnRows.GetGroupRow(row, m_groups[m_pickedGroup], header, state, m_key.turn);
                break;
            case KIND_INCOMING:
                filled = !m_pickedLink.IsNone() && turnRows.GetIncomingRow(m_pickedLink, row, header);
                break;
            case KIND_BOMBING:
                filled = !m_pickedLink.IsNone() && turnRows.GetBombingRow(m_pickedLink, row, header);
                break;
            case KIND_ROUTE: {
                // Works on a copy, so the stored position stays at the picked route however often
                // the fields are refilled. Page -1 counts as no pick.
                S_STORAGEITERATOR it = m_pickedRoute;
                filled = it.page != -1 && turnRows.GetNextRouteRow(row, it, header);
                break;
            }
            default:
                // Only the views above show object rows here; the rest keep their list.
                if (m_viewId != STRID::RacesHistoryTable) return false;
                break;
        }
        // Kept as a member because later evaluations run on this row. The lock ends with this
        // block; the texts below are made from m_row and the header alone.
        if (filled) m_row = std::move(row);
    }
    rows.clear();
    for (const auto& column : header.m_columns) {
        S_FIELDROW field{QStringLiteral("{%1}").arg(column.m_name), QString()};
        // A column the row has no cell for shows nothing (a new cell would read as 0).
        if (filled && column.m_cellIndex >= 0 && size_t(column.m_cellIndex) < m_row.m_cells.size()) {
            S_TABLECELL& cell = m_row.GetCell(column.m_cellIndex);
            // The text of a cell is made on demand, so it has to be brought up to date before it
            // is read.
            if (!cell.m_textValid) cell.UpdateText();
            field.value = WStringToCString(cell.m_text);
        }
        rows.push_back(std::move(field));
    }
    return true;
}

// Without a document the scope stays empty, and expressions can still use what needs no game
// variables.
void CExpressionsHelper::Variables(VARIABLE_SCOPE& scope) {
    if (m_doc) m_doc->Script().FillScriptContext(scope);
}

// Builds three blocks in order: the game's variables, the system variables, then the functions.
// The values are those of the moment of the call; a later pick does not refresh them unless the
// list is filled again.
std::vector<CExpressionsHelper::S_HELPROW> CExpressionsHelper::FillHelpList() {
    std::vector<S_HELPROW> rows;
    VARIABLE_SCOPE scope;
    Variables(scope);
    for (auto& [name, value] : scope) {
        // Skipped here because the next loop lists these names with their descriptions; otherwise
        // they would appear twice.
        if (IsSystemVariable(name)) continue;
        // The text is taken from a copy, which leaves the scope as filled for the evaluations
        // below. A variable holding an object is listed without a value.
        S_VARIABLE copy = value;
        rows.push_back(
            {WStringToCString(name), copy.GetObject() ? QString() : WStringToCString(copy.GetString()), QString()});
    }
    for (const auto& [name, entry] : ScriptVocabulary::Variables()) {
        S_HELPROW row{WStringToCString(name), QString(), WStringToCString(entry.description)};
        S_COMPILEDEXPRESSION e;
        // Each system variable is compiled as an expression consisting of its name alone, which
        // gives its value on the current row. A name that does not compile for this view is still
        // listed, with an empty value.
        e.SetExpression(&m_catalog, name, m_viewId, true);
        if (e.IsCompiled()) {
            VALUE_STACK stack;
            row.value = WStringToCString(e.EvaluateToString(stack, &m_row, m_viewId, nullptr, &scope));
        }
        rows.push_back(std::move(row));
    }
    for (const auto& [name, entry] : ScriptVocabulary::Functions()) {
        // The commas mark the argument places in the text that gets dragged: three arguments give
        // "name(,,)", one or none gives "name()". The test keeps a count of 0 from becoming -1.
        const QString commas(entry.argCount > 1 ? int(entry.argCount) - 1 : 0, u',');
        rows.push_back({QStringLiteral("%1(%2)").arg(WStringToCString(name), commas), WStringToCString(entry.params),
                        WStringToCString(entry.description)});
    }
    return rows;
}

// The scope is filled anew on each call, so the text sees the game's variables as they are now.
QString CExpressionsHelper::EvaluateText(const QString& text) {
    VARIABLE_SCOPE scope;
    Variables(scope);
    S_COMPILEDEXPRESSION e;
    e.m_text = text.toStdU16String();
    // Compiled silently: a text being typed is often incomplete.
    if (!e.Compile(&m_catalog, m_viewId, true) || !e.IsCompiled()) return QString();
    // Called only for a text that compiled, and before its value is computed. The spans count
    // characters of the text passed in, so an override that shows another form of it has to
    // convert them.
    ShowTokens(e);
    VALUE_STACK stack;
    return WStringToCString(e.EvaluateToString(stack, &m_row, m_viewId, nullptr, &scope));
}
