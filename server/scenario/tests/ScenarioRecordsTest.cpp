/*
 * Checks how single records (races, planets, groups and heroes) are stored and read back. Full
 * round trips go through a scratch file, while the cases about words, missing keys and repeated
 * names fill a tree in memory and call Load on it, which allows input that Save would not produce.
 * Some tests write a key again and reload the same object, so their steps depend on the order they
 * stand in.
 */
#include <gtest/gtest.h>

#include "server/scenario/Scenario.h"
#include "server/scenario/ScenarioRecords.h"
#include "server/scenario/tests/TestUtil.h"

using namespace SCENARIO;
using Race = CScenario::Race;
using scenario_test::MemoryTree;
using scenario_test::MessageOf;
using scenario_test::RoundTripThroughFile;
using scenario_test::ScratchDir;

namespace {

// Drive, weapons, shields and cargo get four different values, so two fields swapped between Save
// and Load would show up in the comparison.
Race SampleRace() {
    Race race;
    race.drive = 1.5;
    race.weapons = 2;
    race.shields = 2.5;
    race.cargo = 3;
    race.X = 10;  // position and team are not part of the stored form
    race.Y = 20;
    race.team = 4;
    race.id = 1;
    race.type = 1;
    race.name = "Zorg";
    race.address = "zorg@example.org";
    race.teamname = "Reds";
    race.password = "secret";
    race.archive = "zip";
    race.codepage = "KOI8";
    race.role_state = "president";
    race.sciences["Speed"] = {5, 1, 0, 0};
    race.sciences["Armour"] = {0, 0, 4, 1};
    race.shiptypes["Drone"] = {1, 0, 0, 0, 0};
    // The order is drive, weapons, shields, cargo, arm: this design has drive 10, weapons 5,
    // shields 8, no cargo and an arm of 3.
    race.shiptypes["Cruiser"] = {10, 5, 8, 0, 3};
    Race::HeroesType heroType;
    heroType.drive = 2;
    heroType.weapons = 1;
    heroType.arm = 1;
    heroType.kind = 2;
    // Factors multiply and addends add, so 1 and 0 are the neutral values. Friends get only a
    // factor and enemies only an addend, which keeps the four parts distinguishable after loading.
    heroType.to_friends.factors = {1.1, 1, 1, 1};
    heroType.to_enemies.addends = {0, -0.5, 0, 0};
    race.heroestypes["Hercules"] = heroType;
    Race::Group group;
    group.name = "Cruiser";
    group.num = 3;
    group.cargo_weight = 0;
    group.cargo_type = 3;
    group.location = 2;
    group.drive = 2;
    group.weapons = 1.5;
    group.shields = 1;
    group.cargo = 0;
    race.groups.push_back(group);
    // The list holds its own copy of the first group, so the variable can be reused. Cargo weight,
    // cargo type and location carry over from the Cruiser group.
    group.name = "Drone";
    group.num = 10;
    group.drive = 1;
    group.weapons = group.shields = group.cargo = 0;
    race.groups.push_back(group);
    Race::Hero hero;
    hero.name = "Hercules";
    hero.num = 1;
    hero.kind = 3;
    hero.cargo_type = 2;
    hero.cargo_weight = 1.25;
    hero.to_friends.addends = {0.5, 0, 0, 0};
    race.heroes.push_back(hero);
    return race;
}

}  // namespace

TEST(ScenarioRecords, RaceRoundTripsEveryStoredField) {
    ScratchDir dir;
    Race race = SampleRace();
    Race back = RoundTripThroughFile(race, dir / "race.scn");
    EXPECT_TRUE(back.SameStoredFields(race));
    // The sample had 10, 20 and 4 here; the loaded race shows the values of a race that never had
    // them set.
    EXPECT_EQ(back.X, 0);
    EXPECT_EQ(back.Y, 0);
    EXPECT_EQ(back.team, -1);
    ASSERT_EQ(back.heroes.size(), 1u);
    EXPECT_EQ(back.heroes[0].to_friends.addends.drive, 0.5);
    // Indexing a map adds a default entry for a missing name. If the heroes type were lost, the
    // addend would be 0 and this line would still fail.
    EXPECT_EQ(back.heroestypes["Hercules"].to_enemies.addends.weapons, -0.5);
}

TEST(ScenarioRecords, PlanetRoundTripsEveryField) {
    ScratchDir dir;
    CScenario::Planet planet;
    planet.X = 1.5;
    planet.Y = 2.5;
    planet.res = 3;
    planet.size = 1000;
    planet.pop = 900;
    planet.ind = 800;
    planet.L = 12;
    planet.mat = 5;
    planet.cap = 6;
    planet.col = 7;
    planet.owner = 2;
    planet.idx3 = 1;
    planet.prod_type = 3;
    // Letters outside ASCII make sure that wide text survives the file.
    planet.name = u"\u0417\u0435\u043C\u043B\u044F";
    planet.prod_name = u"Cruiser";
    EXPECT_EQ(RoundTripThroughFile(planet, dir / "planet.scn"), planet);
}

TEST(ScenarioRecords, NewRecordsHaveTheirDefaults) {
    Race race;
    EXPECT_EQ(race.drive, 1);
    EXPECT_EQ(race.cargo, 1);
    EXPECT_EQ(race.type, 0);
    EXPECT_EQ(race.team, -1);
    // Type 0 alone marks the slot as empty; a default race therefore counts as one that a player
    // can take.
    EXPECT_TRUE(race.IsEmptySlot());
    Race::Group group;
    EXPECT_EQ(group.cargo_type, 3);
    EXPECT_EQ(group.shields, 1);
    CScenario::Planet planet;
    EXPECT_EQ(planet.res, 1);
    EXPECT_EQ(planet.size, 1);
    EXPECT_EQ(planet.owner, -1);
    EXPECT_EQ(planet.prod_type, 1);
    Race::HeroesType heroType;
    EXPECT_EQ(heroType.to_friends.factors, CScenario::TechLevel(1, 1, 1, 1));
    EXPECT_EQ(heroType.to_friends.addends, CScenario::TechLevel(0, 0, 0, 0));
}

