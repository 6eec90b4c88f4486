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
    void AddGroupAt(int64_t place, const S_GROUPTECHSTATE* newest);
    // AddGroupAt for each of a run of (place, group), in order.
    void AddGroupsAt(const std::pair<int64_t, const S_GROUPTECHSTATE*>* groups, size_t count);
    // Room for that many groups, when their count is known before they are added.
    void ReserveGroups(size_t groups);
    // Writes every fleet's figures into its newest copy.
    void Write();
    // The same in parts: SortGroups once every group is added, then
    // WriteFleets for parts of [0, FleetCount()) of the chain's fleets, each
    // once, on several threads when the chain lists no fleet twice (each
    // part writes its own fleets' records only).
    void SortGroups();
    size_t FleetCount() const;
    void WriteFleets(size_t first, size_t end);

private:
    struct S_STATE;
    CGameDBView& m_View;
    std::unique_ptr<S_STATE> m_State;
    // The places of the chain's fleets (in m_State), asked for every group.
    const CChainOrdinals& m_Fleets;
};

// Writes a fleet's summary into its record (nothing for null); returns the speed at the present load.
float WriteFleetFigures(S_FLEETRECORD* fleet, const DROP::S_DROPFLEET& summary);
// The same from the figures alone (speeds, mass, attack, groups, state, place).
float WriteFleetFigures(S_FLEETRECORD* fleet, const S_FLEETRECORD& figures);
