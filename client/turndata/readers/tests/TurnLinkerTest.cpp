// Linking turns after an import: the links, the alignment of shifted maps
// (with progress, cancel and the cache), the merge and its revert.
#include <algorithm>
#include <chrono>
#include <future>
#include <random>
#include <set>
#include <thread>

#include "client/foundation/ObjectLock.h"
#include "client/turndata/GameDBPairLock.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/orders/OrderImporter.h"
#include "client/turndata/readers/BattleLoader.h"
#include "client/turndata/readers/TurnLinker.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/tests/ReaderFixture.h"
#include "client/turndata/tests/TurnDBBuilder.h"

namespace {

// The sample report as the Krell would have received it, knowing planet 12.
std::string KrellReport() {
    // The replacements start from the sample report, so both races agree on all but a few lines.
    // Planet 12 has to leave the list of unidentified planets and enter a table of known ones,
    // because otherwise it would be listed twice.
    std::string text = ReadSampleReport();
    auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        // A string that is not found is recorded as a failure and skipped, so the function still
        // returns a report.
        if (at != std::string::npos) text.replace(at, from.size(), to);
    };
    replace("Zorgons Report for", "Krell Report for");
    replace("12   180.00  60.00\r\n", "");
    replace("10   5.00    190.00  Ice    80.00   1.00  0.00  0.00\r\n",
            "10   5.00    190.00  Ice    80.00   1.00  0.00  0.00\r\n"
            "12   180.00  60.00   Shard  90.00   3.00  0.00  0.00\r\n");
    return text;
}

// Returns either the race's ship type names or its groups written as type@planet, in the order the
// reader walks them. Comparing two results therefore checks the order as well as the content. A
// race the database does not know gives an empty list of groups.
std::vector<std::u16string> ChainNames(CGameDB& db, const std::u16string& race, bool types) {
    CTurnReader reader(db);
    std::list<QString> names;
    if (types) reader.GetRaceShipTypeNames(race, names);
    std::vector<std::u16string> out;
    for (const QString& n : names) out.push_back(n.toStdU16String());
    if (!types) {
        DROP::S_DROPRACE r;
        if (reader.GetRaceByName(race, r)) {
            S_STORAGEITERATOR it = reader.GetFirstGroupOfRace(r);
            DROP::S_DROPGROUP g;
            while (reader.GetNextGroup(it, g)) out.push_back(g.shipTypeName + u"@" + g.planetName);
        }
    }
    return out;
}

TEST(TurnLinks, SameTurnBothWaysOlderTurnsOfTheSameRaceOnly) {
    CReaderGame game;
    AUTO::CSmartPtr<CGameDB> z12 = game.Import(u"Zorgons", 12);
    AUTO::CSmartPtr<CGameDB> k12 = game.Import(u"Krell", 12, KrellReport());
    std::string older = ReadSampleReport();
    // Seven is the length of "Turn 12", and the first match is the one replaced. If the text were
    // missing, replace would throw on the npos position and end the test.
    older.replace(older.find("Turn 12"), 7, "Turn 11");
    AUTO::CSmartPtr<CGameDB> z11 = game.Import(u"Zorgons", 11, older);
    AUTO::CSmartPtr<CGameDB> k11 = game.Create(u"Krell", 11);
    AUTO::CSmartPtr<CGameDB> z13 = game.Create(u"Zorgons", 13);
    ASSERT_TRUE(z12 && k12 && z11 && k11 && z13);

    std::list<S_TURNLINK> links;
    const int32_t most = BuildLinks(game.Registry(), z12->GetKey(), links);
    EXPECT_EQ(most, 12);
    // Five databases give three links. The Krell turn 11 is left out because it is an older turn
    // of another race, and the Zorgons' turn 13 because it is later than the turn being linked.
    ASSERT_EQ(links.size(), 3u);
    std::set<std::tuple<int, std::u16string, int, std::u16string, int>> seen;
    for (const S_TURNLINK& l : links)
        seen.insert({l.source.turn, l.source.raceName, l.target.turn, l.target.raceName, l.olderTurn});
    EXPECT_TRUE(seen.count({12, u"Zorgons", 12, u"Krell", 0}));
    EXPECT_TRUE(seen.count({12, u"Krell", 12, u"Zorgons", 0}));
    EXPECT_TRUE(seen.count({11, u"Zorgons", 12, u"Zorgons", 1}));

    // Only older turns of other races: nothing to link.
    CReaderGame other;
    AUTO::CSmartPtr<CGameDB> k = other.Import(u"Krell", 12, KrellReport());
    other.Create(u"Zorgons", 11);
    // The list still holds the three links of the first call. Finding it empty afterwards shows
    // that BuildLinks clears what the caller passes in, and the result is 0 when nothing can be
    // linked.
    EXPECT_EQ(BuildLinks(other.Registry(), k->GetKey(), links), 0);
    EXPECT_TRUE(links.empty());
}

