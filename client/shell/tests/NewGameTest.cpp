// The new-game dialog: which typed names and passwords let it be confirmed,
// the record it produces (cleaned, the game lower-cased), the network
// search's server, and the window as the user meets it (offscreen).
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>

#include "client/foundation/StringTable.h"
#include "client/shell/app/NewGame.h"
#include "client/shell/gamesearch/LanGameSearchDialog.h"
#include "client/widgets/tests/TestApp.h"

namespace {

// The static runs the load once for the whole test program, while each caller still asserts its
// result.
void LoadStrings() {
    static const bool loaded = CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml"));
    ASSERT_TRUE(loaded);
}

// Lower-case names, compared exactly: "Alpha" can be found here only if the dialog's core lowers a
// name before it asks.
const QSet<QString> kExisting{QStringLiteral("alpha"), QStringLiteral("my-game")};
bool Exists(const QString& name) { return kExisting.contains(name); }

TEST(NewGameCore, TypedTextsDecideWhetherTheGameCanBeMade) {
    struct Case {
        const char* game;
        const char* race;
        const char* password;
        CNewGameCore::EProblem problem;
    };
    // Names are judged after cleaning, so "my-game " with its trailing space matches an existing
    // game. The password's length is taken before cleaning: "ab!!" has four characters and passes.
    const Case cases[] = {
        {"Beta", "Zorg", "secret", CNewGameCore::None},
        {"", "Zorg", "secret", CNewGameCore::EmptyGame},
        {"  ../..", "Zorg", "secret", CNewGameCore::EmptyGame},   // nothing of it is a name
        {"Alpha", "Zorg", "secret", CNewGameCore::ExistingGame},  // names compare without case
        {"my-game ", "Zorg", "secret", CNewGameCore::ExistingGame},
        {"Beta", "", "secret", CNewGameCore::EmptyRace},
        {"Beta", "!!!", "secret", CNewGameCore::EmptyRace},
        {"Beta", "Zorg", "abc", CNewGameCore::ShortPassword},  // three characters are too few
        {"Beta", "Zorg", "", CNewGameCore::ShortPassword},
        {"Beta", "Zorg", "ab!!", CNewGameCore::None},  // the length counts what was typed; "ab" is kept
        {"", "", "", CNewGameCore::EmptyGame},         // the first field's problem is named
    };
    for (const Case& c : cases) {
        CNewGameCore core(false, QString::fromLatin1(c.game), QString::fromLatin1(c.race),
                          QString::fromLatin1(c.password), Exists);
        EXPECT_EQ(core.FirstProblem(), c.problem) << c.game << " / " << c.race << " / " << c.password;
        EXPECT_EQ(core.CanAccept(), c.problem == CNewGameCore::None) << c.game;
    }
}

TEST(NewGameCore, TheRecordHoldsTheCleanedValuesAndTheGameLowerCased) {
    CNewGameCore core(false, QString(), QString(), QString(), Exists);
    // Cleaning skips what may not begin a name and then stops at the first character it does not
    // accept: "  Dark/Star" gives "Dark", lowered to "dark"; "_Zorg (old) " gives "Zorg"; "pass
    // word" gives "pass". Only the game loses its capitals.
    core.SetText(CNewGameCore::Game, QStringLiteral("  Dark/Star"));
    core.SetText(CNewGameCore::Race, QStringLiteral("_Zorg (old) "));
    core.SetText(CNewGameCore::Password, QStringLiteral("pass word"));
    ASSERT_TRUE(core.CanAccept());
    const S_NEWGAMERESULT r = core.Result();
    EXPECT_EQ(r.game, QStringLiteral("dark"));
    EXPECT_EQ(r.race, QStringLiteral("Zorg"));
    EXPECT_EQ(r.password, QStringLiteral("pass"));
    EXPECT_TRUE(r.server.isEmpty());
    // No server was chosen, so the record carries the default port beside an empty server.
    EXPECT_EQ(r.port, 3666);
}

TEST(NewGameCore, AGivenGameNameCannotBeChangedAndIsNotTakenForASecondGame) {
    // A received report's game: its name is given, and the game is being made for it.
    CNewGameCore core(true, QStringLiteral("alpha"), QStringLiteral("Zorg"), QString(), Exists);
    // Both ways of renaming the game are tried, typing and a search result, and "alpha" must
    // stand. It is also in kExisting, so CanAccept holds only because a given name is not refused
    // as an existing game.
    core.SetText(CNewGameCore::Game, QStringLiteral("other"));
    core.ChooseServer(QStringLiteral("10.0.0.5"), 4000, QStringLiteral("third"));
    core.SetText(CNewGameCore::Password, QStringLiteral("secret"));
    EXPECT_EQ(core.Text(CNewGameCore::Game), QStringLiteral("alpha"));
    EXPECT_TRUE(core.CanAccept());
    EXPECT_EQ(core.Result().game, QStringLiteral("alpha"));
}

TEST(NewGameCore, TheNetworkSearchGivesServerPortAndGameName) {
    CNewGameCore core(false, QString(), QStringLiteral("Zorg"), QStringLiteral("secret"), Exists);
    core.ChooseServer(QStringLiteral("192.168.1.20"), 4100, QStringLiteral("Galaxy"));
    const S_NEWGAMERESULT r = core.Result();
    EXPECT_EQ(r.game, QStringLiteral("galaxy"));
    EXPECT_EQ(r.server, QStringLiteral("192.168.1.20"));
    EXPECT_EQ(r.port, 4100);
    // Port 0 puts the default back in place of 4100, and the empty name leaves the game found
    // before.
    core.ChooseServer(QStringLiteral("192.168.1.21"), 0, QString());  // no port given: the default
    EXPECT_EQ(core.Result().port, 3666);
    EXPECT_EQ(core.Result().game, QStringLiteral("galaxy"));
}

struct NewGameDialogTest : ::testing::Test, WithTestApp {
    void SetUp() override { LoadStrings(); }
    // Controls are found by object name, "control" and the id; a wrong id or type gives null.
    static QLineEdit* Edit(CNewGame& d, int id) { return d.findChild<QLineEdit*>(QStringLiteral("control%1").arg(id)); }
    static QLabel* Label(CNewGame& d, int id) { return d.findChild<QLabel*>(QStringLiteral("control%1").arg(id)); }
    // Found by its caption, whatever the case of the letters; null when no button has one.
    static QPushButton* Ok(CNewGame& d) {
        for (auto* b : d.findChildren<QPushButton*>())
            if (b->text().contains(QLatin1String("OK"), Qt::CaseInsensitive)) return b;
        return nullptr;
    }
    // Moving the focus first makes the field left behind clean its text. Selecting all lets the
    // keys replace the old text, and real key events reach the handling of typed text, which
    // setText does not.
    static void Type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
};

TEST_F(NewGameDialogTest, AGivenGameNameOpensWithTheFocusOnTheRaceAndTheGameFieldDisabled) {
    CNewGame d(true, QStringLiteral("alpha"), QStringLiteral("Zorg"), QString(), Exists);
    d.show();
    // d.focusWidget() is the dialog's own note of its focus child, so the check does not hang on
    // the window being the active one.
    ASSERT_TRUE(WaitUntil([&] { return d.focusWidget() == Edit(d, CNewGame::kRaceEdit); }));
    EXPECT_FALSE(Edit(d, CNewGame::kGameEdit)->isEnabled());
    EXPECT_EQ(Edit(d, CNewGame::kGameEdit)->text(), QStringLiteral("alpha"));
    EXPECT_FALSE(Ok(d)->isEnabled());  // no password yet
    EXPECT_TRUE(Label(d, CNewGame::kPasswordLabel)->property("invalid").toBool());
    EXPECT_FALSE(Label(d, CNewGame::kRaceLabel)->property("invalid").toBool());
}

TEST_F(NewGameDialogTest, CaptionsAndOkFollowTheTypingAndAFieldShowsItsCleanedTextWhenLeft) {
    CNewGame d(false, QString(), QString(), QString(), Exists);
    d.show();
    ASSERT_TRUE(WaitUntil([&] { return d.focusWidget() == Edit(d, CNewGame::kGameEdit); }));
    Type(Edit(d, CNewGame::kGameEdit), QStringLiteral("Alpha"));
    EXPECT_TRUE(Label(d, CNewGame::kGameLabel)->property("invalid").toBool());
    EXPECT_TRUE(d.ProblemText().contains(QLatin1String("alpha"))) << d.ProblemText().toStdString();
    // "New World" stays in the field as typed until the focus goes; the next Type call moves it
    // and leaves "New".
    Type(Edit(d, CNewGame::kGameEdit), QStringLiteral("New World"));
    Type(Edit(d, CNewGame::kRaceEdit), QStringLiteral("  Zorg!"));  // leaving the game field cleans it
    EXPECT_EQ(Edit(d, CNewGame::kGameEdit)->text(), QStringLiteral("New"));
    Type(Edit(d, CNewGame::kPasswordEdit), QStringLiteral("abc"));
    EXPECT_EQ(Edit(d, CNewGame::kRaceEdit)->text(), QStringLiteral("Zorg"));
    EXPECT_FALSE(Ok(d)->isEnabled());
    EXPECT_TRUE(Label(d, CNewGame::kPasswordLabel)->property("invalid").toBool());
    GrabToPng(d, QStringLiteral("new-game-short-password"));
    // Sent straight to the field, because Type would select "abc" and replace it. "abcd" has the
    // four characters that are enough.
    QTest::keyClicks(Edit(d, CNewGame::kPasswordEdit), QStringLiteral("d"));
    EXPECT_TRUE(Ok(d)->isEnabled());
    EXPECT_TRUE(d.ProblemText().isEmpty());
    GrabToPng(d, QStringLiteral("new-game"));
}

TEST_F(NewGameDialogTest, EnterStoresTheCleanedValuesNotTheRawText) {
    CNewGame d(false, QString(), QString(), QString(), Exists);
    d.show();
    Edit(d, CNewGame::kGameEdit)->setText(QStringLiteral("Beta/../x"));
    Edit(d, CNewGame::kRaceEdit)->setText(QStringLiteral("Zorg"));
    Type(Edit(d, CNewGame::kPasswordEdit), QStringLiteral("secret"));
    // Texts set without typing reach the dialog when it is confirmed.
    QTest::keyClick(Edit(d, CNewGame::kPasswordEdit), Qt::Key_Return);
    // keyClick delivers the key before it returns, so the result can be read at once. The values
    // were cleaned on confirming: "Beta/../x" gives "beta".
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Result().game, QStringLiteral("beta"));
    EXPECT_EQ(d.Result().race, QStringLiteral("Zorg"));
    EXPECT_EQ(d.Result().password, QStringLiteral("secret"));
}

