/*
 * Runs the smaller order generators on fake worlds: planet naming, fleet selection, scouts,
 * raiders, cargo and battleship upgrades, production counts, and the loading and unloading of
 * cargo. Generators that give orders write them as text lines to the world's log, which the cases
 * compare, and the section records the filters it is asked for. A query returns the list stored
 * under its exact filter text, or else the fallback list, so one fallback can answer several
 * different queries.
 */
#include <gtest/gtest.h>

#include "aiplayer/Generators.h"
#include "aiplayer/ProcessorRandom.h"
#include "aiplayer/tests/FakeTurnData.h"

using namespace TELD;

namespace {
std::shared_ptr<fake::ShipType> Type(float d, int a, float w, float s, float c, float m = 1) {
    return std::make_shared<fake::ShipType>(d, a, w, s, c, m);
}
// Sets only the planet and the range; the other fields keep their defaults.
PlanetEntry Entry(const std::shared_ptr<IPlanet>& p, float range) {
    PlanetEntry e;
    e.planet = p;
    e.range = range;
    return e;
}
}  // namespace

TEST(PlanetNaming, RenamesOnlyPlanetsThatDiffer) {
    fake::World w;
    auto a = w.NewPlanet(17, QStringLiteral("Alpha")), b = w.NewPlanet(3, QStringLiteral("Alpha")),
         c = w.NewPlanet(5, QStringLiteral("Alpha"));
    a->name = QStringLiteral("Alpha_17");
    // Differs from the wanted name only in case, which is enough for a renaming. Alpha_05 also
    // differs, since the number is written without padding.
    b->name = QStringLiteral("alpha_3");
    c->name = QStringLiteral("Alpha_05");
    w.section->planets.byFilter[QStringLiteral("{Owner}==\"Alpha\"")] = {a, b, c};
    NamePlanets(*w.section, *w.race);
    EXPECT_EQ(w.log, (fake::Log{"N 3 Alpha_3", "N 5 Alpha_5"}));
    w.log.clear();
    // The first run also changed the names in the fake planets, so a second run finds nothing to
    // do.
    NamePlanets(*w.section, *w.race);
    EXPECT_TRUE(w.log.empty());
}

TEST(FleetSelection, AsksForFleetsInOrbitOrUpgradingAndOrdersNothing) {
    fake::World w;
    SelectFleets(*w.section, *w.race);
    // The query itself is the visible effect here, so its exact text is checked.
    EXPECT_EQ(w.section->asked,
              (std::vector<QString>{QStringLiteral("{Status}==\"InOrbit\" || {Status}==\"Upgrade\"")}));
    EXPECT_TRUE(w.log.empty());
}

TEST(Scouts, EachShipGoesToItsOwnCandidateInOrder) {
    fake::World w;
    auto home = w.NewPlanet(1, QStringLiteral("Alpha"));
    auto watch = w.NewPlanet(2);
    // Ships at a planet with this mark stay, so the four scouts of group 1 get no order.
    watch->scoutHold = true;
    std::vector<PlanetEntry> candidates{Entry(w.NewPlanet(10), 1), Entry(w.NewPlanet(11), 2),
                                        Entry(w.NewPlanet(12), 3)};
    auto scout = Type(1, 0, 0, 0, 0);
    w.race->groups.fallback = {w.NewGroup(1, scout, watch, 4), w.NewGroup(2, scout, home, 2),
                               w.NewGroup(3, scout, home, 5), w.NewGroup(4, scout, home, 1)};
    SendScouts(*w.section, *w.race, candidates);
    // Each line gives group, target and number of ships. Group 2 sends its two ships to 10 and 11,
    // group 3 sends one of its five to 12, and nothing is left for group 4.
    EXPECT_EQ(w.log, (fake::Log{"S 2 10 1", "S 2 11 1", "S 3 12 1"}));
}

TEST(Scouts, NoCandidatesNoSelection) {
    fake::World w;
    SendScouts(*w.section, *w.race, {});
    // With no candidates the generator returns before it asks the section for anything.
    EXPECT_TRUE(w.section->asked.empty());
}

