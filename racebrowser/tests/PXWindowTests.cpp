// The browser's window over a real database file: it loads the remembered
// database at start, answers a name search in the left panel and a criteria
// search in the right one, and keeps its settings when it closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "platform/Profile.h"
#include "racebrowser/LeftDialog.h"
#include "racebrowser/PXMainFrame.h"
#include "racebrowser/RightDialog.h"
#include "testsupport/Wait.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "px_window_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance())
                                   ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                   : new QApplication(argc, argv);
    return *app;
}

TEST(PXWindow, LoadsTheRememberedDatabaseAndAnswersBothPanels) {
    App();
    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.path() + QStringLiteral("/px.ini"));
    profile->WriteString(QStringLiteral("Settings"), QStringLiteral("DefFile"),
                         QString::fromUtf8(ZELK_TEST_DATA) + QStringLiteral("/races.xml"));
    {
        CMainFrame frame(*profile);
        frame.resize(900, 500);
        frame.show();
        ASSERT_TRUE(WaitUntil([&] { return frame.StatusText() == QStringLiteral("7 races"); }));
        CRightDialog* right = frame.Right();
        ASSERT_TRUE(WaitUntil([&] { return right->SearchButton()->isEnabled(); }));
        EXPECT_EQ(right->Servers()->count(), 3);

        frame.Left()->NameEdit()->setText(QStringLiteral("nemo"));
        emit frame.Left()->NameEdit()->returnPressed();
        ASSERT_TRUE(WaitUntil([&] { return frame.Left()->List()->topLevelItemCount() == 7; }));
        EXPECT_EQ(frame.Left()->RaceName(), QStringLiteral("Nemo"));
        EXPECT_EQ(frame.Left()->Tally(), QStringLiteral("3/1/1"));

        frame.grab().save(QString::fromUtf8(ZELK_BINARY_DIR) + QStringLiteral("/px-race.png"));
        right->SearchButton()->click();
        // Criteria results list main entries only: Nemo is the one marked so.
        ASSERT_TRUE(WaitUntil([&] { return right->List()->count() == 1; }));
        EXPECT_EQ(right->List()->item(0)->text(), QStringLiteral("Nemo"));
        EXPECT_EQ(right->Caption(), QStringLiteral("< all >"));

        const QString shots = QString::fromUtf8(ZELK_BINARY_DIR) + QStringLiteral("/px.png");
        frame.grab().save(shots);
        frame.close();
    }
    EXPECT_EQ(profile->GetString(QStringLiteral("Settings"), QStringLiteral("VersionDate")),
              QStringLiteral("03/15/2004"));
    EXPECT_EQ(profile->GetString(QStringLiteral("Settings"), QStringLiteral("MainFrmFlag")), QStringLiteral("normal"));
    EXPECT_FALSE(profile->GetString(QStringLiteral("Settings"), QStringLiteral("SplitPos")).isEmpty());
}

TEST(PXWindow, AFirstStartHasNoDatabaseAndTheDefaultVersionDate) {
    App();
    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.path() + QStringLiteral("/px.ini"));
    CMainFrame frame(*profile);
    EXPECT_EQ(frame.Worker().VersionDate(), CMainFrame::ReadVersionDate(QStringLiteral("1/1/2000")));
    EXPECT_EQ(CMainFrame::ReadVersionDate(QStringLiteral("13/45/1800")), CMainFrame::ReadVersionDate(QString()));
    EXPECT_FALSE(frame.Right()->SearchButton()->isEnabled());
    EXPECT_FALSE(frame.Right()->Servers()->isEnabled());
    EXPECT_TRUE(frame.StatusText().isEmpty());
}

}  // namespace
