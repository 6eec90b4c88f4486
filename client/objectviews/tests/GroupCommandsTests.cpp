// The groups table's commands without a window: enabling over the marked
// groups, the lines they write themselves, the simulator sides they fill, and
// the fleets and mail recipients of the groups.
#include <gtest/gtest.h>

#include "client/objectviews/GroupCommands.h"
#include "client/records/SimulatorSide.h"
#include "client/turndata/GameDBRegistry.h"

namespace {

using C = CGroupCommands;

// The first number is shared by links of one kind and the second tells them apart, so kOwnRace and
// kOtherRace differ only in the second.
const S_STORAGELINK kOwnRace(1, 1), kOtherRace(1, 2), kOwnPlanet(2, 1), kTypeA(3, 1), kTypeB(3, 2);

// A group of the race "Own" in orbit at its own planet, technologies 1, the
// race at 1 too; a ship type of drive 10, one gun of weapons 2, shields 5, cargo 4.
DROP::S_DROPGROUP Group(int32_t number, int32_t ships = 2) {
    // The base case of the tests: each one changes just the fields it is about. With equal
    // technologies on both sides nothing can be upgraded, and with the planet's owner equal to the
    // race link the group counts as being at home.
    DROP::S_DROPGROUP g;
    g.owner.raceName = u"Own";
    g.owner.raceLink = kOwnRace;
    for (float& t : g.owner.race.tech) t = 1;
    for (float& t : g.group.tech) t = 1;
    g.group.number = number;
    g.group.ships = ships;
    g.group.state = 0;
    g.group.cargo = 3;
    g.shipType.drive = 10;
    g.shipType.armament = 1;
    g.shipType.weapons = 2;
    g.shipType.shields = 5;
    g.shipType.cargo = 4;
    g.shipTypeLink = kTypeA;
    g.planet.state = 2;
    g.planet.owner = kOwnRace;
    g.planetName = u"Home";
    return g;
}

// Cargo is the kind of goods and load the amount; the tests use kind 2 for colonists.
DROP::S_DROPGROUP Loaded(int32_t number, int32_t cargo, float load) {
    DROP::S_DROPGROUP g = Group(number);
    g.group.cargo = cargo;
    g.group.load = load;
    return g;
}

// Only the name changes. The race link and the planet's owner stay those of "Own", so these groups
// test comparisons by name.
DROP::S_DROPGROUP OfRace(const char16_t* race, int32_t number) {
    DROP::S_DROPGROUP g = Group(number);
    g.owner.raceName = race;
    return g;
}

}  // namespace

TEST(GroupCommandLines, UnloadsEndTheirLinesAsTheCommandsDo) {
    // Group 12 is given no load, so neither unload command may write a line for it.
    const std::vector<DROP::S_DROPGROUP> groups = {Loaded(7, 0, 2), Group(12)};
    EXPECT_EQ(C::UnloadLines(groups), u"U 7\r\n");
    EXPECT_EQ(C::UnloadTokenLines(groups), u"U 7 1 0.01\r\n");

    DROP::S_DROPGROUP settlers = Loaded(3, 2, 0.5f);
    settlers.planet.state = 1;
    // Three colonist groups, of which one passes: the second is at a planet of state 2, not the
    // uninhabited state 1, and the third carries 0.005, less than the 0.01 to be unloaded.
    DROP::S_DROPGROUP atHome = Loaded(4, 2, 0.5f);
    DROP::S_DROPGROUP few = Loaded(5, 2, 0.005f);
    few.planet.state = 1;
    EXPECT_EQ(C::UnloadTokenColonistsLines({settlers, atHome, few}), u"U 3 1 0.01\n");
    EXPECT_EQ(C::KillLines({Group(1), Group(2), Group(3)}), u"K 1\nK 2\nK 3\n");
}

