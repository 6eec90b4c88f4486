/*
 * Builds the links between a newly imported turn database and the others, finds the translation
 * between two maps that share no frame, and merges one database's records into another. BuildLinks
 * lists the pairs, AlignLink fills in a link's translation and alignment, and MergeLink reads
 * both, so a link has to be aligned before it is merged. The merge runs in CMerger, one source and
 * one target at a time, and writes to the target alone. Storage links are valid inside one file,
 * so records are matched across files by race, type or science name, by planet position or by
 * planet number. Taking a page can move the target's mapping, which is why record pointers are
 * fetched again after texts or pages are added.
 */
#include "client/turndata/readers/TurnLinker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBPairLock.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/GameKey.h"
#include "client/turndata/readers/ViewReaders.h"
#include "client/turndata/report/PostImport.h"

// ---- Alignment cache ------------------------------------------------------------------------

bool CAlignmentCache::Find(const std::u16string& source, const std::u16string& target, S_ALIGNMENT& out) const {
    // The entry is copied out under the lock, so the caller holds no reference into a map that
    // another thread may be storing to.
    CSingleLock lock(m_cs);
    // The key is an ordered pair: a translation from source to target is the opposite of the one
    // from target to source, so the two directions have separate entries.
    auto it = m_Entries.find({source, target});
    if (it == m_Entries.end()) return false;
    out = it->second;
    return true;
}

void CAlignmentCache::Store(const std::u16string& source, const std::u16string& target, const S_ALIGNMENT& a) {
    CSingleLock lock(m_cs);
    // A later result for the same pair replaces the earlier one.
    m_Entries[{source, target}] = a;
}

// ---- Links ----------------------------------------------------------------------------------

int32_t BuildLinks(CGameDBRegistry& registry, const S_GAMEKEY& imported, std::list<S_TURNLINK>& links) {
    // Emptied before the first exit, so an imported key that the registry does not hold gives no
    // links and 0 rather than a leftover list.
    links.clear();
    AUTO::CSmartPtr<CGameDB> importedDB = registry.Find(imported);
    if (!importedDB) return 0;
    const std::u16string race = importedDB->GetRaceName();
    std::vector<S_GAMEKEY> keys;
    registry.GetKeys(keys);
    // Sorting makes the order of the links follow the keys and not the order in which the registry
    // happens to list them; later merges see what earlier ones wrote, so that order affects the
    // result.
    std::sort(keys.begin(), keys.end(), [](const S_GAMEKEY& a, const S_GAMEKEY& b) { return a < b; });
    int32_t most = 0;
    for (const S_GAMEKEY& key : keys) {
        // With turn 12 imported, a database of turn 14 is passed over, another one of turn 12
        // gives two links, the same race's turn 9 gives one link into the import, and another
        // race's turn 9 gives none.
        if (key.turn > imported.turn || key == imported) continue;
        AUTO::CSmartPtr<CGameDB> other = registry.Find(key);
        if (!other) continue;
        if (key.turn == imported.turn) {
            // Two reports of the same turn can each complete the other, so the pair is linked in
            // both directions. The olderTurn field keeps its default here; the older branch below
            // is the one that sets it.
            S_TURNLINK forward;
            forward.source = imported;
            forward.target = key;
            forward.sourceTurn = key.turn;
            links.push_back(forward);
            S_TURNLINK back;
            back.source = key;
            back.target = imported;
            back.sourceTurn = key.turn;
            links.push_back(back);
        } else if (other->GetRaceName() == race) {
            // An older turn feeds the imported one and gets nothing back, since later knowledge
            // does not belong in an earlier report.
            S_TURNLINK older;
            older.source = key;
            older.target = imported;
            older.olderTurn = 1;
            older.sourceTurn = key.turn;
            links.push_back(older);
        } else {
            continue;
        }
        // The lock covers just the header read of this one database and is released before the
        // next key is taken.
        CObjectLock<CGameDB> lock(other.Get());
        S_GAMEDBHEADER header;
        // Preset because GetHeader may leave the struct as it was when there is no header; such a
        // database then counts as 0 planets. The result is the largest planet count among the
        // linked databases, without the imported one's own.
        header.planets = 0;
        if (other->GetHeader(header)) most = std::max(most, int32_t(header.planets));
    }
    return most;
}

// ---- Alignment ------------------------------------------------------------------------------

void CollectPlanetPositions(const CGameDBView& view, std::vector<S_MAPPOINT>& points) {
    // The positions are copied into a plain vector so that the search can go on after the view is
    // closed and the locks are released.
    points.clear();
    view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK&, S_PLANETSTATE* p) {
        points.push_back(S_MAPPOINT{p->x, p->y});
        return true;
    });
}

