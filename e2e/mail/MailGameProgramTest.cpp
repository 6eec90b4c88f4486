// The running program over a game's mail and turns: what the transport brings
// in one check (a new game's first report and its welcome letter), the mail
// window's texts, and the planets window when the next turn comes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <pugixml.hpp>

#include "client/document/DocumentGameData.h"
#include "client/document/DocumentPlanetDevelopments.h"
#include "client/document/GameSettings.h"
#include "client/document/ZELKDoc.h"
#include "client/mail/windows/MailEditor.h"
#include "client/mail/windows/MailFrame.h"
#include "client/objectviews/windows/PlanetCalculator.h"
#include "client/objectviews/windows/PlanetsFrame.h"
#include "client/orders/windows/OrderEdit.h"
#include "client/program/GameWindowHost.h"
#include "client/program/OrderWindows.h"
#include "client/program/ProgramParts.h"
#include "client/program/ViewIds.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/MainFrameWorkers.h"
#include "client/shell/frame/NotificationBar.h"
#include "client/shell/frame/NotificationReceiver.h"
#include "client/tables/TableColumnLayout.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/widgets/LogOutput.h"
#include "e2e/mail/TransportSide.h"
#include "e2e/program/ProgramFixture.h"
#include "platform/net/tests/RealServers.h"

