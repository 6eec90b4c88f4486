/*
 * Checks how ship designs, cargo moves, routes and production orders are chosen, using an
 * in-memory game turn. A typical test fills a world with canned planets, groups and ship types,
 * often keyed by the exact text of a query filter, then calls one planner. Orders come back as
 * short text lines in the world's log, in the order they were given, and the tests compare those
 * lines. Log and race state live on between calls, so a test that plans twice clears the log in
 * between.
 */
#include <gtest/gtest.h>

#include <set>

#include "aiplayer/Generators.h"
#include "aiplayer/ProcessorRandom.h"
#include "aiplayer/RaceAIState.h"
#include "aiplayer/tests/FakeTurnData.h"

using namespace TELD;

namespace {

// Arguments run drives, arm, weapons, shields, cargo, mass. Type(1, 1, 1, 0, 1) has one gun of 1,
// no shields, cargo 1 and the default mass of 1, which is not computed from the parts.
std::shared_ptr<fake::ShipType> Type(float d, int a, float w, float s, float c, float m = 1) {
    return std::make_shared<fake::ShipType>(d, a, w, s, c, m);
}

PlanetEntry Entry(const std::shared_ptr<fake::Planet>& p, float range, float size = 0, float spare = 0,
                  float room = 0) {
    PlanetEntry e;
    e.planet = p;
    e.range = range;
    e.size = size;
    e.sparePopulation = spare;
    e.freeRoom = room;
    return e;
}

// A race whose ship types are the designs made so far, found by name or by values.
struct DesignWorld : fake::World {
    std::vector<std::shared_ptr<fake::ShipType>> types;
    DesignWorld() {
        section->onDesign = [this](const QString& name, float d, int32_t a, float w, float s, float c) {
            // Here the mass is summed from the parts, the guns weighing w * (a + 1) / 2: drives 8,
            // one gun of 1 and cargo 1 give 8 + 0 + 1 + 1 = 10.
            auto t = Type(d, a, w, s, c, d + s + c + w * (a + 1) / 2);
            t->name = name;
            types.push_back(t);
        };
        // Only an exact query by name finds a type; other filters get an empty list. A planner
        // that orders a design and looks it up by name thus receives the object stored by
        // onDesign.
        race->typesFor = [this](const QString& filter) {
            std::vector<std::shared_ptr<IShipType>> out;
            for (auto& t : types)
                if (filter == QStringLiteral("{Name}==\"%1\"").arg(t->name)) out.push_back(t);
            return out;
        };
    }
};

}  // namespace

TEST(ShipDesigns, UniqueNamesCountUpFromOne) {
    DesignWorld w;
    for (const char* n : {"Drone", "Drone_1"}) {
        w.types.push_back(Type(1, 0, 0, 0, 0));
        w.types.back()->name = QString::fromLatin1(n);
    }
    EXPECT_EQ(UniqueTypeName(*w.race, QStringLiteral("Drone")), QStringLiteral("Drone_2"));
    EXPECT_EQ(UniqueTypeName(*w.race, QStringLiteral("Other")), QStringLiteral("Other"));
}

TEST(ShipDesigns, DroneIsTakenOnlyWhenMoreThanOneTypeMatches) {
    DesignWorld w;
    auto p = w.NewPlanet(1);
    auto existing = Type(1, 0, 0, 0, 0);
    existing->name = QStringLiteral("Drone");
    w.types.push_back(existing);
    w.race->types.byFilter[QStringLiteral("{Drives}==1 && {Mass}==1")] = {existing};
    // One match is not enough, so a new type is designed, and the plain name is already in use.
    // The log line reads D, name, drives, arm, weapons, shields, cargo.
    const auto made = DroneType(*w.section, *p, *w.race);
    EXPECT_EQ(w.log, (fake::Log{"D Drone_1 1.00 0 0.00 0.00 0.00"}));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Name(), QStringLiteral("Drone_1"));

    auto second = Type(1, 0, 0, 0, 0);
    // With the callback gone the canned list answers, now with two matches; the first is returned
    // and no design is ordered.
    w.race->typesFor = nullptr;
    w.race->types.byFilter[QStringLiteral("{Drives}==1 && {Mass}==1")] = {existing, second};
    w.log.clear();
    EXPECT_EQ(DroneType(*w.section, *p, *w.race), existing);
    EXPECT_TRUE(w.log.empty());
}

