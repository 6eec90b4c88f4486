#pragma once
// CDesignOrders: "D" (design or delete a ship type), "H" (design or delete a
// science) and "T" (rename a ship type, or merge it into an equal design).
// New designs are records created by orders; deleted ones are marked on their
// changeable copy, so that a revert restores them.
#include "client/turndata/orders/OrderContext.h"
#include "client/turndata/orders/OrderOutcome.h"

class CDesignOrders {
public:
    explicit CDesignOrders(COrderContext& ctx) : m_Ctx(ctx) {}

    void DesignShipType(const std::u16string& name, float drive, int32_t armament, float weapons, float shields,
                        float cargo, S_ORDEROUTCOME& out);
    void DeleteShipType(const std::u16string& name, S_ORDEROUTCOME& out);
    void DesignScience(const std::u16string& name, float drive, float weapons, float shields, float cargo,
                       S_ORDEROUTCOME& out);
    void DeleteScience(const std::u16string& name, S_ORDEROUTCOME& out);
    void RenameShipType(const std::u16string& oldName, const std::u16string& newName, S_ORDEROUTCOME& out);

private:
    bool IsScienceResearched(const S_STORAGELINK& race, const S_STORAGELINK& science) const;
    S_STORAGELINK AddScience(const S_STORAGELINK& race, const std::u16string& name, const float shares[4]);
    COrderContext& m_Ctx;
};
