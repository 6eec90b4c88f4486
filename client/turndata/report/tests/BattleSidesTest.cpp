/*
 * Checks how the races of a battle are split into sides from its shots and its groups in battle.
 * Each case is spelled in letters; a helper stores it as records in a fresh test game, runs
 * BuildBattleSides on the battle and turns the resulting links back into letters. The test then
 * compares those strings with the expected ones, so the order of the sides and of the races within
 * a side counts too.
 */
#include <gtest/gtest.h>

#include "client/foundation/ObjectLock.h"
#include "client/turndata/report/BattleSides.h"
#include "client/turndata/report/tests/ReportTestSupport.h"
#include "client/turndata/tests/TurnDBBuilder.h"

namespace {

// A battle built record by record: races by letter, shots as "AB" (A fires at B),
// races with groups in battle that never fired.
struct SidesCase {
    const char* what;
    const char* races;               // in link order
    std::vector<const char*> shots;  // "XY": X fires at Y
    // One group is stored per letter, so "QQY" gives Q two groups; use "" for none, as the loop
    // dereferences the pointer.
    const char* passiveInBattle;     // races with a group in battle (state 4)
    std::vector<std::string> sides;  // expected, each side as its letters
};

std::vector<std::string> Sides(const SidesCase& c) {
    CTestGame game;
    CObjectLock<CGameDB> lock(&game.DB());
    CGameDBView view(game.DB(), CGameDBView::AllAccess);
    CTurnDBBuilder build(view);
    std::map<char, S_STORAGELINK> races;
    for (const char* r = c.races; *r; ++r) races[*r] = build.AddRace(std::u16string(1, char16_t(*r)));
    const S_STORAGELINK planet = build.AddPlanet(u"P", 1, 0, 0);
    const S_STORAGELINK battle = build.AddBattle(planet, 0);
    const S_STORAGELINK shots = view.NewPage(RK_SHOT, kKeyReport);
    const S_STORAGELINK groups = view.NewPage(RK_BATTLEGROUP, kKeyReport);
    // The battle record must name both chains, since BuildBattleSides is handed no link but the
    // battle's.
    view.RecordAt<RK_BATTLE>(battle)->shots = shots;
    view.RecordAt<RK_BATTLE>(battle)->groups = groups;
    for (const char* s : c.shots) {
        S_SHOTRECORD shot;
        // Every letter used here must also stand in `races`: operator[] would quietly add an empty
        // link for an unknown one.
        shot.attackerRace = races[s[0]];
        shot.targetRace = races[s[1]];
        shot.repetitions = 1;
        view.AppendPlain(RK_SHOT, shots, &shot);
    }
    for (const char* r = c.passiveInBattle; *r; ++r) {
        S_GROUPTECHSTATE g;
        g.owner = races[*r];
        g.state = GS_INBATTLE;
        view.AppendPlain(RK_BATTLEGROUP, groups, &g);
    }
    std::vector<BattleSide> sides;
    BuildBattleSides(view, battle, sides);
    std::vector<std::string> out;
    for (const BattleSide& side : sides) {
        std::string letters;
        // A link that matches no race adds no letter, so a stray one shows up as a side too short.
        for (const S_STORAGELINK& link : side)
            for (const auto& [letter, l] : races)
                if (l == link) letters += letter;
        out.push_back(letters);
    }
    return out;
}

TEST(BattleSides, RacesAreDividedByWhoFiredAtWhom) {
    // In the sixth case X and Y fire at each other and are parted, while Z fires at Y and is never
    // fired at, which gives "X" and "YZ".
    const SidesCase cases[] = {
        {"two races firing at each other", "XY", {"XY", "YX"}, "", {"X", "Y"}},
        {"nobody joins a side one of whose members fired at it", "XYZ", {"XZ", "YZ", "ZX", "ZY"}, "", {"X", "Y", "Z"}},
        {"a race joins the side of the one it fired at when that one never fired back",
         "YXW",
         {"XY", "YW"},
         "",
         {"YX", "W"}},
        {"races that were only fired at or never fired stand together", "XYQ", {"XY"}, "Q", {"X", "YQ"}},
        {"without shots the groups in battle make one side", "XY", {}, "XY", {"XY"}},
        {"shots repeated and taking turns count as the first of each pair",
         "XYZ",
         {"XY", "XY", "YX", "XY", "ZY", "ZY", "XY"},
         "",
         {"X", "YZ"}},
        {"a passive race that also has groups in battle is listed once", "XYQ", {"XY", "XQ"}, "QQY", {"X", "YQ"}},
        {"nothing at all", "XY", {}, "", {}},
    };
    for (const SidesCase& c : cases) EXPECT_EQ(Sides(c), c.sides) << c.what;
}

}  // namespace