TEST_F(NewGameDialogTest, ConfirmingWithAnInvalidFieldKeepsTheDialogOpen) {
    CNewGame d(false, QStringLiteral("alpha"), QStringLiteral("Zorg"), QStringLiteral("secret"), Exists);
    d.show();
    // accept() is called directly, past the OK button, so the dialog itself must refuse: "alpha"
    // already exists.
    d.accept();
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.result(), QDialog::Accepted);
}

TEST_F(NewGameDialogTest, TheNetworkSearchFillsTheGameAndTitlesTheDialogWithTheServer) {
    int asked = 0;
    // The search is kept for all dialogs, not for this one, and the lambda refers to the local
    // counter, so it must be taken out again before the test ends.
    CNewGame::SetNetworkSearch([&](QWidget*) -> std::optional<S_FOUNDGAME> {
        if (asked++ == 0) return std::nullopt;  // cancelled: nothing changes
        return S_FOUNDGAME{QStringLiteral("127.0.0.1"), 3667, QStringLiteral("Remote")};
    });
    CNewGame d(false, QString(), QStringLiteral("Zorg"), QStringLiteral("secret"), Exists);
    auto* button = d.findChild<QPushButton*>(QStringLiteral("control%1").arg(CNewGame::kSearchButton));
    ASSERT_NE(button, nullptr);
    d.show();
    EXPECT_TRUE(button->isVisible());
    const QString title = d.windowTitle();
    button->click();
    EXPECT_EQ(d.windowTitle(), title);
    EXPECT_TRUE(Edit(d, CNewGame::kGameEdit)->text().isEmpty());
    button->click();
    // The field shows the name as found; the lower-casing is left to Result.
    EXPECT_EQ(Edit(d, CNewGame::kGameEdit)->text(), QStringLiteral("Remote"));
    EXPECT_TRUE(d.windowTitle().contains(QLatin1String("127.0.0.1:3667"))) << d.windowTitle().toStdString();
    EXPECT_EQ(d.Result().server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(d.Result().port, 3667);
    CNewGame::SetNetworkSearch({});
    // With neither an installed search nor a network access set, there is nothing for the button
    // to run and it stays hidden.
    CNewGame without(false, QString(), QString(), QString());
    without.show();
    EXPECT_FALSE(
        without.findChild<QPushButton*>(QStringLiteral("control%1").arg(CNewGame::kSearchButton))->isVisible());
}

// The network search's one game, found at once.
class COneGameAccess : public ILanGameSearchAccess {
public:
    // The callback is called before BeginSearch returns, so the search window has to be ready for
    // games while it is still starting the search.
    void BeginSearch(GamesCallback games) override {
        S_LANGAME g;
        g.server.Server = QStringLiteral("127.0.0.1");
        g.server.Port = 3670;
        g.Name = QStringLiteral("Frontier");
        g.Races = 2;
        g.RacesTotal = 4;
        games({g});
    }
    void EndSearch() override {}
    // No server answers a direct query, so the game in the list can come only from the callback.
    bool QueryGames(const S_LANSERVER&, std::vector<S_LANGAME>&) override { return false; }
};

TEST_F(NewGameDialogTest, WithoutAnInstalledSearchTheButtonRunsTheProgramsNetworkGameSearch) {
    CNewGame::SetNetworkSearch({});
    COneGameAccess access;
    SetLanGameSearchAccess(&access);
    CNewGame d(false, QString(), QStringLiteral("Zorg"), QStringLiteral("secret"), Exists);
    d.show();
    auto* button = d.findChild<QPushButton*>(QStringLiteral("control%1").arg(CNewGame::kSearchButton));
    ASSERT_TRUE(button->isVisible());
    // The search window lists the game; choosing it ends the search with OK.
    QTimer::singleShot(0, [] {
        // Runs while the modal search window is up: button->click() below does not return until
        // that window closes, so the choice has to be set up before the click.
        auto* search = qobject_cast<CLanGameSearchDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(search, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return search->GamesList()->topLevelItemCount() == 1; }));
        search->GamesList()->topLevelItem(0)->setSelected(true);
        search->accept();
    });
    button->click();
    // The access is a local object, so the pointer to it is withdrawn before it goes out of scope.
    SetLanGameSearchAccess(nullptr);
    EXPECT_EQ(Edit(d, CNewGame::kGameEdit)->text(), QStringLiteral("Frontier"));
    EXPECT_EQ(d.Result().server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(d.Result().port, 3670);
    EXPECT_EQ(d.Result().game, QStringLiteral("frontier"));
}

}  // namespace
