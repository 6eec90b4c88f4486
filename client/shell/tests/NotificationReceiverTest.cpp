/*
 * Checks how notifications, each a numeric code with a byte payload, are turned into log lines,
 * queued files, configuration notices, stored mail and marks on sent orders. A fake target writes
 * down the calls it gets as strings, so a test can compare what was called and in which order,
 * while the two queues are read directly. Messages and orders also run against a real game
 * document. A message that follows a report is held until the report's file is gone, which needs
 * event handling. The last two tests call static helpers on mail paths and a mail index.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <pugixml.hpp>

#include "client/document/tests/DocumentTestSupport.h"
#include "client/foundation/Text.h"
#include "client/shell/frame/NotificationReceiver.h"
#include "client/shell/tests/ShellTestSupport.h"
#include "client/widgets/tests/TestApp.h"
#include "testsupport/Wait.h"

namespace {

// Arguments that no test compares are not written down; the game parts given with a message, for
// one, are left out.
class CFakeTarget : public INotificationTarget {
public:
    CZELKDoc* doc = nullptr;
    bool agreeToCreate = false;
    std::vector<std::string> calls;

    void AppendLog(ELogPane pane, const QString& text, bool flash) override {
        calls.push_back("log " + std::to_string(pane) + (flash ? " flash " : " ") + text.toStdString());
    }
    // Matches the open document's game name without regard to case. The race is written down but
    // not compared, so a document answers for every race of its game.
    CZELKDoc* FindGameDocument(const QString& game, const QString& race) override {
        calls.push_back("find " + game.toStdString() + " " + race.toStdString());
        return doc && game.compare(WStringToCString(doc->Paths().GetGameName()), Qt::CaseInsensitive) == 0 ? doc
                                                                                                           : nullptr;
    }
    CZELKDoc* AskAndCreateGame(const QString& game, const QString&) override {
        calls.push_back("ask " + game.toStdString());
        return agreeToCreate ? doc : nullptr;
    }
    void StoreReceivedMail(CGameParts&, const QByteArray& xml) override {
        calls.push_back("store " + xml.toStdString());
    }
    void KeepReceivedMail(const QString& game, const QByteArray&) override {
        calls.push_back("keep " + game.toStdString());
    }
    void RefreshMailViews(CGameParts&) override { calls.push_back("refresh mail"); }
};

class NotificationReceiverTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    CFakeTarget target;
    CImportQueue files;
    CConfigNoticeQueue notices;
    // Declared last because it is built from the three members above, which must exist first and
    // outlive it.
    CNotificationReceiver receiver{target, files, notices};
};

TEST_F(NotificationReceiverTest, LogLinesGoToTheirPanesAndOnlyTheProgramsOwnFlash) {
    receiver.Notify(CD_TRANSPORT_LOG, "* connected\n");
    receiver.Notify(CD_PROGRAM_LOG, "! import failed\n");
    receiver.Notify(CD_CALCULATOR_LOG, "mass 12\n");
    // Code 99 is none of the known ones and must vanish without a call.
    receiver.Notify(99, "ignored");
    // The number is the pane: transport 0, calculator 1, program 2. The text arrives with its mark
    // and line feed as sent, and of the three the transport's line alone does not flash.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"log 0 * connected\n", "log 2 flash ! import failed\n",
                                                      "log 1 flash mass 12\n"}));
}

TEST_F(NotificationReceiverTest, AReceivedFileIsQueuedForImport) {
    // The accented letter is two bytes in UTF-8, so a receiver that read the path as Latin-1 would
    // queue another name.
    receiver.Notify(CD_OPEN_FILE, QStringLiteral("/tmp/zkt/r\u00e9port.tmp").toUtf8());
    S_IMPORTFILE item;
    ASSERT_TRUE(files.Take(item));
    EXPECT_EQ(item.path, QStringLiteral("/tmp/zkt/r\u00e9port.tmp"));
    EXPECT_EQ(item.retries, 10);
    EXPECT_TRUE(target.calls.empty());
}

TEST_F(NotificationReceiverTest, ConfigurationNoticesKeepOnePerGameAndStillWakeTheWorker) {
    // The payload is the text, a line feed and the game. The plain code on the third call carries
    // just the game, hence Beta's empty text at the end.
    receiver.Notify(CD_INVALID_CONFIGURATION_ABOUT, "http://ap.example/zando\nAlpha");
    receiver.Notify(CD_INVALID_CONFIGURATION_ABOUT, "no line feed: dropped");
    receiver.Notify(CD_INVALID_CONFIGURATION, "Beta");
    ASSERT_EQ(notices.Size(), 2u);
    // The event is cleared by hand so that the next check sees the signal of the repeated notice
    // alone. "Alpha" adds no entry and does not blank the stored text, yet the worker is woken.
    notices.Event().Reset();
    receiver.Notify(CD_INVALID_CONFIGURATION, "Alpha");
    EXPECT_EQ(notices.Size(), 2u);
    EXPECT_TRUE(notices.Event().IsSet());
    S_CONFIGNOTICE first;
    ASSERT_TRUE(notices.Peek(first));
    EXPECT_EQ(first.game, QStringLiteral("Alpha"));
    EXPECT_EQ(first.text, QStringLiteral("http://ap.example/zando"));
    notices.RemoveGame(QStringLiteral("Alpha"));
    ASSERT_TRUE(notices.Peek(first));
    EXPECT_EQ(first.game, QStringLiteral("Beta"));
    EXPECT_TRUE(first.text.isEmpty());
}

// The sender is Krell and the addressee Zorgons, so "find Galaxy7 Zorgons" below shows that the
// game is looked up by the to element.
const QByteArray kMail =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root type=\"mail\" file=\"/tmp/m1\" id=\"m1\" turn=\"12\">"
    "<from game=\"Galaxy7\" race=\"Krell\" planet=\"\"/><to game=\"Galaxy7\" race=\"Zorgons\" planet=\"\"/></root>";

TEST_F(NotificationReceiverTest, AReceivedMessageCreatesAGameOnlyWhenTheUserAgrees) {
    CFakeHost host(dir.path());
    host.m_NewGameAnswer = S_NEWGAME{0, u"Galaxy7", u"Zorgons", u"pw", u""};
    S_DOCUMENTTIMING timing;
    timing.aiLockPath = dir.filePath(QStringLiteral("ai.lock"));
    CZELKDoc doc(host, timing);
    ASSERT_TRUE(doc.OnNewDocument(S_NEWGAME{}));

    // An open game stores the message at once.
    target.doc = &doc;
    receiver.Notify(CD_OPEN_MAIL, kMail);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"find Galaxy7 Zorgons", "store " + kMail.toStdString()}));

    // An unknown game is only asked about; declined, the message is kept for when the game is here.
    target.calls.clear();
    target.doc = nullptr;
    receiver.Notify(CD_OPEN_MAIL, kMail);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"find Galaxy7 Zorgons", "ask Galaxy7", "keep Galaxy7"}));

    // A broken document is logged and touches no game.
    target.calls.clear();
    receiver.Notify(CD_OPEN_MAIL, "<root><to game=\"Galaxy7\"");
    ASSERT_EQ(target.calls.size(), 1u);
    // rfind with position 0 asks whether the string starts with the text; the rest of the message
    // is left open.
    EXPECT_EQ(target.calls[0].rfind("log 0 ! Code = ", 0), 0u) << target.calls[0];
}

// A new game's first report and its welcome letter come in one check: the
// letter waits for the report's import, which makes the game, instead of
// asking whether to make it; a report that makes another game leaves the
// question for when it is imported.
TEST_F(NotificationReceiverTest, AMessageWaitsForTheReportReceivedBeforeItInsteadOfAsking) {
    // This fixture has no WithTestApp base, and the waiting below needs an application to handle
    // events.
    TestApp();
    CFakeHost host(dir.path());
    host.m_NewGameAnswer = S_NEWGAME{0, u"Galaxy7", u"Zorgons", u"pw", u""};
    S_DOCUMENTTIMING timing;
    timing.aiLockPath = dir.filePath(QStringLiteral("ai.lock"));
    CZELKDoc doc(host, timing);
    ASSERT_TRUE(doc.OnNewDocument(S_NEWGAME{}));
    // A real file is needed: its disappearance is what tells the receiver that the import is over.
    const auto received = [&](const char* name) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a report");
        return path;
    };
    const auto count = [&](const std::string& prefix) {
        return std::count_if(target.calls.begin(), target.calls.end(),
                             [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    };

    // The report makes the game: the letter goes into it, and nobody is asked.
    const QString report = received("zkt1.tmp");
    receiver.Notify(CD_OPEN_FILE, report.toUtf8());
    receiver.Notify(CD_OPEN_MAIL, kMail);
    // During these 300 ms the file still exists, so the letter may be neither stored nor asked
    // about.
    testsupport::HandleEventsFor(std::chrono::milliseconds(300));
    EXPECT_EQ(count("ask"), 0);
    EXPECT_EQ(count("store"), 0);
    // The game is put in place before the file goes. The other way round, the letter could look
    // for its game too early and ask.
    target.doc = &doc;
    QFile::remove(report);
    EXPECT_TRUE(WaitUntil([&] { return count("store") == 1; }, 5000));
    EXPECT_EQ(count("ask"), 0);

    // The report was another game's: once it is imported the player is asked.
    target.calls.clear();
    target.doc = nullptr;
    const QString other = received("zkt2.tmp");
    receiver.Notify(CD_OPEN_FILE, other.toUtf8());
    receiver.Notify(CD_OPEN_MAIL, kMail);
    testsupport::HandleEventsFor(std::chrono::milliseconds(300));
    EXPECT_EQ(count("ask"), 0);
    QFile::remove(other);
    // The message is kept after the question is declined, so once that is seen the question has
    // been counted too.
    EXPECT_TRUE(WaitUntil([&] { return count("keep") == 1; }, 5000));
    EXPECT_EQ(count("ask"), 1);
}

TEST_F(NotificationReceiverTest, SentOrdersAreMarkedInTheTurnTheySentNotTheShownOne) {
    CFakeHost host(dir.path());
    host.m_NewGameAnswer = S_NEWGAME{0, u"Galaxy7", u"Zorgons", u"pw", u""};
    S_DOCUMENTTIMING timing;
    timing.aiLockPath = dir.filePath(QStringLiteral("ai.lock"));
    CZELKDoc doc(host, timing);
    ASSERT_TRUE(doc.OnNewDocument(S_NEWGAME{}));
    ASSERT_TRUE(ImportSampleTurn(*doc.GameData().Registry(), 12));
    ASSERT_TRUE(ImportSampleTurn(*doc.GameData().Registry(), 13));
    // Turn 13 is the one shown when the notice for turn 12 arrives, so marking the shown turn
    // would put the marker in the wrong orders.
    doc.Selection().SetKey(S_GAMEKEY(13, 0, u"Zorgons"));
    target.doc = &doc;

    // Reading a turn's orders moves the selection to that turn and flushes first, since a line
    // still waiting to be written might otherwise be missed.
    auto orders = [&](uint16_t turn) {
        doc.Selection().SetKey(S_GAMEKEY(turn, 0, u"Zorgons"));
        EXPECT_TRUE(doc.Orders().FlushOrders());  // the sent line goes through the game's order writer
        S_GAMEKEY key;
        std::vector<S_ORDERLINE> lines;
        doc.Orders().GetOrderLines(key, lines);
        std::vector<std::u16string> out;
        for (auto& l : lines) out.push_back(l.line);
        return out;
    };
    receiver.Notify(CD_SEND_COMPLETE,
                    "<root game=\"Galaxy7\" id=\"\" race=\"Zorgons\" password=\"pw\" turn=\"12\" "
                    "section=\"0\" type=\"0\"/>");
    const auto sent = orders(12);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(CDocumentOrders::IsSentMarker(sent[0]));
    EXPECT_TRUE(orders(13).empty());

    // A send that failed marks nothing and tells the player.
    target.calls.clear();
    receiver.Notify(CD_SEND_FAILED,
                    "<root game=\"Galaxy7\" id=\"\" race=\"Zorgons\" password=\"pw\" turn=\"13\" "
                    "section=\"0\" type=\"0\" error=\"connection refused\"/>");
    EXPECT_TRUE(orders(13).empty());
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_NE(target.calls[0].find("log 2 flash ! The orders of race \"Zorgons\""), std::string::npos);
    EXPECT_NE(target.calls[0].find("connection refused"), std::string::npos);

    // A race identity without its section is refused as a whole.
    target.calls.clear();
    // The section attribute is missing; the notice is logged as an error in pane 0 instead of
    // being taken with a default section.
    receiver.Notify(CD_SEND_COMPLETE,
                    "<root game=\"Galaxy7\" id=\"\" race=\"Zorgons\" password=\"pw\" turn=\"13\" type=\"0\"/>");
    EXPECT_TRUE(orders(13).empty());
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(target.calls[0].rfind("log 0 ! Code = ", 0), 0u);
}

TEST(NotificationReceiverMail, AMessageIdNamesAFileUnderTheGamesMailFolder) {
    struct Case {
        const char* id;
        bool ok;
        const char* folder;
        const char* file;
    };
    // Backslashes and slashes both separate folders, and a ".." among the parts is refused. A
    // backslash at the very start names no folder, so it stays in the file name.
    const Case cases[] = {
        {"m0001.msg", true, "/g/Alpha.mail/", "m0001.msg"},
        {"Outbox\\Sent\\m0001.msg", true, "/g/Alpha.mail/Outbox/Sent/", "m0001.msg"},
        {"\\m0001.msg", true, "/g/Alpha.mail/", "\\m0001.msg"},
        {"..\\..\\m0001.msg", false, "", ""},
        {"a/..\\m0001.msg", false, "", ""},
    };
    for (const Case& c : cases) {
        QString folder, file;
        EXPECT_EQ(CNotificationReceiver::MailFileOfMessage(QStringLiteral("/g/Alpha.gds"), QString::fromLatin1(c.id),
                                                           folder, file),
                  c.ok)
            << c.id;
        if (!c.ok) continue;
        EXPECT_EQ(folder, QString::fromLatin1(c.folder)) << c.id;
        EXPECT_EQ(file, QString::fromLatin1(c.file)) << c.id;
    }
    QString folder, file;
    // Without an extension to turn into ".mail" the game's path is refused.
    EXPECT_FALSE(
        CNotificationReceiver::MailFileOfMessage(QStringLiteral("/g/Alpha"), QStringLiteral("m1"), folder, file));
}

TEST(NotificationReceiverMail, OnlyTheOneMessageWaitingToBeSentIsMarkedSent) {
    struct Case {
        const char* name;
        const char* index;
        const char* expectStatus;  // of the first message
    };
    // With m1 listed twice the entry is ambiguous, and the first stays "to send".
    const Case cases[] = {
        {"waiting message",
         "<root><message file=\"m1\" status=\"to send\"/><message file=\"m2\" status=\"to send\"/></root>", "sent"},
        {"already sent", "<root><message file=\"m1\" status=\"sent\"/></root>", "sent"},
        {"other status", "<root><message file=\"m1\" status=\"draft\"/></root>", "draft"},
        {"two messages of one file",
         "<root><message file=\"m1\" status=\"to send\"/><message file=\"m1\" status=\"to send\"/></root>", "to send"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString index = dir.filePath(QStringLiteral("index.xml"));
        ASSERT_TRUE(WriteFile(index, c.index));
        // true means that the index could be read and handled, not that a message changed: the
        // draft row returns true as well.
        EXPECT_TRUE(CNotificationReceiver::MarkMailSent(index, QStringLiteral("m1"))) << c.name;
        QFile f(index);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        pugi::xml_document doc;
        const QByteArray bytes = f.readAll();
        ASSERT_TRUE(doc.load_buffer(bytes.constData(), size_t(bytes.size()))) << c.name;
        EXPECT_STREQ(doc.child("root").child("message").attribute("status").value(), c.expectStatus) << c.name;
        // Other messages are never touched.
        auto second = doc.child("root").child("message").next_sibling("message");
        // In the row with two entries for m1 the second message is m1 again, so the check is held
        // to m2. string_view makes it compare the characters rather than the pointers.
        if (second && std::string_view(second.attribute("file").value()) == "m2") {
            EXPECT_STREQ(second.attribute("status").value(), "to send") << c.name;
        }
    }
    QTemporaryDir dir;
    EXPECT_FALSE(
        CNotificationReceiver::MarkMailSent(dir.filePath(QStringLiteral("missing.xml")), QStringLiteral("m1")));
}

}  // namespace