// Points with two decimals on a map of the size, none closer than a unit.
std::vector<S_MAPPOINT> RandomMap(int n, float size, unsigned seed) {
    std::mt19937 rng(seed);
    // Coordinates are drawn as whole hundredths from 0 to size x 100 - 1, so a map of size 200
    // gets values from 0.00 to 199.99 and no point lies on the far edge.
    std::uniform_int_distribution<int> coord(0, int(size * 100) - 1);
    std::vector<S_MAPPOINT> points;
    while (int(points.size()) < n) points.push_back(S_MAPPOINT{coord(rng) / 100.0f, coord(rng) / 100.0f});
    return points;
}

std::vector<S_MAPPOINT> Shifted(std::vector<S_MAPPOINT> points, float dx, float dy, float size) {
    for (S_MAPPOINT& p : points) {
        // Rounding to hundredths after the shift gives coordinates of the precision a map has,
        // without the drift of a float sum. Wrapping then brings the point back onto the map: y =
        // 1.00 moved by -3.2 is -2.20, which stands for 197.80 at size 200.
        S_POINT q{float(std::round((p.x + dx) * 100) / 100), float(std::round((p.y + dy) * 100) / 100)};
        WrapPoint(q, size);
        p = S_MAPPOINT{q.x, q.y};
    }
    // Reversing the order makes sure that the search cannot succeed by pairing points with the
    // same index.
    std::reverse(points.begin(), points.end());
    return points;
}

TEST(MapAlignment, FindsTheTranslationOfAShiftedWrappedMap) {
    const std::vector<S_MAPPOINT> a = RandomMap(40, 200, 7);
    const std::vector<S_MAPPOINT> b = Shifted(a, 17.5f, -3.2f, 200);
    S_ALIGNMENT found;
    std::vector<int64_t> progress;
    ASSERT_TRUE(FindTranslation(
        a, b, 200, found,
        [&](int64_t v) {
            progress.push_back(v);
            return true;
        },
        1000));
    EXPECT_EQ(found.state, 2);
    EXPECT_NEAR(found.dx, 17.5f, 1e-4);
    // A negative shift comes back as its wrapped equivalent: -3.2 on a map of size 200 is 196.8.
    // Callers get offsets from the range of the map and not signed ones.
    EXPECT_NEAR(found.dy, 200 - 3.2f, 1e-4);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 1000) << "progress counts from the caller's base";
}

TEST(MapAlignment, UnrelatedMapsGiveNoTranslation) {
    S_ALIGNMENT found;
    // The points of the first map lie 10 apart and those of the second sqrt(9 + 49) = 7.62, so no
    // pair matches. The call still returns true, because the result says that the search ran to
    // its end. Whether it found something is in the state.
    ASSERT_TRUE(FindTranslation({{10, 10}, {20, 10}}, {{50, 50}, {53, 57}}, 200, found));
    EXPECT_EQ(found.state, 0);
    EXPECT_EQ(found.dx, 0);
    ASSERT_TRUE(FindTranslation({}, {}, 200, found));
    EXPECT_EQ(found.state, 0);
}

TEST(MapAlignment, OneOrTwoMatchesGiveAWeakTranslation) {
    // Three planets: the only shared distance is between the first two.
    const std::vector<S_MAPPOINT> a{{10, 10}, {13, 14}, {100, 150}};
    const std::vector<S_MAPPOINT> b{{20, 20}, {23, 24}, {60, 20}};
    S_ALIGNMENT found;
    ASSERT_TRUE(FindTranslation(a, b, 200, found));
    // Both maps contain a pair at distance 5, from legs of 3 and 4, which suggests a shift of (10,
    // 10). The third planet does not confirm it, so the state is 1 and not the 2 of a sure
    // translation.
    EXPECT_EQ(found.state, 1);
    EXPECT_FLOAT_EQ(found.dx, 10);
    EXPECT_FLOAT_EQ(found.dy, 10);
}

