/*
 * Checks BuildTargetTable and CandidateList against a fake turn section, which answers each filter
 * text from a map and records the texts in the order asked. A test fills a fake world, builds the
 * table, then compares both the filters and the resulting entries. The last test feeds
 * CandidateList a hand-made table and needs no world.
 */
#include <gtest/gtest.h>

#include "aiplayer/TargetTable.h"
#include "aiplayer/tests/FakeTurnData.h"

using namespace TELD;

namespace {
const QString kOwn = QStringLiteral("{Owner}==\"Alpha\" || IsPresentOnPlanet({Num},\"Alpha\",\"\")");
}

TEST(TargetTable, ReachFilterAndTakenPlanets) {
    fake::World w;
    w.race->drives = 2.5;
    auto home = w.NewPlanet(3, QStringLiteral("Alpha"));
    home->size = 100;
    home->population = 80;
    home->industry = 30;
    auto near = w.NewPlanet(7);
    near->range = 12;
    auto far = w.NewPlanet(9);  // present but out of reach
    auto again = w.NewPlanet(7);
    again->range = 99;
    // The limit follows the drives: 2.5 gives 100 here, while the untouched race of the next test
    // gives 40.
    w.section->planets.byFilter[QStringLiteral("{Range}<100.000000")] = {near, home, again};
    w.section->planets.byFilter[kOwn] = {home, far};
    TargetTable table;
    // A leftover entry; the size of 2 below holds only if the build drops it.
    table[42] = PlanetEntry();
    BuildTargetTable(*w.section, *w.race, table);
    EXPECT_EQ(w.section->asked, (std::vector<QString>{kOwn, QStringLiteral("{Range}<100.000000")}));
    ASSERT_EQ(table.size(), 2u);
    EXPECT_TRUE(table[3].taken);
    // Population less industry, 80 - 30; the free room below is size less population, 100 - 80.
    EXPECT_FLOAT_EQ(table[3].sparePopulation, 50);
    EXPECT_FLOAT_EQ(table[3].freeRoom, 20);
    EXPECT_FLOAT_EQ(table[3].size, 100);
    EXPECT_FALSE(table[7].taken);
    EXPECT_FLOAT_EQ(table[7].range, 12);  // the first entry of a number stays
}

TEST(TargetTable, NamesAreEscapedInTheFilter) {
    fake::World w;
    // Unescaped, this quote would end the string inside the filter early.
    w.race->name = QStringLiteral("Al\"pha");
    TargetTable table;
    BuildTargetTable(*w.section, *w.race, table);
    EXPECT_EQ(w.section->asked[0],
              QStringLiteral("{Owner}==\"Al\\\"pha\" || IsPresentOnPlanet({Num},\"Al\\\"pha\",\"\")"));
    EXPECT_EQ(w.section->asked[1], QStringLiteral("{Range}<40.000000"));
}

TEST(TargetTable, CandidatesAreTheUntakenPlanetsInReachByRange) {
    TargetTable table;
    auto entry = [](bool taken, float range) {
        PlanetEntry e;
        e.taken = taken;
        e.range = range;
        return e;
    };
    table[1] = entry(false, 30);
    table[2] = entry(true, 5);
    table[3] = entry(false, 0);
    table[4] = entry(false, 10);
    // Planet 2 is taken and planet 3 has range 0, so 30 and 10 remain and come back sorted.
    const auto list = CandidateList(table);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FLOAT_EQ(list[0].range, 10);
    EXPECT_FLOAT_EQ(list[1].range, 30);
}