TEST(ShipDesigns, SmallColonizerIsUnarmedWithCargoOne) {
    DesignWorld w;
    w.race->drives = 1;
    w.race->cargo = 1;
    auto p = w.NewPlanet(1);
    p->producible = 30;
    CProcessorRandom random(1);
    const auto t = ColonizerType(*w.section, *p, *w.race, 1, random);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Arm(), 0);
    EXPECT_EQ(t->Weapons(), 0);
    EXPECT_FLOAT_EQ(t->Cargo(), 1);
    ASSERT_EQ(w.log.size(), 1u);
    EXPECT_EQ(w.log[0].rfind("D Colonizer", 0), 0u);
}

TEST(ShipDesigns, ColonizerWaitsForTheFirstTurnCountWhoseBudgetSuffices) {
    DesignWorld w;
    w.race->drives = w.race->cargo = 1;
    auto p = w.NewPlanet(1);
    p->producible = 1;  // 1 a turn: drives reach 1 only after a few turns
    CProcessorRandom random(2);
    const auto t = ColonizerType(*w.section, *p, *w.race, 1, random);
    ASSERT_NE(t, nullptr);
    EXPECT_GE(t->Drives(), 1);
}

// The search adds turns until the budget suffices, and a planet without output never gets there.
// It has to stop by itself; a loop without a limit would hang here.
TEST(ShipDesigns, ColonizerSearchOfAPlanetThatBuildsNothingEnds) {
    DesignWorld w;
    auto p = w.NewPlanet(1);
    CProcessorRandom random(2);
    EXPECT_EQ(ColonizerType(*w.section, *p, *w.race, 10, random), nullptr);
    EXPECT_TRUE(w.log.empty());
}

TEST(ShipDesigns, OutpostSearchTriesShrinkingCountsAndGivesUp) {
    DesignWorld w;
    w.race->drives = 1;
    auto p = w.NewPlanet(1);
    p->producible = 40;  // m = 4 gives mass 10, m = 3 mass 13.33, then m = 0 a mass above 40 / 3
    // No design is ever found by name, so each count is tried in turn.
    w.race->typesFor = [](const QString&) { return std::vector<std::shared_ptr<IShipType>>{}; };
    EXPECT_EQ(OutpostType(*w.section, *p, *w.race, 4), nullptr);
    // Mass is output divided by count, and gun and cargo take 2 of it: 40 / 4 = 10 leaves drives
    // 8, 40 / 3 = 13.33 leaves 11.33. The name carries the mass, which keeps the two designs
    // apart.
    EXPECT_EQ(w.log, (fake::Log{"D Outpost10.00 8.00 1 1.00 0.00 1.00", "D Outpost13.33 11.33 1 1.00 0.00 1.00"}));
    w.log.clear();
    p->producible = 12;  // every design too slow: nothing is designed
    EXPECT_EQ(OutpostType(*w.section, *p, *w.race, 4), nullptr);
    EXPECT_TRUE(w.log.empty());
    // The section records its queries in asked; an unchanged size shows that a negative count
    // returns before the section is queried.
    const size_t asked = w.section->asked.size();
    EXPECT_EQ(OutpostType(*w.section, *p, *w.race, -1), nullptr);
    EXPECT_EQ(w.section->asked.size(), asked);
    p->producible = 0;
    EXPECT_EQ(OutpostType(*w.section, *p, *w.race, 4), nullptr);
    EXPECT_TRUE(w.log.empty());
}

TEST(ShipDesigns, SearchFilterPrintsTwoDecimalsInTheCLocale) {
    // Arm prints as a plain integer, the other values with a decimal point whatever the system
    // locale. Canned type lists are keyed by this text, so another format would make lookups miss.
    EXPECT_EQ(DesignFilter(12.345, 1, 1.0, 0.0, 1.0),
              QStringLiteral("{Drives}==12.35 && {Arm}==1 && {Weapons}==1.00 && {Shields}==0.00 && {Cargo}==1.00"));
}