TEST(MapAlignment, StopsWhenTheProgressCallbackCancels) {
    const std::vector<S_MAPPOINT> a = RandomMap(200, 200, 3);
    const std::vector<S_MAPPOINT> b = Shifted(a, 1, 1, 200);
    int calls = 0;
    S_ALIGNMENT found;
    // The fifth call returns false. A count of exactly 5 shows that the search stops at once and
    // does not ask again, and 200 points make it long enough to report that often.
    EXPECT_FALSE(FindTranslation(a, b, 200, found, [&](int64_t) { return ++calls < 5; }));
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(found.state, 0);
}

// Two races' databases of one turn in a game that hides coordinates.
class BlindGame : public ::testing::Test {
protected:
    void SetUp() override {
        // The options go in before the databases are created and linked, so the whole fixture runs
        // as a game with hidden coordinates.
        game.Registry().SetOptions(GO_SUPERBLIND | GO_OPTIONSREAD);
        a = game.Create(u"Alpha", 3);
        b = game.Create(u"Beta", 3);
        ASSERT_TRUE(a && b);
        const std::vector<S_MAPPOINT> points = RandomMap(30, 200, 11);
        Fill(*a, points);
        // The second map is the first one shifted and reversed. Fill numbers planets in list
        // order, so equal planet numbers in the two databases mean different places, and the
        // coordinates alone can align them.
        Fill(*b, Shifted(points, 17.5f, -3.2f, 200));
        link.source = a->GetKey();
        link.target = b->GetKey();
        link.sourceTurn = 3;
    }
    static void Fill(CGameDB& db, const std::vector<S_MAPPOINT>& points) {
        // The lock is taken before the view and, by reverse destruction, released after it, so the
        // view is never open without the lock.
        CObjectLock<CGameDB> lock(&db);
        CGameDBView view(db, CGameDBView::AllAccess);
        CTurnDBBuilder builder(view);
        builder.SetHeader(200, 3, int32_t(points.size()));
        int n = 1;
        for (const S_MAPPOINT& p : points) builder.AddPlanet(u"", n++, p.x, p.y);
    }
    CReaderGame game;
    AUTO::CSmartPtr<CGameDB> a, b;
    S_TURNLINK link;
    CAlignmentCache cache;
};

TEST_F(BlindGame, AlignLinkFindsCachesAndReusesASureTranslation) {
    ASSERT_TRUE(AlignLink(game.Registry(), link, cache, {}, 0));
    EXPECT_EQ(link.alignment, 2);
    EXPECT_NEAR(link.dx, 17.5f, 1e-4);
    EXPECT_NEAR(link.dy, 196.8f, 1e-4);

    S_TURNLINK again = link;
    // Offsets and state are cleared so that the values checked below must have been written by the
    // second call.
    again.dx = again.dy = 0;
    again.alignment = 0;
    int calls = 0;
    // This callback would cancel any search. Success together with zero calls can therefore only
    // come from the cached translation.
    ASSERT_TRUE(AlignLink(
        game.Registry(), again, cache, [&](int64_t) { return ++calls, false; }, 0));
    EXPECT_EQ(calls, 0) << "a sure translation is not searched again";
    EXPECT_EQ(again.alignment, 2);
    EXPECT_NEAR(again.dx, 17.5f, 1e-4);
}

TEST_F(BlindGame, AlignLinkCancelledLeavesNoTranslationAndCachesNothing) {
    // Cancelling must leave neither a state in the link nor an entry in the cache, because a
    // cached half result would be taken for a finished one by the next call.
    EXPECT_FALSE(AlignLink(
        game.Registry(), link, cache, [](int64_t) { return false; }, 0));
    EXPECT_EQ(link.alignment, 0);
    S_ALIGNMENT cached;
    EXPECT_FALSE(cache.Find(u"Alpha", u"Beta", cached));
}

