// The mail channel against real servers started by the tests: aiosmtpd (with
// and without AUTH) for sending, dovecot's POP3 server for receiving.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "Helpers.h"
#include "platform/CodePage.h"
#include "platform/net/MimeComposer.h"
#include "platform/net/SMTP.h"
#include "platform/net/tests/RealServers.h"
#include "testsupport/Wait.h"
#include "transport/channels/POP3Receiver.h"
#include "transport/core/IncomingMail.h"

namespace {

using namespace testing_channels;
namespace fs = std::filesystem;

// A missing fixture comes back as an empty array, not as an error.
QByteArray Fixture(const char* name) {
    return ReadBytes(QStringLiteral(ZELK_TEST_DATA "/mail/") + QLatin1String(name));
}

// Starts the transport over a fresh store and a recording sink for each test. TearDown deletes the
// files announced by CD_OPEN_FILE; a test that receives CD_OPEN_MAIL has to delete those files
// itself.
class MailChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        t = CTransport::GetInstance();
        RegisterTransportChannels();
        t->Init(&sink, store.path());
    }
    void TearDown() override {
        t->Shutdown();
        for (const QByteArray& path : sink.Of(CD_OPEN_FILE)) QFile::remove(QString::fromUtf8(path));
    }
    // Complete settings for both directions. A test that uses one direction passes 1 as the port
    // of the other. The sender has a display name and the subject a Cyrillic letter, so that
    // address extraction and subject encoding both have something to do.
    S_TRANSPORT_CONNECTION_MODE MailMode(uint16_t smtpPort, uint16_t pop3Port) {
        S_TRANSPORT_CONNECTION_MODE m;
        m.TransferMode = 2;
        m.SMTPPOP3.SMTPServer = QStringLiteral("127.0.0.1");
        m.SMTPPOP3.SMTPPort = smtpPort;
        m.SMTPPOP3.From = QStringLiteral("\"Player One\" <player@localhost>");
        m.SMTPPOP3.To = QStringLiteral("server@zando.example");
        m.SMTPPOP3.Subject = QStringLiteral("Orders \u0414");
        m.SMTPPOP3.CodePage = 2;  // koi8-r
        m.SMTPPOP3.POP3Server = QStringLiteral("127.0.0.1");
        m.SMTPPOP3.POP3Port = pop3Port;
        m.SMTPPOP3.User = QStringLiteral("player");
        m.SMTPPOP3.Password = QStringLiteral("secret");
        return m;
    }
    QTemporaryDir store;
    Sink sink;
    CTransport* t = nullptr;
};

// The second line begins with a dot, which SMTP has to double on the way and undo on arrival. The
// Cyrillic word shows whether the body was really converted to the declared code page.
const QString kOrders = QStringLiteral("#order Alpha pw turn 5\r\n.S 1 \u0416\u0443\u043a\r\n#end\r\n");

// Checks one delivered file: the headers through the transport's own parser, the body directly on
// the raw bytes, so that a parsing error cannot hide a wrong body.
void ExpectDeliveredOrders(const fs::path& file) {
    const QByteArray raw = QByteArray::fromStdString(realservers::ReadAll(file));
    S_INCOMING_MAIL mail;
    ParseIncomingMailBytes(mail, raw);
    EXPECT_EQ(mail.Headers["content-type:"], QStringLiteral("text/plain; charset=\"koi8-r\""));
    EXPECT_TRUE(mail.Headers["subject:"].startsWith(QStringLiteral("=?koi8-r?B?"))) << "an encoded subject";
    EXPECT_EQ(mail.Headers["from:"], QStringLiteral("<player@localhost>"));
    // The server's mailbox stores lines with its own line ends.
    QByteArray text = raw;
    // Both sides are brought to bare line feeds before comparing. The headers end at the first
    // empty line, so the body starts two characters after the position found.
    text.replace("\r\n", "\n");
    QByteArray expected = QByteArray::fromStdString(CodePage::FromUtf16(kOrders.toStdU16String(), CodePage::Koi8R));
    expected.replace("\r\n", "\n");
    const QByteArray body = text.mid(text.indexOf("\n\n") + 2);
    // Compares the beginning only, so line ends that follow the orders do no harm.
    EXPECT_TRUE(body.startsWith(expected))
        << "the body in the declared code page, dot-stuffing undone: " << body.toHex().constData();
}

