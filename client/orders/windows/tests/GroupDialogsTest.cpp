// The break, gift and send dialogs as windows (offscreen): fields, steps,
// in-place edits and the Delete key reach their cores, and OK returns the lines.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include "../../../widgets/tests/TestApp.h"
#include "../../tests/GroupFixtures.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/orders/windows/GroupDialogs.h"
#include "platform/Profile.h"

namespace {

// These tests work the break, gift and send dialogs through their widgets, then accept them and
// compare the order text. Rows of the gift and send lists become one line each when they hold a
// complete order, and a ship count is written when only part of a group goes. The later tests
// cover what outlives a dialog, column widths and window position in the application profile, and
// the step sizes of the arrow buttons.
class GroupDialogsTest : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override { CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml")); }
};

TEST_F(GroupDialogsTest, BreakTypingStepsAndOk) {
    CGroupBreak dialog(MakeGroup({.number = 4, .ships = 5}), false);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Break group 4"));
    EXPECT_EQ(dialog.ShipsField()->text(), QStringLiteral("1"));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    dialog.ShipsField()->selectAll();
    QTest::keyClicks(dialog.ShipsField(), QStringLiteral("0"));
    // Zero ships is no order, so OK is off, yet the field keeps the typed value. The Down step
    // that follows lands on 1, the lowest number, instead of going below zero.
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    static_cast<QToolButton*>(dialog.Steps()->Down())->click();
    EXPECT_EQ(dialog.ShipsField()->text(), QStringLiteral("1"));
    static_cast<QToolButton*>(dialog.Steps()->Up())->click();
    EXPECT_EQ(dialog.ShipsField()->text(), QStringLiteral("2"));
    GrabToPng(dialog, QStringLiteral("group_break"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Group 4 gives up 2 of its 5 ships; the text is a single line without a line feed.
    EXPECT_EQ(dialog.OrderText(), QStringLiteral("B 4 2"));
}

TEST_F(GroupDialogsTest, GiftRecipientForSelectedRowsAndShipsEditedInPlace) {
    CGroupGift dialog({MakeGroup({.number = 8, .ships = 5, .type = u"Scout"}), MakeGroup({.number = 3, .ships = 2})},
                      {MakeRace(u"Zorgons"), MakeRace(u"Vega"), MakeRace(u"Mordax_RIP")}, u"Zorgons");
    dialog.show();
    QTableWidget* list = dialog.List();
    ASSERT_EQ(list->rowCount(), 2);
    // The cruisers were passed second but are listed first, so the scouts of group 8 are in row 1
    // for the rest of the test.
    EXPECT_EQ(list->item(0, 0)->text(), QStringLiteral("Cruiser (3)"));
    // Of the three races passed, Zorgons, also given as the dialog's own race, and Mordax_RIP are
    // not offered.
    EXPECT_EQ(dialog.RecipientBox()->count(), 2);  // empty and Vega
    // Only the second row selected: the drop-down gives it Vega.
    list->clearSelection();
    list->selectRow(1);
    dialog.RecipientBox()->setCurrentIndex(1);
    // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the test
    // emits it itself.
    emit dialog.RecipientBox()->activated(1);
    EXPECT_EQ(static_cast<QComboBox*>(list->cellWidget(1, 3))->currentText(), QStringLiteral("Vega"));
    EXPECT_EQ(static_cast<QComboBox*>(list->cellWidget(0, 3))->currentText(), QString());
    list->item(1, 2)->setText(QStringLiteral("9"));  // more than the group has
    // An edit above the group's 5 ships is held at 5 at once, in the cell.
    EXPECT_EQ(list->item(1, 2)->text(), QStringLiteral("5"));
    list->item(1, 2)->setText(QStringLiteral("2"));
    GrabToPng(dialog, QStringLiteral("group_gift"));
    dialog.accept();
    // The cruisers have no recipient and give no line. The scouts give 2 of 5 ships, so the count
    // is written.
    EXPECT_EQ(dialog.OrderText(), QStringLiteral("G 8 Vega 2\n"));
}

TEST_F(GroupDialogsTest, SendListDeleteKeyAndLines) {
    CGroupSend dialog(12,
                      {MakeGroup({.number = 2, .ships = 3, .x = 95}),
                       MakeGroup({.number = 9, .ships = 4, .type = u"Scout", .x = 95})},
                      MakePlanet(u"Vega", 3, 5, 0), 0, 100);
    dialog.show();
    EXPECT_TRUE(dialog.windowTitle().contains(QStringLiteral("Vega")));
    QTableWidget* list = dialog.List();
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->item(0, 3)->text(), QStringLiteral("Mars"));
    // The distance of 10 runs across the map's edge: from x 95 to 3 is 92 straight on but 8 around
    // a width of 100. At 8.70 a turn it takes 2 turns, and turn 12 plus 2 is 14.
    EXPECT_EQ(list->item(0, 5)->text(), QStringLiteral("2(14)"));  // 10 at 8.70 a turn
    GrabToPng(dialog, QStringLiteral("group_send"));
    list->setFocus();
    list->selectRow(1);
    // Delete takes the selected row out of the list, so group 9 gets no order while group 2 still
    // flies whole, without a count.
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_EQ(list->rowCount(), 1);
    dialog.accept();
    EXPECT_EQ(dialog.OrderText(), QStringLiteral("S 2 Vega\n"));
}

TEST_F(GroupDialogsTest, ColumnWidthsSurviveReopeningAndAFreshProfileGivesEqualWidths) {
    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.filePath(QStringLiteral("p.ini")));
    // The profile is shared by the whole process and this test owns it. It must be in place before
    // the first dialog is built and withdrawn before the test ends, or later dialogs would use a
    // destroyed object.
    CProfile::SetApp(profile.get());
    const std::list<DROP::S_DROPGROUP> groups{MakeGroup({.number = 8})};
    const std::list<DROP::S_DROPRACE> races{MakeRace(u"Vega")};
    {
        CGroupGift dialog(groups, races, u"Zorgons");
        dialog.show();
        QTableWidget* list = dialog.List();
        // Nothing is stored yet, so the columns start with equal widths.
        EXPECT_EQ(list->columnWidth(0), list->columnWidth(1));
        EXPECT_EQ(list->columnWidth(1), list->columnWidth(2));
        list->horizontalHeader()->resizeSection(0, 123);
    }
    // The first dialog is gone by now, so the width can only come from the profile.
    EXPECT_EQ(profile->GetInt(QStringLiteral("Dialog\\173"), QStringLiteral("Groups")), 123);
    {
        CGroupGift dialog(groups, races, u"Zorgons");
        dialog.show();
        EXPECT_EQ(dialog.List()->columnWidth(0), 123);
    }
    // The send dialog keeps where it stood.
    {
        CGroupSend dialog(12, {MakeGroup({.number = 2})}, MakePlanet(u"Vega", 3, 5, 0), 0, 100);
        dialog.show();
        dialog.move(40, 50);
        // The wait lets the event loop deliver the move before the dialog is destroyed.
        QTest::qWait(20);
    }
    const QString position = profile->GetString(QStringLiteral("Dialog\\195"), QStringLiteral("WndPosition"));
    // Only the end of the stored text is compared, leaving out the part before it, where the
    // window stood.
    EXPECT_TRUE(position.endsWith(",600,300")) << position.toStdString();
    CProfile::SetApp(nullptr);
}

// Without widths kept from before, every caption of the send list shows whole.
TEST_F(GroupDialogsTest, SendListCaptionsShowWhole) {
    CGroupSend dialog(12, {MakeGroup({.number = 2})}, MakePlanet(u"Vega", 3, 5, 0), 0, 100);
    dialog.show();
    QHeaderView* header = dialog.List()->horizontalHeader();
    for (int i = 0; i < dialog.List()->columnCount(); ++i)
        EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i))
            << dialog.List()->horizontalHeaderItem(i)->text().toStdString();
    EXPECT_EQ(dialog.List()->horizontalHeaderItem(0)->text(), LoadResString(STRID::GroupsWindow));
}

TEST(StepButtons, RealStepsFollowTheKeysHeld) {
    EXPECT_DOUBLE_EQ(RealStep(1, Qt::NoModifier), 1.0);
    EXPECT_DOUBLE_EQ(RealStep(-1, Qt::ShiftModifier), -0.1);
    EXPECT_DOUBLE_EQ(RealStep(1, Qt::ControlModifier), 0.01);
    // With both keys held, Control wins over Shift and the step stays at 0.01. The first argument
    // gives the direction.
    EXPECT_DOUBLE_EQ(RealStep(1, Qt::ControlModifier | Qt::ShiftModifier), 0.01);
}

}  // namespace
