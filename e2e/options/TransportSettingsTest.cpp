// The program's transport settings behind the options record, with the real
// transport library running: the defaults and chat superusers go into the
// record and come back, the transport gets changed defaults (and only
// changed ones), and the settings survive in the profile and the accounts file.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <mutex>

#include "client/foundation/AccountsStorage.h"
#include "client/foundation/SecureArchive.h"
#include "client/program/OptionsTransport.h"
#include "client/shell/options/OptionsBridge.h"
#include "client/widgets/tests/TestApp.h"
#include "e2e/options/TransportRecordsForTests.h"
#include "platform/Archive.h"
#include "platform/Profile.h"
#include "transport/core/NotifySink.h"

using namespace TESTRECORDS;

namespace {

// Keeps the transport's log lines; the transport may call it from any thread.
class CLogSink : public INotifySink {
public:
    // The lock covers the append because Count may read the list from the test's thread at the
    // same moment.
    void Notify(uint32_t code, const QByteArray& bytes) override {
        if (code != CD_TRANSPORT_LOG) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines << QString::fromUtf8(bytes);
    }
    // Counts over the sink's whole life, SetUp included, so tests take a count first and compare
    // the difference.
    int Count(const QString& start) {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const QString& line : m_lines)
            if (line.startsWith(start)) ++n;
        return n;
    }

private:
    std::mutex m_mutex;
    QStringList m_lines;
};

// The start of the log line by which the tests recognise that the transport has taken new
// defaults.
const QString kDefaultsUpdate = QStringLiteral("Update default settings:");

// The fields left alone keep the values of SDefaults, such as smtpAuth 0 and directTimeout 3, and
// the change cases below rely on differing from those.
SDefaults Mail() {
    SDefaults d;
    d.transferMode = 2;
    d.smtpServer = QStringLiteral("smtp.example.org");
    d.smtpPassword = QStringLiteral("old secret");
    return d;
}

// Runs the real transport in a temporary folder with Mail() as its defaults. When a test body
// starts, the settings object and the transport already agree, so any further update line comes
// from the test itself.
class TransportSettingsTest : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The transport has to be running before PassToTransport can give it the defaults.
        StartTransport(&sink, dir.filePath(QStringLiteral("transport")));
        SetOptionsTransport(&settings);
        settings.SetDefaults(Defaults(Mail()));
        settings.PassToTransport();
    }
    // The settings are unregistered first and the transport stopped next, while the sink it
    // reports to and its folder still exist; both are members and go only after this.
    void TearDown() override {
        SetOptionsTransport(nullptr);
        StopTransport();
    }
    // Only the transport target is filled, so collecting and applying here concern no other part
    // of the options.
    S_OPTIONSTARGETS Targets() {
        S_OPTIONSTARGETS t;
        t.transport = GetOptionsTransport();
        return t;
    }

    QTemporaryDir dir;
    CLogSink sink;
    CProgramTransportSettings settings;
};

}  // namespace

TEST_F(TransportSettingsTest, DefaultsAndSuperusersTravelThroughTheRecordAndBack) {
    settings.SetChatSuperusers(Superusers({{"chat.example.org", {"Zorg"}}}));
    S_CONFIGURATION config;
    CollectOptions(config, Targets());
    EXPECT_EQ(ReadDefaults(config.TransportDefaults), Mail());
    EXPECT_EQ(ReadSuperusers(config.ChatSuperusers), (SSuperusers{{"chat.example.org", {"Zorg"}}}));

    // One field is changed and the others keep Mail()'s values, so comparing the whole struct also
    // shows that the password survived the trip.
    SDefaults edited = Mail();
    edited.smtpServer = QStringLiteral("relay.example.org");
    config.TransportDefaults = Defaults(edited);
    config.ChatSuperusers = Superusers({{"chat.example.org", {"Zorg", "Ilk"}}});
    // Defaults and superusers both change below, yet a single ApplyOptions may add only one update
    // line for the defaults.
    const int updates = sink.Count(kDefaultsUpdate);
    EXPECT_TRUE(ApplyOptions(config, Targets()));
    EXPECT_EQ(ReadDefaults(settings.GetDefaults()), edited);
    EXPECT_EQ(ReadSuperusers(settings.GetChatSuperusers()), (SSuperusers{{"chat.example.org", {"Zorg", "Ilk"}}}));
    EXPECT_EQ(sink.Count(kDefaultsUpdate), updates + 1);
    // Asks the transport itself, since the settings object could hold the new server without
    // having passed it on.
    EXPECT_EQ(TransportDefaults(), edited) << "games on the defaults use the new server";
}

