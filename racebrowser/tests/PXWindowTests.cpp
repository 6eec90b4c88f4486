// The browser's window over a real database file: it loads the remembered
// database at start, answers a name search in the left panel and a criteria
// search in the right one, and keeps its settings when it closes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>

#include "platform/LockKeys.h"
#include "platform/Profile.h"
#include "racebrowser/LeftDialog.h"
#include "racebrowser/PXMainFrame.h"
#include "racebrowser/RightDialog.h"
#include "testsupport/Wait.h"

namespace {

// QApplication may exist only once per process, so one that is already there is reused. It keeps a
// reference to argc and uses argv as long as it lives, hence the static variables; the object
// itself is not deleted.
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
    // The frame takes its database from this entry when it starts, so the entry has to be written
    // before the frame is built.
    profile->WriteString(QStringLiteral("Settings"), QStringLiteral("DefFile"),
                         QString::fromUtf8(ZELK_TEST_DATA) + QStringLiteral("/races.xml"));
    {
        // The frame has a scope of its own so that it is closed and destroyed before the profile
        // entries it leaves behind are checked below.
        CMainFrame frame(*profile);
        frame.resize(900, 500);
        frame.show();
        // The load finishes some time after the window is shown, so its outcome has to be waited
        // for; the status text is the sign that it is done.
        ASSERT_TRUE(WaitUntil([&] { return frame.StatusText() == QStringLiteral("7 races"); }));
        CRightDialog* right = frame.Right();
        ASSERT_TRUE(WaitUntil([&] { return right->SearchButton()->isEnabled(); }));
        // "< all >" and the two servers of the database file.
        EXPECT_EQ(right->Servers()->count(), 3);

        frame.Left()->NameEdit()->setText(QStringLiteral("nemo"));
        emit frame.Left()->NameEdit()->returnPressed();
        // One row for each game: three of Nemo's own and two each of its aliases Neon and xAbCx.
        // The tally counts wins, survivals and losses over all of them: Nemo's one win and Neon's
        // two give the 3, and xAbCx's two games have states that count in none of the three.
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
    // The date of the loaded list, written month first, is kept as the version date.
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
    // With an empty profile there is no file to load and no stored date, so the worker starts from
    // the default date, the first of January 2000.
    EXPECT_EQ(frame.Worker().VersionDate(), CMainFrame::ReadVersionDate(QStringLiteral("1/1/2000")));
    // Month, day and year are each out of range here; such a text reads the same as an empty one.
    EXPECT_EQ(CMainFrame::ReadVersionDate(QStringLiteral("13/45/1800")), CMainFrame::ReadVersionDate(QString()));
    EXPECT_FALSE(frame.Right()->SearchButton()->isEnabled());
    EXPECT_FALSE(frame.Right()->Servers()->isEnabled());
    EXPECT_TRUE(frame.StatusText().isEmpty());
}

}  // namespace

// Help Topics, F1 and the toolbar's context help: the help page shipped with
// PX is opened (the desktop's opening is intercepted), and the toolbar offers
// context help.
TEST(PXWindow, HelpTopicsAndF1OpenTheShippedHelpPage) {
    App();
    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.path() + QStringLiteral("/px.ini"));
    CMainFrame frame(*profile);
    std::vector<QUrl> opened;
    // The opener stands in for the desktop: it records the address and returns true, which counts
    // as a successful opening, so no other program is started.
    frame.SetHelpOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    frame.show();
    frame.activateWindow();

    auto* topics = frame.findChild<QAction*>(QStringLiteral("helpTopics"));
    ASSERT_NE(topics, nullptr);
    EXPECT_EQ(topics->shortcut(), QKeySequence(QKeySequence::HelpContents));
    topics->trigger();
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_TRUE(opened[0].isLocalFile()) << opened[0].toString().toStdString();
    // The address alone proves little, so the page is also read from disk to show that it exists
    // and is the right one.
    QFile page(opened[0].toLocalFile());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << "the page is shipped beside the program";
    const QString text = QString::fromUtf8(page.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Open plomwick"))) << "the page describes this program";
    EXPECT_EQ(QFileInfo(opened[0].toLocalFile()).fileName(), QStringLiteral("px-help.html"));

    // A shortcut reaches only the active window, and not every platform lets a window become
    // active, so F1 is tried only where it does. The count is 2 because the menu action has
    // already opened the page once.
    if (QTest::qWaitForWindowActive(&frame)) {
        QTest::keyClick(&frame, Qt::Key_F1);
        EXPECT_EQ(opened.size(), 2u) << "F1 opens the same page";
    }

    // The context help button sits on the toolbar and enters context help mode.
    auto* contextHelp = frame.findChild<QAction*>(QStringLiteral("contextHelp"));
    ASSERT_NE(contextHelp, nullptr);
    bool onToolbar = false;
    for (QToolBar* bar : frame.findChildren<QToolBar*>()) onToolbar = onToolbar || bar->actions().contains(contextHelp);
    EXPECT_TRUE(onToolbar);
    EXPECT_FALSE(frame.Left()->whatsThis().isEmpty()) << "the panels say what they do";

    // A refused opening is reported as such.
    frame.SetHelpOpener([](const QUrl&) { return false; });
    // Queued before the call because a modal box would hold ShowHelp until someone closes it. The
    // timer fires inside the box's own event loop and closes it there; otherwise the run would
    // hang.
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    EXPECT_FALSE(frame.ShowHelp());
}

