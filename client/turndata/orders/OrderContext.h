#pragma once
// COrderContext: what the order commands share while one line is applied on a
// view mapped for writing: the importing race, the game option flags, the
// lookups by name and number, the race's chains, changes through newer copies,
// ship and fleet figures, and the naming of planets and groups in normalised
// lines. Lives for one line; the caller holds the database's lock.
//
// Records are always kept by link: an address is used only until the next
// call that may take a page (adding, copying, writing a text).
#include <QString>
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBNameIndex.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/OrderHelpers.h"
#include "client/turndata/RaceEntry.h"

// A group as an order line names it: a number, or "max" (the highest number).
struct S_GROUPWORD {
    int32_t number = 0;
    bool isMax = false;
};

enum ERaceChain { RC_SHIPTYPES, RC_SCIENCES, RC_GROUPS, RC_FLEETS };

// Game option flags the order commands read besides the registry's EGameOption.
enum EOrderOption : uint32_t {
    OO_MAXINORDERS = 0x8,       // "max" names a group created by an earlier line
    OO_PLANETSBYNUMBER = 0x40,  // normalised lines name planets by "#" and number
};

// A table by record link in one flat array (open addressing, never more
// than three quarters full): tables of thousands of records are made and
// looked up without a node per record.
template <typename V>
class CLinkTable {
public:
    size_t size() const { return m_Count; }
    // Room for count records in all without growing.
    void reserve(size_t count) {
        if (count * 4 > m_Slots.size() * 3) Rehash(count * 4 / 3 + 1);
    }
    // The record's value, a value-initialised one added when it has none.
    V& operator[](const S_STORAGELINK& link) {
        if ((m_Count + 1) * 4 > m_Slots.size() * 3) Rehash((m_Count + 1) * 2);
        S_SLOT& s = m_Slots[Locate(link)];
        if (!s.used) {
            s.used = true;
            s.link = link;
            s.value = V();
            ++m_Count;
        }
        return s.value;
    }
    V* find(const S_STORAGELINK& link) {
        if (m_Slots.empty()) return nullptr;
        S_SLOT& s = m_Slots[Locate(link)];
        return s.used ? &s.value : nullptr;
    }
    const V* find(const S_STORAGELINK& link) const { return const_cast<CLinkTable*>(this)->find(link); }
    void clear() {
        m_Slots.clear();
        m_Count = 0;
    }

private:
    struct S_SLOT {
        S_STORAGELINK link;
        bool used = false;
        V value{};
    };
    size_t Locate(const S_STORAGELINK& link) const {
        const size_t mask = m_Slots.size() - 1;
        size_t i = size_t((uint64_t(uint32_t(link.page)) << 16 | link.slot) * 0x9E3779B97F4A7C15ull >> 20) & mask;
        while (m_Slots[i].used && m_Slots[i].link != link) i = (i + 1) & mask;
        return i;
    }
    void Rehash(size_t atLeast) {
        size_t size = 64;
        while (size < atLeast) size *= 2;
        std::vector<S_SLOT> old(size);
        old.swap(m_Slots);
        for (S_SLOT& s : old)
            if (s.used) m_Slots[Locate(s.link)] = std::move(s);
    }
    std::vector<S_SLOT> m_Slots;
    size_t m_Count = 0;
};

// What the lines of one import share so that no line walks a whole chain:
// the highest group number of each group chain and, per group chain, its
// groups by number and which groups each fleet holds. Both are kept up to date by COrderContext as lines
// add groups and move them between fleets; an import keeps one for all its
// lines on one view. The race caches of the database are then updated in
// place instead of being dropped, and the import drops them once at its end
// (the ship and planet counts they keep are not followed line by line).
struct S_ORDERSESSION {
    std::map<S_STORAGELINK, int32_t> maxGroup;
    // Positions in a chain, ascending, each once: most are added in order, as
    // the chain is read, so adding is mostly appending.
    class CPositions {
    public:
        void insert(size_t at) {
            if (m_At.empty() || m_At.back() < at) return m_At.push_back(at);
            const auto it = std::lower_bound(m_At.begin(), m_At.end(), at);
            if (*it != at) m_At.insert(it, at);
        }
        void reserve(size_t count) { m_At.reserve(count); }
        void erase(size_t at) {
            const auto it = std::lower_bound(m_At.begin(), m_At.end(), at);
            if (it != m_At.end() && *it == at) m_At.erase(it);
        }
        std::vector<size_t>::const_iterator begin() const { return m_At.begin(); }
        std::vector<size_t>::const_iterator end() const { return m_At.end(); }