TEST(Cargos, CapitalSplitsAGroupToTheNeedOfACandidate) {
    fake::World w;
    auto home = w.NewPlanet(1, QStringLiteral("Alpha")), second = w.NewPlanet(2, QStringLiteral("Alpha"));
    TargetTable table;
    // Spare population is the need for capital: 25 / 10 a ship is rounded down to two ships, and
    // no third one goes for the remaining 5.
    table[1] = Entry(home, 0, 100, 25);
    table[2] = Entry(second, 0, 10, 10);
    auto g = w.NewGroup(7, Type(1, 0, 0, 0, 10), home, 4);
    g->quantity = 40;
    w.race->groups.fallback = {g};
    DeliverCapital(*w.section, *w.race, table);
    // 25 of need: two ships of 10; the group keeps 2 ships and 20; planet 2 needs 10: one ship; one is left and
    // unloads.
    EXPECT_EQ(w.log, (fake::Log{"S 7 1 2", "S 7 2 1", "U 7 0 0.00"}));
}

TEST(Cargos, AWholeGroupGoesWhereTheNeedIsLargerAndIsNotUnloaded) {
    fake::World w;
    auto home = w.NewPlanet(1, QStringLiteral("Alpha"));
    TargetTable table;
    table[1] = Entry(home, 0, 100, 50);
    auto a = w.NewGroup(7, Type(1, 0, 0, 0, 10), home, 2), b = w.NewGroup(8, Type(1, 0, 0, 0, 10), home, 4);
    a->quantity = 20;
    b->quantity = 40;
    w.race->groups.fallback = {a, b};
    DeliverCapital(*w.section, *w.race, table);
    // An S line gives group, planet and ship count, with 0 for the whole group. Group 7 covers 20
    // of the 50; the other 30 take three ships of group 8, whose last ship unloads. Group 7 has
    // left entirely, so it gets no U line.
    EXPECT_EQ(w.log, (fake::Log{"S 7 1 0", "S 8 1 3", "U 8 0 0.00"}));
}

TEST(Cargos, BombedAndSmallPlanetsReceiveNothing) {
    fake::World w;
    auto bombed = w.NewPlanet(1, QStringLiteral("Alpha")), small = w.NewPlanet(2, QStringLiteral("Alpha"));
    TargetTable table;
    // Five colonists fill 5 * 8 = 40 of room and this planet has 100, so only the bombing keeps
    // them away.
    table[1] = Entry(bombed, 0, 100, 50, 100);
    table[2] = Entry(small, 0, 9, 50, 9);
    auto bombing = std::make_shared<fake::Bombing>();
    bombing->planet = bombed;
    w.section->bombings.fallback = {bombing};
    auto g = w.NewGroup(7, Type(1, 0, 0, 0, 10), bombed, 1);
    g->quantity = 5;
    w.race->groups.fallback = {g};
    DeliverColonists(*w.section, *w.race, table);
    EXPECT_TRUE(w.log.empty());
}

TEST(Cargos, ColonistsFillEightUnitsOfRoomEach) {
    fake::World w;
    auto home = w.NewPlanet(1, QStringLiteral("Alpha"));
    TargetTable table;
    table[1] = Entry(home, 0, 100, 0, 40);
    auto g = w.NewGroup(7, Type(1, 0, 0, 0, 10), home, 4);
    g->quantity = 8;  // 2 a ship, 16 of room a ship
    w.race->groups.fallback = {g};
    DeliverColonists(*w.section, *w.race, table);
    // 40 / 16 = 2.5 is rounded down to two ships. The ships that stay are not unloaded, unlike
    // leftover capital in DeliverCapital.
    EXPECT_EQ(w.log, (fake::Log{"S 7 1 2"}));
}

