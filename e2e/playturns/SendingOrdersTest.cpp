// What happens to orders on their way to the personal server when the player
// keeps a refused line or not, and when the game is closed while its orders
// are being sent.
#include <QFocusEvent>
#include <QTest>
#include <QTimer>

#include "e2e/playturns/PlayTurnsFixture.h"
#include "e2e/program/OpenGameAgain.h"

namespace playturns {
namespace {

struct SendingOrdersTest : PlayTurnsFixture {
    void Type(const QString& text) {
        COrderEdit* editor = Editor();
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i) QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClicks(editor, lines[i]);
        }
        // Leaving the editor has the checker read the text.
        editor->clearFocus();
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(editor, &out);
    }
    // The server's verdict on the line of the turn's listings that begins with the text; empty when none does.
    QString ServerVerdict(int turn, const QString& line) {
        for (const auto& [l, verdict] : Listing(turn))
            if (l.trimmed().startsWith(line)) return verdict;
        return {};
    }
    std::string Listed(int turn) {
        std::string out;
        for (const auto& [l, verdict] : Listing(turn)) out += l.toStdString() + " -> " + verdict.toStdString() + "\n";
        return out;
    }
};

// A line the checker refuses is shown as refused; sent with the checked forms
// it stays home, kept as written it reaches the server (which refuses it too).
TEST_F(SendingOrdersTest, ARefusedLineReachesTheServerOnlyWhenThePlayerKeepsIt) {
    Type(QStringLiteral("D Scout 1 0 0 0 0\nS 7 Nowhere"));
    ASSERT_EQ(Verdict(QStringLiteral("D Scout")), QString()) << Orders().toStdString();
    const std::optional<QString> refused = Verdict(QStringLiteral("S 7 Nowhere"));
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->isEmpty()) << "the checker refuses a planet it does not know";

    int validated = 0;
    SendAll(COrderValidator::UseNormalized, &validated);
    EXPECT_EQ(validated, 1) << "the validator shows the refused line beside its (empty) checked form";
    MakeTurn();
    EXPECT_TRUE(ServerVerdict(0, QStringLiteral("D Scout ")).contains(QLatin1String(" - OK"))) << Listed(0);
    EXPECT_TRUE(ServerVerdict(0, QStringLiteral("S 7 Nowhere")).isEmpty()) << "the refused line was not kept";

    // Next turn the player keeps it as written: the server gets it and refuses it too.
    Type(QStringLiteral("S 7 Nowhere"));
    ASSERT_TRUE(Verdict(QStringLiteral("S 7 Nowhere")));
    SendAll(COrderValidator::AsWritten, &validated);
    EXPECT_EQ(validated, 1);
    MakeTurn();
    const QString verdict = ServerVerdict(1, QStringLiteral("S 7 Nowhere"));
    EXPECT_FALSE(verdict.isEmpty()) << "the kept line reached the server";
    EXPECT_FALSE(verdict.contains(QLatin1String(" - OK"))) << verdict.toStdString();
}

// The game closed right after Send, before the checker answered: the send is
// made on the way out (the validator still asks), the game opened again holds
// the lines with the line that marks them queued, the server gets them, and the
// game opened again picks up the next turn.
TEST_F(SendingOrdersTest, ClosingTheGameWhileItsOrdersAreSentLosesNothing) {
    Type(QStringLiteral("D Scout 1 0 0 0 0\nD Probe 1 0 0 0 0"));
    ASSERT_EQ(Verdict(QStringLiteral("D Probe")), QString()) << Orders().toStdString();
    const QString path = doc->Paths().GetPathName();
    app->MainFrame()->UpdateCommands();
    // The validator shows the lines beside their checked forms on the way out; the player takes those.
    int validated = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* v = dynamic_cast<COrderValidator*>(QApplication::activeModalWidget())) {
            ++validated;
            v->done(COrderValidator::UseNormalized);
        }
    });
    answer.start(20);
    ASSERT_TRUE(app->MainFrame()->ExecuteCommand(GAMECMD::SendAllOrders));
    games->CloseGame(kGame);
    EXPECT_EQ(validated, 1);
    ASSERT_FALSE(games->IsGameOpen(kGame));
    doc = nullptr;

    // The game opened again still holds the turn's lines, marked as queued.
    ASSERT_TRUE(OpenGameAgain(*games, path, games->Area()));
    doc = games->Document(kGame);
    ASSERT_NE(doc, nullptr);
    std::vector<S_ORDERLINE> lines;
    ASSERT_TRUE(WaitUntil(
        [&] {
            S_GAMEKEY key;
            lines.clear();
            return doc->Selection().Key().turn == 0 && doc->Orders().GetOrderLines(key, lines) && lines.size() >= 3;
        },
        30000));
    QString text;
    for (const S_ORDERLINE& l : lines) text += QString::fromStdU16String(l.line) + u'\n';
    EXPECT_TRUE(text.startsWith(QStringLiteral("D Scout "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nD Probe "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Marked to send at"))) << text.toStdString();

    // The orders reach the server (sent on the way out, or by the game opened again):
    // its listing of the race's orders holds both lines, every line accepted.
    const bool listed = WaitUntil(
        [&] {
            return !ServerVerdict(0, QStringLiteral("D Scout ")).isEmpty() &&
                   !ServerVerdict(0, QStringLiteral("D Probe ")).isEmpty();
        },
        60000);
    ASSERT_TRUE(listed) << Listed(0) << ProgramLog().toStdString() << TransportLog().toStdString();
    for (const auto& [line, verdict] : Listing(0))
        EXPECT_TRUE(verdict.contains(QLatin1String(" - OK"))) << line.toStdString() << verdict.toStdString();
    // The game opened again picks up the turn the server makes next.
    MakeTurn();
    EXPECT_EQ(Turn(), 1);
}

}  // namespace
}  // namespace playturns
