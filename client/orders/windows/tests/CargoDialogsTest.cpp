// The load and unload dialogs as windows (offscreen): fields confirmed by
// leaving them, Enter that moves on instead of closing, the group sequence of
// the load dialog, and the lines they return.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "../../../widgets/tests/TestApp.h"
#include "../../tests/GroupFixtures.h"
#include "client/foundation/StringTable.h"
#include "client/orders/windows/CargoDialogs.h"

namespace {

class CargoDialogsTest : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override { CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml")); }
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
    dialog.AmountField()->setText(QStringLiteral("6"));
    QTest::keyClick(dialog.AmountField(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.AmountField()->text(), QStringLiteral("6.00"));
    GrabToPng(dialog, QStringLiteral("group_load"));
    dialog.OkButton()->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.windowTitle().startsWith(QStringLiteral("(2/2) Load group")));
    EXPECT_EQ(dialog.AmountField()->text(), QStringLiteral("4.00"));
    dialog.KindButton(0)->click();  // capital instead: 3 there
    EXPECT_EQ(dialog.AmountField()->text(), QStringLiteral("3.00"));
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.OrderText(), QStringLiteral("L 1 COL 5 6.00\nL 2 CAP 5 3.00\n"));
    EXPECT_EQ(dialog.Groups()[1].group.cargo, 0);
}

TEST_F(CargoDialogsTest, CancelOnTheSecondGroupDropsTheFirstGroupsLine) {
    CGroupLoad dialog({MakeGroup(Freighter(1, 5)), MakeGroup(Freighter(2, 5))}, 0);
    dialog.show();
    dialog.OkButton()->click();
    dialog.reject();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.OrderText().isEmpty());
}

TEST_F(CargoDialogsTest, UnloadKeptFieldAndOk) {
    S_GROUPSPEC s = Freighter(7, 2);
    s.cargoKind = 2;
    s.load = 1.5f;
    CGroupUnload dialog(MakeGroup(s), 0);
    dialog.show();
    EXPECT_EQ(dialog.AmountField()->text(), QStringLiteral("3.00"));
    dialog.KeptField()->setFocus();
    dialog.KeptField()->setText(QStringLiteral("5"));
    QTest::keyClick(dialog.KeptField(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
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
    EXPECT_EQ(dialog.OrderText(), QStringLiteral("U 7 2 2.00"));
}

}  // namespace
