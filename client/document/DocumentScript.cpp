// Script access to the game data of the document: each slot finds the turn
// database of the key, reads it under the database's lock and answers one
// script value. "Not found" answers a missing object, the number 0 a turn
// database that is not open.
#include "client/document/DocumentScript.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "client/document/PlanetMarksListener.h"
#include "client/document/ZELKDoc.h"
#include "client/foundation/FontsAndColors.h"
#include "client/foundation/ViewIds.h"
#include "client/script/CompiledExpression.h"
#include "client/script/ItemsList.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableHeader.h"
#include "client/script/TableItem.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/readers/BattleQueries.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"
#include "client/turndata/tools/ScriptFigures.h"
#include "client/turndata/tools/TechForecast.h"
#include "client/turndata/tools/TurnPredicates.h"

namespace {

// More than a message: GetRoute compares an answer with this text to recognise a missing row, so
// the helpers must keep answering this same string.
const std::u16string kNotFound = u"Not found";

S_VARIABLE Number(float n) { return S_VARIABLE(n); }

S_VARIABLE Text(const std::u16string& s) { return S_VARIABLE(s); }

// Adding a half before the cut rounds a non-negative number to the nearest integer: 2.4 becomes
// 2.9 and gives 2, 2.6 becomes 3.1 and gives 3.
int32_t ToInt(S_VARIABLE v) { return int32_t(v.GetNumber() + 0.5f); }

// A planet argument: its number when the value is a number, else its text.
struct S_PLANETARG {
    bool byNumber = false;
    int32_t number = 0;
    std::u16string name;
};

// The slots call this before they lock the database, so the work under the lock starts from a
// plain number or string. The kind of the value decides the lookup, and the field that does not
// apply keeps its default.
S_PLANETARG Planet(S_VARIABLE v) {
    S_PLANETARG p;
    if (v.IsNumber()) {
        p.byNumber = true;
        p.number = ToInt(v);
    } else {
        p.name = v.GetString();
    }
    return p;
}

S_STORAGELINK FindPlanet(CGameDB& db, const S_PLANETARG& p) {
    return p.byNumber ? db.FindPlanetByNumber(p.number) : db.FindPlanet(p.name);
}

// Finds the column through the header and answers the cell's text, so a numeric column also
// reaches the script as text. UpdateText has to run before m_text is read, because the text is
// brought up to date there.
S_VARIABLE CellOf(CTableItem& row, const CTableHeader& header, S_VARIABLE field) {
    const auto& column = header.GetColumnByName(QString::fromStdU16String(field.GetString()));
    // A negative index means that the column has no cell in the row. The script then gets 0, and
    // GetCell is not called with that index.
    if (column.m_cellIndex < 0) return Number(0);
    S_TABLECELL& cell = row.GetCell(column.m_cellIndex);
    cell.UpdateText();
    return Text(cell.m_text);
}

}  // namespace

// Answers a null pointer both when the document has no registry and when the registry does not
// have the turn, so callers need a single check before they lock.
AUTO::CSmartPtr<CGameDB> CDocumentScript::FindDatabase(const S_GAMEKEY& key) const {
    auto registry = m_Doc.GameData().Registry();
    return registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
}

// Runs fn under the database's lock and passes its answer on; when the turn is not open, fn is not
// called and the answer is 0. The lock is declared after the pointer and is therefore released
// before the pointer lets go of the database.
template <typename Fn>
S_VARIABLE CDocumentScript::WithDatabase(const S_GAMEKEY& key, Fn&& fn) {
    auto db = FindDatabase(key);
    if (!db) return Number(0);
    CObjectLock lock(db.Get());
    return fn(*db);
}

// Shared path of the slots that answer one field of a table row. The fill callback finds the
// record and fills the row under the lock; false from it becomes "Not found", while a turn that is
// not open gives 0 without calling it. The header comes from the catalog entry of tableId, so the
// callback must fill a row of that same table.
S_VARIABLE CDocumentScript::FieldOfRow(int32_t tableId, const S_GAMEKEY& key, const S_VARIABLE& field,
                                       const std::function<bool(CGameDB&, CTableItem&, const CTableHeader&)>& fill) {
    const CTableHeader header = m_Doc.m_Host.TableCatalog().Header(tableId);
    auto db = FindDatabase(key);
    if (!db) return Number(0);
    CTableItem row;
    {
        CObjectLock lock(db.Get());
        if (!fill(*db, row, header)) return Text(kNotFound);
    }
    // The cell is read after the lock is released: the filled row is enough for it, and other
    // threads need not wait for the database while the text is made.
    return CellOf(row, header, field);
}

