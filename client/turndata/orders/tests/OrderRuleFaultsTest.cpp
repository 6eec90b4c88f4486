// Lines the rules plainly refuse or limit: gifts to the own race, scrapping
// and unloading away from a planet, a deleted science as a research target,
// "-" as a fleet name, the votes a view shows, and how a split names its group.
#include "client/turndata/orders/tests/OrderFixture.h"

namespace {

// Places an Alpha group of the fixture elsewhere in the report, as if the report said so.
void PlaceGroup(COrderTurn& turn, int32_t number, const std::u16string& planet, int32_t state) {
    CObjectLock<CGameDB> lock(&turn.DB());
    CGameDBView view(turn.DB(), CGameDBView::AllAccess);
    S_GROUPTECHSTATE* g = view.RecordAt<RK_GROUP>(turn.alphaGroups.at(number));
    ASSERT_NE(g, nullptr);
    g->destination = turn.planets.at(planet);
    g->state = state;
}

struct S_REFUSAL {
    const char* what;
    std::u16string setup;  // lines applied first
    std::u16string line;
    int message;
};

TEST(OrderRules, LinesTheRulesRefuseChangeNothing) {
    const S_REFUSAL cases[] = {
        {"a gift to the own race", u"", u"G 1 Alpha", OM_RACE_NOT_FOUND},
        {"a gift to the own race as \"your\"", u"", u"G 1 your", OM_RACE_NOT_FOUND},
        {"scrapping a group in space", u"", u"K 5", OM_CANNOT_UNLOAD},
        {"scrapping part of a group in space", u"", u"K 5 1", OM_CANNOT_UNLOAD},
        {"joining a fleet called \"-\"", u"", u"J 1 -", OM_BAD_FORM},
        {"merging into a fleet called \"-\"", u"", u"J Red -", OM_BAD_FORM},
        {"researching a deleted science", u"H Warp", u"P Mars Warp", OM_SCIENCE_DELETED},
    };
    for (const S_REFUSAL& c : cases) {
        COrderTurn turn;
        if (!c.setup.empty()) {
            ASSERT_FALSE(turn.Apply(c.setup).HasMessage()) << c.what;
        }
        const QByteArray before = turn.Bytes();
        const S_ORDEROUTCOME out = turn.Apply(c.line);
        EXPECT_EQ(Val(out.message), Val(c.message)) << c.what;
        EXPECT_TRUE(turn.Bytes() == before) << c.what << ": the file changed";
    }
}

TEST(OrderRules, TransferredGroupsAreNeitherScrappedNorUnloaded) {
    for (const std::u16string line : {u"K 2", u"U 2"}) {
        COrderTurn turn;
        PlaceGroup(turn, 2, u"Terra", GS_TRANSFERRED);
        const QByteArray before = turn.Bytes();
        EXPECT_EQ(Val(turn.Apply(line).message), Val(int(OM_CANNOT_UNLOAD)));
        EXPECT_TRUE(turn.Bytes() == before);
    }
}

TEST(OrderRules, ScrappingAtAnotherRacesPlanetAddsNothingToTheOwnTotals) {
    COrderTurn turn;
    PlaceGroup(turn, 1, u"Rigelia", GS_INORBIT);
    const S_RACESTATE alpha = turn.Race(u"Alpha");
    turn.Apply(u"K 1");
    EXPECT_EQ(Val(turn.Race(u"Alpha").population), Val(alpha.population));
    EXPECT_EQ(Val(turn.Race(u"Alpha").industry), Val(alpha.industry));
}

// Group 7 (three Haulers launched from Mars this turn) scrapped with 2
// colonists per ship: the ships are still at Mars, so the colonists land and
// the ships' mass becomes materials there, whatever planet they were sent to;
// the mass counted at the destination goes with them.
TEST(OrderRules, AGroupLaunchedThisTurnIsScrappedAtItsOrigin) {
    for (const std::u16string destination : {u"Venus", u"Rigelia", u"Terra"}) {
        SCOPED_TRACE(QString::fromStdU16String(destination).toStdString());
        COrderTurn turn;
        turn.Patch<RK_GROUP>(turn.alphaGroups.at(7), [&](S_GROUPTECHSTATE& g) {
            g.destination = turn.planets.at(destination);
            g.cargo = 2;
            g.load = 2;
        });
        const S_PLANETSTATE mars = turn.Planet(u"Mars");
        const S_PLANETSTATE there = turn.Planet(destination);
        const float hauler = COrderTurn::EmptyMass(turn.Type(u"Alpha", u"Hauler"));
        const S_ORDEROUTCOME out = turn.Apply(u"K 7");
        EXPECT_FALSE(out.HasMessage()) << "the colonists may land at Mars";
        EXPECT_EQ(Val(out.normalized), Val(QStringLiteral("K 7")));
        const S_PLANETSTATE marsAfter = turn.Planet(u"Mars");
        EXPECT_GT(Val(marsAfter.colonists + marsAfter.population), Val(mars.colonists + mars.population))
            << "the colonists landed (and grew into population)";
        EXPECT_FLOAT_EQ(Val(turn.Planet(u"Mars").materials), Val(mars.materials + 3 * hauler));
        EXPECT_FLOAT_EQ(Val(turn.Planet(u"Mars").ownMass), Val(mars.ownMass)) << "nothing of group 7 was counted here";
        const S_PLANETSTATE after = turn.Planet(destination);
        EXPECT_FLOAT_EQ(Val(after.colonists), Val(there.colonists));
        EXPECT_FLOAT_EQ(Val(after.population), Val(there.population));
        EXPECT_FLOAT_EQ(Val(after.materials), Val(there.materials));
        EXPECT_EQ(Val(after.owner), Val(there.owner));
        EXPECT_EQ(Val(after.state), Val(there.state));
        EXPECT_FLOAT_EQ(Val(after.ownMass), Val(there.ownMass - 3 * hauler - 6.0f))
            << "the ships and their load (cargo technology 1) leave the destination's total";
        EXPECT_EQ(Val(turn.Groups(u"Alpha").at(7).state), Val(int32_t(GS_GONE)));
    }
}

// The report as a vote section leaves it: the race gives its 3 votes to the
// race named, whose received votes hold them (every other race votes for itself).
void ReportVote(COrderTurn& turn, const std::u16string& votedFor) {
    turn.Patch<RK_RACE>(turn.races.at(u"Alpha"), [&](S_RACESTATE& r) {
        r.votedFor = turn.races.at(votedFor);
        r.votesGiven = 3;
        if (votedFor != u"Alpha") r.votes = 0;
    });
    if (votedFor != u"Alpha") turn.Patch<RK_RACE>(turn.races.at(votedFor), [](S_RACESTATE& r) { r.votes = 6; });
}

TEST(OrderRules, VotesMoveTheTotalsTheViewsShow) {
    COrderTurn turn;
    ReportVote(turn, u"Alpha");
    turn.Apply(u"V Rigel");
    EXPECT_FLOAT_EQ(Val(turn.Race(u"Rigel").votes), Val(6));
    EXPECT_FLOAT_EQ(Val(turn.Race(u"Alpha").votes), Val(0));
    EXPECT_FLOAT_EQ(Val(turn.Race(u"Alpha").votesGiven), Val(3));
    turn.Apply(u"V Rigel");
    EXPECT_FLOAT_EQ(Val(turn.Race(u"Rigel").votes), Val(6)) << "voting twice for a race counts once";
    turn.Apply(u"V Alpha");
    EXPECT_FLOAT_EQ(Val(turn.Race(u"Rigel").votes), Val(3));
    EXPECT_FLOAT_EQ(Val(turn.Race(u"Alpha").votes), Val(3)) << "a vote for itself is given back whole";
    turn.Apply(u"V Vega");
    EXPECT_FLOAT_EQ(Val(turn.Race(u"Alpha").votes), Val(0));
    EXPECT_FLOAT_EQ(Val(turn.Race(u"Vega").votes), Val(6));
    EXPECT_EQ(Val(turn.Race(u"Alpha").votedFor), Val(turn.races[u"Vega"]));
}

// The votes moved are those the race gives, whatever it receives itself:
// a race that voted for another receives nothing, yet gives its votes.
TEST(OrderRules, AVoteMovesTheVotesTheRaceGives) {
    struct S_CASE {
        const char* what;
        std::u16string reported;   // the race the report says Alpha votes for
        float alpha, rigel, vega;  // received votes after "V Vega"
    };
    const S_CASE cases[] = {
        {"voting for itself in the report", u"Alpha", 0, 3, 6},
        {"voting for Rigel in the report", u"Rigel", 0, 3, 6},
        {"voting for Vega already", u"Vega", 0, 3, 6},
    };
    for (const S_CASE& c : cases) {
        COrderTurn turn;
        ReportVote(turn, c.reported);
        const S_ORDEROUTCOME out = turn.Apply(u"V Vega");
        EXPECT_FALSE(out.HasMessage()) << c.what;
        EXPECT_FLOAT_EQ(Val(turn.Race(u"Alpha").votes), Val(c.alpha)) << c.what;
        EXPECT_FLOAT_EQ(Val(turn.Race(u"Rigel").votes), Val(c.rigel)) << c.what;
        EXPECT_FLOAT_EQ(Val(turn.Race(u"Vega").votes), Val(c.vega)) << c.what;
        EXPECT_FLOAT_EQ(Val(turn.Race(u"Alpha").votesGiven), Val(3)) << c.what << ": the shown vote stays";
        EXPECT_EQ(Val(turn.Race(u"Alpha").votedFor), Val(turn.races[u"Vega"])) << c.what;
    }
}

TEST(OrderRules, ABreakNamesAGroupAnEarlierLineMadeAsMax) {
    COrderTurn turn(OO_MAXINORDERS);
    EXPECT_EQ(Val(turn.Apply(u"B 1 3").normalized), Val(QStringLiteral("B 1 3")));
    EXPECT_EQ(Val(turn.Apply(u"B max 2").normalized), Val(QStringLiteral("B max 2")));
}

TEST(OrderRules, AnOrderPageOfAnotherRecordSizeIsRefusedNotWrittenThrough) {
    COrderTurn turn;
    ASSERT_TRUE(turn.Import(u"# first\n"));
    {
        CObjectLock<CGameDB> lock(&turn.DB());
        CGameDBView view(turn.DB(), CGameDBView::AllAccess);
        S_PAGEHEADER* h = view.PageOfEntry(view.FindDirEntry(kKeyReport, RK_ORDER));
        ASSERT_NE(h, nullptr);
        h->recordSize = 7;
    }
    EXPECT_FALSE(turn.Import(u"B 1 2\nH Sci 0.25 0.25 0.25 0.25\n"));
}

}  // namespace