namespace {

std::string MailStatus(const QString& folder, const QString& file) {
    pugi::xml_document index;
    index.load_file((folder + "index.xml").toStdString().c_str());
    for (pugi::xml_node m : index.child("root").children("message"))
        if (file == m.attribute("file").value()) return m.attribute("status").value();
    return "<none>";
}

struct MailGameProgramTest : ProgramFixture {
    // Writes a file as the transport hands one over: a temporary file of its own.
    QString Received(const QString& name, const QByteArray& text) {
        const QString path = dir.filePath(QStringLiteral("transport/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    CNotificationReceiver& Receiver() { return FrameWorkersReceiver(*app->Workers()); }

    COrderEdit* Editor(CZELKDoc* doc) {
        COrderBar* bar = COrderBar::Of(*games);
        return bar ? bar->Editor(doc) : nullptr;
    }
    QString ProgramLog() const { return app->MainFrame()->NotifyBar()->Log(2)->toPlainText(); }

    // A mail game of turn 12 whose SMTP server is down: the player writes an order in the
    // editor and ends the turn; the validator's question is answered "as read".
    void EndTurnWhileTheServerIsDown(const realservers::Aiosmtpd& smtp, CZELKDoc*& doc, COrderEdit*& editor) {
        ShortenTransportRetries(300);
        doc = ImportReport(QStringLiteral("galaxy7_12.rep"), SampleGameReport(), QStringLiteral("galaxy7"));
        ASSERT_NE(doc, nullptr);
        doc->Races().SetPassword(u"Zorgons", u"Zorgons_pw");
        S_GAMESETTINGS settings = doc->GetGameSettings();
        settings.connection.transferMode = S_TRANSPORT_CONNECTION_MODE::TRANSFER_SMTPPOP3;
        settings.connection.smtpServer = u"127.0.0.1";
        settings.connection.smtpPort = smtp.Port();
        settings.connection.from = u"player@localhost";
        settings.connection.to = u"server@zando.example";
        settings.connection.subject = u"orders";
        settings.connection.pop3Server = u"127.0.0.1";
        settings.connection.pop3Port = 1;
        doc->SetGameSettings(settings);
        editor = Editor(doc);
        ASSERT_NE(editor, nullptr);
        COrderEdit* shown = editor;
        ASSERT_TRUE(WaitUntil([&] { return shown->InSync(); }, 30000));

        // The player writes an order and ends the turn while the server is down.
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, "P Zorgonia CAP");
        QTest::keyClick(editor, Qt::Key_Return);
        app->Settings().confirmations = 0;
        app->MainFrame()->UpdateCommands();
        QAction* endTurn = app->MainFrame()->Action(GAMECMD::EndTurn);
        ASSERT_TRUE(endTurn && endTurn->isEnabled());
        // The order check's validator asks whether to send the lines as written or as read: as read.
        QTimer accept;
        QObject::connect(&accept, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
        });
        accept.start(50);
        endTurn->trigger();
        ASSERT_TRUE(WaitUntil([&] { return ProgramLog().contains(QStringLiteral("could not be sent")); }, 30000))
            << shown->toPlainText().toStdString();
    }
};

// A new mail game's first report and its welcome letter come in one check:
// the report makes the game, and the letter goes into that game's mail
// without asking whether to make a game that is being made.
TEST_F(MailGameProgramTest, AWelcomeLetterThatCameWithTheFirstReportGoesToTheGameItMade) {
    StartProgram(QStringLiteral("zelk-mail-welcome"));
    const std::string report = SampleGameReport("Nebula", 12);
    const QString reportFile = Received(QStringLiteral("zkt0001.tmp"), QByteArray::fromStdString(report));
    const QString letter = Received(QStringLiteral("zkt0002.tmp"), "Welcome to new mailed game Nebula\r\n");
    Receiver().Notify(CD_OPEN_FILE, reportFile.toUtf8());
    Receiver().Notify(CD_OPEN_MAIL, QStringLiteral("<root type=\"mail\" file=\"%1\" id=\"nebula-GM012000.prv\" "
                                                   "turn=\"12\"><from game=\"Nebula\" race=\"GM\" planet=\"\"/><to "
                                                   "game=\"Nebula\" race=\"Zorgons\" planet=\"\"/></root>")
                                        .arg(letter)
                                        .toUtf8());
    ASSERT_TRUE(WaitUntil(
        [&] {
            CZELKDoc* doc = games->Document(QStringLiteral("nebula"));
            return doc && MailStatus(doc->Paths().MailFolder(), QStringLiteral("nebula-GM012000.prv")) == "received";
        },
        30000))
        << questions.join(u'\n').toStdString();
    EXPECT_TRUE(questions.isEmpty()) << questions.join(u'\n').toStdString();
    EXPECT_TRUE(
        WaitUntil([&] { return games->Document(QStringLiteral("nebula"))->Selection().Key().turn == 12; }, 30000));
}

// The planet calculator under the planets table projects the planet clicked
// there; when the next turn comes it projects that planet as the new turn
// has it, without another click.
TEST_F(MailGameProgramTest, ThePlanetCalculatorFollowsTheNewTurn) {
    StartProgram(QStringLiteral("zelk-mail-calculator"));
    CZELKDoc* doc = ImportReport(QStringLiteral("galaxy7_12.rep"), SampleGameReport(), QStringLiteral("galaxy7"));
    ASSERT_NE(doc, nullptr);
    CGameWindowHost* windows = games->Host(QStringLiteral("galaxy7"));
    windows->ActivateView(VIEWID::Planets);
    auto* frame = dynamic_cast<CPlanetsFrame*>(windows->FindView(VIEWID::Planets));
    ASSERT_TRUE(frame && frame->Planets());
    auto* calculator = qobject_cast<CPlanetCalculator*>(frame->Tabs()->View(0));
    ASSERT_NE(calculator, nullptr);
    CPlanetsView* planets = frame->Planets();
    int row = -1;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (!planets->State().ViewData()) return false;
            const auto& rows = planets->State().Rows();
            for (size_t i = 0; i < rows.size(); ++i)
                for (S_TABLECELL c : rows[i]->m_cells) {
                    c.UpdateText();
                    if (c.m_text == u"Zorgonia") row = int(i);
                }
            return row >= 0;
        },
        30000));
    planets->ScrollToRow(row);
    const QRect rows = planets->RowsRect();
    QTest::mouseClick(
        planets, Qt::LeftButton, Qt::NoModifier,
        QPoint(rows.left() + CTableColumnLayout::kMarginWidth + 20,
               rows.top() + (row - planets->State().FirstRow()) * planets->RowHeight() + planets->RowHeight() / 2));
    const auto firstTurnShown = [&] {
        const auto& shown = calculator->State().Rows();
        return shown.empty() || !shown.front() ? -1 : int(shown.front()->page);
    };
    ASSERT_TRUE(WaitUntil([&] { return firstTurnShown() == 12; }, 30000)) << firstTurnShown();
    ASSERT_TRUE(calculator->FetchWorkingElement());
    const int32_t planet = calculator->WorkingElement().planet.number;
    EXPECT_EQ(calculator->WorkingElement().name, u"Zorgonia");

    // The next turn's report: the calculator starts from it, with the same planet.
    ASSERT_NE(
        ImportReport(QStringLiteral("galaxy7_13.rep"), SampleGameReport("Galaxy7", 13), QStringLiteral("galaxy7"), 13),
        nullptr);
    EXPECT_TRUE(WaitUntil([&] { return firstTurnShown() == 13; }, 30000))
        << firstTurnShown() << " key " << calculator->Key().turn << " planets key " << planets->Key().turn;
    ASSERT_TRUE(calculator->FetchWorkingElement());
    EXPECT_EQ(calculator->WorkingElement().turn, 13);
    EXPECT_EQ(calculator->WorkingElement().planet.number, planet);
    EXPECT_EQ(calculator->WorkingElement().name, u"Zorgonia");
}