S_VARIABLE CDocumentScript::GetPlanet(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& field) {
    const S_PLANETARG p = Planet(planet);
    return FieldOfRow(VIEWID::Planets, key, field, [&](CGameDB& db, CTableItem& row, const CTableHeader& header) {
        // The link is looked up and used under one lock, so the database cannot change between the
        // two steps. The test for an empty link comes first and keeps the row reader from being
        // called without a record.
        const S_STORAGELINK link = FindPlanet(db, p);
        int32_t kind = 0;
        return !link.IsNone() && CTurnRows(db).GetPlanetRow(link, row, header, kind);
    });
}

S_VARIABLE CDocumentScript::GetRace(const S_GAMEKEY& key, const S_VARIABLE& name, const S_VARIABLE& field) {
    const std::u16string race = S_VARIABLE(name).GetString();
    return FieldOfRow(VIEWID::Races, key, field, [&](CGameDB& db, CTableItem& row, const CTableHeader& header) {
        const S_STORAGELINK link = db.FindRace(race);
        int32_t relation = 0;
        return !link.IsNone() && CTurnRows(db).GetRaceRow(link, row, header, relation, key.turn);
    });
}

S_VARIABLE CDocumentScript::GetShipType(const S_GAMEKEY& key, const S_VARIABLE& race, const S_VARIABLE& name,
                                        const S_VARIABLE& field) {
    // The arguments become plain strings before FieldOfRow takes the lock, and the callback
    // captures those strings by reference. That is sound because FieldOfRow calls it before
    // returning.
    const std::u16string r = S_VARIABLE(race).GetString(), n = S_VARIABLE(name).GetString();
    return FieldOfRow(VIEWID::ShipTypes, key, field, [&](CGameDB& db, CTableItem& row, const CTableHeader& header) {
        const S_STORAGELINK link = db.FindShipType(r, n);
        return !link.IsNone() && CTurnRows(db).GetShipTypeRow(link, row, header);
    });
}

S_VARIABLE CDocumentScript::GetGroup(const S_GAMEKEY& key, const S_VARIABLE& num, const S_VARIABLE& field) {
    const int32_t number = ToInt(num);
    return FieldOfRow(VIEWID::Groups, key, field, [&](CGameDB& db, CTableItem& row, const CTableHeader& header) {
        // The race is not an argument of this slot: the number is looked up among the groups of
        // the key's own race, so the same number can answer differently for two keys of one turn.
        const S_STORAGELINK link = db.FindGroup(key.raceName, number);
        int32_t state = 0;
        return !link.IsNone() && CTurnRows(db).GetGroupRow(row, link, header, state, key.turn);
    });
}

S_VARIABLE CDocumentScript::GetScience(const S_GAMEKEY& key, const S_VARIABLE& race, const S_VARIABLE& name,
                                       const S_VARIABLE& field) {
    const std::u16string r = S_VARIABLE(race).GetString(), n = S_VARIABLE(name).GetString();
    return FieldOfRow(VIEWID::Sciences, key, field, [&](CGameDB& db, CTableItem& row, const CTableHeader& header) {
        const S_STORAGELINK link = db.FindScience(r, n);
        return !link.IsNone() && CTurnRows(db).GetScienceRow(link, row, header);
    });
}

S_VARIABLE CDocumentScript::GetCurrentPlanet(const S_VARIABLE& field) {
    std::list<S_SELECTIONITEM> selection;
    // One call gives both the key and the selected items, so the link is used with the database it
    // was selected in. The first item decides when several are selected, and an empty selection
    // answers 0 before a database is looked for.
    const S_GAMEKEY key = m_Doc.Selection().Get(selection);
    if (selection.empty()) return Number(0);
    const S_STORAGELINK link = selection.front().link;
    return FieldOfRow(VIEWID::Planets, key, field, [&](CGameDB& db, CTableItem& row, const CTableHeader& header) {
        int32_t kind = 0;
        return CTurnRows(db).GetPlanetRow(link, row, header, kind);
    });
}

