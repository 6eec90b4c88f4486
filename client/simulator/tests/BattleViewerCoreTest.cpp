#include <gtest/gtest.h>

#include <cmath>

#include "client/simulator/battleviewer/BattleViewerCore.h"
#include "client/turndata/GameFormulas.h"

namespace {

// A group of one ship type with one technology state.
S_VIEWERGROUP Group(const char16_t* type, int32_t ships, float weapons, float shields, float drive) {
    S_VIEWERGROUP g;
    g.race = u"Race";
    g.typeName = type;
    g.design.weapons = weapons;
    g.design.shields = shields;
    g.design.drive = drive;
    g.design.armament = weapons > 0 ? 1 : 0;
    S_GROUPTECHSTATE st;
    for (float& t : st.tech) t = 1;
    st.ships = ships;
    g.states = {st};
    g.initialShips = g.currentShips = ships;
    g.largestMass = CalcShipMass(g.design, st);
    return g;
}

S_VIEWERSHOT Shot(int32_t as, int32_t ag, int32_t ts, int32_t tg, int32_t result, int32_t count = 1) {
    S_VIEWERSHOT s;
    s.attackerSide = as;
    s.attackerGroup = ag;
    s.targetSide = ts;
    s.targetGroup = tg;
    s.result = result;
    s.count = count;
    return s;
}

// Side 0: one gunship; side 1: a heavy ship (mass 60) and 20 light ones.
S_BATTLEDATA HeavyTarget(std::vector<S_VIEWERSHOT> shots) {
    S_BATTLEDATA d;
    d.sides.resize(2);
    d.sides[0].groups = {Group(u"Gun", 3, 10, 1, 5)};
    d.sides[1].groups = {Group(u"Heavy", 2, 0, 20, 40), Group(u"Light", 20, 1, 0, 1)};
    d.shots = std::move(shots);
    return d;
}

}  // namespace

TEST(BattleViewerCore, SalvosAreRunsOfOneAttackerAndApplyTheirKills) {
    CBattleViewerCore core;
    core.SetBattle(HeavyTarget({Shot(0, 0, 1, 1, kShotDestroyed), Shot(0, 0, 1, 1, kShotShields, 2),
                                Shot(0, 0, 1, 1, kShotCaptured), Shot(1, 1, 0, 0, kShotDestroyed)}));
    EXPECT_EQ(core.ProgressText(), "0/4");
    EXPECT_TRUE(core.IncredibleShots().empty());  // light targets are never incredible
    ASSERT_TRUE(core.SingleStep());
    EXPECT_TRUE(core.SalvoShown());
    const S_SALVO& salvo = core.Salvo();
    EXPECT_EQ(salvo.attackerSide, 0);
    ASSERT_EQ(salvo.targets.size(), 3u);  // targets are not merged
    EXPECT_EQ(salvo.targets[1].shielded, 2);
    EXPECT_EQ(core.Sides()[1].groups[1].currentShips, 18);
    EXPECT_EQ(core.Sides()[1].groups[1].lost, 1);  // the last target line that killed
    EXPECT_EQ(core.Sides()[1].groups[1].flash, CBattleViewerCore::kFlashTicks);
    EXPECT_EQ(core.ProgressText(), "3/4 (50%)");
    ASSERT_TRUE(core.SingleStep());
    EXPECT_EQ(core.Salvo().attackerSide, 1);
    EXPECT_EQ(core.ProgressText(), "4/4 (100%)");
    EXPECT_FALSE(core.SingleStep());  // at the end nothing more happens
    EXPECT_TRUE(core.FlashTick());
    EXPECT_EQ(core.Sides()[1].groups[1].flash, CBattleViewerCore::kFlashTicks - 1);
    EXPECT_TRUE(core.HideTick());
    EXPECT_FALSE(core.HideTick());
}