    private:
        std::vector<size_t> m_At;
    };
    struct S_CHAININDEX {
        std::vector<S_STORAGELINK> links;  // the chain's groups in chain order
        CLinkTable<CPositions> members;    // fleet -> positions in links
        // The groups by number, as the race cache keeps them (of one number
        // the last in chain order), made by the same walk as the rest.
        CGroupNumbers numbers;  // as the race cache keeps them: of one number the last in chain order
        // Where each page of the chain starts in links: a chain's page holds
        // its groups in slot order, so a group's position is its page's start
        // and its slot. A chain whose pages do not (a damaged file's) has its
        // groups' positions in the session's table of places instead.
        CLinkTable<size_t> pageStarts;  // by the page's first slot
        bool byPages = true;
        // Notes the group at position at by its page; false when its page
        // does not hold its groups in order from that page's start.
        bool NotePage(const S_STORAGELINK& group, size_t at) {
            if (at < group.slot) return false;
            const S_STORAGELINK page(group.page, 0);
            if (const size_t* start = pageStarts.find(page)) return *start + group.slot == at;
            pageStarts[page] = at - group.slot;
            return true;
        }
    };
    // Each group's chain and position in it, in one flat table: the index of
    // a chain of thousands of groups is made without a node per group.
    struct S_PLACE {
        S_STORAGELINK chain;
        size_t at = 0;
    };
    using CPlaces = CLinkTable<S_PLACE>;
    std::map<S_STORAGELINK, S_CHAININDEX> chains;
    CPlaces positions;  // the groups of chains not indexed by pages
    // Per fleet chain, each fleet name's first fleet in chain order (gone ones
    // too, as a walk of the chain finds them). Fleets are only appended to a
    // chain and never renamed, so a new fleet only adds a name not yet taken.
    std::map<S_STORAGELINK, CGameDBNameIndex> fleetNames;
    // The planet chain's links with their newest names, read at the first
    // rename and kept as renames change them: a name is the cache's for the
    // last planet in the chain that bears it.
    std::vector<std::pair<S_STORAGELINK, std::u16string>> planetNames;
    bool planetNamesRead = false;
    // The same by name (positions in planetNames, ascending) and by planet,
    // so that a rename finds the planets bearing a name without a walk.
    std::unordered_map<std::u16string, std::vector<size_t>> planetsNamed;
    CLinkTable<size_t> planetAt;
    // The importing race, found at the first line that asks, and the names of
    // the races lines name (no line adds a race or renames one).
    S_STORAGELINK ownRace;
    bool ownRaceFound = false;
    std::map<S_STORAGELINK, std::u16string> raceNames;
    // Each race's chains as RaceChain answered them (bit n of known: chain n
    // was looked up); only StartRaceChain changes a race's chains.
    struct S_RACECHAINS {
        S_STORAGELINK chain[4];
        uint8_t known = 0;
    };
    CLinkTable<S_RACECHAINS> raceChains;
    // The race RaceChain answered last, with its entry of the table above.
    struct S_LASTRACE {
        S_STORAGELINK race;
        S_RACECHAINS chains;
    };
    S_LASTRACE lastRace;
    // Every race of the race chain, in chain order, with its name, read at
    // the first line that walks them.
    std::vector<std::pair<S_STORAGELINK, std::u16string>> races;
    bool racesRead = false;
    // Per race, its ship types in use by name (the last of a name in chain
    // order), read from its chain at the first lookup: an import looks ship
    // types up by name only, and the race cache's refill would count the
    // ships of every group too. Kept as lines add ship types; dropped with
    // the race's caches when one is deleted or renamed.
    std::map<S_STORAGELINK, std::unordered_map<std::u16string, S_STORAGELINK>> shipTypes;
    // Each planet's squared distance to the nearest of a race's planets, as
    // the last settling unload left it, with what it was worked out from.
    struct S_NEARESTOWN {
        S_STORAGELINK race;
        std::vector<S_STORAGELINK> links;  // the planet chain in order
        struct S_PLACE {
            float x = 0, y = 0;
            bool present = false;  // the planet has a record
            bool own = false;      // counted among the race's planets
        };
        std::vector<S_PLACE> places;
        std::vector<double> best;  // per planet: the least squared distance to a counted planet
        float mapSize = 0;
        bool noWrap = false;
    };
    S_NEARESTOWN nearestOwn;
    // Per group chain, its groups' masses as the first relation change of the
    // import read them, with the planets' copies once taken: a race whose
    // relation changes again moves the same masses without reading its groups
    // anew. A chain's list grows with the groups added to it and is dropped
    // when one of its groups, or any ship type, changes.
    std::map<S_STORAGELINK, std::vector<S_GROUPMASS>> groupMasses;
    CPlaces massChains;  // group -> its chain, for the groups of the lists above
    // The planets' copies the moves took, kept when a list is dropped.
    PlanetCopies planetCopies;
    // The changeable copies lines took, by the link they were asked for: a
    // copy once taken stays the record's copy (it never gets a newer one),
    // so a record changed again finds it without following its links.
    CLinkTable<S_STORAGELINK> copies;
    // Fleets whose groups lines changed, with their group chains: each is
    // figured once, when next read or written otherwise and at the import's
    // end, instead of after every line. Sound because every line that changes
    // a fleet's groups marks the fleet before it ends, and nothing else a
    // line changes (planets, races, relations) enters a fleet's figures; a
    // ship type changed, or a fleet's record read or written by a line, first
    // settles the fleets it may touch.
    struct S_STALEFLEET {
        S_STORAGELINK groupChain;
        S_STORAGELINK copy;  // the fleet's changeable copy
    };
    std::map<S_STORAGELINK, S_STALEFLEET> staleFleets;
};

