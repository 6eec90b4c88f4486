#pragma once
// CGroupOrders: the orders on the importing race's groups and fleets: "B"
// (break ships off, or leave the fleet), "G" (give a group away), "J" (join a
// fleet, merge fleets), "K" (scrap ships), "S" (send a group or a fleet) and
// "X" (upgrade). Each checks the whole line before it changes anything, then
// applies the predicted effect through newer copies.
#include "client/turndata/orders/OrderContext.h"
#include "client/turndata/orders/OrderOutcome.h"

class CGroupOrders {
public:
    explicit CGroupOrders(COrderContext& ctx) : m_Ctx(ctx) {}

    void Break(const S_GROUPWORD& group, int32_t count, S_ORDEROUTCOME& out);
    void Gift(const S_GROUPWORD& group, const std::u16string& raceWord, int32_t count, S_ORDEROUTCOME& out);
    void JoinFleet(const S_GROUPWORD& group, const std::u16string& fleetWord, int32_t count, S_ORDEROUTCOME& out);
    void MergeFleets(const std::u16string& first, const std::u16string& second, S_ORDEROUTCOME& out);
    void Scrap(const S_GROUPWORD& group, int32_t count, S_ORDEROUTCOME& out);
    void SendGroup(const S_GROUPWORD& group, const std::u16string& planetWord, int32_t count, S_ORDEROUTCOME& out);
    void SendFleet(const std::u16string& fleetWord, const std::u16string& planetWord, S_ORDEROUTCOME& out);
    // technology: 0 drive, 1 weapons, 2 shields, 3 cargo, 4 all, 5 unknown.
    void Upgrade(const S_GROUPWORD& group, int technology, int32_t count, double level, S_ORDEROUTCOME& out);

    // The importing race's group named by a line, and the chain it is in.
    struct S_GROUPREF {
        S_STORAGELINK race, chain, group;
        int32_t number = 0;
    };
    // Finds the group; false with the message set. A race with no groups has
    // no such group; a group that is gone is not found.
    static bool FindOwnGroup(COrderContext& ctx, const S_GROUPWORD& word, S_GROUPREF& ref, S_ORDEROUTCOME& out);
    // Splits count ships off the group into a new group made of values (number
    // highest + 1); the group keeps the rest. Returns the new group, page -1 when
    // it cannot be added (nothing changed then).
    static S_STORAGELINK SplitOff(COrderContext& ctx, const S_GROUPREF& ref, S_GROUPTECHSTATE values, int32_t count,
                                  int32_t highest);

private:
    // Sends one whole group (newest copy) to a planet: destination, state,
    // position, distance and the own group mass; leaveFleet takes it out of its fleet.
    void MoveGroup(const S_STORAGELINK& group, const S_STORAGELINK& planet, bool leaveFleet);
    // True when the fleet holds a group (not gone) in a state other than state.
    bool FleetHasOtherGroup(const S_STORAGELINK& chain, const S_STORAGELINK& fleet, int32_t state,
                            const S_STORAGELINK& except) const;
    COrderContext& m_Ctx;
};
