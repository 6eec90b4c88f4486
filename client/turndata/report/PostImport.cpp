#include "client/turndata/report/PostImport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "client/turndata/BesideThread.h"
#include "client/turndata/FleetFigures.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBChainOrdinals.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/ShipFormulas.h"
#include "client/turndata/report/BattleSides.h"
#include "client/turndata/report/ChainPages.h"
#include "client/turndata/report/GroupAtPlanet.h"
#include "client/turndata/report/PlanetDistances.h"
#include "client/turndata/report/RowWorkers.h"
#include "platform/Memory.h"

S_STORAGELINK HeaderRecordLink(const CGameDBView& view) {
    const S_STORAGELINK entry = view.FindDirEntry(kKeyReport, RK_HEADER);
    const int32_t page = entry.IsNone() ? -1 : view.EntryPage(entry);
    if (page < 0) return {};
    const S_STORAGELINK link(page, 0);
    return view.RecordAt<RK_HEADER>(link) ? link : S_STORAGELINK();
}

namespace {

float MapSize(const CGameDBView& view) {
    const S_GAMEDBHEADER* h = view.RecordAt<RK_HEADER>(HeaderRecordLink(view));
    return h ? h->mapSize : 0.f;
}

// The empty masses of the ship types a walk of groups meets, each worked
// out once: a race's groups name a handful of types many times. The types
// must not change during the walk.
class CEmptyMasses {
public:
    explicit CEmptyMasses(const CGameDBView& view) : m_View(view) {}
    // False when the link is no ship type record.
    bool Find(const S_STORAGELINK& type, double& empty) {
        // One place per link, found without a search: the groups of a race
        // take turns among its types, which a search through the types
        // known would mispredict again and again. Two types that share a
        // place take it in turns.
        S_KNOWN& k = m_Known[(uint32_t(type.page) * 8u + type.slot) % kPlaces];
        if (k.link == type) {
            empty = k.empty;
            return k.found;
        }
        const S_SHIPTYPERECORD* t = m_View.RecordAt<RK_SHIPTYPE>(type);
        empty = t ? FORMULA::EmptyMass(*t) : 0.0;
        k = {type, empty, t != nullptr};
        return t != nullptr;
    }

private:
    static constexpr size_t kPlaces = 32;
    // An empty place holds no link, which names no record: what it holds is what looking it up gives.
    struct S_KNOWN {
        S_STORAGELINK link;
        double empty = 0;
        bool found = false;
    };
    const CGameDBView& m_View;
    std::array<S_KNOWN, kPlaces> m_Known{};
};

// Which mass of its planet a group adds to.
enum EMassField : uint8_t { MF_NONE, MF_OWN, MF_WAR, MF_PEACE };

// A group's share of its planet's masses, gathered by the one walk of the
// groups and added when the masses are summed. The planet is named by its
// place in this turn's planet chain, found once per group, so that summing
// needs no look-up; a planet elsewhere is named by its link.
struct S_MASSSHARE {
    double mass;
    int32_t planet;  // the place (inChain), else the link's page
    uint16_t slot;   // the link's slot (not inChain)
    EMassField field;
    bool inChain;
    S_STORAGELINK Link() const { return S_STORAGELINK(planet, slot); }
};
static_assert(sizeof(S_MASSSHARE) == 16);

// The masses of groups worked out as a walk meets them, each group's
// planet found once by its place in this turn's planet chain.
class CGroupMasses {
public:
    CGroupMasses(const CGameDBView& view, const CChainOrdinals& planets, const S_STORAGELINK& ownRace)
        : m_View(view),
          m_Types(view),
          m_Own(ownRace),
          // The chain's pages share the kind of its first: when that is a
          // planet page, every place in the chain names a planet record.
          m_ChainOfPlanets(planets.Count() > 0 && view.RecordAt<RK_PLANET>(planets.Links().front())) {}
    // A group's part of the masses: false when it counts for nothing (no
    // ship type or planet link, or a type that is no record); else its mass,
    // and the field of its planet it adds to (MF_NONE when the planet is no
    // record or the group adds to none of its fields). place is the place of
    // the group's planet in the chain (-1 when not in it).
    // (Compiled into the walks: they ask for every group.)
    __attribute__((always_inline)) bool Share(const S_GROUPTECHSTATE& g, int64_t place, int32_t relation,
                                              S_MASSSHARE& share) {
        if (g.shipType.IsNone() || g.destination.IsNone()) return false;
        double empty = 0;
        if (!m_Types.Find(g.shipType, empty)) return false;
        share.mass = FORMULA::GroupMassOfEmpty(empty, g);
        share.field = MF_NONE;
        share.inChain = place >= 0;
        share.planet = place >= 0 ? int32_t(place) : g.destination.page;
        share.slot = place >= 0 ? 0 : g.destination.slot;
        if ((place >= 0 && m_ChainOfPlanets) || m_View.RecordAt<RK_PLANET>(g.destination)) {
            if (g.owner == m_Own) {
                if (g.state >= GS_INORBIT && g.state <= GS_UPGRADE) share.field = MF_OWN;
            } else if (relation == 0) {
                share.field = MF_WAR;
            } else if (relation == 1) {
                share.field = MF_PEACE;
            }
        }
        return true;
    }

private:
    const CGameDBView& m_View;
    CEmptyMasses m_Types;
    S_STORAGELINK m_Own;
    bool m_ChainOfPlanets;
};

void AddMass(S_PLANETSTATE* planet, EMassField field, double mass) {
    if (!planet) return;
    switch (field) {
        case MF_OWN:
            planet->ownMass = float(planet->ownMass + mass);
            break;
        case MF_WAR:
            planet->warMass = float(planet->warMass + mass);
            break;
        case MF_PEACE:
            planet->peaceMass = float(planet->peaceMass + mass);
            break;
        case MF_NONE:
            break;
    }
}

// A list of a race's shares or masses in chain order. A race of many
// groups gathers hundreds of kilobytes of them on a helper thread, whose
// heap would bring fresh memory in a page fault at a time: a long list lies
// in large pages instead, kept for the next import.
template <typename T>
class CKeptList {
public:
    void push_back(const T& item) {
        if ((m_Count + 1) * sizeof(T) > m_Memory.Capacity()) Grow(m_Count + 1);
        new (Data() + m_Count) T(item);
        ++m_Count;
    }
    // Room for that many items in all.
    void Reserve(size_t items) {
        if (items * sizeof(T) > m_Memory.Capacity()) m_Memory.Reserve(items * sizeof(T));
    }
    // Where the next `items` items go, written by the caller, who then
    // counts those it wrote with Added: a loop that keeps this at hand
    // writes without looking at the list's count and room for each.
    T* Room(size_t items) {
        if ((m_Count + items) * sizeof(T) > m_Memory.Capacity()) Grow(m_Count + items);
        return Data() + m_Count;
    }
    void Added(size_t items) { m_Count += items; }
    // Empty again, its room kept.
    void clear() { m_Count = 0; }
    const T* begin() const { return static_cast<const T*>(m_Memory.Data()); }
    const T* end() const { return begin() + m_Count; }

private:
    T* Data() { return static_cast<T*>(m_Memory.Data()); }
    // Twice the room at least; from a few hundred kilobytes on the list
    // moves into large pages, which then grow without being copied.
    void Grow(size_t items) {
        size_t bytes = std::max<size_t>({64, m_Count * 2, items}) * sizeof(T);
        if (bytes >= kLargeFrom) bytes = std::max(bytes, Memory::CLargeBuffer::kMappedFrom);
        m_Memory.Reserve(bytes);
    }
    static constexpr size_t kLargeFrom = size_t(256) << 10;
    Memory::CLargeBuffer m_Memory;
    size_t m_Count = 0;
};
using CShareList = CKeptList<S_MASSSHARE>;

// What the one walk of a race's group chain gathered for the masses: the
// shares in chain order and the race's total.
struct S_RACEMASSES {
    S_STORAGELINK groups;  // the chain walked
    CShareList shares;
    // Further shares after `shares`, in chain order, when the chain was
    // walked in parts; they may hold shares of no planet field (MF_NONE).
    std::vector<const CShareList*> parts;
    double total = 0;
    // Where the walk ended (the cursor before the step that found no more
    // records) and the records it met: groups appended to the chain later
    // are found from there, without walking the chain again.
    S_STORAGEITERATOR resume;
    uint64_t records = 0;
    bool walked = false;
};

// The groups appended to each race's chain after the walk, by chain, in the order appended.
using AppendedGroups = std::map<S_STORAGELINK, std::vector<S_STORAGELINK>>;

// Planets at which groups stand, marked in a table by the planet's place in
// this turn's planet chain (links elsewhere are kept aside): no sorting of
// one entry per group. The places are found once and shared by every table
// (they must outlive it).
class CPlanetMarks {
public:
    explicit CPlanetMarks(const CChainOrdinals& planets) : m_Planets(planets), m_Marked(size_t(m_Planets.Count()), 0) {}
    void Mark(const S_STORAGELINK& planet) { MarkAt(m_Planets.Find(planet), planet); }
    // The same for a planet whose place (-1: none) is known.
    void MarkAt(int64_t at, const S_STORAGELINK& planet) {
        if (at >= 0)
            m_Marked[size_t(at)] = 1;
        else
            m_Others.push_back(planet);
    }
    // Whether the planet was marked.
    bool Has(const S_STORAGELINK& planet) const {
        const int64_t at = m_Planets.Find(planet);
        if (at >= 0) return m_Marked[size_t(at)] != 0;
        return std::find(m_Others.begin(), m_Others.end(), planet) != m_Others.end();
    }
    // Adds the marks of another table of the same planets.
    void Merge(const CPlanetMarks& other) {
        for (size_t i = 0; i < m_Marked.size() && i < other.m_Marked.size(); ++i) m_Marked[i] |= other.m_Marked[i];
        m_Others.insert(m_Others.end(), other.m_Others.begin(), other.m_Others.end());
    }

private:
    const CChainOrdinals& m_Planets;
    std::vector<uint8_t> m_Marked;
    std::vector<S_STORAGELINK> m_Others;
};

// The places in this turn's planet chain.
CChainOrdinals PlanetPlaces(const CGameDBView& view) {
    return CChainOrdinals(view, view.FindDirEntry(kKeyReport, RK_PLANET));
}

// AddGroupsFromBattles with the planets at which groups stand marked already;
// the groups it appended go to appended.
void AddGroupsFromBattles(CGameDBView& view, const S_STORAGELINK& ownRace, const std::vector<S_STORAGELINK>& battles,
                          CPlanetMarks& withGroups, AppendedGroups& appended);

// Every battle at a planet, in chain order.
std::vector<S_STORAGELINK> BattlesAtPlanets(CGameDBView& view) {
    std::vector<S_STORAGELINK> battles;
    view.ForEachOfKind<RK_BATTLE>(kKeyReport, [&](const S_STORAGELINK& link, S_BATTLERECORD* b) {
        if (!b->planet.IsNone()) battles.push_back(link);
        return true;
    });
    return battles;
}

// The masses of the groups at planets and of the races, and the averages of
// all races; gathered shares stand in for the walk of a race's chain that
// has not changed since they were gathered, or has only grown by the
// appended groups. The chains that must be walked again are walked on at
// most `threads` threads. planets: the places of this turn's planet chain
// that gathered shares name their planets by (null: found here).
// presummed: the masses of the planets of the chain summed ahead from the
// gathered shares alone and written into their records already, taken when
// nothing was appended and no chain is walked again (else null, or left
// aside: the masses are then summed and written anew).
struct S_PLANETMASSES {
    float by[3] = {0, 0, 0};  // by field: own, war, peace
};
void SumMassesAndAverages(CGameDB& db, CGameDBView& view, const S_STORAGELINK& headerLink, const S_STORAGELINK& ownRace,
                          const std::map<S_STORAGELINK, S_RACEMASSES>* gathered, const AppendedGroups* appended,
                          const CChainOrdinals* planets = nullptr, int threads = 1,
                          std::vector<S_PLANETMASSES>* presummed = nullptr);

// A planet of the chain's masses with a share added (the share's field is
// one of the planet's: the caller leaves out MF_NONE and planets elsewhere).
inline void AddShare(std::vector<S_PLANETMASSES>& masses, const S_MASSSHARE& share) {
    float& field = masses[size_t(share.planet)].by[share.field - MF_OWN];
    field = float(field + share.mass);
}

}  // namespace