bool AlignLink(CGameDBRegistry& registry, S_TURNLINK& link, CAlignmentCache& cache, const AlignProgress& progress,
               int64_t progressBase) {
    // Returns false solely when FindTranslation does. A missing database, view or header returns
    // true with alignment 0, which later makes Run leave out the planets of this link.
    link.dx = link.dy = 0;
    const uint32_t options = registry.GetOptions();
    // Two databases of the same race, or any two outside a super-blind game, share one frame. They
    // get alignment 2 with a zero translation and need no search; the same holds while the options
    // have not been read.
    const bool differ = CompareRaceNamesNoCase(link.source.raceName, link.target.raceName) != 0;
    if (!differ || !(options & GO_SUPERBLIND) || !(options & GO_OPTIONSREAD)) {
        link.alignment = 2;
        return true;
    }
    link.alignment = 0;
    S_ALIGNMENT cached;
    // A cached result is taken over at state 2 only. A pair stored with a lower state is searched
    // again, as the reports may by now hold more planets in common.
    if (cache.Find(link.source.raceName, link.target.raceName, cached) && cached.state == 2) {
        link.dx = cached.dx;
        link.dy = cached.dy;
        link.alignment = cached.state;
        return true;
    }
    AUTO::CSmartPtr<CGameDB> source = registry.Find(link.source);
    AUTO::CSmartPtr<CGameDB> target = registry.Find(link.target);
    if (!source || !target) return true;
    std::vector<S_MAPPOINT> a, b;
    float mapSize = 0;
    {
        // Only the copying holds both databases' locks; the search below holds none.
        CGameDBPairLock lock(*source, *target);
        CGameDBView sourceView(*source, CGameDBView::ReadOnly);
        CGameDBView targetView(*target, CGameDBView::ReadOnly);
        if (!sourceView || !targetView) return true;
        const S_GAMEDBHEADER* ha = ViewHeader(sourceView);
        if (!ha || !ViewHeader(targetView)) return true;
        mapSize = ha->mapSize;
        CollectPlanetPositions(sourceView, a);
        CollectPlanetPositions(targetView, b);
    }
    S_ALIGNMENT found;
    // A false result leaves before anything is stored, so an unfinished search puts nothing in the
    // cache.
    if (!FindTranslation(a, b, mapSize, found, progress, progressBase)) return false;
    // State 0 means that no translation was found: the link keeps alignment 0 and nothing is
    // cached.
    if (found.state > 0) {
        link.dx = found.dx;
        link.dy = found.dy;
        link.alignment = found.state;
        cache.Store(link.source.raceName, link.target.raceName, found);
    }
    return true;
}

// ---- Same group -----------------------------------------------------------------------------

bool IsSameGroup(const CGameDBView& viewA, const S_STORAGELINK& a, const CGameDBView& viewB, const S_STORAGELINK& b) {
    // Compares the newest record of each group. The plain figures are tested first, so that the
    // reads of ship types and texts are reached just for groups that already agree.
    const S_GROUPTECHSTATE* ga = viewA.Newest<RK_GROUP>(a);
    const S_GROUPTECHSTATE* gb = viewB.Newest<RK_GROUP>(b);
    if (!ga || !gb) return false;
    if (ga->state != gb->state || ga->ships != gb->ships || ga->shipsLeft != gb->shipsLeft || ga->cargo != gb->cargo)
        return false;
    if (ga->range != gb->range || ga->load != gb->load || ga->speed != gb->speed) return false;
    if (!TechLevelsEqual(ga->tech, gb->tech)) return false;
    // Links from two files cannot be compared with each other, so the ship types are compared by
    // content, status and name, and the owners below by name. A type that cannot be read on either
    // side makes the groups different.
    const S_SHIPTYPERECORD* ta = viewA.Newest<RK_SHIPTYPE>(S_STORAGELINK(ga->shipType));
    const S_SHIPTYPERECORD* tb = viewB.Newest<RK_SHIPTYPE>(S_STORAGELINK(gb->shipType));
    if (!ta || !tb || !ShipTypeBlocksEqual(*ta, *tb) || ta->status != tb->status) return false;
    if (viewA.ReadString(ta->name) != viewB.ReadString(tb->name)) return false;
    return viewA.NameOfRace(S_STORAGELINK(ga->owner)) == viewB.NameOfRace(S_STORAGELINK(gb->owner));
}

// ---- Merge ----------------------------------------------------------------------------------

namespace {

using PositionKey = std::pair<int64_t, int64_t>;

// Positions are printed with two decimals: in whole hundredths a position
// moved by a translation (itself whole hundredths) lands exactly where the
// other report prints it, which the float sum does not always do at a tenth's
// edge. The key is the position rounded to tenths.
int64_t Hundredths(double v) { return std::llround(v * 100.0); }

// Brings a coordinate into 0..size, both ends included, on a map whose edges join. With size
// 20000, -30 becomes 19970, -20030 becomes -20030 + 20000 * 2 = 19970, and 20030 becomes 30. The
// division truncates towards zero, which is why the negative case adds one more size. A size of 0
// or less leaves the value alone.
int64_t WrapHundredths(int64_t v, int64_t size) {
    if (size <= 0) return v;
    if (v < 0) v += size * (1 - v / size);
    if (v > size) v -= size * (v / size);
    return v;
}

// Wraps first and rounds afterwards, half up: 1234 hundredths give (1234 + 5) / 10 = 123 and 1235
// give 124. Both sides of a match must go through here or their keys do not compare.
PositionKey RoundedPosition(int64_t x, int64_t y, int64_t size) {
    return {(WrapHundredths(x, size) + 5) / 10, (WrapHundredths(y, size) + 5) / 10};
}

// Tells whether a record carries its kind's mark value. A negative offset means that the kind has
// no such field. The bytes are copied out because the field's place in the record need not be
// aligned for an int32_t.
bool IsMarked(const void* record, const S_RECORDKINDINFO& info) {
    if (info.markOffset < 0) return false;
    int32_t mark;
    std::memcpy(&mark, static_cast<const uint8_t*>(record) + info.markOffset, 4);
    return mark == info.markValue;
}

// Merges one source view into one target view. It keeps references to both views and to the link,
// so these must outlive it, and the caller must hold both databases' locks. Links of the target
// may be kept between steps, but pointers into it may not once a page or text has been added.
class CMerger {
public:
    CMerger(CGameDBView& target, const CGameDBView& source, const S_TURNLINK& link, uint32_t options)
        : m_T(target), m_S(source), m_Link(link), m_Options(options) {}