TEST_F(BlindGame, AlignLinkHoldsNoDatabaseLockWhileSearching) {
    bool othersCouldLock = false;
    bool asked = false;
    ASSERT_TRUE(AlignLink(
        game.Registry(), link, cache,
        [&](int64_t) {
            // The lock is tried during the first progress call alone, while the search is surely
            // under way. Later calls just let it continue.
            if (!asked) {
                asked = true;
                // Another thread has to take the locks, since the question is whether others can
                // work during a long search. If AlignLink held either database, that thread would
                // wait and the five seconds would run out.
                auto other = std::async(std::launch::async, [&] {
                    CGameDBPairLock both(*b, *a);  // the other role order
                    return true;
                });
                othersCouldLock = other.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
            }
            return true;
        },
        0));
    EXPECT_TRUE(othersCouldLock);
}

TEST_F(BlindGame, NoAlignmentNeededOutsideSuperBlindGamesOrForOneRace) {
    // Without hidden coordinates all maps share one origin, so the link is sure with a zero
    // offset. The callback would cancel a search, which proves that none starts. The second half
    // shows the same for source and target of one race.
    game.Registry().SetOptions(GO_OPTIONSREAD);
    ASSERT_TRUE(AlignLink(
        game.Registry(), link, cache, [](int64_t) { return false; }, 0));
    EXPECT_EQ(link.alignment, 2);
    EXPECT_EQ(link.dx, 0);
    game.Registry().SetOptions(GO_SUPERBLIND | GO_OPTIONSREAD);
    link.target = link.source;
    ASSERT_TRUE(AlignLink(
        game.Registry(), link, cache, [](int64_t) { return false; }, 0));
    EXPECT_EQ(link.alignment, 2);
}

class MergeGame : public ::testing::Test {
protected:
    void SetUp() override {
        z = game.Import(u"Zorgons", 12);
        k = game.Import(u"Krell", 12, KrellReport());
        ASSERT_TRUE(z && k);
        link.source = k->GetKey();
        link.target = z->GetKey();
        link.sourceTurn = 12;
        // The alignment is set by hand because these tests call MergeLink without AlignLink. State
        // 2 with the default offsets tells the merge that both maps use the same coordinates.
        link.alignment = 2;
    }
    CReaderGame game;
    AUTO::CSmartPtr<CGameDB> z, k;
    S_TURNLINK link;
};

TEST_F(MergeGame, UnknownPlanetsLearnWhatTheOtherReportShowsOwnPlanetsStay) {
    DROP::S_DROPPLANET before;
    // The own planet is read before the merge, so the later comparison is against what the import
    // stored and not against repeated constants.
    ASSERT_TRUE(CTurnReader(*z).GetPlanet(z->FindPlanetByNumber(1), before));
    MergeLink(game.Registry(), link, u"Zorgons");

    DROP::S_DROPPLANET shard;
    ASSERT_TRUE(CTurnReader(*z).GetPlanet(z->FindPlanetByNumber(12), shard));
    EXPECT_EQ(shard.name, u"Shard");
    EXPECT_EQ(+shard.planet.state, 1);
    // The data origin tells where a planet's figures come from: 0 is the own report, 2 another
    // race's report of the same turn, and 1 an older turn, as a later test shows. The unary plus
    // gives a promoted copy that compares and prints as a number.
    EXPECT_EQ(+shard.planet.dataOrigin, 2);
    EXPECT_FLOAT_EQ(shard.planet.size, 90.f);
    EXPECT_FALSE(z->FindPlanet(u"Shard").IsNone()) << "the name caches were emptied";

    DROP::S_DROPPLANET after;
    ASSERT_TRUE(CTurnReader(*z).GetPlanet(z->FindPlanetByNumber(1), after));
    EXPECT_EQ(+after.planet.dataOrigin, 0) << "what the own report shows is never overwritten";
    EXPECT_EQ(after.name, before.name);
    EXPECT_FLOAT_EQ(after.planet.population, before.planet.population);

    // The Krell report's own designs reach the Krell race of the Zorgons' turn.
    const std::vector<std::u16string> types = ChainNames(*z, u"Krell", true);
    for (const char16_t* name : {u"Fighter", u"Hauler", u"Scout", u"Cruiser", u"Freighter"})
        EXPECT_NE(std::find(types.begin(), types.end(), name), types.end()) << U8(name);
}

