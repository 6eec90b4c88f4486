#pragma once
// CPlanetOrders: "N" (rename an own planet), "P" (what an own planet
// produces) and "R" (set or clear one of its four cargo routes).
#include "client/turndata/orders/OrderContext.h"
#include "client/turndata/orders/OrderOutcome.h"

class CPlanetOrders {
public:
    explicit CPlanetOrders(COrderContext& ctx) : m_Ctx(ctx) {}

    void RenamePlanet(const std::u16string& planetWord, const std::u16string& newName, S_ORDEROUTCOME& out);
    // form 4: planet SHIP type; form 5: planet product.
    void Production(const std::u16string& planetWord, int form, const std::u16string& product, S_ORDEROUTCOME& out);
    void ClearRoute(const std::u16string& planetWord, const std::u16string& cargoWord, S_ORDEROUTCOME& out);
    void SetRoute(const std::u16string& planetWord, const std::u16string& cargoWord,
                  const std::u16string& destinationWord, S_ORDEROUTCOME& out);

private:
    // Finds the importing race and its planet named by the word; false with the message set.
    bool FindOwnPlanet(const std::u16string& planetWord, S_STORAGELINK& race, S_STORAGELINK& planet,
                       S_ORDEROUTCOME& out);
    void Route(const std::u16string& planetWord, const std::u16string& cargoWord, const std::u16string* destinationWord,
               S_ORDEROUTCOME& out);
    COrderContext& m_Ctx;
};
