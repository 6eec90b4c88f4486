#pragma once
// CCargoOrders: "L" (load cargo into a group's ships at an own planet) and "U"
// (unload a group's cargo onto a planet). Unloading colonists onto a planet
// nobody owns makes it the importing race's, and every planet's distance to
// the race's nearest planet is computed anew.
#include "client/turndata/orders/OrderContext.h"
#include "client/turndata/orders/OrderOutcome.h"

class CCargoOrders {
public:
    explicit CCargoOrders(COrderContext& ctx) : m_Ctx(ctx) {}

    void Load(const S_GROUPWORD& group, const std::u16string& cargoWord, int32_t count, double amount,
              S_ORDEROUTCOME& out);
    void Unload(const S_GROUPWORD& group, int32_t count, double amount, S_ORDEROUTCOME& out);

private:
    void RecomputeNearestDistances(const S_STORAGELINK& race);
    COrderContext& m_Ctx;
};