    void Run(const std::u16string& importedRace);

private:
    // Appends a report record to the chain whose first page's entry is given,
    // never behind a record an order created (a revert could not drop that one).
    S_STORAGELINK AppendReport(int32_t kind, const S_STORAGELINK& chain, const void* record);
    // The target race of a name, or of the name with "_RIP"; page -1 when neither.
    S_STORAGELINK TargetRace(const std::u16string& name);
    // The race's chain of a kind in the target, started (and linked from the race) when missing.
    S_STORAGELINK RaceChain(const S_STORAGELINK& race, ERecordKind kind);
    S_STORAGELINK TargetShipType(const std::u16string& race, const std::u16string& type);
    S_STORAGELINK TargetScience(const std::u16string& race, const std::u16string& science);
    void MarkRaceStale(const std::u16string& race);
    void BuildPlanetMap();
    S_STORAGELINK MatchPlanet(float x, float y) const;

    void MergeRaceFigures();
    void MergeShipTypes();
    void MergePlanets();
    bool MergeBattles();
    void RefigureBattles();
    void MergeGroups();
    void SumGroupMasses();

    CGameDBView& m_T;
    const CGameDBView& m_S;
    const S_TURNLINK& m_Link;
    uint32_t m_Options;
    // Both sizes are set at the start of Run, before the planet map is built, because the wrapping
    // of positions depends on them.
    float m_TargetSize = 0, m_SourceSize = 0;
    // Target planets by rounded position, filled by BuildPlanetMap and read by MatchPlanet. It
    // holds links and not pointers, so it stays usable when the file grows.
    std::map<PositionKey, S_STORAGELINK> m_Planets;
};

// Returns the new record's link, or one that IsNone when the kind is unknown, the chain has no
// page or no page could be added. Callers test this before they count something as added.
S_STORAGELINK CMerger::AppendReport(int32_t kind, const S_STORAGELINK& chain, const void* record) {
    const S_RECORDKINDINFO* info = FindRecordKind(kind);
    if (!info || !m_T.PageOfEntry(chain)) return {};
    S_STORAGELINK last = chain;
    // Walks to the last page of the chain. The page count bounds the walk, so a chain that loops
    // back on itself still ends; a next page that cannot be reached ends it as well.
    for (int32_t visited = 0; visited <= m_T.PageCount(); ++visited) {
        const S_PAGEHEADER* h = m_T.PageOfEntry(last);
        if (!h || h->next == -1) break;
        const S_STORAGELINK next = m_T.EntryOfPage(h->next);
        if (!m_T.PageOfEntry(next)) break;
        last = next;
    }
    const S_PAGEHEADER* h = m_T.PageOfEntry(last);
    if (!h) return {};
    bool hasOrderRecord = false;
    const uint8_t* records = reinterpret_cast<const uint8_t*>(h) + kGameDBPageHeaderSize;
    // Checking the last page is enough, because that is where the record would go. One marked slot
    // there is reason to start a fresh page behind it.
    for (uint16_t s = 0; s < m_T.UsedSlots(h) && !hasOrderRecord; ++s)
        hasOrderRecord = IsMarked(records + size_t(s) * info->size, *info);
    if (hasOrderRecord) {
        last = m_T.NextPage(last, kKeyReport);
        if (last.IsNone()) return {};
    }
    return m_T.AppendPlain(kind, last, record);
}

// An empty name is refused at once; otherwise it would be looked up as the bare suffix "_RIP".
S_STORAGELINK CMerger::TargetRace(const std::u16string& name) {
    if (name.empty()) return {};
    S_STORAGELINK link;
    if (m_T.FindRace(name, link)) return link;
    m_T.FindRace(name + u"_RIP", link);
    return link;
}

S_STORAGELINK CMerger::RaceChain(const S_STORAGELINK& race, ERecordKind kind) {
    // The links to a race's chains sit in its base record, so that one is read and updated here,
    // not a newer version of it.
    S_RACESTATE* r = m_T.RecordAt<RK_RACE>(race);
    if (!r) return {};
    auto chainOf = [&](S_RACESTATE& rec) -> S_STORAGELINK& {
        switch (kind) {
            case RK_SHIPTYPE:
                return rec.shipTypes;
            case RK_SCIENCE:
                return rec.sciences;
            case RK_GROUP:
                return rec.groups;
            // Every kind other than the three above falls through to the fleets, so a new kind
            // needs a case of its own before it is passed in.
            default:
                return rec.fleets;
        }
    };
    // A link that leads to no page counts as a missing chain, and a new chain is then started in
    // its place.
    const S_STORAGELINK existing = chainOf(*r);
    if (m_T.PageOfEntry(existing)) return existing;
    const S_STORAGELINK started = m_T.NewPage(kind, kKeyReport);
    if (started.IsNone()) return {};
    r = m_T.RecordAt<RK_RACE>(race);  // taking a page may have grown the file
    chainOf(*r) = started;
    return started;
}

// Looks under the race's plain name first and then under the name with "_RIP", in step with
// TargetRace, so that a type is found under the same race that its owner was matched to.
S_STORAGELINK CMerger::TargetShipType(const std::u16string& race, const std::u16string& type) {
    S_STORAGELINK link;
    if (m_T.FindShipTypeOfRace(race, type, link)) return link;
    m_T.FindShipTypeOfRace(race + u"_RIP", type, link);
    return link;
}

S_STORAGELINK CMerger::TargetScience(const std::u16string& race, const std::u16string& science) {
    S_STORAGELINK link;
    if (m_T.FindScienceOfRace(race, science, link)) return link;
    m_T.FindScienceOfRace(race + u"_RIP", science, link);
    return link;
}

void CMerger::MarkRaceStale(const std::u16string& race) {
    // A race without an entry has nothing to mark.
    if (AUTO::CSmartPtr<CRaceEntry> entry = m_T.FindRaceEntry(race)) entry->MarkStale();
}

void CMerger::BuildPlanetMap() {
    m_Planets.clear();
    m_T.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& link, S_PLANETSTATE* p) {
        // emplace keeps the first planet when two round to the same tenth, so a position leads to
        // one planet at most.
        m_Planets.emplace(RoundedPosition(Hundredths(p->x), Hundredths(p->y), Hundredths(m_TargetSize)), link);
        return true;
    });
}