TEST_F(MergeGame, RevertAfterOrdersAndMergeKeepsTheMergeAndDropsEveryOrderRecord) {
    // The merge alone, for comparison.
    CReaderGame plain;
    AUTO::CSmartPtr<CGameDB> z2 = plain.Import(u"Zorgons", 12);
    AUTO::CSmartPtr<CGameDB> k2 = plain.Import(u"Krell", 12, KrellReport());
    // Copying the link keeps its turn and alignment. Only the two keys are exchanged, so the
    // reference merge runs under the same conditions in its own registry.
    S_TURNLINK plainLink = link;
    plainLink.source = k2->GetKey();
    plainLink.target = z2->GetKey();
    MergeLink(plain.Registry(), plainLink, u"Zorgons");

    // A gift puts an order's ship type and group into the Krell chains first.
    {
        CObjectLock<CGameDB> lock(z.Get());
        // The order is imported before the merge so that its records sit in the Krell chains ahead
        // of those the merge adds. Undoing it must then take records out of the middle of a chain
        // without losing the ones behind them.
        ASSERT_TRUE(COrderImporter::ImportOrders(*z, u"G 3 Krell"));
    }
    const std::vector<std::u16string> withGift = ChainNames(*z, u"Krell", false);
    MergeLink(game.Registry(), link, u"Zorgons");
    {
        CObjectLock<CGameDB> lock(z.Get());
        ASSERT_TRUE(z->RevertToReport());
    }
    // The reverted database must match one that never had orders, name by name and in the same
    // order. This catches both leftovers of the gift and merged records lost along with it.
    EXPECT_EQ(ChainNames(*z, u"Krell", true), ChainNames(*z2, u"Krell", true));
    EXPECT_EQ(ChainNames(*z, u"Krell", false), ChainNames(*z2, u"Krell", false));

    // No record an order created is left anywhere in the report area.
    CGameDBView view(*z, CGameDBView::ReadOnly);
    // Names alone would miss a record that was blanked but left in its chain. The walk therefore
    // counts records still marked as made by an order and ship types whose name reads empty. The
    // callbacks return true to keep the walk going to the end of the chain.
    int marked = 0, unnamed = 0;
    view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK&, S_RACESTATE* r) {
        view.ForEach<RK_SHIPTYPE>(S_STORAGELINK(r->shipTypes), [&](const S_STORAGELINK&, S_SHIPTYPERECORD* t) {
            marked += t->status == DS_CREATEDBYORDER;
            unnamed += view.ReadString(t->name).empty();
            return true;
        });
        view.ForEach<RK_GROUP>(S_STORAGELINK(r->groups), [&](const S_STORAGELINK&, S_GROUPTECHSTATE* g) {
            marked += g->state == GS_CREATEDBYORDER;
            return true;
        });
        return true;
    });
    EXPECT_EQ(marked, 0);
    EXPECT_EQ(unnamed, 0);
}

TEST_F(MergeGame, OlderTurnFillsUnknownPlanetsWithItsTurn) {
    std::string text = KrellReport();
    text.replace(text.find("Turn 12"), 7, "Turn 11");
    // The text that knows planet 12 becomes an older report of the Zorgons themselves. Just the
    // five letters of the race name are replaced, so the rest of the title line stays.
    text.replace(text.find("Krell Report"), 5, "Zorgons");
    AUTO::CSmartPtr<CGameDB> z11 = game.Import(u"Zorgons", 11, text);
    ASSERT_TRUE(z11);
    S_TURNLINK olderLink;
    olderLink.source = z11->GetKey();
    olderLink.target = z->GetKey();
    olderLink.olderTurn = 1;
    olderLink.sourceTurn = 11;
    olderLink.alignment = 2;
    MergeLink(game.Registry(), olderLink, u"Zorgons");
    DROP::S_DROPPLANET shard;
    ASSERT_TRUE(CTurnReader(*z).GetPlanet(z->FindPlanetByNumber(12), shard));
    EXPECT_EQ(shard.name, u"Shard");
    EXPECT_EQ(+shard.planet.dataOrigin, 1);
    // The planet keeps the turn its figures were taken from, so a reader can tell how old they
    // are. With data origin 1, this must be the source's turn 11 and not the target's 12.
    EXPECT_EQ(+shard.planet.olderTurn, 11);
}

