/*
 * Drives the process-wide CTransport through its public calls and checks what it reports to a
 * notification sink, what it keeps for a game and what XML it writes. The fixture starts it on a
 * fresh temporary folder, throws away the start-up lines and shuts it down after the test. Tests
 * then change settings or send notices and compare the drained notifications, whose number and
 * order both matter. Because the instance is shared, a test that starts it must also end it. The
 * document tests use static functions and parse the result with pugixml, without starting the
 * transport.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <mutex>
#include <pugixml.hpp>

#include "transport/core/Transport.h"

namespace {

// Records every notification, as the client's receiver would get it.
class RecordingSink : public INotifySink {
public:
    // The lock allows a notification to arrive on another thread while a test drains the list.
    // Appending keeps the order of arrival, which the tests rely on when they index the items.
    void Notify(uint32_t code, const QByteArray& bytes) override {
        std::lock_guard lock(m_mutex);
        m_items.emplace_back(code, bytes);
    }
    // Swaps in an empty list under the lock, so a notification is handed out once and the next
    // call sees just what came later.
    std::vector<std::pair<uint32_t, QByteArray>> Take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_items, {});
    }
    // Works on what Take() drains, so notifications with other codes are lost as well. A test that
    // needs both kinds has to call Take() once and sort them itself.
    std::vector<QString> Logs() {
        std::vector<QString> out;
        for (auto& [code, bytes] : Take())
            if (code == CD_TRANSPORT_LOG) out.push_back(QString::fromUtf8(bytes));
        return out;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<uint32_t, QByteArray>> m_items;
};

// The folder and the sink are members, so they are destroyed after TearDown() has shut the
// transport down and outlive its use of them.
class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        t = CTransport::GetInstance();
        t->Init(&sink, dir.path());
        // Drops the banner and the completion line, so that line counts in the tests start from
        // zero.
        sink.Take();
    }
    // Also runs after tests that shut down themselves, which works because a repeated Shutdown()
    // returns at once.
    void TearDown() override { t->Shutdown(); }
    QTemporaryDir dir;
    RecordingSink sink;
    CTransport* t = nullptr;
};

// Starts the transport by hand, since the fixture would discard the two lines checked here.
TEST(TransportStart, InitLogsTheBannerThenCompletionAndMakesTheFolder) {
    QTemporaryDir dir;
    RecordingSink sink;
    CTransport* t = CTransport::GetInstance();
    // This folder does not exist yet inside the temporary one, so Init() has to create it.
    const QString folder = dir.filePath(QStringLiteral("Transport"));
    t->Init(&sink, folder);
    const auto logs = sink.Logs();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_TRUE(logs[0].startsWith(QStringLiteral("* ")));
    EXPECT_TRUE(logs[0].contains(QStringLiteral("(v1.00)")));
    EXPECT_TRUE(logs[0].endsWith(QLatin1Char('\n')));
    EXPECT_EQ(logs[1], QStringLiteral("* Initializing complete.\n"));
    EXPECT_EQ(t->StorageFolder(), folder + QLatin1Char('/'));
    struct stat st {};
    // The mask strips the file type bits from the mode and leaves the permissions: 0700 means that
    // the owner alone has access.
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // QUuid gives a null id for text it can't parse, so this fails for a malformed id as well as
    // for an empty one.
    EXPECT_FALSE(QUuid::fromString(t->MachineId()).isNull()) << "a random id, not a machine identifier";
    t->Shutdown();
    t->Shutdown();  // a second call returns at once
    EXPECT_TRUE(t->WaitToShutdown(0));
}

// The first expectation proves that the mark was stored, so the later false can come only from the
// restart. Sink and folder stay the same for both starts.
TEST_F(TransportTest, AStartedTransportForgetsThePasswordsRefusedBefore) {
    t->MarkPasswordRefused(QStringLiteral("Alpha"), QStringLiteral("Ab"), QStringLiteral("wrong"));
    EXPECT_TRUE(t->IsPasswordRefused(QStringLiteral("Alpha"), QStringLiteral("Ab"), QStringLiteral("wrong")));
    t->Shutdown();
    t->Init(&sink, dir.path());
    EXPECT_FALSE(t->IsPasswordRefused(QStringLiteral("Alpha"), QStringLiteral("Ab"), QStringLiteral("wrong")))
        << "refused with the settings that a new start clears";
}

TEST_F(TransportTest, DefaultsAreDescribedThenAppliedToTheEmptyGame) {
    struct Case {
        int mode;
        const char* details;
    };
    // The expected detail lines for a transfer mode. Mode 7 has none, which leaves an empty line
    // at the end of the logged text.
    const Case cases[] = {
        {0, "* - Output:\t/out\n* - Input:\t/in\n* - Tracking changes: Off"},
        {1, "* - Server:\thost:3667"},
        {2, "* - SMTP:\tsmtp:25 (to@x)\n* - From:\tme@x (VORLAX ZANDO)\n* - POP3:\tpop:110 (user)"},
        {3, "* - MAPI-connection:\tgm@x\n* - Subject:\tVORLAX ZANDO\n"},
        {4, "* - Connection point:\thttp://w"},
        {7, ""},
    };
    // Each round fills in the settings of several channels, so a block of the wrong channel would
    // show up in the log. TransferMode alone decides which one is described.
    for (const Case& c : cases) {
        S_TRANSPORT_CONNECTION_MODE m;
        m.TransferMode = c.mode;
        m.InetMode = 1;
        // The input folder comes first here, while the log names the output folder first.
        m.Offline = {QStringLiteral("/in"), QStringLiteral("/out"), 0, 1};
        m.Direct.Server = QStringLiteral("host");
        m.Direct.Port = 3667;
        m.SMTPPOP3.SMTPServer = QStringLiteral("smtp");
        m.SMTPPOP3.To = QStringLiteral("to@x");
        m.SMTPPOP3.From = QStringLiteral("me@x");
        m.SMTPPOP3.POP3Server = QStringLiteral("pop");
        m.SMTPPOP3.User = QStringLiteral("user");
        m.MAPI.Server = QStringLiteral("gm@x");
        m.WEB.Server = QStringLiteral("http://w");
        t->UpdateConfig(m);
        const auto logs = sink.Logs();
        ASSERT_EQ(logs.size(), 2u) << c.mode;
        // The two-argument arg() replaces both markers in one pass, so a percent sign inside the
        // details would not be taken for a marker. The mode's name comes from TransferModeName(),
        // so its wording is not checked here.
        const QString expected =
            QStringLiteral("Update default settings:\n* Connection type:\tDialup\n* Transfer mode:\t%1\n%2\n")
                .arg(TransferModeName(c.mode), QString::fromUtf8(c.details));
        EXPECT_EQ(logs[0], expected) << c.mode;
        // The defaults are stored under the empty game name, hence nothing follows the colon.
        // GetMode() with an empty name reads them back.
        EXPECT_EQ(logs[1], QStringLiteral("Update settings for game: \n"));
        S_TRANSPORT_CONNECTION_MODE got;
        t->GetMode(QString(), got);
        EXPECT_EQ(got.TransferMode, c.mode);
    }
}

// Walks through the ways GetMode() combines the defaults with a game's own record. The defaults
// use mode 4 with a recognisable server, so borrowed channels can be told from fresh ones.
TEST_F(TransportTest, ModeMatrix) {
    S_TRANSPORT_CONNECTION_MODE defaults;
    defaults.TransferMode = 4;
    defaults.WEB.Server = QStringLiteral("http://default");
    t->UpdateConfig(defaults);

    // No entry: the defaults' channels and an empty race list.
    S_TRANSPORT_CONNECTION_MODE m;
    t->GetMode(QStringLiteral("Unknown"), m);
    EXPECT_EQ(m.TransferMode, 4);
    EXPECT_TRUE(m.Races.empty());

    // Own settings with TransferMode -1: the defaults' channels and the game's races.
    S_TRANSPORT_CONNECTION_MODE byDefault;
    byDefault.TransferMode = -1;
    byDefault.Races = {{QStringLiteral("Ab"), QStringLiteral("p")}};
    t->UpdateConfig(QStringLiteral("G1"), byDefault);
    t->GetMode(QStringLiteral("G1"), m);
    EXPECT_EQ(m.TransferMode, 4);
    EXPECT_EQ(m.WEB.Server, QStringLiteral("http://default"));
    ASSERT_EQ(m.Races.size(), 1u);

    // Races only for a new game: a fresh record's channels, not the defaults.
    t->UpdateConfig(QStringLiteral("G2"), std::vector<S_TRANSPORT_RACE_INFORMATION>{{QStringLiteral("Cd")}});
    t->GetMode(QStringLiteral("G2"), m);
    EXPECT_EQ(m.TransferMode, 0);
    EXPECT_TRUE(m.WEB.Server.isEmpty());
    ASSERT_EQ(m.Races.size(), 1u);

    // The same races with other turns change nothing; another order replaces the list.
    std::vector<S_TRANSPORT_RACE_INFORMATION> races = {{QStringLiteral("A"), {}, 1}, {QStringLiteral("B"), {}, 1}};
    t->UpdateConfig(QStringLiteral("G3"), races);
    races[0].Turn = 9;
    t->UpdateConfig(QStringLiteral("G3"), races);
    t->GetMode(QStringLiteral("G3"), m);
    // The turn stays 1 although 9 was passed: a list that differs in turns alone does not replace
    // the stored one.
    EXPECT_EQ(m.Races[0].Turn, 1);
    std::swap(races[0], races[1]);
    t->UpdateConfig(QStringLiteral("G3"), races);
    t->GetMode(QStringLiteral("G3"), m);
    EXPECT_EQ(m.Races[0].Race, QStringLiteral("B"));
    // G3 was updated three times and is logged three times, so the line is written even when the
    // races stay as they were.
    const auto logs = sink.Logs();
    EXPECT_EQ(std::count(logs.begin(), logs.end(), QStringLiteral("Update security settings for game: G3\n")), 3);
}

// The defaults use mode 2 and the game mode 1, so the final mode shows which record answered.
TEST_F(TransportTest, CloseGameForgetsTheGameAndLogs) {
    S_TRANSPORT_CONNECTION_MODE defaults;
    defaults.TransferMode = 2;
    t->UpdateConfig(defaults);
    S_TRANSPORT_CONNECTION_MODE own;
    own.TransferMode = 1;
    t->UpdateConfig(QStringLiteral("G"), own);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("G.idx"))));
    // Clears the lines of the two updates, so that the next check proves an empty game name is
    // ignored silently.
    sink.Take();
    CTransport::CloseGame(QString());
    EXPECT_TRUE(sink.Take().empty());
    CTransport::CloseGame(QStringLiteral("G"));
    EXPECT_EQ(sink.Logs(),
              std::vector<QString>{QStringLiteral("The context for the game \"G\" has been closed successfully.\n")});
    S_TRANSPORT_CONNECTION_MODE m;
    t->GetMode(QStringLiteral("G"), m);
    EXPECT_EQ(m.TransferMode, 2) << "back to the defaults";
}

TEST_F(TransportTest, IndexErrorsAreLoggedOnceWhenTheIndexOpens) {
    // A folder in the way of the index file makes it unopenable.
    QDir(dir.path()).mkdir(QStringLiteral("Busy.idx"));
    CTransport::NewGame(QStringLiteral("Busy"));
    // The second call for the same game must stay silent, which the count of one line below
    // proves.
    CTransport::NewGame(QStringLiteral("Busy"));
    const auto logs = sink.Logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], QStringLiteral("! Can't open index-file \"%1/Busy.idx\"\n").arg(dir.path()));
}

// The form with an access point sends it, a newline and the game. An empty access point still
// leaves the newline, giving "\nG". The form with one argument has its own code and sends the bare
// name.
TEST_F(TransportTest, ConfigurationNoticesAndFilesArePlainUtf8) {
    CTransport::SendNotifyInvalidConfigurationAbout(QStringLiteral("http://ap"),
                                                    QStringLiteral("\u0418\u0433\u0440\u0430"));
    CTransport::SendNotifyInvalidConfigurationAbout(QString(), QStringLiteral("G"));
    CTransport::SendNotifyInvalidConfigurationAbout(QStringLiteral("G5"));
    CTransport::OpenFile(QStringLiteral("/tmp/\u0416/report.rep"));
    const auto items = sink.Take();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].first, CD_INVALID_CONFIGURATION_ABOUT);
    EXPECT_EQ(items[0].second, QByteArray("http://ap\n") + QStringLiteral("\u0418\u0433\u0440\u0430").toUtf8());
    EXPECT_EQ(items[1].second, QByteArray("\nG"));
    EXPECT_EQ(items[2].first, CD_INVALID_CONFIGURATION);
    EXPECT_EQ(items[2].second, QByteArray("G5"));
    EXPECT_EQ(items[3].first, CD_OPEN_FILE);
    EXPECT_EQ(QString::fromUtf8(items[3].second), QStringLiteral("/tmp/\u0416/report.rep"));
}

// The sink is still called after Shutdown(), so it has to stay alive for as long as a file may be
// opened.
TEST_F(TransportTest, LogLinesStopAtShutdownButFilesStillArrive) {
    t->Shutdown();
    CTransport::SendTransportNotifyMessage(QStringLiteral("* late\n"));
    CTransport::OpenFile(QStringLiteral("/x.rep"));
    const auto items = sink.Take();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].first, CD_OPEN_FILE);
}

TEST(TransportDocuments, ReceivedMessageDocument) {
    S_TRANSPORT_MESSAGE msg;
    msg.Kind = 3;
    // The ampersand must be escaped in the XML. Reading the document back with a parser shows that
    // the original path returns.
    msg.File = QStringLiteral("/t/a&b.wal");
    msg.Id = QStringLiteral("a&b.wal");
    msg.Turn = -1;
    msg.From = {QStringLiteral("G"), QStringLiteral("Ab"), QStringLiteral("#1")};
    msg.To = {QStringLiteral("G"), QStringLiteral("\u0416"), QString()};
    const QByteArray doc = CTransport::MessageDocument(msg);
    EXPECT_TRUE(doc.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    pugi::xml_document x;
    ASSERT_TRUE(x.load_buffer(doc.constData(), size_t(doc.size())));
    const pugi::xml_node root = x.child("root");
    const char* order[] = {"type", "file", "id", "turn"};
    int i = 0;
    for (pugi::xml_attribute a : root.attributes()) EXPECT_STREQ(a.name(), order[i++]);
    EXPECT_STREQ(root.attribute("type").value(), "wall");
    EXPECT_STREQ(root.attribute("turn").value(), "-1");
    EXPECT_STREQ(root.attribute("file").value(), "/t/a&b.wal");
    EXPECT_STREQ(root.first_child().name(), "from");
    EXPECT_STREQ(root.first_child().next_sibling().name(), "to");
    EXPECT_EQ(QString::fromUtf8(root.child("to").attribute("race").value()), QStringLiteral("\u0416"));
    EXPECT_STREQ(root.child("from").attribute("planet").value(), "#1");

    // Kind 9 lies beyond the named kinds 0 to 8. The type attribute is then left out, while the
    // rest of the document is still written.
    msg.Kind = 9;
    pugi::xml_document y;
    const QByteArray doc9 = CTransport::MessageDocument(msg);
    ASSERT_TRUE(y.load_buffer(doc9.constData(), size_t(doc9.size())));
    EXPECT_FALSE(y.child("root").attribute("type"));
    EXPECT_TRUE(y.child("root").attribute("file"));
    EXPECT_TRUE(y.child("root").child("to"));

    const char* names[] = {"unknown", "mail",   "mail_fv", "wall",       "hypercast",
                           "gmwall",  "gmmail", "invite",  "translation"};
    for (int k = 0; k <= 8; ++k) EXPECT_STREQ(S_TRANSPORT_MESSAGE::KindName(k), names[k]);
}

TEST(TransportDocuments, SendCompleteDocumentReadsBackTheRace) {
    // The "<" in the password tests escaping, and 65535, the largest unsigned 16-bit number, must
    // come back neither cut nor negative.
    const QByteArray doc = CTransport::SendCompleteDocument(
        QStringLiteral("G"), QString(), {QStringLiteral("Ab"), QStringLiteral("p<w"), 65535, 2}, QStringLiteral("0"));
    pugi::xml_document x;
    ASSERT_TRUE(x.load_buffer(doc.constData(), size_t(doc.size())));
    const pugi::xml_node root = x.child("root");
    const char* order[] = {"game", "id", "race", "password", "turn", "section", "type"};
    int i = 0;
    for (pugi::xml_attribute a : root.attributes()) EXPECT_STREQ(a.name(), order[i++]);
    // The loop alone would also pass with too few attributes, so the count makes sure that none is
    // missing.
    EXPECT_EQ(i, 7);
    // Builds the race straight from the parsed element, so writer and reader have to agree on the
    // attribute names.
    const S_TRANSPORT_RACE_INFORMATION race(root);
    EXPECT_EQ(race.Password, QStringLiteral("p<w"));
    EXPECT_EQ(race.Turn, 65535);
}

}  // namespace
