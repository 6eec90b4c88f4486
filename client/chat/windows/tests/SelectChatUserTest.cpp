/*
 * Checks which accounts the chat user dialog lists, in which order and whether greyed, and what it
 * reports as chosen when accepted with and without a selected row.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "client/chat/windows/SelectChatUser.h"
#include "client/chat/windows/tests/ChatTestApp.h"
#include "platform/Profile.h"

using namespace CHAT;

namespace {
using chatpanetest::App;

// Besides the race only the game differs, and C has none, so each account turns grey or not
// depending on the game asked for.
const std::vector<S_SELECT_USER_LINE> kClients = {{"Srv", "Gal", "A"}, {"Srv", "Other", "B"}, {"Srv", "", "C"}};
}  // namespace

TEST(SelectChatUser, ListsClientsLastFirstAndGreysOtherGames) {
    const auto lines = CSelectChatUser::Lines(kClients, "Gal");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Race, "C");
    EXPECT_EQ(lines[2].Race, "A");
    EXPECT_TRUE(lines[0].Grey);
    EXPECT_TRUE(lines[1].Grey);
    EXPECT_FALSE(lines[2].Grey);
    // With no game in question every account that has a game is greyed.
    const auto none = CSelectChatUser::Lines(kClients, "");
    EXPECT_FALSE(none[0].Grey);
    EXPECT_TRUE(none[1].Grey);
    EXPECT_TRUE(none[2].Grey);
}

TEST(SelectChatUser, OkGivesTheSelectedAccountOrNothing) {
    App();
    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.filePath("zelk.ini"));
    {
        // The block destroys this dialog before the second one opens on the same profile. Nothing
        // is selected here, so accepting still succeeds but yields an empty identity.
        CSelectChatUser dialog(kClients, 2, "Gal", profile.get());
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Chosen(), S_CHAT_IDENTITY{});
    }
    CSelectChatUser dialog(kClients, 2, "Gal", profile.get());
    EXPECT_FALSE(dialog.Hint()->text().isEmpty());
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.List()->topLevelItem(1)->foreground(0).color(), QColor(128, 128, 128));
    // Rows run in the reverse order of kClients, so row 2 is A, the only account of Gal.
    dialog.List()->setCurrentItem(dialog.List()->topLevelItem(2));
    dialog.show();
    dialog.grab().save(QStringLiteral("/tmp/chat_select_user.png"));
    dialog.accept();
    EXPECT_EQ(dialog.Chosen(), (S_CHAT_IDENTITY{"Srv", "Gal", "A"}));
    EXPECT_GT(profile->GetInt("Dialog\\110", "Race", -1), -1);  // widths written by the first dialog
}