TEST(BattleViewerCore, IncredibleShotsStandAloneWithTheirOdds) {
    CBattleViewerCore core;
    // 22 enemy ships: a pick chance of 1/22 for the heavy target.
    core.SetBattle(HeavyTarget({Shot(0, 0, 1, 0, kShotDestroyed), Shot(0, 0, 1, 0, kShotCaptured),
                                Shot(0, 0, 1, 1, kShotShields), Shot(0, 0, 1, 0, kShotShields)}));
    ASSERT_EQ(core.IncredibleShots().size(), 2u);
    const S_INCREDIBLESHOT& first = core.IncredibleShots()[0];
    EXPECT_EQ(first.shot, 0u);
    EXPECT_EQ(first.targetType, u"Heavy");
    EXPECT_NEAR(first.pickChance, 100.0 / 22, 1e-9);
    const double defence = CalcShipDefence(core.Sides()[1].groups[0].design, core.Sides()[1].groups[0].states[0]);
    EXPECT_NEAR(first.hitProbability, 100 * (std::log(10 / defence) / std::log(4.0) + 1) / 2, 1e-6);
    EXPECT_NEAR(first.both, first.pickChance * first.hitProbability / 100, 1e-9);
    // The first kill leaves 21 enemies.
    EXPECT_NEAR(core.IncredibleShots()[1].pickChance, 100.0 / 21, 1e-9);
    EXPECT_FALSE(core.Shots()[3].incredible);  // shields are never incredible

    // Two incredible shots of one attacker make two salvos, then the plain ones follow together.
    ASSERT_TRUE(core.SingleStep());
    EXPECT_TRUE(core.Salvo().incredible);
    EXPECT_EQ(core.Salvo().targets.size(), 1u);
    ASSERT_TRUE(core.SingleStep());
    EXPECT_TRUE(core.Salvo().incredible);
    ASSERT_TRUE(core.SingleStep());
    EXPECT_FALSE(core.Salvo().incredible);
    EXPECT_EQ(core.Salvo().targets.size(), 2u);
}

TEST(BattleViewerCore, FewEnemiesOrLightTargetsAreNeverIncredible) {
    CBattleViewerCore core;
    S_BATTLEDATA d = HeavyTarget({Shot(0, 0, 1, 0, kShotDestroyed)});
    d.sides[1].groups[1].initialShips = 8;  // 2 + 8 = 10 enemies: 1/10 is not below 0.1
    core.SetBattle(d);
    EXPECT_TRUE(core.IncredibleShots().empty());
    d = HeavyTarget({Shot(0, 0, 1, 0, kShotDestroyed)});
    d.sides[1].groups[0].largestMass = 39.99f;
    core.SetBattle(d);
    EXPECT_TRUE(core.IncredibleShots().empty());
    // A target without defence is hit for sure.
    d = HeavyTarget({Shot(0, 0, 1, 0, kShotDestroyed)});
    d.sides[1].groups[0].design.shields = 0;
    core.SetBattle(d);
    ASSERT_EQ(core.IncredibleShots().size(), 1u);
    EXPECT_DOUBLE_EQ(core.IncredibleShots()[0].hitProbability, 100.0);
}

TEST(BattleViewerCore, PlaybackTicksShowPlainAndIncredibleSalvosForTheirTime) {
    CBattleViewerCore core;
    core.SetBattle(HeavyTarget(
        {Shot(0, 0, 1, 1, kShotShields), Shot(0, 0, 1, 0, kShotDestroyed), Shot(1, 1, 0, 0, kShotShields)}));
    core.PlayOrStop();
    ASSERT_TRUE(core.IsPlaying());
    // Plain salvo: drawn for two ticks, hidden for one.
    EXPECT_TRUE(core.PlaybackTick());
    EXPECT_TRUE(core.SalvoShown());
    EXPECT_EQ(core.SelectedIncredible(), -1);
    EXPECT_FALSE(core.PlaybackTick());
    EXPECT_TRUE(core.PlaybackTick());
    EXPECT_FALSE(core.SalvoShown());
    // The incredible one: ten ticks, and its list entry is selected.
    EXPECT_TRUE(core.PlaybackTick());
    EXPECT_TRUE(core.Salvo().incredible);
    EXPECT_EQ(core.SelectedIncredible(), 0);
    for (int i = 0; i < 9; ++i) {
        EXPECT_FALSE(core.PlaybackTick()) << i;
        EXPECT_TRUE(core.SalvoShown()) << i;
    }
    EXPECT_TRUE(core.PlaybackTick());
    EXPECT_FALSE(core.SalvoShown());
    // Restart while playing: full ships, first shot, still playing.
    core.Restart();
    EXPECT_TRUE(core.IsPlaying());
    EXPECT_EQ(core.Position(), 0u);
    EXPECT_EQ(core.Sides()[1].groups[0].currentShips, 2);
    // Play to the end: the protocol runs out and playback stops by itself.
    for (int i = 0; i < 50 && core.IsPlaying(); ++i) core.PlaybackTick();
    EXPECT_FALSE(core.IsPlaying());
    EXPECT_FALSE(core.SalvoShown());
    core.PlayOrStop();
    core.PlayOrStop();
    EXPECT_FALSE(core.IsPlaying());
}

