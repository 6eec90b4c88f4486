/*
 * Runs small function objects over the races, planets and groups of hand-built games and checks
 * what they collect or change. The usual pattern is a loop that feeds elements to one object,
 * whose result is then read from the object or from the game. Further tests cover the tournament
 * text, the event draw under a fixed seed and the sorting of groups by destination. Within a test,
 * later checks often build on the game as the earlier ones left it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "KernelFixture.h"
#include "server/kernel/KernelFunctors.h"
#include "server/kernel/KernelRandom.h"
#include "server/kernel/TournamentEntry.h"

using namespace kerneltest;

namespace {

TEST(TournamentTest, ReportOrderAndTexts) {
    Game game;
    Race& a = AddRace(game, "Alpha");
    a.winScore = 12.5;
    a.punishScore = 3;
    Race& b = AddRace(game, "Beta");
    b.winScore = 20;
    Race& c = AddRace(game, "Gamma");
    c.isOut = true;
    // The quit turn picks the wording for a dead race: -1 gives the text about games rules, while
    // 7 gives the scenario text with the turn in it.
    c.quitTurn = -1;
    Race& d = AddRace(game, "Delta");
    d.isOut = true;
    d.quitTurn = 7;
    // Living races appear in list order, not by score: Alpha with 12.5 + 3 = 15.5 stands before
    // Beta with 20.
    EXPECT_EQ(TournamentsReport(game),
              "\n\t\tTournaments report\n\n"
              "Alpha : total score 15.5 (by win 12.5 and by punish 3)\n"
              "Beta : total score 20 (by win 20 and by punish 0)\n"
              "\n\t\tDead races\n\n"
              "Gamma_RIP : wiped by games rules.\n"
              "Delta_RIP : wiped by scenario at 7 turn.\n");
    game.Races[2].isOut = game.Races[3].isOut = false;
    EXPECT_EQ(TournamentsReport(game).find("Dead races"), std::string::npos);
}

TEST(UniverseDrawTest, NoDrawEarlyOrAfterTimeDeformation) {
    // Each of the first three cases differs from the last in one condition: the turn, the option
    // or the previous event.
    struct Case {
        std::string options;
        int turn, previous;
        bool drawn;
    } cases[] = {{"v", 4, 14, false}, {"", 10, 14, false}, {"v", 10, 9, false}, {"v", 10, 14, true}};
    for (const auto& c : cases) {
        Game game;
        game.Options = c.options;
        game.Turn = c.turn;
        game.Random.Seed(1);
        // With this seed the first draw below 3 is 1 (events are drawn).
        rand250 probe(1);
        // The probe is a generator of its own, so looking at its first number does not advance the
        // game's sequence.
        ASSERT_EQ(ServerNextBelow(probe, 3), 1u);
        game.UnfavourableEvent = c.previous;
        game.FavourableEvent = 2;
        DrawUniverseEvents(game);
        // The pair 14 and 6 is what remains when nothing is drawn. The favourable event starts at
        // 2, so even an undrawn turn has to write it.
        EXPECT_EQ(game.UnfavourableEvent != 14 || game.FavourableEvent != 6, c.drawn) << c.options << c.turn;
        if (!c.drawn) {
            EXPECT_EQ(game.UnfavourableEvent, 14);
            EXPECT_EQ(game.FavourableEvent, 6);
        }
    }
}

TEST(UniverseDrawTest, LuckAlternatesByIndustry) {
    Game game;
    const double industries[] = {10, 40, 20, 30};
    for (int i = 0; i < 4; ++i) AddRace(game, "R" + std::to_string(i)).totalIndustry = industries[i];
    std::multimap<double, Race*> byIndustry;
    // Stores pointers to the races, keyed and therefore sorted by industry. No race may be added
    // to the game while the map is in use.
    RaceByIndustry collect(byIndustry);
    for (Race& r : game.Races) collect(r);
    // One object must see the races in sequence, because it remembers between calls whether the
    // last one was favoured.
    LuckAlternator alternate;
    for (auto& entry : byIndustry) alternate(*entry.second);
    // In the order of industry 10, 20, 30, 40: not favoured, favoured, not, favoured.
    EXPECT_FALSE(game.Races[0].favoured);
    EXPECT_TRUE(game.Races[2].favoured);
    EXPECT_FALSE(game.Races[3].favoured);
    EXPECT_TRUE(game.Races[1].favoured);
}

TEST(FunctorTest, VotesDefenceSizesAndShipTypes) {
    Game game;
    game.Size = 100;
    Race& a = AddRace(game, "A");
    Race& b = AddRace(game, "B");
    AddRace(game, "C");
    for (Race& r : game.Races) r.totalPopulation = 1000 * (r.number + 1);
    game.Races[1].voteFor = 0;
    game.Races[2].voteFor = 0;
    // Only last turn's relations decide here: B still counts although the current relation of race
    // 0 to it is 0.
    game.Races[0].previousRelations = {1, 1, 0};
    VoteCounter counter(game, 0);
    for (const Race& r : game.Races) counter(r);
    EXPECT_DOUBLE_EQ(counter.Sum(), 1 + 2);  // itself and B; C was at war last turn
    // Populations of 1000, 2000 and 3000 weigh 1, 2 and 3 votes, 6 in total.
    EXPECT_DOUBLE_EQ(game.GetTotalVotes(), 6);

    AddPlanet(game, "Small", 0, 0, 0, 10);
    AddPlanet(game, "Big", 5, 5, 0, 50);
    PlanetSizeLess less(game.Races[0]);
    EXPECT_TRUE(less(0, 1));
    EXPECT_FALSE(less(1, 0));
    EXPECT_FALSE(less(0, 0));

    int hull = AddShipType(game.Races[0], "Hull", 20, 0, 0, 10, 0);  // mass 30, defence 10
    Group& upgrading = AddGroupAt(game.Races[0], hull, 1, 0);
    upgrading.shields = 0.5;  // defence 0, but being upgraded
    upgrading.state = Upgrade;
    // Starts from a minimum of 99. The group under upgrade is skipped, so First stays true and the
    // 99 stands.
    MinDefenceFinder none(0, 99);
    none(upgrading);
    EXPECT_TRUE(none.First());
    EXPECT_EQ(none.Minimum(), 99);
    // May move the groups in memory, so the reference to the upgrading group is not used from here
    // on.
    AddGroupAt(game.Races[0], hull, 1, 0);
    MinDefenceFinder finder(0);
    for (const Group& g : game.Races[0].groups) finder(g);
    EXPECT_DOUBLE_EQ(finder.Minimum(), 10);

    game.Races[0].shipTypes[hull].MarkRetired();
    ShipTypeUnmark unmark(game.Races[0]);
    // A group that uses a retired type brings the type back into use.
    for (const Group& g : game.Races[0].groups) unmark(g);
    EXPECT_TRUE(game.Races[0].shipTypes[hull].IsActive());
    // The race has no type 5: the replacer rewrites the number without looking the type up.
    GroupShipTypeReplacer replace(hull, 5);
    for (Group& g : game.Races[0].groups) replace(g);
    EXPECT_EQ(game.Races[0].groups[1].shipType, 5);
    (void)a;
    (void)b;
}

TEST(FunctorTest, SmallHelpers) {
    EXPECT_EQ(RoleLetter(6), "S");
    EXPECT_EQ(RoleLetter(7), "R");
    EXPECT_EQ(RoleLetter(0), "");
    Game game;
    AddPlanet(game, "P", 0, 0);
    game.Planets[0].bombings.resize(2);
    PlanetBattleReset(3)(game.Planets[0]);
    EXPECT_EQ(game.Planets[0].battleShipTypes.size(), 3u);
    EXPECT_TRUE(game.Planets[0].bombings.empty());
    int calls = 0;
    // The callback returns true only for round 2 with the folder unchanged, so a true result from
    // the step proves that both arguments arrived and that the answer was passed on.
    BattleRoundStep step(2, u"data/", [&](Planet&, int round, const std::u16string& folder) {
        ++calls;
        return round == 2 && folder == u"data/";
    });
    EXPECT_TRUE(step(game.Planets[0]));
    EXPECT_EQ(game.Planets[0].battleInRound2, 1);
    EXPECT_EQ(calls, 1);
    Race& r = AddRace(game, "R");
    // The one planet was added without an owner, so this race has none and the role is taken.
    r.SetRoleIfNoPlanets("Ghost");
    EXPECT_EQ(r.roleMode, "Ghost");
}

TEST(FunctorTest, GroupsByDestinationKeepGroupOrderWithinEachDestination) {
    struct Case {
        const char* name;
        int32_t planetCount;
        std::vector<int32_t> destinations;  // of groups 0, 1, ...; a negative entry -d is d with no ships
        std::vector<int32_t> expected;      // group numbers in the sorted order
    };
    // In the first case planet 0 is the target of groups 1 and 4, planet 3 of groups 0, 2 and 5,
    // and planet 9 of group 3, which gives 1, 4, 0, 2, 5, 3. With 4 planets, destination 70 is off
    // the map and sorts behind 1, 2 and 3.
    const Case cases[] = {
        {"on the map", 10, {3, 0, 3, 9, 0, 3}, {1, 4, 0, 2, 5, 3}},
        {"empty groups left out", 10, {3, -3, 3, -9, 9}, {0, 2, 4}},
        {"numbers off the map sorted as well", 4, {3, 70, 3, 1, 70, 2, 1}, {3, 6, 5, 0, 2, 1, 4}},
        {"no planets", 0, {5, 2, 5}, {1, 0, 2}},
        {"no groups with ships", 4, {-1, -2}, {}},
    };
    for (const Case& c : cases) {
        std::vector<Group> groups(c.destinations.size());
        for (size_t i = 0; i < groups.size(); ++i) {
            groups[i].number = static_cast<int32_t>(i);
            // Zero has no negative, so a group without ships cannot be given destination 0 in this
            // table.
            groups[i].destination = c.destinations[i] < 0 ? -c.destinations[i] : c.destinations[i];
            groups[i].ships = c.destinations[i] < 0 ? 0 : 1;
        }
        const GroupsByDestination sorted(groups, c.planetCount);
        std::vector<int32_t> got;
        for (const Group* g : sorted.Sorted()) got.push_back(g->number);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

}  // namespace