namespace {

TEST(OrderRules, APartialUpgradeSpendsWhatThePlanetHasOnTheTechnologiesRaised) {
    struct S_CASE {
        const char* what;
        float production;
        const char16_t* line;
    };
    // A Cruiser (blocks: drive 10, weapons 4, shields 5, cargo 4) at 1/1/1/1
    // against race levels 2/1.5/1.5/2: the whole way costs far more than there is.
    const S_CASE cases[] = {
        {"all technologies", 20, u"X 1 all"},
        {"one technology", 20, u"X 1 drive"},
        {"almost nothing left", 0.5f, u"X 1 all"},
    };
    for (const S_CASE& c : cases) {
        COrderTurn turn;
        {
            CObjectLock<CGameDB> lock(&turn.DB());
            CGameDBView view(turn.DB(), CGameDBView::AllAccess);
            view.RecordAt<RK_PLANET>(turn.planets.at(u"Mars"))->freeProduction = c.production;
        }
        const S_GROUPTECHSTATE before = turn.Groups(u"Alpha").at(1);
        const S_RACESTATE race = turn.Race(u"Alpha");
        const S_ORDEROUTCOME out = turn.Apply(c.line);
        EXPECT_FALSE(out.HasMessage()) << c.what;
        EXPECT_NEAR(Val(turn.Planet(u"Mars").freeProduction), 0.0, 1e-4) << c.what << ": all that was left is spent";
        // One ship is upgraded; the cost of its new levels is what the planet had.
        S_GROUPTECHSTATE upgraded;
        for (const auto& [number, g] : turn.Groups(u"Alpha"))
            if (g.state == GS_UPGRADE) upgraded = g;
        const double blocks[4] = {10, (3 + 1) * 2 * 0.5, 5, 4};
        double spent = 0;
        for (int i = 0; i < 4; ++i) {
            EXPECT_GE(Val(upgraded.tech[i]), Val(before.tech[i])) << c.what;
            EXPECT_LE(Val(upgraded.tech[i]), Val(std::max(before.tech[i], race.tech[i]))) << c.what;
            if (upgraded.tech[i] > before.tech[i])
                spent += (1.0 - double(before.tech[i]) / upgraded.tech[i]) * 10 * blocks[i];
        }
        EXPECT_NEAR(spent, c.production, 1e-3 * c.production + 1e-4) << c.what;
    }
}

}  // namespace
