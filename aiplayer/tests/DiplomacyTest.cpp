/*
 * Tests how a race decides on peace and war from remembered grievances, weights and distances.
 * Each world starts with a counterweight high enough to keep the search for a war target off, so a
 * test lowers it to reach that part. RunDiplomacy asks for races at war, races at peace and all
 * others, in that order, and tests fill these lists under the filter texts below. Peace offers
 * appear in the log as A and a name, declarations of war as W and a name, while grievances and the
 * need for drive are read from the state.
 */
#include <gtest/gtest.h>

#include "aiplayer/RaceAIState.h"
#include "aiplayer/tests/FakeTurnData.h"

using namespace TELD;

namespace {

// These texts are lookup keys as well as expectations: they must equal the planner's filters
// exactly, or the canned lists are not found.
const QString kAtWar = QStringLiteral("{Status}==\"War\" && Right({Name},4)!=\"_RIP\"");
const QString kAtPeace = QStringLiteral("{Status}==\"Peace\" && Right({Name},4)!=\"_RIP\"");
const QString kOthers = QStringLiteral("{Name}!=\"Alpha\" && Right({Name},4)!=\"_RIP\"");

struct DiplomacyWorld : fake::World {
    CRaceAIState state;
    DiplomacyWorld() {
        state.SetCurrentTurn(5);
        race->weight = 1000;
        race->counterweight = 1000;  // no war search unless a test lowers it
    }
    std::shared_ptr<fake::Race> Other(const char* name, float distance, float weight = 0) {
        auto r = NewRace(QString::fromLatin1(name));
        r->distances[QStringLiteral("Alpha")] = distance;
        r->weight = weight;
        return r;
    }
    void Run(int16_t skipPeace = 0) { state.RunDiplomacy(*section, *race, skipPeace); }
};

}  // namespace

TEST(Diplomacy, AsksForTheThreeListsWithTheirFilters) {
    DiplomacyWorld w;
    w.Run();
    ASSERT_GE(w.section->asked.size(), 3u);
    EXPECT_EQ(w.section->asked[0], kAtWar);
    EXPECT_EQ(w.section->asked[1], kAtPeace);
    EXPECT_EQ(w.section->asked[2], kOthers);
}

TEST(Diplomacy, PeaceWithRacesHoldingAlmostNoGrievance) {
    DiplomacyWorld w;
    auto a = w.Other("A", 1), b = w.Other("B", 1), c = w.Other("C", 1);
    w.state.SetCurrentTurn(1);
    w.state.AddGrievance(QStringLiteral("B"), 0.5f);
    w.state.AddGrievance(QStringLiteral("C"), 16);
    w.section->races.byFilter[kAtWar] = {a, b, c};
    // Every race begins at war: a quiet war is kept for some turns, each of them remembered, before peace.
    for (int turn = 1; turn <= kQuietWarTurnsBeforePeace; ++turn) {
        w.state.SetCurrentTurn(turn);
        w.Run();
        EXPECT_TRUE(w.log.empty()) << turn;
    }
    // A quiet turn is recorded without adding points, so A has one entry for each turn while B's
    // total stays at 0.5. C's 16 points keep its war from counting as quiet.
    EXPECT_EQ(w.state.TurnsRecorded(QStringLiteral("A")), kQuietWarTurnsBeforePeace);
    EXPECT_EQ(w.state.TurnsRecorded(QStringLiteral("C")), 1);  // only its grievance, no quiet turns
    EXPECT_FLOAT_EQ(w.state.TotalGrievance(QStringLiteral("B")), 0.5f);
    w.state.SetCurrentTurn(kQuietWarTurnsBeforePeace + 1);
    w.Run();
    EXPECT_EQ(w.log, (fake::Log{"A A", "A B"}));
    w.log.clear();
    // Without the peace order nothing is offered and nothing is remembered.
    w.state.SetCurrentTurn(kQuietWarTurnsBeforePeace + 2);
    w.Run(1);
    EXPECT_TRUE(w.log.empty());
    EXPECT_EQ(w.state.History().count(kQuietWarTurnsBeforePeace + 2), 0u);
}

