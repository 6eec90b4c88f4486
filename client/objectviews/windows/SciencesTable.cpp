/*
 * Fills the sciences table from a turn's database, reads sciences by link, and writes the "H"
 * lines that delete or create them. The readers hold the database lock while they copy records
 * out, so the delete rules can work on plain vectors without it. DeleteMarked and DeleteUnused
 * only return a plan; asking the user and posting the orders is the caller's part. CScienceMix
 * shares a change among the unlocked proportions and then derives the changed one from the sum of
 * the others.
 */
#include "client/objectviews/windows/SciencesTable.h"

#include <algorithm>
#include <cmath>
#include <list>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/StringIds.h"
#include "client/script/TableCatalog.h"
#include "client/tables/TableCells.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"
#include "platform/Event.h"

using namespace TABLE_RASTERIZATOR;

namespace {

// The product is taken in double, so the scaling adds no float error of its own: 33.333332 becomes
// 33.33.
float RoundToHundredths(float v) { return float(std::round(double(v) * 100.0) * 0.01); }

}  // namespace

CTableHeader CSciencesTable::DefaultColumns() {
    // id, group, fixed width, hidden, alignment, aggregate, width
    static const S_BUILTINCOLUMN kColumns[] = {
        {COLUMNID::Race, 0, 0, 0, 0, 0, 90},        {COLUMNID::Name, 0, 0, 0, 0, 0, 110},
        {COLUMNID::DriveTech, 0, 0, 0, 1, 0, 55},   {COLUMNID::WeaponsTech, 0, 0, 0, 1, 0, 55},
        {COLUMNID::ShieldsTech, 0, 0, 0, 1, 0, 55}, {COLUMNID::CargoTech, 0, 0, 0, 1, 0, 55},
    };
    return MakeTableColumns(kColumns);
}

void CSciencesTable::InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId) {
    catalog.InstallDefaultHeader(tableId, DefaultColumns());
}

FillRoutine CSciencesTable::FillRoutine() {
    return [](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
        const CTableHeader header = context.Header();
        // Race rows are read with the races table's header, not this table's; they serve only as
        // links to each race's sciences and are not added.
        const CTableHeader racesHeader = context.Catalog().Header(kRacesTableId);
        // The key is set before the early returns, so a table left empty still knows its game and
        // turn.
        context.SetGameKey(params);
        if (!params.gameData) return;
        AUTO::CSmartPtr<CGameDB> db = params.gameData->Find(params.key);
        if (!db) return;
        // The lock is held for the whole walk, because the iterators and links refer into this
        // database.
        CObjectLock<CGameDB> lock(db.Get());
        CTurnReader reader(*db);
        CTurnRows rows(*db);
        CTurnRows::CBatch batch(rows);
        S_STORAGEITERATOR races = reader.GetFirstRace();
        while (races.page != -1) {
            // A cancelled fill stops here and leaves the rows added so far in the context.
            if (params.abort && params.abort->IsSet()) return;
            CTableItem race;
            int32_t relation = 0;
            if (!rows.GetNextRaceRow(races, race, racesHeader, relation, params.key.turn)) return;
            S_STORAGEITERATOR it = reader.GetFirstScienceOfRaceAt(static_cast<const S_STORAGELINK&>(race));
            while (it.page != -1) {
                if (params.abort && params.abort->IsSet()) return;
                TableRow row;
                row.CreateNew();
                // A science row that cannot be read ends this race only, while a failed race row
                // above ends the whole fill.
                if (!rows.GetNextScienceRow(it, *row, header)) break;
                context.AddItem(row);
            }
        }
    };
}

std::vector<DROP::S_DROPSCIENCE> CSciencesTable::ReadSciences(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                              const std::vector<S_STORAGELINK>& links) {
    std::vector<DROP::S_DROPSCIENCE> out;
    // A null registry becomes a null database, so the next check covers both cases.
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return out;
    CObjectLock<CGameDB> lock(db.Get());
    CTurnReader reader(*db);
    for (const S_STORAGELINK& link : links) {
        DROP::S_DROPSCIENCE s;
        // The result can be shorter than links, so it must not be matched to them by index.
        if (reader.GetScience(link, s)) out.push_back(std::move(s));
    }
    return out;
}

std::vector<DROP::S_DROPSCIENCE> CSciencesTable::RaceSciences(CGameDBRegistry* registry, const S_GAMEKEY& key) {
    std::list<S_STORAGELINK> links;
    if (AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>()) {
        // This lock covers only the collecting of links and ends with the block; ReadSciences then
        // finds and locks the database again.
        CObjectLock<CGameDB> lock(db.Get());
        CTurnReader(*db).GetRaceScienceLinks(key.raceName, links);
    }
    return ReadSciences(registry, key, std::vector<S_STORAGELINK>(links.begin(), links.end()));
}

bool CSciencesTable::CanDelete(const std::vector<DROP::S_DROPSCIENCE>& marked, size_t markedRows,
                               const std::u16string& race, uint32_t options) {
    // The row count decides whether something is marked, since marked holds only the sciences that
    // could be read.
    if (markedRows == 0) return false;
    for (const auto& s : marked) {
        if (s.owner.raceName != race || s.planets > 0) return false;
        if ((options & 0x2) && !s.name.empty() && s.name[0] == u'_') return false;
    }
    return true;
}