TEST(Cargos, ColonizersGoOneShipEachToVacantForeignPlanetsOnly) {
    fake::World w;
    auto home = w.NewPlanet(1, QStringLiteral("Alpha"));
    auto vacant = [&](int n) {
        auto p = w.NewPlanet(n);
        p->vacant = true;
        return p;
    };
    TargetTable table;
    table[1] = Entry(home, 0);
    table[5] = Entry(vacant(5), 9);
    table[6] = Entry(vacant(6), 4);
    PlanetEntry taken = Entry(vacant(7), 20);
    taken.taken = true;
    table[7] = taken;
    table[8] = Entry(w.NewPlanet(8, QStringLiteral("Beta")), 2);  // another race's: colonists cannot land
    table[9] = Entry(vacant(9), 3);                               // colonists already wait there
    // The outpost design: one gun of strength 1, no shields, one unit of cargo.
    w.race->groups.fallback = {w.NewGroup(1, Type(1, 1, 2, 1, 1), home, 5),
                               w.NewGroup(2, Type(1, 1, 1, 0, 1), home, 5)};
    // This key has to equal the planner's own query for colonists bound for foreign planets,
    // character by character, or group 3 would not be found and planet 9 would get a ship.
    w.race->groups.byFilter[QString::fromLatin1(
        "{Count}>0 && {Load}==\"COL\" && {Quantity}>0 && GetPlanet({#Destination},\"Owner\")!={Owner}")] = {
        w.NewGroup(3, Type(1, 1, 1, 0, 1), table[9].planet, 1)};
    SendColonizers(*w.race, table);
    // Nearest first: ranges 4, 9 and 20. Planets 8 and 9, at 2 and 3, would lead if they were
    // allowed, while the taken mark on planet 7 does not rule it out. Group 1 stays because its
    // gun and shields differ from the outpost design.
    EXPECT_EQ(w.log, (fake::Log{"S 2 6 1", "S 2 5 1", "S 2 7 1"}));
}

TEST(Routes, RemovesEveryRouteAndPairsOwnPlanetsWithTheBestDestinations) {
    fake::World w;
    auto own1 = w.NewPlanet(1, QStringLiteral("Alpha")), own2 = w.NewPlanet(2, QStringLiteral("Alpha"));
    auto d1 = w.NewPlanet(10), d2 = w.NewPlanet(11);
    w.section->planets.fallback = {own1, own2};
    auto route = std::make_shared<fake::Route>();
    route->log = &w.log;
    route->id = 3;
    w.section->routes.fallback = {route};
    auto col = [&](int n, std::shared_ptr<IPlanet> to, const char* load, float q) {
        auto g = w.NewGroup(n, Type(1, 0, 0, 0, 5), std::move(to), 1);
        g->texts[QStringLiteral("Load")] = QString::fromLatin1(load);
        g->quantity = q;
        return g;
    };
    // The 8 goes with the 7 passed to PlanRoutes below; change one without the other and the cargo
    // groups are no longer found.
    const QString cargo = QStringLiteral("({Load}==\"CAP\" || {Load}==\"COL\") && {Arrival}<=8");
    const QString flying = QStringLiteral("{DrivesTech}>0 && {Status}!=\"InOrbit\" && {Count}>0");
    w.race->groups.byFilter[cargo] = {col(1, d1, "COL", 3), col(2, d2, "COL", 9), col(3, d1, "CAP", 4)};
    w.race->groups.byFilter[flying] = {w.NewGroup(4, Type(1, 1, 1, 0, 0), own2, 1),
                                       w.NewGroup(5, Type(1, 3, 1, 0, 0), own1, 1)};
    PlanRoutes(*w.section, *w.race, 7);
    // An R line gives source, load and destination, where load 2 is COL and 0 is CAP. Planet 11
    // expects 9 colonists and planet 10 only 3, so the first own planet takes 11 and the second
    // 10. Old routes are removed before new ones are set.
    EXPECT_EQ(w.log, (fake::Log{"remove route 3", "R 1 2 11", "R 2 2 10", "R 2 0 10"}));
}