// Orders of an ended turn that could not go (the SMTP server was down) are
// kept and go by themselves once they can; the program says why they did not
// go, they are then marked sent, and the next turn's editor starts empty, as
// after orders that went at once.
TEST_F(MailGameProgramTest, OrdersSentAgainByThemselvesAreMarkedSentAndTheNextTurnStartsEmpty) {
    realservers::Aiosmtpd smtp;  // its port is chosen, the server not started yet
    StartProgram(QStringLiteral("zelk-mail-resend"), true);
    CZELKDoc* doc = nullptr;
    COrderEdit* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(EndTurnWhileTheServerIsDown(smtp, doc, editor));
    ASSERT_TRUE(WaitUntil([&] { return ProgramLog().contains(QStringLiteral("could not be sent")); }, 30000))
        << editor->toPlainText().toStdString();
    EXPECT_TRUE(ProgramLog().contains(QStringLiteral("could not be reached"))) << ProgramLog().toStdString();
    EXPECT_TRUE(app->MainFrame()->StatusPane(0)->text().contains(QStringLiteral("Orders not sent")))
        << app->MainFrame()->StatusPane(0)->text().toStdString();
    EXPECT_FALSE(editor->toPlainText().contains(QStringLiteral("Sent at")));

    // The server comes up; the transport sends the orders by itself and the turn's orders say so.
    ASSERT_TRUE(smtp.Start());
    ASSERT_TRUE(WaitUntil([&] { return editor->toPlainText().contains(QStringLiteral("Sent at")); }, 30000))
        << editor->toPlainText().toStdString();
    EXPECT_EQ(smtp.Delivered(1).size(), 1u);

    // The next turn: its editor holds no order of the turn before.
    ASSERT_NE(
        ImportReport(QStringLiteral("galaxy7_13.rep"), SampleGameReport("Galaxy7", 13), QStringLiteral("galaxy7"), 13),
        nullptr);
    ASSERT_TRUE(WaitUntil([&] { return editor->InSync() && editor->Core().Snapshot().key.turn == 13; }, 30000));
    testsupport::HandleEventsFor(std::chrono::milliseconds(500));
    EXPECT_TRUE(editor->toPlainText().trimmed().isEmpty()) << editor->toPlainText().toStdString();
    std::vector<S_ORDERLINE> lines;
    S_GAMEKEY key;
    ASSERT_TRUE(doc->Orders().GetOrderLines(key, lines));
    EXPECT_EQ(key.turn, 13);
    EXPECT_TRUE(lines.empty()) << QString::fromStdU16String(lines.front().line).toStdString();
}

// The same, with the editor left at the moment the next turn comes: the player typed a
// note after the orders went by themselves, and leaves the editor just as the program
// has loaded the next turn's orders and before the editor shows them. The note and the
// orders stay with the turn they were written for; the next turn's editor starts empty.
TEST_F(MailGameProgramTest, LeavingTheEditorAsTheNextTurnComesKeepsItsTextInItsTurn) {
    realservers::Aiosmtpd smtp;
    StartProgram(QStringLiteral("zelk-mail-resend-leave"), true);
    CZELKDoc* doc = nullptr;
    COrderEdit* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(EndTurnWhileTheServerIsDown(smtp, doc, editor));
    ASSERT_TRUE(smtp.Start());
    ASSERT_TRUE(WaitUntil([&] { return editor->toPlainText().contains(QStringLiteral("Sent at")); }, 30000))
        << editor->toPlainText().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return editor->InSync(); }, 30000));

    const S_GAMEKEY ended = doc->Selection().Key();
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, "# waiting for the next turn");
    const QStringList failed =
        app->OpenFiles({Drop(QStringLiteral("galaxy7_13.rep"), SampleGameReport("Galaxy7", 13))});
    ASSERT_TRUE(failed.isEmpty()) << failed.join(u' ').toStdString();
    ASSERT_TRUE(WaitUntil([&] { return editor->Core().SnapshotKey().turn == 13; }, 30000));
    editor->clearFocus();

    ASSERT_TRUE(WaitUntil(
        [&] { return editor->InSync() && editor->Core().SnapshotKey().turn == 13 && editor->toPlainText().isEmpty(); },
        30000))
        << editor->toPlainText().toStdString();
    testsupport::HandleEventsFor(std::chrono::milliseconds(500));
    EXPECT_TRUE(editor->toPlainText().isEmpty()) << editor->toPlainText().toStdString();
    const auto ordersOf = [&](const S_GAMEKEY& key) {
        QStringList out;
        std::vector<S_ORDERLINE> lines;
        if (auto db = doc->GameData().Registry()->Find(key)) {
            CObjectLock lock(db.Get());
            db->GetOrders(lines);
        }
        for (const S_ORDERLINE& l : lines) out << QString::fromStdU16String(l.line);
        return out;
    };
    ASSERT_EQ(doc->Selection().Key().turn, 13);
    EXPECT_EQ(ordersOf(doc->Selection().Key()).join(u'|').toStdString(), "");
    const QString last = ordersOf(ended).join(u'|');
    EXPECT_TRUE(last.contains(QStringLiteral("Sent at")) && last.contains(QStringLiteral("waiting for the next turn")))
        << last.toStdString();
}

}  // namespace
