// Groups for the simulator, the star map, the fleets view and the move lists.
#include <algorithm>
#include <cmath>

#include "client/turndata/tools/SimulatorGroups.h"
#include "client/turndata/tools/tests/ToolTurn.h"

namespace {

// Checks the functions that collect ship groups by production, reach, place, fleet or movement.
// Each test prepares a turn, locks its database and examines the list it gets back. Numbers turns
// such a list into sorted integers, with the group number multiplied by 1 for Alpha, 10 for Rigel
// and 100 for other races, so one comparison covers owner and number without depending on order.
// Building sets up a planet's production for the first two tests. As in the race lists, some
// functions append to the given list and others replace it.
std::vector<int32_t> Numbers(const std::list<DROP::S_DROPGROUP>& groups) {
    std::vector<int32_t> out;
    for (const DROP::S_DROPGROUP& g : groups)
        out.push_back(g.group.number * (g.owner.raceName == u"Alpha" ? 1 : g.owner.raceName == u"Rigel" ? 10 : 100));
    std::sort(out.begin(), out.end());
    return out;
}

void Building(CToolTurn& t, const char16_t* planet, float L, const S_STORAGELINK& type) {
    t.EditPlanet(planet, [&](S_PLANETSTATE& p) {
        p.freeProduction = L;
        // Ample stock, so the ships in the table are limited by production and not by material.
        p.materials = 1000;
        // An empty link means that no ship type is being built; the planet then gets production 5
        // in place of 4.
        p.production = type.IsNone() ? 5 : 4;
        p.productionTarget = type;
    });
}

TEST(SimulatorGroups, ProductionGroupsOfSelectedPlanets) {
    const float cruiserSpeed = 20.0f * 2 * 10 / 19;
    struct Case {
        const char* what;
        float L;
        bool ofType;
        int32_t turns;
        int32_t ships;
        const char16_t* typeName;
        float drive;
        float speed;
    } cases[] = {
        {"one cruiser a turn for 3 turns", 190, true, 3, 3, u"Cruiser", 10, cruiserSpeed},
        {"2.75 ships make 2", 522.5f, true, 1, 2, u"Cruiser", 10, cruiserSpeed},
        {"half a ship makes one ship of the producible mass", 95, true, 1, 1, u"Alpha:Mars:9.50", 9.5f, 40},
        {"a planet building nothing", 120, false, 1, 1, u"Alpha:Mars:12.00", 12, 40},
    };
    // A cruiser of mass 19 costs 190 at 10 per unit, so 522.5 buys 2.75 ships and the fraction is
    // dropped. Below one whole ship, or with no type in production, the result is a single
    // all-drive ship: 95 gives mass 9.5, speed 20 x 2 x 9.5 / 9.5 = 40 and a name made of race,
    // planet and mass.
    for (const Case& c : cases) {
        CToolTurn turn;
        Building(turn, u"Mars", c.L, c.ofType ? turn.types.at(u"Cruiser") : S_STORAGELINK());
        std::list<DROP::S_DROPGROUP> groups;
        CObjectLock<CGameDB> lock(&turn.DB());
        GetPlanetProductionGroups(turn.DB(), {turn.planets.at(u"Mars"), turn.planets.at(u"Terra")}, c.turns, groups);
        ASSERT_EQ(groups.size(), 1u) << c.what << ": the uninhabited planet gives none";
        const DROP::S_DROPGROUP& g = groups.front();
        EXPECT_EQ(g.group.ships, c.ships) << c.what;
        EXPECT_EQ(g.shipTypeName, c.typeName) << c.what;
        EXPECT_FLOAT_EQ(g.shipType.drive, c.drive) << c.what;
        EXPECT_NEAR(g.group.speed, c.speed, 1e-4) << c.what;
        // A ship made up from the producible mass exists in no type record, so its link must be
        // empty.
        EXPECT_EQ(g.shipTypeLink,
                  std::u16string(c.typeName) == u"Cruiser" ? turn.types.at(u"Cruiser") : S_STORAGELINK())
            << c.what;
        EXPECT_EQ(g.owner.raceName, u"Alpha");
        EXPECT_EQ(g.group.tech[0], 2.0f);
        EXPECT_EQ(S_STORAGELINK(g.group.origin), turn.planets.at(u"Mars"));
        EXPECT_EQ(S_STORAGELINK(g.group.destination), turn.planets.at(u"Mars"));
        EXPECT_EQ(g.group.x, 10.0f);
        EXPECT_EQ(g.planetName, u"Mars");
        EXPECT_EQ(g.planetLink, turn.planets.at(u"Mars"));
    }
}

TEST(SimulatorGroups, NoTurnsNoMassNoProductionGroups) {
    CToolTurn turn;
    Building(turn, u"Mars", 0, S_STORAGELINK());
    // Free production is already 0; with population and industry at 0 too, the planet has nothing
    // left to produce with.
    turn.EditPlanet(u"Mars", [](S_PLANETSTATE& p) { p.population = p.industry = 0; });
    std::list<DROP::S_DROPGROUP> groups;
    CObjectLock<CGameDB> lock(&turn.DB());
    GetPlanetProductionGroups(turn.DB(), {turn.planets.at(u"Mars")}, 0, groups);
    // Zero and negative turns add no group at all, whereas one turn without production still gives
    // a group, of mass 0.
    GetPlanetProductionGroups(turn.DB(), {turn.planets.at(u"Mars")}, -2, groups);
    EXPECT_TRUE(groups.empty());
    GetPlanetProductionGroups(turn.DB(), {turn.planets.at(u"Mars")}, 1, groups);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups.front().shipType.drive, 0.0f);
    // Speed divides by mass, which would be 0 / 0 here, so a plain 0 has to come from a separate
    // case.
    EXPECT_EQ(groups.front().group.speed, 0.0f) << "a ship of no mass does not move";
}