TEST(Diplomacy, WarOnRacesHoldingMoreThanFifteenPoints) {
    DiplomacyWorld w;
    auto a = w.Other("A", 1), b = w.Other("B", 1);
    // The limit itself is still tolerated: 15 keeps the peace, 15.5 ends it.
    w.state.AddGrievance(QStringLiteral("A"), 15);
    w.state.AddGrievance(QStringLiteral("B"), 15.5f);
    w.section->races.byFilter[kAtPeace] = {a, b};
    w.Run();
    EXPECT_EQ(w.log, (fake::Log{"W B"}));
    EXPECT_FLOAT_EQ(w.state.TotalGrievance(QStringLiteral("B")), 15.5f);  // no points for this declaration
}

TEST(Diplomacy, NoSearchWhileCounterweightReachesFifteenPercentOfWeight) {
    DiplomacyWorld w;
    w.race->counterweight = 150;  // exactly 0.15 × 1000
    w.race->drives = 10;
    // A heavy race at distance 1 would be an easy target, so only the counterweight explains the
    // silence.
    w.section->races.byFilter[kOthers] = {w.Other("A", 1, 5000)};
    w.Run();
    EXPECT_TRUE(w.log.empty());
    EXPECT_FALSE(w.state.NeedDrive());
}

TEST(Diplomacy, SearchDeclaresWarOnTheNearestRaceOverABarWithinReach) {
    struct Case {
        float drives;
        const char* war;
        bool needDrive;
    };
    for (const Case c : {Case{2.5f, "W B", false}, Case{2, nullptr, false}, Case{0.3f, nullptr, true}}) {
        DiplomacyWorld w;
        w.race->counterweight = 100;
        w.race->drives = c.drives;
        // Only B (at 40) clears the first bar (600); A clears the second and C the third, but the first bar wins.
        w.section->races.byFilter[kOthers] = {w.Other("C", 90, 1), w.Other("B", 40, 700), w.Other("A", 10, 200)};
        // With drives 2.5, B at 40 is within reach. With 2 it is not, and the lighter A is not
        // attacked instead; drive is not needed, since A at 10 can be reached. With 0.3 even A is
        // too far. The declaration itself adds 16 points, unlike one made from the peace list.
        w.Run();
        if (c.war) {
            EXPECT_EQ(w.log, (fake::Log{c.war})) << c.drives;
            EXPECT_FLOAT_EQ(w.state.TotalGrievance(QStringLiteral("B")), 16);
        } else {
            EXPECT_TRUE(w.log.empty()) << c.drives;
        }
        EXPECT_EQ(w.state.NeedDrive(), c.needDrive) << c.drives;
    }
}

TEST(Diplomacy, RacesAlreadyAtWarOrNotEligibleAreNoTargets) {
    DiplomacyWorld w;
    w.race->counterweight = 0;
    w.race->drives = 10;
    // A and B are heavy enough to be targets; only their flags keep them out.
    auto atWar = w.Other("A", 5, 5000);
    atWar->excluded = 1;
    auto gone = w.Other("B", 1, 5000);
    gone->eligible = 0;
    auto far = w.Other("C", 500, 1);
    w.section->races.byFilter[kOthers] = {atWar, gone, far};
    w.Run();
    EXPECT_TRUE(w.log.empty());         // C, the only target, lies beyond the reach of 300
    EXPECT_FALSE(w.state.NeedDrive());  // the nearest candidate (A at 5) lies within it
}

TEST(Diplomacy, NoOtherRacesNoSearchNoNeedForDrive) {
    DiplomacyWorld w;
    // Zero counterweight opens the search, but with no candidate there is no nearest distance that
    // could call for more drive.
    w.race->counterweight = 0;
    w.Run();
    EXPECT_TRUE(w.log.empty());
    EXPECT_FALSE(w.state.NeedDrive());
}
