/*
 * Turns a turn database into table rows of races, and marked rows back into order text, through
 * static functions that keep no state between calls. A fill takes the table's mode record, picks
 * the database or the pair of databases to lock, walks the races, drops those the mode filters out
 * and hands the rest to the fill context. Commands go the other way: MarkedRaces copies names and
 * relations out under the lock, and Enabled and Orders then work on those copies alone. SaveMode
 * and RestoreMode are a pair and must agree on the flag order and on the text of the turns
 * setting.
 */
#include "client/objectviews/windows/RacesTable.h"

#include "client/document/DocumentDescriptions.h"
#include "client/document/DocumentOrders.h"
#include "client/document/DocumentScript.h"
#include "client/document/DocumentSummaries.h"
#include "client/document/GameParts.h"
#include "client/foundation/ColumnIds.h"
#include "client/foundation/ObjectLock.h"
#include "client/script/TableCatalog.h"
#include "client/tables/TableCells.h"
#include "client/turndata/GameDBPairLock.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"
#include "client/turndata/tools/OrderLines.h"
#include "client/turndata/tools/RaceLists.h"
#include "client/widgets/WindowContext.h"
#include "platform/Event.h"

using namespace TABLE_RASTERIZATOR;

namespace {

// A null event means the fill cannot be cancelled.
bool Cancelled(CEvent* abort) { return abort && abort->IsSet(); }

// Succeeds only when the text has exactly count parts and each is a whole number; blanks around a
// number are allowed, so "1, 5" reads as 1 and 5. On failure some of out may already be written,
// so callers must not read it unless the answer is true.
bool ScanNumbers(const QString& text, int count, int* out) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != count) return false;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        out[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

// The fill finds its cells by column id through the header, so the order here can change without
// touching it. The columns with a 1 in the fourth place start hidden, among them ThisTurn, which
// receives the lost mass in a comparison.
CTableHeader CRacesTable::DefaultColumns() {
    // id, group, fixed width, hidden, alignment, aggregate, width
    static const S_BUILTINCOLUMN kColumns[] = {
        {COLUMNID::Name, 0, 0, 0, 0, 0, 100},        {COLUMNID::DriveTech, 0, 0, 0, 1, 0, 55},
        {COLUMNID::WeaponsTech, 0, 0, 0, 1, 0, 55},  {COLUMNID::ShieldsTech, 0, 0, 0, 1, 0, 55},
        {COLUMNID::CargoTech, 0, 0, 0, 1, 0, 55},    {COLUMNID::Population, 0, 0, 0, 1, 1, 80},
        {COLUMNID::Industry, 0, 0, 0, 1, 1, 80},     {COLUMNID::Planets, 0, 0, 0, 1, 1, 45},
        {COLUMNID::Status, 0, 0, 0, 0, 0, 60},       {COLUMNID::Votes, 0, 0, 0, 1, 1, 55},
        {COLUMNID::VotesPercent, 0, 0, 1, 1, 0, 55}, {COLUMNID::Mass, 0, 0, 1, 1, 1, 70},
        {COLUMNID::ThisTurn, 0, 0, 1, 1, 1, 70},     {COLUMNID::QuitTurn, 0, 0, 1, 1, 0, 50},
        {COLUMNID::Team, 0, 0, 1, 0, 0, 80},         {COLUMNID::Description, 0, 0, 0, 0, 0, 140},
    };
    return MakeTableColumns(kColumns);
}

void CRacesTable::InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId) {
    catalog.InstallDefaultHeader(tableId, DefaultColumns());
}

AUTO::CSmartPtr<IBaseViewMode> CRacesTable::MakeMode(const CRacesViewMode& mode) { return MakeModeRecord(mode); }

// Hands back a copy. Callers change the copy and wrap it with MakeMode again, so a record that a
// running fill may be reading stays as it was.
CRacesViewMode CRacesTable::ModeOf(const AUTO::CSmartPtr<IBaseViewMode>& mode) {
    return ModeOfRecord<CRacesViewMode>(mode);
}

bool CRacesTable::IsDead(const std::u16string& name) {
    // Without this test size() - 4 would wrap around for a short name and substr would throw.
    if (name.size() < 4) return false;
    return QString::fromStdU16String(name.substr(name.size() - 4))
               .compare(QStringLiteral("_RIP"), Qt::CaseInsensitive) == 0;
}

// Takes off one suffix and keeps the case of the rest: "Foo_rip" gives "Foo", and a name that is
// just "_RIP" gives an empty one.
std::u16string CRacesTable::WithoutRip(const std::u16string& name) {
    return IsDead(name) ? name.substr(0, name.size() - 4) : name;
}

std::set<std::u16string> CRacesTable::RacesAtPlanets(CGameDB& db, const std::vector<S_STORAGELINK>& planets) {
    std::set<std::u16string> races;
    GetRacesAtPlanets(db, std::list<S_STORAGELINK>(planets.begin(), planets.end()), races);
    return races;
}