TEST(Terrorists, GroupsKeepOneShipAndNeverShareACandidate) {
    fake::World w;
    auto home = w.NewPlanet(1, QStringLiteral("Alpha"));
    auto raider = Type(1, 1, 1, 0, 0, 3);
    TargetTable table;
    table[1] = Entry(home, 0);  // occupied by a raider: no candidate
    // Ranges fall as the numbers rise, so the order by range is the reverse of the table's order
    // by number.
    for (int n : {5, 6, 7, 8}) table[n] = Entry(w.NewPlanet(n), static_cast<float>(20 - n));
    w.race->groups.fallback = {w.NewGroup(1, raider, home, 1), w.NewGroup(2, raider, home, 3),
                               w.NewGroup(3, raider, home, 2)};
    PlanTerrorists(*w.section, *w.race, table);
    // Candidates by range: 8 (12), 7 (13), 6 (14), 5 (15).
    EXPECT_EQ(w.log, (fake::Log{"S 2 8 1", "S 2 7 1", "S 3 6 1"}));
}

TEST(Terrorists, OwnPlanetsWithoutRaidersComeFirst) {
    fake::World w;
    auto home = w.NewPlanet(1, QStringLiteral("Alpha")), other = w.NewPlanet(2, QStringLiteral("Alpha"));
    TargetTable table;
    table[2] = Entry(other, 0);
    table[9] = Entry(w.NewPlanet(9), 3);
    // A group of two can spare one ship, so the single order shows which candidate is ranked
    // first.
    w.race->groups.fallback = {w.NewGroup(1, Type(1, 1, 1, 0, 0, 3), home, 2)};
    PlanTerrorists(*w.section, *w.race, table);
    EXPECT_EQ(w.log, (fake::Log{"S 1 2 1"}));
}

TEST(CargoUpgrades, LagOverOneIsSureAndUpToOneIsAChance) {
    struct Case {
        float groupDrives;
        uint32_t seed;
        bool upgraded;
    };
    // Race R = 2 + 2 = 4; the group's cargo tech is 1, so lag = 3 − drives.
    for (const Case c : {Case{1.99f, 1, true}, Case{2.6f, 1, false}}) {
        fake::World w;
        w.race->drives = w.race->cargo = 2;
        auto p = w.NewPlanet(1, QStringLiteral("Alpha"));
        p->producible = 10;
        // Half of the producible 10 is 5, just above this outlay, so the budget does not stop the
        // upgrade.
        p->outlay = 4.9f;
        auto g = w.NewGroup(1, Type(1, 0, 0, 0, 5), p, 3);
        g->drives = c.groupDrives;
        g->cargo = 1;
        w.race->groups.fallback = {g};
        CProcessorRandom random(c.seed);
        UpgradeCargoShips(*w.section, *w.race, random);
        EXPECT_EQ(w.log.size(), c.upgraded ? 1u : 0u) << c.groupDrives;
    }
}

TEST(CargoUpgrades, LagOfExactlyOneUpgradesAboutOneGroupInThree) {
    fake::World w;
    w.race->drives = w.race->cargo = 2;
    auto p = w.NewPlanet(1, QStringLiteral("Alpha"));
    p->producible = 10;
    std::vector<std::shared_ptr<IGroup>> groups;
    for (int i = 1; i <= 300; ++i) {
        auto g = w.NewGroup(i, Type(1, 0, 0, 0, 5), p, 1);
        // The lag is 4 − (2 + 1) = 1, the largest that is still left to chance.
        g->drives = 2;
        g->cargo = 1;
        groups.push_back(g);
    }
    w.race->groups.fallback = groups;
    CProcessorRandom random(42);
    UpgradeCargoShips(*w.section, *w.race, random);
    // One in three of 300 groups is about 100. The bounds leave room for scatter, and the fixed
    // seed makes the outcome repeatable.
    EXPECT_GT(w.log.size(), 70u);
    EXPECT_LT(w.log.size(), 130u);
    // Which group comes first depends on the draws, so only the last seven characters are
    // compared.
    EXPECT_EQ(w.log.front().substr(w.log.front().size() - 7), "4 0 0.0");
}