class COrderContext {
public:
    // session: null for a line applied on its own (every cache is dropped after a change).
    explicit COrderContext(CGameDBView& view, S_ORDERSESSION* session = nullptr);

    CGameDBView& View() const { return m_View; }
    uint32_t Options() const { return m_Options; }
    bool HasOption(uint32_t flag) const { return (m_Options & flag) != 0; }
    // The importing race: the race of the database.
    const std::u16string& RaceName() const;

    // ---- Lookups: report-chain links, page -1 when absent ----------------------------
    S_STORAGELINK FindRace(const std::u16string& name);
    S_STORAGELINK OwnRace();
    // Every race in chain order with the name of its newest copy.
    const std::vector<std::pair<S_STORAGELINK, std::u16string>>& Races();
    // By name, or by "#" and a number (unless "#" names are planet names).
    S_STORAGELINK FindPlanet(const std::u16string& word);
    S_STORAGELINK FindGroup(const S_STORAGELINK& race, int32_t number);
    S_STORAGELINK FindFleet(const S_STORAGELINK& race, const std::u16string& name);
    // A ship type of the race in use (not deleted).
    S_STORAGELINK FindShipType(const S_STORAGELINK& race, const std::u16string& name);
    // A deleted ship type of the race, to tell "deleted" from "never existed".
    S_STORAGELINK FindDeletedShipType(const S_STORAGELINK& race, const std::u16string& name) const;
    // True when the importing race has no ship type of that one's name, or one of the same design.
    bool MatchesOwnShipType(const S_STORAGELINK& shipType);
    // Sciences are found deleted or not.
    S_STORAGELINK FindScience(const S_STORAGELINK& race, const std::u16string& name);

    // ---- Chains ---------------------------------------------------------------------
    // Directory-entry position of one of a race's chains; page -1 when it has none.
    S_STORAGELINK RaceChain(const S_STORAGELINK& race, ERaceChain which) const;
    // The chain, started (and linked from the race) when missing; page -1 when no page can be had.
    S_STORAGELINK StartRaceChain(const S_STORAGELINK& race, ERaceChain which);
    S_STORAGELINK PlanetChain() const { return m_View.FindDirEntry(kKeyReport, RK_PLANET); }
    // Highest group number among the newest copies; -1 for an empty or missing chain.
    int32_t MaxGroupNumber(const S_STORAGELINK& groupChain);