FillRoutine CRacesTable::FillRoutine() {
    // The lambda captures nothing, because it runs on the worker: all it needs comes in through
    // the context and the parameters.
    return [](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess* descriptions) {
        const CTableHeader header = context.Header();
        context.SetGameKey(params);
        const CRacesViewMode mode = ModeOf(context.Mode());
        if (!params.gameData) return;
        AUTO::CSmartPtr<CGameDB> db = params.gameData->Find(params.key);
        if (!db) return;
        auto* document = CDocumentScript::DocumentOf(descriptions);

        // The comparison turn, found before the shown turn is locked.
        AUTO::CSmartPtr<CGameDB> earlier;
        std::map<std::u16string, float> lost;
        if (mode.values.second) {
            // At least one turn back, and not before turn 0: at turn 3 with 5 turns back the
            // comparison is with turn 0.
            const int back = std::max(1, mode.values.turns);
            const uint16_t turn = uint16_t(std::max(0, int(params.key.turn) - back));
            const uint16_t revision = params.gameData->GetLastRevision(turn);
            // If the earlier turn has no revision or no database, the fill ends without rows, so
            // plain values are not shown as if they were changes.
            if (revision == 0xFFFF) return;
            earlier = params.gameData->Find(S_GAMEKEY(turn, revision, params.key.raceName));
            if (!earlier) return;
            if (document) document->Summaries().SumRaceValues(lost, params.key, back);
        }

        // Both databases in the one order every pair is locked in (the same database twice is one lock).
        std::unique_ptr<CGameDBPairLock> pairLock;
        // The locks are declared after the database pointers, so on each return they are released
        // first, while the databases are still referenced. Keep this order.
        std::unique_ptr<CObjectLock<CGameDB>> lock;
        if (earlier)
            pairLock = std::make_unique<CGameDBPairLock>(*db, *earlier);
        else
            lock = std::make_unique<CObjectLock<CGameDB>>(db.Get());
        std::set<std::u16string> atPlanets;
        // The marked links are positions inside one turn's database and mean nothing in another.
        // When the marks belong to a different turn the set stays empty, and the name test in the
        // loop then drops all races.
        if (mode.atPlanets && mode.planets.key == params.key) {
            std::vector<S_STORAGELINK> links;
            for (const auto& r : mode.planets.rows) links.push_back(r.link);
            atPlanets = RacesAtPlanets(*db, links);
        }
        CTurnRows rows(*db);
        S_STORAGEITERATOR it = CTurnReader(*db).GetFirstRace();
        if (it.page == -1) return;
        // A negative index means this header has no such cell, so both writes below test for it.
        const int lostCell = header.GetCellIndex(kLostMassColumn);
        const int descriptionCell = header.GetCellIndex(kDescriptionColumn);
        for (;;) {
            if (Cancelled(params.abort)) return;
            TableRow row;
            row.CreateNew();
            int32_t relation = 0;
            // Either call fills the row and moves the iterator on, so the continue statements
            // below cannot repeat a race. In a comparison the row is built from both databases.
            const bool more = earlier
                                  ? rows.GetNextRaceComparisonRow(*earlier, it, *row, header, relation, params.key.turn)
                                  : rows.GetNextRaceRow(it, *row, header, relation, params.key.turn);
            if (!more) return;
            const std::u16string name = CellTextOfColumn(header, *row, kNameColumn);
            if (mode.atPlanets && !atPlanets.count(name)) continue;
            if (mode.values.first && IsDead(name)) continue;
            // In a comparison "Foo_RIP" is looked up as "Foo", both for the description and for
            // the lost mass. Otherwise the name is used as it stands.
            const std::u16string lookup = earlier ? WithoutRip(name) : name;
            if (descriptionCell >= 0)
                row->GetCell(descriptionCell)
                    .SetText(document ? document->Descriptions().Race(params.key.raceName, lookup) : std::u16string());
            if (earlier && lostCell >= 0) {
                auto l = lost.find(lookup);
                row->GetCell(lostCell).SetFloat(l == lost.end() ? 0.0f : l->second);
            }
            // Marks the row of the player's own race.
            row->values[4] = name == params.key.raceName ? 1 : 0;
            // A race without an entry in raceColors still gets the flag, with colour 0.
            if (mode.values.third) {
                auto colour = params.raceColors.find(name);
                row->values[0] = colour == params.raceColors.end() ? 0 : colour->second;
                row->flag = 1;
            }
            context.AddItem(row);
        }
    };
}

