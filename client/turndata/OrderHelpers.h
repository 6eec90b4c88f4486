#pragma once
// COrderHelpers: record helpers the order commands share, over one view of a
// turn database. Chains are given by the directory-entry position of their
// first page; every record is read at its newest copy and changes go to
// changeable copies. Lives within one operation of its view, on the thread
// that holds the database's lock.
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/turndata/GameDBRecords.h"
#include "client/turndata/GameDBView.h"

struct S_FLEETMEMBER;

// Calls fn(link, record) for every record of a chain, in chain order, as
// CGameDBView::ForEach does (the record is the one in the chain), but looks
// at each page once instead of once per record: imports walk chains of
// thousands of groups. fn returns false to stop, and must not take pages.
template <ERecordKind K, typename Fn>
void ForEachInPages(const CGameDBView& view, const S_STORAGELINK& chain, Fn&& fn) {
    using Record = typename RecordKind<K>::Record;
    S_STORAGEITERATOR it = view.GetFirst(chain);
    S_STORAGELINK first;
    while (view.GetNext(it, first)) {
        // The walk stops at a page's first record; the page's others follow it in slot order.
        const uint16_t used = view.UsedSlots(view.Page(first.page));
        if (Record* r = view.RecordAt<K>(first))
            for (uint16_t slot = first.slot; slot < used; ++slot, ++r)
                if (!fn(S_STORAGELINK(first.page, slot), r)) return;
        if (!view.SkipPage(it)) return;
    }
}

// A group's mass at the planet whose peace or war total counts it (its destination).
struct S_GROUPMASS {
    S_STORAGELINK group;
    S_STORAGELINK planet;  // the planet's link, or the link of its changeable copy once taken
    float mass = 0;
    bool copied = false;  // planet is the changeable copy (a copy never gets a newer one)
    // Once copied: the copy's place from the start of the file, which growing
    // the file does not change (only where the file is mapped).
    size_t at = 0;
};

// How many records a chain holds, as ForEachInPages would visit them (a page
// of another kind counts none), from its pages' headers alone.
template <ERecordKind K>
size_t RecordsInPages(const CGameDBView& view, const S_STORAGELINK& chain) {
    size_t count = 0;
    S_STORAGEITERATOR it = view.GetFirst(chain);
    S_STORAGELINK first;
    while (view.GetNext(it, first)) {
        if (view.RecordAt<K>(first)) count += view.UsedSlots(view.Page(first.page)) - first.slot;
        if (!view.SkipPage(it)) break;
    }
    return count;
}

// Planets' changeable copies, by the link they were reached by, with the
// copy's place from the start of the file: a planet's copy, once taken, stays
// its copy, so moving many groups' masses takes each planet's copy once.
using PlanetCopies = std::unordered_map<uint64_t, std::pair<S_STORAGELINK, size_t>>;

class COrderHelpers {
public:
    explicit COrderHelpers(CGameDBView& view) : m_View(view) {}

    // Highest group number of the chain, -1 when it is empty or absent.
    int32_t GetMaxGroupNumber(const S_STORAGELINK& groupChain) const;
    bool FleetHasOtherGroup(const S_STORAGELINK& groupChain, const S_STORAGELINK& fleet, int32_t state) const;
    // Groups in state 8 (gone) do not count.
    bool IsShipTypeUsed(const S_STORAGELINK& groupChain, const S_STORAGELINK& shipType) const;
    bool IsShipTypeInProduction(const S_STORAGELINK& planetChain, const S_STORAGELINK& race,
                                const S_STORAGELINK& shipType) const;
    bool IsScienceInResearch(const S_STORAGELINK& planetChain, const S_STORAGELINK& race,
                             const S_STORAGELINK& science) const;
    // True when the file's own race has no ship type of that name, or one of the same design.
    bool MatchesOwnShipType(const S_STORAGELINK& shipType);
    // Moves each group's mass at its planet's changeable copy from the peace total
    // to the war total (toWar) or back. False when a copy could not be made.
    bool ShiftGroupMasses(const S_STORAGELINK& groupChain, bool toWar);
    // The group's mass at its destination; false when it has none (it counts nowhere).
    bool GroupMass(const S_STORAGELINK& group, const S_GROUPTECHSTATE& g, S_GROUPMASS& out) const;
    // Every group of the chain that counts somewhere, in chain order (newest copies).
    void GroupMasses(const S_STORAGELINK& groupChain, std::vector<S_GROUPMASS>& out) const;
    // Moves the masses, in their order, as ShiftGroupMasses does; each planet
    // link becomes that of the copy taken, so that a later move finds it at
    // once. copies: the copies taken so far, kept up to date.
    bool ShiftMasses(std::vector<S_GROUPMASS>& masses, bool toWar, PlanetCopies& copies);
    // Brings a fleet's figures up to date from its groups in the chain; with
    // changeable set the fleet's changeable copy is written (else its newest
    // copy). Returns the speed at the present load (0 when the fleet is none).
    float ComputeFleetSpeeds(const S_STORAGELINK& fleet, const S_STORAGELINK& groupChain, bool changeable);
    // The same from the fleet's groups given in chain order (those not in the
    // fleet or gone are passed over), for callers that know them.
    float ComputeFleetSpeedsOfGroups(const S_STORAGELINK& fleet, const std::vector<S_STORAGELINK>& groups,
                                     bool changeable);
    // The same for every fleet of a chain (newest copies written) in one walk of the groups.
    void ComputeFleetSpeedsOfChain(const S_STORAGELINK& fleetChain, const S_STORAGELINK& groupChain);

private:
    // Figures a fleet from its groups and writes them into its changeable or newest copy.
    float WriteFleetOf(const S_STORAGELINK& fleet, const std::vector<S_FLEETMEMBER>& members, bool changeable);

    CGameDBView& m_View;
};