S_VARIABLE CDocumentScript::GetRoute(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& type,
                                     const S_VARIABLE& field) {
    static const char16_t* const kinds[] = {u"CAP", u"MAT", u"COL", u"EMP"};
    const QString t = QString::fromStdU16String(S_VARIABLE(type).GetString());
    int kind = -1;
    // Upper and lower case are alike here: "mat" matches the second entry and gives kind 1. The
    // index goes to the route lookup and also picks the label for the row, so the order of the
    // table must agree with the kinds the database uses. A word outside the table is refused with
    // "Not found".
    for (int i = 0; i < 4; ++i)
        if (t.compare(QString::fromUtf16(kinds[i]), Qt::CaseInsensitive) == 0) kind = i;
    if (kind < 0) return Text(kNotFound);
    const S_PLANETARG p = Planet(planet);
    S_VARIABLE answer =
        FieldOfRow(VIEWID::Routes, key, field, [&](CGameDB& db, CTableItem& row, const CTableHeader& header) {
            S_STORAGELINK origin;
            // The lookup gives both ends of the route: the destination as its result and the
            // origin through the reference. The row is filled when both are present; otherwise the
            // callback answers false and the slot ends in 0.
            const S_STORAGELINK destination =
                p.byNumber ? db.GetRouteByNumber(origin, p.number, kind) : db.GetRouteByName(origin, p.name, kind);
            return !origin.IsNone() && !destination.IsNone() &&
                   CTurnRows(db).GetRouteRow(destination, origin, row, header, kinds[kind]);
        });
    // A planet or route that is missing answers 0, not "Not found".
    if (answer.Kind() == VK_STRING && answer.Text() == kNotFound) return Number(0);
    return answer;
}

S_VARIABLE CDocumentScript::GetRange(const S_GAMEKEY& key, const S_VARIABLE& from, const S_VARIABLE& to) {
    const S_PLANETARG a = Planet(from), b = Planet(to);
    // Read before the database is locked, so the registry is not asked while this slot holds the
    // turn. Without a registry the options are 0, but then FindDatabase finds nothing either and
    // the answer is 0.
    const uint32_t options = m_Doc.GameData().Registry() ? m_Doc.GameData().Registry()->GetOptions() : 0;
    return WithDatabase(key, [&](CGameDB& db) {
        const S_STORAGELINK lt = FindPlanet(db, b), lf = FindPlanet(db, a);
        if (lt.IsNone() || lf.IsNone()) return Text(kNotFound);
        // The records are reached through a read-only view and used while WithDatabase still holds
        // the lock. A link alone is not enough: a record that cannot be reached is answered like
        // an unknown planet.
        CGameDBView view(db, CGameDBView::ReadOnly);
        const auto* pf = view.RecordAt<RK_PLANET>(lf);
        const auto* pt = view.RecordAt<RK_PLANET>(lt);
        if (!pf || !pt) return Text(kNotFound);
        S_GAMEDBHEADER header;
        db.GetHeader(header);
        const float dx = pf->x - pt->x, dy = pf->y - pt->y;
        // With GO_ORIGINPOSITIONS the distance is the straight one: dx 3 and dy 4 give 25, and the
        // answer is 5. Otherwise the map size enters the calculation. Both branches yield a
        // square, so the root is taken once at the end.
        const float d2 =
            (options & GO_ORIGINPOSITIONS) ? dx * dx + dy * dy : WrappedDistanceSquared(dx, dy, header.mapSize);
        return Number(std::sqrt(d2));
    });
}

S_VARIABLE CDocumentScript::GetRaceMass(const S_GAMEKEY& key, const S_VARIABLE& race, const S_VARIABLE& planet) {
    const std::u16string r = S_VARIABLE(race).GetString();
    const S_PLANETARG p = Planet(planet);
    return WithDatabase(key, [&](CGameDB& db) {
        // The leading :: is needed because this method has the same name as the free function and
        // would hide it; without it the call would be looked up in the class.
        return Number(p.byNumber ? GetRaceMassAt(db, p.number, r) : ::GetRaceMass(db, p.name, r));
    });
}

namespace {
// The battle argument: battle 1 is index 0, battle 2 index 1; others are refused.
int32_t BattleIndex(S_VARIABLE v) { return int32_t(v.GetNumber() - 0.5f); }
}  // namespace

// Common part of the yes-or-no questions about a battle, answered as 1 or 0. The planet is passed
// to ask either as a number or as a name, so ask must accept both types; the callers do this with
// a generic lambda.
template <typename Ask>
S_VARIABLE CDocumentScript::AnswerAboutBattle(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& battle,
                                              const S_VARIABLE& race, Ask&& ask) {
    // Battle 1 becomes 0.5 and is cut to index 0, battle 2 becomes 1.5 and gives index 1, battle 3
    // gives 2 and is refused. The refusal comes before the database is looked for, so it answers
    // "Not found" even for a turn that is not open.
    const int32_t index = BattleIndex(battle);
    if (index != 0 && index != 1) return Text(kNotFound);
    const S_PLANETARG p = Planet(planet);
    const std::u16string r = S_VARIABLE(race).GetString();
    return WithDatabase(key, [&](CGameDB& db) {
        const bool yes = p.byNumber ? ask(db, p.number, index, r) : ask(db, p.name, index, r);
        return Number(yes ? 1.0f : 0.0f);
    });
}

