// The question after a file was saved for the player to deliver: the text
// names the whole path as it is, the box says whether it is asked again, and
// Browse is the answer that opens the folder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include "client/shell/frame/RequestAfterSave.h"
#include "client/widgets/tests/TestApp.h"

namespace {

struct RequestAfterSaveTest : ::testing::Test, WithTestApp {};

TEST_F(RequestAfterSaveTest, TheTextNamesTheSavedFileWholeAndBrowseAccepts) {
    // A "%1" or "%" in the path is part of the name, not a place for another value.
    for (const QString& path : {QStringLiteral("/home/p/out/galaxy7-Zorgons012000.ord"),
                                QStringLiteral("/home/p/100% out/%1-Krell012000.ord")}) {
        SCOPED_TRACE(path.toStdString());
        CRequestAfterSave dialog(path, true);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Anything else?"));
        EXPECT_TRUE(dialog.Text().contains(QStringLiteral("\"") + path + QStringLiteral("\"")))
            << dialog.Text().toStdString();
        EXPECT_FALSE(dialog.DoNotShowBox()->isChecked());
        EXPECT_TRUE(dialog.ShowQuestion());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.BrowseButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

TEST_F(RequestAfterSaveTest, TheBoxTurnsTheQuestionOffWhicheverWayTheDialogEnds) {
    struct S_CASE {
        const char* name;
        bool check;
        bool browse;
    };
    for (const S_CASE& c : {S_CASE{"checked, browse", true, true}, S_CASE{"checked, cancel", true, false},
                            S_CASE{"unchecked, cancel", false, false}}) {
        SCOPED_TRACE(c.name);
        CRequestAfterSave dialog(QStringLiteral("/out/g-R001000.ord"), true);
        if (c.check) dialog.DoNotShowBox()->click();
        if (c.browse)
            dialog.accept();
        else
            dialog.reject();
        EXPECT_EQ(dialog.ShowQuestion(), !c.check);
        EXPECT_EQ(dialog.result(), c.browse ? QDialog::Accepted : QDialog::Rejected);
    }
    // Shown under a setting that was turned off, the box starts checked.
    CRequestAfterSave off(QStringLiteral("/out/g-R001000.ord"), false);
    EXPECT_TRUE(off.DoNotShowBox()->isChecked());
    EXPECT_FALSE(off.ShowQuestion());
    off.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&off));
    GrabToPng(off, QStringLiteral("request-after-save"));
}

}  // namespace
