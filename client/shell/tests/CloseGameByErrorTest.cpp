// The question about a game whose connection keeps failing: its four
// options, the option stored by OK, and the option left at 0 otherwise.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "client/foundation/StringTable.h"
#include "client/shell/frame/CloseGameByError.h"
#include "client/widgets/tests/TestApp.h"

namespace {

// A failed load in SetUp is fatal, so the test body is skipped rather than run against a dialog
// without its texts.
struct CloseGameByErrorTest : ::testing::Test, WithTestApp {
    void SetUp() override { ASSERT_TRUE(CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml"))); }
};

TEST_F(CloseGameByErrorTest, StartsOnKeepingTheGameAndNamesTheGameAndTheReason) {
    CCloseGameByError dialog;
    dialog.SetGame(QStringLiteral("Galaxy7"));
    dialog.SetReason(QStringLiteral("POP3 server pop.example.org: login refused\n"));
    // The stored option and the checked button are separate: kNothing is already checked further
    // down while Option() still answers kClose, which is 0.
    EXPECT_EQ(dialog.Option(), CCloseGameByError::kClose) << "nothing is stored before OK";
    EXPECT_TRUE(dialog.windowTitle().contains(QLatin1String("Galaxy7")));
    auto* reason = dialog.findChild<QLabel*>(QStringLiteral("reason"));
    ASSERT_NE(reason, nullptr);
    // The reason went in with a trailing newline and is looked for without it, so the label may
    // keep or drop the line end.
    EXPECT_TRUE(reason->text().contains(QLatin1String("POP3 server pop.example.org: login refused")))
        << reason->text().toStdString();
    // The safe answer is the one a Return takes before the user chose.
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(dialog.OptionButton(i), nullptr) << i;
        EXPECT_EQ(dialog.OptionButton(i)->isChecked(), i == CCloseGameByError::kNothing) << i;
        EXPECT_FALSE(dialog.OptionButton(i)->text().isEmpty()) << i;
    }
    // The buttons are numbered 0 to 3; a number past either end gives null, not the nearest
    // button.
    EXPECT_EQ(dialog.OptionButton(4), nullptr);
    EXPECT_EQ(dialog.OptionButton(-1), nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    GrabToPng(dialog, QStringLiteral("close-game-by-error"));
}

TEST_F(CloseGameByErrorTest, OkStoresTheChosenOption) {
    for (int option = 0; option < 4; ++option) {
        CCloseGameByError dialog;
        dialog.SetGame(QStringLiteral("Galaxy7"));
        dialog.OptionButton(option)->click();
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Option(), option);
    }
}

TEST_F(CloseGameByErrorTest, ReturnKeepsTheGameAndAnUnknownReasonIsSaidSo) {
    CCloseGameByError dialog;
    dialog.SetGame(QStringLiteral("Galaxy7"));
    dialog.SetReason(QString());
    auto* reason = dialog.findChild<QLabel*>(QStringLiteral("reason"));
    ASSERT_NE(reason, nullptr);
    // An empty reason must still put some text in the label; which words is left open here.
    EXPECT_FALSE(reason->text().isEmpty());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // QDialog passes Return on to its default button only while that button is visible, so the
    // dialog has to be shown first.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Option(), CCloseGameByError::kNothing);
}

TEST_F(CloseGameByErrorTest, CancelLeavesTheOptionAtZero) {
    CCloseGameByError dialog;
    dialog.SetGame(QStringLiteral("Galaxy7"));
    // A button other than 0 is chosen first, so an option stored by the click itself, before OK,
    // would show up here.
    dialog.OptionButton(CCloseGameByError::kSettings)->click();
    dialog.reject();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.Option(), 0);
}

}  // namespace