S_VARIABLE CDocumentScript::IsFight(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& battle,
                                    const S_VARIABLE& race) {
    // The type of where is left open so that the compiler picks the overload of IsRaceFighting for
    // a planet number or for a planet name.
    return AnswerAboutBattle(key, planet, battle, race,
                             [](CGameDB& db, const auto& where, int32_t index, const std::u16string& r) {
                                 return IsRaceFighting(db, where, index, r);
                             });
}

S_VARIABLE CDocumentScript::IsPresent(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& battle,
                                      const S_VARIABLE& race) {
    return AnswerAboutBattle(key, planet, battle, race,
                             [](CGameDB& db, const auto& where, int32_t index, const std::u16string& r) {
                                 return IsRaceInBattle(db, where, index, r);
                             });
}

S_VARIABLE CDocumentScript::IsPresentOnPlanet(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& race,
                                              const S_VARIABLE& shipType) {
    const S_PLANETARG p = Planet(planet);
    const std::u16string r = S_VARIABLE(race).GetString(), t = S_VARIABLE(shipType).GetString();
    return WithDatabase(key, [&](CGameDB& db) {
        // The number and the name go to two overloads of one function, and the result is turned
        // into 1 or 0 for the script.
        const bool yes = p.byNumber ? HasRaceGroupAtPlanet(db, r, p.number, t) : HasRaceGroupAtPlanet(db, r, p.name, t);
        return Number(yes ? 1.0f : 0.0f);
    });
}

S_VARIABLE CDocumentScript::GetGroupsCount(const S_GAMEKEY& key, const S_VARIABLE& race) {
    const std::u16string r = S_VARIABLE(race).GetString();
    return WithDatabase(key, [&](CGameDB& db) { return Number(float(::GetGroupsCount(db, r))); });
}

// Defines a slot that asks a planet figure after a number of turns. Fn needs one overload for a
// planet number and one for a name. The turn count is rounded and then kept to 16 bits, so 3 stays
// 3 and 65537 becomes 1; Fn therefore receives a count from 0 to 65535.
#define ZELK_PLANET_FIGURE(Name, Fn)                                                                            \
    S_VARIABLE CDocumentScript::Name(const S_GAMEKEY& key, const S_VARIABLE& planet, const S_VARIABLE& turns) { \
        const S_PLANETARG p = Planet(planet);                                                                   \
        const int32_t n = int32_t(uint16_t(ToInt(turns)));                                                      \
        return WithDatabase(                                                                                    \
            key, [&](CGameDB& db) { return Number(p.byNumber ? Fn(db, p.number, n) : Fn(db, p.name, n)); });    \
    }
// The first argument is the slot's name for scripts and the second the function that computes the
// figure; the names differ, so the functions need no :: inside the slots.
ZELK_PLANET_FIGURE(GetMassProd, GetMassProduction)
ZELK_PLANET_FIGURE(GetCap, GetCapAfterTurns)
ZELK_PLANET_FIGURE(GetCol, GetColAfterTurns)
#undef ZELK_PLANET_FIGURE

S_VARIABLE CDocumentScript::GetBombing(const S_GAMEKEY& key, const S_VARIABLE& planet) {
    const S_PLANETARG p = Planet(planet);
    return WithDatabase(key, [&](CGameDB& db) {
        return Number(p.byNumber ? GetBombingTotal(db, p.number) : GetBombingTotal(db, p.name));
    });
}

S_VARIABLE CDocumentScript::GetMinSpeed(const S_GAMEKEY& key, const S_VARIABLE& race, const S_VARIABLE& planet) {
    const std::u16string r = S_VARIABLE(race).GetString();
    const S_PLANETARG p = Planet(planet);
    return WithDatabase(key, [&](CGameDB& db) {
        return Number(p.byNumber ? GetMinGroupSpeed(db, p.number, r) : GetMinGroupSpeed(db, p.name, r));
    });
}

S_VARIABLE CDocumentScript::GetMaxSpeed(const S_GAMEKEY& key, const S_VARIABLE& race, const S_VARIABLE& planet) {
    const std::u16string r = S_VARIABLE(race).GetString();
    const S_PLANETARG p = Planet(planet);
    return WithDatabase(key, [&](CGameDB& db) {
        return Number(p.byNumber ? GetMaxGroupSpeed(db, p.number, r) : GetMaxGroupSpeed(db, p.name, r));
    });
}