TEST(Routes, ARouteNeverEndsWhereItStarts) {
    fake::World w;
    auto own1 = w.NewPlanet(1, QStringLiteral("Alpha")), own2 = w.NewPlanet(2, QStringLiteral("Alpha"));
    auto d1 = w.NewPlanet(10);
    w.section->planets.fallback = {own1, own2};
    auto col = [&](int n, std::shared_ptr<IPlanet> at, float q) {
        auto g = w.NewGroup(n, Type(1, 0, 0, 0, 5), std::move(at), 1);
        g->texts[QStringLiteral("Load")] = QStringLiteral("COL");
        g->quantity = q;
        return g;
    };
    const QString cargo = QStringLiteral("({Load}==\"CAP\" || {Load}==\"COL\") && {Arrival}<=8");
    // Colonists loaded at the first planet and still there outweigh those arriving elsewhere.
    w.race->groups.byFilter[cargo] = {col(1, own1, 20), col(2, d1, 3)};
    PlanRoutes(*w.section, *w.race, 7);
    // Planet 1 is the best destination with 20, but as a source it must pass over itself and take
    // planet 10; planet 2 can then use planet 1.
    EXPECT_EQ(w.log, (fake::Log{"R 1 2 10", "R 2 2 1"}));
}

TEST(Routes, NoCargoGroupsOnlyRemoves) {
    fake::World w;
    auto route = std::make_shared<fake::Route>();
    route->log = &w.log;
    w.section->routes.fallback = {route};
    w.section->planets.fallback = {w.NewPlanet(1, QStringLiteral("Alpha"))};
    PlanRoutes(*w.section, *w.race, 1);
    EXPECT_EQ(w.log, (fake::Log{"remove route 0"}));
}

namespace {
struct ProdWorld : fake::World {
    CProcessorRandom random{11};
    CRaceAIState state;
    std::shared_ptr<fake::Planet> Own(int n, float producible) {
        auto p = NewPlanet(n, QStringLiteral("Alpha"));
        p->producible = producible;
        p->population = 100;
        p->industry = 100;
        return p;
    }
    void Run(int turn) { PlanProduction(*section, *race, turn, random, state); }
};
}  // namespace

TEST(Prods, IdleAndBombedPlanetsGetNoOrder) {
    ProdWorld w;
    // The two planets are silent for different reasons: 0.005 is too little output to plan with,
    // while 50 would be plenty and only the bombing stops it.
    auto idle = w.Own(1, 0.005f), bombed = w.Own(2, 50);
    auto bombing = std::make_shared<fake::Bombing>();
    bombing->planet = bombed;
    w.section->bombings.byFilter[QStringLiteral("{Victim}==\"Alpha\"")] = {bombing};
    w.section->planets.byFilter[QStringLiteral("{Owner}==\"Alpha\"")] = {idle, bombed};
    w.Run(9);
    EXPECT_TRUE(w.log.empty());
}

TEST(Prods, CapitalWhereIndustryLagsAndResearchOtherwise) {
    ProdWorld w;
    auto lagging = w.Own(1, 10), even = w.Own(2, 10);
    lagging->industry = 50;
    lagging->capitalFlag = true;
    w.section->planets.byFilter[QStringLiteral("{Owner}==\"Alpha\"")] = {lagging, even};
    w.Run(9);
    ASSERT_EQ(w.log.size(), 2u);
    // Cargo 0 is capital, the same code the route orders use. The technology for planet 2 is drawn
    // at random, so only the start of its line is fixed.
    EXPECT_EQ(w.log[0], "P 1 cargo 0");
    EXPECT_EQ(w.log[1].rfind("P 2 tech ", 0), 0u);
}