std::vector<CRacesTable::S_MARKEDRACE> CRacesTable::MarkedRaces(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                                const TableRows& marked) {
    std::vector<S_MARKEDRACE> out;
    if (!registry) return out;
    AUTO::CSmartPtr<CGameDB> db = registry->Find(key);
    if (!db) return out;
    CObjectLock<CGameDB> lock(db.Get());
    CTurnReader reader(*db);
    for (const TableRow& r : marked) {
        // Empty rows and links that cannot be read are skipped, so the result can be shorter than
        // the marks. Callers must test the result, not the marks, for being empty.
        if (!r) continue;
        DROP::S_DROPRACE race;
        if (!reader.GetRace(static_cast<const S_STORAGELINK&>(*r), race)) continue;
        out.push_back(S_MARKEDRACE{race.raceName, race.race.relation});
    }
    return out;
}

// Peace and war give one line for each fitting race, the vote a single line without a line end. An
// unknown command gives an empty text, as does a marking with no fitting race.
std::u16string CRacesTable::Orders(int command, const std::vector<S_MARKEDRACE>& races, const std::u16string& ownRace) {
    std::u16string text;
    auto usable = [](const std::u16string& name) {
        // "your" would address every race; a name that is no order word would split the line.
        return IsOrderWord(name) &&
               QString::fromStdU16String(name).compare(QStringLiteral("your"), Qt::CaseInsensitive) != 0;
    };
    switch (command) {
        case CMD_PEACE:
        case CMD_WAR: {
            // The relation a race must have now for the order to change it: war (0) for peace,
            // peace (1) for war. A race with no relation (2) counts only when marked alone. So
            // peace on Foo (0) and Bar (2) gives just "A Foo", while peace on Bar alone gives "A
            // Bar".
            const int32_t from = command == CMD_PEACE ? 0 : 1;
            const char16_t* word = command == CMD_PEACE ? u"A " : u"W ";
            for (const auto& r : races)
                if ((r.relation == from || (r.relation == 2 && races.size() == 1)) && usable(r.name))
                    text += word + r.name + u"\n";
            break;
        }
        case CMD_VOTE:
            if (races.size() == 1 && usable(races.front().name)) text = u"V " + races.front().name;
            break;
        case CMD_TRUST_ON:
        case CMD_TRUST_OFF:
            // The player's own race is passed over, so marking it along with others does no harm
            // to their lines.
            for (const auto& r : races)
                if (r.name != ownRace && usable(r.name))
                    text += std::u16string(command == CMD_TRUST_ON ? u"O TRUSTON " : u"O TRUSTOFF ") + r.name + u"\n";
            break;
        default:
            break;
    }
    return text;
}

bool CRacesTable::Enabled(int command, const std::vector<S_MARKEDRACE>& races, const std::u16string& ownRace,
                          uint32_t options) {
    // This is a coarse test on the marks. Orders filters further by relation and name, so an
    // enabled peace or war command can still produce an empty text.
    switch (command) {
        case CMD_MAIL:
            return races.size() == 1 && races.front().name != ownRace;
        case CMD_TRUST_ON:
        case CMD_TRUST_OFF:
            return (options & 0x2) != 0 && !races.empty();
        case CMD_COLOR:
        default:
            return !races.empty();
    }
}

void CRacesTable::SaveMode(const CRacesViewMode& mode, S_WINDOWCONTEXT& context,
                           std::map<std::u16string, std::u16string>& viewSettings) {
    // The stored record carries only two flags, hide dead and colour by race. The comparison goes
    // into the view settings as "on,turns": comparing 5 turns back is saved as "1,5".
    S_RACESVIEWMODE stored;
    stored.flags[0] = mode.values.first;
    stored.flags[1] = mode.values.third;
    StoreViewMode(context, stored);
    viewSettings[kTurnsSetting] =
        QStringLiteral("%1,%2").arg(int(mode.values.second)).arg(mode.values.turns).toStdU16String();
}

CRacesViewMode CRacesTable::RestoreMode(S_WINDOWCONTEXT& context,
                                        const std::map<std::u16string, std::u16string>& viewSettings, int frameId) {
    CRacesViewMode mode;
    S_RACESVIEWMODE stored;
    // The defaults go in first, so a flag that RestoreViewMode leaves alone keeps its default.
    stored.flags[0] = mode.values.first;
    stored.flags[1] = mode.values.third;
    RestoreViewMode(context, stored);
    mode.values.first = stored.flags[0];
    mode.values.third = stored.flags[1];
    auto turns = viewSettings.find(kTurnsSetting);
    int n[2];
    // A missing or malformed setting leaves the default comparison. The numbers in n are read only
    // after a successful scan, and "1,0" is raised to one turn back.
    if (turns != viewSettings.end() && ScanNumbers(QString::fromStdU16String(turns->second), 2, n)) {
        mode.values.second = n[0] != 0;
        mode.values.turns = std::max(1, n[1]);
    }
    // Not stored but derived from the frame the view sits in. The planets stay empty here, and the
    // caller must put back the ones it follows.
    mode.atPlanets = frameId == kPlanetsFrame;
    return mode;
}
