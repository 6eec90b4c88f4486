/*
 * Tests the table that assigns a race and password to each server and game for chatting. The core
 * holds the rows, fills race and password from the open games as cells are edited, and on Accept
 * sorts the rows back into accounts and superusers by server. The dialog shows the rows and hands
 * cell edits and commands to the core. Results are valid after accepting, and column widths are
 * kept in a profile.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include "client/chat/DefaultRaceCore.h"
#include "client/chat/windows/DefaultRaceForChat.h"
#include "client/chat/windows/tests/ChatTestApp.h"
#include "platform/Profile.h"

using namespace CHAT;

namespace {
using chatpanetest::App;

S_CHAT_ACCOUNT Account(const std::string& sig, const std::string& game, const std::string& race,
                       const std::string& pw) {
    S_CHAT_ACCOUNT a;
    a.Signature = sig;
    a.Game = game;
    a.Race = race;
    a.Password = pw;
    return a;
}

// Solo has one race and Duo two, because a game with a single race fills the row by itself and a
// game with several does not.
const OPEN_GAME_RACES kGames = {{"Solo", {{"Orcs", "opw"}}}, {"Duo", {{"Elves", "epw"}, {"Dwarves", "dpw"}}}};

// "Beta" is given twice and out of order, so the choices must be sorted and freed of duplicates.
CDefaultRaceCore Empty() { return CDefaultRaceCore({}, {}, {"Beta", "Alpha", "Beta"}, kGames); }
}  // namespace

TEST(DefaultRaceCore, ChoicesOfTheThreeDropDowns) {
    CDefaultRaceCore core = Empty();
    EXPECT_EQ(core.ServerChoices(), (QStringList{"Alpha", "Beta"}));
    // The games are sorted and the superuser marker follows them; the races of a game keep the
    // order they were given in.
    EXPECT_EQ(core.GameChoices(), (QStringList{"Duo", "Solo", "<-->"}));
    EXPECT_EQ(core.RaceChoices("Duo"), (QStringList{"Elves", "Dwarves"}));
    EXPECT_TRUE(core.RaceChoices("Unknown").isEmpty());
}

TEST(DefaultRaceCore, GameAndRaceFillFromTheOpenGamesUntilAPasswordIsTyped) {
    CDefaultRaceCore core = Empty();
    const int32_t id = core.AddRow();
    // A new row has neither game nor race, and one incomplete row is enough to disable OK.
    EXPECT_TRUE(core.OkEnabled() == false);
    core.EndEdit(id, CDefaultRaceCore::ColGame, "Solo");
    EXPECT_EQ(core.Texts(id), (QStringList{"", "Solo", "Orcs", "opw"}));
    EXPECT_TRUE(core.OkEnabled());  // the signature may stay empty

    core.EndEdit(id, CDefaultRaceCore::ColGame, "Duo");  // two races: both cleared
    EXPECT_EQ(core.Texts(id), (QStringList{"", "Duo", "", ""}));
    EXPECT_FALSE(core.OkEnabled());
    // The password comes from the open game and was not typed, so the row is not marked as custom.
    core.EndEdit(id, CDefaultRaceCore::ColRace, "Dwarves");
    EXPECT_EQ(core.Row(id).Password, "dpw");
    EXPECT_FALSE(core.Row(id).Custom);

    // A typed password marks the row as custom, which protects it when another known race is
    // chosen.
    core.EndEdit(id, CDefaultRaceCore::ColPassword, "typed");
    core.EndEdit(id, CDefaultRaceCore::ColRace, "Elves");  // the typed password stays
    EXPECT_EQ(core.Row(id).Password, "typed");
    EXPECT_TRUE(core.Row(id).Custom);
    // Choosing a game with one race overrides even a typed password and takes the custom mark
    // away.
    core.EndEdit(id, CDefaultRaceCore::ColGame, "Solo");  // one race: filled again
    EXPECT_EQ(core.Row(id).Password, "opw");
    EXPECT_FALSE(core.Row(id).Custom);

    // There is no password to look up for an unknown race, so the old one stays and the row
    // becomes custom.
    core.EndEdit(id, CDefaultRaceCore::ColRace, "Nobody");  // not a known race
    EXPECT_TRUE(core.Row(id).Custom);
    EXPECT_EQ(core.Row(id).Password, "opw");
}

TEST(DefaultRaceCore, SuperusersAreShownWithTheMarkerAndStoredBack) {
    std::map<std::string, std::list<S_CHAT_ACCOUNT>> accounts;
    accounts["Srv"].push_back(Account("Srv", "Solo", "Orcs", "p1"));
    std::map<std::string, std::list<S_CHAT_RACE_BASE>> superusers;
    superusers["Srv"].push_back(S_CHAT_RACE_BASE("Srv", "root", "rp"));
    CDefaultRaceCore core(accounts, superusers, {"Srv"}, kGames);
    ASSERT_EQ(core.Order().size(), 2u);
    // The replacement turns the expected game into the marker, so the row reads Srv, <-->, root,
    // rp. Superusers follow the accounts.
    EXPECT_EQ(core.Texts(core.Order()[1]), (QStringList{"Srv", "Solo", "root", "rp"}).replaceInStrings("Solo", "<-->"));
    const int32_t added = core.AddRow();
    EXPECT_EQ(core.Row(added).Signature, "Srv");  // the first server of the accounts
    core.EndEdit(added, CDefaultRaceCore::ColGame, "Solo");
    core.Accept();
    ASSERT_EQ(core.Accounts().at("Srv").size(), 2u);  // two rows of one server: one entry, in id order
    // The added row has the later id and so comes last, with the password filled in from Solo.
    EXPECT_EQ(core.Accounts().at("Srv").back().Password, "opw");
    ASSERT_EQ(core.Superusers().at("Srv").size(), 1u);
    EXPECT_EQ(core.Superusers().at("Srv").front().Race, "root");

    core.RemoveAll();
    // An empty table can be accepted, and that is how the stored entries are cleared.
    EXPECT_TRUE(core.OkEnabled());
    core.Accept();
    EXPECT_TRUE(core.Accounts().empty());
    EXPECT_TRUE(core.Superusers().empty());
}

TEST(DefaultRaceDialog, EditsReachTheCoreAndWidthsPersist) {
    App();
    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.filePath("zelk.ini"));
    std::map<std::string, std::list<S_CHAT_ACCOUNT>> accounts;
    accounts["Srv"].push_back(Account("Srv", "Solo", "Orcs", "p1"));
    {
        CDefaultRaceForChat dialog(accounts, {}, {"Srv"}, kGames, profile.get());
        ASSERT_EQ(dialog.List()->rowCount(), 1);
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        // This command appends a row, which is incomplete and therefore disables OK.
        dialog.RunCommand(33058);
        EXPECT_EQ(dialog.List()->rowCount(), 2);
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        // Column 1 is the game; the core's answer has to come back into the cells for race and
        // password.
        dialog.List()->item(1, 1)->setText("Solo");  // as an in-place edit ends
        EXPECT_EQ(dialog.List()->item(1, 2)->text(), "Orcs");
        EXPECT_EQ(dialog.List()->item(1, 3)->text(), "opw");
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        dialog.List()->setColumnWidth(2, 77);
        dialog.show();
        dialog.grab().save(QStringLiteral("/tmp/chat_default_race.png"));
        // The removal below works on the selected row, so the original account goes and the added
        // row remains.
        dialog.List()->selectRow(0);
        dialog.RunCommand(33059);
        EXPECT_EQ(dialog.List()->rowCount(), 1);
        dialog.accept();
        EXPECT_EQ(dialog.Core().Accounts().at("Srv").size(), 1u);
    }
    // Read after the block has destroyed the dialog, as is the width in the second dialog.
    EXPECT_EQ(profile->GetInt("Dialog\\326", "Race"), 77);
    CDefaultRaceForChat again(accounts, {}, {"Srv"}, kGames, profile.get());
    EXPECT_EQ(again.List()->columnWidth(2), 77);
}