    // ---- Records ----------------------------------------------------------------------
    template <ERecordKind K>
    typename CGameDBView::Rec<K>* Newest(const S_STORAGELINK& link) const {
        if constexpr (K == RK_FLEET) SettleFleet(link);
        return NewestOf<K>(link);
    }
    template <ERecordKind K>
    typename CGameDBView::Rec<K>* InChain(const S_STORAGELINK& link) const {
        if constexpr (K == RK_FLEET) SettleFleet(link);
        return link.IsNone() ? nullptr : m_View.RecordAt<K>(link);
    }
    // The link of the record's changeable copy, made when it has none; page -1 when none can be had.
    S_STORAGELINK CopyLink(ERecordKind kind, const S_STORAGELINK& link);
    // Changes the record's changeable copy; fn must not take pages. False when no copy can be had.
    template <ERecordKind K, typename Fn>
    bool Change(const S_STORAGELINK& link, Fn&& fn) {
        if (link.IsNone()) return false;
        if constexpr (K == RK_GROUP) GroupMassChanged(link);
        if constexpr (K == RK_SHIPTYPE) {
            // Every fleet's figures read its ship types: those owed are made first.
            SettleFleets();
            if (m_Session) m_Session->groupMasses.clear();
        }
        if constexpr (K == RK_FLEET) SettleFleet(link);
        auto* r = m_View.RecordAt<K>(CopyLink(K, link));
        if (!r) return false;
        if constexpr (K == RK_GROUP) {
            const S_STORAGELINK before = r->fleet;
            fn(*r);
            const S_STORAGELINK after = r->fleet;
            if (before != after) FleetChanged(link, before, after);
        } else {
            fn(*r);
        }
        return true;
    }
    // Adds a record created by an order to a chain; returns the link of the
    // record in the chain (whose newest copy carries the values), page -1 when none.
    template <ERecordKind K>
    S_STORAGELINK Add(const S_STORAGELINK& chain, const typename CGameDBView::Rec<K>& r) {
        S_STORAGELINK appended;
        if (chain.IsNone() || m_View.AppendRecordLink(K, chain, &r, &appended).IsNone()) return {};
        if constexpr (K == RK_GROUP) GroupAdded(chain, appended, r);
        if constexpr (K == RK_FLEET) FleetAdded(chain, appended, r);
        return appended;
    }
    std::u16string Text(const S_STORAGELINK& link) const { return m_View.ReadString(link); }
    QString QText(const S_STORAGELINK& link) const { return QString::fromStdU16String(Text(link)); }

    // ---- Figures ----------------------------------------------------------------------
    float MapSize() const;
    // The nearest-own-planet figures of the import; null for a line applied on its own.
    S_ORDERSESSION::S_NEARESTOWN* NearestOwn() { return m_Session ? &m_Session->nearestOwn : nullptr; }
    // Distance between two points, wrapping round the map unless the map is plain.
    float Distance(float x1, float y1, float x2, float y2) const;
    float DistanceSquared(float x1, float y1, float x2, float y2) const;
    // Whether the race may send its ships to the planet, as the server rules
    // it: the planet is the race's, or lies within 40 x drive technology of
    // one of its planets (a distance counted at most as half the map). A race
    // without planets reaches only its own. reach is set to 40 x drive.
    bool WithinDriveRange(const S_STORAGELINK& race, const S_STORAGELINK& planet, float& reach);
    // True when the race's ships of that type are heroes, which fly anywhere.
    bool IsHeroType(const S_STORAGELINK& race, const S_STORAGELINK& shipType) const;
    // Mass and speed of one ship of a group with its ship type (newest copies).
    float ShipMass(const S_GROUPTECHSTATE& group) const;
    float ShipSpeed(const S_GROUPTECHSTATE& group) const;
    // Moves the masses of the chain's groups from the peace total of their
    // planets to the war total (toWar) or back; false when a copy could not be made.
    bool ShiftGroupMasses(const S_STORAGELINK& groupChain, bool toWar);
    // Recomputes a fleet's figures from the groups of a chain (changeable copy); nothing for no fleet.
    // Within an import the figures are made when the fleet is next read, or
    // at the end (SettleFleets); the copy is taken at once, where it was
    // always taken, so that the file grows as it did line by line.
    void RecomputeFleet(const S_STORAGELINK& fleet, const S_STORAGELINK& groupChain);
    // Makes the figures owed of every fleet (of one fleet) marked by RecomputeFleet.
    void SettleFleets();
    void SettleFleet(const S_STORAGELINK& fleet) const;
    // The groups of the chain in the fleet (not gone), in chain order, at their newest copies.
    std::vector<S_STORAGELINK> FleetGroups(const S_STORAGELINK& fleet, const S_STORAGELINK& groupChain);
    // Calls fn(link, newest copy) for the same groups, in the same order, while it returns true.
    template <typename Fn>
    void ForEachFleetGroup(const S_STORAGELINK& fleet, const S_STORAGELINK& groupChain, Fn&& fn) {
        auto visit = [&](const S_STORAGELINK& l) {
            const S_GROUPTECHSTATE* g = NewestOf<RK_GROUP>(l);
            return !g || g->fleet != fleet || g->state == GS_GONE || fn(l, *g);
        };
        if (S_ORDERSESSION::S_CHAININDEX* index = ChainIndex(groupChain)) {
            if (const S_ORDERSESSION::CPositions* positions = index->members.find(fleet))
                for (size_t at : *positions)
                    if (!visit(index->links[at])) return;
            return;
        }
        m_View.ForEach<RK_GROUP>(groupChain, [&](const S_STORAGELINK& l, S_GROUPTECHSTATE*) { return visit(l); });
    }
    // Every group of the chain whose newest copy names the fleet, gone ones too, in chain order.
    std::vector<S_STORAGELINK> GroupsLinkedToFleet(const S_STORAGELINK& fleet, const S_STORAGELINK& groupChain);
    // Adds to a planet's mass of the importing race's own groups.
    void AddOwnMass(const S_STORAGELINK& planet, float mass);
    // One turn of growth of a planet (changeable copy); adds the population and
    // industry gained to the importing race's totals when addToRace.
    bool GrowPlanet(const S_STORAGELINK& planet, const S_STORAGELINK& race, bool addToRace);

