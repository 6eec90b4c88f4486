/*
 * Builds small fake worlds of groups and planets, runs TakeForceCensus on them and checks the two
 * results it returns: the mass summed per ship class in classMass, and the planet numbers in
 * fortified. Groups feed both results, while the planet list feeds the mass of ships under
 * construction. CensusWorld holds the ship designs and wraps plain vectors into the list types the
 * census takes.
 */
#include <gtest/gtest.h>

#include "aiplayer/ForceCensus.h"
#include "aiplayer/tests/FakeTurnData.h"

using namespace TELD;

namespace {

struct CensusWorld : fake::World {
    // The arguments of Type run drives, guns, weapons, shields, cargo, mass. All three stock
    // designs have zero drives.
    std::shared_ptr<fake::ShipType> gun = Type(0, 1, 9, 1, 0, 10);
    std::shared_ptr<fake::ShipType> battery = Type(0, 7, 1, 1, 0, 10);
    std::shared_ptr<fake::ShipType> shield = Type(0, 0, 0, 5, 0, 5);
    static std::shared_ptr<fake::ShipType> Type(float d, int a, float w, float s, float c, float m) {
        return std::make_shared<fake::ShipType>(d, a, w, s, c, m);
    }
    ForceCensus Take(std::vector<std::shared_ptr<IGroup>> groups, std::vector<std::shared_ptr<IPlanet>> planets = {}) {
        return TakeForceCensus(std::make_shared<IGroupList>(std::move(groups)),
                               std::make_shared<IPlanetList>(std::move(planets)));
    }
};

}  // namespace

TEST(ForceCensus, AGarrisonOfGunBatteryAndEnoughShieldsFortifiesItsPlanet) {
    struct Case {
        float producible;
        bool withBattery;
        bool fortified;
    };
    // Ten shield ships of mass 5 give 50, which covers a producible mass of 50 but not 50.5. The
    // last case needs very little shielding and still fails, because the battery is missing.
    for (const Case c : {Case{50, true, true}, Case{50.5f, true, false}, Case{1, false, false}}) {
        CensusWorld w;
        auto home = w.NewPlanet(4);
        home->producible = c.producible;
        std::vector<std::shared_ptr<IGroup>> groups{w.NewGroup(1, w.gun, home, 1), w.NewGroup(2, w.shield, home, 10)};
        if (c.withBattery) groups.push_back(w.NewGroup(3, w.battery, home, 1));
        const ForceCensus census = w.Take(groups);
        EXPECT_EQ(census.fortified.count(4), c.fortified ? 1u : 0u) << c.producible;
    }
}

TEST(ForceCensus, GroupsAddTheirMassToTheirClass) {
    CensusWorld w;
    auto at = w.NewPlanet(1);
    // Six guns of 5 fall in class 2, and three ships of mass 20 give 60.
    const ForceCensus census = w.Take({w.NewGroup(1, CensusWorld::Type(1, 6, 5, 1, 0, 20), at, 3)});
    EXPECT_FLOAT_EQ(census.classMass[2], 60);
    for (int k : {0, 1, 3, 4, 5, 6, 7}) EXPECT_EQ(census.classMass[k], 0) << k;
}

TEST(ForceCensus, YardsAddTheWholeShipsOfOneTurn) {
    CensusWorld w;
    auto big = w.NewPlanet(1), small = w.NewPlanet(2), idle = w.NewPlanet(3);
    // A mass of 35 builds three whole ships of mass 10, so 30 is added and the remaining 5 is
    // dropped. The small yard cannot finish one ship, and the idle one has no design.
    big->producible = 35;
    big->producing = CensusWorld::Type(1, 2, 5, 1, 0, 10);
    small->producible = 9;
    small->producing = big->producing;
    const ForceCensus census = w.Take({}, {big, small, idle});
    EXPECT_FLOAT_EQ(census.classMass[1], 30);
}

TEST(ForceCensus, TheLaterGroupAtAPlanetSetsItsProducibleMass) {
    CensusWorld w;
    auto first = w.NewPlanet(4), second = w.NewPlanet(4);
    first->producible = 1;
    second->producible = 100;  // the same planet number, read again later
    // The shield mass of 5 would cover the first reading of 1, but the last group brings 100, so
    // the complete garrison does not count.
    const ForceCensus census = w.Take(
        {w.NewGroup(1, w.gun, first, 1), w.NewGroup(2, w.battery, first, 1), w.NewGroup(3, w.shield, second, 1)});
    EXPECT_TRUE(census.fortified.empty());
}

TEST(ForceCensus, EmptyListsGiveAnEmptyCensus) {
    CensusWorld w;
    const ForceCensus census = w.Take({});
    for (float m : census.classMass) EXPECT_EQ(m, 0);
    EXPECT_TRUE(census.fortified.empty());
}

TEST(ForceCensus, AGroupWithoutPlanetIsAPointerError) {
    CensusWorld w;
    EXPECT_THROW(w.Take({w.NewGroup(1, w.gun, nullptr, 1)}), CComError);
    EXPECT_THROW(w.Take({w.NewGroup(1, nullptr, w.NewPlanet(1), 1)}), CComError);
}