namespace {

// The masses and losses of a battle's two sides (the sides in even places
// count for the first, those in odd places for the second).
struct S_BATTLETOTALS {
    double mass[2] = {0, 0}, loss[2] = {0, 0};
};

// Every battle of the report, in chain order.
std::vector<S_STORAGELINK> AllBattles(const CGameDBView& view) {
    std::vector<S_STORAGELINK> battles;
    view.ForEachOfKind<RK_BATTLE>(kKeyReport, [&](const S_STORAGELINK& link, S_BATTLERECORD*) {
        battles.push_back(link);
        return true;
    });
    return battles;
}

// A battle takes some thousands of instructions: a few are figured on one
// thread sooner than threads are woken.
int BattleThreads(size_t battles) {
    constexpr size_t kBattlesForThreads = 64;
    return battles >= kBattlesForThreads ? RowThreadLimit() : 1;
}

// The totals of the battles [first, end) of the list into their places in
// totals. A battle's sides and their masses read only its own shots and
// groups and the ship types: this writes nothing else, and may run beside
// other work that writes neither.
void FigureBattles(const CGameDBView& view, const std::vector<S_STORAGELINK>& battles, size_t first, size_t end,
                   std::vector<S_BATTLETOTALS>& totals) {
    CBattleSides sides;
    // A battle group's part of its side's totals.
    struct S_GROUPPART {
        uint32_t side;
        double mass, loss;
    };
    std::vector<S_GROUPPART> parts;
    for (size_t b = first; b < end; ++b) {
        const S_BATTLERECORD* battle = view.RecordAt<RK_BATTLE>(battles[b]);
        if (!battle) continue;
        sides.Find(view, battles[b]);
        if (sides.Count() == 0) continue;
        // The groups are read once; their parts are added side by side,
        // each side's in chain order, which keeps the sums bit for bit.
        parts.clear();
        ForEachByPage<RK_BATTLEGROUP>(view, battle->groups, [&](const S_STORAGELINK&, const S_GROUPTECHSTATE* g) {
            if (g->shipType.IsNone()) return true;
            const int side = sides.SideOf(g->owner);
            if (side < 0) return true;
            const S_SHIPTYPERECORD* type = view.Newest<RK_SHIPTYPE>(g->shipType);
            if (!type) return true;
            const double m = FORMULA::EmptyMass(*type);
            parts.push_back({uint32_t(side), m * g->ships, m * (double(g->ships) - g->shipsLeft)});
            return true;
        });
        S_BATTLETOTALS& t = totals[b];
        for (uint32_t i = 0; i < sides.Count(); ++i)
            for (const S_GROUPPART& part : parts)
                if (part.side == i) {
                    t.mass[i % 2] += part.mass;
                    t.loss[i % 2] += part.loss;
                }
    }
}

// The battles' totals, on at most `threads` threads.
std::vector<S_BATTLETOTALS> FigureBattleTotals(const CGameDBView& view, const std::vector<S_STORAGELINK>& battles,
                                               int threads) {
    std::vector<S_BATTLETOTALS> totals(battles.size());
    ReadRowsInRuns(
        battles.size(), threads,
        [&](size_t first, size_t end, int) { FigureBattles(view, battles, first, end, totals); }, 8);
    return totals;
}

// The totals written into the battles' records in chain order, which the
// count of battles at a planet goes by.
void StoreBattleTotals(CGameDBView& view, const std::vector<S_STORAGELINK>& battles,
                       const std::vector<S_BATTLETOTALS>& totals) {
    std::map<S_STORAGELINK, int32_t> atPlanet;
    for (size_t b = 0; b < battles.size() && b < totals.size(); ++b) {
        S_BATTLERECORD* battle = view.RecordAt<RK_BATTLE>(battles[b]);
        if (!battle) continue;
        battle->sideAMass = float(totals[b].mass[0]);
        battle->sideALoss = float(totals[b].loss[0]);
        battle->sideBMass = float(totals[b].mass[1]);
        battle->sideBLoss = float(totals[b].loss[1]);
        int32_t& counter = atPlanet[battle->planet];
        battle->indexAtPlanet = counter++;
    }
}

}  // namespace

