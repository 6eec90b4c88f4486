// The mail window in the running program: opened by its menu command over a
// game with a turn, a received message stored and sorted by a rule made in
// the rules dialog with the rule editor (both reached from the menu), a
// private message to a race of the turn written in the editor and sent, and
// a message to a race that is not in the game refused before it is made; a
// message of a game that is not here kept until the game is made.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>

#include "client/document/ZELKDoc.h"
#include "client/mail/UnfiledMail.h"
#include "client/mail/windows/MailDialogs.h"
#include "client/mail/windows/MailEditor.h"
#include "client/mail/windows/MailFrame.h"
#include "client/mail/windows/MailTable.h"
#include "client/program/GameWindowHost.h"
#include "client/program/ProgramParts.h"
#include "client/program/ViewIds.h"
#include "client/shell/base/AppSettings.h"
#include "client/shell/frame/MainFrameWorkers.h"
#include "client/shell/frame/NotificationReceiver.h"
#include "client/shell/import/MailRulesWizard.h"
#include "e2e/program/ProgramFixture.h"
#include "e2e/program/TabPictures.h"

namespace {

struct MailWindowProgramTest : ProgramFixture {
    void SetUp() override {
        StartProgram(QStringLiteral("zelk-program-mail"));
        doc = ImportReport(QStringLiteral("galaxy7_12.rep"), SampleGameReport(), QStringLiteral("galaxy7"));
        ASSERT_NE(doc, nullptr);
        gameHost = games->Host(QStringLiteral("galaxy7"));
    }
    CZELKMainFrame& Frame() { return *app->MainFrame(); }
    // Runs the action once the modal dialog of the type is up.
    template <typename Dialog>
    void WhenModal(std::function<void(Dialog&)> action) {
        auto* timer = new QTimer(&Frame());
        timer->setInterval(50);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
            if (auto* d = dynamic_cast<Dialog*>(QApplication::activeModalWidget())) {
                timer->deleteLater();
                timer->stop();
                action(*d);
            }
        });
        timer->start();
    }
    std::string Entry(const QString& folder, const QString& file, const char* attribute) {
        pugi::xml_document index;
        index.load_file((folder + "index.xml").toStdString().c_str());
        for (pugi::xml_node m : index.child("root").children("message"))
            if (file == m.attribute("file").value()) return m.attribute(attribute).value();
        return "<none>";
    }

    // What the window shows, for a failure's message: the table's rows (marked
    // ones starred) and the message in the editor.
    static std::string Shown(CMailFrame& frame) {
        std::string out = "rows:";
        for (const TableRow& row : frame.Table()->State().Rows())
            if (row) out += (row->m_selected ? " *" : " ") + QString::fromStdU16String(row->m_appendix).toStdString();
        return out + "; editor: " + frame.Editor()->ShownPath().toStdString() + " (" +
               frame.Editor()->ShownStatus().toStdString() + ")";
    }

    CZELKDoc* doc = nullptr;
    CGameWindowHost* gameHost = nullptr;
};

