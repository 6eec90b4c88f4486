// The fleet dialog: its box moves the selected rows, the fleet column's editor takes a name, OK writes the lines.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTableWidget>

#include "../../../widgets/tests/TestApp.h"
#include "../../tests/FleetFixtures.h"
#include "client/foundation/StringTable.h"
#include "client/orders/windows/FleetManipulations.h"

namespace {

// One test follows two groups through the fleet dialog by both ways of naming a fleet: the box
// above the list, which acts on the selected rows, and the editor inside a cell of the fleet
// column. Both end in the same table, and accepting the dialog turns its rows into order lines.
class FleetDialogTest : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override { CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml")); }
};

TEST_F(FleetDialogTest, TheBoxMovesTheSelectedRowsAndOkWritesTheLines) {
    CFleetManipulations dialog(
        {Group(9, 10, u"Scout", 1, u""), Group(4, 2, u"Cruiser", 10, u"Red")},
        {Fleet(u"Red", {Group(3, 5, u"Cruiser", 10, u"Red"), Group(4, 2, u"Cruiser", 10, u"Red")})}, 0);
    dialog.show();
    QTableWidget* list = dialog.List();
    ASSERT_EQ(list->rowCount(), 2);
    // The scouts were passed first but stand in the second row: the list has its own order, so
    // rows can't be matched to the arguments by position.
    EXPECT_EQ(list->item(1, 0)->text(), QStringLiteral("Scout (9)"));
    EXPECT_TRUE(dialog.FleetBox()->isEnabled());
    // The box changes what is selected, so row 0 must not be selected when "Red" is entered.
    list->clearSelection();
    list->selectRow(1);
    list->item(1, 3)->setText(QStringLiteral("3"));
    dialog.FleetBox()->setEditText(QStringLiteral("Red"));
    EXPECT_EQ(list->item(1, 4)->text(), QStringLiteral("Red"));
    EXPECT_EQ(list->item(1, 5)->text(), QStringLiteral("8.70"));
    GrabToPng(dialog, QStringLiteral("fleet_manipulations"));
    // The fleet column's own editor offers the fleets at the row's planet and takes a new name.
    QAbstractItemDelegate* delegate = list->itemDelegateForColumn(4);
    const QModelIndex cell = list->model()->index(0, 4);
    // The caller owns the editor. Declared after the dialog, it is destroyed first and leaves its
    // parent viewport then, so it is not deleted twice.
    std::unique_ptr<QWidget> editor(delegate->createEditor(list->viewport(), QStyleOptionViewItem(), cell));
    auto* box = static_cast<QComboBox*>(editor.get());
    EXPECT_EQ(box->itemText(0), QStringLiteral("Red"));
    box->setEditText(QStringLiteral("Guard"));
    delegate->setModelData(box, list->model(), cell);
    ASSERT_TRUE(WaitUntil([&] { return list->item(0, 4)->text() == QStringLiteral("Guard"); }));
    dialog.accept();
    // Group 4 goes whole and has no count; 3 of group 9's 10 ships go, so the count is written.
    EXPECT_EQ(dialog.OrderText(), QStringLiteral("J 4 Guard\nJ 9 Red 3\n"));
}

}  // namespace
