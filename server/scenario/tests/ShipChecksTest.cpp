/*
 * Checks the rules for ship designs, groups, heroes and team members, and the conversion of
 * designs into kernel ship types. The checks report a problem by throwing, so the tests compare
 * the exact message, with "(no exception)" for accepted input. Where the input breaks two rules at
 * once, the expected message also fixes which rule is tested first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "server/scenario/KernelShipTypes.h"
#include "server/scenario/Scenario.h"
#include "server/scenario/tests/TestUtil.h"

using namespace SCENARIO;
using Race = CScenario::Race;
using scenario_test::MessageOf;

// Each of drive, weapons, shields and cargo must be 0 or at least 1, so 0.5 and 0.99 are refused
// and 1 passes. Weapons and arm belong together: weapons 1 with arm 0 fails. A design of zeros
// satisfies both rules and is stopped by its zero mass.
TEST(ShipChecks, DesignCases) {
    struct Case {
        Race::ShipType design;
        std::string expected;  // empty: accepted
    } cases[] = {
        {{1, 0.5, 0, 0, 2}, "Shiptype \"T\" has got an incorrect design of weapons module."},
        {{1, 1, 0, 0, 0}, "Shiptype \"T\" has got an incorrect design of weapons module."},
        {{1, 0, 0, 0, 0}, ""},
        {{0.5, 0, 0, 0, 0}, "Shiptype \"T\" has got an incorrect design."},
        {{0, 0, 0, 0, 0}, "Shiptype \"T\" has got zero mass."},
        {{1, 1, 1, 1, 1}, ""},
        {{0, 0, 0, 0.99, 0}, "Shiptype \"T\" has got an incorrect design."},
        // Negative parts would give negative speeds and defences.
        {{3, 0, -1, 0, 0}, "Shiptype \"T\" has got an incorrect design."},
        {{1, 2, 0, 0, -1}, "Shiptype \"T\" has got an incorrect design of weapons module."},
        {{1, 0, 0, std::nan(""), 0}, "Shiptype \"T\" has got an incorrect design."},
    };
    for (const auto& c : cases) {
        // NaN compares false with every number, so a test such as "part < 1" alone would let it
        // through. The last case demands that it is refused.
        std::string message = MessageOf([&] { CheckShipTypeDesign(c.design, "T"); });
        EXPECT_EQ(message, c.expected.empty() ? "(no exception)" : c.expected)
            << c.design.drive << " " << c.design.weapons << " " << c.design.shields << " " << c.design.cargo << " "
            << c.design.arm;
    }
}

// A level must be 0 where the design lacks the part and above 0 where it has it. Freighter has no
// shields, so a shields level of 0.5 is refused; Fast has a drive, so a drive level of 0 is
// refused too.
TEST(ShipChecks, GroupCases) {
    std::map<std::string, Race::ShipType> types = {
        {"Freighter", {1, 0, 0, 1, 0}},  // drive and cargo
        {"Fast", {3, 0, 0, 0, 0}},
        {"Box", {0, 0, 0, 2, 0}},
    };
    struct Case {
        std::string name;
        CScenario::TechLevel levels;
        int num;
        double cargo;
        std::string expected;
    } cases[] = {
        {"Freighter", {1, 0, 0, 1}, 10, 0, ""},
        {"Freighter",
         {1, 0, 0.5, 1},
         10,
         0,
         "One group of ship type \"Freighter\" has got an invalid shields definition."},
        {"Fast", {0, 0, 0, 0}, 1, 0, "One group of ship type \"Fast\" has got an invalid drives definition."},
        {"Box", {0, 0, 0, 0}, 1, 0, "One group of ship type \"Box\" has got an invalid cargos definition."},
        {"Ghost", {1, 1, 1, 1}, 1, 0, "\"Ghost\" ships type is not defined."},
        {"freighter", {1, 1, 1, 1}, 1, 0, "\"freighter\" ships type is not defined."},
        {"Freighter",
         {1, -1, 0, 1},
         1,
         0,
         "One group of ship type \"Freighter\" has got an invalid weapons definition."},
        {"Freighter", {1, 0, 0, 1}, -5, 0, "One group of ship type \"Freighter\" has got an invalid number of ships."},
        {"Freighter", {1, 0, 0, 1}, 5, -2, "One group of ship type \"Freighter\" has got an invalid cargo."},
    };
    for (const auto& c : cases) {
        Race::Group group;
        group.name = c.name;
        // Assigns only the TechLevel base of the group, which leaves its name, number and cargo
        // alone.
        static_cast<CScenario::TechLevel&>(group) = c.levels;
        group.num = c.num;
        group.cargo_weight = c.cargo;
        EXPECT_EQ(MessageOf([&] { group.CheckShipType(types); }), c.expected.empty() ? "(no exception)" : c.expected)
            << c.name;
    }
}

// Levels of 0 match parts of 0, so the part rules pass and only the mass is left to complain
// about. CheckShipTypeDesign would refuse this design, but CheckShipType takes the map as it is.
TEST(ShipChecks, MassOfZeroLevelsIsCheckedAfterTheParts) {
    std::map<std::string, Race::ShipType> types = {{"Zero", {0, 0, 0, 0, 0}}};
    Race::Group group;
    group.name = "Zero";
    static_cast<CScenario::TechLevel&>(group) = {0, 0, 0, 0};
    EXPECT_EQ(MessageOf([&] { group.CheckShipType(types); }),
              "One group of ship type \"Zero\" has got an invalid mass.");
}

TEST(ShipChecks, HeroNeedsAHeroesTypeNotAShipType) {
    Race race;
    race.name = "R";
    race.shiptypes["Scout"] = {1, 0, 0, 0, 0};
    race.heroestypes["Titan"] = {};
    Race::Hero hero;
    // Scout is defined, but as a ship type. The hero is looked up among the heroes types only, so
    // the name counts as unknown.
    hero.name = "Scout";
    race.heroes.push_back(hero);
    EXPECT_EQ(MessageOf([&] { CheckRaceGroups(race); }), "\"Scout\" heroes type is not defined.");
    race.heroes[0].name = "Titan";
    EXPECT_EQ(MessageOf([&] { CheckRaceGroups(race); }), "(no exception)");
    race.heroes[0].num = -1;
    EXPECT_EQ(MessageOf([&] { CheckRaceGroups(race); }),
              "One hero of heroes type \"Titan\" has got an invalid number of ships.");
}

TEST(ShipChecks, IntersectionIsRefusedBeforeAnyGroup) {
    Race race;
    race.name = "Blue";
    race.shiptypes["Same"] = {1, 0, 0, 0, 0};
    race.heroestypes["Same"] = {};
    Race::Group bad;
    // A second defect on purpose: the group has no ship type. The shared name "Same" must be
    // reported first, and this error appears only once that name is gone.
    bad.name = "Unknown";
    race.groups.push_back(bad);
    EXPECT_EQ(MessageOf([&] { CheckRaceGroups(race); }),
              "Heroes types and ships types lists have got an intersection for the race with name \"Blue\".");
    race.heroestypes.clear();
    race.heroestypes["same"] = {};  // case matters
    EXPECT_EQ(MessageOf([&] { CheckRaceGroups(race); }), "\"Unknown\" ships type is not defined.");
}

TEST(ShipChecks, NegativeHeroesTypeDesignIsRefused) {
    Race race;
    Race::HeroesType type;
    type.shields = -3;
    race.heroestypes["Dark"] = type;
    // The design of a heroes type is covered by CheckShipTypes, not by the group check, and its
    // message starts with "Heroes type".
    EXPECT_EQ(MessageOf([&] { CheckShipTypes(race); }), "Heroes type \"Dark\" has got an incorrect design.");
}

TEST(ShipChecks, ResolveTeamMembers) {
    std::map<std::u16string, int32_t> ids = {{u"A", 0}, {u"B", 1}};
    ScenarioTeam captains;
    captains.AddMember(u"B");
    captains.AddMember(u"A");
    ResolveTeamMembers(captains, ids);
    // A team without a name takes its first member as captain. B was added first and has id 1, so
    // the captain is 1, and A follows as members[1] with id 0.
    EXPECT_EQ(captains.captain, 1);
    EXPECT_EQ(captains.members[1].first, 0);

    ScenarioTeam named;
    named.name = u"Reds";
    named.AddMember(u"A");
    ResolveTeamMembers(named, ids);
    // A team with a name gets no captain, even though its member was resolved.
    EXPECT_EQ(named.captain, -1);

    ScenarioTeam empty;
    ResolveTeamMembers(empty, ids);
    // With no first member to choose, the captain stays at -1 and nothing is thrown.
    EXPECT_EQ(empty.captain, -1);

    ScenarioTeam unknown;
    unknown.AddMember(u"C");
    EXPECT_EQ(MessageOf([&] { ResolveTeamMembers(unknown, ids); }), "Unresolved race name\"C\"");
}

TEST(ShipChecks, KernelShipTypesFromDesigns) {
    Race::ShipType design{2, 1, 3, 4, 5};
    auto ordinary = ToKernelShipType("Cruiser", design);
    EXPECT_EQ(ordinary.name, "Cruiser");
    EXPECT_EQ(ordinary.drive, 2);
    EXPECT_EQ(ordinary.weapons, 1);
    EXPECT_EQ(ordinary.shields, 3);
    EXPECT_EQ(ordinary.cargo, 4);
    EXPECT_EQ(ordinary.armament, 5);
    EXPECT_EQ(ordinary.heroDesign, 0);
    EXPECT_EQ(ordinary.heroKind, 0);
    // An ordinary ship carries a neutral modifier, so code that reads the kernel type finds valid
    // factors for it too.
    EXPECT_EQ(ordinary.friendsModifier.multiplier.drive, 1.0);

    Race::HeroesType hero;
    hero.drive = 3;
    hero.kind = 4;
    hero.to_friends.factors.weapons = 1.5;
    hero.to_enemies.addends.shields = -2;
    // Passing a HeroesType is what sets heroDesign to 1 and hands over the kind. Factors become
    // the multiplier and addends the addend, separately for friends and enemies.
    auto predefined = ToKernelShipType("Titan", hero);
    EXPECT_EQ(predefined.heroDesign, 1);
    EXPECT_EQ(predefined.heroKind, 4);
    EXPECT_EQ(predefined.locked, 0);
    EXPECT_EQ(predefined.deleted, 0);
    EXPECT_EQ(predefined.friendsModifier.multiplier.weapons, 1.5);
    EXPECT_EQ(predefined.enemiesModifier.addend.shields, -2);
}
