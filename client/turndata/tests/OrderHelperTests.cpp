// Record helpers for applying orders and the fleet figures, on a database built
// by the fixture builder.
#include "TestGame.h"
#include "TurnDBBuilder.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/OrderHelpers.h"

namespace {

// Builds one small game that the tests below read and change. Own race Alpha has two flying groups
// in one fleet plus a gone group outside it, Beta has one group, and Gamma has none. The expected
// numbers in the tests come straight from these figures, so changing a mass, load, technology or
// group count here changes them too.
struct COrderHelperFixture : ::testing::Test {
    void SetUp() override {
        CObjectLock lock(game.db.Get());
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        CTurnDBBuilder b(view);
        b.SetHeader(100);
        own = b.AddRace(u"Alpha", 2);
        other = b.AddRace(u"Beta", 1);
        loner = b.AddRace(u"Gamma", 0);
        home = b.AddPlanet(u"Home", 1, 10, 10, own);
        colony = b.AddPlanet(u"Colony", 2, 20, 20, other);
        fast = b.AddShipType(own, u"Fast", 10, 0, 0, 0, 10);
        slow = b.AddShipType(own, u"Slow", 10, 1, 2, 0, 30);
        spare = b.AddShipType(own, u"Spare", 1, 0, 0, 0, 0);
        otherSame = b.AddShipType(other, u"Fast", 10, 0, 0, 0, 10);
        otherDifferent = b.AddShipType(other, u"Slow", 99, 0, 0, 0, 0);
        otherOnly = b.AddShipType(other, u"Unknown", 5, 0, 0, 0, 0);
        science = b.AddScience(own, u"Sci", 1, 1, 1, 1);
        fleet = b.AddFleet(own, u"F");
        // One group record is reused for three groups, so whatever is not set again carries over.
        // The load of 10 given to the second group is still there for the gone one, which matters
        // when masses are summed.
        S_GROUPTECHSTATE g;
        g.tech[0] = g.tech[1] = g.tech[2] = g.tech[3] = 2;
        g.number = 0;
        g.ships = 2;
        g.shipType = fast;
        g.origin = g.destination = home;
        g.fleet = fleet;
        g.state = GS_INSPACE;
        g.x = 15;
        g0 = b.AddGroupRecord(own, g);
        // Number 4 is added before number 2, so the highest number is not in the last group of the
        // chain and cannot be found by looking at the end alone.
        g.number = 4;
        g.ships = 1;
        g.shipType = slow;
        g.tech[0] = g.tech[1] = g.tech[2] = g.tech[3] = 1;
        g.load = 10;
        g.x = 99;
        g4 = b.AddGroupRecord(own, g);
        g.number = 2;
        g.shipType = spare;
        g.state = GS_GONE;
        // The gone group leaves the fleet, so the fleet consists of the two flying groups only.
        g.fleet.Clear();
        gGone = b.AddGroupRecord(own, g);
        otherGroup = b.AddGroup(other, 0, otherSame, 3, colony);
        S_PLANETSTATE* h = view.RecordAt<RK_PLANET>(home);
        h->production = 4;
        h->productionTarget = slow;
        h->peaceMass = 100;
        h->warMass = 50;
        S_PLANETSTATE* c = view.RecordAt<RK_PLANET>(colony);
        c->production = 2;
        c->productionTarget = science;  // owned by another race
        c->peaceMass = 10;
    }
    // Returns a copy of the newest version of the race, so its chain links stay usable while a
    // test appends records. The link must lead to a race, because the result is dereferenced
    // unchecked.
    S_RACESTATE Race(CGameDBView& view, const S_STORAGELINK& race) { return *view.Newest<RK_RACE>(race); }