TEST(CargoUpgrades, NeverAtAForeignPlanetOrWithoutBudgetOrForSmallHolds) {
    fake::World w;
    w.race->drives = w.race->cargo = 5;
    auto foreign = w.NewPlanet(1, QStringLiteral("Beta"));
    foreign->producible = 100;
    auto poor = w.NewPlanet(2, QStringLiteral("Alpha"));
    poor->producible = 10;
    poor->outlay = 5;  // P1 × 0.5 equals the outlay
    auto rich = w.NewPlanet(3, QStringLiteral("Alpha"));
    rich->producible = 100;
    // Each group fails for one reason: the first is at a foreign planet, the second has no budget
    // left, and the third has a hold of only 1.
    w.race->groups.fallback = {w.NewGroup(1, Type(1, 0, 0, 0, 5), foreign, 1),
                               w.NewGroup(2, Type(1, 0, 0, 0, 5), poor, 1),
                               w.NewGroup(3, Type(1, 0, 0, 0, 1), rich, 1)};
    CProcessorRandom random(1);
    UpgradeCargoShips(*w.section, *w.race, random);
    EXPECT_TRUE(w.log.empty());
}

TEST(BattleshipUpgrades, DrivelessGroupsOfTenOrMoreUpgradeHalf) {
    fake::World w;
    w.race->drives = w.race->weapons = w.race->shields = w.race->cargo = 3;
    auto p = w.NewPlanet(1, QStringLiteral("Alpha"));
    p->producible = 100;
    std::vector<std::shared_ptr<IGroup>> groups;
    // Many groups each so that some draws of bound 6 yield 0.
    for (int i = 0; i < 60; ++i) {
        // The sizes run 9, 10, 11 in turn, on both sides of the limit of ten.
        auto g = w.NewGroup(i, Type(0, 1, 1, 1, 0), p, 9 + i % 3);
        g->weapons = g->shields = 1;
        groups.push_back(g);
    }
    w.race->groups.fallback = groups;
    CProcessorRandom random(3);
    UpgradeBattleships(*w.section, *w.race, random);
    ASSERT_FALSE(w.log.empty());
    for (const std::string& line : w.log) {
        // The group number follows the two characters of the order letter and space. It equals the
        // loop index above, so the group's size can be worked out again from it.
        const int number = std::stoi(line.substr(2));
        const int ships = 9 + number % 3;
        // Groups of 10 and 11 both give 5, since the half is rounded down; a group of 9 gives 0.
        EXPECT_EQ(line, "X " + std::to_string(number) + " 4 " + std::to_string(ships >= 10 ? ships / 2 : 0) + " 0.0");
    }
}

TEST(BattleshipUpgrades, MissingLevelsCountAsTheRacesOwn) {
    fake::World w;
    w.race->drives = 1;
    w.race->weapons = 3;
    auto p = w.NewPlanet(1, QStringLiteral("Alpha"));
    p->producible = 100;
    auto g = w.NewGroup(1, Type(1, 0, 0, 0, 0), p, 1);
    // Taken literally, weapons of 0 against the race's 3 would look like a large lag and could
    // lead to an upgrade.
    g->drives = 1;  // weapons, shields and cargo 0: counted as the race's
    w.race->groups.fallback = {g};
    CProcessorRandom random(1);
    UpgradeBattleships(*w.section, *w.race, random);
    EXPECT_TRUE(w.log.empty());
}

TEST(ProductionCounters, CountShipsPerTurnAndShipsOwned) {
    fake::World w;
    auto drone = Type(1, 0, 0, 0, 0, 1), armed = Type(1, 1, 1, 0, 0, 10), heavy = Type(1, 1, 1, 0, 0, 10.5f);
    auto hauler = Type(1, 0, 0, 0, 1, 2), big = Type(1, 0, 0, 0, 2, 3);
    auto planet = [&](std::shared_ptr<IShipType> t, float producible) {
        auto p = w.NewPlanet(1, QStringLiteral("Alpha"));
        p->producing = std::move(t);
        p->producible = producible;
        return p;
    };
    // Yards count whole ships per turn: 3.7 / 1 gives 3 drones, 25 / 10 gives 2 armed ships, 4 / 2
    // gives 2 haulers. The heavy design is over the mass limit, the big one has cargo 2, and the
    // last planet builds nothing.
    w.section->planets.fallback = {planet(drone, 3.7f), planet(armed, 25), planet(heavy, 100),
                                   planet(hauler, 4),   planet(big, 100),  w.NewPlanet(9, QStringLiteral("Alpha"))};
    // Being the fallback, this group of five answers the drone query and the one-cargo query
    // alike, so 5 enters both sums.
    w.race->groups.fallback = {w.NewGroup(1, drone, nullptr, 5)};
    EXPECT_EQ(CountDrones(*w.section, *w.race), 5 + 3);
    // Only the yards count here; the five owned ships are not added.
    EXPECT_EQ(CountArmedSmallShips(*w.section, *w.race), 2);
    EXPECT_EQ(CountOneCargoShips(*w.section, *w.race), 5 + 2);
}