void ComputeBattleTotals(CGameDBView& view) {
    const std::vector<S_STORAGELINK> battles = AllBattles(view);
    StoreBattleTotals(view, battles, FigureBattleTotals(view, battles, BattleThreads(battles.size())));
}

void AddGroupsFromBattles(CGameDBView& view, const S_STORAGELINK& ownRace) {
    const std::vector<S_STORAGELINK> battles = BattlesAtPlanets(view);
    // Where groups stand, found once; the groups added stand at their
    // battle's planet and join it as they are added.
    if (battles.empty()) return;
    const CChainOrdinals planets = PlanetPlaces(view);
    CPlanetMarks withGroups(planets);
    for (const S_STORAGELINK& planet : PlanetsWithGroups(view)) withGroups.Mark(planet);
    AppendedGroups appended;
    AddGroupsFromBattles(view, ownRace, battles, withGroups, appended);
}

namespace {

void AddGroupsFromBattles(CGameDBView& view, const S_STORAGELINK& ownRace, const std::vector<S_STORAGELINK>& battles,
                          CPlanetMarks& withGroups, AppendedGroups& appendedGroups) {
    for (const S_STORAGELINK& link : battles) {
        const S_BATTLERECORD* battle = view.RecordAt<RK_BATTLE>(link);
        if (!battle) continue;
        const S_STORAGELINK planetLink = battle->planet;
        const S_PLANETSTATE* planet = view.Newest<RK_PLANET>(planetLink);
        if (!planet) continue;
        if (planet->state != 0 && planet->dataOrigin != 1 && planet->dataOrigin != 2) continue;
        if (withGroups.Has(planetLink)) continue;
        if (planet->battles > 1 && battle->indexAtPlanet == 0)
            continue;  // at a planet with several battles only the later ones count
        std::vector<S_STORAGELINK> groups;
        view.CollectLinks(battle->groups, groups);
        for (const S_STORAGELINK& groupLink : groups) {
            const S_GROUPTECHSTATE* found = view.Newest<RK_BATTLEGROUP>(groupLink);
            if (!found) continue;
            S_GROUPTECHSTATE group = *found;
            if ((group.state == GS_INBATTLE && group.shipsLeft < 1) || group.owner.IsNone() || group.owner == ownRace)
                continue;
            S_RACESTATE* race = view.RecordAt<RK_RACE>(group.owner);
            if (!race) continue;
            S_STORAGELINK chain = race->groups;
            if (!view.DirEntryAt(chain)) {
                chain = view.NewPage(RK_GROUP, kKeyReport);
                if (chain.IsNone()) continue;
                race = view.RecordAt<RK_RACE>(group.owner);
                if (!race) continue;
                race->groups = chain;
                if (S_RACESTATE* newest = view.Newest<RK_RACE>(group.owner); newest && newest != race)
                    newest->groups = chain;
            }
            group.state = GS_FROMBATTLE;
            group.ships = group.shipsLeft;
            const S_STORAGELINK added = view.AppendPlain(RK_GROUP, chain, &group);
            if (added.IsNone()) continue;
            appendedGroups[chain].push_back(added);
            // Seen by the walk of groups when it lies in the chain of the race's newest copy.
            const S_RACESTATE* newest = view.Newest<RK_RACE>(group.owner);
            if (newest && newest->groups == chain) withGroups.Mark(group.destination);
        }
    }
}

// The shares of the groups appended to a race's chain after its walk, found
// from where the walk ended, into `more` (whose total goes on from the
// walk's). False when the chain does not read as the walked records and then
// the appended ones, in that order (a damaged chain that took a group in the
// middle, or that shares pages with another): it is then walked whole.
bool ResumeWalk(const CGameDBView& view, const CChainOrdinals& planets, const S_RACEMASSES& walked,
                const std::vector<S_STORAGELINK>& appended, const S_STORAGELINK& ownRace, int32_t relation,
                S_RACEMASSES& more) {
    if (!walked.walked) return false;
    more.total = walked.total;
    CGroupMasses groupMasses(view, planets, ownRace);
    S_STORAGEITERATOR it = walked.resume;
    S_STORAGELINK l;
    size_t found = 0;
    while (view.GetNext(it, l)) {
        if (found >= appended.size() || !(l == appended[found])) return false;
        ++found;
        const S_GROUPTECHSTATE* g = view.RecordAt<RK_GROUP>(l);
        S_MASSSHARE share;
        if (!g || !groupMasses.Share(*g, planets.Find(g->destination), relation, share)) continue;
        if (share.field != MF_NONE) more.shares.push_back(share);
        more.total += share.mass;
    }
    if (found != appended.size()) return false;
    // Nothing else joined the chain before its old end.
    uint64_t records = 0;
    S_STORAGEITERATOR all = view.GetFirst(walked.groups);
    while (view.GetNext(all, l)) ++records;
    return records == walked.records + appended.size();
}

// Bit for bit: a float field is written only when it changes, so that a page
// whose figures stand as they were is not written at all. The records are
// packed, so a field may lie at any address: it is read and written by its
// bytes, never through a reference to a float.
void SetIfChanged(void* field, float value) {
    uint32_t was;
    std::memcpy(&was, field, sizeof was);
    const uint32_t now = std::bit_cast<uint32_t>(value);
    if (was != now) std::memcpy(field, &now, sizeof now);
}

// The masses of the planets of this turn's chain, by their places in it, into their records.
void WritePlanetMasses(CGameDBView& view, const CChainOrdinals& planets, const std::vector<S_PLANETMASSES>& masses) {
    for (const S_STORAGELINK& link : planets.Links()) {
        S_PLANETSTATE* p = view.RecordAt<RK_PLANET>(link);
        if (!p) continue;
        const S_PLANETMASSES& m = masses[size_t(planets.Find(link))];
        SetIfChanged(&p->ownMass, m.by[MF_OWN - MF_OWN]);
        SetIfChanged(&p->warMass, m.by[MF_WAR - MF_OWN]);
        SetIfChanged(&p->peaceMass, m.by[MF_PEACE - MF_OWN]);
    }
}

void SumMassesAndAverages(CGameDB& db, CGameDBView& view, const S_STORAGELINK& headerLink, const S_STORAGELINK& ownRace,
                          const std::map<S_STORAGELINK, S_RACEMASSES>* gathered, const AppendedGroups* appended,
                          const CChainOrdinals* planetPlaces, int threads, std::vector<S_PLANETMASSES>* presummed) {
    const uint32_t options = db.GetOptions();
    std::optional<CChainOrdinals> foundHere;
    if (!planetPlaces) planetPlaces = &foundHere.emplace(PlanetPlaces(view));
    const CChainOrdinals& planets = *planetPlaces;
    std::vector<S_STORAGELINK> raceLinks;
    view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& link, S_RACESTATE*) {
        raceLinks.push_back(link);
        return true;
    });
    // Every race's shares in race order: those gathered (and those of the
    // groups appended since), else those of a walk of its chain made here. A
    // walk reads only the groups, their ship types and whether their planets
    // are records, none of which adding the masses changes, so every walk
    // may come before the first mass is added.
    std::vector<const S_RACEMASSES*> sums(raceLinks.size(), nullptr);
    std::vector<std::unique_ptr<S_RACEMASSES>> walked(raceLinks.size());
    std::vector<size_t> toWalk;
    for (size_t i = 0; i < raceLinks.size(); ++i) {
        const S_RACESTATE* r = view.RecordAt<RK_RACE>(raceLinks[i]);
        if (!r) continue;
        if (gathered) {
            const auto it = gathered->find(raceLinks[i]);
            if (it != gathered->end() && it->second.groups == r->groups) {
                const auto more = appended ? appended->find(r->groups) : AppendedGroups::const_iterator();
                if (!appended || more == appended->end()) {
                    sums[i] = &it->second;
                    continue;
                }
                auto resumed = std::make_unique<S_RACEMASSES>();
                if (ResumeWalk(view, planets, it->second, more->second, ownRace, r->relation, *resumed)) {
                    sums[i] = &it->second;
                    walked[i] = std::move(resumed);
                    continue;
                }
            }
        }
        toWalk.push_back(i);
    }
    ReadRowsInRuns(
        toWalk.size(), std::min<int>(threads, int(toWalk.size())),
        [&](size_t first, size_t end, int) {
            for (size_t k = first; k < end; ++k) {
                const size_t i = toWalk[k];
                const S_RACESTATE* r = view.RecordAt<RK_RACE>(raceLinks[i]);
                auto masses = std::make_unique<S_RACEMASSES>();
                const int32_t relation = r->relation;
                CGroupMasses groupMasses(view, planets, ownRace);
                view.ForEach<RK_GROUP>(r->groups, [&](const S_STORAGELINK&, const S_GROUPTECHSTATE* g) {
                    S_MASSSHARE share;
                    if (!groupMasses.Share(*g, planets.Find(g->destination), relation, share)) return true;
                    if (share.field != MF_NONE) masses->shares.push_back(share);
                    masses->total += share.mass;
                    return true;
                });
                sums[i] = masses.get();
                walked[i] = std::move(masses);
            }
        },
        1);
    // A planet's masses add up its groups' shares in the order of the races
    // and of each race's groups, from 0 for the planets of this turn's chain
    // (the others go on from what they hold). Those of the chain are added
    // in a table by their place in it, a few kilobytes that stay in the
    // cache, and written once at the end.
    // Summed ahead, they are the gathered shares' sums: every race's shares
    // are those gathered when none were appended and no chain was walked.
    const bool takePresummed =
        presummed && presummed->size() == size_t(planets.Count()) && appended && appended->empty() && toWalk.empty();
    std::vector<S_PLANETMASSES> masses;
    if (takePresummed)
        masses.swap(*presummed);
    else
        masses.assign(size_t(planets.Count()), S_PLANETMASSES());
    auto add = [&](const S_MASSSHARE& share) {
        if (share.field == MF_NONE) return;
        if (!share.inChain) {
            AddMass(view.RecordAt<RK_PLANET>(share.Link()), share.field, share.mass);
            return;
        }
        AddShare(masses, share);
    };
    for (size_t i = 0; i < sums.size() && !takePresummed; ++i) {
        const S_RACEMASSES* sum = sums[i];
        if (!sum) continue;
        for (const S_MASSSHARE& share : sum->shares) add(share);
        for (const CShareList* part : sum->parts)
            for (const S_MASSSHARE& share : *part) add(share);
        if (walked[i] && walked[i].get() != sum)
            for (const S_MASSSHARE& share : walked[i]->shares) add(share);
    }
    if (!takePresummed) WritePlanetMasses(view, planets, masses);
    double tech[4] = {0, 0, 0, 0};
    double production = 0;
    int races = 0, producing = 0;
    for (size_t i = 0; i < raceLinks.size(); ++i) {
        S_RACESTATE* r = view.RecordAt<RK_RACE>(raceLinks[i]);
        if (!r) continue;
        for (int t = 0; t < 4; ++t) tech[t] += r->tech[t];
        if (r->population > 0 || r->industry > 0) {
            production += FORMULA::Production(options, r->population, r->industry);
            ++producing;
        }
        // A race whose appended groups were added to its walk's has the total of both.
        const S_RACEMASSES* total = walked[i] ? walked[i].get() : sums[i];
        SetIfChanged(&r->groupMass, float(total ? total->total : 0.0));
        ++races;
    }
    if (S_GAMEDBHEADER* h = view.RecordAt<RK_HEADER>(headerLink)) {
        for (int i = 0; i < 4; ++i) SetIfChanged(&h->averageTech[i], races ? float(tech[i] / races) : 0.f);
        SetIfChanged(&h->averageProduction, producing ? float(production / producing) : 0.f);
    }
}

}  // namespace