TEST(BattleViewerCore, ToEndAppliesEverySalvoAndRewindRestores) {
    CBattleViewerCore core;
    core.SetBattle(HeavyTarget({Shot(0, 0, 1, 1, kShotDestroyed, 5), Shot(1, 1, 0, 0, kShotDestroyed),
                                Shot(0, 0, 1, 1, kShotDestroyed, 30), Shot(0, 0, 1, 0, kShotShields)}));
    core.ToEnd();
    EXPECT_FALSE(core.IsPlaying());
    EXPECT_EQ(core.Position(), 4u);
    EXPECT_EQ(core.Sides()[1].groups[1].currentShips, 0);  // never below zero
    EXPECT_EQ(core.Sides()[0].groups[0].currentShips, 2);
    core.Rewind();
    EXPECT_EQ(core.Position(), 0u);
    EXPECT_EQ(core.Sides()[1].groups[1].currentShips, 20);
}

TEST(BattleViewerCore, ShotsNamingNoGroupAreHarmless) {
    CBattleViewerCore core;
    core.SetBattle(HeavyTarget(
        {Shot(0, 0, 5, 0, kShotDestroyed), Shot(0, 0, 1, 9, kShotDestroyed), Shot(-1, 0, 1, 0, kShotDestroyed)}));
    core.ToEnd();
    EXPECT_EQ(core.Sides()[1].groups[0].currentShips, 2);
    core.SetBattle({});  // an empty battle: no sides, no shots
    EXPECT_EQ(core.ProgressText(), "0/0");
    EXPECT_FALSE(core.SingleStep());
    core.LayoutSides(QRectF(0, 0, 800, 600), [](size_t, double, bool) { return 10.0; });
    EXPECT_LT(core.Scale(), 0);
}

TEST(BattleViewerCore, SidesArePlacedFromBothEdgesAtTheLargestScaleThatFits) {
    CBattleViewerCore core;
    S_BATTLEDATA d;
    d.sides.resize(3);
    core.SetBattle(d);
    // Rows by kind are wider than one row per side.
    auto measure = [](size_t, double scale, bool byKind) { return (byKind ? 300.0 : 100.0) * scale; };
    core.LayoutSides(QRectF(0, 0, 600, 400), measure);  // R is 560 wide
    EXPECT_FLOAT_EQ(core.Scale(), 1.0f);
    ASSERT_EQ(core.Places().size(), 3u);
    EXPECT_FALSE(core.Places()[0].rowsByKind);
    EXPECT_EQ(core.Places()[0].strip, QRectF(20, 20, 100, 360));
    EXPECT_EQ(core.Places()[0].orientation, 0);
    EXPECT_EQ(core.Places()[1].strip, QRectF(480, 20, 100, 360));
    EXPECT_EQ(core.Places()[1].orientation, 1);
    EXPECT_EQ(core.Places()[2].strip.left(), 140);
    EXPECT_EQ(core.Sides()[1].orientation, 1);

    core.LayoutSides(QRectF(0, 0, 300, 400), measure);  // shrinks by 5 % steps until 3 x 100 s + 40 < 260
    EXPECT_LT(core.Scale(), 0.74f);
    EXPECT_GT(core.Scale(), 0.65f);

    core.LayoutSides(QRectF(0, 0, 119, 400), measure);  // too narrow
    EXPECT_LT(core.Scale(), 0);
    d.sides.resize(40);  // the gaps alone fill the view: the loop ends, nothing is drawn
    core.SetBattle(d);
    core.LayoutSides(QRectF(0, 0, 600, 400), measure);
    EXPECT_LT(core.Scale(), 0);
    EXPECT_TRUE(core.Places().empty());
}

TEST(BattleViewerCore, MarkedGroupsFollowTheirShipTypeLinks) {
    CBattleViewerCore core;
    S_BATTLEDATA d = HeavyTarget({});
    d.sides[1].groups[0].shipTypeLink = S_STORAGELINK(3, 4);
    core.SetBattle(d);
    core.MarkGroups({S_STORAGELINK(3, 4)});
    EXPECT_TRUE(core.Sides()[1].groups[0].marked);
    EXPECT_FALSE(core.Sides()[1].groups[1].marked);
    core.MarkGroups({});
    EXPECT_FALSE(core.Sides()[1].groups[0].marked);
}