    // ---- Caches ----------------------------------------------------------------------
    // A group added to the race's chain under its number.
    void NoteGroupAdded(const S_STORAGELINK& race, int32_t number, const S_STORAGELINK& group);
    // A ship type or science added to the race's chain under its name.
    void NoteShipTypeAdded(const S_STORAGELINK& race, const std::u16string& name, const S_STORAGELINK& type);
    void NoteScienceAdded(const S_STORAGELINK& race, const std::u16string& name, const S_STORAGELINK& science);
    // The race's caches no longer tell its records right (ship types deleted or renamed).
    void DropRaceCaches(const S_STORAGELINK& race);
    // Only counts of ships or planets changed (nothing a lookup reads).
    void CountsChanged(const S_STORAGELINK& race);
    void DropPlanetNames();
    // Around a rename: without an import's session, and at its first rename,
    // the planet-name cache is dropped and read anew at the next lookup;
    // later renames of the import settle it for the names they touch.
    void BeforeRename();
    void AfterRename(const S_STORAGELINK& planet);
    void DropRaceAreas();

    // ---- Normalised lines ---------------------------------------------------------------
    // The group as a normalised line names it: "max" when the option asks for it,
    // the number equals the highest taken, and the group was created by an earlier line.
    QString GroupWord(const S_STORAGELINK& group, int32_t number, int32_t highest) const;
    // A planet in a normalised line: by its report name, or "#" and its number
    // (always by number when it has no report name). forSend adds the rule of "S".
    QString PlanetWord(const S_STORAGELINK& planet, bool forSend = false) const;
    // True when an earlier line renamed the planet.
    bool PlanetRenamed(const S_STORAGELINK& planet) const;
    QString ReportName(const S_STORAGELINK& planet) const;
    int32_t PlanetNumber(const S_STORAGELINK& planet) const;

private:
    // The record's newest copy: a copy a line took is known without
    // following the record's links (a copy never gets a newer one).
    template <ERecordKind K>
    typename CGameDBView::Rec<K>* NewestOf(const S_STORAGELINK& link) const {
        constexpr int16_t offset = RecordKind<K>::info.newerOffset;
        auto* record = m_View.RecordAt<K>(link);
        if (!record) return nullptr;
        if constexpr (offset >= 0) {
            if (reinterpret_cast<const S_STORAGELINK*>(reinterpret_cast<const uint8_t*>(record) + offset)->IsNone())
                return record;
            if (m_Session)
                if (const S_STORAGELINK* copy = m_Session->copies.find(link)) return m_View.RecordAt<K>(*copy);
        }
        return m_View.Newest<K>(link);
    }
    // The race's name, as the database's race caches are keyed.
    std::u16string RaceNameOf(const S_STORAGELINK& race);
    S_ORDERSESSION::S_CHAININDEX* ChainIndex(const S_STORAGELINK& groupChain);
    // Gives up a chain's index by pages: every group's position goes into the table of places.
    void PlaceByTable(const S_STORAGELINK& groupChain, S_ORDERSESSION::S_CHAININDEX& index);
    void GroupAdded(const S_STORAGELINK& chain, const S_STORAGELINK& group, const S_GROUPTECHSTATE& r);
    void GroupMassChanged(const S_STORAGELINK& group);
    void FleetChanged(const S_STORAGELINK& group, const S_STORAGELINK& before, const S_STORAGELINK& after);
    void FleetAdded(const S_STORAGELINK& chain, const S_STORAGELINK& fleet, const S_FLEETRECORD& r);
    // Figures a fleet from its groups into its changeable copy.
    void FigureFleet(const S_STORAGELINK& fleet, const S_ORDERSESSION::S_STALEFLEET& stale);

    CGameDBView& m_View;
    uint32_t m_Options;
    S_ORDERSESSION* m_Session;
    // The races of a line applied on its own (an import keeps them in its session).
    std::vector<std::pair<S_STORAGELINK, std::u16string>> m_Races;
};

QString FormatFloat2(double value);