TEST_F(MailWindowProgramTest, TheMailWindowAndTheRuleEditorServeTheGamesMail) {
    // The rules dialog from the game's menu: a new rule edited in the rule editor files walls under "Walls".
    bool edited = false;
    WhenModal<CRulesWizard>([&](CRulesWizard& wizard) {
        wizard.Execute(CRulesWizard::ID_RULE_NEW);
        wizard.List()->setCurrentItem(wizard.List()->topLevelItem(0));
        WhenModal<CMailRuleEditor>([&](CMailRuleEditor& editor) {
            static_cast<QAbstractButton*>(editor.Control(CMailRuleEditor::kExprType))->click();
            static_cast<QComboBox*>(editor.Control(CMailRuleEditor::kType))->setCurrentText("wall");
            // Browsing for the target starts in the game's mail folder.
            QString offered;
            editor.chooseFolder = [&](const QString& start) {
                offered = start;
                return QString();
            };
            static_cast<QAbstractButton*>(editor.Control(CMailRuleEditor::kBrowse))->click();
            EXPECT_EQ(offered, doc->Paths().MailFolder());
            static_cast<QLineEdit*>(editor.Control(CMailRuleEditor::kFolder))->setText("Walls");
            editor.resize(400, 460);
            ExpectPicture(editor, QStringLiteral("program_mail_rule_editor"));
            edited = true;
            editor.accept();
        });
        wizard.EditSelected();
        wizard.accept();
    });
    gameHost->ActivateView(VIEWID::Map);
    Frame().Action(MAINFRAME::ID_MAIL_RULES)->trigger();
    ASSERT_TRUE(edited);
    // A rule on the type of a message names no race of this game: it is one of the program's rules.
    EXPECT_TRUE(doc->Data().m_MailRules.Get().empty());
    const std::vector<S_MAILRULE> rules = app->Settings().mailRules.Get();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].Type, "wall");
    EXPECT_EQ(rules[0].Folder, "Walls");

    // The mail window from its menu command.
    Frame().Action(GAMECMD::Mail)->trigger();
    auto* frame = dynamic_cast<CMailFrame*>(gameHost->FindView(VIEWID::Mail));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(games->ActiveContext(nullptr).viewId, VIEWID::Mail);
    ASSERT_TRUE(WaitUntil([&] { return !frame->Table()->Folder().isEmpty(); }, 10000));
    const QString mail = doc->Paths().MailFolder();

    // Two messages arrive: the wall is filed by the rule, the private one stays unread in the root.
    const auto receive = [&](const QString& id, const QByteArray& text, const char* type) {
        const QString file = dir.filePath("in/" + id + ".tmp");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        StoreGameMail(*games, *doc,
                      QStringLiteral("<root type=\"%1\" file=\"%2\" id=\"%3\" turn=\"12\"><from game=\"galaxy7\" "
                                     "race=\"Krell\" planet=\"\"/><to game=\"galaxy7\" race=\"Zorgons\" planet=\"\"/>"
                                     "</root>")
                          .arg(type, file, id)
                          .toUtf8());
    };
    receive("Krell012000.wal", "Krell has written message on vorlax wall.\r\n\r\nPeace to all\r\n", "wall");
    receive("galaxy7-Krell012001.prv",
            ">#mail galaxy7 Krell galaxy7 \r\n\tgalaxy7 turn 12 Private message for Zorgons from Krell (galaxy7) "
            "\r\n\r\nShall we talk?\r\n",
            "mail");
    EXPECT_EQ(Entry(mail + "Walls/", "Krell012000.wal", "status"), "received");
    EXPECT_EQ(Entry(mail, "galaxy7-Krell012001.prv", "status"), "received");
    // The views are told of each message as it is stored, before the rules file it: for a moment the
    // root may list the wall. The private message alone is the root's rows once the rule has run.
    const QString unread = mail + QStringLiteral("galaxy7-Krell012001.prv");
    ASSERT_TRUE(WaitUntil(
        [&] {
            const TableRows& rows = frame->Table()->State().Rows();
            return rows.size() == 1 && rows[0] && QString::fromStdU16String(rows[0]->m_appendix) == unread;
        },
        10000))
        << Shown(*frame);

    // A private reply keeps the thread: it goes to the author and quotes him.
    frame->Table()->SelectRow(0);
    frame->Table()->Execute(CMailTableCore::kPrivateReply);
    ASSERT_TRUE(WaitUntil([&] { return frame->Editor()->ShownStatus() == "new"; }, 10000)) << Shown(*frame);
    const QString reply = frame->Editor()->ShownPath();
    EXPECT_EQ(Entry(mail, QFileInfo(reply).fileName(), "to_race"), "Krell");
    EXPECT_TRUE(frame->Editor()->toPlainText().contains(">Shall we talk?"));
    frame->Editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(frame->Editor(), "Yes, let us.");

    // A new private message: a race that is not in the game is refused, a race of the turn is taken.
    frame->runRecipientDialog = [](CSelectRecipient& dialog) {
        dialog.RecipientBox()->setEditText("Nobody");
        EXPECT_FALSE(dialog.Problem().isEmpty());
        dialog.RecipientBox()->setEditText("Mordax");  // out of the game
        EXPECT_FALSE(dialog.Problem().isEmpty());
        dialog.RecipientBox()->setEditText("krell");
        dialog.accept();
        return dialog.result();
    };
    frame->Table()->Execute(CMailTableCore::kNewPrivate);
    ASSERT_TRUE(WaitUntil(
        [&] { return frame->Editor()->ShownStatus() == "new" && frame->Editor()->ShownPath() != reply; }, 10000));
    const QString message = frame->Editor()->ShownPath();
    EXPECT_EQ(Entry(mail, QFileInfo(message).fileName(), "to_race"), "Krell");
    QTest::keyClicks(frame->Editor(), "Hello neighbour");

    gameHost->WindowOf(VIEWID::Mail)->showMaximized();
    QTest::qWait(300);
    ExpectPicture(Frame(), QStringLiteral("program_mail_window"));

    // Sending from the table: the edit in the editor goes with it.
    doc->Races().SetPassword(u"Zorgons", u"Zorgons_pw");
    QStringList problems;
    frame->showProblems = [&](const QStringList& p) { problems = p; };
    const CMailSender::S_RESULT sent = frame->Send({message, reply}, false);
    const QByteArray written = [&] {
        QFile f(message);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_TRUE(written.startsWith("Hello neighbour")) << written.toStdString();
    // Without a transport the messages stay in the outbox as new, and the player is told.
    if (sent.queued == 2) {
        EXPECT_EQ(Entry(mail, QFileInfo(message).fileName(), "status"), "to send");
    } else {
        EXPECT_EQ(Entry(mail, QFileInfo(message).fileName(), "status"), "new");
        EXPECT_FALSE(problems.isEmpty());
    }
}