TEST_F(TransportSettingsTest, TheTransportIsToldOnlyOfARealChange) {
    // The edits are lambdas without captures, which is why a plain function pointer can hold them;
    // changed is both the expected result of ApplyOptions and the expected number of new log
    // lines, 1 or 0.
    struct Case {
        const char* what;
        void (*edit)(SDefaults&);
        bool changed;
    };
    const Case cases[] = {
        {"nothing", [](SDefaults&) {}, false},
        {"the SMTP password", [](SDefaults& d) { d.smtpPassword = QStringLiteral("new secret"); }, true},
        {"SMTP authentication", [](SDefaults& d) { d.smtpAuth = 1; }, true},
        {"the direct poll interval", [](SDefaults& d) { d.directTimeout = 10; }, true},
        {"the transfer mode", [](SDefaults& d) { d.transferMode = 1; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case restarts from Mail(), or the edit of the case before would still be in force.
        // This reset may log an update of its own, so the count is taken only after it.
        settings.SetDefaults(Defaults(Mail()));
        settings.PassToTransport();
        S_CONFIGURATION config;
        CollectOptions(config, Targets());
        // The edit is made on fields read from the collected record and archived again, so the
        // "nothing" case also proves that unpacking and repacking alone does not pass for a
        // change.
        SDefaults edited = ReadDefaults(config.TransportDefaults);
        c.edit(edited);
        config.TransportDefaults = Defaults(edited);
        const int updates = sink.Count(kDefaultsUpdate);
        EXPECT_EQ(ApplyOptions(config, Targets()), c.changed);
        EXPECT_EQ(sink.Count(kDefaultsUpdate), updates + (c.changed ? 1 : 0));
        // Holds for the unchanged case too: the transport must then still be using Mail()'s
        // values.
        EXPECT_EQ(TransportDefaults(), edited);
    }
}

// Three kinds of damage are tried: no bytes at all, a record cut short by 3 bytes, and a whole
// record with 2 bytes too many. Each must be refused entirely, with no partial result and no fall
// back to empty settings.
TEST_F(TransportSettingsTest, DamagedBytesChangeNeitherTheSettingsNorTheTransport) {
    const QByteArray whole = Defaults(Mail());
    const int updates = sink.Count(kDefaultsUpdate);
    for (const QByteArray& bad : {QByteArray(), whole.left(whole.size() - 3), whole + QByteArray("zz")}) {
        settings.SetDefaults(bad);
        settings.UpdateConfig(bad);
        settings.SetChatSuperusers(bad);
    }
    // Compares the raw bytes, because ReadDefaults overlooks trailing bytes and would not tell the
    // third kind of damage from the good record.
    EXPECT_EQ(settings.GetDefaults(), whole);
    EXPECT_EQ(sink.Count(kDefaultsUpdate), updates);
    EXPECT_TRUE(ReadSuperusers(settings.GetChatSuperusers()).empty());
}

TEST_F(TransportSettingsTest, ARecordFilledWithoutTheTransportLeavesItsRecordsAlone) {
    S_CONFIGURATION config;  // filled while no transport was linked: no transport records in it
    CollectOptions(config, S_OPTIONSTARGETS{});
    const int updates = sink.Count(kDefaultsUpdate);
    // Empty transport fields mean "not filled in", not "reset": nothing is reported as changed,
    // and the mail defaults set up earlier stay.
    EXPECT_FALSE(ApplyOptions(config, Targets()));
    EXPECT_EQ(ReadDefaults(settings.GetDefaults()), Mail());
    EXPECT_EQ(sink.Count(kDefaultsUpdate), updates);
}

// Needs no running transport, so it does without the fixture. The two extra fields move away from
// their initial values, so that losing either of them in the profile would show.
TEST(ProgramTransportSettings, TheDefaultsSurviveInTheProfile) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("ZELK.ini"));
    SDefaults mail = Mail();
    mail.smtpAuth = 1;
    mail.directServer = QStringLiteral("host.example.org");
    {
        // The first settings object and its profile are gone at the end of this block, so the
        // second pair can get the values only from the file.
        CProgramTransportSettings settings;
        settings.SetDefaults(Defaults(mail));
        auto profile = CProfile::FromFile(ini);
        settings.SaveDefaults(*profile);
        profile->Sync();
    }
    CProgramTransportSettings again;
    auto profile = CProfile::FromFile(ini);
    again.LoadDefaults(*profile);
    EXPECT_EQ(ReadDefaults(again.GetDefaults()), mail);
    // The test masks out the two read bits for group and others and expects neither to be set.
    EXPECT_EQ(QFile(ini).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions())
        << "the profile holds passwords";
}