TEST(Prods, ResearchRaisesCargoWhenTheDrawnTechnologyIsAheadOfIt) {
    struct Case {
        float drives, weapons, shields, cargo;
        std::set<std::string> kinds;
    };
    const Case cases[] = {
        {2, 2, 2, 1, {"3"}},               // every drawn technology leads cargo
        {1, 1, 1, 1, {"0", "1", "2"}},     // level: the draws decide
        {2, 1, 1, 1.5f, {"1", "2", "3"}},  // drives ahead of cargo: cargo instead of drives
        {1, 1, 1, 3, {"0", "1", "2"}},     // cargo ahead: never cargo
    };
    for (const Case& c : cases) {
        ProdWorld w;
        w.race->drives = c.drives;
        w.race->weapons = c.weapons;
        w.race->shields = c.shields;
        w.race->cargo = c.cargo;
        std::vector<std::shared_ptr<IPlanet>> own;
        // Each planet adds an order, and forty give every kind a case expects the chance to turn
        // up.
        for (int n = 1; n <= 40; ++n) own.push_back(w.Own(n, 10));
        w.section->planets.byFilter[QStringLiteral("{Owner}==\"Alpha\"")] = own;
        w.Run(9);
        std::set<std::string> kinds;
        for (const std::string& line : w.log) {
            ASSERT_NE(line.find(" tech "), std::string::npos) << line;
            // Keeps the last word, the technology number: P 7 tech 3 gives 3. Drives is 0 and
            // cargo 3, so in the third case drives 2 over cargo 1.5 turns 0 into 3, while weapons
            // and shields at 1 stay. Equal levels switch nothing.
            kinds.insert(line.substr(line.rfind(' ') + 1));
        }
        EXPECT_EQ(kinds, c.kinds) << c.drives << " " << c.weapons << " " << c.shields << " " << c.cargo;
    }
}

TEST(Prods, EarlyTurnsBuildDronesWhileTheQuotaLasts) {
    ProdWorld w;
    auto drone = Type(1, 0, 0, 0, 0, 1);
    drone->name = QStringLiteral("Drone");
    // Listed twice because DroneType reuses a type only when more than one matches; a single entry
    // would lead to a new design and an extra D line.
    w.race->types.byFilter[QStringLiteral("{Drives}==1 && {Mass}==1")] = {drone, drone};
    auto a = w.Own(1, 3), b = w.Own(2, 3);
    w.section->planets.byFilter[QStringLiteral("{Owner}==\"Alpha\"")] = {a, b};
    // Four unvisited planets in reach: room for four drones; the first planet builds three.
    w.section->planets.byFilter[QStringLiteral("{Range}<40.000000")] = {w.NewPlanet(5), w.NewPlanet(6), w.NewPlanet(7),
                                                                        w.NewPlanet(8)};
    for (auto& p : w.section->planets.byFilter[QStringLiteral("{Range}<40.000000")])
        static_cast<fake::Planet&>(*p).range = 5;
    // Output 3 at mass 1 makes three drones. One place of the quota is still open after planet 1,
    // so planet 2 builds drones too.
    w.Run(2);
    ASSERT_EQ(w.log.size(), 2u);
    EXPECT_EQ(w.log[0], "P 1 Drone");
    EXPECT_EQ(w.log[1], "P 2 Drone");
    w.log.clear();
    w.section->planets.byFilter[QStringLiteral("{Owner}==\"Alpha\"")] = {a, b, w.Own(3, 3)};
    w.Run(2);
    EXPECT_EQ(w.log[2].rfind("P 3 tech", 0), 0u);  // 3 + 3 drones cover the quota of 4
}

TEST(Prods, NeverAngryWhileTheRaceNeedsDrives) {
    ProdWorld w;
    w.race->drives = 1.5f;
    auto other = w.NewRace(QStringLiteral("B"));
    other->drives = other->weapons = 3;
    other->shields = 1.3f;  // factors (1, 9 / 2.25 = 4 ...) would be over 5 anyway; drives below 2 decide
    w.section->races.fallback = {w.race, other};
    w.Run(9);
    EXPECT_FALSE(w.state.Angry());
}