// Codes answered from the key or the document work even when the turn is not open. Codes 4 and 23
// to 26 need the database and give 0 without it, which a script cannot tell from a real 0.
S_VARIABLE CDocumentScript::GetSystemVariable(const S_GAMEKEY& key, int code) {
    switch (code) {
        case 1:
            return Text(m_Doc.Paths().GetGameName());
        case 2:
            return Number(float(key.turn));
        case 3:
            return Text(key.raceName);
        case 4:
            return WithDatabase(key, [](CGameDB& db) {
                S_GAMEDBHEADER header;
                db.GetHeader(header);
                return Number(header.totalVotes);
            });
        case 6:
            return Number(float(key.revision));
        case 22:
            return Text(m_Doc.Data().m_nServerKind != 0 ? u"local" : u"normal");
        case 23:
        case 24:
        case 25:
        case 26:
            // One call fills four figures, and the code picks one of them: 23 reads out[0] and 26
            // reads out[3]. The case labels and the size of the array must be changed together, or
            // the index leaves the array.
            return WithDatabase(key, [&](CGameDB& db) {
                float out[4] = {0, 0, 0, 0};
                GetTechForecast(db, key.raceName, out);
                return Number(out[code - 23]);
            });
        default:
            // Code 5 and codes 7 to 19 answer a fixed text instead of a value. What remains, such
            // as 20, 21 or 27, gives 0.
            if (code == 5 || (code >= 7 && code <= 19)) return Text(u"<Object>");
            return Number(0);
    }
}

namespace {
// The target becomes an array of "X/Y" texts from the battles of the key's turn.
bool StateFromBattles(const S_GAMEKEY& key, S_VARIABLE& value, bool war, AUTO::CSmartPtr<CGameDB> db) {
    // The result is written through Target, into the variable that value stands for. It is made an
    // array before the database is checked, so the script finds an empty array, not its old value,
    // when the turn is not open.
    S_VARIABLE& target = value.Target();
    target = S_VARIABLE(int(VK_ARRAY));
    if (!db) return false;
    std::vector<std::u16string> pairs;
    bool answer = false;
    {
        CObjectLock lock(db.Get());
        CBattleQueries queries(*db);
        answer = war ? queries.GetWarStateFromBattles(pairs) : queries.GetPeaceStateFromBattles(pairs);
    }
    // The pairs were gathered in a local list under the lock, and the script's variable is filled
    // after its release.
    target.SetArray(pairs);
    return answer;
}
}  // namespace

// The script receives its result through value; the yes or no of the helper is dropped here and in
// WarStateFromBattles.
void CDocumentScript::PeaceStateFromBattles(const S_GAMEKEY& key, S_VARIABLE& value) {
    StateFromBattles(key, value, false, FindDatabase(key));
}

void CDocumentScript::WarStateFromBattles(const S_GAMEKEY& key, S_VARIABLE& value) {
    StateFromBattles(key, value, true, FindDatabase(key));
}

bool CDocumentScript::IsValidColor(const S_VARIABLE& name) {
    return m_Doc.m_Host.IsColorName(S_VARIABLE(name).GetString());
}

S_VARIABLE CDocumentScript::GetRacesColor(const S_GAMEKEY& key, const S_VARIABLE& race) {
    auto db = FindDatabase(key);
    if (!db) return Number(0);
    const std::u16string r = S_VARIABLE(race).GetString();
    bool hostile = false;
    {
        CObjectLock lock(db.Get());
        hostile = IsAtWarWith(*db, r);
    }
    // A colour chosen for the race wins over the defaults: entry 1 is used while it is at war with
    // the database's owner, entry 0 otherwise. Without a choice the host's colour item 6 or 5 is
    // taken by the same test. The database is no longer locked here, as the flag is all that is
    // needed from it.
    if (auto chosen = m_Doc.Descriptions().Colors(r)) return Number(float(chosen->colors[hostile ? 1 : 0]));
    return Number(float(m_Doc.m_Host.ColorItem(hostile ? 6 : 5).first));
}

