// Lookups by name and number, and their caches.
#include "TestGame.h"
#include "TurnDBBuilder.h"

namespace {

// One small database that holds the awkward cases of each lookup: doubled names, names that look
// like numbers, and deleted or gone records. The links are kept so that tests can compare exact
// records, not just names.
struct CLookupFixture : ::testing::Test {
    void SetUp() override {
        // Held only while the data is written; each test takes the lock again for itself.
        CObjectLock lock(game.db.Get());
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        CTurnDBBuilder b(view);
        b.SetHeader(100);
        alpha = b.AddRace(u"Alpha", 2);
        beta = b.AddRace(u"Beta", 1);
        home = b.AddPlanet(u"Home", 1, 10, 10, alpha);
        far = b.AddPlanet(u"Far", 2, 20, 20);
        // Two planets share a name but not a number, so a lookup by name has to choose between
        // them, while #3 and #4 still tell them apart.
        dup1 = b.AddPlanet(u"Dup", 3, 30, 30);
        dup2 = b.AddPlanet(u"Dup", 4, 40, 40);
        dash = b.AddPlanet(u"-", 5, 50, 50);
        // The name looks like the number of another planet: "#3" means planet 3 or, with option
        // 0x10, this one, whose number is 6.
        hashName = b.AddPlanet(u"#3", 6, 60, 60);
        // Number 0 belongs to the unnamed planet, so a "#" with no digits after it, read as 0,
        // finds this one.
        unnamed = b.AddPlanet(u"", 0, 70, 70);
        scout = b.AddShipType(alpha, u"Scout", 1, 0, 0, 0, 0);
        // No other type of Alpha has this design, so a search by design can match it only by
        // overlooking the deletion.
        deleted = b.AddShipType(alpha, u"Old", 2, 0, 0, 0, 0, DS_DELETED);
        cruiser = b.AddShipType(alpha, u"Cruiser", 10, 2, 3, 4, 5);
        science = b.AddScience(alpha, u"Sci", 1, 0, 0, 0);
        deletedScience = b.AddScience(alpha, u"SciDel", 0, 1, 0, 0, DS_DELETED);
        g0 = b.AddGroup(alpha, 0, scout, 3, home);
        g1 = b.AddGroup(alpha, 1, cruiser, 5, home);
        // Its 7 ships are cruisers too: a count that took gone groups in would give 12 instead of
        // 5.
        gGone = b.AddGroup(alpha, 2, cruiser, 7, home, GS_GONE);
        fleet = b.AddFleet(alpha, u"Fleet1");
        battle0 = b.AddBattle(home, 0);
        battle1 = b.AddBattle(home, 1);
        team = b.AddTeam(u"Reds");
        // Home builds cruisers; Far (unowned) would not count.
        S_PLANETSTATE* h = view.RecordAt<RK_PLANET>(home);
        h->production = 4;
        h->productionTarget = cruiser;
        // Slot 1 is the only route set here, so the route test can ask for a slot that leads
        // nowhere.
        h->routes[1] = far;
    }
    // Takes the lock itself, for callers that do not hold it.
    S_STORAGELINK Find(const std::u16string& text) {
        CObjectLock lock(game.db.Get());
        return game.db->FindPlanet(text);
    }