TEST(ProductionCounters, OutpostsCarryingColonistsAndOutpostYardsCount) {
    fake::World w;
    auto outpost = Type(17.8f, 1, 1, 0, 1, 19.8f), gunboat = Type(1, 1, 2, 0, 1, 4);
    auto yard = [&](std::shared_ptr<IShipType> t, float producible) {
        auto p = w.NewPlanet(1, QStringLiteral("Alpha"));
        p->producing = std::move(t);
        p->producible = producible;
        return p;
    };
    w.section->planets.fallback = {yard(outpost, 99), yard(gunboat, 99)};
    // The long runs of spaces belong to the lookup key. If the generator's filter text changed by
    // one character, the query would fall back to an empty list and the three loaded outposts
    // would be missed.
    const QString loaded = QString::fromLatin1(
        "{DrivesTech}>=1 &&                      {ShieldsTech}<1 &&                      {Capacity}==1 && "
        "{Quantity}>0 && GetShipType({Owner},{Name},\"Arm\")<=1 && GetShipType({Owner},{Name},\"Weapons\")<=1");
    w.race->groups.byFilter[loaded] = {w.NewGroup(1, outpost, nullptr, 3)};
    // The outpost yard builds 99 / 19.8 = 5 ships. The gunboat also has cargo 1, but its weapons
    // of 2 keep it out.
    EXPECT_EQ(CountOneCargoShips(*w.section, *w.race), 3 + 5);
}

TEST(CargoLoading, UnloadsArrivedCargoWithTheValueOfItsHold) {
    fake::World w;
    auto p = w.NewPlanet(1, QStringLiteral("Alpha"));
    w.race->groups.fallback = {w.NewGroup(1, Type(1, 0, 0, 0, 1), p, 1), w.NewGroup(2, Type(1, 0, 0, 0, 3), p, 1)};
    UnloadCargo(*w.race);
    // The last number depends on the design's hold: cargo 1 gives 0.01 and cargo 3 gives 0.00.
    EXPECT_EQ(w.log, (fake::Log{"U 1 0 0.01", "U 2 0 0.00"}));
}

TEST(CargoLoading, ChoosesCapitalOrColonistsByHoldTurnAndRoom) {
    struct Case {
        float capacity, capital, colonists;
        int turn;
        float room;
        const char* order;
    };
    // In the expected order, 0 after the group number loads capital and 2 loads colonists. A
    // capital of 30 is taken at once, while 20 is taken at turn 8 but not at turn 3. A capacity of
    // 4 takes colonists without any room elsewhere, whereas a capacity of 100 needs a room above
    // 300: 301 loads and 300 does not. A null order means that nothing is loaded.
    const Case cases[] = {
        {100, 30, 5, 8, 0, "L 1 0 0 0.000000"},
        {100, 20, 5, 3, 0, "L 1 2 0 0.000000"},
        {100, 20, 5, 8, 200, "L 1 0 0 0.000000"},
        {4, 0, 5, 8, 0, "L 1 2 0 0.000000"},
        {2, 50, 0, 8, 0, nullptr},
        {100, 0, 5, 8, 301, "L 1 2 0 0.000000"},
        {100, 0, 5, 8, 300, nullptr},
    };
    for (const Case& c : cases) {
        fake::World w;
        auto p = w.NewPlanet(1, QStringLiteral("Alpha"));
        p->capital = c.capital;
        p->colonists = c.colonists;
        // A second planet of the race, whose size is the room for colonists in this case.
        auto roomy = w.NewPlanet(2, QStringLiteral("Alpha"));
        roomy->size = c.room;
        w.section->planets.fallback = {roomy};
        auto g = w.NewGroup(1, Type(1, 0, 0, 0, 5), p, 1);
        g->capacity = c.capacity;
        w.race->groups.fallback = {g};
        LoadCargo(*w.section, *w.race, c.turn);
        // The three values printed on failure identify the row of the table.
        EXPECT_EQ(w.log, c.order ? fake::Log{c.order} : fake::Log{}) << c.capacity << " " << c.turn << " " << c.room;
    }
}