// A message of a game that is not here, which the player does not make when
// asked, is kept; it goes into the game's mail when the game is made.
struct UnfiledMailProgramTest : ProgramFixture {};

TEST_F(UnfiledMailProgramTest, AMessageOfAGameNotMadeIsKeptUntilTheGameIsHere) {
    StartProgram(QStringLiteral("zelk-program-unfiled"));
    CNotificationReceiver& receiver = FrameWorkersReceiver(*app->Workers());
    const auto arrive = [&](const QString& id, const QByteArray& text) {
        const QString file = dir.filePath("in/" + id + ".tmp");
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        receiver.Notify(CD_OPEN_MAIL, QStringLiteral("<root type=\"mail\" file=\"%1\" id=\"%2\" turn=\"3\"><from "
                                                     "game=\"Nebula\" race=\"Krell\" planet=\"\"/><to "
                                                     "game=\"Nebula\" race=\"Zorgons\" planet=\"\"/></root>")
                                          .arg(file, id)
                                          .toUtf8());
        return file;
    };
    const auto status = [](const QString& folder, const char* file) {
        pugi::xml_document index;
        index.load_file((folder + "index.xml").toStdString().c_str());
        for (pugi::xml_node m : index.child("root").children("message"))
            if (std::string(file) == m.attribute("file").value()) return std::string(m.attribute("status").value());
        return std::string("<none>");
    };

    answer = EAnswer::No;
    const QString first = arrive(QStringLiteral("nebula-Krell003000.prv"), "Shall we talk?\r\n");
    EXPECT_EQ(questions.size(), 1);
    EXPECT_FALSE(games->IsGameOpen(QStringLiteral("nebula")));
    const QString unfiled = CUnfiledMail::FolderIn(host->GamesFolder());
    EXPECT_TRUE(QFile::exists(unfiled + "nebula-Krell003000.prv"));
    EXPECT_FALSE(QFile::exists(first));

    // The next message of that game: the player makes it, and both are in its mail, unread.
    answer = EAnswer::Yes;
    arrive(QStringLiteral("nebula-Krell003001.prv"), "Still there?\r\n");
    CZELKDoc* doc = games->Document(QStringLiteral("nebula"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(status(doc->Paths().MailFolder(), "nebula-Krell003000.prv"), "received");
    EXPECT_EQ(status(doc->Paths().MailFolder(), "nebula-Krell003001.prv"), "received");
    EXPECT_FALSE(QFile::exists(unfiled + "nebula-Krell003000.prv"));
    EXPECT_TRUE(QDir(unfiled).isEmpty());
}

}  // namespace
