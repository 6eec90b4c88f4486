// Loading and unloading cargo without a window: capacity, default kind and
// amount, the groups that follow at one planet, and the "L" and "U" lines.
#include <gtest/gtest.h>

#include "GroupFixtures.h"
#include "client/orders/CargoOrderCores.h"

namespace {

// Cargo block 2 at cargo technology 1.5: (2 + 0.05 × 4) × 1.5 = 3.3 per ship.
S_GROUPSPEC Freighter(int number, int ships) {
    S_GROUPSPEC s;
    s.number = number;
    s.ships = ships;
    s.type = u"Freighter";
    s.drive = 5;
    s.weapons = 0;
    s.armament = 0;
    s.shields = 0;
    s.cargo = 2;
    s.techs[3] = 1.5f;
    return s;
}

TEST(GroupLoad, ShortAndLongFormsOfTheLine) {
    S_GROUPSPEC s = Freighter(1, 4);
    s.capital = 100;
    struct Case {
        int ships;     // 0: as set up
        float amount;  // below 0: full
        const char* line;
    };
    for (const Case& c : {Case{0, -1, "L 1 CAP\n"}, Case{3, -1, "L 1 CAP 3\n"}, Case{0, 10, "L 1 CAP 4 10.00\n"}}) {
        CGroupLoadCore core({MakeGroup(s)}, 0);
        EXPECT_FLOAT_EQ(core.Amount(), 13.2f);
        EXPECT_EQ(core.Kind(), 0);
        if (c.ships) core.EditShips(c.ships);
        if (c.amount >= 0) core.LeaveAmount(c.amount);
        core.Ok();
        EXPECT_TRUE(core.Finished());
        EXPECT_EQ(core.OrderText(), QString::fromUtf8(c.line));
    }
}

TEST(GroupLoad, DefaultKindFromTheStocksAndTheCapacity) {
    struct Case {
        int ships;
        float capital, colonists, materials;
        int kind;
    };
    // capital ÷ colonists = 2.4: colonists only while the capacity is at most 10 (twice the colonists).
    for (const Case& c : {Case{3, 12, 5, 0, 1}, Case{4, 12, 5, 0, 0}, Case{4, 10, 5, 0, 1}, Case{4, 0, 0, 7, 2},
                          Case{4, 0, 0, 0, -1}}) {
        S_GROUPSPEC s = Freighter(1, c.ships);
        s.capital = c.capital;
        s.colonists = c.colonists;
        s.materials = c.materials;
        CGroupLoadCore core({MakeGroup(s)}, 0);
        EXPECT_EQ(core.Kind(), c.kind) << c.ships << " " << c.capital;
        EXPECT_EQ(core.OkEnabled(), c.kind >= 0);
    }
}

TEST(GroupLoad, AGroupCarryingMaterialsLoadsOnlyMaterialsIntoItsFreeRoom) {
    S_GROUPSPEC s = Freighter(1, 4);
    s.cargoKind = 1;
    s.load = 2;
    s.materials = 100;
    s.capital = 100;
    CGroupLoadCore core({MakeGroup(s)}, 0);
    EXPECT_EQ(core.Kind(), 2);
    EXPECT_FALSE(core.KindEnabled(0));
    EXPECT_FALSE(core.KindEnabled(1));
    EXPECT_FLOAT_EQ(core.Amount(), 5.2f);  // 13.2 less the 8 aboard
    EXPECT_EQ(core.StockText(2), QStringLiteral("94.80"));
    core.ChooseKind(0);  // disabled: stays materials
    EXPECT_EQ(core.Kind(), 2);
}

TEST(GroupLoad, GroupsAtOnePlanetShareItsStockAndCancelDropsEveryLine) {
    S_GROUPSPEC a = Freighter(1, 5), b = Freighter(2, 5), c = Freighter(3, 5);
    for (S_GROUPSPEC* s : {&a, &b, &c}) {
        s->cargo = 10;
        s->techs[3] = 1;
        s->colonists = 10;
    }
    c.planet = u"Venus";
    CGroupLoadCore core({MakeGroup(a), MakeGroup(b), MakeGroup(c)}, 0);
    EXPECT_TRUE(core.Title().startsWith(QStringLiteral("(1/3) Load group \"Freighter\" (1)  Ships:5  Cargo:75.00")));
    EXPECT_TRUE(core.SkipVisible());
    EXPECT_EQ(core.Kind(), 1);
    core.LeaveAmount(6);
    EXPECT_EQ(core.StockText(1), QStringLiteral("4.00"));
    core.Ok();
    EXPECT_EQ(core.OrderText(), QStringLiteral("L 1 COL 5 6.00\n"));
    EXPECT_FLOAT_EQ(core.Groups()[0].group.load, 1.2f);
    EXPECT_EQ(core.Groups()[0].group.cargo, 2);
    // The second group at Mars sees the 4 colonists left; the one at Venus all 10.
    EXPECT_FLOAT_EQ(core.Amount(), 4.0f);
    core.Cancel();
    EXPECT_TRUE(core.OrderText().isEmpty());
    core.Skip();
    EXPECT_FLOAT_EQ(core.Amount(), 10.0f);
}

TEST(GroupLoad, SpeedShipsAndSteps) {
    S_GROUPSPEC s = Freighter(1, 4);
    s.capital = 100;
    CGroupLoadCore core({MakeGroup(s)}, 0);
    // Empty: 20 × 5 / 7 = 14.29; full (13.2 ÷ 4 ÷ 1.5 = 2.2 more mass): 100 / 9.2 = 10.87.
    EXPECT_FLOAT_EQ(core.EmptySpeed(), 14.29f);
    EXPECT_EQ(core.SpeedText(), QStringLiteral("10.87"));
    // A speed above the empty speed loads nothing; a positive one below loads for it.
    core.LeaveSpeed(20);
    EXPECT_FLOAT_EQ(core.Amount(), 0);
    EXPECT_FALSE(core.OkEnabled());
    core.LeaveSpeed(10);  // 100 / 10 - 7 = 3 mass per ship, 4.5 cargo, 18 for 4 ships: held to 13.2
    EXPECT_FLOAT_EQ(core.Amount(), 13.2f);
    core.LeaveSpeed(12.5f);  // 8 - 7 = 1 mass, 1.5 cargo per ship: 6
    EXPECT_FLOAT_EQ(core.Amount(), 6.0f);
    core.StepAmount(0.1);
    EXPECT_FLOAT_EQ(core.Amount(), 6.1f);
    core.StepShips(1);
    EXPECT_EQ(core.Ships(), 4);
    core.StepShips(-5);
    EXPECT_EQ(core.Ships(), 1);
    EXPECT_FLOAT_EQ(core.Amount(), 3.3f);  // one ship's room
    EXPECT_TRUE(core.AmountsEnabled());
    EXPECT_FALSE(CGroupLoadCore({MakeGroup(s)}, 0x10).AmountsEnabled());
    EXPECT_TRUE(CGroupLoadCore({MakeGroup(s)}, 0x8010).AmountsEnabled());
}

TEST(GroupUnload, WholeLoadShortFormAndPartLongForm) {
    S_GROUPSPEC full = Freighter(7, 4);
    full.cargoKind = 0;
    full.load = 3.3f;
    full.capital = 1;
    CGroupUnloadCore core(MakeGroup(full), 0);
    EXPECT_EQ(core.AmountText(), QStringLiteral("13.20"));
    EXPECT_EQ(core.OrderText(), QStringLiteral("U 7"));
    EXPECT_EQ(core.Title(), QStringLiteral("Unload group \"Freighter\" (7)  Ships:4  Cargo:13.20"));
    core.LeaveShips(2);
    EXPECT_EQ(core.OrderText(), QStringLiteral("U 7 2"));
    S_GROUPSPEC half = full;
    half.load = 1.5f;
    CGroupUnloadCore part(MakeGroup(half), 0);
    EXPECT_EQ(part.OrderText(), QStringLiteral("U 7 4 6.00"));
    // Capital after unloading 6 onto 1, then a turn of growth (industry below population takes it).
    EXPECT_TRUE(part.StockText(0).endsWith(QStringLiteral("(7.00)")));
}

TEST(GroupUnload, AmountAndKeptFollowEachOther) {
    S_GROUPSPEC s = Freighter(7, 1);
    s.cargoKind = 2;
    s.load = 3;
    CGroupUnloadCore core(MakeGroup(s), 0);
    EXPECT_FALSE(core.ShipsEnabled());
    core.LeaveKept(5);  // more than the 3 aboard
    EXPECT_EQ(core.KeptText(), QStringLiteral("3.00"));
    EXPECT_EQ(core.AmountText(), QStringLiteral("0.00"));
    EXPECT_FALSE(core.OkEnabled());
    core.LeaveAmount(-2);
    EXPECT_EQ(core.AmountText(), QStringLiteral("0.00"));
    core.LeaveAmount(1.25f);
    EXPECT_EQ(core.KeptText(), QStringLiteral("1.75"));
    // A speed that is not positive keeps nothing aboard.
    core.LeaveSpeed(0);
    EXPECT_EQ(core.AmountText(), QStringLiteral("3.00"));
    core.StepKept(0.5);
    EXPECT_EQ(core.AmountText(), QStringLiteral("2.50"));
}

TEST(GroupUnload, SeveralGroupsWithoutADialog) {
    S_GROUPSPEC a = Freighter(1, 2), b = Freighter(2, 2);
    a.cargoKind = 1;
    a.load = 1;
    EXPECT_EQ(UnloadGroupsText({MakeGroup(a), MakeGroup(b)}), QStringLiteral("U 1\r\n"));
}

}  // namespace