TEST(SimulatorGroups, GroupsInReach) {
    struct Case {
        const char* what;
        uint32_t options;
        const char16_t* target;
        int32_t turns;
        std::vector<int32_t> numbers;  // Alpha n, Rigel 10n, Vega 100n
    } cases[] = {
        // Terra is 56.6 from Mars and 60.2 from Venus; the launched cruiser is bound for it.
        {"three turns", 0, u"Terra", 3, {1, 100}},
        {"two turns", 0, u"Terra", 2, {}},
        // Vegan is 5 from Mars and, round the edge of the map, 10 from Venus.
        {"round the edge; the scout covers exactly its 5", 0, u"Vegan", 1, {1, 2, 3, 10, 100}},
        {"without wrap", 0x4, u"Vegan", 1, {1, 2, 3, 10}},
        {"negative turns reach nothing away", 0, u"Vegan", -5, {}},
    };
    // Three turns take the cruiser at Mars 3 x 21.05 = 63.2, beyond the 56.6 to Terra, while two
    // reach 42.1 and the haulers manage at most 40. A3 is already bound for Terra and is not
    // listed there, yet it is for Vegan. A distance equal to the reach counts as covered.
    for (const Case& c : cases) {
        CToolTurn turn(c.options);
        std::list<DROP::S_DROPGROUP> groups;
        CObjectLock<CGameDB> lock(&turn.DB());
        GetGroupsInReach(turn.DB(), turn.planets.at(c.target), c.turns, groups);
        EXPECT_EQ(Numbers(groups), c.numbers) << c.what;
    }
}

