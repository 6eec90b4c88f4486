// The pop-up notice window: deliveries from worker threads land on the
// user-interface thread, rows accumulate, and the window keeps its place.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <thread>

#include "client/foundation/StringTable.h"
#include "client/shell/frame/Popup.h"
#include "client/widgets/tests/TestApp.h"
#include "platform/Profile.h"

namespace {

// The profile is opened in the temporary directory, so dir must stay declared before it; the
// directory then also outlives the profile.
struct PopupTest : ::testing::Test, WithTestApp {
    QTemporaryDir dir;
    std::unique_ptr<CProfile> profile = CProfile::FromFile(dir.filePath(QStringLiteral("ZELK.ini")));
};

TEST_F(PopupTest, DeliveriesFromAWorkerAreShownOnTheWindowThread) {
    CPopupNotify popup(profile.get(), nullptr);
    EXPECT_FALSE(popup.isVisible());
    std::thread worker([&] {
        popup.Deliver({QStringLiteral("Treaty with Ab ends at turn 7")});
        popup.Deliver({QStringLiteral("second"), QStringLiteral("third")});
    });
    // The window's thread runs no event loop while it waits here, so Deliver has to return without
    // waiting for that thread; WaitUntil then gives the rows time to arrive.
    worker.join();
    ASSERT_TRUE(WaitUntil([&] { return popup.Rows().size() == 3; }));
    EXPECT_EQ(popup.Rows(), (QStringList{"Treaty with Ab ends at turn 7", "second", "third"}));
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.List()->thread(), QThread::currentThread());
}

TEST_F(PopupTest, HidingKeepsTheRows) {
    CPopupNotify popup(profile.get(), nullptr);
    popup.AddNotices({QStringLiteral("a")});
    popup.HideButton()->click();
    EXPECT_FALSE(popup.isVisible());
    popup.AddNotices({QStringLiteral("b")});
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.Rows(), (QStringList{"a", "b"}));
}

TEST_F(PopupTest, PlaceIsKeptAndOnlyAFullStoredPlaceIsUsed) {
    const QString section = QStringLiteral("Dialog\\311");
    {
        // This popup must be gone before the stored place is checked, since its destructor writes
        // it.
        CPopupNotify popup(profile.get(), nullptr);
        popup.setGeometry(40, 50, 300, 180);
    }  // the place is written when the window goes
    EXPECT_EQ(profile->GetString(section, QStringLiteral("WndPosition")), QStringLiteral("40,50,300,180"));
    {
        CPopupNotify popup(profile.get(), nullptr);
        EXPECT_EQ(popup.geometry(), QRect(40, 50, 300, 180));
    }
    // Three of the four numbers: such a place counts as absent. It is written after both earlier
    // windows are gone, as each would store its own place over it on closing.
    profile->WriteString(section, QStringLiteral("WndPosition"), QStringLiteral("1,2,3"));
    CPopupNotify popup(profile.get(), nullptr);
    // Only the corner is compared, since the test fixes no fallback place.
    EXPECT_NE(popup.geometry().topLeft(), QPoint(1, 2));
}

}  // namespace
