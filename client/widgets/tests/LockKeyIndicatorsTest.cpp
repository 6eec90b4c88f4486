// The lock-key indicators of a status bar over a folder of keyboard LEDs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTemporaryDir>

#include "TestApp.h"
#include "client/widgets/LockKeyIndicators.h"
#include "testsupport/Wait.h"

namespace {

// Makes the LED's folder if needed and replaces its brightness file, so a second call with the
// same name changes the state of that LED. A failed ASSERT here leaves only this helper; the
// calling test goes on.
void WriteLockLed(const QTemporaryDir& dir, const QString& name, const char* brightness) {
    QDir(dir.path()).mkpath(name);
    QFile f(dir.filePath(name + QStringLiteral("/brightness")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(brightness);
}

TEST(LockKeyIndicators, ShowTheStateTheLedsTellLitOnlyWhenOn) {
    TestApp();
    QTemporaryDir dir;
    WriteLockLed(dir, QStringLiteral("input3::capslock"), "1\n");
    WriteLockLed(dir, QStringLiteral("input3::numlock"), "0\n");
    // No scroll lock LED at all: its state is not known.
    QMainWindow window;
    // The folder is handed in, so the indicators read the files written above and not the LEDs of
    // the machine that runs the test.
    auto* indicators = new CLockKeyIndicators(window.statusBar(), dir.path());
    window.show();
    struct Case {
        CLockKeyIndicators::Key key;
        const char* text;
        bool lit;
        const char* tip;
    };
    // An unknown state looks the same as off, visible but not lit; only the tool tip tells the two
    // apart.
    const Case cases[] = {{CLockKeyIndicators::kCaps, "CAP", true, "On"},
                          {CLockKeyIndicators::kNum, "NUM", false, "Off"},
                          {CLockKeyIndicators::kScroll, "SCRL", false, "The state of this key is not known here."}};
    for (const Case& c : cases) {
        QLabel* label = indicators->Indicator(c.key);
        ASSERT_NE(label, nullptr) << c.text;
        EXPECT_EQ(label->text(), QLatin1String(c.text));
        EXPECT_TRUE(label->isVisible()) << c.text;
        EXPECT_EQ(label->isEnabled(), c.lit) << c.text;
        EXPECT_EQ(label->toolTip(), QLatin1String(c.tip)) << c.text;
    }
}

TEST(LockKeyIndicators, FollowTheKeysWithoutBeingAsked) {
    TestApp();
    QTemporaryDir dir;
    WriteLockLed(dir, QStringLiteral("input3::capslock"), "0\n");
    QMainWindow window;
    auto* indicators = new CLockKeyIndicators(window.statusBar(), dir.path());
    window.show();
    QLabel* caps = indicators->Indicator(CLockKeyIndicators::kCaps);
    QLabel* scroll = indicators->Indicator(CLockKeyIndicators::kScroll);
    // Checked before anything is rewritten: without a dark start, the wait below could succeed
    // without any change having been noticed.
    ASSERT_FALSE(caps->isEnabled());
    WriteLockLed(dir, QStringLiteral("input3::capslock"), "1\n");
    // This LED did not exist when the indicators were made, so they must notice a new folder as
    // well as a changed file.
    WriteLockLed(dir, QStringLiteral("input3::scrolllock"), "1\n");
    EXPECT_TRUE(WaitUntil([&] { return caps->isEnabled() && scroll->isEnabled(); }));
    EXPECT_EQ(scroll->toolTip(), QStringLiteral("On"));
    // The keyboard unplugged: the state is no longer known.
    ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("input3::capslock"))).removeRecursively());
    // A missing LED puts the indicator out again instead of leaving the last known state lit.
    EXPECT_TRUE(WaitUntil([&] { return !caps->isEnabled(); }));
    EXPECT_TRUE(caps->toolTip().contains(QStringLiteral("not known")));
}

TEST(LockKeyIndicators, StandAfterThePanesTheBarAlreadyHolds) {
    TestApp();
    QTemporaryDir dir;
    QMainWindow window;
    auto* message = new QLabel(QStringLiteral("Ready"));
    auto* progress = new QLabel(QStringLiteral("progress"));
    window.statusBar()->addWidget(message, 1);
    window.statusBar()->addPermanentWidget(progress);
    auto* indicators = new CLockKeyIndicators(window.statusBar(), dir.path());
    window.resize(600, 200);
    window.show();
    // The panes have their final places only once the window is shown and laid out; comparing
    // geometries earlier would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Carries the right edge of the pane before: each indicator must start beyond it, which checks
    // both that they follow the progress pane and that they stand in the order caps, num, scroll.
    int left = progress->geometry().right();
    for (auto key : {CLockKeyIndicators::kCaps, CLockKeyIndicators::kNum, CLockKeyIndicators::kScroll}) {
        QLabel* label = indicators->Indicator(key);
        EXPECT_EQ(label->parentWidget(), window.statusBar());
        EXPECT_GT(label->geometry().left(), left) << label->text().toStdString();
        left = label->geometry().right();
    }
    EXPECT_LT(message->geometry().right(), progress->geometry().left());
}

}  // namespace