// Adds to list the rows of one table that satisfy the condition. Three tables are read here
// directly from the database, and the others are filled by the host; both ways hand their rows to
// take, which does the filtering. A missing list or a turn that is not open gives false, though in
// the second case the list already carries the table's id.
bool CDocumentScript::SelectRows(AUTO::CSmartPtr<CItemsList> list, const S_COMPILEDEXPRESSION* condition,
                                 int32_t tableId, const S_GAMEKEY& key) {
    if (!list) return false;
    const CTableHeader header = m_Doc.m_Host.TableCatalog().Header(tableId);
    list->m_tableId = tableId;
    auto db = FindDatabase(key);
    if (!db) return false;
    // A filter sees the game as a script of this document does, at the key's turn.
    VARIABLE_SCOPE scope;
    FillScriptContext(scope);
    // FillScriptContext enters the race, turn and section of the current selection. These three
    // lines must follow it, so that the filter works with the key that was asked for when another
    // turn is selected.
    scope[u"racename"] = S_VARIABLE(key.raceName);
    scope[u"turn"] = S_VARIABLE(float(key.turn));
    scope[u"section"] = S_VARIABLE(float(key.revision));
    CEvent* stop = &m_Doc.m_Host.ShutdownEvent();
    // A row is kept without a test when there is no condition or when its m_compiled is not 1. The
    // value stack is new for each row, so nothing left by one evaluation reaches the next, while
    // the scope is shared by all of them.
    auto take = [&](CTableItem& row) {
        VALUE_STACK stack;
        if (!condition || condition->m_compiled != 1 || condition->IsTrue(stack, &row, tableId, stop, &scope))
            list->AddRow(row);
    };
    if (tableId != VIEWID::Groups && tableId != VIEWID::Planets && tableId != VIEWID::Races) {
        // Every other table gives the rows its window shows, made as the window makes them.
        db = AUTO::CSmartPtr<CGameDB>();
        // Up to here the database pointer served to check that the turn is open; the host gets the
        // registry and the key instead, and this branch takes no database lock itself. The
        // selection comes from the document as it stands now and may belong to another turn than
        // context.key.
        S_REFRESHCONTEXT context;
        context.key = key;
        context.gameData = m_Doc.GameData().Registry();
        context.abort = stop;
        m_Doc.Selection().Get(context.selection);
        context.raceColors = m_Doc.Descriptions().GetRaceColorMap(key);
        context.tables = m_Doc.m_Host.TableSettings();
        return m_Doc.m_Host.FillTableRows(tableId, context, this, take);
    }
    // The lock is held for the whole pass because the iterators walk the stored records. The
    // condition is evaluated inside take, so it also runs under this lock, and a slow filter keeps
    // other users of the turn waiting.
    CObjectLock lock(db.Get());
    CTurnReader reader(*db);
    CTurnRows rows(*db);
    if (tableId == VIEWID::Planets) {
        S_STORAGEITERATOR it = reader.GetFirstPlanet();
        int32_t kind = 0, marker = 0;
        // The row is replaced by an empty one after each step, so that a cell left unfilled cannot
        // show the previous planet's value.
        for (CTableItem row; rows.GetNextPlanetRow(it, row, header, kind, marker); row = CTableItem()) take(row);
    } else if (tableId == VIEWID::Races) {
        S_STORAGEITERATOR it = reader.GetFirstRace();
        int32_t relation = 0;
        for (CTableItem row; rows.GetNextRaceRow(it, row, header, relation, key.turn); row = CTableItem()) take(row);
    } else {
        // Groups are reached through their race: the outer loop walks the races and the inner one
        // the groups of the current race. The list is therefore ordered race by race, and a race
        // without groups adds nothing.
        S_STORAGEITERATOR races = reader.GetFirstRace();
        DROP::S_DROPRACE race;
        while (reader.GetNextRace(races, race)) {
            S_STORAGEITERATOR it = reader.GetFirstGroupOfRace(race);
            int32_t state = 0;
            for (CTableItem row; rows.GetNextGroupRow(it, row, header, state, key.turn, false); row = CTableItem())
                take(row);
        }
    }
    return true;
}

bool CDocumentScript::SelectTableRows(AUTO::CSmartPtr<CItemsList>, const S_COMPILEDEXPRESSION*, int32_t,
                                      const S_GAMEKEY&, uint32_t) {
    return false;
}