TEST(Prods, OutpostsWhileTheQuotaLastsThenOtherRules) {
    ProdWorld w;
    w.race->drives = 1;
    auto rich = w.Own(1, 40);
    rich->outlay = 200;
    // Thirteen planets in reach that the race visits and nobody holds: an outpost quota of 13. Designs for
    // 13, 12 and 9 outposts are too slow; the one for 4 (mass 10, drives 8) is the race's Outpost10.00.
    std::vector<std::shared_ptr<IPlanet>> visited;
    // The tried counts fall by 1, 3 and 5. Output 40 gives masses of 3.08, 3.33, 4.44 and 10, and
    // without the 2 for gun and cargo the drives are 35, 40, 55 and 80 percent of them; only the
    // last is fast enough.
    for (int n = 10; n < 23; ++n) {
        auto p = w.NewPlanet(n);
        p->range = 5;
        p->size = 10;
        p->vacant = true;
        visited.push_back(p);
    }
    w.section->planets.byFilter[QStringLiteral("{Range}<40.000000")] = visited;
    w.section->planets.byFilter[QStringLiteral("{Owner}==\"Alpha\" || IsPresentOnPlanet({Num},\"Alpha\",\"\")")] =
        visited;
    w.section->planets.byFilter[QStringLiteral("{Owner}==\"Alpha\"")] = {rich};
    w.section->planets.fallback = std::vector<std::shared_ptr<IPlanet>>(40, rich);  // 40 planets in all
    w.section->races.fallback = {w.race};
    // The type already exists under the filter that the search asks for, so it is reused and the
    // log holds no D line.
    auto outpost = Type(8, 1, 1, 0, 1, 10);
    outpost->name = QStringLiteral("Outpost10.00");
    w.race->types.byFilter[DesignFilter(8, 1, 1.0, 0.0, 1.0)] = {outpost};
    w.Run(9);
    EXPECT_EQ(w.log, (fake::Log{"P 1 Outpost10.00"}));
}

TEST(Prods, ColonizersOnRichPlanetsOfARaceWithRoom) {
    ProdWorld w;
    w.race->counterweight = 500;
    auto rich = w.Own(1, 100);
    rich->outlay = 400;
    rich->colonists = 10;
    w.section->planets.byFilter[QStringLiteral("{Owner}==\"Alpha\"")] = {rich};
    // Both callbacks hold this list by reference, so it has to stay alive until Run returns.
    std::vector<std::shared_ptr<fake::ShipType>> made;
    w.section->onDesign = [&](const QString& name, float d, int32_t a, float wp, float s, float c) {
        auto t = Type(d, a, wp, s, c, d + s + c + wp * (a + 1) / 2);
        t->name = name;
        made.push_back(t);
    };
    w.race->typesFor = [&](const QString& filter) {
        std::vector<std::shared_ptr<IShipType>> out;
        for (auto& t : made)
            if (filter == QStringLiteral("{Name}==\"%1\"").arg(t->name)) out.push_back(t);
        return out;
    };
    w.Run(9);
    // The design order must come before the production order that uses its name. That name is read
    // from the stored type, since only its prefix is known in advance.
    ASSERT_EQ(w.log.size(), 2u);
    EXPECT_EQ(w.log[0].rfind("D Colonizer", 0), 0u);
    EXPECT_EQ(w.log[1], "P 1 " + made.at(0)->name.toStdString());
}

TEST(Prods, AngerComesWhenTheRaceLagsJustEnoughAndLacksRoom) {
    struct Case {
        float counterweight;
        bool angry;
    };
    for (const Case c : {Case{10, true}, Case{1000, false}}) {
        ProdWorld w;
        w.race->drives = 2;
        w.race->weapons = w.race->shields = w.race->cargo = 2;
        w.race->weight = 1000;
        w.race->counterweight = c.counterweight;
        auto best = w.NewRace(QStringLiteral("B"));
        best->drives = 2.55f;  // a drives factor of 1.63: the factors sum to 4.63
        best->weapons = best->shields = best->cargo = 2;
        w.section->races.fallback = {w.race, best};
        // A factor is the square of best over own level: (2.55 / 2)^2 = 1.63, and the three level
        // technologies add 1 each. Both cases share that sum, so counterweight alone decides: 10
        // is too little for a weight of 1000.
        w.Run(9);
        EXPECT_EQ(w.state.Angry(), c.angry) << c.counterweight;
    }
}