namespace {

// Gives the panel that holds the focused control, or null when the focus is in neither panel or
// nowhere.
QWidget* PaneOfFocus(CMainFrame& frame) {
    QWidget* focus = QApplication::focusWidget();
    if (frame.Left()->isAncestorOf(focus)) return frame.Left();
    if (frame.Right()->isAncestorOf(focus)) return frame.Right();
    return nullptr;
}

}  // namespace

TEST(PXWindow, F6AndShiftF6MoveTheFocusBetweenThePanels) {
    App();
    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.path() + QStringLiteral("/px.ini"));
    CMainFrame frame(*profile);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    // The focus may start outside both panels; it is then put into one, since the steps below are
    // relative to a starting panel.
    if (!PaneOfFocus(frame)) frame.ActivatePane(1);
    QWidget* start = PaneOfFocus(frame);
    ASSERT_NE(start, nullptr);
    QWidget* other = start == frame.Left() ? static_cast<QWidget*>(frame.Right()) : frame.Left();
    struct Step {
        QKeyCombination key;
        QWidget* pane;
    };
    // With two panels, forward and backward both lead to the other one, so each key is pressed
    // twice: once to leave the starting panel and once to come back.
    for (const Step& s : {Step{Qt::Key_F6, other}, Step{Qt::Key_F6, start}, Step{Qt::SHIFT | Qt::Key_F6, other},
                          Step{Qt::SHIFT | Qt::Key_F6, start}}) {
        // The focused widget is asked for anew at each step, as the previous key has moved the
        // focus.
        QTest::keyClick(QApplication::focusWidget(), s.key.key(), s.key.keyboardModifiers());
        EXPECT_EQ(PaneOfFocus(frame), s.pane) << QKeySequence(s.key).toString().toStdString();
    }
    // Back in a panel, the focus returns to the control that had it there.
    QWidget* inLeft = QApplication::focusWidget();
    // After an even number of moves the focus is in the starting panel again, whichever side that
    // is. Two more moves must end on the very same control, not merely in the same panel.
    QTest::keyClick(inLeft, Qt::Key_F6);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), inLeft);
}

TEST(PXWindow, TheStatusBarShowsTheLockKeysAsTheSystemTellsThem) {
    App();
    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.path() + QStringLiteral("/px.ini"));
    CMainFrame frame(*profile);
    frame.show();
    // The expected states come from the system at run time, so the result does not depend on which
    // locks are on. A key the system cannot tell about has no value.
    const S_LOCKKEYS keys = ReadLockKeys();
    const std::optional<bool> states[] = {keys.caps, keys.num, keys.scroll};
    const char* texts[] = {"CAP", "NUM", "SCRL"};
    const char* names[] = {"capsLock", "numLock", "scrollLock"};
    for (int i = 0; i < 3; ++i) {
        auto* indicator = frame.findChild<QLabel*>(QLatin1String(names[i]));
        ASSERT_NE(indicator, nullptr);
        EXPECT_TRUE(indicator->isVisible());
        EXPECT_EQ(indicator->text().toStdString(), texts[i]);
        // An unknown state looks like a key that is off, so the tool tip has to tell the two
        // apart: it says "not known" just for the keys without a value.
        EXPECT_EQ(indicator->isEnabled(), states[i].value_or(false)) << texts[i];
        EXPECT_EQ(indicator->toolTip().contains(QStringLiteral("not known")), !states[i].has_value()) << texts[i];
    }
}