// Sets the colour or the commentary of a planet's mark from a text made of the planet's name, a
// blank and the value. The result is 0 on every path, so a caller cannot learn from it whether a
// mark was changed.
int CDocumentScript::UpdateObjectField(const std::u16string& keyword, const std::u16string& text,
                                       const S_GAMEKEY& key) {
    const QString word = QString::fromStdU16String(keyword);
    const int kind = word.compare(QStringLiteral("color"), Qt::CaseInsensitive) == 0        ? 0
                     : word.compare(QStringLiteral("commentary"), Qt::CaseInsensitive) == 0 ? 1
                                                                                            : 2;
    // The first blank ends the name: "Alpha needs more ships" gives the planet "Alpha" and the
    // value "needs more ships". A text without a blank is ignored.
    const size_t blank = text.find(u' ');
    if (blank == std::u16string::npos) return 0;
    const std::u16string name = text.substr(0, blank);
    const std::u16string value = QString::fromStdU16String(text.substr(blank + 1)).trimmed().toStdU16String();
    auto db = FindDatabase(key);
    if (!db) return 0;
    S_PLANETMASSENTRY entry;
    {
        CObjectLock lock(db.Get());
        const S_STORAGELINK planet = db->FindPlanet(name);
        if (planet.IsNone()) return 0;
        // The entry is kept in a local variable, so the database's lock is released before the
        // lock of the marks is taken. The two are not held together here, which leaves no lock
        // order to respect between them.
        entry = m_Doc.Summaries().PlanetSummaryEntry(*db, key, planet);
    }
    if (kind == 2) return 0;
    {
        CObjectLock lock(&m_Doc.Data().m_PlanetMarks);
        S_PLANETMARK& mark = m_Doc.Data().m_PlanetMarks.Value()[entry.number];
        mark.planet = entry.number;
        mark.planetName = entry.planetName;
        mark.closing[0] = 1;
        mark.closing[1] = 0;
        // One property changes per call: a new colour leaves the text as it was, and a new text
        // leaves the colour.
        if (kind == 0) {
            const S_COLORTEXT parsed = ParseColorText(QString::fromStdU16String(value));
            uint32_t colorref = parsed.color;
            // A text that parses as a colour is used directly; otherwise the host is asked for a
            // colour of that name and writes it to colorref. If both fail, the old colour stays.
            // For example 0x000000FF, red in the low byte, becomes 0xFFFF0000.
            if (!parsed.invalid || m_Doc.m_Host.ColorOfName(value, colorref)) {
                // 0x00BBGGRR to the opaque 0xFFRRGGBB.
                mark.colors[1] =
                    0xFF000000u | ((colorref & 0xFFu) << 16) | (colorref & 0xFF00u) | ((colorref >> 16) & 0xFFu);
            }
        } else {
            mark.text = value;
        }
    }
    // Both notices go out after the marks are unlocked, so whoever reacts need not wait for this
    // thread. The cast in the posted call picks out a window that listens for mark changes;
    // another kind of window ignores it.
    m_Doc.Data().m_MapUpdateEvent.Set();
    m_Doc.Windows().Post([](IDocumentUi& ui) {
        if (auto* listener = dynamic_cast<IPlanetMarksListener*>(&ui)) listener->PlanetMarksChanged();
    });
    return 0;
}

S_VARIABLE CDocumentScript::GetPredominateRace(const S_GAMEKEY& key, const S_VARIABLE& planet) {
    const S_PLANETARG p = Planet(planet);
    return WithDatabase(key, [&](CGameDB& db) {
        const S_STORAGELINK link = FindPlanet(db, p);
        if (link.IsNone()) return Text(kNotFound);
        // The summary is made from the database while WithDatabase holds its lock, as
        // PlanetSummaryEntry is given the open database itself.
        return Text(m_Doc.Summaries().PlanetSummaryEntry(db, key, link).predominantRace);
    });
}

// Prepares the scope of a script started from another one. The three objects come from this
// document whatever the source holds, and of the other variables just the listed names are carried
// over, so the source's own variables stay behind. A listed name that the source lacks leaves the
// target as it was.
void CDocumentScript::InitContext(const VARIABLE_SCOPE& source, VARIABLE_SCOPE& target) {
    target[u"application"] = S_VARIABLE(static_cast<IBasicAccess*>(m_Doc.m_Host.ApplicationCommon()));
    // This one object serves as both "common" and "game". The inner cast chooses the interface
    // through which the script reaches it, so the two entries must keep their different casts.
    target[u"common"] = S_VARIABLE(static_cast<IBasicAccess*>(static_cast<ICommonVarAccess*>(this)));
    target[u"game"] = S_VARIABLE(static_cast<IBasicAccess*>(static_cast<IVariablesAccess*>(this)));
    for (const char16_t* name : {u"racename", u"turn", u"section", u"console", u"allvotes", u"@common_lockers"}) {
        auto it = source.find(name);
        if (it != source.end()) target[name] = it->second;
    }
}