S_STORAGELINK CMerger::MatchPlanet(float x, float y) const {
    // Without a translation two blind maps share no frame: a position names nothing.
    if (m_Link.alignment == 0 && (m_Options & GO_SUPERBLIND)) return {};
    // The translation is added in whole hundredths. A source planet at x 12.34 with dx 1.50 gives
    // 1234 + 150 = 1384 and key 138, the same key that the target's own 13.84 gives.
    auto it = m_Planets.find(RoundedPosition(Hundredths(x) + Hundredths(m_Link.dx),
                                             Hundredths(y) + Hundredths(m_Link.dy), Hundredths(m_SourceSize)));
    return it == m_Planets.end() ? S_STORAGELINK() : it->second;
}

void CMerger::MergeRaceFigures() {
    m_S.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& link, S_RACESTATE*) {
        const S_RACESTATE* s = m_S.Newest<RK_RACE>(link);
        if (!s) return true;
        const S_RACESTATE source = *s;
        const S_STORAGELINK found = TargetRace(m_S.ReadString(source.name));
        // A race that the target does not know gives no record and is skipped; this step adds no
        // races.
        S_RACESTATE* t = m_T.RecordAt<RK_RACE>(found);
        if (!t) return true;
        // Figures from the race's own report replace the target's outright, even when they are
        // lower. Others are merged only if RaceFiguresBelow finds the target behind.
        if (source.ownReport == 1) {
            for (int i = 0; i < 4; ++i) t->tech[i] = source.tech[i];
            t->population = source.population;
            t->industry = source.industry;
            t->planets = source.planets;
            t->ownReport = source.ownReport;
        } else if (RaceFiguresBelow(*t, source)) {
            S_RACESTATE merged = *t;
            MergeRaceMaxima(merged, source);
            *t = merged;
        }
        return true;
    });
}

