#pragma once
// CFleetFigures: the figures of every fleet of a chain from the groups of a
// chain handed over one by one in chain order, for a caller that walks the
// groups for other figures too (COrderHelpers::ComputeFleetSpeedsOfChain is
// this with its own walk). Each fleet's groups are noted as they come, so the
// groups are walked in the order they lie in the file, once; the records are
// read again where they lie when the figures are written, so nothing may grow
// the file (and so move the view's mapping) between AddGroup and Write.
// Lives within one operation of its view, on the thread that holds it.
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "client/turndata/GameDBChainOrdinals.h"
#include "client/turndata/GameDBRecords.h"

class CGameDBView;
namespace DROP {
struct S_DROPFLEET;
}

class CFleetFigures {
public:
    CFleetFigures(CGameDBView& view, const S_STORAGELINK& fleetChain);
    ~CFleetFigures();
    bool HasFleets() const;
    // A group of the chain at its newest copy (null when it has none), a
    // record of the view's mapping.
    void AddGroup(const S_GROUPTECHSTATE* newest);
    // AddGroup in two steps, for a walk of the groups on several threads:
    // the place among the chain's fleets of the group's fleet, -1 for a
    // group AddGroup leaves out (any thread may ask), then the group added
    // at that place, in chain order.
    int64_t FleetPlaceOf(const S_GROUPTECHSTATE* newest) const {
        if (!newest || newest->state == GS_GONE || newest->fleet.IsNone()) return -1;
        return m_Fleets.Find(newest->fleet);
    }
    // The places of the chain's fleets, which FleetPlaceOf finds.
    const CChainOrdinals& Fleets() const { return m_Fleets; }
    // A group of a fleet as such a walk finds it: its fleet's place and the group.
    using FleetGroup = std::pair<int64_t, const S_GROUPTECHSTATE*>;
    // AddGroup at the place FleetPlaceOf gave, for each of a run of groups in order.
    void AddGroupsAt(const FleetGroup* groups, size_t count);
    // Writes every fleet's figures into its newest copy.
    void Write();
    // The fleets of the chain (a fleet a damaged chain lists twice counts twice).
    size_t FleetCount() const;
    // Whether each fleet's place is its position in the chain, as in a chain
    // that lists no fleet twice: the fleets can then be written in parts.
    bool PlacesInOrder() const { return m_Fleets.PlacesInOrder(); }
    // Writes the figures of the fleets at the places [first, end) (with
    // PlacesInOrder) from their groups alone, handed over as runs whose
    // groups, run after run, come in chain order; groups of other fleets may
    // be among them. Parts of the fleets may be written so on several
    // threads at once, each part once: each writes its own fleets' records.
    void WriteFleetsFromRuns(size_t first, size_t end, std::span<const std::span<const FleetGroup>> runs);

private:
    struct S_STATE;
    // The groups added, sorted by fleet, each fleet's in the order they came.
    void SortGroups();
    // The figures of the fleets at the positions [first, end) of the chain from the sorted groups.
    void WriteFleets(size_t first, size_t end);
    CGameDBView& m_View;
    std::unique_ptr<S_STATE> m_State;
    // The places of the chain's fleets (in m_State), asked for every group.
    const CChainOrdinals& m_Fleets;
};

// Writes a fleet's summary into its record (nothing for null); returns the speed at the present load.
float WriteFleetFigures(S_FLEETRECORD* fleet, const DROP::S_DROPFLEET& summary);
// The same from the figures alone (speeds, mass, attack, groups, state, place).
float WriteFleetFigures(S_FLEETRECORD* fleet, const S_FLEETRECORD& figures);
