#include "client/turndata/report/PostImport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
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

namespace {

S_STORAGELINK HeaderRecord(const CGameDBView& view) {
    const S_STORAGELINK entry = view.FindDirEntry(kKeyReport, RK_HEADER);
    const int32_t page = view.EntryPage(entry);
    if (page < 0) return {};
    const S_STORAGELINK link(page, 0);
    return view.RecordAt<RK_HEADER>(link) ? link : S_STORAGELINK();
}

float MapSize(const CGameDBView& view) {
    const S_GAMEDBHEADER* h = view.RecordAt<RK_HEADER>(HeaderRecord(view));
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

// A race's shares in chain order. A race of many groups gathers hundreds of
// kilobytes of them on a helper thread, whose heap would bring fresh memory
// in a page fault at a time: a long list lies in large pages instead, kept
// for the next import.
class CShareList {
public:
    void push_back(const S_MASSSHARE& share) {
        if ((m_Count + 1) * sizeof(S_MASSSHARE) > m_Memory.Capacity()) Grow();
        new (static_cast<S_MASSSHARE*>(m_Memory.Data()) + m_Count) S_MASSSHARE(share);
        ++m_Count;
    }
    // Room for that many shares in all.
    void Reserve(size_t shares) {
        if (shares * sizeof(S_MASSSHARE) > m_Memory.Capacity()) m_Memory.Reserve(shares * sizeof(S_MASSSHARE));
    }
    const S_MASSSHARE* begin() const { return static_cast<const S_MASSSHARE*>(m_Memory.Data()); }
    const S_MASSSHARE* end() const { return begin() + m_Count; }

private:
    // Twice the room; from a few hundred kilobytes on the list moves into
    // large pages, which then grow without being copied.
    void Grow() {
        size_t bytes = std::max<size_t>(64, m_Count * 2) * sizeof(S_MASSSHARE);
        if (bytes >= kLargeFrom) bytes = std::max(bytes, Memory::CLargeBuffer::kMappedFrom);
        m_Memory.Reserve(bytes);
    }
    static constexpr size_t kLargeFrom = size_t(256) << 10;
    Memory::CLargeBuffer m_Memory;
    size_t m_Count = 0;
};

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
void SumMassesAndAverages(CGameDB& db, CGameDBView& view, const S_STORAGELINK& headerLink, const S_STORAGELINK& ownRace,
                          const std::map<S_STORAGELINK, S_RACEMASSES>* gathered, const AppendedGroups* appended,
                          const CChainOrdinals* planets = nullptr, int threads = 1);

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

// The battles' totals, on at most `threads` threads. A battle's sides and
// their masses read only its own shots and groups and the ship types: this
// writes nothing, and may run beside other work that writes neither.
std::vector<S_BATTLETOTALS> FigureBattleTotals(const CGameDBView& view, const std::vector<S_STORAGELINK>& battles,
                                               int threads) {
    std::vector<S_BATTLETOTALS> totals(battles.size());
    auto figure = [&](size_t first, size_t end, int) {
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
    };
    ReadRowsInRuns(battles.size(), threads, figure, 8);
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
// whose figures stand as they were is not written at all.
void SetIfChanged(float& field, float value) {
    if (std::bit_cast<uint32_t>(field) != std::bit_cast<uint32_t>(value)) field = value;
}

void SumMassesAndAverages(CGameDB& db, CGameDBView& view, const S_STORAGELINK& headerLink, const S_STORAGELINK& ownRace,
                          const std::map<S_STORAGELINK, S_RACEMASSES>* gathered, const AppendedGroups* appended,
                          const CChainOrdinals* planetPlaces, int threads) {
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
    struct S_PLANETMASSES {
        float by[3] = {0, 0, 0};  // by field: own, war, peace
    };
    std::vector<S_PLANETMASSES> masses(size_t(planets.Count()));
    auto add = [&](const S_MASSSHARE& share) {
        if (share.field == MF_NONE) return;
        if (!share.inChain) {
            AddMass(view.RecordAt<RK_PLANET>(share.Link()), share.field, share.mass);
            return;
        }
        float& field = masses[size_t(share.planet)].by[share.field - MF_OWN];
        field = float(field + share.mass);
    };
    for (size_t i = 0; i < sums.size(); ++i) {
        const S_RACEMASSES* sum = sums[i];
        if (!sum) continue;
        for (const S_MASSSHARE& share : sum->shares) add(share);
        for (const CShareList* part : sum->parts)
            for (const S_MASSSHARE& share : *part) add(share);
        if (walked[i] && walked[i].get() != sum)
            for (const S_MASSSHARE& share : walked[i]->shares) add(share);
    }
    for (const S_STORAGELINK& link : planets.Links()) {
        S_PLANETSTATE* p = view.RecordAt<RK_PLANET>(link);
        if (!p) continue;
        const S_PLANETMASSES& m = masses[size_t(planets.Find(link))];
        SetIfChanged(p->ownMass, m.by[MF_OWN - MF_OWN]);
        SetIfChanged(p->warMass, m.by[MF_WAR - MF_OWN]);
        SetIfChanged(p->peaceMass, m.by[MF_PEACE - MF_OWN]);
    }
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
        SetIfChanged(r->groupMass, float(total ? total->total : 0.0));
        ++races;
    }
    if (S_GAMEDBHEADER* h = view.RecordAt<RK_HEADER>(headerLink)) {
        for (int i = 0; i < 4; ++i) SetIfChanged(h->averageTech[i], races ? float(tech[i] / races) : 0.f);
        SetIfChanged(h->averageProduction, producing ? float(production / producing) : 0.f);
    }
}

}  // namespace

void ComputeMassesAndAverages(CGameDB& db, CGameDBView& view, const S_STORAGELINK& headerLink,
                              const S_STORAGELINK& ownRace) {
    SumMassesAndAverages(db, view, headerLink, ownRace, nullptr, nullptr);
}

void UpdateDerivedValues(CGameDB& db) {
    CGameDBView view(db, CGameDBView::AllAccess);
    if (!view) return;
    view.PrepareToWriteAll();
    const float mapSize = MapSize(view);
    const bool noWrap = (db.GetOptions() & GO_ORIGINPOSITIONS) != 0;
    S_STORAGELINK own;
    view.FindRace(db.GetRaceName(), own);

    std::vector<S_MAPPOINT> ownPlanets;
    std::vector<S_STORAGELINK> others;
    std::vector<S_MAPPOINT> otherPlaces;
    // The planets' masses are summed (from 0) at the end.
    ForEachByPage<RK_PLANET>(view, view.FindDirEntry(kKeyReport, RK_PLANET),
                             [&](const S_STORAGELINK& link, S_PLANETSTATE* p) {
                                 if (!own.IsNone() && p->owner == own) {
                                     ownPlanets.push_back({p->x, p->y});
                                     SetIfChanged(p->nearestDistance, 0.f);
                                 } else {
                                     others.push_back(link);
                                     otherPlaces.push_back({p->x, p->y});
                                 }
                                 return true;
                             });
    // The nearest own planet of every other planet is found on another thread
    // (on a map of many planets) while the groups are walked below: it reads
    // only the planets' places and writes only their distances, which nothing
    // below reads or writes (the masses are written after it has ended).
    auto nearestDistances = [&view, &ownPlanets, &others, &otherPlaces, mapSize, noWrap] {
        const CPointGrid nearest(ownPlanets, mapSize, noWrap || mapSize <= 0);
        // Without a map size there is no bound to start from: the nearest own planet alone decides.
        const double start = mapSize > 0 ? double(mapSize) * mapSize : std::numeric_limits<double>::infinity();
        std::vector<double> best;
        nearest.NearestOfEach(otherPlaces, start, best);
        for (size_t i = 0; i < others.size(); ++i)
            if (std::isfinite(best[i]))
                SetIfChanged(view.RecordAt<RK_PLANET>(others[i])->nearestDistance, float(std::sqrt(best[i])));
    };
    // Handing a task to another thread costs this one a tenth of a
    // millisecond on a virtual machine (the sleeping thread's processor is
    // woken, or the thread is run on this one first): the few planets of a
    // small map are measured here sooner.
    constexpr size_t kPlanetsForThread = 600;
    // The battles' totals are figured there too, after the distances: they
    // read only the battles, their groups and the ship types, which nothing
    // below writes before they are stored (after that thread has ended).
    const std::vector<S_STORAGELINK> allBattles = AllBattles(view);
    std::vector<S_BATTLETOTALS> battleTotals;
    bool figuredBeside = false;
    std::optional<CBesideThread> nearestThread;
    if (others.size() + ownPlanets.size() >= kPlanetsForThread)
        nearestThread.emplace([&] {
            nearestDistances();
            // On that thread alone: the row threads serve the walk of the groups meanwhile.
            battleTotals = FigureBattleTotals(view, allBattles, 1);
            figuredBeside = true;
        });
    else
        nearestDistances();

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
        if (apart)
            ForEachByPage<RK_FLEET>(view, r->fleets, [&](const S_STORAGELINK& l, const S_FLEETRECORD*) {
                S_STORAGELINK newest;
                if (view.Newest<RK_FLEET>(l, &newest)) {
                    const size_t at = size_t(newest.page) * fleetSlots + newest.slot;
                    uint64_t& word = fleetsWritten[at / 64];
                    const uint64_t bit = uint64_t(1) << (at % 64);
                    apart = (word & bit) == 0;
                    word |= bit;
                }
                return apart;
            });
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
    auto walkRace = [&](const S_RACEWALK& walk, CPlanetMarks* marks) {
        const S_RACESTATE* r = view.RecordAt<RK_RACE>(walk.race);
        if (!r) return;
        const S_STORAGELINK groupChain = r->groups;
        const int32_t relation = r->relation;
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
                    marks->MarkAt(newest == g ? place : planetPlaces.Find(newest->destination), newest->destination);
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
    };
    // A small file is walked sooner on one thread than threads are started.
    constexpr int32_t kPagesForThreads = (4 << 20) / int32_t(kGameDBPageSize);
    const int threads = apart && view.PageCount() >= kPagesForThreads
                            ? int(std::min<size_t>(walks.size(), size_t(RowThreadLimit())))
                            : 1;
    // The parts of the races' chains when they are walked on several threads
    // (see below); the races' gathered shares point into them.
    constexpr int kPagesPerPart = 64;
    constexpr uint32_t kLastPart = std::numeric_limits<uint32_t>::max();
    struct S_PART {
        size_t walk;
        S_STORAGEITERATOR from;  // at the part's first page
        uint32_t endVisited;     // the page of the next part, counted as the walk counts the pages
        CShareList shares;       // every group with a share, in chain order
        // The newest copies of the groups in a fleet, each with its fleet's place.
        std::vector<std::pair<int64_t, const S_GROUPTECHSTATE*>> inFleets;
        uint64_t records = 0;      // the records of the chain it met
        S_STORAGEITERATOR resume;  // of the race's last part: where the walk ended
    };
    std::vector<std::unique_ptr<S_PART>> parts;
    if (threads <= 1) {
        for (const S_RACEWALK& walk : walks) walkRace(walk, standing ? &*standing : nullptr);
    } else {
        // A race's chain is walked in parts of some pages each, the parts of
        // every race on several threads (the reader's own race has most of
        // the groups): a part gathers its groups' shares, in the order they
        // lie, and the groups that belong to fleets. Each race then adds up
        // its parts in their order, which gives the figures of one walk.
        std::vector<std::pair<size_t, size_t>> partsOf(walks.size());  // [first, end) in parts
        for (size_t w = 0; w < walks.size(); ++w) {
            partsOf[w].first = parts.size();
            const S_RACESTATE* r = view.RecordAt<RK_RACE>(walks[w].race);
            S_STORAGEITERATOR it = view.GetFirst(r ? r->groups : S_STORAGELINK());
            // Every race has a part, the first, even with no groups: it marks the planets of the race's newest copy.
            do {
                auto part = std::make_unique<S_PART>();
                part->walk = w;
                part->from = it;
                for (int k = 0; k < kPagesPerPart && view.SkipPage(it); ++k) {
                }
                part->endVisited = it.page == -1 ? kLastPart : it.pagesVisited;
                parts.push_back(std::move(part));
            } while (it.page != -1);
            partsOf[w].second = parts.size();
        }
        // The races' fleets, looked up by the parts: a group's fleet is found
        // while the walk has the group at hand, on the walk's threads, not
        // on one thread after the walk, when the group has left the cache.
        std::vector<std::unique_ptr<CFleetFigures>> fleetsOf(walks.size());
        for (size_t w = 0; w < walks.size(); ++w)
            if (const S_RACESTATE* r = view.RecordAt<RK_RACE>(walks[w].race)) {
                auto fleets = std::make_unique<CFleetFigures>(view, r->fleets);
                if (fleets->HasFleets()) fleetsOf[w] = std::move(fleets);
            }
        auto walkPart = [&](S_PART& part, CPlanetMarks* marks) {
            const S_RACEWALK& walk = walks[part.walk];
            const S_RACESTATE* r = view.RecordAt<RK_RACE>(walk.race);
            if (!r) return;
            const CFleetFigures* fleets = fleetsOf[part.walk].get();
            const S_STORAGELINK groupChain = r->groups;
            const int32_t relation = r->relation;
            // The newest copy's own chain is marked once, by the race's first part.
            const bool standingHere =
                marks && markNewestCopysPlanets(walk, groupChain, *marks, part.from.pagesVisited == 0);
            CGroupMasses groupMasses(view, planetPlaces, own);
            // A share for every group of the part's pages at most: room for all at once.
            if (walk.masses) part.shares.Reserve(size_t(kPagesPerPart) * RecordKind<RK_GROUP>::info.perPage);
            S_STORAGEITERATOR it = part.from;
            // Kept here, not in the part, while the walk goes on: stored at its end.
            S_STORAGEITERATOR before = it;
            uint64_t records = 0;
            S_STORAGELINK l;
            while (view.GetNext(it, l) && it.pagesVisited < part.endVisited) {
                // The rest of the page is read here, record by record: nothing
                // changes a page during the walk, so these are the records the
                // cursor would give one at a time, without its checks of the
                // page for each. A page holds records of its kind alone: when
                // the first is no group, none is.
                const uint16_t used = view.UsedSlots(view.Page(l.page));
                const S_GROUPTECHSTATE* first = view.RecordAt<RK_GROUP>(l);
                for (uint16_t slot = l.slot; first && slot < used; ++slot) {
                    const S_GROUPTECHSTATE* g = first + (slot - l.slot);
                    const S_GROUPTECHSTATE* newest =
                        g->newer.IsNone() ? g : view.Newest<RK_GROUP>(S_STORAGELINK(l.page, slot));
                    if (fleets)
                        if (const int64_t place = fleets->FleetPlaceOf(newest); place >= 0)
                            part.inFleets.emplace_back(place, newest);
                    const int64_t place = planetPlaces.Find(g->destination);
                    if (standingHere && StandsAtPlanet(newest))
                        marks->MarkAt(newest == g ? place : planetPlaces.Find(newest->destination),
                                      newest->destination);
                    S_MASSSHARE share;
                    if (walk.masses && groupMasses.Share(*g, place, relation, share)) part.shares.push_back(share);
                }
                records += used - l.slot;
                it.slot = used;
                before = it;
            }
            part.records = records;
            part.resume = before;
        };
        // Each thread marks in its own table; the tables are joined after.
        std::vector<std::optional<CPlanetMarks>> marks(static_cast<size_t>(threads));
        ReadRowsInRuns(
            parts.size(), threads,
            [&](size_t first, size_t end, int worker) {
                std::optional<CPlanetMarks>& mine = marks[size_t(worker)];
                if (standing && !mine) mine.emplace(planetPlaces);
                for (size_t i = first; i < end; ++i) walkPart(*parts[i], mine ? &*mine : nullptr);
            },
            1);
        if (standing)
            for (const std::optional<CPlanetMarks>& m : marks)
                if (m) standing->Merge(*m);
        // The races' totals and fleet members from their parts in chain order.
        ReadRowsInRuns(
            walks.size(), threads,
            [&](size_t first, size_t end, int) {
                for (size_t w = first; w < end; ++w) {
                    const S_RACESTATE* r = view.RecordAt<RK_RACE>(walks[w].race);
                    if (!r) continue;
                    CFleetFigures* fleets = fleetsOf[w].get();
                    S_RACEMASSES* masses = walks[w].masses;
                    if (fleets) {
                        size_t inFleets = 0;
                        for (size_t p = partsOf[w].first; p < partsOf[w].second; ++p)
                            inFleets += parts[p]->inFleets.size();
                        fleets->ReserveGroups(inFleets);
                    }
                    for (size_t p = partsOf[w].first; p < partsOf[w].second; ++p) {
                        const S_PART& part = *parts[p];
                        if (fleets) fleets->AddGroupsAt(part.inFleets.data(), part.inFleets.size());
                        if (!masses) continue;
                        for (const S_MASSSHARE& share : part.shares) masses->total += share.mass;
                        masses->parts.push_back(&part.shares);
                        masses->records += part.records;
                        masses->resume = part.resume;
                        masses->walked = true;
                    }
                    if (fleets) fleets->SortGroups();
                }
            },
            1);
        // Then every race's fleets in parts: no fleet is written by two races
        // (see apart), nor twice by one.
        constexpr size_t kFleetsPerPart = 256;
        struct S_FLEETPART {
            CFleetFigures* fleets;
            size_t first, end;
        };
        std::vector<S_FLEETPART> fleetParts;
        for (const std::unique_ptr<CFleetFigures>& fleets : fleetsOf)
            if (fleets)
                for (size_t f = 0; f < fleets->FleetCount(); f += kFleetsPerPart)
                    fleetParts.push_back({fleets.get(), f, std::min(f + kFleetsPerPart, fleets->FleetCount())});
        ReadRowsInRuns(
            fleetParts.size(), threads,
            [&](size_t first, size_t end, int) {
                for (size_t i = first; i < end; ++i)
                    fleetParts[i].fleets->WriteFleets(fleetParts[i].first, fleetParts[i].end);
            },
            1);
    }

    // Nothing below may move the view's mapping while the distances are found.
    // A task no thread has begun is done here, the battles on the row threads.
    if (nearestThread) nearestThread->Finish(CBesideThread::Drop);
    if (!figuredBeside) {
        if (nearestThread) nearestDistances();
        battleTotals = FigureBattleTotals(view, allBattles, BattleThreads(allBattles.size()));
    }
    StoreBattleTotals(view, allBattles, battleTotals);
    AppendedGroups appended;
    if (standing) AddGroupsFromBattles(view, own, battles, *standing, appended);
    SumMassesAndAverages(db, view, HeaderRecord(view), own, &gathered, &appended, &planetPlaces, threads);
    db.m_Races.clear();
    db.m_RacesStale = true;
}

float ComputePlanetScale(CGameDB& db) {
    CGameDBView view(db, CGameDBView::AllAccess);
    if (!view) return 1.f;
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
    std::vector<S_MAPPOINT> planets;
    double s = 0;
    ForEachByPage<RK_PLANET>(view, view.FindDirEntry(kKeyReport, RK_PLANET),
                             [&](const S_STORAGELINK& link, const S_PLANETSTATE* p) {
                                 if (!isMarked(link)) {
                                     planets.push_back({p->x, p->y});
                                     s = std::max(s, double(p->size));
                                 }
                                 return true;
                             });
    const float mapSize = MapSize(view);
    const bool noWrap = (db.GetOptions() & GO_ORIGINPOSITIONS) != 0 || mapSize <= 0;
    const double d = SmallestPairDistanceSquared(planets, mapSize, noWrap);
    if (d > 0 && s > 0) return float(std::sqrt(d) * double(0.6666667f) / s * 250.0);
    return 1.f;
}
