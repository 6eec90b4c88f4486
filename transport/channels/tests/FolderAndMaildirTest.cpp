// The offline folder channel and the mail-folder (Maildir) channel, the
// latter over a Maildir that a real dovecot serves at the same time.
#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <thread>

#include "Helpers.h"
#include "platform/net/POP3.h"
#include "platform/net/tests/RealServers.h"
#include "testsupport/Wait.h"
#include "transport/channels/MailHandOver.h"
#include "transport/channels/MaildirMail.h"
#include "transport/channels/PathContainer.h"
#include "transport/core/IncomingMail.h"

namespace {

using namespace testing_channels;
namespace fs = std::filesystem;

// Missing parent directories are made first, so a caller may name a path in a folder that does not
// exist yet. An ASSERT returns from this helper alone, not from the test that called it. The file
// is closed when f goes out of scope, so its content is complete once the call returns.
void Write(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Builds an archive with a single entry, replacing whatever was at the path. The final argument 1
// of zip_source_buffer makes libzip the owner of the buffer, which it releases with free(); that
// is why the bytes are copied into malloc'ed memory and not passed from the QByteArray.
void MakeZip(const QString& path, const char* name, const QByteArray& data) {
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    void* copy = malloc(size_t(data.size()));
    memcpy(copy, data.constData(), size_t(data.size()));
    zip_file_add(za, name, zip_source_buffer(za, copy, zip_uint64_t(data.size()), 1), 0);
    // libzip writes the archive when it is closed, so this is where a failure to write shows up.
    ASSERT_EQ(zip_close(za), 0);
}

class ChannelTest : public ::testing::Test {
protected:
    // The channels are registered before Init. The transport comes from GetInstance and is not
    // owned here, so each test starts it over its own temporary store and shuts it down again
    // instead of deleting it.
    void SetUp() override {
        t = CTransport::GetInstance();
        RegisterTransportChannels();
        t->Init(&sink, store.path());
    }
    void TearDown() override {
        // The transport holds a pointer to sink, so it is stopped while sink and store still
        // exist. Reading the lists afterwards also takes in files announced during the shutdown.
        t->Shutdown();
        SetMaildirFolder(QString());
        // The two codes carry different payloads: CD_OPEN_FILE holds a plain UTF-8 path,
        // CD_OPEN_MAIL an XML document whose root names the file in its "file" attribute.
        for (const QByteArray& path : sink.Of(CD_OPEN_FILE)) QFile::remove(QString::fromUtf8(path));
        for (const QByteArray& doc : sink.Of(CD_OPEN_MAIL))
            QFile::remove(QString::fromStdString(Attr(doc, nullptr, "file")));
    }
    QTemporaryDir store;
    QTemporaryDir work;
    Sink sink;
    CTransport* t = nullptr;
};

// Four files go in and four notifications come out: the loose report and the one inside the
// archive as CD_OPEN_FILE, the note and the wall as CD_OPEN_MAIL. The upper-case ".REP" must count
// as a report too.
TEST_F(ChannelTest, FolderChannelTakesReportsArchivesAndMessages) {
    const QString input = work.filePath(QStringLiteral("in"));
    QDir().mkpath(input);
    Write(input + QStringLiteral("/game12.REP"), "report twelve");
    MakeZip(input + QStringLiteral("/report.zip"), "inner.rep", "zipped report");
    Write(input + QStringLiteral("/notes.txt"), "a note");
    Write(input + QStringLiteral("/Zorg004001.wal"), "a wall");
    S_TRANSPORT_CONNECTION_MODE m;
    m.TransferMode = 0;
    m.Offline.Input = input;
    m.Offline.Tracking = 0;
    t->UpdateConfig(QStringLiteral("G1"), m);
    t->UpdateConfig(QStringLiteral("G2"), m);
    // The watcher may come up some time after UpdateConfig returns, hence the polling. The result
    // is not checked here because the next line tests the exact number.
    PollUntil([] { return FolderWatcherCount() != 0; });
    EXPECT_EQ(FolderWatcherCount(), 1u) << "two games, one input folder, one watcher";
    t->CheckNow();
    ASSERT_TRUE(sink.WaitFor(CD_OPEN_MAIL, 2));
    ASSERT_TRUE(sink.WaitFor(CD_OPEN_FILE, 2));
    std::vector<QByteArray> reports;
    for (const QByteArray& p : sink.Of(CD_OPEN_FILE)) reports.push_back(ReadBytes(QString::fromUtf8(p)));
    // The files may be handed over in either order, so the contents are sorted before they are
    // compared: "report twelve" comes before "zipped report".
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, (std::vector<QByteArray>{"report twelve", "zipped report"}));
    std::map<std::string, std::string> kinds;
    // For a message taken from the folder, "id" is the file name. Looking up a name that never
    // arrived gives an empty type, so a missing message fails the comparison below.
    for (const QByteArray& doc : sink.Of(CD_OPEN_MAIL)) kinds[Attr(doc, nullptr, "id")] = Attr(doc, nullptr, "type");
    EXPECT_EQ(kinds["notes.txt"], "unknown");
    EXPECT_EQ(kinds["Zorg004001.wal"], "wall");
    // A file may still lie in the folder when its notification arrives, so emptiness is polled for
    // and then checked once more to print what was left.
    PollUntil([&] { return QDir(input).entryList(QDir::Files).isEmpty(); });
    EXPECT_TRUE(QDir(input).entryList(QDir::Files).isEmpty())
        << "the folder is emptied, the archive deleted: " << qPrintable(QDir(input).entryList(QDir::Files).join(u' '));
    EXPECT_GE(sink.LogCount("file(s) to processing in folder"), 1u);

    CTransport::CloseGame(QStringLiteral("G1"));
    // Nothing announces that a watcher was rightly kept, so the test allows time for a wrong
    // removal to show before it counts.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(FolderWatcherCount(), 1u) << "G2 still watches it";
}

TEST_F(ChannelTest, TrackedFolderTakesFilesAsTheyArriveButNotRefusedArchivesTwice) {
    const QString input = work.filePath(QStringLiteral("in"));
    QDir().mkpath(input);
    // TransferMode and Tracking keep their defaults here, unlike in the test above.
    S_TRANSPORT_CONNECTION_MODE m;
    m.Offline.Input = input;
    t->UpdateConfig(QStringLiteral("G"), m);
    // A running watcher is tracking the folder already.
    ASSERT_TRUE(PollUntil([] { return FolderWatcherCount() == 1; }));
    Write(input + QStringLiteral("/late.rep"), "arrived later");
    ASSERT_TRUE(sink.WaitFor(CD_OPEN_FILE, 1)) << "no check was asked for";
    EXPECT_EQ(ReadBytes(QString::fromUtf8(sink.Of(CD_OPEN_FILE)[0])), QByteArray("arrived later"));

    Write(input + QStringLiteral("/bad.zip"), "not an archive");
    ASSERT_TRUE(sink.WaitForLog("bad.zip"));
    // Both checks find bad.zip still in the folder. No event marks a report that is not repeated,
    // so the test waits half a second and then expects the count to be still 1.
    t->CheckNow();
    t->CheckNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(sink.LogCount("bad.zip"), 1u) << "a refused archive is reported once and kept";
    EXPECT_TRUE(QFile::exists(input + QStringLiteral("/bad.zip")));
}

TEST_F(ChannelTest, MailFolderModeWithoutAFolderKeepsTheItem) {
    // TearDown clears this setting as well, but the test depends on it being empty and so sets it
    // itself. The item must survive the failure: CD_SEND_FAILED arrives and the queue is still not
    // empty.
    SetMaildirFolder(QString());
    S_TRANSPORT_CONNECTION_MODE m;
    m.TransferMode = 3;
    m.MAPI.Server = QStringLiteral("server@zando.example");
    t->UpdateConfig(QStringLiteral("G"), m);
    CTransport::AddToSendQueue(QStringLiteral("G"), {QStringLiteral("Ab")}, QStringLiteral("#order"), QString(),
                               S_OUTPUTLINK::Orders);
    ASSERT_TRUE(sink.WaitFor(CD_SEND_FAILED, 1));
    EXPECT_EQ(sink.LogCount("No mail folder is set"), 1u);
    EXPECT_FALSE(t->Storage(QStringLiteral("G"))->IsQueueEmpty());
}

// An attachment whose base64 text holds a character outside the alphabet
// would arrive cut short: it is not passed on, and the log says why.
TEST_F(ChannelTest, ADamagedAttachmentIsNotPassedOnCutShort) {
    const QByteArray report = ReadBytes(QStringLiteral(ZELK_TEST_DATA "/mail/report.eml"));
    const QByteArray good = "UmVwb3J0IGZvciBWb3JsYXggWkFORE8NCkFscGhhIEJldGEgdHVybiA1DQo=";
    // If the fixture did not hold this exact text, the replace below would change nothing and the
    // damaged cases would run on an intact mail.
    ASSERT_TRUE(report.contains(good));
    struct Case {
        const char* what;
        QByteArray body;
        int handed, damaged;
    };
    // Each damaged case inserts one extra character and removes none. Positions 20 and 8 are
    // multiples of four, so it falls between two base64 groups and the groups around it stay
    // whole.
    const Case cases[] = {
        {"intact", good, 1, 0},
        {"a character outside the alphabet", QByteArray(good).insert(20, '*'), 0, 1},
        {"a stray byte", QByteArray(good).insert(8, '\xe9'), 0, 1},
    };
    for (const Case& c : cases) {
        // The sink keeps everything since the last Clear. Without this, the file from the intact
        // case would spoil the count of 0 expected in the damaged ones.
        sink.Clear();
        const QString path = work.filePath(QStringLiteral("mail.eml"));
        Write(path, QByteArray(report).replace(good, c.body));
        // The mail goes straight to the hand-over function, with no game configured. A damaged
        // attachment is neither a failure nor an unrecognised mail: it shows up in the damaged
        // count alone.
        const SHandOver r = HandOverMail(path);
        EXPECT_TRUE(r.recognised) << c.what;
        EXPECT_FALSE(r.failed) << c.what;
        EXPECT_EQ(r.handed, c.handed) << c.what;
        EXPECT_EQ(r.damaged, c.damaged) << c.what;
        if (c.damaged) {
            // The log line is awaited first, so the count of 0 below is taken after the mail was
            // dealt with.
            EXPECT_TRUE(sink.WaitForLog("is damaged", 2s)) << c.what;
            EXPECT_EQ(sink.Count(CD_OPEN_FILE), 0u) << c.what;
        } else {
            ASSERT_TRUE(sink.WaitFor(CD_OPEN_FILE, 1)) << c.what;
            EXPECT_TRUE(ReadBytes(QString::fromUtf8(sink.Of(CD_OPEN_FILE)[0])).contains("turn 5")) << c.what;
            // Removed here because the next Clear drops the path, and TearDown could then no
            // longer find the file.
            QFile::remove(QString::fromUtf8(sink.Of(CD_OPEN_FILE)[0]));
        }
    }
}

// A game's mail-folder settings changed again and again: every change takes,
// and the folder is read after each (the old container gives way to the new).
TEST_F(ChannelTest, EveryChangeOfAMailFolderGamesSettingsKeepsTheFolderRead) {
    const QString maildir = work.filePath(QStringLiteral("Maildir"));
    // These three subfolders are what makes a directory a Maildir.
    for (const char* sub : {"cur", "new", "tmp"}) QDir().mkpath(maildir + QLatin1Char('/') + QLatin1String(sub));
    SetMaildirFolder(maildir);
    S_TRANSPORT_CONNECTION_MODE m;
    m.TransferMode = 3;
    m.MAPI.Server = QStringLiteral("Game Server <server@zando.example>");
    for (const char* password : {"one", "two", "three", "four"}) {
        SCOPED_TRACE(password);
        m.MAPI.Password = QLatin1String(password);
        // Cleared before the new settings go in, so the "Nothing to processing" awaited below was
        // logged after this change and not left over from the round before.
        sink.Clear();
        t->UpdateConfig(QStringLiteral("G"), m);
        t->CheckNow();
        ASSERT_TRUE(sink.WaitForLog("Nothing to processing")) << "the folder was not read";
        EXPECT_EQ(sink.LogCount("Can't use different configuration"), 0u);
        // Two would mean that the container of the earlier password was still there beside the new
        // one.
        EXPECT_EQ(MAPIServerCount(), 1u);
    }
}

TEST_F(ChannelTest, MailFolderModeSendsIntoAndReceivesFromAMaildirDovecotServes) {
    realservers::Dovecot dovecot;
    const fs::path maildir = dovecot.Folder() / "mail" / "u1" / "Maildir";
    const QByteArray report = ReadBytes(QStringLiteral(ZELK_TEST_DATA "/mail/report.eml"));
    const QByteArray junk = ReadBytes(QStringLiteral(ZELK_TEST_DATA "/mail/junk.eml"));
    // Both messages are in the mailbox before the server starts: the report is meant to be taken,
    // the junk to be left alone.
    dovecot.AddMail("1700000001.report.host", report.toStdString());
    dovecot.AddMail("1700000002.junk.host", junk.toStdString());
    ASSERT_TRUE(dovecot.Start());
    SetMaildirFolder(QString::fromStdString(maildir.string()));

    S_TRANSPORT_CONNECTION_MODE m;
    m.TransferMode = 3;
    m.MAPI.Server = QStringLiteral("Game Server <server@zando.example>");
    m.MAPI.Subject = QStringLiteral("Orders");
    t->UpdateConfig(QStringLiteral("G"), m);
    ASSERT_TRUE(CTransport::AddToSendQueue(QStringLiteral("G"), {QStringLiteral("Ab"), QStringLiteral("pw"), 3},
                                           QStringLiteral("#order G pw turn 3\n\u0416\n#end\n"), QString(),
                                           S_OUTPUTLINK::Orders));
    ASSERT_TRUE(sink.WaitFor(CD_SEND_COMPLETE, 1));
    // What is sent lands in the .Outbox subfolder, apart from the inbox's own "new", so the
    // channel's reading of the inbox does not meet it.
    const QDir outbox(QString::fromStdString((maildir / ".Outbox" / "new").string()));
    const QStringList sent = outbox.entryList(QDir::Files);
    ASSERT_EQ(sent.size(), 1);
    S_INCOMING_MAIL back;
    ParseIncomingMail(back, outbox.filePath(sent[0]));
    // Header names are stored in lower case with their colon. The display name is gone from the
    // address, and the parser leaves the subject in its encoded form.
    EXPECT_EQ(back.Headers["to:"], QStringLiteral("<server@zando.example>"));
    EXPECT_EQ(back.Headers["subject:"], QStringLiteral("=?utf-8?B?T3JkZXJz?="));

    t->CheckNow();
    ASSERT_TRUE(sink.WaitFor(CD_OPEN_FILE, 1));
    EXPECT_TRUE(ReadBytes(QString::fromUtf8(sink.Of(CD_OPEN_FILE)[0])).contains("turn 5"));
    sink.Clear();
    t->CheckNow();
    ASSERT_TRUE(sink.WaitForLog("Nothing to processing"));
    EXPECT_EQ(sink.Count(CD_OPEN_FILE), 0u) << "a message is read once; mail from others is not read";

    // The user's mail server still serves both messages: the channel moves nothing.
    net::CPOP3 pop3("127.0.0.1", dovecot.Port(), "player", "secret");
    ASSERT_EQ(pop3.Login(), 1);
    // The two mails added at the start. The sent order is not a third, since it lies in .Outbox
    // and not in the inbox.
    EXPECT_EQ(pop3.GetMessageCount(), 2);
    pop3.Quit();
}

}  // namespace
