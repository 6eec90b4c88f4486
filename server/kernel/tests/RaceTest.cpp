/*
 * Checks the race record in two forms, the binary game database and the key and value text used
 * for updates, and then the map geometry, planet visibility and small lookups of a race. The
 * binary tests fill a race, write it with GameDbWriter and read it into a second game, whose
 * FormatVersion must match because it decides which fields are present. The text tests start from
 * four races that trust and relate to one another, since one update can change several of them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "KernelFixture.h"

using namespace kerneltest;

namespace {

// A race with every stored field away from its default.
void FillRace(Race& r) {
    // The values differ from the defaults so that a field skipped by Write or Read shows up as a
    // mismatch. Lists such as relations hold one entry per race, so this suits a game of two
    // races; a test with another count must replace them.
    r.drive = 2.5;
    r.weapons = 1.25;
    r.shields = 3;
    r.cargo = 1.5;
    r.x = 12.5;
    r.y = 7.25;
    r.isOut = true;
    r.address = "addr";
    r.pack = "zip";
    r.codepage = "KOI8";
    r.descriptionFlag = 1;
    r.descriptionId = 9;
    r.voteFor = 1;
    r.ordersThisTurn = 3;
    r.privateMessagesThisTurn = 4;
    r.wallMessagesThisTurn = 5;
    r.hypercastsThisTurn = 6;
    r.spareCounter = 7;
    r.queryReportsThisTurn = 8;
    r.votes = 1.5;
    r.totalPopulation = 1000;
    r.totalIndustry = 500;
    r.favoured = true;
    r.flameLimit = 2;
    r.trust = {1};
    r.ordersTime = 1700000000123LL;
    r.hatred = {1};
    r.captainOf = {0, 1};
    r.punishment = 12;
    r.ready = true;
    r.isBot = true;
    r.lastReportTurn = 4;
    r.aiConfig = 2;
    r.origin = PointT<double>(3, 4);
    r.homePlanet = 1;
    r.sleepTime = 2;
    r.ownedPlanets = {0, 1};
    r.relations = {1, 0};
    // Differs from relations on purpose, so a reader that falls back to relations can be told from
    // one that loads this list.
    r.previousRelations = {1, 1};
    r.bombedPlanets = {1};
    r.battlesRound1 = {0};
    r.battlesRound2 = {1};
    r.spareList = {5, 6};
    AddShipType(r, "Fighter", 1, 1, 2, 1, 0);
    r.sciences.emplace_back("Move1", 0.25, 0.25, 0.25, 0.25);
    Group& g = AddGroupAt(r, 0, 5, 0);
    // Matches the name of the fleet added below, which ties the group to it.
    g.fleetName = "F";
    g.isHero = 1;
    g.heroKind = 2;
    g.initialShips = 5;
    g.cargoLoad = 1.5;
    g.distanceLeft = 2.25;
    Fleet f;
    f.name = "F";
    f.owner = r.number;
    f.number = 0;
    f.origin = 0;
    f.destination = 1;
    f.distanceLeft = 2.25;
    r.fleets.push_back(f);
    r.quitTurn = 3;
    r.winScore = 5;
    r.punishScore = -2;
    r.team = 0;
    r.karma = -4;
    r.experience = 6;
    r.roleMode = "knight";
}

// Compares a race that was read (a) with the one that was written (b). Fields whose presence
// depends on the layout are left to the caller, apart from isHero. The function must return void
// because the ASSERT macros leave it with a plain return.
void ExpectSameStored(const Race& a, const Race& b, int version) {
    EXPECT_TRUE(a.SameValues(b));
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.isOut, b.isOut);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.password, b.password);
    EXPECT_EQ(a.address, b.address);
    EXPECT_EQ(a.idText, b.idText);
    EXPECT_EQ(a.pack, b.pack);
    EXPECT_EQ(a.codepage, b.codepage);
    EXPECT_EQ(a.descriptionFlag, b.descriptionFlag);
    EXPECT_EQ(a.descriptionId, b.descriptionId);
    EXPECT_EQ(a.voteFor, b.voteFor);
    EXPECT_EQ(a.number, b.number);
    EXPECT_EQ(a.queryReportsThisTurn, b.queryReportsThisTurn);
    EXPECT_EQ(a.totalIndustry, b.totalIndustry);
    EXPECT_EQ(a.favoured, b.favoured);
    EXPECT_EQ(a.flameLimit, b.flameLimit);
    EXPECT_EQ(a.trust, b.trust);
    EXPECT_EQ(a.ordersTime, b.ordersTime);
    EXPECT_EQ(a.hatred, b.hatred);
    EXPECT_EQ(a.captainOf, b.captainOf);
    EXPECT_EQ(a.ready, b.ready);
    EXPECT_EQ(a.isBot, b.isBot);
    EXPECT_EQ(a.aiConfig, b.aiConfig);
    EXPECT_EQ(a.origin.x, b.origin.x);
    EXPECT_EQ(a.homePlanet, b.homePlanet);
    EXPECT_EQ(a.ownedPlanets, b.ownedPlanets);
    EXPECT_EQ(a.relations, b.relations);
    EXPECT_EQ(a.battlesRound2, b.battlesRound2);
    EXPECT_EQ(a.spareList, b.spareList);
    // Sizes are asserted before an element is used, since indexing an empty list after a failed
    // read would crash the test program.
    ASSERT_EQ(a.shipTypes.size(), b.shipTypes.size());
    EXPECT_EQ(a.shipTypes[0].name, b.shipTypes[0].name);
    ASSERT_EQ(a.sciences.size(), b.sciences.size());
    EXPECT_EQ(a.sciences[0].name, b.sciences[0].name);
    EXPECT_TRUE(a.sciences[0].SameValues(b.sciences[0]));
    ASSERT_EQ(a.groups.size(), b.groups.size());
    EXPECT_EQ(a.groups[0].fleetName, b.groups[0].fleetName);
    EXPECT_EQ(a.groups[0].cargoLoad, b.groups[0].cargoLoad);
    // Layouts before 28 do not store the flag, so a group read from them has 0 even though 1 was
    // set.
    EXPECT_EQ(a.groups[0].isHero, version >= 28 ? b.groups[0].isHero : 0);
    ASSERT_EQ(a.fleets.size(), b.fleets.size());
    EXPECT_EQ(a.fleets[0].destination, b.fleets[0].destination);
}

// The chosen versions are the points where the record grows: quitTurn and winScore come in by 23,
// team by 25, previousRelations and isHero by 28, and karma, experience and roleMode by 31.
// Version 22 has none of them, so the reader must supply defaults.
TEST(RaceRecordTest, WrittenAndReadBackAtEveryLayout) {
    for (int version : {22, 23, 25, 28, 31}) {
        Game game;
        game.FormatVersion = version;
        AddPlanet(game, "A", 1, 1);
        AddPlanet(game, "B", 2, 2);
        AddRace(game, "Writer");
        AddRace(game, "Other");
        Race& r = game.Races[0];
        FillRace(r);
        GameDbWriter out;
        r.Write(out, game);

        Game target;
        target.FormatVersion = version;
        // The target needs the same number of races as the writer before Read, because the
        // per-race lists depend on it; engagedBy comes back with two zeros.
        target.Races.resize(2);
        GameDbReader in(out.Bytes());
        Race& back = target.Races[0];
        back.Read(in, target);
        // Bytes left over would mean that Write and Read disagree about the layout, and the next
        // record would then start in the wrong place.
        EXPECT_TRUE(in.AtEnd()) << version;
        ExpectSameStored(back, r, version);
        // Read has to link the race and the groups and fleets inside it to the new game, as the
        // links are not part of the data.
        EXPECT_EQ(back.GetParent(), &target);
        EXPECT_EQ(back.groups[0].GetParent(), &target);
        EXPECT_EQ(back.fleets[0].GetParent(), &target);
        EXPECT_EQ(back.engagedBy, std::vector<int32_t>(2, 0));
        EXPECT_EQ(back.quitTurn, version >= 23 ? 3 : -1) << version;
        EXPECT_EQ(back.winScore, version >= 23 ? 5 : 0);
        // The default is -1 because 0 is a real team index. An old record read as 0 would put the
        // race in the first team.
        EXPECT_EQ(back.team, version >= 25 ? 0 : -1);
        // Before 28 the current relations stand in for the previous ones, so {1, 0} comes back
        // where {1, 1} was set.
        EXPECT_EQ(back.previousRelations, version >= 28 ? r.previousRelations : r.relations) << version;
        EXPECT_EQ(back.karma, version >= 31 ? -4 : 0);
        EXPECT_EQ(back.experience, version >= 31 ? 6 : 0);
        EXPECT_EQ(back.roleMode, version >= 31 ? "knight" : "");
        EXPECT_EQ(back.techGain.drive, 0.0);  // never stored
    }
}

TEST(RaceRecordTest, TruncatedOrDamagedRecordsRaise) {
    Game game;
    AddRace(game, "Only");
    FillRace(game.Races[0]);
    // This game has a single race, so the two-entry lists from FillRace are cut to one entry.
    game.Races[0].relations = {1};
    game.Races[0].previousRelations = {1};
    GameDbWriter out;
    game.Races[0].Write(out, game);
    const auto& bytes = out.Bytes();
    // Tries prefixes of 0, 7, 14 bytes and so on, all shorter than the record. The cuts fall
    // inside different fields, and each must end in GameDbError and not in a race that is only
    // half filled.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        Game target;
        target.Races.resize(1);
        GameDbReader in(bytes.data(), cut);
        EXPECT_THROW(target.Races[0].Read(in, target), GameDbError) << cut;
    }
}

// Indices 0 to 3 are Me, X, Y and Z. The relations start at 1 and X votes for Z, which gives the
// hatred test something to overwrite.
class RaceInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"Me", "X", "Y", "Z"}) AddRace(game, name);
        for (Race& r : game.Races)
            for (auto& v : r.relations) v = 1;
        // Copied in a second pass, once the relations have their final values.
        for (Race& r : game.Races) r.previousRelations = r.relations;
        game.Teams = {STeam("Reds")};
        me().team = 0;
        me().trust = {1, 3};
        game.Races[1].trust = {0, 2};
        game.Races[1].voteFor = 3;
    }
    Race& me() { return game.Races[0]; }
    Game game;
};

// Team and race indices are written as names. Sets are walked in index order, so {2, 1} gives "X
// Y" and trust {1, 3} gives "X Z". The total of 19 makes a new or dropped key fail here.
TEST_F(RaceInfoTest, WriteInformationGivesEveryKey) {
    me().captainOf = {2, 1};
    me().drive = 1.5;
    std::map<std::string, std::string> info;
    me().WriteInformation(info);
    EXPECT_EQ(info.at("name"), "Me");
    EXPECT_EQ(info.at("team"), "Reds");
    EXPECT_EQ(info.at("tech_drive"), "1.5");
    EXPECT_EQ(info.at("flamelimit"), "-1");
    EXPECT_EQ(info.at("captain_of"), "X Y");
    EXPECT_EQ(info.at("trust"), "X Z");
    EXPECT_EQ(info.size(), 19u);
}

// A missing key leaves its field alone. A technology level between 0 and 1 is raised to 1, while
// exactly 0 is accepted. A value that is not a finite number is ignored, and the update still
// returns true.
TEST_F(RaceInfoTest, UpdateAppliesOnlyTheKeysItCarries) {
    me().address = "kept@example.org";
    me().weapons = 3;
    EXPECT_TRUE(me().ReadInformation({{"password", "new"}, {"tech_cargo", "0.5"}}));
    EXPECT_EQ(me().password, "new");
    EXPECT_EQ(me().name, "Me");
    EXPECT_EQ(me().address, "kept@example.org");
    EXPECT_EQ(me().weapons, 3.0);
    EXPECT_EQ(me().team, 0);
    EXPECT_EQ(me().cargo, 1.0);  // 0.5 is raised to 1
    EXPECT_TRUE(me().ReadInformation({{"tech_cargo", "0"}}));
    EXPECT_EQ(me().cargo, 0.0);
    EXPECT_TRUE(me().ReadInformation({{"tech_weapon", "nan"}, {"tech_shield", "1e999"}}));
    EXPECT_EQ(me().weapons, 3.0);  // no infinity or NaN reaches a technology
    EXPECT_EQ(me().shields, 1.0);
}

// The check comes before any change: a good address or password in the same update is not applied
// when the other value is refused.
TEST_F(RaceInfoTest, EmptyNameOrPasswordIsRefused) {
    struct Case {
        std::map<std::string, std::string> info;
    } cases[] = {{{{"name", ""}}}, {{{"password", ""}, {"address", "x"}}}, {{{"name", ""}, {"password", "p"}}}};
    for (const auto& c : cases) {
        EXPECT_FALSE(me().ReadInformation(c.info));
        EXPECT_EQ(me().name, "Me");
        EXPECT_EQ(me().password, "Me_pw");
        EXPECT_EQ(me().address, "Me@example.org");
    }
    EXPECT_EQ(game.FindRaceIdByPassword(""), -1);
}

// Unreadable numbers and unknown team names do not make the update fail. "bad" leaves sleepTime at
// 0, and "Blues" matches no team, so Me goes from team 0 to -1.
TEST_F(RaceInfoTest, NumbersAndTeamNames) {
    EXPECT_TRUE(me().ReadInformation({{"punishment", "7"},
                                      {"sleeptime", "bad"},
                                      {"karma", "-3"},
                                      {"team", "Blues"},
                                      {"tech_drive", "2.75"},
                                      {"role_mode", "knight"}}));
    EXPECT_EQ(me().punishment, 7);
    EXPECT_EQ(me().sleepTime, 0);
    EXPECT_EQ(me().karma, -3);
    EXPECT_EQ(me().team, -1);
    EXPECT_EQ(me().drive, 2.75);
    EXPECT_EQ(me().roleMode, "knight");
}

TEST_F(RaceInfoTest, CaptainOfKeepsKnownNames) {
    me().captainOf = {3};
    // Tabs and repeated spaces separate names just as one space does, and unknown names are
    // dropped. The list replaces the old set, so Z disappears.
    EXPECT_TRUE(me().ReadInformation({{"captain_of", "X\tNobody  Y"}}));
    EXPECT_EQ(me().captainOf, (std::set<int32_t>{1, 2}));
    // An empty value for a key that is present clears the set, unlike a missing key.
    EXPECT_TRUE(me().ReadInformation({{"captain_of", ""}}));
    EXPECT_TRUE(me().captainOf.empty());
}

// Me, X and Y form the group, and the update to Me changes all three. Each ends up hating the
// other two, so Y loses its earlier hatred of Z. X's vote for Z goes back to X itself.
TEST_F(RaceInfoTest, HatredMakesTheGroupHateEachOther) {
    game.Races[2].hatred = {3};
    EXPECT_TRUE(me().ReadInformation({{"hatred", "X Y Unknown"}}));
    EXPECT_EQ(game.Races[0].hatred, (std::set<int32_t>{1, 2}));
    EXPECT_EQ(game.Races[1].hatred, (std::set<int32_t>{0, 2}));
    EXPECT_EQ(game.Races[2].hatred, (std::set<int32_t>{0, 1}));
    for (int a : {0, 1, 2}) {
        EXPECT_EQ(game.Races[a].voteFor, a);
        for (int b : {0, 1, 2})
            if (a != b) {
                EXPECT_EQ(game.Races[a].relations[b], 0);
                // The previous turn's relations are cleared too, so the old value of 1 is not left
                // there.
                EXPECT_EQ(game.Races[a].previousRelations[b], 0);
                EXPECT_EQ(game.Races[a].trust.count(b), 0u);
            }
    }
    EXPECT_EQ(game.Races[0].trust, std::set<int32_t>{3});  // trust outside the group stays
    EXPECT_EQ(game.Races[0].relations[3], 1);

    // With no known name there is no group, so nothing is added and Z still votes for itself.
    EXPECT_TRUE(game.Races[3].ReadInformation({{"hatred", "Nobody"}}));
    EXPECT_TRUE(game.Races[3].hatred.empty());
    EXPECT_EQ(game.Races[3].voteFor, 3);
}

// Option S puts the race's origin at the middle of its map and wraps at the edges. For x = 5 and
// origin 90, 5 - 90 + 50 = -35 wraps to 65; for y = 90 and origin 10, 130 wraps to 30. Without S
// the coordinates stay as they are.
TEST(RaceGeometryTest, SuperBlindRelativeCoordinates) {
    Game game;
    game.Size = 100;
    Race& r = AddRace(game, "R");
    r.origin = PointT<double>(90, 10);
    struct Case {
        const char* options;
        double c;
        double relX;
        double relY;
    } cases[] = {{"S", 5, 65, 45}, {"S", 90, 50, 30}, {"", 5, 5, 5}};
    for (const auto& c : cases) {
        game.Options = c.options;
        EXPECT_DOUBLE_EQ(r.ToRelativeX(c.c), c.relX) << c.options << c.c;
        EXPECT_DOUBLE_EQ(r.ToRelativeY(c.c), c.relY);
        // The way back must undo the shift and the wrap exactly.
        EXPECT_DOUBLE_EQ(r.FromRelativeX(r.ToRelativeX(c.c)), c.c);
        EXPECT_DOUBLE_EQ(r.FromRelativeY(r.ToRelativeY(c.c)), c.c);
    }
}

TEST(RaceGeometryTest, NearestPlanetAndDriveRange) {
    Game game;
    game.Size = 100;
    Race& r = AddRace(game, "R");
    r.drive = 1;  // reach 40
    AddPlanet(game, "Far", 50, 50);
    AddPlanet(game, "Target", 0, 0);
    // With no planet of its own, the race gets half the map size as the distance.
    EXPECT_DOUBLE_EQ(r.DistanceToNearestPlanet(PointT<double>(0, 0)), 50);
    EXPECT_FALSE(r.IsWithinDriveRange(1, 1.0));

    game.Planets[0].owner = 0;
    r.ownedPlanets = {0};
    // Wrapped distance sqrt(50^2 + 50^2) is above half the map: the answer is half the map.
    EXPECT_DOUBLE_EQ(r.DistanceToNearestPlanet(PointT<double>(0, 0)), 50);
    // The capped distance of 50 is beyond the reach of 40, so only the group's own distance can
    // decide. 40 is still in range and 41 is not.
    EXPECT_FALSE(r.IsWithinDriveRange(1, 41));
    EXPECT_TRUE(r.IsWithinDriveRange(1, 40));   // measured from the group
    EXPECT_TRUE(r.IsWithinDriveRange(0, 999));  // its own planet
    EXPECT_FALSE(r.IsWithinDriveRange(7, 0));   // no such planet
    AddPlanet(game, "Near", 5, 5, 0);
    // The new planet belongs to the race and lies about 7.1 from the target, within the reach of
    // 40, so the distance from the group no longer matters.
    EXPECT_TRUE(r.IsWithinDriveRange(1, 999));
}

// Under option S planets are numbered from the home planet and wrap around. With 5 planets and
// home 3, planet 1 becomes 1 - 3 + 5 = 3 and planet 2 becomes 4. A planet that R cannot see is
// shown by that number and not by its name.
TEST(RaceGeometryTest, VisiblePlanetNumbersAndNames) {
    Game game;
    for (int i = 0; i < 5; ++i) AddPlanet(game, "P" + std::to_string(i), i, i);
    Race& r = AddRace(game, "R");
    r.homePlanet = 3;
    // Makes planet 1 visible to R; planet 2 gets no such entry and stays hidden.
    game.Planets[1].visibleTo = {1};
    game.Options = "S";
    EXPECT_EQ(r.GetVisiblePlanetNumber(3), 0);
    EXPECT_EQ(r.GetVisiblePlanetNumber(1), 3);
    EXPECT_EQ(r.GetPlanetName(1), "P1");
    EXPECT_EQ(r.GetPlanetName(2), "#4");
    EXPECT_EQ(r.FormatPlanetNumbers(std::set<int>{1, 3}), "#3,#0");
    // "#3" is the shifted number of planet 1, which R sees; it does not mean index 3.
    EXPECT_TRUE(r.SeesPlanetNamed("#3"));
    EXPECT_FALSE(r.SeesPlanetNamed("P2"));
    EXPECT_FALSE(r.SeesPlanet(99));
    game.Completed = true;
    // A completed game reveals everything before the index is looked at, so even 99, which has no
    // planet, counts as seen.
    EXPECT_TRUE(r.SeesPlanet(99));
    game.Options = "";
    EXPECT_EQ(r.GetVisiblePlanetNumber(1), 1);
}

// Names are compared with case, so "A" and "a" are separate designs and "capital" is free while
// "Capital" is reserved. Lookups outside the list give a null pointer, which callers must check.
TEST(RaceBasicsTest, SearchesScoresAndNames) {
    Game game;
    Race& r = AddRace(game, "R");
    AddShipType(r, "A", 1, 0, 0, 0, 0);
    AddShipType(r, "a", 1, 0, 0, 0, 0);
    EXPECT_EQ(r.FindShipType("a"), 1);
    EXPECT_EQ(r.FindShipType("B"), -1);
    EXPECT_EQ(r.GetShipType(5), nullptr);
    EXPECT_EQ(r.GetGroup(-1), nullptr);
    Group g;
    r.AddGroup(g);
    // AddGroup sets the number from the position in the list, so adding the same g again yields 1.
    EXPECT_EQ(r.AddGroup(g).number, 1);
    // Positive amounts go to winScore and negative ones to punishScore, so the two never cancel
    // out: 3 and -2 stay apart, and 0 changes neither.
    r.AddScore(3);
    r.AddScore(-2);
    r.AddScore(0);
    EXPECT_EQ(r.winScore, 3);
    EXPECT_EQ(r.punishScore, -2);
    EXPECT_EQ(r.GetReportName(), "R");
    r.isOut = true;
    EXPECT_EQ(r.GetReportName(), "R_RIP");
    struct Case {
        const char* name;
        bool ok;
    } names[] = {{"Capital", false}, {"Materials", false}, {"MyResearchShip", false}, {"capital", true}, {"X", true}};
    for (const auto& c : names) EXPECT_EQ(Race::IsNotReservedName(c.name), c.ok) << c.name;
}

}  // namespace