// ---- the accounts file -------------------------------------------------------------------------

namespace {
// Writes an accounts file: one account, then the given bytes.
bool WriteAccounts(const QString& path, const QByteArray& after) {
    // The extra bytes are written raw, with no length before them, so they begin exactly where
    // SerializeAccountsTail starts reading.
    return SaveSecureFile(path, [&](CArchive& ar) {
        CAccountsStorage accounts;
        accounts.AddAccount(QStringLiteral("zorg@example.org"));
        accounts.Serialize(ar);
        ar.Write(after.constData(), size_t(after.size()));
    });
}
// What follows the accounts in the file, padding and all.
QByteArray ReadAfterAccounts(const QString& path) {
    // Reads chunks of up to 256 bytes until none are left. The padding comes along, which is why
    // callers compare with startsWith and not for equality.
    QByteArray after;
    LoadSecureFile(path, [&](CArchive& ar) {
        CAccountsStorage accounts;
        accounts.Serialize(ar);
        char buffer[256];
        for (size_t n; (n = ar.ReadSome(buffer, sizeof buffer)) > 0;) after.append(buffer, qsizetype(n));
    });
    return after;
}
// The accounts must be read first, though they are not looked at: that moves the archive to the
// point where the tail begins.
SecureFileLoad LoadTail(const QString& path, CProgramTransportSettings& settings) {
    return LoadSecureFile(path, [&](CArchive& ar) {
        CAccountsStorage accounts;
        accounts.Serialize(ar);
        settings.SerializeAccountsTail(ar);
    });
}
// Writes the same single account as WriteAccounts and then whatever the settings hold, so a load
// followed by this save shows what the settings kept of the tail.
bool SaveTail(const QString& path, CProgramTransportSettings& settings) {
    return SaveSecureFile(path, [&](CArchive& ar) {
        CAccountsStorage accounts;
        accounts.AddAccount(QStringLiteral("zorg@example.org"));
        accounts.Serialize(ar);
        settings.SerializeAccountsTail(ar);
    });
}
}  // namespace

TEST(ProgramTransportSettings, SuperusersAndTheChatAccountsAfterThemSurviveTheAccountsFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("accounts.set"));
    // The length is given because the data is binary: 32 characters plus the literal's closing
    // zero make 33, so the kept bytes also contain a zero.
    const QByteArray chatAccounts("\x01\x02\x03 chat accounts kept as read \x04", 33);
    ASSERT_TRUE(WriteAccounts(path, Superusers({{"chat.example.org", {"Zorg"}}}) + chatAccounts));

    CProgramTransportSettings settings;
    ASSERT_EQ(LoadTail(path, settings), SecureFileLoad::Loaded);
    EXPECT_EQ(ReadSuperusers(settings.GetChatSuperusers()), (SSuperusers{{"chat.example.org", {"Zorg"}}}));
    // The new name is one letter shorter, so the chat accounts have to follow the new record
    // directly and not stay at their old offset.
    settings.SetChatSuperusers(Superusers({{"chat.example.org", {"Ilk"}}}));
    ASSERT_TRUE(SaveTail(path, settings));
    EXPECT_TRUE(ReadAfterAccounts(path).startsWith(Superusers({{"chat.example.org", {"Ilk"}}}) + chatAccounts));
}

// A file that ends right after its accounts is a valid one: the load reports Loaded, no ".damaged"
// file appears beside it, and the next save adds a superusers record with no entries.
TEST(ProgramTransportSettings, AnAccountsFileWithoutSuperusersIsNotDamaged) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("accounts.set"));
    ASSERT_TRUE(WriteAccounts(path, QByteArray()));
    CProgramTransportSettings settings;
    EXPECT_EQ(LoadTail(path, settings), SecureFileLoad::Loaded);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".damaged")));
    EXPECT_TRUE(ReadSuperusers(settings.GetChatSuperusers()).empty());
    ASSERT_TRUE(SaveTail(path, settings));
    EXPECT_TRUE(ReadAfterAccounts(path).startsWith(Superusers({})));
}