CSciencesTable::S_DELETEPLAN CSciencesTable::DeleteMarked(const std::vector<DROP::S_DROPSCIENCE>& sciences) {
    S_DELETEPLAN plan;
    for (const auto& s : sciences)
        if (s.planets > 0) {
            plan.blockedText = STRID::ScienceResearchedCannotDelete;
            plan.blockedArgs = {QString::fromStdU16String(s.name), QString::fromStdU16String(s.firstPlanet)};
            return plan;
        }
    plan.question = STRID::DeleteSciencesQuestion;
    plan.count = int(sciences.size());
    for (const auto& s : sciences) plan.orders += u"H " + s.name + u"\n";
    return plan;
}

CSciencesTable::S_DELETEPLAN CSciencesTable::DeleteUnused(const std::vector<DROP::S_DROPSCIENCE>& raceSciences,
                                                          uint32_t options) {
    S_DELETEPLAN plan;
    plan.question = STRID::DeleteUnusedSciencesQuestion;
    // Both option bits must be set before the second-character rule applies.
    const bool turbo = (options & 0x2) && (options & 0x40000);
    for (const auto& s : raceSciences) {
        if (QString::fromStdU16String(s.name).compare(QStringLiteral("_Terraforming"), Qt::CaseInsensitive) == 0)
            continue;
        // The length test keeps index 1 within the name. With both options on, "A_Drive" is kept
        // and "Drive" can go.
        if (turbo && s.name.size() > 1 && s.name[1] == u'_') continue;
        if (s.planets > 0) continue;
        ++plan.count;
        plan.orders += u"H " + s.name + u"\n";
    }
    return plan;
}

// From 25 each, setting the first to 40 leaves rest 60 over an unlocked sum of 75, so the others
// become 25 * 60 / 75 = 20. With one of them locked at 25, rest is 35 over 50 and the two free
// ones become 17.5.
void CScienceMix::Set(int index, float value) {
    if (index < 0 || index > 3) return;
    const float x = std::clamp(value, 0.0f, 100.0f);
    values[size_t(index)] = x;
    float lockedSum = 0, unlockedSum = 0;
    int unlocked = 0;
    for (int i = 0; i < 4; ++i) {
        if (i == index) continue;
        if (locked[size_t(i)])
            lockedSum += values[size_t(i)];
        else {
            unlockedSum += values[size_t(i)];
            ++unlocked;
        }
    }
    // This goes negative when the locks leave too little room: locks of 30 and 30 with a value of
    // 80 give -40, the free one drops to 0 and the changed one ends at 40.
    const float rest = 100 - x - lockedSum;
    if (unlocked > 0)
        for (int i = 0; i < 4; ++i) {
            if (i == index || locked[size_t(i)]) continue;
            float& v = values[size_t(i)];
            // Free proportions that are all 0 have no ratio to keep and would divide by zero, so
            // they share equally: going from 100 to 40 gives each of three 20.
            v = RoundToHundredths(rest < 0 ? 0 : unlockedSum == 0 ? rest / float(unlocked) : v * rest / unlockedSum);
        }
    float others = 0;
    for (int i = 0; i < 4; ++i)
        if (i != index) others += values[size_t(i)];
    // Derived from the others rather than kept as x, so rounding cannot break the total. With all
    // others locked the proportion therefore returns to its old value.
    values[size_t(index)] = RoundToHundredths(100 - others);
    // What rounding leaves on a proportion set to 0 goes to another one.
    if (x == 0 && std::fabs(values[size_t(index)]) <= 0.01f && values[size_t(index)] != 0) {
        std::vector<int> order;
        for (int i = 0; i < 4; ++i)
            if (i != index) order.push_back(i);
        // Three equal others become 33.33 each and leave 0.01, which goes to the first unlocked
        // one as 33.34; if the first two are locked the last takes it.
        int target = !locked[size_t(order[0])] ? order[0] : !locked[size_t(order[1])] ? order[1] : order[2];
        values[size_t(target)] += values[size_t(index)];
        values[size_t(index)] = 0;
    }
}

std::u16string CScienceMix::Order(const QString& name) const {
    QString n = name.trimmed();
    // The name must stay one word of the order line, so "My Drive" at 40, 20, 20, 20 gives "H
    // My_Drive 40.00 20.00 20.00 20.00". Trimming first avoids underscores at the ends.
    for (QChar& c : n)
        if (c.isSpace() || c.category() == QChar::Other_Control) c = QLatin1Char('_');
    return (QStringLiteral("H ") + n +
            QString::asprintf(" %.02f %.02f %.02f %.02f", double(values[0]), double(values[1]), double(values[2]),
                              double(values[3])))
        .toStdU16String();
}

bool CScienceMix::NameAllowed(const QString& name, const QStringList& existing) {
    return !name.isEmpty() && !existing.contains(name, Qt::CaseSensitive);
}
