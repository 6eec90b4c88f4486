// A game the player makes with Server > Create a game: two races, the second
// left to the server's automated player in the form. The game opens in the
// program, and the player plays two turns of it only through the program:
// each time he ends the turn, the automated race sends its orders, the server
// makes the turn and the report comes back into the open game.
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>

#include "client/shell/personalserver/ServerNewGameDlg.h"
#include "e2e/playturns/PlayTurnsFixture.h"

namespace playturns {
namespace {

const QString kDuel = QStringLiteral("Duel");

struct CreatedGameTest : PlayTurnsFixture {
    // Every line of the game's listings of the turn, of the race whose name begins with the prefix.
    std::vector<std::pair<QString, QString>> DuelListing(int turn, const QString& prefix, QStringList* races) const {
        std::vector<std::pair<QString, QString>> out;
        const QRegularExpression name(QStringLiteral("^(%1[A-Za-z]*)%2").arg(prefix).arg(turn, 3, 10, QLatin1Char('0')),
                                      QRegularExpression::CaseInsensitiveOption);
        for (QDirIterator it(serverFolder + kDuel.toLower(), {QStringLiteral("*.irp")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            const QRegularExpressionMatch match = name.match(QFileInfo(path).fileName());
            if (!match.hasMatch()) continue;
            // A race's own listings are in its numbered folder (copies on their way elsewhere are not).
            bool raceFolder = false;
            QFileInfo(path).dir().dirName().toInt(&raceFolder);
            if (!raceFolder) continue;
            if (races && !races->contains(match.captured(1), Qt::CaseInsensitive)) races->append(match.captured(1));
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QStringList lines = QString::fromLatin1(f.readAll()).remove(u'\r').split(u'\n');
            // A blank line or a command line ("#...") is echoed without a verdict.
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                if (!lines[i].startsWith(QLatin1String("> ")) || lines[i].startsWith(QLatin1String("> #")) ||
                    lines[i].mid(2).trimmed().isEmpty())
                    continue;
                out.emplace_back(lines[i].mid(2), lines[i + 1]);
            }
        }
        return out;
    }
};

TEST_F(CreatedGameTest, AGameWithAnAutomatedRaceMadeByServerCreateGetsItsTurns) {
    // Server > Create a game: the player's race and one the automated player plays.
    int shown = 0;
    WhenModal<CServerNewGameDlg>([&](CServerNewGameDlg& dialog) {
        ++shown;
        dialog.GameName()->setText(kDuel);
        dialog.RaceCount()->setValue(2);
        dialog.Races()->item(0, 0)->setText(QStringLiteral("Hero"));
        dialog.Races()->item(1, 0)->setText(QStringLiteral("Robots"));
        dialog.SetAutomated(1, true);
        // The automated race is no longer offered as the player's.
        EXPECT_EQ(dialog.Play()->findText(QStringLiteral("Robots")), -1);
        dialog.Play()->setCurrentIndex(dialog.Play()->findText(QStringLiteral("Hero")));
        dialog.accept();
        EXPECT_TRUE(dialog.LastError().isEmpty()) << dialog.LastError().toStdString();
    });
    CZELKMainFrame& frame = *app->MainFrame();
    frame.UpdateCommands();
    QAction* create = frame.Action(MAINFRAME::ID_SERVER_CREATE);
    ASSERT_NE(create, nullptr);
    ASSERT_TRUE(create->isEnabled());
    create->trigger();
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(WaitUntil([&] { return games->IsGameOpen(kDuel); }, 120000))
        << ProgramLog().toStdString() << ServerLog().toStdString();
    doc = games->Document(kDuel);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(WaitUntil(
        [&] { return doc->Selection().Key().raceName == u"Hero" && Turn() == 0 && Editor() && Editor()->InSync(); },
        60000))
        << ProgramLog().toStdString();
    // The password reaches the game with its first report; the game's windows are the active ones.
    ASSERT_TRUE(WaitUntil([&] { return !doc->Races().Password(u"Hero").empty(); }));
    ASSERT_NE(games->Host(kDuel), nullptr);
    ASSERT_TRUE(games->Host(kDuel)->ActivateView(games->Host(kDuel)->ViewIds().front()));

    for (int turn = 0; turn < 2; ++turn) {
        SCOPED_TRACE("turn " + std::to_string(turn));
        // A ship type each turn, written in the order editor and sent with the end of the turn.
        const QString design = QStringLiteral("D Probe%1 1 0 0 0 0").arg(turn);
        COrderEdit* editor = Editor();
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        if (!editor->toPlainText().isEmpty() && !editor->toPlainText().endsWith(u'\n'))
            QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, design);
        // Leaving the editor has the checker read the text.
        editor->clearFocus();
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(editor, &out);
        ASSERT_EQ(Verdict(QStringLiteral("D Probe%1").arg(turn)), QString()) << Orders().toStdString();
        EndTurn(turn == 0 ? EEnd::Menu : EEnd::OrderBar);

        // Both races sent orders for the turn, and the server took every line.
        QStringList races;
        const auto listing = DuelListing(turn, QStringLiteral("[A-Za-z]{3}"), &races);
        EXPECT_EQ(races.size(), 2) << races.join(u' ').toStdString();
        bool designed = false;
        for (const auto& [line, verdict] : listing) {
            EXPECT_TRUE(verdict.contains(QLatin1String(" - OK")))
                << line.toStdString() << " -> " << verdict.toStdString();
            designed = designed || line.startsWith(QStringLiteral("D Probe%1").arg(turn));
        }
        EXPECT_TRUE(designed) << "the player's design reached the server";
    }
    EXPECT_EQ(Turn(), 2);
}

}  // namespace
}  // namespace playturns
