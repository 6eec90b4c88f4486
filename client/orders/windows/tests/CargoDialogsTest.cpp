// The load and unload dialogs as windows (offscreen): fields confirmed by
// leaving them, Enter that moves on instead of closing, the group sequence of
// the load dialog, and the lines they return.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "../../../widgets/tests/TestApp.h"
#include "../../tests/GroupFixtures.h"
#include "client/foundation/StringTable.h"
#include "client/orders/windows/CargoDialogs.h"

namespace {

// These tests drive the load and unload dialogs through their fields and buttons and compare the
// order text they leave. A load dialog takes a list of groups and shows them one at a time: OK
// moves to the next and closes the dialog only after the last. What one group takes is gone from
// the stock offered to the next, so the order of the steps matters. Cancelling at any group in the
// list discards the lines gathered before it.
class CargoDialogsTest : public ::testing::Test, public WithTestApp {
protected:
    // The captions and titles compared below are the English ones, so the English string table has
    // to be in place before a dialog is built.
    void SetUp() override { CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml")); }
    // Groups differ in number and ships only. The stocks are 10 colonists and 3 capital, and no
    // materials are set, which is why the first test finds that kind disabled.
    static S_GROUPSPEC Freighter(int number, int ships) {
        S_GROUPSPEC s;
        s.number = number;
        s.ships = ships;
        s.type = u"Freighter";
        s.drive = 5;
        s.weapons = 0;
        s.armament = 0;
        s.shields = 0;
        s.cargo = 10;
        s.colonists = 10;
        s.capital = 3;
        return s;
    }
};

TEST_F(CargoDialogsTest, LoadTwoGroupsOneAfterTheOther) {
    CGroupLoad dialog({MakeGroup(Freighter(1, 5)), MakeGroup(Freighter(2, 5))}, 0);
    dialog.show();
    EXPECT_TRUE(dialog.windowTitle().startsWith(QStringLiteral("(1/2) Load group")));
    EXPECT_TRUE(dialog.KindButton(1)->isChecked());
    EXPECT_FALSE(dialog.KindButton(2)->isEnabled());  // no materials
    EXPECT_TRUE(dialog.SkipButton()->isVisible());
    // Typing an amount and pressing Enter confirms the field, not the dialog.
    dialog.AmountField()->setFocus();
    // setText alone leaves the raw "6" in the field; the Return after it takes the value and
    // rewrites it as "6.00".
    dialog.AmountField()->setText(QStringLiteral("6"));
    QTest::keyClick(dialog.AmountField(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.AmountField()->text(), QStringLiteral("6.00"));
    GrabToPng(dialog, QStringLiteral("group_load"));
    dialog.OkButton()->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.windowTitle().startsWith(QStringLiteral("(2/2) Load group")));
    // The groups share one stock: of 10 colonists the first group took 6, so 4 are offered here.
    EXPECT_EQ(dialog.AmountField()->text(), QStringLiteral("4.00"));
    dialog.KindButton(0)->click();  // capital instead: 3 there
    EXPECT_EQ(dialog.AmountField()->text(), QStringLiteral("3.00"));
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Each line gives the group, the kind, the ships and the amount. The first group's line
    // survives the change of kind made for the second.
    EXPECT_EQ(dialog.OrderText(), QStringLiteral("L 1 COL 5 6.00\nL 2 CAP 5 3.00\n"));
    EXPECT_EQ(dialog.Groups()[1].group.cargo, 0);
}

// The ships are taken when the field is left: the "4" typed on the way to "49"
// must not cut the load to what four ships carry.
TEST_F(CargoDialogsTest, ShipsTypedAreTakenWhenTheFieldIsLeftAndHeldAtTheGroupsShips) {
    S_GROUPSPEC s = Freighter(4, 27);
    // Plenty of colonists make the ships' capacity the limit. With the usual 10, three ships might
    // still carry them all and the smaller load checked below would not show.
    s.colonists = 10000;
    CGroupLoad dialog({MakeGroup(s)}, 0);
    dialog.show();
    ASSERT_TRUE(dialog.KindButton(1)->isChecked());
    const QString full = dialog.AmountField()->text();
    ASSERT_EQ(dialog.ShipsField()->text(), QStringLiteral("27"));
    dialog.ShipsField()->setFocus();
    // Selecting first makes the typed digits replace the "27" instead of joining it.
    dialog.ShipsField()->selectAll();
    QTest::keyClicks(dialog.ShipsField(), QStringLiteral("49"));
    EXPECT_EQ(dialog.ShipsField()->text(), QStringLiteral("49")) << "nothing is clamped while typing";
    EXPECT_EQ(dialog.AmountField()->text(), full);
    QTest::keyClick(dialog.ShipsField(), Qt::Key_Return);
    EXPECT_EQ(dialog.ShipsField()->text(), QStringLiteral("27")) << "held at the group's ships when left";
    EXPECT_EQ(dialog.AmountField()->text(), full);
    // A smaller number, once left, does cut the load to what those ships carry.
    dialog.ShipsField()->setFocus();
    dialog.ShipsField()->selectAll();
    QTest::keyClicks(dialog.ShipsField(), QStringLiteral("3"));
    QTest::keyClick(dialog.ShipsField(), Qt::Key_Return);
    EXPECT_EQ(dialog.ShipsField()->text(), QStringLiteral("3"));
    EXPECT_LT(dialog.AmountField()->text().toFloat(), full.toFloat());
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    // Only the start is compared, since the amount depends on what three ships carry.
    EXPECT_TRUE(dialog.OrderText().startsWith(QStringLiteral("L 4 COL 3")))
        << dialog.OrderText().toStdString() << " result " << dialog.result();
}

TEST_F(CargoDialogsTest, TheStocksBesideTheKindsSayTheyAreWhatStaysOnThePlanet) {
    CGroupLoad dialog({MakeGroup(Freighter(1, 5))}, 0);
    QStringList labels;
    // findChildren looks through all levels of child widgets, and the labels exist from
    // construction, so the dialog need not be shown.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
    for (const char* stock : {"Capital", "Colonists", "Materials"})
        EXPECT_TRUE(labels.contains(QStringLiteral("%1 left on the planet").arg(QLatin1String(stock))))
            << stock << " in " << labels.join(u'|').toStdString();
}

TEST_F(CargoDialogsTest, CancelOnTheSecondGroupDropsTheFirstGroupsLine) {
    CGroupLoad dialog({MakeGroup(Freighter(1, 5)), MakeGroup(Freighter(2, 5))}, 0);
    dialog.show();
    // This OK only moves on to the second group, with the first group's line already taken.
    dialog.OkButton()->click();
    dialog.reject();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.OrderText().isEmpty());
}

TEST_F(CargoDialogsTest, UnloadKeptFieldAndOk) {
    S_GROUPSPEC s = Freighter(7, 2);
    s.cargoKind = 2;
    // The load is per ship: 2 ships with 1.5 each give the 3.00 offered for unloading.
    s.load = 1.5f;
    CGroupUnload dialog(MakeGroup(s), 0);
    dialog.show();
    EXPECT_EQ(dialog.AmountField()->text(), QStringLiteral("3.00"));
    dialog.KeptField()->setFocus();
    dialog.KeptField()->setText(QStringLiteral("5"));
    QTest::keyClick(dialog.KeptField(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    // Kept and unloaded always add up to the 3.00 aboard in this test: 5 is held at 3.00, which
    // leaves 0.00 to unload, and OK is off because there is nothing to order.
    EXPECT_EQ(dialog.KeptField()->text(), QStringLiteral("3.00"));
    EXPECT_EQ(dialog.AmountField()->text(), QStringLiteral("0.00"));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    dialog.KeptField()->setFocus();
    dialog.KeptField()->setText(QStringLiteral("1"));
    QTest::keyClick(dialog.KeptField(), Qt::Key_Return);
    dialog.OkButton()->setFocus();
    GrabToPng(dialog, QStringLiteral("group_unload"));
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Keeping 1 of 3.00 unloads 2.00. Unlike the load dialog's text, this single line has no line
    // feed at its end.
    EXPECT_EQ(dialog.OrderText(), QStringLiteral("U 7 2 2.00"));
}

}  // namespace