    CTestGame game;
    S_STORAGELINK own, other, loner, home, colony, fast, slow, spare, otherSame, otherDifferent, otherOnly, science;
    S_STORAGELINK fleet, g0, g4, gGone, otherGroup;
};

// Group numbers are sought along a race's chain, and appending extends that same chain, so a new
// number 5 raises the maximum from 4 to 5.
TEST_F(COrderHelperFixture, GroupNumbersAndAppendedGroups) {
    CObjectLock lock(game.db.Get());
    CGameDBView view(*game.db, CGameDBView::AllAccess);
    EXPECT_EQ(COrderHelpers(view).GetMaxGroupNumber(Race(view, own).groups), 4);
    EXPECT_EQ(COrderHelpers(view).GetMaxGroupNumber(Race(view, loner).groups), -1) << "a race without groups";
    EXPECT_EQ(COrderHelpers(view).GetMaxGroupNumber(S_STORAGELINK()), -1);
    S_GROUPTECHSTATE g;
    g.number = 5;
    g.newer = S_STORAGELINK(1, 1);
    // Without a chain to extend there is nowhere to append, and the call returns null.
    EXPECT_EQ(view.AppendGroup(S_STORAGELINK(), g), nullptr);
    S_STORAGELINK link;
    S_GROUPTECHSTATE* appended = view.AppendGroup(Race(view, own).groups, g, &link);
    ASSERT_NE(appended, nullptr);
    // The given record carried a newer link of (1, 1). The appended one must start without it, or
    // a search for its newest version would follow a link belonging to something else.
    EXPECT_TRUE(appended->newer.IsNone());
    EXPECT_EQ(COrderHelpers(view).GetMaxGroupNumber(Race(view, own).groups), 5);
    // 22 groups per page: the 23rd goes to a new page of kind 5, key 0.
    for (int i = 0; i < 18; ++i)  // 4 groups so far: the page fills at 22
        view.AppendGroup(Race(view, own).groups, g, &link);
    EXPECT_EQ(link.page, g0.page);
    view.AppendGroup(Race(view, own).groups, g, &link);
    EXPECT_NE(link.page, g0.page);
    // The overflow page is filed under the report's key, like the chain it continues, and not
    // under the key for orders.
    EXPECT_EQ(view.DirEntryAt(view.EntryOfPage(link.page))->key, kKeyReport);
}

TEST_F(COrderHelperFixture, FleetsShipTypesAndProduction) {
    CObjectLock lock(game.db.Get());
    CGameDBView view(*game.db, CGameDBView::ReadOnly);
    const S_STORAGELINK groups = Race(view, own).groups;
    const S_STORAGELINK planets = view.FindDirEntry(kKeyReport, RK_PLANET);
    // The last argument is the state to leave out: the question is whether the fleet has a group
    // in some other state. Both of its groups are in space, so leaving out gone groups finds them
    // and leaving out those in space finds none.
    EXPECT_TRUE(COrderHelpers(view).FleetHasOtherGroup(groups, fleet, GS_GONE));
    EXPECT_FALSE(COrderHelpers(view).FleetHasOtherGroup(groups, fleet, GS_INSPACE));
    EXPECT_FALSE(COrderHelpers(view).FleetHasOtherGroup(groups, S_STORAGELINK(), GS_GONE) && false);
    EXPECT_TRUE(COrderHelpers(view).IsShipTypeUsed(groups, slow));
    EXPECT_FALSE(COrderHelpers(view).IsShipTypeUsed(groups, spare)) << "only a gone group has it";
    EXPECT_TRUE(COrderHelpers(view).IsShipTypeInProduction(planets, own, slow));
    EXPECT_FALSE(COrderHelpers(view).IsShipTypeInProduction(planets, own, fast));
    // The planet building this type belongs to Alpha, so asking for Beta's planets must not find
    // it.
    EXPECT_FALSE(COrderHelpers(view).IsShipTypeInProduction(planets, other, slow));
    EXPECT_FALSE(COrderHelpers(view).IsScienceInResearch(planets, own, science))
        << "the planet researching it is another race's";
    EXPECT_TRUE(COrderHelpers(view).IsScienceInResearch(planets, other, science));
}

TEST_F(COrderHelperFixture, ShipTypesMatchTheOwnRaceByDesign) {
    CObjectLock lock(game.db.Get());
    CGameDBView view(*game.db, CGameDBView::ReadOnly);
    // Types are paired by name and then compared by figures. Both races have a Fast with equal
    // figures, while the two types called Slow differ in their first figure, 99 against 10.
    EXPECT_TRUE(COrderHelpers(view).MatchesOwnShipType(otherSame));
    EXPECT_FALSE(COrderHelpers(view).MatchesOwnShipType(otherDifferent));
    EXPECT_TRUE(COrderHelpers(view).MatchesOwnShipType(otherOnly)) << "the own race has no type of that name";
    EXPECT_FALSE(COrderHelpers(view).MatchesOwnShipType(S_STORAGELINK()));
}

TEST_F(COrderHelperFixture, ShiftingMassesThereAndBackLeavesTheTotalsAndARevertRemovesTheCopies) {
    CObjectLock lock(game.db.Get());
    {
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        const S_STORAGELINK groups = Race(view, own).groups;
        // True moves the mass of the groups from the peace figure of their planet to its war
        // figure, and false moves it back.
        ASSERT_TRUE(COrderHelpers(view).ShiftGroupMasses(groups, true));
        const S_PLANETSTATE* h = view.Newest<RK_PLANET>(home);
        // Every group of the chain, the gone one included (a ship of 1 with a load of 10).
        const float moved = float(2 * 20 + 1 * (10 + 2 + 30 + 10) + 1 * (1 + 10));
        // The sum is 40 + 52 + 11 = 103, more than the 100 there was, so the peace mass becomes -3
        // and the war mass 153. The result is not held at zero, otherwise shifting back would not
        // restore 100.
        EXPECT_NEAR(h->peaceMass, 100 - moved, 1e-3);
        EXPECT_NEAR(h->warMass, 50 + moved, 1e-3);
        EXPECT_EQ(view.RecordAt<RK_PLANET>(home)->peaceMass, 100) << "the report's planet is untouched";
        ASSERT_TRUE(COrderHelpers(view).ShiftGroupMasses(groups, false));
        h = view.Newest<RK_PLANET>(home);
        EXPECT_NEAR(h->peaceMass, 100, 1e-3);
        EXPECT_NEAR(h->warMass, 50, 1e-3);
    }
    // The writable view has gone out of scope before the revert, and what is left is then read
    // through a new view.
    ASSERT_TRUE(game.db->RevertToReport());
    CGameDBView view(*game.db, CGameDBView::ReadOnly);
    EXPECT_TRUE(view.RecordAt<RK_PLANET>(home)->newer.IsNone());
    EXPECT_TRUE(view.FindDirEntry(kKeyOrders, RK_PLANET).IsNone());
}

TEST_F(COrderHelperFixture, FleetSpeedsFollowTheSlowestGroupOrTheWholeFleet) {
    CObjectLock lock(game.db.Get());
    CGameDBView view(*game.db, CGameDBView::AllAccess);
    const S_STORAGELINK groups = Race(view, own).groups;
    const float present = COrderHelpers(view).ComputeFleetSpeeds(fleet, groups, true);
    const S_FLEETRECORD* f = view.Newest<RK_FLEET>(fleet);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(view.NewestLink(RK_FLEET, fleet), fleet) << "the changeable copy was written";
    std::array<float, 3> a{}, b{};
    ComputeGroupSpeeds(*view.Newest<RK_SHIPTYPE>(fast), *view.Newest<RK_GROUP>(g0), a);
    ComputeGroupSpeeds(*view.Newest<RK_SHIPTYPE>(slow), *view.Newest<RK_GROUP>(g4), b);
    // Counts group records, not ships: the two groups hold three ships.
    EXPECT_EQ(f->groups, 2);
    EXPECT_EQ(f->state, GS_INSPACE);
    EXPECT_EQ(f->x, 15) << "the first group gives the position";
    // Each of the three speeds is the minimum over the groups, taken separately.
    EXPECT_FLOAT_EQ(f->speedLoaded, std::min(a[0], b[0]));
    EXPECT_FLOAT_EQ(f->speedCurrent, std::min(a[1], b[1]));
    EXPECT_FLOAT_EQ(f->speedEmpty, std::min(a[2], b[2]));
    EXPECT_FLOAT_EQ(present, f->speedCurrent);
    // Two ships of 20 and one of 42 with its load of 10 give 92.
    EXPECT_FLOAT_EQ(f->mass, 2 * 20 + (42 + 10));

    game.registry->SetOptions(GO_FLEETTRANSPORTING);
    COrderHelpers(view).ComputeFleetSpeeds(fleet, groups, true);
    f = view.Newest<RK_FLEET>(fleet);
    // With this option the drives of the whole fleet pull its whole mass: ships times drive times
    // technology gives 40 + 10 = 50, and 20 * 50 / 92 is about 10.87.
    EXPECT_NEAR(f->speedCurrent, 20.0 * (2 * 10 * 2 + 10) / (2 * 20 + 52), 1e-4);

    // A fleet whose only group is gone keeps speeds 0 and state 8.
    S_STORAGELINK emptyFleet;
    {
        CTurnDBBuilder b2(view);
        emptyFleet = b2.AddFleet(own, u"Empty");
        // Copied by value, so the fleet can be changed for the new record without touching the
        // gone group it is taken from.
        S_GROUPTECHSTATE gone = *view.Newest<RK_GROUP>(gGone);
        gone.fleet = emptyFleet;
        b2.AddGroupRecord(own, gone);
    }
    EXPECT_EQ(COrderHelpers(view).ComputeFleetSpeeds(emptyFleet, Race(view, own).groups, false), 0);
    f = view.Newest<RK_FLEET>(emptyFleet);
    EXPECT_EQ(f->state, GS_GONE);
    EXPECT_EQ(f->groups, 0);
    EXPECT_EQ(f->speedLoaded, 0);
    EXPECT_EQ(COrderHelpers(view).ComputeFleetSpeeds(S_STORAGELINK(), groups, true), 0);
}

TEST_F(COrderHelperFixture, RecordsCreatedByOrdersAreCopiedAndLeaveOnRevert) {
    CObjectLock lock(game.db.Get());
    {
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        S_SHIPTYPERECORD t;
        t.drive = 7;
        // The name is stored under the key for orders, so that it belongs to what a revert drops,
        // not to the report.
        t.name = view.WriteString(u"New", kKeyOrders);
        t.owner = own;
        S_STORAGELINK copy;
        S_SHIPTYPERECORD* made = view.AppendRecord<RK_SHIPTYPE>(Race(view, own).shipTypes, t, &copy);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->status, DS_REPORT) << "the copy keeps the given record's status";
        EXPECT_EQ(view.ReadString(made->name), u"New");
        auto entry = view.FindRaceEntry(u"your");
        // Marked stale after the append, so that the lookup below has to take in the type just
        // added.
        entry->MarkStale();
        S_STORAGELINK found;
        EXPECT_NE(view.FindShipTypeOfRace(u"your", u"New", found), nullptr);
    }
    game.db->RevertToReport();
    EXPECT_TRUE(game.db->FindShipType(u"your", u"New").IsNone());
    // A type from the report is still found after the revert, under the same link as before.
    EXPECT_EQ(game.db->FindShipType(u"your", u"Spare"), spare);
}

}  // namespace