void CMerger::MergeShipTypes() {
    std::vector<S_STORAGELINK> sourceRaces;
    m_S.CollectLinks(m_S.FindDirEntry(kKeyReport, RK_RACE), sourceRaces);
    for (const S_STORAGELINK& sourceRace : sourceRaces) {
        const S_RACESTATE* s = m_S.Newest<RK_RACE>(sourceRace);
        if (!s) continue;
        // The chain link comes from the newest record of the source race, and is copied before the
        // target is touched.
        const S_STORAGELINK sourceChain = s->shipTypes;
        const S_STORAGELINK race = TargetRace(m_S.ReadString(s->name));
        if (race.IsNone()) continue;
        const std::u16string raceName = m_T.NameOfRace(race);
        // The names the target's report holds; types that orders made do not count.
        std::set<std::u16string> known;
        if (const S_RACESTATE* t = m_T.RecordAt<RK_RACE>(race))
            m_T.ForEach<RK_SHIPTYPE>(S_STORAGELINK(t->shipTypes), [&](const S_STORAGELINK&, S_SHIPTYPERECORD* type) {
                if (type->status != DS_CREATEDBYORDER) known.insert(m_T.ReadString(type->name));
                return true;
            });
        std::vector<S_STORAGELINK> types;
        m_S.CollectLinks(sourceChain, types);
        bool added = false;
        for (const S_STORAGELINK& typeLink : types) {
            const S_SHIPTYPERECORD* st = m_S.Newest<RK_SHIPTYPE>(typeLink);
            // Only what the source's report says: types its orders made or deleted are predictions.
            if (!st || st->status != DS_REPORT) continue;
            const std::u16string name = m_S.ReadString(st->name);
            if (name.empty() || known.count(name)) continue;
            S_SHIPTYPERECORD copy = *st;
            const S_STORAGELINK chain = RaceChain(race, RK_SHIPTYPE);
            // Without a page for the chain the whole step ends, the remaining races included.
            if (chain.IsNone()) return;
            // The links in the copied record point into the source's file. The version link is
            // cleared, and the owner and name are replaced by ones of the target before the record
            // is stored.
            copy.newer = S_STORAGELINK();
            copy.owner = race;
            copy.name = m_T.WriteString(name, kKeyReport);
            if (!AppendReport(RK_SHIPTYPE, chain, &copy).IsNone()) {
                known.insert(name);
                added = true;
            }
        }
        // Marked once per race after its types are through, and just when something was really
        // added.
        if (added) MarkRaceStale(raceName);
    }
}

void CMerger::MergePlanets() {
    std::vector<S_STORAGELINK> planets;
    m_S.CollectLinks(m_S.FindDirEntry(kKeyReport, RK_PLANET), planets);
    for (const S_STORAGELINK& sourceLink : planets) {
        const S_PLANETSTATE* sp = m_S.Newest<RK_PLANET>(sourceLink);
        // Takes planets that the source knows from its own data or from a same-turn merge (origins
        // 0 and 2). Those it took from an older turn (origin 1) are not passed on, so old data
        // does not travel from file to file under a newer turn number.
        if (!sp || sp->state == 0 || (sp->dataOrigin != 0 && sp->dataOrigin != 2)) continue;
        const S_PLANETSTATE source = *sp;
        const S_STORAGELINK targetLink = MatchPlanet(source.x, source.y);
        S_PLANETSTATE* t = m_T.RecordAt<RK_PLANET>(targetLink);
        if (!t) continue;
        const bool unknown = t->state == 0 && t->dataOrigin == 0;
        if (m_Link.olderTurn) {
            // From an older turn, data is accepted for an unknown planet or in place of data from
            // a still older turn. If the target holds turn 5, a source of turn 7 replaces it and
            // one of turn 4 does not.
            if (!(unknown || (t->dataOrigin == 1 && t->olderTurn < int32_t(m_Link.sourceTurn)))) continue;
        } else if (!(unknown || t->dataOrigin == 1)) {
            continue;
        }
        // Read before the source's state is copied over the record, as the owner handling further
        // down depends on what the target had.
        const bool targetHadOwner = !S_STORAGELINK(t->owner).IsNone();
        const std::u16string ownerName = m_S.NameOfRace(S_STORAGELINK(source.owner));
        const std::u16string sourceName = m_S.ReadString(source.name);
        std::u16string productionName;
        // Production 2 refers to a science and production 4 to a ship type. Their names are taken
        // here so that the target's own record of that name can be looked up; other values leave
        // the link empty.
        if (source.production == 2)
            if (const S_SCIENCERECORD* s = m_S.Newest<RK_SCIENCE>(S_STORAGELINK(source.productionTarget)))
                productionName = m_S.ReadString(s->name);
        if (source.production == 4)
            if (const S_SHIPTYPERECORD* s = m_S.Newest<RK_SHIPTYPE>(S_STORAGELINK(source.productionTarget)))
                productionName = m_S.ReadString(s->name);

        // Look-ups and texts first: they may take pages and move the record.
        const S_STORAGELINK owner = TargetRace(ownerName);
        S_STORAGELINK production;
        if (source.production == 2 && !productionName.empty()) production = TargetScience(ownerName, productionName);
        if (source.production == 4 && !productionName.empty()) production = TargetShipType(ownerName, productionName);
        const std::u16string targetName = m_T.ReadString(S_STORAGELINK(m_T.RecordAt<RK_PLANET>(targetLink)->name));
        // A text is written just when the source has a name that differs from the target's. An
        // empty link means that the planet keeps the name it has.
        const S_STORAGELINK newName = (!sourceName.empty() && sourceName != targetName)
                                          ? m_T.WriteString(sourceName, kKeyReport)
                                          : S_STORAGELINK();

        t = m_T.RecordAt<RK_PLANET>(targetLink);
        if (!t) continue;
        S_PLANETSTATE p = *t;
        CopyPlanetState(source, p);
        // A link into the source's file means nothing here: resolved by name, else none.
        p.productionTarget = production;
        if (m_Link.olderTurn) {
            p.dataOrigin = 1;
            // Remembers which turn the data is from; the acceptance test above compares against
            // this when the next older link is merged.
            p.olderTurn = int16_t(m_Link.sourceTurn);
            // Three cases: no owner in the source gives none here, an owner that the target knows
            // is linked, and one that it does not know sets the state to 0, which later tests read
            // as not known.
            if (S_STORAGELINK(source.owner).IsNone())
                p.owner = S_STORAGELINK();
            else if (owner.IsNone())
                p.state = 0;
            else
                p.owner = owner;
        } else {
            p.dataOrigin = 2;
            if (S_STORAGELINK(source.owner).IsNone()) {
                // An uninhabited planet has no owner to look up: it stays known, without one.
                p.owner = S_STORAGELINK();
            } else if (!targetHadOwner || source.state != 1) {
                if (owner.IsNone())
                    p.state = 0;
                else
                    p.owner = owner;
            } else {
                p.owner = S_STORAGELINK();
            }
        }
        if (!newName.IsNone()) p.name = newName;
        *t = p;
    }
}