TEST(ProgramTransportSettings, UnreadableSuperusersAreWrittenBackAsTheyWere) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("accounts.set"));
    // A superusers record of a version this program does not know.
    QByteArray foreign = Superusers({{"chat.example.org", {"Zorg"}}});
    // Only the first byte is altered, so the rest would still look like a familiar record if that
    // byte were ignored.
    foreign[0] = char(7);
    ASSERT_TRUE(WriteAccounts(path, foreign));
    CProgramTransportSettings settings;
    // The load as a whole succeeds, because the accounts before the record were readable; the
    // superusers merely appear empty.
    EXPECT_EQ(LoadTail(path, settings), SecureFileLoad::Loaded);
    EXPECT_TRUE(ReadSuperusers(settings.GetChatSuperusers()).empty());
    ASSERT_TRUE(SaveTail(path, settings));
    // The saved tail must be the unknown bytes themselves. An empty superusers record in their
    // place would destroy data that another version could read.
    EXPECT_TRUE(ReadAfterAccounts(path).startsWith(foreign));
}

namespace {
// Gives the bytes the test expects between the superusers and the later records, so that the file
// can be compared byte for byte.
QByteArray IdentitiesBytes(CHAT_IDENTITIES identities) {
    CMemStream stream;
    {
        // The archive is flushed and closed before the stream is read, so the copy is complete.
        CArchive out(stream, CArchive::store);
        SerializeChatIdentities(identities, out);
        out.Flush();
    }
    return QByteArray(reinterpret_cast<const char*>(stream.Bytes().data()), qsizetype(stream.Bytes().size()));
}
}  // namespace

// The tail has three parts in a fixed order: superusers, identities, then bytes that are carried
// along unread. Each part starts where the one before it ends, so the identities can be found only
// once the superusers have been read.
TEST(ProgramTransportSettings, ChatIdentitiesAfterTheSuperusersAreReadAndWrittenBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("accounts.set"));
    // The two keys differ only in their first value, -1 and 7, so the test also checks that this
    // value takes part in telling identities apart.
    const S_CHAT_CHANNEL_KEY game{-1, "home", "alpha"};
    const S_CHAT_CHANNEL_KEY room{7, "home", "alpha"};
    const QByteArray later("later records", 13);
    ASSERT_TRUE(WriteAccounts(path, Superusers({{"home", {"root"}}}) +
                                        IdentitiesBytes({{game, S_CHAT_IDENTITY{"home", "alpha", "Zorg"}}}) + later));

    CProgramTransportSettings settings;
    ASSERT_EQ(LoadTail(path, settings), SecureFileLoad::Loaded);
    EXPECT_EQ(ReadSuperusers(settings.GetChatSuperusers()), (SSuperusers{{"home", {"root"}}}));
    // The size is checked before at(), which would throw for a missing key. ChatIdentities() gives
    // access to the stored map itself: the entry assigned below has to turn up in the saved file.
    ASSERT_EQ(settings.ChatIdentities().size(), 1u);
    EXPECT_EQ(settings.ChatIdentities().at(game).Race, "Zorg");

    // The chat window chose another speaker for a room: the file keeps both, and what came after them.
    settings.ChatIdentities()[room] = S_CHAT_IDENTITY{"home", "", "root"};
    ASSERT_TRUE(SaveTail(path, settings));
    const CHAT_IDENTITIES both{{game, S_CHAT_IDENTITY{"home", "alpha", "Zorg"}},
                               {room, S_CHAT_IDENTITY{"home", "", "root"}}};
    // The identities part has grown by one entry, so the later bytes must have moved behind it,
    // neither overwritten nor dropped.
    EXPECT_TRUE(ReadAfterAccounts(path).startsWith(Superusers({{"home", {"root"}}}) + IdentitiesBytes(both) + later));

    // A fresh object reads the saved file, which shows that the new entry can be loaded and not
    // only that the bytes match.
    CProgramTransportSettings again;
    ASSERT_EQ(LoadTail(path, again), SecureFileLoad::Loaded);
    ASSERT_EQ(again.ChatIdentities().size(), both.size());
    for (const auto& [key, identity] : both) {
        // Asserting on the count first makes a missing key a plain test failure that names the
        // room, where at() would throw.
        ASSERT_EQ(again.ChatIdentities().count(key), 1u) << key.RoomId;
        EXPECT_EQ(again.ChatIdentities().at(key), identity);
    }
}