TEST(SimulatorGroups, GroupsAtAPlanetOfAllRacesOrOne) {
    CToolTurn turn;
    std::list<DROP::S_DROPGROUP> groups;
    CObjectLock<CGameDB> lock(&turn.DB());
    GetGroupsAtPlanet(turn.DB(), turn.planets.at(u"Mars"), groups);
    // Alpha's group 4 is still flying towards Mars and is included; group 3, launched for Terra,
    // is not.
    EXPECT_EQ(Numbers(groups), (std::vector<int32_t>{1, 2, 4, 10}));
    GetGroupsAtPlanet(turn.DB(), turn.planets.at(u"Mars"), groups);
    EXPECT_EQ(groups.size(), 8u) << "the list is not emptied";
    // This variant replaces the list: the eight entries from the two calls above are gone.
    GetGroupsOfRaceAtPlanet(turn.DB(), u"Rigel", turn.planets.at(u"Mars"), groups);
    EXPECT_EQ(Numbers(groups), (std::vector<int32_t>{10}));
    EXPECT_EQ(groups.front().shipTypeName, u"Scout");
    EXPECT_EQ(groups.front().planetName, u"Mars");
    GetGroupsOfRaceAtPlanet(turn.DB(), u"Nobody", turn.planets.at(u"Mars"), groups);
    EXPECT_TRUE(groups.empty());
}

TEST(SimulatorGroups, FleetGroups) {
    CToolTurn turn;
    S_STORAGELINK red;
    turn.Build([&](CTurnDBBuilder& b, CGameDBView&) { red = b.AddFleet(turn.races.at(u"Alpha"), u"Red"); });
    for (const char16_t* g : {u"A1", u"A3"})
        turn.Edit<RK_GROUP>(turn.groups.at(g), [&](S_GROUPTECHSTATE& r) { r.fleet = red; });
    std::list<DROP::S_DROPGROUP> groups(1);
    CObjectLock<CGameDB> lock(&turn.DB());
    // The race is looked up before the list is touched, so the blank entry survives here and is
    // replaced by the next, successful call.
    GetFleetGroups(turn.DB(), u"Nobody", red, groups);
    EXPECT_EQ(groups.size(), 1u) << "an unknown race leaves the list";
    GetFleetGroups(turn.DB(), u"your", red, groups);
    // Membership alone decides: A3 is listed although it has been launched.
    EXPECT_EQ(Numbers(groups), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(groups.front().fleetName, u"Red");
}

TEST(SimulatorGroups, MovingGroupsStartFromWhereTheyStand) {
    CToolTurn turn;
    turn.Edit<RK_GROUP>(turn.groups.at(u"A2"), [&](S_GROUPTECHSTATE& g) {
        g.state = GS_TRANSFERRED;
        // Origin and present planet now differ, so the result shows which of them is used as the
        // starting point.
        g.origin = turn.planets.at(u"Venus");
    });
    std::list<S_MOVINGGROUP> moving;
    CObjectLock<CGameDB> lock(&turn.DB());
    // Six links give three entries, in the order requested. A4 is already in space and is left
    // out, and the empty link and the link to a planet are passed over without an error.
    GetMovingGroups(turn.DB(),
                    {turn.groups.at(u"A1"), turn.groups.at(u"A2"), turn.groups.at(u"A3"), turn.groups.at(u"A4"),
                     S_STORAGELINK(), turn.planets.at(u"Mars")},
                    moving);
    ASSERT_EQ(moving.size(), 3u);
    auto it = moving.begin();
    EXPECT_EQ(it->group.group.number, 1);
    EXPECT_EQ(it->group.planetName, u"Mars");
    EXPECT_EQ(it->first, 0);
    ++it;
    EXPECT_EQ(it->group.group.number, 2);
    EXPECT_EQ(it->group.planetName, u"Venus") << "a transferred group starts from its origin";
    EXPECT_EQ(it->group.planetLink, turn.planets.at(u"Venus"));
    // The planet's data must follow the changed starting point too: 95 is the x of Venus, while
    // Mars lies at 10.
    EXPECT_EQ(it->group.planet.x, 95.0f);
    ++it;
    EXPECT_EQ(it->group.group.number, 3);
    EXPECT_EQ(it->group.planetName, u"Mars") << "a launched group has not left yet";
}

}  // namespace