bool CMerger::MergeBattles() {
    const bool superBlind = (m_Options & GO_SUPERBLIND) != 0;
    bool added = false;
    std::vector<S_STORAGELINK> battles;
    m_S.CollectLinks(m_S.FindDirEntry(kKeyReport, RK_BATTLE), battles);
    for (const S_STORAGELINK& battleLink : battles) {
        const S_BATTLERECORD* sb = m_S.RecordAt<RK_BATTLE>(battleLink);
        if (!sb) continue;
        const S_BATTLERECORD source = *sb;
        // The source's planet serves to find the target's one, by position in a super-blind game
        // and by number otherwise. Without a match the battle is left out.
        const S_PLANETSTATE* sp = m_S.Newest<RK_PLANET>(S_STORAGELINK(source.planet));
        if (!sp) continue;
        S_STORAGELINK planet;
        if (superBlind)
            planet = MatchPlanet(sp->x, sp->y);
        else
            m_T.FindPlanetByNumber(sp->number, planet);
        const S_PLANETSTATE* tp = m_T.RecordAt<RK_PLANET>(planet);
        if (!tp || tp->battles != 0) continue;

        S_BATTLERECORD copy;
        copy.sideAMass = source.sideAMass;
        copy.sideALoss = source.sideALoss;
        copy.sideBMass = source.sideBMass;
        copy.sideBLoss = source.sideBLoss;
        copy.shotLines = source.shotLines;
        copy.shotRecords = source.shotRecords;
        copy.indexAtPlanet = source.indexAtPlanet;
        copy.planet = planet;
        std::vector<S_STORAGELINK> groups, shots;
        m_S.CollectLinks(S_STORAGELINK(source.groups), groups);
        m_S.CollectLinks(S_STORAGELINK(source.shots), shots);
        // The pages for groups and shots are taken before the battle record is stored, because
        // that record carries the links to them. An empty list takes no page.
        if (!groups.empty()) copy.groups = m_T.NewPage(RK_BATTLEGROUP, kKeyReport);
        if (!shots.empty()) copy.shots = m_T.NewPage(RK_SHOT, kKeyReport);
        const S_STORAGELINK chain = m_T.FirstPage(RK_BATTLE, kKeyReport);
        if (AppendReport(RK_BATTLE, chain, &copy).IsNone()) continue;
        if (S_PLANETSTATE* p = m_T.RecordAt<RK_PLANET>(planet)) p->battles = uint8_t(p->battles + 1);
        added = true;

        for (const S_STORAGELINK& g : groups) {
            const S_GROUPTECHSTATE* sg = m_S.Newest<RK_BATTLEGROUP>(g);
            // A group without an owner or type in the source, or whose race or type the target
            // does not know, is left out, while the battle itself stays.
            if (!sg || S_STORAGELINK(sg->owner).IsNone() || S_STORAGELINK(sg->shipType).IsNone()) continue;
            S_GROUPTECHSTATE group = *sg;
            const std::u16string raceName = m_S.NameOfRace(S_STORAGELINK(group.owner));
            const S_SHIPTYPERECORD* st = m_S.Newest<RK_SHIPTYPE>(S_STORAGELINK(group.shipType));
            const std::u16string typeName = st ? m_S.ReadString(st->name) : std::u16string();
            const S_STORAGELINK race = TargetRace(raceName);
            const S_STORAGELINK type = TargetShipType(raceName, typeName);
            if (race.IsNone() || type.IsNone()) continue;
            // Fleet and version links belong to the source's file and are cleared; both ends of
            // the route are set to the battle's planet in the target.
            group.fleet = S_STORAGELINK();
            group.newer = S_STORAGELINK();
            group.origin = planet;
            group.destination = planet;
            group.owner = race;
            group.shipType = type;
            AppendReport(RK_BATTLEGROUP, copy.groups, &group);
        }
        for (const S_STORAGELINK& s : shots) {
            const S_SHOTRECORD* ss = m_S.RecordAt<RK_SHOT>(s);
            if (!ss) continue;
            const S_SHOTRECORD shot = *ss;
            if (S_STORAGELINK(shot.attackerRace).IsNone() || S_STORAGELINK(shot.attackerType).IsNone() ||
                S_STORAGELINK(shot.targetRace).IsNone() || S_STORAGELINK(shot.targetType).IsNone())
                continue;
            auto typeName = [&](const S_STORAGELINK& l) {
                const S_SHIPTYPERECORD* t = m_S.Newest<RK_SHIPTYPE>(l);
                return t ? m_S.ReadString(t->name) : std::u16string();
            };
            const std::u16string ar = m_S.NameOfRace(S_STORAGELINK(shot.attackerRace));
            const std::u16string tr = m_S.NameOfRace(S_STORAGELINK(shot.targetRace));
            // Unlike a battle group, a shot is stored even when a race or type is not found here;
            // the link concerned is then left without a target.
            S_SHOTRECORD copyShot = shot;
            copyShot.attackerRace = TargetRace(ar);
            copyShot.attackerType = TargetShipType(ar, typeName(S_STORAGELINK(shot.attackerType)));
            copyShot.targetRace = TargetRace(tr);
            copyShot.targetType = TargetShipType(tr, typeName(S_STORAGELINK(shot.targetType)));
            AppendReport(RK_SHOT, copy.shots, &copyShot);
        }
    }
    return added;
}