void ComputeMassesAndAverages(CGameDB& db, CGameDBView& view, const S_STORAGELINK& headerLink,
                              const S_STORAGELINK& ownRace) {
    SumMassesAndAverages(db, view, headerLink, ownRace, nullptr, nullptr);
}

namespace {

// What the planet drawing scale is worked out from: the places of this
// turn's unmarked planets in chain order, the largest size among them and
// how distances are measured.
struct S_SCALEPLANETS {
    std::vector<S_MAPPOINT> points;
    double largest = 0;
    float mapSize = 0;
    bool noWrap = false;
};

S_SCALEPLANETS ScalePlanets(const CGameDBView& view, uint32_t options) {
    std::vector<S_STORAGELINK> marked;
    view.ForEachOfKind<RK_PLANETMARK>(kKeyReport, [&](const S_STORAGELINK&, S_PLANETMARKRECORD* m) {
        marked.push_back(m->planet);
        return true;
    });
    std::sort(marked.begin(), marked.end());
    // The planets come in the order of their links, mostly: the marks are
    // gone through beside them, and searched only where the order turns back.
    size_t nextMark = 0;
    S_STORAGELINK before;
    auto isMarked = [&](const S_STORAGELINK& link) {
        if (link < before) nextMark = size_t(std::lower_bound(marked.begin(), marked.end(), link) - marked.begin());
        before = link;
        while (nextMark < marked.size() && marked[nextMark] < link) ++nextMark;
        return nextMark < marked.size() && marked[nextMark] == link;
    };
    S_SCALEPLANETS planets;
    ForEachByPage<RK_PLANET>(view, view.FindDirEntry(kKeyReport, RK_PLANET),
                             [&](const S_STORAGELINK& link, const S_PLANETSTATE* p) {
                                 if (!isMarked(link)) {
                                     planets.points.push_back({p->x, p->y});
                                     planets.largest = std::max(planets.largest, double(p->size));
                                 }
                                 return true;
                             });
    planets.mapSize = MapSize(view);
    planets.noWrap = (options & GO_ORIGINPOSITIONS) != 0 || planets.mapSize <= 0;
    return planets;
}

// The closest pair of the planets last measured for the scale: the pass
// after an import measures it on a thread that would wait otherwise, and
// the scale asked for right after finds it here, for the same planets bit
// for bit (any others are measured anew).
class CMeasuredScale {
public:
    static CMeasuredScale& Get() {
        static CMeasuredScale measured;
        return measured;
    }
    void Keep(const S_SCALEPLANETS& planets, double closest) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Planets.points.assign(planets.points.begin(), planets.points.end());
        m_Planets.mapSize = planets.mapSize;
        m_Planets.noWrap = planets.noWrap;
        m_Closest = closest;
        m_Kept = true;
    }
    bool Find(const S_SCALEPLANETS& planets, double& closest) const {
        std::lock_guard<std::mutex> lock(m_Lock);
        const auto& kept = m_Planets.points;
        if (!m_Kept || kept.size() != planets.points.size() || m_Planets.noWrap != planets.noWrap ||
            std::bit_cast<uint32_t>(m_Planets.mapSize) != std::bit_cast<uint32_t>(planets.mapSize) ||
            (!kept.empty() && std::memcmp(kept.data(), planets.points.data(), kept.size() * sizeof(S_MAPPOINT)) != 0))
            return false;
        closest = m_Closest;
        return true;
    }

private:
    mutable std::mutex m_Lock;
    S_SCALEPLANETS m_Planets;
    double m_Closest = 0;
    bool m_Kept = false;
};

