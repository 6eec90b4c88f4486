/*
 * Exercises the scenario model in memory: the values of a new scenario, the search for an empty
 * race slot, player registration and shared ownership through the kernel's smart pointer. Most
 * registration checks start from one gathering with four slots and compare the whole scenario with
 * a copy taken earlier, so an unwanted change in any compared field is noticed, not just one in
 * the slot under test.
 */
#include <gtest/gtest.h>

#include "server/kernel/SmartPtr.h"
#include "server/scenario/Scenario.h"

using namespace SCENARIO;

namespace {

// The type codes are 2 for a player, 1 for a bot and 0 for an empty slot. Ids given here equal the
// position in races, so a slot number in the cases below works as an index.
CScenario::Race MakeRace(int id, int type, const std::string& name, const std::string& password) {
    CScenario::Race race;
    race.id = id;
    race.type = type;
    race.name = name;
    race.password = password;
    return race;
}

// Two prepared races and two empty slots.
CScenario Gathering() {
    CScenario s;
    s.races.push_back(MakeRace(0, 2, "Zorg", "pw"));
    s.races.push_back(MakeRace(1, 0, "", ""));
    s.races.push_back(MakeRace(2, 1, "Bot", "auto"));
    s.races.push_back(MakeRace(3, 0, "", ""));
    return s;
}

}  // namespace

TEST(ScenarioModel, NewScenarioDefaults) {
    CScenario s;
    EXPECT_EQ(s.type, 0);
    EXPECT_EQ(s.order, 0);
    EXPECT_EQ(s.planets_num, 0);
    EXPECT_EQ(s.mapsize, 0.0);
    EXPECT_FALSE(s.finish);
    EXPECT_TRUE(s.not_on_hold);
    EXPECT_FALSE(s.HasFreeRace());
}

TEST(ScenarioModel, HasFreeRaceLooksForAnEmptySlot) {
    CScenario s;
    s.races.push_back(MakeRace(0, 2, "A", "a"));
    EXPECT_FALSE(s.HasFreeRace());
    s.races.push_back(MakeRace(1, 0, "", ""));
    EXPECT_TRUE(s.HasFreeRace());
}

// A credential is either the bare password or name + "_" + password. "Neo" with "Neo_matrix" loses
// the prefix "Neo_" and stores "matrix" in slot 1, and the bare "matrix" ends the same way. "Neo_"
// leaves nothing after the prefix and is refused.
TEST(ScenarioModel, RegisterPlayerCases) {
    struct Case {
        const char* what;
        std::string name;
        std::string credential;
        bool accepted;
        int slot;  // race that holds the player afterwards, -1: none changed
        std::string storedPassword;
    } cases[] = {
        {"known race with the joined credential", "Zorg", "Zorg_pw", true, 0, "pw"},
        {"known race, bare password", "Zorg", "pw", true, 0, "pw"},
        {"known race, wrong credential", "Zorg", "Zorg_other", false, -1, ""},
        {"known race, credential of its bare form only", "Zorg", "Zorg_", false, -1, ""},
        {"name is case sensitive: a new player", "zorg", "zorg_x", true, 1, "x"},
        {"new player takes the first empty slot", "Neo", "Neo_matrix", true, 1, "matrix"},
        {"new player with a bare password", "Neo", "matrix", true, 1, "matrix"},
        {"automated race's name is taken", "Bot", "Bot_wrong", false, -1, ""},
        {"empty password", "Neo", "Neo_", false, -1, ""},
        {"empty credential", "Neo", "", false, -1, ""},
        {"empty name", "", "_pw", false, -1, ""},
    };
    for (const auto& c : cases) {
        // A fresh gathering for each case, otherwise a player accepted in one row would already
        // occupy slot 1 in the next.
        CScenario s = Gathering();
        CScenario before = s;
        EXPECT_EQ(s.RegisterPlayer(c.name, c.credential), c.accepted) << c.what;
        // Slot 0 already belongs to Zorg, so a successful login there must change as little as a
        // refusal does.
        if (c.slot < 0 || c.slot == 0) {
            EXPECT_TRUE(s.SameContent(before)) << c.what;
            continue;
        }
        EXPECT_EQ(s.races[c.slot].type, 2) << c.what;
        EXPECT_EQ(s.races[c.slot].name, c.name) << c.what;
        EXPECT_EQ(s.races[c.slot].password, c.storedPassword) << c.what;
        EXPECT_TRUE(s.races[3].IsEmptySlot()) << c.what;
    }
}

TEST(ScenarioModel, RegisteringTheSamePlayerTwiceSucceedsBothTimes) {
    for (std::string credential : {"Neo_matrix", "matrix"}) {
        CScenario s = Gathering();
        ASSERT_TRUE(s.RegisterPlayer("Neo", credential));
        CScenario afterFirst = s;
        // Neo is a known race by now, so this call compares the password instead of taking slot 3.
        EXPECT_TRUE(s.RegisterPlayer("Neo", credential)) << credential;
        EXPECT_TRUE(s.SameContent(afterFirst)) << credential;
        EXPECT_TRUE(s.HasFreeRace());
        // The kernel race built from it keeps name + "_" + password, the text the player logs in with.
        EXPECT_EQ(s.races[1].name + "_" + s.races[1].password, "Neo_matrix");
        // Slot 3 is still free, yet a known name with a wrong password must not get it as a new
        // player.
        EXPECT_FALSE(s.RegisterPlayer("Neo", "Neo_other"));
    }
}

TEST(ScenarioModel, LastSlotTakenThenUnknownNamesAreRefused) {
    CScenario s = Gathering();
    EXPECT_TRUE(s.RegisterPlayer("A", "A_1"));
    EXPECT_TRUE(s.HasFreeRace());
    EXPECT_TRUE(s.RegisterPlayer("B", "B_2"));
    EXPECT_FALSE(s.HasFreeRace());
    CScenario full = s;
    EXPECT_FALSE(s.RegisterPlayer("C", "C_3"));
    EXPECT_TRUE(s.SameContent(full));
}

TEST(ScenarioModel, SharedScenarioIsDestroyedOnceWithTheLastHolder) {
    // Static because a member function of a local struct cannot use an automatic variable of the
    // enclosing function. It outlives one run of the test, hence the reset to 0 below.
    static int destroyed = 0;
    struct Counted : CScenario {
        ~Counted() override { ++destroyed; }
    };
    destroyed = 0;
    VORLAX_KERNEL::SmartPtr<Counted> first;
    ASSERT_NE(first.Create(), nullptr);
    VORLAX_KERNEL::SmartPtr<Counted> second = first;
    first.Release();
    first.Release();  // an empty pointer: nothing happens
    EXPECT_EQ(destroyed, 0);
    second.Release();
    EXPECT_EQ(destroyed, 1);
}