void CMerger::MergeGroups() {
    const std::u16string own = m_T.DB().GetRaceName();
    std::vector<S_STORAGELINK> sourceRaces;
    m_S.CollectLinks(m_S.FindDirEntry(kKeyReport, RK_RACE), sourceRaces);
    for (const S_STORAGELINK& sourceRace : sourceRaces) {
        const S_RACESTATE* s = m_S.Newest<RK_RACE>(sourceRace);
        if (!s) continue;
        const S_STORAGELINK sourceChain = s->groups;
        const std::u16string raceName = m_S.ReadString(s->name);
        const S_STORAGELINK race = TargetRace(raceName);
        // The target's own race is skipped: its groups are known from its own report, and another
        // race's sighting would only repeat them.
        if (race.IsNone() || m_T.NameOfRace(race) == own) continue;
        std::vector<S_STORAGELINK> groups;
        m_S.CollectLinks(sourceChain, groups);
        bool added = false;
        for (const S_STORAGELINK& g : groups) {
            const S_GROUPTECHSTATE* sg = m_S.Newest<RK_GROUP>(g);
            if (!sg || sg->state != GS_INORBIT) continue;
            const S_GROUPTECHSTATE sourceGroup = *sg;
            const S_PLANETSTATE* sp = m_S.Newest<RK_PLANET>(S_STORAGELINK(sourceGroup.destination));
            if (!sp) continue;
            const S_STORAGELINK planet = MatchPlanet(sp->x, sp->y);
            const S_PLANETSTATE* tp = m_T.RecordAt<RK_PLANET>(planet);
            // Takes groups at planets filled in from a same-turn report, or not known at all;
            // where the target has its own view of the planet, that view stands.
            if (!tp || !(tp->dataOrigin == 2 || tp->state == 0)) continue;
            bool same = false;
            // Read again for each group, since an earlier pass may have started the race's chain
            // or grown the file.
            const S_RACESTATE* tr = m_T.RecordAt<RK_RACE>(race);
            const S_STORAGELINK targetChain = tr ? S_STORAGELINK(tr->groups) : S_STORAGELINK();
            m_T.ForEach<RK_GROUP>(targetChain, [&](const S_STORAGELINK& link, S_GROUPTECHSTATE* tg) {
                if (S_STORAGELINK(tg->destination) != planet) return true;
                // A group known just from a battle is retired once the source shows a group of
                // that race in orbit here. The walk goes on after a match is found, so that the
                // remaining ones are retired too.
                if (tg->state == GS_FROMBATTLE) tg->state = GS_GONE;
                if (IsSameGroup(m_S, g, m_T, link)) same = true;
                return true;
            });
            if (same) continue;
            const S_SHIPTYPERECORD* st = m_S.Newest<RK_SHIPTYPE>(S_STORAGELINK(sourceGroup.shipType));
            const S_STORAGELINK type = TargetShipType(raceName, st ? m_S.ReadString(st->name) : std::u16string());
            // A group cannot be stored without its ship type. MergeShipTypes has run by now, so
            // types that the source's report lists are normally present.
            if (type.IsNone()) continue;
            const S_STORAGELINK chain = RaceChain(race, RK_GROUP);
            if (chain.IsNone()) return;
            S_GROUPTECHSTATE copy = sourceGroup;
            copy.newer = S_STORAGELINK();
            copy.fleet = S_STORAGELINK();
            copy.owner = race;
            copy.origin = planet;
            copy.destination = planet;
            copy.shipType = type;
            if (!AppendReport(RK_GROUP, chain, &copy).IsNone()) added = true;
        }
        if (added) MarkRaceStale(m_T.NameOfRace(race));
    }
}

// The imported database gets these figures from its own post-import pass;
// another database that gained battles gets them here: the battles' side
// totals, the other races' groups known only from those battles, and the
// masses and averages that those groups change.
void CMerger::RefigureBattles() {
    ComputeBattleTotals(m_T);
    S_STORAGELINK own;
    m_T.FindRace(m_T.DB().GetRaceName(), own);
    AddGroupsFromBattles(m_T, own);
    ComputeMassesAndAverages(m_T.DB(), m_T, HeaderRecordLink(m_T), own);
}