    CTestGame game;
    S_STORAGELINK alpha, beta, home, far, dup1, dup2, dash, hashName, unnamed;
    S_STORAGELINK scout, deleted, cruiser, science, deletedScience, g0, g1, gGone, fleet, battle0, battle1, team;
};

TEST_F(CLookupFixture, RaceNamesAreExactExceptTheWordYour) {
    // Only "your" is matched in any case, and it leads to Alpha. Other names must fit exactly and
    // in full: "alpha", "yours" and a trailing space find nothing.
    const struct {
        const char16_t* name;
        bool found;
        bool isAlpha;
    } cases[] = {
        {u"Alpha", true, true},   {u"your", true, true},  {u"YOUR", true, true},
        {u"yOuR", true, true},    {u"Beta", true, false}, {u"alpha", false, false},
        {u"yours", false, false}, {u"", false, false},    {u"Alpha ", false, false},
    };
    CObjectLock lock(game.db.Get());
    for (const auto& c : cases) {
        const S_STORAGELINK link = game.db->FindRace(c.name);
        EXPECT_EQ(!link.IsNone(), c.found) << QString::fromUtf16(c.name).toStdString();
        if (c.found) {
            EXPECT_EQ(link == alpha, c.isAlpha);
        }
    }
}

TEST_F(CLookupFixture, PlanetsByNameAndNumber) {
    // After "#" a leading number is read and the rest ignored, with spaces or a plus sign allowed
    // before it. The later "Dup" wins. "-" and the empty text find nothing although planets with
    // these names exist.
    const struct {
        const char16_t* text;
        S_STORAGELINK CLookupFixture::*expected;  // null: nothing
    } cases[] = {
        {u"Home", &CLookupFixture::home},
        {u"home", nullptr},
        {u"#2", &CLookupFixture::far},
        {u"#2abc", &CLookupFixture::far},
        {u"#3", &CLookupFixture::dup1},
        {u"#", &CLookupFixture::unnamed},
        {u"Dup", &CLookupFixture::dup2},
        {u"-", nullptr},
        {u"", nullptr},
        {u"#99", nullptr},
        {u"# 2", &CLookupFixture::far},
        {u"#+2", &CLookupFixture::far},
        {u"#-2", nullptr},
    };
    // A report's word finds, without being widened, what its widened text finds.
    auto byAsciiName = [&](const char16_t* text) {
        const std::u16string wide(text);
        CObjectLock lock(game.db.Get());
        CGameDBView view(*game.db, CGameDBView::ReadOnly);
        // Filled with a link that no case expects, so a lookup that finds nothing but leaves the
        // link untouched fails the comparison.
        S_STORAGELINK link(77, 7);
        view.FindPlanetByAsciiName(std::string(wide.begin(), wide.end()), link);
        return link;
    };
    for (const auto& c : cases) {
        const S_STORAGELINK link = Find(c.text);
        if (c.expected)
            EXPECT_EQ(link, this->*c.expected) << QString::fromUtf16(c.text).toStdString();
        else
            EXPECT_TRUE(link.IsNone()) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(byAsciiName(c.text), link) << QString::fromUtf16(c.text).toStdString();
    }
    {
        CObjectLock lock(game.db.Get());
        EXPECT_EQ(game.db->FindPlanetByNumber(4), dup2);
    }
    // With option 0x10 a "#" text is a name.
    game.registry->SetOptions(0x10);
    // Both helpers lock the database themselves, so this runs before the test takes its own lock.
    for (const char16_t* text : {u"#3", u"#2"}) EXPECT_EQ(byAsciiName(text), Find(text));
    CObjectLock lock(game.db.Get());
    // "#3" now finds planet 6 by its name, and "#2" finds nothing although a planet has number 2.
    EXPECT_EQ(game.db->FindPlanet(u"#3"), hashName);
    EXPECT_TRUE(game.db->FindPlanet(u"#2").IsNone());
}

TEST_F(CLookupFixture, ShipTypesSciencesGroupsFleetsBattlesAndTeams) {
    CObjectLock lock(game.db.Get());
    CGameDB& db = *game.db;
    EXPECT_EQ(db.FindShipType(u"Alpha", u"Cruiser"), cruiser);
    EXPECT_EQ(db.FindShipType(u"your", u"Scout"), scout);
    EXPECT_TRUE(db.FindShipType(u"Alpha", u"Old").IsNone()) << "deleted types are never found";
    EXPECT_TRUE(db.FindShipType(u"Beta", u"Cruiser").IsNone());
    EXPECT_TRUE(db.FindShipType(u"Alpha", u"cruiser").IsNone());
    EXPECT_EQ(db.FindScience(u"YOUR", u"Sci"), science);
    EXPECT_EQ(db.FindScience(u"Alpha", u"SciDel"), deletedScience) << "deleted sciences are still found";
    EXPECT_EQ(db.FindGroup(u"your", 1), g1);
    EXPECT_EQ(db.FindGroup(u"Alpha", 2), gGone) << "gone groups are found like any other";
    EXPECT_TRUE(db.FindGroup(u"Alpha", 9).IsNone());
    EXPECT_EQ(db.FindFleet(u"your", u"Fleet1"), fleet);
    EXPECT_TRUE(db.FindFleet(u"Alpha", u"-").IsNone());
    EXPECT_TRUE(db.FindFleet(u"Beta", u"Fleet1").IsNone());
    EXPECT_EQ(db.FindBattleAtPlanet(home, 1), battle1);
    EXPECT_TRUE(db.FindBattleAtPlanet(far, 0).IsNone());
    S_STORAGELINK planet;
    EXPECT_EQ(db.GetRouteByName(planet, u"Home", 1), far);
    EXPECT_EQ(planet, home);
    // The planet is reported even when the route slot is empty, so a caller can tell a missing
    // route from an unknown planet.
    EXPECT_TRUE(db.GetRouteByNumber(planet, 1, 4).IsNone());
    EXPECT_EQ(planet, home);
    EXPECT_TRUE(db.GetRouteByNumber(planet, 42, 1).IsNone());
    // An unknown planet number must clear the link, which still held Home from the call before.
    EXPECT_TRUE(planet.IsNone());

    CGameDBView view(db, CGameDBView::ReadOnly);
    S_STORAGELINK link;
    EXPECT_NE(view.FindTeam(u"Reds", link), nullptr);
    EXPECT_EQ(link, team);
    S_SHIPTYPERECORD design;
    // Only the drive is set, which is the design of the deleted type.
    design.drive = 2;
    const S_STORAGELINK types = view.RecordAt<RK_RACE>(alpha)->shipTypes;
    EXPECT_EQ(view.FindShipTypeByDesign(types, design, link), nullptr) << "the deleted type has that design";
    // The whole record is copied, so this search must lead back to the cruiser itself.
    design = *view.RecordAt<RK_SHIPTYPE>(cruiser);
    EXPECT_NE(view.FindShipTypeByDesign(types, design, link), nullptr);
    EXPECT_EQ(link, cruiser);
}

TEST_F(CLookupFixture, ShipTypeCountsAreRecomputedNotAddedTwice) {
    CObjectLock lock(game.db.Get());
    for (int round = 0; round < 3; ++round) {
        CGameDBView view(*game.db, CGameDBView::ReadOnly);
        S_STORAGELINK link;
        // This lookup refills the counts when they are stale, so it comes before the entry is
        // read.
        ASSERT_NE(view.FindShipTypeOfRace(u"Alpha", u"Cruiser", link), nullptr);
        auto entry = view.FindRaceEntry(u"Alpha");
        ASSERT_TRUE(entry);
        const S_SHIPTYPECACHEENTRY& e = entry->m_ShipTypes.at(u"Cruiser");
        EXPECT_EQ(e.ships, 5) << "the gone group does not count";
        EXPECT_EQ(e.planets, 1);
        EXPECT_EQ(e.firstPlanet, u"Home");
        EXPECT_EQ(entry->m_ShipTypes.count(u"Old"), 0u);
        // Stale again: the same entry is refilled from scratch.
        entry->m_ShipTypesStale = true;
        // The last round then starts from a stale race cache as well as stale counts. Adding to
        // old values instead of starting again would show as 10 ships and 2 planets.
        if (round == 1) game.db->m_RacesStale = true;
    }
}

// A damaged or hostile database may give its groups any ship counts: the
// type's count stops at the largest and the smallest, never wraps round.
TEST_F(CLookupFixture, ShipTypeCountsOfHugeGroupsStopAtTheLargestCount) {
    struct Case {
        int32_t first, second;
        int32_t sum;
    };
    // INT32_MAX + 5 cannot be held in 32 bits, and signed overflow is undefined in C++, so the sum
    // has to be limited. The last row shows that ordinary counts are still added exactly.
    const Case cases[] = {
        {INT32_MAX, 5, INT32_MAX},
        {INT32_MAX, INT32_MAX, INT32_MAX},
        {INT32_MIN, -1, INT32_MIN},
        {1000, 2000, 3000},
    };
    CObjectLock lock(game.db.Get());
    for (const Case& c : cases) {
        {
            CGameDBView view(*game.db, CGameDBView::AllAccess);
            // The scouts of g0 become cruisers, so two groups add up in one type; the gone group
            // still does not count.
            view.RecordAt<RK_GROUP>(g0)->shipType = cruiser;
            view.RecordAt<RK_GROUP>(g0)->ships = c.first;
            view.RecordAt<RK_GROUP>(g1)->ships = c.second;
        }
        CGameDBView view(*game.db, CGameDBView::ReadOnly);
        auto entry = view.FindRaceEntry(u"Alpha");
        ASSERT_TRUE(entry);
        // Without this the sum of the previous case would still be in the cache, since writing
        // through RecordAt does not go through the lookups.
        entry->m_ShipTypesStale = true;
        S_STORAGELINK link;
        ASSERT_NE(view.FindShipTypeOfRace(u"Alpha", u"Cruiser", link), nullptr);
        EXPECT_EQ(entry->m_ShipTypes.at(u"Cruiser").ships, c.sum) << c.first << " + " << c.second;
    }
}

TEST_F(CLookupFixture, LaterRecordsWinAndOrdersSeeTheirNewestCopies) {
    CObjectLock lock(game.db.Get());
    // These two lookups fill the caches, which the checks after the change rely on.
    EXPECT_EQ(game.db->FindPlanet(u"Far"), far);
    EXPECT_EQ(game.db->FindRace(u"Beta"), beta);
    // Only the race cache is marked, so the next lookups show the difference: Beta leads to its
    // new record while the planet is still found by its old name.
    game.db->m_RacesStale = true;
    {
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        CTurnDBBuilder b(view);
        b.AddRace(u"Beta", 0);  // a second race record of the same name
        S_PLANETSTATE* p = view.WritableCopy<RK_PLANET>(far);
        p->name = view.WriteString(u"Renamed", kKeyOrders);
    }
    EXPECT_NE(game.db->FindRace(u"Beta"), beta);
    EXPECT_EQ(game.db->FindPlanet(u"Far"), far) << "the cache is not stale yet";
    game.db->DropCaches();
    EXPECT_TRUE(game.db->FindPlanet(u"Far").IsNone());
    EXPECT_EQ(game.db->FindPlanet(u"Renamed"), far) << "the link is the record in the planet chain";
    ASSERT_TRUE(game.db->RevertToReport());
    // DropCaches is not called after the revert, so the revert itself must make the planet cache
    // let go of "Renamed".
    EXPECT_EQ(game.db->FindPlanet(u"Far"), far);
}

TEST_F(CLookupFixture, GroupNumbersOutOfOrderAndTakenTwiceFindTheLastGroupOfTheNumber) {
    CObjectLock lock(game.db.Get());
    S_STORAGELINK nine, firstFour, secondFour;
    {
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        CTurnDBBuilder b(view);
        // In the chain the numbers now run 0, 1, 2, 9, 4, 4, so neither a position nor a search
        // that expects rising numbers would find them.
        nine = b.AddGroup(alpha, 9, scout, 1, far);
        firstFour = b.AddGroup(alpha, 4, scout, 1, far);
        secondFour = b.AddGroup(alpha, 4, cruiser, 2, far);
    }
    game.db->DropCaches();
    // Besides the groups present, the numbers cover gaps (3 and 5), one past the highest (10) and
    // a negative one, all of which must give an empty link.
    const struct {
        int32_t number;
        S_STORAGELINK group;
    } cases[] = {{0, g0}, {1, g1}, {2, gGone}, {4, secondFour}, {9, nine}, {3, {}}, {5, {}}, {10, {}}, {-1, {}}};
    for (const auto& c : cases) EXPECT_EQ(game.db->FindGroup(u"Alpha", c.number), c.group) << c.number;
    // Shows that the two groups numbered 4 are separate records, so the match above really means
    // the later one.
    EXPECT_NE(secondFour, firstFour);
}

TEST_F(CLookupFixture, HeroesAreShipTypesUnlessTheLastRecordIsAnArtefact) {
    CObjectLock lock(game.db.Get());
    {
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        CTurnDBBuilder b(view);
        b.AddHero(0, alpha, scout);
        b.AddHero(1, alpha, cruiser);
        // Cruiser already belongs to the hero record above. This later record has the same name
        // but no ship type, and it decides the answer; Ring has no ship type record at all.
        b.AddHero(2, S_STORAGELINK(), S_STORAGELINK(), u"Cruiser");
        b.AddHero(2, S_STORAGELINK(), S_STORAGELINK(), u"Ring");
    }
    EXPECT_TRUE(game.db->IsHeroShipType(u"Scout"));
    EXPECT_FALSE(game.db->IsHeroShipType(u"Cruiser"));
    EXPECT_FALSE(game.db->IsHeroShipType(u"Ring"));
    EXPECT_FALSE(game.db->IsHeroShipType(u"Nobody"));
}

TEST(Lookups, AClosedOrUnreadableDatabaseFindsNothing) {
    // The database was not given a file, so each lookup has to return its empty answer instead of
    // reading pages.
    CGameDB db;
    CObjectLock lock(&db);
    EXPECT_TRUE(db.FindRace(u"your").IsNone());
    EXPECT_TRUE(db.FindPlanet(u"#1").IsNone());
    EXPECT_FALSE(db.IsHeroShipType(u"x"));
}

}  // namespace