TEST(MergeBattles, ABattleTheTargetDidNotSeeIsCopiedWithItsGroupsAndShots) {
    CReaderGame game;
    std::string text = ReadSampleReport();
    const size_t from = text.find("Battle at (#11) Mystery"), to = text.find("Bombings");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    // The battle is cut from the Zorgons' text alone, so the Krell report is the one source it can
    // come from. The position of "Bombings" ends the cut, which relies on that section following
    // the battle.
    text.erase(from, to - from);
    AUTO::CSmartPtr<CGameDB> z = game.Import(u"Zorgons", 12, text);
    AUTO::CSmartPtr<CGameDB> k = game.Import(u"Krell", 12, KrellReport());
    ASSERT_TRUE(z && k);
    S_TURNLINK link;
    link.source = k->GetKey();
    link.target = z->GetKey();
    link.sourceTurn = 12;
    link.alignment = 2;
    // In a game that hides coordinates, maps without a translation share nothing.
    game.Registry().SetOptions(game.Registry().GetOptions() | GO_SUPERBLIND);
    // State 0 with hidden coordinates means that positions cannot be compared, so the merge has to
    // leave the battles alone. The count of 1 checks this before the same link is used again with
    // a valid state.
    link.alignment = 0;
    MergeLink(game.Registry(), link, u"Krell");
    {
        CGameDBView view(*z, CGameDBView::ReadOnly);
        int count = 0;
        view.ForEachOfKind<RK_BATTLE>(kKeyReport, [&](const S_STORAGELINK&, S_BATTLERECORD*) { return ++count, true; });
        EXPECT_EQ(count, 1);
    }
    game.Registry().SetOptions(game.Registry().GetOptions() & ~uint32_t(GO_SUPERBLIND));
    link.alignment = 2;
    MergeLink(game.Registry(), link, u"Krell");

    std::vector<S_STORAGELINK> battles;
    CGameDBView view(*z, CGameDBView::ReadOnly);
    view.ForEachOfKind<RK_BATTLE>(kKeyReport, [&](const S_STORAGELINK& l, S_BATTLERECORD*) {
        battles.push_back(l);
        return true;
    });
    ASSERT_EQ(battles.size(), 2u) << "the battle at Krellhome was known already";
    // The record is copied by value because the view is closed before GetBattle opens the database
    // again, and a pointer into the view must not be used after that. The copied battle is
    // expected behind the one already known.
    const S_BATTLERECORD copy = *view.RecordAt<RK_BATTLE>(battles[1]);
    EXPECT_EQ(S_STORAGELINK(copy.planet), z->FindPlanetByNumber(11));
    // The planet's battle counter has to follow the copied record. It was without a battle in the
    // shortened report, so it now stands at 1.
    EXPECT_EQ(view.RecordAt<RK_PLANET>(z->FindPlanetByNumber(11))->battles, 1);
    view.Close();
    std::vector<S_BATTLESIDE> sides;
    std::vector<S_BATTLESHOT> shots;
    ASSERT_TRUE(GetBattle(*z, battles[1], sides, shots));
    ASSERT_EQ(sides.size(), 2u);
    ASSERT_EQ(sides[0].groups.size(), 1u);
    EXPECT_EQ(sides[0].groups[0].shipType.name, u"Lancer");
    EXPECT_EQ(sides[0].groups[0].shipType.owner.raceName, u"Вэйны");
    ASSERT_EQ(shots.size(), 1u);
    // The shot names its target by an index into the sides returned with it, so both lists belong
    // together and have to be copied in the same order.
    EXPECT_EQ(shots[0].targetSide, 1);
}