TEST(GroupCommandLines, CheapestUpgrade) {
    // Only the drive lags behind the race: it is the one raised.
    DROP::S_DROPGROUP drive = Group(5, 4);
    // The expected level is one step of 0.01 above the group's own: 1.5 gives 1.51, and not the
    // race's 2.0.
    drive.group.tech[0] = 1.5f;
    drive.owner.race.tech[0] = 2.0f;
    // Every block lags: the lightest block with a cost wins (the gun block
    // weighs 2, shields 5, drive 10), and the empty hold costs nothing.
    DROP::S_DROPGROUP all = Group(6, 3);
    for (float& t : all.owner.race.tech) t = 2;
    // Without this the hold would be a candidate too, at weight 4. With it the choice is among 10,
    // 2 and 5, and the guns win at 1.01.
    all.shipType.cargo = 0;
    auto text = C::UpgradeCheapestLines({drive, all}, false, {});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, u"X 5 DRIVE 4 1.51\nX 6 WEAPONS 3 1.01\n");

    // At the race's levels nothing can be raised: the whole upgrade.
    const std::vector<DROP::S_DROPGROUP> level = {Group(1), Group(2), Group(3)};
    // With the question switched off no callback is needed, so an empty one is passed.
    EXPECT_EQ(*C::UpgradeCheapestLines(level, false, {}), u"X 1 ALL\nX 2 ALL\nX 3 ALL\n");
    struct Case {
        std::vector<C::EAnswer> answers;
        std::optional<std::u16string> text;
        int asked;
    } cases[] = {
        {{C::YES}, u"X 1 ALL\nX 2 ALL\nX 3 ALL\n", 1},  // yes once covers the rest
        {{C::NO, C::YES}, u"X 2 ALL\nX 3 ALL\n", 2},
        {{C::NO, C::NO, C::NO}, u"", 3},
        {{C::YES, C::CANCEL}, u"X 1 ALL\nX 2 ALL\nX 3 ALL\n", 1},
        {{C::NO, C::CANCEL}, std::nullopt, 2},  // cancel drops the lines already made
    };
    for (const Case& c : cases) {
        int asked = 0;
        // Answers are handed out in order by the running count, so each case must list at least as
        // many answers as questions get asked. In the case of YES then CANCEL the second answer is
        // not reached, and the count stays at 1.
        const auto result = C::UpgradeCheapestLines(level, true, [&](int32_t) { return c.answers[size_t(asked++)]; });
        // Three times NO gives an empty text, while CANCEL gives no text at all; the optional
        // keeps the two apart.
        EXPECT_EQ(result, c.text);
        EXPECT_EQ(asked, c.asked);
    }
}

