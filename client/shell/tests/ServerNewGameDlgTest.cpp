// The personal server's new-game form: what it refuses before the server is
// asked, and what it describes when accepted.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <algorithm>

#include "client/shell/personalserver/ServerNewGameDlg.h"
#include "client/widgets/tests/TestApp.h"

namespace {

// Builds a game that Check() accepts, so a case that spoils one thing in it shows what that one
// thing does. The second player has no name on purpose: a race may go unnamed as long as it is not
// the one the player takes.
S_SERVERNEWGAME Valid() {
    S_SERVERNEWGAME v;
    v.game.name = "Duel";
    for (const char* name : {"Hero", ""}) {
        KORBAST_HOST::SNewGamePlayer p;
        p.name = name;
        p.password = "secret1";
        v.game.players.push_back(p);
    }
    // An index into game.players, so 0 is Hero. The cases below also use -1, for no race played.
    v.play = 0;
    return v;
}

struct ServerNewGameDlgTest : ::testing::Test, WithTestApp {};

TEST_F(ServerNewGameDlgTest, RefusesWhatCannotMakeAGameAndSaysWhy) {
    struct S_CASE {
        const char* what;
        std::function<void(S_SERVERNEWGAME&)> change;
        const char* says;  // a part of the message; empty: accepted
    };
    // Names are compared without regard to case: HERO clashes with Hero, and the automated race
    // hero clashes with the player Hero. Players and automated races count together toward the
    // least number of 2.
    const S_CASE cases[] = {
        {"valid", [](S_SERVERNEWGAME&) {}, ""},
        {"played race only named", [](S_SERVERNEWGAME& v) { v.play = -1; }, ""},
        {"no name", [](S_SERVERNEWGAME& v) { v.game.name.clear(); }, "name"},
        {"path in the name", [](S_SERVERNEWGAME& v) { v.game.name = "../etc"; }, "cannot be a game's name"},
        {"one race", [](S_SERVERNEWGAME& v) { v.game.players.pop_back(); }, "at least 2"},
        {"two words", [](S_SERVERNEWGAME& v) { v.game.players[1].name = "Bad Guys"; }, "cannot be a race's name"},
        {"twice", [](S_SERVERNEWGAME& v) { v.game.players[1].name = "HERO"; }, "Two races"},
        {"no password", [](S_SERVERNEWGAME& v) { v.game.players[1].password.clear(); }, "no password"},
        {"blank in a password", [](S_SERVERNEWGAME& v) { v.game.players[0].password = "a b"; }, "no blanks"},
        {"address", [](S_SERVERNEWGAME& v) { v.game.players[0].address = "nobody"; }, "not a mail address"},
        {"unnamed played race", [](S_SERVERNEWGAME& v) { v.play = 1; }, "race you play a name"},
        {"played race out of range", [](S_SERVERNEWGAME& v) { v.play = 5; }, "Choose the race"},
        {"a player and an automated race",
         [](S_SERVERNEWGAME& v) {
             // One player and one automated race, 1 + 1 = 2, just reach the least number.
             v.game.players.pop_back();
             v.game.automated = {"Robots"};
         },
         ""},
        {"an automated race drawn a name",
         [](S_SERVERNEWGAME& v) {
             v.game.players.pop_back();
             // An automated race may go unnamed too, like a player's race that is not the played
             // one.
             v.game.automated = {""};
         },
         ""},
        {"automated races alone",
         [](S_SERVERNEWGAME& v) {
             // With no players left, the index 0 from Valid() would point at nothing, so play has
             // to become -1 along with the clearing.
             v.game.players.clear();
             v.game.automated = {"Robots", "Drones"};
             v.play = -1;
         },
         ""},
        {"a player alone",
         [](S_SERVERNEWGAME& v) {
             // 1 player + 0 automated races = 1, one short of the least number.
             v.game.players.pop_back();
             v.game.automated.clear();
         },
         "at least 2"},
        {"automated name of two words", [](S_SERVERNEWGAME& v) { v.game.automated = {"Bad Bots"}; },
         "cannot be a race's name"},
        {"automated name naming a program", [](S_SERVERNEWGAME& v) { v.game.automated = {"2Bots"}; },
         "cannot begin with a digit"},
        {"automated race named as a player", [](S_SERVERNEWGAME& v) { v.game.automated = {"hero"}; }, "Two races"},
    };
    for (const S_CASE& c : cases) {
        // Each case starts from a new valid game, so no change carries over into the next one.
        S_SERVERNEWGAME v = Valid();
        c.change(v);
        const QString says = CServerNewGameDlg::Check(v);
        if (*c.says == 0) {
            EXPECT_TRUE(says.isEmpty()) << c.what << ": " << says.toStdString();
        } else {
            EXPECT_TRUE(says.contains(QLatin1String(c.says))) << c.what << ": " << says.toStdString();
        }
    }
}

TEST_F(ServerNewGameDlgTest, TheFormDescribesTheGameAndKeepsARefusedOneOpen) {
    // No size rules are set on this dialog, so its refusals come from the plain checks.
    CServerNewGameDlg dialog;
    // Every race gets a drawn password; the first is the player's.
    EXPECT_EQ(dialog.Races()->rowCount(), 3);
    // Column 1 of the races table holds the password, column 0 the race's name.
    for (int r = 0; r < 3; ++r) EXPECT_FALSE(dialog.Races()->item(r, 1)->text().isEmpty());
    EXPECT_EQ(dialog.Value().play, 0);

    S_SERVERNEWGAME wanted = Valid();
    // Only the planets for one race are given here. Value() works out the total from them: 5
    // planets x 2 races = 10, checked below.
    wanted.planetsPerRace = 5;
    dialog.SetValue(wanted);
    const S_SERVERNEWGAME got = dialog.Value();
    EXPECT_EQ(got.game.name, "Duel");
    ASSERT_EQ(got.game.players.size(), 2u);
    EXPECT_EQ(got.game.players[0].name, "Hero");
    EXPECT_EQ(got.game.planets, 10);
    EXPECT_EQ(got.play, 0);
    EXPECT_EQ(dialog.Play()->currentText(), QStringLiteral("Hero"));

    // The second race goes to the automated player: it leaves the players and the choice of the played race.
    dialog.Races()->item(1, 0)->setText(QStringLiteral("Robots"));
    // The argument is the table's row. Row 1 moves from game.players to game.automated, while Hero
    // in row 0 keeps index 0 and so stays the played race.
    dialog.SetAutomated(1, true);
    S_SERVERNEWGAME automated = dialog.Value();
    ASSERT_EQ(automated.game.players.size(), 1u);
    EXPECT_EQ(automated.game.automated, std::vector<std::string>({"Robots"}));
    EXPECT_EQ(automated.play, 0);
    EXPECT_EQ(dialog.Play()->count(), 2) << "no race, and Hero";
    EXPECT_EQ(CServerNewGameDlg::Check(automated), QString());
    // Shown again, the form keeps both the player and the automated race.
    dialog.SetValue(automated);
    EXPECT_EQ(dialog.Value().game.automated, automated.game.automated);
    EXPECT_EQ(dialog.Value().play, 0);
    // Unmarking the row gives it back to the players: 2 players again and an empty automated list.
    dialog.SetAutomated(1, false);
    EXPECT_EQ(dialog.Value().game.players.size(), 2u);
    EXPECT_TRUE(dialog.Value().game.automated.empty());

    dialog.GameName()->setText(QStringLiteral("../elsewhere"));
    // The dialog must be on screen before accept(), or the visibility check below would say
    // nothing about whether the refusal kept it open.
    dialog.show();
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.LastError().isEmpty());
    dialog.GameName()->setText(QStringLiteral("Duel"));
    // The same open dialog is confirmed again after the correction; success also has to wipe the
    // message left by the refusal.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.LastError().isEmpty());
}