void CMerger::SumGroupMasses() {
    struct S_MASSES {
        double own = 0, peace = 0, war = 0;
    };
    // Sums are collected in doubles and written after the walk, so a planet visited by several
    // races gets its three totals in one go. Planets where no group was counted are not in the map
    // and keep their figures.
    std::map<S_STORAGELINK, S_MASSES> sums;
    const std::u16string own = m_T.DB().GetRaceName();
    m_T.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& raceLink, S_RACESTATE*) {
        const S_RACESTATE* r = m_T.Newest<RK_RACE>(raceLink);
        if (!r) return true;
        const bool isOwn = m_T.ReadString(r->name) == own;
        const int32_t relation = r->relation;
        m_T.ForEach<RK_GROUP>(S_STORAGELINK(r->groups), [&](const S_STORAGELINK& link, S_GROUPTECHSTATE*) {
            const S_GROUPTECHSTATE* g = m_T.Newest<RK_GROUP>(link);
            if (!g || g->state == GS_GONE) return true;
            const S_STORAGELINK planet = g->destination;
            const S_PLANETSTATE* p = m_T.Newest<RK_PLANET>(planet);
            const S_SHIPTYPERECORD* t = m_T.Newest<RK_SHIPTYPE>(S_STORAGELINK(g->shipType));
            // Limited to planets filled in from a same-turn report (origin 2).
            if (!p || p->dataOrigin != 2 || !t) return true;
            // The mass of one ship times the number of ships: 3 ships of mass 10.5 add 31.5.
            const double mass = double(CalcShipMass(*t, *g)) * g->ships;
            if (isOwn) {
                // For the own race just these states count. For other races the group's state
                // matters only in that it is not gone, and a relation other than 0 or 1 adds to
                // neither sum.
                const int32_t s = g->state;
                if (s == GS_INORBIT || s == GS_LAUNCHED || s == GS_INSPACE || s == GS_UPGRADE || s == GS_TRANSFERRED)
                    sums[planet].own += mass;
            } else if (relation == 1) {
                sums[planet].peace += mass;
            } else if (relation == 0) {
                sums[planet].war += mass;
            }
            return true;
        });
        return true;
    });
    for (const auto& [planet, m] : sums)
        if (S_PLANETSTATE* p = m_T.RecordAt<RK_PLANET>(planet)) {
            p->ownMass = float(m.own);
            p->peaceMass = float(m.peace);
            p->warMass = float(m.war);
        }
}

// The order matters. Ship types come before planets, battles and groups, which look types up by
// name; the planet map comes before the steps that match positions; and the masses come last, as
// they count the groups just added.
void CMerger::Run(const std::u16string& importedRace) {
    m_TargetSize = ViewMapSize(m_T);
    m_SourceSize = ViewMapSize(m_S);
    const bool sameTurn = m_Link.olderTurn == 0;
    const bool racesDiffer = CompareRaceNamesNoCase(m_T.DB().GetRaceName(), m_S.DB().GetRaceName()) != 0;
    if ((m_Options & GO_BLIND) && racesDiffer) MergeRaceFigures();
    if (sameTurn) MergeShipTypes();
    BuildPlanetMap();
    if (m_Link.alignment != 0) MergePlanets();
    // Merging may have renamed planets, so the tables kept in the database are emptied and marked
    // for rebuilding before the later steps run.
    m_T.DB().m_PlanetNames.clear();
    m_T.DB().m_PlanetNamesStale = true;
    m_T.DB().m_PlanetNumbers.clear();
    m_T.DB().m_PlanetNumbersStale = true;
    // An older turn contributes planets and, in a blind game between different races, race
    // figures. Its ship types, battles and groups say nothing certain about the target's turn.
    if (!sameTurn) return;
    if (MergeBattles() && CompareRaceNamesNoCase(m_T.DB().GetRaceName(), importedRace) != 0) RefigureBattles();
    MergeGroups();
    SumGroupMasses();
}

}  // namespace

// Does nothing when a database is missing or both ends are the same one. The two locks are held
// from here to the end, while the views close with the inner block, before the target's caches are
// dropped.
void MergeLink(CGameDBRegistry& registry, const S_TURNLINK& link, const std::u16string& importedRace) {
    AUTO::CSmartPtr<CGameDB> source = registry.Find(link.source);
    AUTO::CSmartPtr<CGameDB> target = registry.Find(link.target);
    if (!source || !target || source.Get() == target.Get()) return;
    CGameDBPairLock lock(*source, *target);
    {
        // The target alone is opened for writing; the source is read and stays unchanged.
        CGameDBView targetView(*target, CGameDBView::AllAccess);
        CGameDBView sourceView(*source, CGameDBView::ReadOnly);
        if (!targetView || !sourceView) return;
        CMerger merger(targetView, sourceView, link, registry.GetOptions());
        try {
            merger.Run(importedRace);
        } catch (const std::bad_alloc&) {
            // The file could not grow: what was merged so far stays, as whole records.
        }
    }
    // Lookups by name and number must see the merged records.
    target->DropCaches();
}