// What the map takes to send: the race's own groups at a planet, launched or
// transferred; a rival's group, one in space and one upgrading stay behind.
TEST(GroupCommandLines, TheMapSendsOnlyTheRacesGroupsAtAPlanetOrJustLeft) {
    auto inState = [](int32_t number, int32_t state) {
        DROP::S_DROPGROUP g = Group(number);
        g.group.state = state;
        return g;
    };
    // States 0, 1 and 10 are taken, 2 and 3 are not. Group 6 has state 0 as well, so only its race
    // name keeps it out.
    const std::vector<DROP::S_DROPGROUP> groups = {inState(1, 0), inState(2, 1), inState(3, 10),
                                                   inState(4, 2), inState(5, 3), OfRace(u"Rival", 6)};
    std::vector<int32_t> taken;
    for (const auto& g : CGroupCommands::MovableOnMap(groups, u"Own")) taken.push_back(g.group.number);
    EXPECT_EQ(taken, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(CGroupCommands::MovableOnMap(groups, u"own").empty()) << "race names compare exactly";
}

TEST(GroupCommandEnabling, ConditionsOverTheMarkedGroups) {
    const uint32_t options = GO_OPTIONSREAD;
    // Takes the path of the real commands: the marked groups are first reduced to conditions, and
    // these, with the count and the options, decide what is enabled.
    auto enabled = [&](const std::vector<DROP::S_DROPGROUP>& groups, uint32_t opts = GO_OPTIONSREAD) {
        return C::Enabling(int(groups.size()), C::Conditions(groups, u"Own"), opts);
    };
    auto e = enabled({Group(1)});
    EXPECT_TRUE(e[C::CMD_SEND] && e[C::CMD_DISTRIBUTE_ON_MAP] && e[C::CMD_LOAD] && e[C::CMD_KILL] && e[C::CMD_BREAK]);
    EXPECT_FALSE(e[C::CMD_UNLOAD]) << "nothing aboard";
    EXPECT_FALSE(e[C::CMD_UPGRADE]) << "at the race's levels";
    EXPECT_TRUE(e[C::CMD_UPGRADE_CHEAPEST]);
    EXPECT_FALSE(e[C::CMD_SEND_FLEETS]);

    // One loaded group among the marked ones is enough to enable unloading, while the second group
    // switches off the commands that need exactly one.
    e = enabled({Group(1), Loaded(2, 0, 1)});
    EXPECT_TRUE(e[C::CMD_UNLOAD] && e[C::CMD_UNLOAD_TOKEN]);
    EXPECT_FALSE(e[C::CMD_BREAK] || e[C::CMD_DISTRIBUTE_ON_MAP]) << "one group only";

    // The race's level of a single block rises to 2 while the group stays at 1, and that one gap
    // enables the upgrade.
    DROP::S_DROPGROUP behind = Group(3);
    behind.owner.race.tech[1] = 2;
    EXPECT_TRUE(enabled({behind})[C::CMD_UPGRADE]);

    // The same load is tried twice. Ownership blocks it while the planet has state 2; once the
    // state is 1 the owner, though still another race, no longer matters.
    DROP::S_DROPGROUP foreign = Loaded(4, 2, 1);
    foreign.planet.owner = kOtherRace;
    EXPECT_FALSE(enabled({foreign})[C::CMD_UNLOAD]) << "colonists at another race's planet";
    foreign.planet.state = 1;
    EXPECT_TRUE(enabled({foreign})[C::CMD_UNLOAD]) << "an uninhabited planet takes them";
    EXPECT_TRUE(enabled({foreign})[C::CMD_UNLOAD_TOKEN_COLONISTS]);

    // State 2 is in space: what needs a planet is off, but a gift is still possible unless the
    // options forbid it.
    DROP::S_DROPGROUP flying = Group(5);
    flying.group.state = 2;
    e = enabled({flying});
    EXPECT_FALSE(e[C::CMD_LOAD] || e[C::CMD_KILL] || e[C::CMD_FLEETS]);
    EXPECT_TRUE(e[C::CMD_GIFT]);
    EXPECT_FALSE(enabled({flying}, options | GO_GIFTDISABLED)[C::CMD_GIFT]);

    DROP::S_DROPGROUP still = Group(6);
    still.shipType.drive = 0;
    EXPECT_FALSE(enabled({still})[C::CMD_SEND]) << "speed 0";

    DROP::S_DROPGROUP fleet = Group(7);
    fleet.fleetName = u"Armada";
    EXPECT_TRUE(enabled({fleet})[C::CMD_SEND_FLEETS]);
    // A single group outside any fleet among the marked ones is enough to switch sending by fleet
    // off.
    EXPECT_FALSE(enabled({fleet, Group(8)})[C::CMD_SEND_FLEETS]);

    // Commands that write orders need the race's own groups, but the simulator takes groups of any
    // race, so it stays enabled.
    e = enabled({OfRace(u"own", 9)});
    EXPECT_FALSE(e[C::CMD_SEND] || e[C::CMD_RENAME_TYPES]) << "names compare exactly";
    EXPECT_TRUE(e[C::CMD_SIMULATOR_BY_RACE]);
    e = enabled({});
    EXPECT_FALSE(e[C::CMD_SIMULATOR_BY_RACE] || e[C::CMD_RENAME_TYPES]);
}

TEST(GroupCommandSimulator, SidesMenu) {
    EXPECT_EQ(C::SideMenuIds({}), std::vector<uint8_t>{0});
    // The ids come out sorted, followed by one more than the highest. The gap at 1 is not offered:
    // {2, 0} gives 0, 2 and then 3.
    EXPECT_EQ(C::SideMenuIds({2, 0}), (std::vector<uint8_t>{0, 2, 3}));
    EXPECT_EQ(C::SideMenuIds({255}), std::vector<uint8_t>{255}) << "no id left for a new side";
    // The letters count as spreadsheet columns do, padded on the left to two characters: 25 is the
    // last single letter, 26 starts again at AA, and 51 = 26 + 25 gives AZ.
    const std::pair<uint8_t, const char*> letters[] = {{0, " A"}, {25, " Z"}, {26, "AA"}, {51, "AZ"}, {52, "BA"}};
    for (const auto& [id, text] : letters) EXPECT_EQ(C::SideLetters(id), QString::fromLatin1(text)) << int(id);
}

TEST(GroupCommandSimulator, GroupsGoToTheSideOfTheirRace) {
    C::Sides sides;
    // The counter is worked out from the ids already in the sides, so it has to be asked before
    // adding.
    int32_t counter = C::GroupCounter(sides, -1);
    EXPECT_EQ(C::AddBySide(sides, {OfRace(u"X", 1), OfRace(u"X", 2), OfRace(u"Y", 3)}, counter),
              (std::vector<uint8_t>{0, 1}));
    ASSERT_EQ(sides.size(), 2u);
    EXPECT_EQ(sides[0].groups.size(), 2u);
    EXPECT_EQ(sides[1].groups.size(), 1u);
    // A set drops repeats, so three elements prove three different ids across both sides.
    std::set<int32_t> ids;
    for (const auto& [id, side] : sides)
        for (const auto& g : side.groups) ids.insert(g.Id());
    EXPECT_EQ(ids.size(), 3u) << "every group its own id";

    // A later call continues from the ids in use and finds the race's side.
    counter = C::GroupCounter(sides, -1);
    // Y already has side 1 and gains a second group there; Z is new and opens side 2.
    C::AddBySide(sides, {OfRace(u"Y", 4), OfRace(u"Z", 5)}, counter);
    EXPECT_EQ(sides[1].groups.size(), 2u);
    EXPECT_EQ(sides[2].groups.size(), 1u);
    EXPECT_GT(sides[1].groups.back().Id(), *ids.rbegin());
}

TEST(GroupCommandSimulator, GroupsGoToTheChosenSide) {
    C::Sides sides;
    int32_t counter = 0;
    // The second argument is a position in the sides menu, not a side id. With no sides the menu
    // holds only the new side 0, so position 0 creates it.
    EXPECT_EQ(C::AddToSideAt(sides, 0, {Group(1)}, counter), uint8_t(0));
    sides.emplace(2, CSimulatorSide(2));
    // Menu: A, C and D, the last making side 3.
    EXPECT_EQ(C::AddToSideAt(sides, 2, {Group(1), Group(2)}, counter), uint8_t(3));
    EXPECT_EQ(sides[3].groups.size(), 2u);
    // The menu is now 0, 2, 3 and a new 4, so position 1 means side 2. Position 9 lies past the
    // end and an empty group list adds nothing; both answer no side.
    EXPECT_EQ(C::AddToSideAt(sides, 1, {Group(3)}, counter), uint8_t(2));
    EXPECT_EQ(C::AddToSideAt(sides, 9, {Group(3)}, counter), std::nullopt);
    EXPECT_EQ(C::AddToSideAt(sides, 0, {}, counter), std::nullopt);
}

TEST(GroupCommandRecipients, FleetsAndRacesOfTheGroups) {
    DROP::S_DROPGROUP a = OfRace(u"b", 1), b = OfRace(u"a", 2), c = OfRace(u"b", 3);
    // The races arrive as b, a, b and leave sorted, each once.
    EXPECT_EQ(C::MailRecipients({a, b, c}), QStringLiteral("a;b"));
    a.fleetName = u"Two";
    c.fleetName = u"One";
    DROP::S_DROPGROUP d = Group(4);
    d.fleetName = u"Two";
    // Fleet names keep the order of first appearance instead: "Two" comes before "One", its repeat
    // is dropped, and b, which has no fleet, adds nothing.
    EXPECT_EQ(C::FleetNames({a, b, c, d}), (std::vector<std::u16string>{u"Two", u"One"}));

    // A ship type without a hold is no carrier, so only group 6 remains.
    DROP::S_DROPGROUP empty = Group(5);
    empty.shipType.cargo = 0;
    EXPECT_EQ(C::Carriers({empty, Group(6)}).size(), 1u);
    DROP::S_DROPGROUP other = Group(7);
    other.shipTypeLink = kTypeB;
    // Types are compared by their link, the one thing group 7 changes. An empty list counts as one
    // type.
    EXPECT_TRUE(C::OneShipType({Group(1), Group(2)}));
    EXPECT_FALSE(C::OneShipType({Group(1), other}));
    EXPECT_TRUE(C::OneShipType({}));
}