// A database that gains a battle from another report, and is not the one
// just imported, learns what the battle shows as its own post-import would:
// the rival groups that survived it, and their mass at the planet.
TEST(MergeBattles, AnotherDatabaseLearnsTheGroupsAndMassesOfABattleItGained) {
    CReaderGame game;
    std::string text = ReadSampleReport();
    const size_t from = text.find("Battle at (#11) Mystery"), to = text.find("Bombings");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    text.erase(from, to - from);
    AUTO::CSmartPtr<CGameDB> z = game.Import(u"Zorgons", 12, text);
    AUTO::CSmartPtr<CGameDB> k = game.Import(u"Krell", 12, KrellReport());
    ASSERT_TRUE(z && k);
    // The planet is read anew at each call, so the same lambda gives the mass before and after the
    // merge. The zero checked first shows that the later figure comes from the battle.
    auto peaceMassAtMystery = [&] {
        DROP::S_DROPPLANET p;
        EXPECT_TRUE(CTurnReader(*z).GetPlanet(z->FindPlanetByNumber(11), p));
        return p.planet.peaceMass;
    };
    EXPECT_EQ(peaceMassAtMystery(), 0.f);
    EXPECT_TRUE(ChainNames(*z, u"Вэйны", false).empty());
    S_TURNLINK link;
    link.source = k->GetKey();
    link.target = z->GetKey();
    link.sourceTurn = 12;
    link.alignment = 2;
    MergeLink(game.Registry(), link, u"Krell");

    // The Lancer kept its two ships; the Krell hauler was destroyed and is not added.
    CTurnReader reader(*z);
    DROP::S_DROPRACE race;
    ASSERT_TRUE(reader.GetRaceByName(u"Вэйны", race));
    S_STORAGEITERATOR it = reader.GetFirstGroupOfRace(race);
    std::vector<DROP::S_DROPGROUP> groups;
    for (DROP::S_DROPGROUP g; reader.GetNextGroup(it, g); g = DROP::S_DROPGROUP()) groups.push_back(g);
    // A group enters the race's chain only if ships of it survived. The battle has a group on both
    // sides, yet one with two ships is added, placed at the battle's planet and marked as coming
    // from a battle.
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].shipTypeName, u"Lancer");
    EXPECT_EQ(+groups[0].group.state, +GS_FROMBATTLE);
    EXPECT_EQ(groups[0].group.ships, 2);
    EXPECT_EQ(S_STORAGELINK(groups[0].group.destination), z->FindPlanetByNumber(11));
    // The players' terms make the Вэйны the Zorgons' partners in peace.
    EXPECT_GT(race.race.groupMass, 0.f);
    // The race has this single group, so its total mass and the peace mass at the planet must be
    // the same number. A group added without updating either sum would break the equality.
    EXPECT_EQ(peaceMassAtMystery(), race.race.groupMass);
}

TEST_F(MergeGame, BlindGamesTakeARacesFiguresFromItsOwnReport) {
    std::string text = KrellReport();
    // The new line has the same 23 characters as the old one, which keeps the columns in place.
    // The two reports now disagree about the Krell's first technology: 2.0 in the Zorgons' report
    // and 2.5 in their own.
    text.replace(text.find("Krell        2.00  1.50"), 23, "Krell        2.50  1.50");
    CReaderGame blind;
    AUTO::CSmartPtr<CGameDB> bz = blind.Import(u"Zorgons", 12);
    AUTO::CSmartPtr<CGameDB> bk = blind.Import(u"Krell", 12, text);
    S_TURNLINK l = link;
    l.source = bk->GetKey();
    l.target = bz->GetKey();
    float tech[4] = {};
    MergeLink(blind.Registry(), l, u"Krell");
    CTurnReader(*bz).GetRaceTechLevels(u"Krell", tech);
    EXPECT_FLOAT_EQ(tech[0], 2.0f) << "not a blind game";
    // The same pair is merged twice, and just this option changes in between. The first merge must
    // keep 2.0, so the 2.5 after the second can be put down to the option.
    blind.Registry().SetOptions(blind.Registry().GetOptions() | GO_BLIND);
    MergeLink(blind.Registry(), l, u"Krell");
    CTurnReader(*bz).GetRaceTechLevels(u"Krell", tech);
    EXPECT_FLOAT_EQ(tech[0], 2.5f);
}

TEST_F(MergeGame, OppositeMergesOnTwoThreadsNeverDeadlock) {
    S_TURNLINK back = link;
    std::swap(back.source, back.target);
    auto run = [&](const S_TURNLINK& l) {
        // Ten merges on each thread make it likely that the two overlap. With source and target
        // swapped, locking in role order could leave each thread holding the database the other
        // waits for.
        for (int i = 0; i < 10; ++i) MergeLink(game.Registry(), l, u"Zorgons");
        return true;
    };
    auto one = std::async(std::launch::async, run, link);
    auto two = std::async(std::launch::async, run, back);
    // The waits are bounded so that a deadlock shows as a failed assertion on the future's state.
    // A minute is generous for ten merges of the small sample report.
    ASSERT_EQ(one.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    ASSERT_EQ(two.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

}  // namespace
