// The group editor's window over its core.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "../../tests/GroupEditorFixtures.h"
#include "client/orders/GroupEditorCore.h"
#include "client/orders/windows/GroupEditor.h"
#include "client/widgets/tests/TestApp.h"

namespace {

using E = CGroupEditorCore;

// The window: a field takes effect when left, the steps follow the modifiers, OK waits for a mass.

struct GroupEditorWindowTest : ::testing::Test, WithTestApp {};

TEST_F(GroupEditorWindowTest, FieldsTakeEffectWhenLeftAndOkWaitsForAMass) {
    std::vector<S_GROUPINSIMULATOR> set;
    CGroupEditor dialog(set, {u"Krell", u"Zorgons"}, u"Zorgons", Levels, QStringLiteral("New group"));
    EXPECT_EQ(dialog.Owner()->currentText(), QStringLiteral("Zorgons"));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    QLineEdit* drive = dialog.Field(E::F_DRIVE);
    drive->setText(QStringLiteral("4"));
    emit drive->editingFinished();
    EXPECT_FLOAT_EQ(set[0].data.shipType.drive, 4);
    EXPECT_EQ(dialog.Field(E::F_DRIVE_TECH)->text(), QStringLiteral("2.50"));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    dialog.StepField(E::F_DRIVE, -1, Qt::ShiftModifier);
    EXPECT_EQ(drive->text(), QStringLiteral("3.90"));
    dialog.Owner()->setCurrentText(QStringLiteral("Krell"));
    EXPECT_EQ(set[0].data.owner.raceName, u"Krell");
}

}  // namespace
