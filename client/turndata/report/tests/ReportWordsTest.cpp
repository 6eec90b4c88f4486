/*
 * Runs single words through the lookups of ReportWords.h and compares the number each one returns.
 * One table pairs a lookup with a word and its expected number, so a single loop serves them all.
 * Besides known words, the cases fix what an unknown word gives, which differs by lookup: 6 for a
 * group state, 0 for a final state, -1 for a shot result.
 */
#include <gtest/gtest.h>

#include "client/turndata/report/ReportWords.h"

namespace {

TEST(ReportWords, EachTableGivesItsValuesAndItsDefault) {
    struct Case {
        int (*lookup)(std::string_view);
        const char* word;
        int value;
    };
    // Letter case is ignored for group states but counts for hero kinds, where "dead" gives 0 and
    // "Dead" gives -1. The byte C5 is 'E' (45) with its high bit set, so folding case by masking
    // with 5F would wrongly read that word as in_space.
    const Case cases[] = {
        {GroupStateFromWord, "In_Orbit", 0},
        {GroupStateFromWord, "LAUNCHED", 1},
        {GroupStateFromWord, "in_space", 2},
        {GroupStateFromWord, "iN_SPACE", 2},
        {GroupStateFromWord, "In_Spac\xC5", 6},  // a code-page letter is no capital
        {GroupStateFromWord, "Upgrade", 3},
        {GroupStateFromWord, "Transfer_Status", 10},
        {GroupStateFromWord, "transferred", 10},
        {GroupStateFromWord, "drifting", 6},
        {GroupStateFromWord, "", 6},
        {HeroKindFromWord, "normal", 0},
        {HeroKindFromWord, "immortal", 1},
        {HeroKindFromWord, "artefact", 2},
        {HeroKindFromWord, "dead", 0},  // a game master's word for a normal hero without ships
        {HeroKindFromWord, "Dead", -1},
        {HeroKindFromWord, "Artefact", -1},  // exact
        {FinalStateFromWord, "Lost", 1},
        {FinalStateFromWord, "ally", 2},
        {FinalStateFromWord, "BARBARIAN", 3},
        {FinalStateFromWord, "emperor", 4},
        {FinalStateFromWord, "President", 5},
        {FinalStateFromWord, "majority", 6},
        {FinalStateFromWord, "Opposition", 7},
        {FinalStateFromWord, "king", 0},
        {RelationFromWord, "War", 0},
        {RelationFromWord, "PEACE", 1},
        {RelationFromWord, "-", 2},
        {CargoFromWord, "CAP", 0},
        {CargoFromWord, "mat", 1},
        {CargoFromWord, "Col", 2},
        {CargoFromWord, "-", 3},
        {BattleGroupStateFromWord, "In_Battle", 4},
        {BattleGroupStateFromWord, "out_battle", 5},
        {BattleGroupStateFromWord, "fled", 0},
        {ShotResultFromWord, "Destroyed", 0},
        {ShotResultFromWord, "shields", 1},
        {ShotResultFromWord, "CAPTURED", 2},
        {ShotResultFromWord, "missed", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.lookup(c.word), c.value) << c.word;
}

}  // namespace