TEST(ScenarioRecords, RaceTypeWordsIgnoreCase) {
    struct Case {
        std::string word;
        int type;  // -1: refused
    } cases[] = {{"player", 2}, {"PLAYER", 2}, {"Bot", 1}, {"emptySlot", 0}, {"human", -1}, {"", -1}, {"bots", -1}};
    for (const auto& c : cases) {
        auto tree = MemoryTree();
        tree->WriteString(u"type", c.word);
        Race race;
        // The message tells how far Load got. "Invalid race type." means the word was refused,
        // while the later error about the missing node proves that the word had passed.
        std::string message = MessageOf([&] { race.Load(*tree); });
        // A bare race node has no "sciences" node: the structured storage then raises "Invalid pointer.".
        if (c.type < 0) {
            EXPECT_EQ(message, "Invalid race type.") << c.word;
        } else {
            EXPECT_EQ(message, "Invalid pointer.") << c.word;
            // The type is assigned before the exception, so a race whose Load failed can be partly
            // filled: "Bot" leaves 1 here.
            EXPECT_EQ(race.type, c.type) << c.word;
        }
    }
}

TEST(ScenarioRecords, MissingRoleStateLeavesTheFieldAndSavingWritesItEmpty) {
    auto tree = MemoryTree();
    Race race;
    race.type = 2;
    race.Save(*tree);
    // Imitates a stored race in which the key was never written.
    tree->Root()->narrowTexts.erase(u"role_state");
    Race back;
    // A preset value tells an untouched field from one that was overwritten with an empty text.
    back.role_state = "kept";
    back.Load(*tree);
    EXPECT_EQ(back.role_state, "kept");
    auto saved = MemoryTree();
    race.Save(*saved);
    EXPECT_TRUE(saved->HasKey(u"role_state"));
}

TEST(ScenarioRecords, CodedWordsOfGroupsPlanetsAndHeroes) {
    auto tree = MemoryTree();
    Race::Group group;
    // The tree keeps narrow and wide texts in separate maps, hence std::string for cargo_type but
    // std::u16string for prod_type and the hero's type.
    tree->WriteString(u"cargo_type", std::string("col"));
    group.Load(*tree);
    EXPECT_EQ(group.cargo_type, 2);
    // An unknown cargo word is not an error, unlike an unknown race type: it gives 3, the value a
    // new group has. Since the group held 2 just before, Load must have set it.
    tree->WriteString(u"cargo_type", std::string("gold"));
    group.Load(*tree);
    EXPECT_EQ(group.cargo_type, 3);

    CScenario::Planet planet;
    tree->WriteString(u"prod_type", std::u16string(u"ship"));
    planet.Load(*tree);
    EXPECT_EQ(planet.prod_type, 1);  // production words match exactly
    tree->WriteString(u"prod_type", std::u16string(u"SHIP"));
    planet.Load(*tree);
    EXPECT_EQ(planet.prod_type, 3);

    Race::Hero hero;
    tree->WriteString(u"type", std::u16string(u"Immortal"));
    hero.Load(*tree);
    EXPECT_EQ(hero.kind, 0);
    // Hero words match exactly as well: the capital letter above gave 0, this spelling gives 1.
    tree->WriteString(u"type", std::u16string(u"immortal"));
    hero.Load(*tree);
    EXPECT_EQ(hero.kind, 1);
    EXPECT_EQ(hero.to_friends, Race::TechModifier{});  // no modifier nodes: neutral
}

TEST(ScenarioRecords, RepeatedScienceNameKeepsTheLaterValues) {
    auto tree = MemoryTree();
    tree->WriteString(u"type", std::string("player"));
    {
        auto sciences = tree->AddChild(u"sciences", true);
        // Two nodes share one name and set only the drive. The second one, 7.0, must replace 2.0
        // and not add an entry.
        for (double drive : {2.0, 7.0}) {
            auto item = sciences->AddChild(u"science", true);
            item->WriteString(u"name", std::string("Warp"));
            item->WriteReal(u"drive", drive);
        }
    }
    // Load raises "Invalid pointer." when a required node is missing, so these two have to exist
    // even though they stay empty.
    tree->AddChild(u"shiptypes", true);
    tree->AddChild(u"groups", true);
    Race race;
    race.Load(*tree);
    ASSERT_EQ(race.sciences.size(), 1u);
    EXPECT_EQ(race.sciences["Warp"].drive, 7.0);
    EXPECT_EQ(race.sciences["Warp"].weapons, 1.0);  // a new science starts at 1, 1, 1, 1
}

TEST(ScenarioRecords, RaceMatchComparesNameAndJoinedPassword) {
    Race race;
    race.name = "Zorg";
    race.password = "pw";
    EXPECT_TRUE(CScenario::RaceMatch("Zorg")(race));
    EXPECT_FALSE(CScenario::RaceMatch("zorg")(race));
    EXPECT_TRUE(CScenario::RaceMatch("Zorg", "Zorg_pw")(race));
    // The matcher knows only the joined form. Accepting a bare password, as RegisterPlayer does,
    // takes a step beyond this comparison.
    EXPECT_FALSE(CScenario::RaceMatch("Zorg", "pw")(race));
}
