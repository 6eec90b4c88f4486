/*
 * Drives the chat room dialog, and the bar that holds one, without a server. Rooms enter through
 * Fill, appear as top-level items of the list, and leave as a room number in the recording sink
 * once a selected item is double-clicked. Column widths pass through a profile file from one
 * dialog to its successor. App() has to run before a widget is built, because Qt widgets need the
 * application object.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "client/chat/tests/RecordingSink.h"
#include "client/chat/windows/ChatRoomDialog.h"
#include "client/chat/windows/tests/ChatTestApp.h"
#include "platform/Profile.h"

using namespace CHAT;
using chatpanetest::RecordingSink;

namespace {
using chatpanetest::App;
}  // namespace

TEST(ChatRoomDialog, DefaultWidthIsAThirdLessTheScrollBar) {
    // Less the 17 for the scroll bar, 317 leaves 300 and 318 leaves 301; a third of either is 100
    // in whole numbers, and the result is one below that.
    EXPECT_EQ(CChatRoomDialog::DefaultWidth(317, 17), 99);
    EXPECT_EQ(CChatRoomDialog::DefaultWidth(318, 17), 99);  // truncated
}

TEST(ChatRoomDialog, FillAppendsAndDoubleClickEntersOnlySelectedRooms) {
    App();
    RecordingSink sink;
    CChatRoomDialog dialog(&sink);
    dialog.Fill({{4, u"Council", 3}, {9, u"Trade", 12}}, "Alpha");
    dialog.Fill({{2, u"Lobby", 0}}, "Beta");
    QTreeWidget* list = dialog.List();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(1)->text(0), "Trade");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "12");
    EXPECT_EQ(list->topLevelItem(2)->text(2), "Beta");

    EXPECT_EQ(dialog.OnDoubleClick(nullptr), 0);
    EXPECT_EQ(dialog.OnDoubleClick(list->topLevelItem(1)), 0);  // not selected
    EXPECT_TRUE(sink.calls.empty());
    list->topLevelItem(1)->setSelected(true);
    EXPECT_EQ(dialog.OnDoubleClick(list->topLevelItem(1)), 1);
    ASSERT_EQ(sink.calls.size(), 1u);
    // The sink gets the room's number as given to Fill, not its row, which is 1.
    EXPECT_EQ(sink.calls[0].room, 9);
}

TEST(ChatRoomDialog, ColumnWidthsAreFoundAgainAfterRecreation) {
    App();
    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.filePath("zelk.ini"));
    {
        // The inner block destroys this dialog before the profile is read and the second dialog is
        // built.
        CChatRoomDialog dialog(nullptr, profile.get());
        dialog.List()->setColumnWidth(0, 150);
        dialog.List()->setColumnWidth(1, 40);
        dialog.List()->setColumnWidth(2, 90);
    }
    EXPECT_EQ(profile->GetInt("Dialog\\112", "NumberOfPlayers"), 40);
    CChatRoomDialog again(nullptr, profile.get());
    EXPECT_EQ(again.List()->columnWidth(0), 150);
    EXPECT_EQ(again.List()->columnWidth(2), 90);
}

TEST(ChatRoomDialog, BarShowsTheList) {
    App();
    RecordingSink sink;
    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.filePath("zelk.ini"));
    CChatRoomBar bar(&sink, profile.get());
    bar.resize(380, 180);
    bar.Dialog()->Fill({{4, u"Council", 3}, {9, u"Trade", 12}}, "Alpha");
    bar.show();
    bar.grab().save(QStringLiteral("/tmp/chat_room_bar.png"));
    EXPECT_TRUE(bar.Dialog()->isVisible());
}