// The server's size rules refuse fewer planets than they ask, or a map (other
// than 0, the least they allow) smaller than theirs, while the form is open:
// nothing is raised behind the player's back after it closes.
TEST_F(ServerNewGameDlgTest, TooFewPlanetsOrASmallerMapThanTheRulesAskAreRefusedWhileTheFormIsOpen) {
    // Rules as a server's: three planets a race, and a map of 10 across a planet.
    int asked = 0;
    // Captures asked by reference, so the counter is declared ahead of the dialog that is given
    // these rules.
    const CServerNewGameDlg::SizeRules rules = [&asked](const std::string& options, int races, int planets,
                                                        int& minimumPlanets, int& minimumSize) {
        ++asked;
        // The options text picks the rule: with "3" two races need 3 x 2 = 6 planets, otherwise 1
        // x 2 = 2.
        minimumPlanets = (options == "3" ? 3 : 1) * races;
        // The map is measured by the larger of the planets wanted and the planets required. Two
        // races with 4 planets each want 8, more than the 6 required, so the least map is 80, and
        // a size of exactly 80 passes. With 3 each it is 60, so 59 is refused.
        minimumSize = 10 * std::max(planets, minimumPlanets);
        return true;
    };
    struct S_CASE {
        const char* what;
        const char* options;
        int planetsPerRace;
        double size;
        const char* says;  // a part of the message; empty: accepted
    };
    const S_CASE cases[] = {
        {"enough planets, the least map", "3", 3, 0, ""},
        {"enough planets and map", "3", 4, 80, ""},
        {"too few planets", "3", 2, 0, "at least 6 planets"},
        {"too small a map", "3", 3, 59, "at least 60 across"},
        {"a regular game", "", 1, 20, ""},
    };
    for (const S_CASE& c : cases) {
        S_SERVERNEWGAME v = Valid();
        v.game.options = c.options;
        v.planetsPerRace = c.planetsPerRace;
        // Check() is called here without a form, so the total that the dialog would work out has
        // to be filled in by hand. Two planets a race give 4, below the 6 required.
        v.game.planets = c.planetsPerRace * int(v.game.players.size());
        v.game.size = c.size;
        const QString says = CServerNewGameDlg::Check(v, rules);
        if (*c.says == 0) {
            EXPECT_TRUE(says.isEmpty()) << c.what << ": " << says.toStdString();
        } else {
            EXPECT_TRUE(says.contains(QLatin1String(c.says))) << c.what << ": " << says.toStdString();
        }
    }
    // The form asks them when OK is pressed, and stays open on a refusal.
    CServerNewGameDlg dialog;
    dialog.SetSizeRules(rules);
    S_SERVERNEWGAME v = Valid();
    v.game.options = "3";
    // 2 planets x 2 races = 4, below the 6 that the rules ask for with these options.
    v.planetsPerRace = 2;
    dialog.SetValue(v);
    dialog.show();
    // The loop above has already raised the counter through Check(). Starting again from 0 right
    // before accept() proves that accept() itself asks the rules.
    asked = 0;
    dialog.accept();
    EXPECT_GT(asked, 0);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.LastError().contains(QLatin1String("at least 6 planets"))) << dialog.LastError().toStdString();
    // 3 x 2 = 6 planets meet the requirement exactly, and the dialog that stayed open can now be
    // accepted.
    v.planetsPerRace = 3;
    dialog.SetValue(v);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.LastError().toStdString();
}

}  // namespace