// Measures the closest pair of the planets for the scale and keeps it for ComputePlanetScale.
void MeasureScaleAhead(const CGameDBView& view, uint32_t options) {
    const S_SCALEPLANETS planets = ScalePlanets(view, options);
    CMeasuredScale::Get().Keep(planets, SmallestPairDistanceSquared(planets.points, planets.mapSize, planets.noWrap));
}

}  // namespace

namespace {

// A part of some pages of a race's group chain as the walk on several
// threads takes it, with what the walk gathered there.
struct S_PART {
    size_t walk = 0;
    S_STORAGEITERATOR from;   // at the part's first page
    uint32_t endVisited = 0;  // the page of the next part, counted as the walk counts the pages
    // The shares of the groups that add to a planet's masses, in chain
    // order; and the mass of every group that has one, in chain order,
    // which the race's total adds up.
    CShareList shares;
    CKeptList<double> masses;
    // The newest copies of the groups in a fleet, each with its fleet's
    // place, by parts of kFleetsPerPart of the race's fleets.
    std::vector<std::vector<CFleetFigures::FleetGroup>> inFleets;
    uint64_t records = 0;      // the records of the chain it met
    S_STORAGEITERATOR resume;  // of the race's last part: where the walk ended
};

// The fleets of a race written by one task of the walk on several threads.
constexpr size_t kFleetsPerPart = 256;

// The parts of the last walk on several threads, kept with their room for
// the next: made anew, each import's lists would bring their memory in
// again a page fault at a time. A walk that finds none kept (another walk
// holds them) makes its own.
class CKeptParts {
public:
    static CKeptParts& Get() {
        static CKeptParts kept;
        return kept;
    }
    std::vector<std::unique_ptr<S_PART>> TakeAll() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return std::move(m_Parts);
    }
    void Keep(std::vector<std::unique_ptr<S_PART>>&& parts) {
        // Enough for a walk of some hundred thousand groups; more are let go.
        constexpr size_t kMost = 1024;
        if (parts.size() > kMost) parts.resize(kMost);
        std::lock_guard<std::mutex> lock(m_Lock);
        if (parts.size() > m_Parts.size()) m_Parts = std::move(parts);
    }

private:
    std::mutex m_Lock;
    std::vector<std::unique_ptr<S_PART>> m_Parts;
};

}  // namespace

