/*
 * Checks the kernel's fixed word tables, in which scenario words and event names stand for small
 * numbers. Linear finders return -1 for an unknown word, while the map accessors are searched
 * directly, from word to value or back. The rows pin particular numbers, so a reordered table
 * shows up as a failure, and the last test covers constants and the scenario lock.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "server/kernel/KernelTables.h"

using namespace VORLAX_KERNEL;

namespace {

// The three finders in this table ignore case: "BoT" and "Cap" are found. The production kind
// finder below compares exactly, so "ship" is unknown there though "SHIP" gives 3.
TEST(KernelTablesTest, LinearTablesCompareAsTheirReadersDo) {
    struct Case {
        int (*find)(std::string_view);
        const char* word;
        int expected;
    } cases[] = {
        {FindGameType, "MULTI", 1},         {FindGameType, "Single", 0},     {FindGameType, "charter", 2},
        {FindGameType, "team", -1},         {FindRaceSlotType, "BoT", 1},    {FindRaceSlotType, "player", 2},
        {FindRaceSlotType, "emptyslot", 0}, {FindRaceSlotType, "human", -1}, {FindCargoKind, "emp", 3},
        {FindCargoKind, "Cap", 0},          {FindCargoKind, "COL", 2},       {FindCargoKind, "mat", 1},
        {FindCargoKind, "ore", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.find(c.word), c.expected) << c.word;

    EXPECT_EQ(FindProductionKind(u"SHIP"), 3);
    EXPECT_EQ(FindProductionKind(u"ship"), -1);  // exact: the planet's kind stays as it was
    EXPECT_EQ(ProductionKindName(1), u"MAT");
    // A number without a name gives an empty text, which lets a caller leave the word out.
    EXPECT_TRUE(ProductionKindName(9).empty());
}

// These maps compare exactly, so "yes" is found and "Yes" is not. Several words may share one
// value, as "1" and "yes" do.
TEST(KernelTablesTest, ByNameMapsReadScenarioWords) {
    struct Case {
        const NameToByte& (*map)();
        const char16_t* word;
        int expected;  // -1: absent
    } cases[] = {
        {g_TurnRangeModesByName, u"even", 3},
        {g_TurnRangeModesByName, u"odd", 2},
        {g_TurnRangeModesByName, u"last", 1},
        {g_BooleanWordsByName, u"1", 1},
        {g_BooleanWordsByName, u"yes", 1},
        {g_BooleanWordsByName, u"disabled", 0},
        {g_BooleanWordsByName, u"Yes", -1},
        {g_ConditionKindsByName, u"special_vote", 9},
        {g_ConditionKindsByName, u"flight_limit", 1},
        {g_CounterKindsByName, u"for_looser_on_planet_by_mass", 6},
        {g_ActionTriggerKindsByName, u"for_races_without_planets", 17},
        {g_ActionKindsByName, u"modify_role", 15},
        {g_WallKindsByName, u"tournaments_state", 1},
        {g_HeroKindsByName, u"immortal_rnd_resurrection", 3},
        {g_HeroesTypeKindsByName, u"singleton_bomber", 4},
    };
    for (const auto& c : cases) {
        auto it = c.map().find(c.word);
        // Uses find rather than at, so that a missing word becomes -1 and can be an expected
        // result like the others.
        int got = it == c.map().end() ? -1 : it->second;
        EXPECT_EQ(got, c.expected);
    }
}

// When several words share a value, the reverse map can keep just one. "0" sorts before "disabled"
// and "1" before "yes", so the digits are kept. The sizes therefore count distinct values, not
// words.
TEST(KernelTablesTest, ByValueMapsKeepTheNameThatSortsFirst) {
    EXPECT_EQ(g_BooleanWordsByValue().at(0), u"0");
    EXPECT_EQ(g_BooleanWordsByValue().at(1), u"1");
    EXPECT_EQ(g_TurnRangeModesByValue().at(3), u"even");
    EXPECT_EQ(g_ActionKindsByValue().at(8), u"finalize");
    EXPECT_EQ(g_ActionKindsByValue().size(), 15u);
    EXPECT_EQ(g_ConditionKindsByValue().size(), 10u);
}

// Days run from 0 for Sunday to 6 for Saturday, the numbering that the C library's tm_wday uses.
TEST(KernelTablesTest, WeekDaysAreKeyedByValue) {
    EXPECT_EQ(g_WeekDayNamesByValue().at(6), u"sat");
    EXPECT_EQ(g_WeekDayNamesByName().at(u"sun"), 0);
    EXPECT_EQ(g_WeekDayNamesByName().count(u"Sun"), 0u);
}

TEST(KernelTablesTest, EventNames) {
    EXPECT_EQ(ArtefactName(0), "Star gate");
    EXPECT_EQ(ArtefactName(5), "Absolute ground defence");
    EXPECT_EQ(ArtefactName(kNoArtefact), "");
    EXPECT_EQ(DisasterName(13), "Drank navigators");
    // A time deformation has a number of its own but no name, so an empty text does not prove that
    // no disaster took place.
    EXPECT_EQ(DisasterName(kTimeDeformation), "");
    EXPECT_EQ(DisasterName(kNoDisaster), "");
    EXPECT_EQ(g_DisasterNames().size(), 13u);
}

TEST(KernelTablesTest, Constants) {
    EXPECT_DOUBLE_EQ(LogOfFour, 1.3862943611198906);
    EXPECT_DOUBLE_EQ(Pi, 3.141592653589793);
    EXPECT_EQ(BombName, "_Bomb");
    EXPECT_EQ(DefaultCodePage, "KOI8");
    CSingleLock lock(ScenarioLock());
    // The same thread takes the lock twice; with a lock that is not recursive this line would
    // never return.
    CSingleLock again(ScenarioLock());  // recursive
}

}  // namespace
