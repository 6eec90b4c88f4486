// Designs of ship types and sciences: created, deleted and renamed by orders,
// and restored by a revert.
#include "client/turndata/orders/tests/OrderFixture.h"

namespace {

// The same letter designs a type when numbers follow the name and deletes it when the name stands
// alone.
TEST(ShipTypeOrders, DesignOnceDeleteWhenUnused) {
    COrderTurn turn;
    turn.Apply(u"D Frigate 10 3 2 5 4");
    const auto types = turn.Types(u"Alpha");
    ASSERT_EQ(Val(types.count(u"Frigate")), Val(1u));
    EXPECT_EQ(Val(types.at(u"Frigate").armament), Val(3));
    EXPECT_EQ(Val(types.at(u"Frigate").status), Val(DS_REPORT));
    EXPECT_EQ(Val(turn.Apply(u"D Frigate 10 3 2 5 4").message), Val(OM_SHIPTYPE_EXISTS));
    // Three types come with the fixture and Frigate is the fourth; the refused duplicate added
    // none.
    EXPECT_EQ(Val(turn.Types(u"Alpha").size()), Val(4u));
    EXPECT_EQ(Val(turn.Apply(u"D Frigate").normalized), Val(QStringLiteral("D Frigate")));
    // Deletion marks the entry and keeps it in the list, which is how a second deletion can be
    // told from an unknown name.
    EXPECT_EQ(Val(turn.Types(u"Alpha").at(u"Frigate").status), Val(DS_DELETED));
    EXPECT_EQ(Val(turn.Apply(u"D Frigate").message), Val(OM_SHIPTYPE_DELETED));
    // A deleted type leaves its name free for a new design.
    EXPECT_FALSE(turn.Apply(u"D Frigate 1 0 0 0 0").HasMessage());
}

TEST(ShipTypeOrders, ATypeInUseOrInProductionStays) {
    COrderTurn turn;
    EXPECT_EQ(Val(turn.Apply(u"D Drone").message), Val(OM_SHIPTYPE_USED));
    EXPECT_EQ(Val(turn.Apply(u"K 5").message), Val(OM_CANNOT_UNLOAD)) << "group 5 is in space";
    EXPECT_FALSE(turn.Apply(u"G 5 Rigel").HasMessage());
    // Still refused, because group 9 also flies Drones. The type can go only after that group has
    // been scrapped too.
    EXPECT_EQ(Val(turn.Apply(u"D Drone").message), Val(OM_SHIPTYPE_USED));
    turn.Apply(u"K 9");
    EXPECT_EQ(Val(turn.Apply(u"D Drone").normalized), Val(QStringLiteral("D Drone")))
        << "scrapped groups no longer use it";
    // Production is set before the Hauler groups are scrapped, so that it is the only use left
    // when the deletion is tried and the message names that reason.
    turn.Apply(u"P Venus Hauler");
    turn.Apply(u"K 2");
    turn.Apply(u"K 7");
    EXPECT_EQ(Val(turn.Apply(u"D Hauler").message), Val(OM_SHIPTYPE_IN_PRODUCTION));
}

// A rename creates an entry under the new name and marks the old one deleted. Whatever pointed to
// the old entry has to be moved to the new link.
TEST(ShipTypeOrders, RenamingMovesGroupsAndProduction) {
    COrderTurn turn;
    EXPECT_EQ(Val(turn.Apply(u"T Cruiser Destroyer").normalized), Val(QStringLiteral("T Cruiser Destroyer")));
    const auto types = turn.Types(u"Alpha");
    EXPECT_EQ(Val(types.at(u"Cruiser").status), Val(DS_DELETED));
    ASSERT_EQ(Val(types.count(u"Destroyer")), Val(1u));
    EXPECT_EQ(Val(types.at(u"Destroyer").drive), Val(10));
    const auto groups = turn.Groups(u"Alpha");
    // Both Cruiser groups must share the new link, and the next check makes sure that it is not
    // simply the old one.
    EXPECT_EQ(Val(groups.at(1).shipType), Val(groups.at(3).shipType));
    EXPECT_NE(Val(groups.at(1).shipType), Val(turn.types[u"Alpha.Cruiser"]));
    EXPECT_EQ(Val(turn.Planet(u"Mars").productionTarget), Val(groups.at(1).shipType));
    // The deleted Cruiser entry still exists, but a production order must no longer find it by
    // name.
    EXPECT_EQ(Val(turn.Apply(u"P Venus Cruiser").message), Val(OM_NO_SHIPTYPE));
    EXPECT_FALSE(turn.Apply(u"P Venus Destroyer").HasMessage());
}

TEST(ShipTypeOrders, RenamingIntoAnEqualDesignMergesThem) {
    COrderTurn turn;
    // The numbers equal Cruiser's, so the rename can use this entry instead of making another. The
    // count stays at four: the fixture's three and Twin.
    turn.Apply(u"D Twin 10 3 2 5 4");
    EXPECT_FALSE(turn.Apply(u"T Cruiser Twin").HasMessage());
    EXPECT_EQ(Val(turn.Types(u"Alpha").size()), Val(4u));
    EXPECT_EQ(Val(turn.Text(turn.Newest<RK_SHIPTYPE>(turn.Groups(u"Alpha").at(1).shipType).name)), Val(u"Twin"));
}

// With these options, one order creates the science both with and without the leading underscore,
// and the normalised line uses the plain name.
TEST(ScienceOrders, DesignDeleteAndTwins) {
    COrderTurn turn(0x2 | 0x40000);
    EXPECT_EQ(Val(turn.Apply(u"H _Sci 0.1 0.2 0.3 0.4").normalized), Val(QStringLiteral("H Sci 0.10 0.20 0.30 0.40")));
    auto sciences = turn.Sciences(u"Alpha");
    ASSERT_EQ(Val(sciences.count(u"Sci")), Val(1u));
    ASSERT_EQ(Val(sciences.count(u"_Sci")), Val(1u)) << "turbo technologies add the twin";
    EXPECT_FLOAT_EQ(Val(sciences.at(u"_Sci").shares[3]), Val(0.4f));
    // Deleting by the plain name must take the twin along, so both entries are checked for the
    // deleted status.
    EXPECT_EQ(Val(turn.Apply(u"H Sci").normalized), Val(QStringLiteral("H Sci")));
    sciences = turn.Sciences(u"Alpha");
    EXPECT_EQ(Val(sciences.at(u"Sci").status), Val(DS_DELETED));
    EXPECT_EQ(Val(sciences.at(u"_Sci").status), Val(DS_DELETED));
    EXPECT_EQ(Val(turn.Apply(u"H Sci").message), Val(OM_SCIENCE_DELETED));
}

TEST(ScienceOrders, AResearchedScienceStays) {
    COrderTurn turn;
    // Warp is found as a science because it is neither a material nor a technology word.
    turn.Apply(u"P Venus Warp");
    EXPECT_EQ(Val(turn.Apply(u"H Warp").message), Val(OM_SCIENCE_RESEARCHED));
    // Switching Venus to CAP ends the research, after which the same deletion passes.
    turn.Apply(u"P Venus cap");
    EXPECT_FALSE(turn.Apply(u"H Warp").HasMessage());
}

TEST(DesignOrders, RevertRestoresTheReportsDesigns) {
    COrderTurn turn;
    // Mixes new designs, a rename and deletions, so the revert has both added entries to remove
    // and status marks to undo.
    ASSERT_TRUE(turn.Import(u"D Frigate 10 3 2 5 4\nH Sci 1 0 0 0\nT Cruiser Destroyer\nK 5\nK 9\nD Drone\n"));
    ASSERT_TRUE(turn.DB().RevertToReport());
    const auto types = turn.Types(u"Alpha");
    // Frigate and Destroyer must be gone entirely, not just marked deleted, and Cruiser must have
    // its report status back.
    EXPECT_EQ(Val(types.size()), Val(3u));
    for (const auto& [name, type] : types)
        EXPECT_EQ(Val(type.status), Val(DS_REPORT)) << QString::fromStdU16String(name).toStdString();
    EXPECT_EQ(Val(turn.Sciences(u"Alpha").size()), Val(1u));
    // The group must point to the original Cruiser link again, not to a copy with the same name.
    EXPECT_EQ(Val(turn.Groups(u"Alpha").at(1).shipType), Val(turn.types[u"Alpha.Cruiser"]));
}

}  // namespace