void UpdateDerivedValues(CGameDB& db) {
    CGameDBView view(db, CGameDBView::AllAccess);
    if (!view) return;
    view.PrepareToWriteAll();
    const float mapSize = MapSize(view);
    const bool noWrap = (db.GetOptions() & GO_ORIGINPOSITIONS) != 0;
    S_STORAGELINK own;
    view.FindRace(db.GetRaceName(), own);

    // The nearest own planet of every other planet is found beside the walk
    // of the groups below: it reads only the planets' places and writes
    // only their distances, which nothing below reads or writes (the masses
    // are written after it has ended).
    auto nearestDistances = [&view, &own, mapSize, noWrap] {
        std::vector<S_MAPPOINT> ownPlanets;
        std::vector<S_STORAGELINK> others;
        std::vector<S_MAPPOINT> otherPlaces;
        ForEachByPage<RK_PLANET>(view, view.FindDirEntry(kKeyReport, RK_PLANET),
                                 [&](const S_STORAGELINK& link, S_PLANETSTATE* p) {
                                     if (!own.IsNone() && p->owner == own) {
                                         ownPlanets.push_back({p->x, p->y});
                                         SetIfChanged(&p->nearestDistance, 0.f);
                                     } else {
                                         others.push_back(link);
                                         otherPlaces.push_back({p->x, p->y});
                                     }
                                     return true;
                                 });
        const CPointGrid nearest(ownPlanets, mapSize, noWrap || mapSize <= 0);
        // Without a map size there is no bound to start from: the nearest own planet alone decides.
        const double start = mapSize > 0 ? double(mapSize) * mapSize : std::numeric_limits<double>::infinity();
        std::vector<double> best;
        nearest.NearestOfEach(otherPlaces, start, best);
        for (size_t i = 0; i < others.size(); ++i)
            if (std::isfinite(best[i]))
                SetIfChanged(&view.RecordAt<RK_PLANET>(others[i])->nearestDistance, float(std::sqrt(best[i])));
    };
    // The battles' totals are figured beside the walk too: they read only
    // the battles, their groups and the ship types, and are stored into the
    // battles' records alone, which the walk neither reads nor writes.
    const std::vector<S_STORAGELINK> allBattles = AllBattles(view);
    std::vector<S_BATTLETOTALS> battleTotals;
    bool figuredBeside = false;

    // One walk of each race's groups serves the fleet figures, the planets
    // at which groups stand and the masses: the groups are read once, in the
    // order they lie in the file, and what the later steps need of them is
    // gathered on the way.
    const std::vector<S_STORAGELINK> battles = BattlesAtPlanets(view);
    // The places of the planets, found once for the marks and the masses of every walk.
    const CChainOrdinals planetPlaces = PlanetPlaces(view);
    std::optional<CPlanetMarks> standing;
    if (!battles.empty()) standing.emplace(planetPlaces);
    std::map<S_STORAGELINK, S_RACEMASSES> gathered;
    std::vector<S_STORAGELINK> raceLinks;
    view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& link, S_RACESTATE*) {
        raceLinks.push_back(link);
        return true;
    });
    struct S_RACEWALK {
        S_STORAGELINK race;
        S_RACEMASSES* masses;  // null: the race's shares are gathered already
    };
    std::vector<S_RACEWALK> walks;
    // The races' fleets (null for a race without), looked up by the walk on
    // several threads: a group's fleet is found while the walk has the group
    // at hand, on the walk's threads, not on one thread after the walk, when
    // the group has left the cache. A walk on one thread figures its own.
    std::vector<std::unique_ptr<CFleetFigures>> fleetsOf;
    // Races are walked on several threads when no two of them write the same
    // fleet record: each walk writes only its race's fleets and gathers into
    // its own shares and marks. A damaged file that lists a race twice or
    // shares fleets between races is walked on this thread, as it always was.
    bool apart = true;
    // The fleet records written, each marked by its page and slot: one
    // written twice is found marked already.
    const size_t fleetSlots = RecordKind<RK_FLEET>::info.perPage;
    std::vector<uint64_t> fleetsWritten((size_t(view.PageCount()) * fleetSlots + 63) / 64, 0);
    for (const S_STORAGELINK& raceLink : raceLinks) {
        const S_RACESTATE* r = view.RecordAt<RK_RACE>(raceLink);
        if (!r) continue;
        // A race that a damaged chain lists twice has its shares gathered once.
        const auto [entry, fresh] = gathered.try_emplace(raceLink);
        S_RACEMASSES* masses = fresh ? &entry->second : nullptr;
        if (masses) masses->groups = r->groups;
        apart = apart && fresh;
        walks.push_back({raceLink, masses});
        auto fleets = std::make_unique<CFleetFigures>(view, r->fleets);
        if (apart)
            for (const S_STORAGELINK& l : fleets->Fleets().Links()) {
                S_STORAGELINK newest;
                if (view.Newest<RK_FLEET>(l, &newest)) {
                    const size_t at = size_t(newest.page) * fleetSlots + newest.slot;
                    uint64_t& word = fleetsWritten[at / 64];
                    const uint64_t bit = uint64_t(1) << (at % 64);
                    apart = (word & bit) == 0;
                    word |= bit;
                }
                if (!apart) break;
            }
        fleetsOf.push_back(fleets->HasFleets() ? std::move(fleets) : nullptr);
    }
    // Whether the race's groups stand where its chain of this turn says (its
    // newest copy shares the chain), so a walk of the chain marks their
    // planets; else the planets are those of the groups of the newest copy's
    // own chain, marked here when asked.
    auto markNewestCopysPlanets = [&](const S_RACEWALK& walk, const S_STORAGELINK& groupChain, CPlanetMarks& marks,
                                      bool markOwnChain = true) {
        const S_RACESTATE* newest = view.Newest<RK_RACE>(walk.race);
        if (!newest) return false;
        if (newest->groups == groupChain) return true;
        if (markOwnChain)
            view.ForEach<RK_GROUP>(newest->groups, [&](const S_STORAGELINK& l, S_GROUPTECHSTATE*) {
                const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(l);
                if (StandsAtPlanet(g)) marks.Mark(g->destination);
                return true;
            });
        return false;
    };
    // A small file is walked sooner on one thread than threads are started.
    constexpr int32_t kPagesForThreads = (4 << 20) / int32_t(kGameDBPageSize);
    const int threads = apart && view.PageCount() >= kPagesForThreads
                            ? int(std::min<size_t>(walks.size() + 2, size_t(RowThreadLimit())))
                            : 1;
    // The parts of the races' chains when they are walked on several threads
    // (see below); the races' gathered shares point into them.
    std::vector<std::unique_ptr<S_PART>> parts;
    std::vector<S_PLANETMASSES> presummed;
    if (threads <= 1) {
        // Handing a task to another thread costs this one a tenth of a
        // millisecond on a virtual machine (the sleeping thread's processor
        // is woken, or the thread is run on this one first): the few planets
        // of a small map are measured here sooner.
        constexpr int64_t kPlanetsForThread = 600;
        std::optional<CBesideThread> nearestThread;
        if (planetPlaces.Count() >= kPlanetsForThread)
            nearestThread.emplace([&] {
                nearestDistances();
                battleTotals = FigureBattleTotals(view, allBattles, 1);
                figuredBeside = true;
            });
        else
            nearestDistances();
        for (const S_RACEWALK& walk : walks) {
            const S_RACESTATE* r = view.RecordAt<RK_RACE>(walk.race);
            if (!r) continue;
            const S_STORAGELINK groupChain = r->groups;
            const int32_t relation = r->relation;
            CPlanetMarks* marks = standing ? &*standing : nullptr;
            const bool standingHere = marks && markNewestCopysPlanets(walk, groupChain, *marks);
            CFleetFigures fleets(view, r->fleets);
            S_RACEMASSES* masses = walk.masses;
            CGroupMasses groupMasses(view, planetPlaces, own);
            S_STORAGEITERATOR it = view.GetFirst(groupChain);
            S_STORAGEITERATOR before = it;
            uint64_t records = 0;
            S_STORAGELINK l;
            while (view.GetNext(it, l)) {
                ++records;
                if (const S_GROUPTECHSTATE* g = view.RecordAt<RK_GROUP>(l)) {
                    const S_GROUPTECHSTATE* newest = g->newer.IsNone() ? g : view.Newest<RK_GROUP>(l);
                    if (fleets.HasFleets()) fleets.AddGroup(newest);
                    const int64_t place = planetPlaces.Find(g->destination);
                    if (standingHere && StandsAtPlanet(newest))
                        marks->MarkAt(newest == g ? place : planetPlaces.Find(newest->destination),
                                      newest->destination);
                    S_MASSSHARE share;
                    if (masses && groupMasses.Share(*g, place, relation, share)) {
                        if (share.field != MF_NONE) masses->shares.push_back(share);
                        masses->total += share.mass;
                    }
                }
                before = it;
            }
            if (masses) {
                masses->resume = before;
                masses->records = records;
                masses->walked = true;
            }
            if (fleets.HasFleets()) fleets.Write();
        }
        // Nothing below may move the view's mapping while the distances are found.
        // A task no thread has begun is done here.
        if (nearestThread) {
            nearestThread->Finish(CBesideThread::Drop);
            if (!figuredBeside) nearestDistances();
        }
        if (!figuredBeside) battleTotals = FigureBattleTotals(view, allBattles, BattleThreads(allBattles.size()));
        StoreBattleTotals(view, allBattles, battleTotals);
    } else {
        // A race's chain is walked in parts of some pages each, the parts of
        // every race on several threads (the reader's own race has most of
        // the groups): a part gathers its groups' shares, in the order they
        // lie, and the groups that belong to fleets. Each race then adds up
        // its parts in their order, which gives the figures of one walk.
        constexpr int kPagesPerPart = 64;
        constexpr uint32_t kLastPart = std::numeric_limits<uint32_t>::max();
        // The parts are laid out by following each race's chain from page to
        // page, which waits on the memory of every page in turn: the first
        // task of the run, done while the other threads are woken. The
        // tasks of the parts come after it, each waiting until they are laid
        // out (those past the last part do nothing). The kept parts serve in
        // the order they were made: the next import of a report like the
        // last gives each the same race and the same fleets, whose lists
        // then have their room already.
        std::vector<std::pair<size_t, size_t>> partsOf(walks.size());  // [first, end) in parts
        // As many tasks for the parts as the file's pages could fill, when
        // each page lies in one chain: task k walks the parts k, k + slots,
        // k + 2 slots... (more than one only when a damaged chain turns back
        // on itself).
        const size_t partSlots = size_t(view.PageCount()) / kPagesPerPart + 2 * walks.size() + 1;
        std::atomic<bool> laidOut{false};
        auto layOut = [&] {
            std::vector<std::unique_ptr<S_PART>> kept = CKeptParts::Get().TakeAll();
            size_t nextKept = 0;
            for (size_t w = 0; w < walks.size(); ++w) {
                const S_RACESTATE* r = view.RecordAt<RK_RACE>(walks[w].race);
                const size_t fleetParts =
                    fleetsOf[w] ? (fleetsOf[w]->FleetCount() + kFleetsPerPart - 1) / kFleetsPerPart : 0;
                partsOf[w].first = parts.size();
                S_STORAGEITERATOR it = view.GetFirst(r ? r->groups : S_STORAGELINK());
                // Every race has a part, the first, even with no groups: it marks the planets of the race's newest
                // copy.
                do {
                    std::unique_ptr<S_PART> part;
                    if (nextKept == kept.size()) {
                        part = std::make_unique<S_PART>();
                    } else {
                        part = std::move(kept[nextKept++]);
                        part->shares.clear();
                        part->masses.clear();
                        part->records = 0;
                        part->resume = S_STORAGEITERATOR();
                    }
                    part->inFleets.resize(fleetParts);
                    for (auto& inFleets : part->inFleets) inFleets.clear();
                    part->walk = w;
                    part->from = it;
                    for (int k = 0; k < kPagesPerPart && view.SkipPage(it); ++k) {
                    }
                    part->endVisited = it.page == -1 ? kLastPart : it.pagesVisited;
                    parts.push_back(std::move(part));
                } while (it.page != -1);
                partsOf[w].second = parts.size();
            }
        };
        auto walkPart = [&](S_PART& part, CPlanetMarks* marks) {
            const S_RACEWALK& walk = walks[part.walk];
            const S_RACESTATE* r = view.RecordAt<RK_RACE>(walk.race);
            if (!r) return;
            const bool inFleets = fleetsOf[part.walk] != nullptr;
            const CChainOrdinals::CFinder fleetPlaces =
                inFleets ? fleetsOf[part.walk]->Fleets().Finder() : CChainOrdinals::CFinder();
            const CChainOrdinals::CFinder planets = planetPlaces.Finder();
            const S_STORAGELINK groupChain = r->groups;
            const int32_t relation = r->relation;
            // The newest copy's own chain is marked once, by the race's first part.
            const bool standingHere =
                marks && markNewestCopysPlanets(walk, groupChain, *marks, part.from.pagesVisited == 0);
            CGroupMasses groupMasses(view, planetPlaces, own);
            const bool gather = walk.masses != nullptr;
            if (gather) {
                // A share and a mass for every group of the part's pages at most: room for all at once.
                const size_t most = size_t(kPagesPerPart) * RecordKind<RK_GROUP>::info.perPage;
                part.shares.Reserve(most);
                part.masses.Reserve(most);
            }
            S_STORAGEITERATOR it = part.from;
            // Kept here, not in the part, while the walk goes on: stored at its end.
            S_STORAGEITERATOR before = it;
            uint64_t records = 0;
            // The walk made once for each case of what the race's groups
            // serve (fleets, marks, masses), each loop doing only its part.
            auto walkPages = [&](auto fleetsTag, auto marksTag, auto gatherTag) {
                constexpr bool kFleets = decltype(fleetsTag)::value;
                constexpr bool kMarks = decltype(marksTag)::value;
                constexpr bool kGather = decltype(gatherTag)::value;
                S_STORAGELINK l;
                while (view.GetNext(it, l) && it.pagesVisited < part.endVisited) {
                    // The rest of the page is read here, record by record:
                    // nothing changes a page during the walk, so these are
                    // the records the cursor would give one at a time,
                    // without its checks of the page for each. A page holds
                    // records of its kind alone: when the first is no group,
                    // none is.
                    const uint16_t used = view.UsedSlots(view.Page(l.page));
                    const S_GROUPTECHSTATE* first = view.RecordAt<RK_GROUP>(l);
                    const S_GROUPTECHSTATE* const end = first ? first + (used - l.slot) : first;
                    // The page's shares and masses are written straight into
                    // the lists' room, counted once the page is read.
                    S_MASSSHARE* const sharesFrom = kGather ? part.shares.Room(size_t(end - first)) : nullptr;
                    double* const massesFrom = kGather ? part.masses.Room(size_t(end - first)) : nullptr;
                    S_MASSSHARE* shares = sharesFrom;
                    double* masses = massesFrom;
                    for (const S_GROUPTECHSTATE* g = first; g != end; ++g) {
                        const int64_t place = planets.Find(g->destination);
                        if constexpr (kFleets || kMarks) {
                            const S_GROUPTECHSTATE* newest =
                                g->newer.IsNone()
                                    ? g
                                    : view.Newest<RK_GROUP>(S_STORAGELINK(l.page, uint16_t(l.slot + (g - first))));
                            if (kFleets && newest && newest->state != GS_GONE)
                                if (const int64_t fleet = fleetPlaces.Find(newest->fleet); fleet >= 0)
                                    part.inFleets[size_t(fleet) / kFleetsPerPart].emplace_back(fleet, newest);
                            if (kMarks && StandsAtPlanet(newest))
                                marks->MarkAt(newest == g ? place : planets.Find(newest->destination),
                                              newest->destination);
                        }
                        if constexpr (kGather) {
                            S_MASSSHARE share;
                            if (groupMasses.Share(*g, place, relation, share)) {
                                *masses++ = share.mass;
                                if (share.field != MF_NONE) *shares++ = share;
                            }
                        }
                    }
                    if (kGather) {
                        part.shares.Added(size_t(shares - sharesFrom));
                        part.masses.Added(size_t(masses - massesFrom));
                    }
                    records += used - l.slot;
                    it.slot = used;
                    before = it;
                }
            };
            auto withGather = [&](auto fleetsTag, auto marksTag) {
                if (gather)
                    walkPages(fleetsTag, marksTag, std::true_type());
                else
                    walkPages(fleetsTag, marksTag, std::false_type());
            };
            auto withMarks = [&](auto fleetsTag) {
                if (standingHere)
                    withGather(fleetsTag, std::true_type());
                else
                    withGather(fleetsTag, std::false_type());
            };
            if (inFleets)
                withMarks(std::true_type());
            else
                withMarks(std::false_type());
            part.records = records;
            part.resume = before;
        };
        // What comes after a race's walk: its total from its parts in chain
        // order, and its fleets in parts (no fleet is written by two races,
        // see apart, nor twice by one; the fleets of a chain that lists a
        // fleet twice are written by one task, fleet by fleet). The planets'
        // masses are summed ahead by a task of their own, from the shares of
        // every race in race order, as SumMassesAndAverages sums them when no
        // groups from battles join a race; a share of a planet elsewhere,
        // which adds to its record, leaves that to SumMassesAndAverages.
        enum EAFTER : uint8_t { AT_PLANETS, AT_TOTAL, AT_FLEETS };
        struct S_AFTERTASK {
            EAFTER what;
            size_t walk;
            size_t firstFleet, endFleet;
        };
        std::vector<S_AFTERTASK> after;
        after.push_back({AT_PLANETS, 0, 0, 0});
        for (size_t w = 0; w < walks.size(); ++w)
            if (walks[w].masses && view.RecordAt<RK_RACE>(walks[w].race)) after.push_back({AT_TOTAL, w, 0, 0});
        for (size_t w = 0; w < walks.size(); ++w)
            if (const CFleetFigures* fleets = fleetsOf[w].get()) {
                const size_t count = fleets->FleetCount();
                const size_t step = fleets->PlacesInOrder() ? kFleetsPerPart : count;
                for (size_t f = 0; f < count; f += step) after.push_back({AT_FLEETS, w, f, std::min(f + step, count)});
            }
        auto sumAhead = [&] {
            presummed.assign(size_t(planetPlaces.Count()), S_PLANETMASSES());
            for (size_t w = 0; w < walks.size(); ++w) {
                if (!walks[w].masses || !view.RecordAt<RK_RACE>(walks[w].race)) continue;
                for (size_t p = partsOf[w].first; p < partsOf[w].second; ++p)
                    for (const S_MASSSHARE& share : parts[p]->shares) {
                        if (!share.inChain) return false;
                        AddShare(presummed, share);
                    }
            }
            return true;
        };
        auto afterWalk = [&](const S_AFTERTASK& task, std::vector<std::span<const CFleetFigures::FleetGroup>>& runs) {
            if (task.what == AT_PLANETS) {
                // Written at once: nothing else in the run reads or writes the
                // masses of the planets, and should groups from battles join
                // a race, they are summed and written anew after the run.
                if (sumAhead())
                    WritePlanetMasses(view, planetPlaces, presummed);
                else
                    presummed.clear();
                return;
            }
            const auto [from, to] = partsOf[task.walk];
            if (task.what == AT_TOTAL) {
                S_RACEMASSES* masses = walks[task.walk].masses;
                for (size_t p = from; p < to; ++p) {
                    const S_PART& part = *parts[p];
                    for (const double mass : part.masses) masses->total += mass;
                    masses->parts.push_back(&part.shares);
                    masses->records += part.records;
                    masses->resume = part.resume;
                    masses->walked = true;
                }
                return;
            }
            CFleetFigures& fleets = *fleetsOf[task.walk];
            if (!fleets.PlacesInOrder()) {
                for (size_t k = 0; k < parts[from]->inFleets.size(); ++k)
                    for (size_t p = from; p < to; ++p)
                        fleets.AddGroupsAt(parts[p]->inFleets[k].data(), parts[p]->inFleets[k].size());
                fleets.Write();
                return;
            }
            runs.clear();
            for (size_t p = from; p < to; ++p) runs.emplace_back(parts[p]->inFleets[task.firstFleet / kFleetsPerPart]);
            fleets.WriteFleetsFromRuns(task.firstFleet, task.endFleet, runs);
        };
        // One run of tasks on the threads, taken in order as they come free:
        // the layout of the parts, the nearest planets, the battles' totals
        // and the closest pair of planets that the planet scale asked for
        // next needs, each a task of its own, then the parts of the walk,
        // then what comes after the walk. A task after the walk waits for
        // the parts it reads (of its race, or all for the planets' masses):
        // they were all handed out before it, and end soon. Nothing here
        // writes what the scale's planets are.
        constexpr size_t kLayOutTask = 0, kNearestTask = 1, kBattlesTask = 2, kScaleTask = 3, kFirstPartTask = 4;
        const size_t firstAfterTask = kFirstPartTask + partSlots;
        const uint32_t options = db.GetOptions();
        battleTotals.assign(allBattles.size(), S_BATTLETOTALS());
        // The parts of each race, and of all races, not yet walked, counted once they are laid out.
        std::unique_ptr<std::atomic<size_t>[]> partsLeft(new std::atomic<size_t>[walks.size() + 1]);
        std::atomic<size_t>& allPartsLeft = partsLeft[walks.size()];
        auto waitFor = [](auto&& done) {
            while (!done()) std::this_thread::yield();
        };
        auto waitForLayout = [&] { waitFor([&] { return laidOut.load(std::memory_order_acquire); }); };
        auto waitForParts = [&](const std::atomic<size_t>& left) {
            waitForLayout();
            waitFor([&] { return left.load(std::memory_order_acquire) == 0; });
        };
        // Each thread marks in its own table; the tables are joined after.
        std::vector<std::optional<CPlanetMarks>> marks(static_cast<size_t>(threads));
        ReadRowsInRuns(
            firstAfterTask + after.size(), threads,
            [&](size_t first, size_t end, int worker) {
                std::optional<CPlanetMarks>& mine = marks[size_t(worker)];
                std::vector<std::span<const CFleetFigures::FleetGroup>> runs;
                for (size_t i = first; i < end; ++i) {
                    if (i == kLayOutTask) {
                        // Laid out as far as it went even when it throws,
                        // which ends the run: no task waits for it in vain.
                        struct S_LAIDOUT {
                            const std::function<void()> count;
                            ~S_LAIDOUT() { count(); }
                        } counted{[&] {
                            for (size_t w = 0; w < walks.size(); ++w)
                                partsLeft[w].store(partsOf[w].second - partsOf[w].first, std::memory_order_relaxed);
                            allPartsLeft.store(parts.size(), std::memory_order_relaxed);
                            laidOut.store(true, std::memory_order_release);
                        }};
                        layOut();
                    } else if (i == kNearestTask) {
                        nearestDistances();
                    } else if (i == kBattlesTask) {
                        // Stored at once: nothing else in the run reads the battles' records.
                        FigureBattles(view, allBattles, 0, allBattles.size(), battleTotals);
                        StoreBattleTotals(view, allBattles, battleTotals);
                    } else if (i == kScaleTask) {
                        MeasureScaleAhead(view, options);
                    } else if (i < firstAfterTask) {
                        waitForLayout();
                        for (size_t p = i - kFirstPartTask; p < parts.size(); p += partSlots) {
                            S_PART& part = *parts[p];
                            // Counted as walked even when it throws, which
                            // ends the run: no task waits for it in vain.
                            struct S_WALKED {
                                std::atomic<size_t>& race;
                                std::atomic<size_t>& all;
                                ~S_WALKED() {
                                    race.fetch_sub(1, std::memory_order_release);
                                    all.fetch_sub(1, std::memory_order_release);
                                }
                            } walked{partsLeft[part.walk], allPartsLeft};
                            if (standing && !mine) mine.emplace(planetPlaces);
                            walkPart(part, mine ? &*mine : nullptr);
                        }
                    } else {
                        const S_AFTERTASK& task = after[i - firstAfterTask];
                        waitForParts(task.what == AT_PLANETS ? allPartsLeft : partsLeft[task.walk]);
                        afterWalk(task, runs);
                    }
                }
            },
            1);
        if (standing)
            for (const std::optional<CPlanetMarks>& m : marks)
                if (m) standing->Merge(*m);
    }
    AppendedGroups appended;
    if (standing) AddGroupsFromBattles(view, own, battles, *standing, appended);
    SumMassesAndAverages(db, view, HeaderRecordLink(view), own, &gathered, &appended, &planetPlaces, threads,
                         &presummed);
    db.m_Races.clear();
    db.m_RacesStale = true;
    CKeptParts::Get().Keep(std::move(parts));
}

float ComputePlanetScale(CGameDB& db) {
    CGameDBView view(db, CGameDBView::AllAccess);
    if (!view) return 1.f;
    const S_SCALEPLANETS planets = ScalePlanets(view, db.GetOptions());
    double d = 0;
    if (!CMeasuredScale::Get().Find(planets, d))
        d = SmallestPairDistanceSquared(planets.points, planets.mapSize, planets.noWrap);
    const double s = planets.largest;
    if (d > 0 && s > 0) return float(std::sqrt(d) * double(0.6666667f) / s * 250.0);
    return 1.f;
}
