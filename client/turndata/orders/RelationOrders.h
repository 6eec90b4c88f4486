#pragma once
// CRelationOrders: "A" (peace with a race), "W" (war on a race) and "V" (give
// the race's votes to a race). A change of relation moves the race's group
// masses at every planet between the peace and war totals.
#include "client/turndata/orders/OrderContext.h"
#include "client/turndata/orders/OrderOutcome.h"

class CRelationOrders {
public:
    explicit CRelationOrders(COrderContext& ctx) : m_Ctx(ctx) {}

    void Relation(const std::u16string& raceWord, bool peace, S_ORDEROUTCOME& out);
    void Vote(const std::u16string& raceWord, S_ORDEROUTCOME& out);

private:
    void SetRelation(const S_STORAGELINK& race, bool peace);
    COrderContext& m_Ctx;
};