TEST_F(MailChannelTest, OrdersGoToARealSmtpServerWithoutAuthentication) {
    realservers::Aiosmtpd smtp;
    ASSERT_TRUE(smtp.Start());
    t->UpdateConfig(QStringLiteral("Alpha"), MailMode(smtp.Port(), 1));
    ASSERT_TRUE(CTransport::AddToSendQueue(QStringLiteral("Alpha"), {QStringLiteral("Beta"), QStringLiteral("pw"), 5},
                                           kOrders, QString(), S_OUTPUTLINK::Orders));
    ASSERT_TRUE(sink.WaitFor(CD_SEND_COMPLETE, 1));
    // Completion means that the server has accepted the mail; the delivered file is then asked for
    // separately.
    const auto mails = smtp.Delivered(1);
    ASSERT_EQ(mails.size(), 1u);
    ExpectDeliveredOrders(mails[0]);
}

TEST_F(MailChannelTest, OrdersGoToARealSmtpServerThatRequiresAuthentication) {
    const fs::path dir = realservers::MakeWorkFolder("zelk_smtpauth_");
    for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(dir / "out" / sub);
    const uint16_t port = realservers::FreePort();
    // The server runs in the background with its output sent to a log, and the shell writes its
    // process number to "pid". The command returns at once, and a result of 0 says that the shell
    // ran, not that the server is listening; hence the wait for the port below.
    const std::string start = "/usr/bin/python3 " ZELK_TEST_DATA "/smtp_auth_server.py " + std::to_string(port) + " " +
                              (dir / "out").string() + " user secret </dev/null >" + (dir / "log").string() +
                              " 2>&1 & echo $! > " + (dir / "pid").string();
    ASSERT_EQ(std::system(start.c_str()), 0);
    // Stops the server and removes the folder however the test ends, including the early return of
    // a failed ASSERT. The pid file lies in that folder, so it has to be read before the removal.
    // The error_code form keeps the destructor from throwing.
    struct Stop {
        fs::path dir;
        ~Stop() {
            realservers::StopProcess(realservers::ReadAll(dir / "pid"));
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } stop{dir};
    ASSERT_TRUE(realservers::WaitForPort(port));

    S_TRANSPORT_CONNECTION_MODE m = MailMode(port, 1);
    // Without credentials the server refuses the mail: the item stays queued.
    t->UpdateConfig(QStringLiteral("Alpha"), m);
    CTransport::AddToSendQueue(QStringLiteral("Alpha"), {QStringLiteral("Beta"), QStringLiteral("pw"), 5}, kOrders,
                               QString(), S_OUTPUTLINK::Orders);
    ASSERT_TRUE(sink.WaitFor(CD_SEND_FAILED, 1));
    EXPECT_EQ(sink.LogCount("Can't send the message from"), 1u);

    m.SMTPPOP3.SMTPAuth = 1;
    m.SMTPPOP3.SMTPUser = QStringLiteral("user");
    m.SMTPPOP3.SMTPPassword = QStringLiteral("secret");
    // No second order is queued. The completion awaited below can therefore come only from the
    // item kept after the refusal, now sent with the new login.
    t->UpdateConfig(QStringLiteral("Alpha"), m);
    t->CheckNow();
    ASSERT_TRUE(sink.WaitFor(CD_SEND_COMPLETE, 1));
    // The server files the mail on its own time after it answered.
    std::vector<fs::path> mails;
    // A pass that finds a file returns true and ends the polling, so no path is collected twice.
    PollUntil([&] {
        for (const auto& e : fs::directory_iterator(dir / "out" / "new")) mails.push_back(e.path());
        return !mails.empty();
    });
    ASSERT_EQ(mails.size(), 1u);
    ExpectDeliveredOrders(mails[0]);
}

// What the game server's mail composer sends (a report attached to its
// mail) reads back whole through the transport's mail parser.
TEST_F(MailChannelTest, ServerMailWithAnAttachmentReadsBackIntact) {
    realservers::Aiosmtpd smtp;
    ASSERT_TRUE(smtp.Start());
    QTemporaryDir dir;
    QByteArray report;
    // Five hundred lines with bytes above 0x7f: the attachment needs a transfer encoding and
    // spreads over many encoded lines, so a loss at a line boundary would show.
    for (int i = 0; i < 500; ++i) report += "Planet #" + QByteArray::number(i) + " \xe0\xe1 12.5\r\n";
    const QString reportPath = dir.filePath(QStringLiteral("Alpha5.rep"));
    {
        // The inner block closes the file, so the whole report is on disk before the composer
        // opens it by name.
        QFile f(reportPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(report);
    }
    // User and password are empty because this server asks for no login.
    net::CSMTP client("127.0.0.1", smtp.Port(), "", "");
    ASSERT_EQ(client.Hello(), 1);
    ASSERT_EQ(client.BeginMail("server@zando.example", "player@localhost"), 1);
    const std::string subject = "[Vorlax Legend] (Alpha) turn 5 report for Beta";
    const std::string text =
        CodePage::FromUtf16(u"\u0412\u0430\u0448 \u043e\u0442\u0447\u0451\u0442\r\n", CodePage::Cp866);
    // The text is handed over in CP866 but looked for in KOI8-R further down, so the composer has
    // to convert it. The first argument, 2, is the same number that MailMode uses for koi8-r.
    ASSERT_EQ(net::SendMimeMessage(2, "ZELK-transport", client, subject, text,
                                   QFile::encodeName(reportPath).toStdString(), "Alpha5.rep"),
              1);
    const auto mails = smtp.Delivered(1);
    ASSERT_EQ(mails.size(), 1u);
    S_INCOMING_MAIL mail;
    ParseIncomingMail(mail, QString::fromStdString(mails[0].string()));
    EXPECT_EQ(mail.Unrecognised, 0);
    EXPECT_EQ(mail.Message.To.Game, QStringLiteral("Alpha"));
    // The parser counts what stands before the first boundary as a part of its own, so the text is
    // at index 1 and the attachment at index 2.
    ASSERT_EQ(mail.Parts.size(), 3u) << "the preamble, the text and the attachment";
    const S_MAIL_PART& attached = mail.Parts[2];
    // The file name "Alpha5.rep" is split: the name has no extension and the extension has no dot.
    EXPECT_EQ(attached.Name, QStringLiteral("Alpha5"));
    EXPECT_EQ(attached.Extension, QStringLiteral("rep"));
    EXPECT_EQ(DecodedContent(attached), report);
    EXPECT_TRUE(mail.Parts[1].Body.contains(QByteArray::fromStdString(
        CodePage::FromUtf16(u"\u0412\u0430\u0448 \u043e\u0442\u0447\u0451\u0442", CodePage::Koi8R))))
        << "the text in the declared KOI8-R";
}

TEST_F(MailChannelTest, RefusedConnectionKeepsTheItemAndSaysWhy) {
    // The port was free a moment ago and nothing was started on it, so the connection is refused.
    t->UpdateConfig(QStringLiteral("Alpha"), MailMode(realservers::FreePort(), 1));
    CTransport::AddToSendQueue(QStringLiteral("Alpha"), {QStringLiteral("Beta")}, kOrders, QString(),
                               S_OUTPUTLINK::Orders);
    ASSERT_TRUE(sink.WaitFor(CD_SEND_FAILED, 1));
    EXPECT_EQ(sink.LogCount("Can't connect to SMTP-server \"127.0.0.1:"), 1u);
    // An unreachable server must not cost the player the orders: the item waits in the queue for
    // another try.
    EXPECT_FALSE(t->Storage(QStringLiteral("Alpha"))->IsQueueEmpty());
}

// The player is told why orders did not go: a server that cannot be reached
// is not a server that refused them.
TEST_F(MailChannelTest, AFailedSendSaysWhetherTheServerWasUnreachableOrRefusedTheMail) {
    const fs::path dir = realservers::MakeWorkFolder("zelk_smtprefuse_");
    for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(dir / "out" / sub);
    const uint16_t refusing = realservers::FreePort();
    // A server that wants a login the settings do not give refuses the mail.
    const std::string start = "/usr/bin/python3 " ZELK_TEST_DATA "/smtp_auth_server.py " + std::to_string(refusing) +
                              " " + (dir / "out").string() + " user secret </dev/null >" + (dir / "log").string() +
                              " 2>&1 & echo $! > " + (dir / "pid").string();
    ASSERT_EQ(std::system(start.c_str()), 0);
    // Declared before the wait for the port, so the server is stopped even if that wait fails.
    struct Stop {
        fs::path dir;
        ~Stop() {
            realservers::StopProcess(realservers::ReadAll(dir / "pid"));
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } stop{dir};
    ASSERT_TRUE(realservers::WaitForPort(refusing));

    // One game for each kind of failure: Alpha points at a port without a listener, Gamma at the
    // running server that demands a login. Separate games keep the two queues apart.
    const struct {
        const char* game;
        uint16_t port;
        const char* said;
    } cases[] = {
        {"Alpha", realservers::FreePort(), "could not be reached"},
        {"Gamma", refusing, "did not take the mail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        // Cleared for each case, so that front() below is the failure of this game and not of the
        // one before.
        sink.Clear();
        t->UpdateConfig(QLatin1String(c.game), MailMode(c.port, 1));
        CTransport::AddToSendQueue(QLatin1String(c.game), {QStringLiteral("Beta"), QStringLiteral("pw"), 5}, kOrders,
                                   QString(), S_OUTPUTLINK::Orders);
        ASSERT_TRUE(sink.WaitFor(CD_SEND_FAILED, 1));
        const std::string error = Attr(sink.Of(CD_SEND_FAILED).front(), nullptr, "error");
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        // The message must also name host and port, so the player can see which setting it is
        // about.
        EXPECT_NE(error.find("127.0.0.1:" + std::to_string(c.port)), std::string::npos) << error;
        // The failed item is still queued, so the game is closed to keep it out of the next case.
        CTransport::CloseGame(QLatin1String(c.game));
    }
}

// Adds a POP3 server whose mailbox holds five messages: two reports, one of them zipped, two walls
// and one mail that is not recognised. The expected counts in the tests below rest on this set.
class POP3Test : public MailChannelTest {
protected:
    void SetUp() override {
        // The base fixture comes first, since it starts the transport; the mailbox is then filled
        // before the server runs.
        MailChannelTest::SetUp();
        for (const char* name : {"report.eml", "zipped.eml", "wall4.eml", "wall5.eml", "junk.eml"})
            pop3.AddMail(std::string("1700000000.") + name + ".host", Fixture(name).toStdString());
        ASSERT_TRUE(pop3.Start());
    }
    // Counts the files on disk and not through POP3, so the count does not disturb the mailbox.
    // Both folders are needed because a Maildir server moves messages from "new" to "cur" once it
    // has seen them.
    size_t OnServer() {
        size_t n = 0;
        for (const char* sub : {"new", "cur"})
            for (auto& e : fs::directory_iterator(pop3.Folder() / "mail" / "u1" / "Maildir" / sub))
                n += e.is_regular_file();
        return n;
    }
    // Destroyed after TearDown has shut the transport down, so the server outlives the connections
    // made to it.
    realservers::Dovecot pop3;
};

TEST_F(POP3Test, ACheckHandsEverythingOverOnceAndASecondCheckDownloadsNothing) {
    t->UpdateConfig(QStringLiteral("Alpha"), MailMode(1, pop3.Port()));
    t->CheckNow();
    // This line marks the end of a check that had something to fetch, so the counts that follow
    // are final.
    ASSERT_TRUE(sink.WaitForLog("Disconnected from host"));
    // Two reports (one zipped), two walls; the unrecognised mail is passed over.
    const auto files = sink.Of(CD_OPEN_FILE);
    ASSERT_EQ(files.size(), 2u);
    std::vector<QByteArray> reports;
    for (const QByteArray& p : files) reports.push_back(ReadBytes(QString::fromUtf8(p)));
    std::sort(reports.begin(), reports.end());
    EXPECT_TRUE(reports[0].contains("turn 5"));
    EXPECT_TRUE(reports[1].contains("turn 6"));
    const auto mails = sink.Of(CD_OPEN_MAIL);
    ASSERT_EQ(mails.size(), 2u) << "walls without a Message-ID do not hide each other";
    for (const QByteArray& doc : mails) {
        EXPECT_EQ(Attr(doc, nullptr, "type"), "wall");
        // The race stands in the "from" element below the root, while type and file are attributes
        // of the root itself.
        EXPECT_EQ(Attr(doc, "from", "race"), "Zorg");
        QFile::remove(QString::fromStdString(Attr(doc, nullptr, "file")));
    }
    EXPECT_EQ(sink.LogCount("5 message(s) from server"), 1u);

    sink.Clear();
    // With nothing new, the check ends with a different line. "Disconnected from host" must not
    // appear, and the five messages are still in the mailbox although none is handed over again.
    t->CheckNow();
    ASSERT_TRUE(sink.WaitForLog("Nothing to processing"));
    EXPECT_EQ(sink.Count(CD_OPEN_FILE), 0u);
    EXPECT_EQ(sink.LogCount("Disconnected from host"), 0u);
    EXPECT_EQ(OnServer(), 5u) << "without the delete flag the mail stays on the server";
}

TEST_F(POP3Test, DeleteModeRemovesWhatWasHandedOverAndKeepsTheRest) {
    S_TRANSPORT_CONNECTION_MODE m = MailMode(1, pop3.Port());
    m.SMTPPOP3.DeleteMessages = 1;
    t->UpdateConfig(QStringLiteral("Alpha"), m);
    t->CheckNow();
    // In POP3, deleting only marks a message; the server removes the marked ones after QUIT.
    // Counting before the end of the connection could still find all five.
    ASSERT_TRUE(sink.WaitForLog("Disconnected from host"));
    for (const QByteArray& doc : sink.Of(CD_OPEN_MAIL))
        QFile::remove(QString::fromStdString(Attr(doc, nullptr, "file")));
    // Of the five messages, two reports and two walls were handed over and removed, which leaves
    // one.
    EXPECT_EQ(OnServer(), 1u) << "only the unrecognised mail stays";
    sink.Clear();
    t->CheckNow();
    // The message left behind does not count as new, so it is not fetched again at each check.
    ASSERT_TRUE(sink.WaitForLog("Nothing to processing"));
}

// The program's mail settings reach every mail game at once; each change,
// the second as much as the first, is what the next check uses.
TEST_F(POP3Test, EveryChangeOfTheSettingsOfAllGamesTakesAtOnce) {
    const QStringList gamesWithMail = {QStringLiteral("Alpha"), QStringLiteral("Gamma"), QStringLiteral("Delta")};
    const struct {
        const char* password;
        bool logsIn;
    } changes[] = {{"secret", true}, {"wrong", false}, {"secret", true}, {"wrong", false}, {"secret", true}};
    // The passwords alternate, so every round expects the opposite of the round before. A change
    // that was not taken would log the old outcome, and the wait below would time out.
    for (const auto& change : changes) {
        SCOPED_TRACE(change.password);
        S_TRANSPORT_CONNECTION_MODE m = MailMode(1, pop3.Port());
        m.SMTPPOP3.Password = QLatin1String(change.password);
        for (const QByteArray& doc : sink.Of(CD_OPEN_MAIL))
            QFile::remove(QString::fromStdString(Attr(doc, nullptr, "file")));
        // The files are deleted before Clear, which throws away the paths that lead to them.
        for (const QByteArray& path : sink.Of(CD_OPEN_FILE)) QFile::remove(QString::fromUtf8(path));
        sink.Clear();
        // The games are updated one after another, so for a moment some have the new password and
        // some the old. That must not be logged as a conflict, which the check for "Can't use
        // different configuration" makes sure of.
        for (const QString& game : gamesWithMail) t->UpdateConfig(game, m);
        t->CheckNow();
        // Each game's containers ask for a check, so a check of the settings before may still
        // follow the one asked for; the check of these settings is the one that counts.
        const char* expected = change.logsIn ? "* Connected to POP3-server" : "Can't login to POP3-server";
        ASSERT_TRUE(sink.WaitForLog(expected)) << "the check did not use these settings (or connected nowhere)";
        EXPECT_EQ(sink.LogCount("Can't use different configuration"), 0u);
        // All three games name the same mailbox and so must share one object, also after the
        // settings were replaced.
        EXPECT_EQ(POP3MailboxCount(), 1u);
        // The check runs to its end before the next change.
        ASSERT_TRUE(sink.WaitUntil([](auto& items) {
            // A check can end in three ways: nothing new, a finished download or a refused login.
            // Waiting for any of them keeps a check from running on into the next round.
            for (auto& [code, text] : items)
                if (code == CD_TRANSPORT_LOG &&
                    (text.contains("Nothing to processing") || text.contains("Disconnected from host") ||
                     text.contains("Can't login")))
                    return true;
            return false;
        }));
    }
}

TEST_F(POP3Test, GamesSharingAMailboxShareOneCheck) {
    t->UpdateConfig(QStringLiteral("Alpha"), MailMode(1, pop3.Port()));
    t->UpdateConfig(QStringLiteral("Gamma"), MailMode(1, pop3.Port()));
    S_TRANSPORT_CONNECTION_MODE other = MailMode(1, pop3.Port());
    // Same server and user but another password: Delta contradicts the settings already in use. It
    // is refused with a log line, and no second mailbox appears.
    other.SMTPPOP3.Password = QStringLiteral("another");
    t->UpdateConfig(QStringLiteral("Delta"), other);
    ASSERT_TRUE(sink.WaitForLog("Delta: Can't use different configuration for POP3-server"));
    EXPECT_EQ(POP3MailboxCount(), 1u);
    t->CheckNow();
    ASSERT_TRUE(sink.WaitForLog("Disconnected from host"));
    // Both reports arrive, and no third follows.
    EXPECT_TRUE(sink.WaitFor(CD_OPEN_FILE, 2));
    // A duplicate would arrive late if at all, and its absence sends no signal, so the test waits
    // a little before it counts exactly.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(sink.Count(CD_OPEN_FILE), 2u) << "each report once, though three games read the mailbox";
    // Checks asked for during a check run once more, at most.
    EXPECT_LE(sink.LogCount("* Connecting to POP3-server"), 2u);
    for (const QByteArray& doc : sink.Of(CD_OPEN_MAIL))
        QFile::remove(QString::fromStdString(Attr(doc, nullptr, "file")));

    // The mailbox must last as long as one game still uses it. Closing Delta and Gamma leaves it
    // in place, and closing Alpha, the last one, removes it.
    CTransport::CloseGame(QStringLiteral("Delta"));
    CTransport::CloseGame(QStringLiteral("Gamma"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(POP3MailboxCount(), 1u) << "Alpha still reads it";
    CTransport::CloseGame(QStringLiteral("Alpha"));
    // The removal may follow the call with some delay. The loop looks every 20 ms, up to 100
    // times, so it waits about two seconds at most and stops as soon as the count is 0.
    for (int i = 0; i < 100 && POP3MailboxCount() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(POP3MailboxCount(), 0u);
}

}  // namespace