void CDocumentScript::FillScriptContext(VARIABLE_SCOPE& scope) {
    scope[u"application"] = S_VARIABLE(static_cast<IBasicAccess*>(m_Doc.m_Host.ApplicationCommon()));
    scope[u"common"] = S_VARIABLE(static_cast<IBasicAccess*>(static_cast<ICommonVarAccess*>(this)));
    scope[u"game"] = S_VARIABLE(static_cast<IBasicAccess*>(static_cast<IVariablesAccess*>(this)));
    // The key is read once, so race, turn and section belong to the same selection even if it
    // changes meanwhile. SelectRows replaces these three values with those of its own key.
    const S_GAMEKEY key = m_Doc.Selection().Key();
    scope[u"racename"] = S_VARIABLE(key.raceName);
    scope[u"turn"] = S_VARIABLE(float(key.turn));
    scope[u"section"] = S_VARIABLE(float(key.revision));
}

// ---- shared script variables ---------------------------------------------------------------

void CDocumentScript::BindCommon(const std::vector<std::u16string>& names, const std::u16string& groupName,
                                 VARIABLE_SCOPE& scope) {
    // The shared variables live in m_CommonVariables, and the methods of this section hand their
    // calls to it unchanged. Scripts that get this object as "common" therefore work on the same
    // set.
    m_CommonVariables.BindCommon(names, groupName, scope);
}
void CDocumentScript::Lock(const std::u16string& name) { m_CommonVariables.Lock(name); }
void CDocumentScript::Unlock(const std::u16string& name) { m_CommonVariables.Unlock(name); }
void CDocumentScript::EnumCommon(const Collector& collector, std::vector<std::u16string>& list) {
    m_CommonVariables.EnumCommon(collector, list);
}
// An overload that has nothing to do with the slot for a game's group: the parameters tell them
// apart, and this one puts a named group of shared variables into a scope.
void CDocumentScript::GetGroup(const std::u16string& groupName, VARIABLE_SCOPE& scope) {
    m_CommonVariables.GetGroup(groupName, scope);
}
void CDocumentScript::Clear() { m_CommonVariables.Clear(); }
void CDocumentScript::Remove(const std::u16string& name) { m_CommonVariables.Remove(name); }

// ---- mini consoles --------------------------------------------------------------------------

std::shared_ptr<IMiniConsoleRun> CDocumentScript::StartMiniConsole(
    const std::u16string& macro, const std::u16string& parameter, const std::u16string& text,
    const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& request, MiniConsoleDone done) {
    VARIABLE_SCOPE scope;
    FillScriptContext(scope);
    // Stays empty when the caller gave no callback, so the host can see that nobody waits for an
    // answer.
    MiniConsoleDone posted;
    if (done) {
        // The run answers on its own thread; the answer crosses to the UI thread,
        // and is dropped once the game has closed.
        posted = [link = &m_Doc.Windows(), done = std::move(done)](
                     const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& result, bool restart) {
            // The callback is copied into the posted call together with its result, so the call
            // does not depend on the run that made it. The link is a plain pointer, and the
            // document's window list must therefore outlive the runs.
            link->Post([done, result, restart](IDocumentUi&) { done(result, restart); });
        };
    }
    auto run = m_Doc.m_Host.StartMiniConsole(scope, macro, parameter, text, request, std::move(posted));
    if (run) m_MiniConsoles.push_back(run);
    // Finished runs are cleared out at each start, which keeps the list from growing. A run that
    // has already ended is dropped here as well, but the caller still receives it.
    std::erase_if(m_MiniConsoles, [](const auto& c) { return !c->IsRunning(); });
    return run;
}

std::shared_ptr<IMiniConsoleRun> CDocumentScript::RunMacroInMiniConsole(
    const std::u16string& macro, const std::u16string& parameter,
    const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& request, MiniConsoleDone done) {
    // The empty text tells this start apart from RunTextInMiniConsole, which passes a text and
    // leaves the macro and its parameter empty.
    return StartMiniConsole(macro, parameter, std::u16string(), request, std::move(done));
}

void CDocumentScript::StopMiniConsole(const std::shared_ptr<IMiniConsoleRun>& run) {
    auto it = std::find(m_MiniConsoles.begin(), m_MiniConsoles.end(), run);
    // A run that was cleared out after it finished is no longer in the list and is left alone. A
    // null run also ends here, because StartMiniConsole does not store one, so the call below has
    // an object to work on.
    if (it == m_MiniConsoles.end()) return;
    run->Stop();
    m_MiniConsoles.erase(it);
}

bool CDocumentScript::RunTextInMiniConsole(const std::u16string& text) {
    // True means that the console was started, not that the text ran well: no callback is passed,
    // so the outcome is not reported here.
    return StartMiniConsole(std::u16string(), std::u16string(), text, {}, {}) != nullptr;
}
