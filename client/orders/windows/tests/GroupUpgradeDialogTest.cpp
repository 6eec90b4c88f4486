// The upgrade dialog: its fields, switches and OK over the upgrade core.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "../../../widgets/tests/TestApp.h"
#include "../../tests/UpgradeFixtures.h"
#include "client/foundation/StringTable.h"
#include "client/orders/windows/GroupUpgrade.h"

namespace {

// One upgrade is followed from opening to its order text: a block is switched off, a target level
// is typed too high and held at the limit, and OK writes what is left. The switches and target
// fields are addressed by block index, 0 for the drive and 1 for the weapons.
class GroupUpgradeDialogTest : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override { CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml")); }
};

TEST_F(GroupUpgradeDialogTest, FieldsSwitchesAndOk) {
    CGroupUpgrade dialog({Upgradable(12, 6, {10, 1, 2, 0, 0}, {3, 2, 1, 1}, 1000)}, 0);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Upgrade group(s) 12"));
    EXPECT_FALSE(dialog.BlockSwitch(2)->isEnabled());
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    dialog.BlockSwitch(1)->click();  // weapons off
    dialog.TargetField(0)->setFocus();
    dialog.TargetField(0)->setText(QStringLiteral("9"));
    QTest::keyClick(dialog.TargetField(0), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    // The typed 9 is held at 3, the first of the levels {3, 2, 1, 1} given above.
    EXPECT_EQ(dialog.TargetField(0)->text(), QStringLiteral("3.00"));
    GrabToPng(dialog, QStringLiteral("group_upgrade"));
    dialog.OkButton()->setFocus();
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // With the weapons switched off, the drive is the one block named.
    EXPECT_EQ(dialog.OrderText(), QStringLiteral("X 12 DRIVE\n"));
}

}  // namespace
