/*
 * Checks both stored forms of the transport records: the binary archive and the ini profile.
 * Archive bytes are put together by hand, so that old versions can be read although Store writes
 * the current form. Load also demands that a record consumes its stream to the last byte, which
 * catches a wrong field layout even where no value is compared. The two forms treat absent data
 * differently: an older archive version leaves a field as it was, while a missing profile value is
 * replaced by a default. Profile tests share a fixture with a temporary ini file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "platform/Archive.h"
#include "platform/Profile.h"
#include "transport/core/TransportRecords.h"

namespace {

// Builds archive bytes by hand, in the class library's forms.
struct Bytes {
    // The bytes collected so far. The builder calls append here and return the object, so a chain
    // reads in stream order; tests also cut and join this vector directly to derive other
    // versions.
    std::vector<uint8_t> b;
    Bytes& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Bytes& i32(int32_t v) {
        // Lowest byte first: 1081 is 0x439 and becomes 39 04 00 00. The cast to unsigned keeps the
        // shifts well defined for negative values.
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    Bytes& f32(float f) {
        int32_t v;
        // Copies the bit pattern, so the float goes out as its four raw bytes and not as a rounded
        // integer.
        std::memcpy(&v, &f, 4);
        return i32(v);
    }
    // Wide string with the Unicode marker.
    Bytes& str(const char16_t* s) {
        std::u16string t(s);
        // The length is a single byte counting UTF-16 units, so this helper suits short strings
        // only. u"/in" takes 4 + 2 * 3 = 10 bytes; the offsets cut out further down rest on this
        // formula.
        u8(0xFF).u8(0xFE).u8(0xFF).u8(uint8_t(t.size()));
        for (char16_t c : t) u8(uint8_t(c)).u8(uint8_t(c >> 8));
        return *this;
    }
    // 8-bit string without the marker (older writers).
    Bytes& narrow(const char* s) {
        const size_t n = std::strlen(s);
        u8(uint8_t(n));
        for (size_t i = 0; i < n; ++i) u8(uint8_t(s[i]));
        return *this;
    }
    // The proxy fields that the direct and the web block have in common, with fixed user "pu" and
    // password "pp".
    Bytes& proxy(int32_t mode, const char16_t* server, int32_t port) {
        return i32(mode).str(server).i32(port).str(u"pu").str(u"pp");
    }
};

template <typename T>
void Load(T& record, const std::vector<uint8_t>& bytes, bool wholeStream = true) {
    // Reads into the caller's record without resetting it, which lets the tests see which fields
    // an old version leaves alone.
    CMemStream s(bytes);
    CArchive ar(s, CArchive::load);
    record.Serialize(ar);
    if (wholeStream) {
        EXPECT_EQ(s.Position(), bytes.size()) << "every byte of the form is read";
    }
}

template <typename T>
std::vector<uint8_t> Store(T& record) {
    CMemStream s;
    CArchive ar(s, CArchive::store);
    record.Serialize(ar);
    return s.Bytes();
}

// Version 2 has one number more than version 1, placed in front of the paths.
Bytes OfflineV2() { return Bytes().u8(2).i32(0).str(u"/in").str(u"/out").i32(0); }
// The 9 is the timeout, which versions 1 and 2 lack. The values differ from the defaults, so a
// field that is not read shows up.
Bytes DirectV3() { return Bytes().u8(3).i32(9).proxy(2, u"socks", 1081).str(u"host").i32(4000); }
// The SMTP user, password and authentication flag come straight after the version byte; a later
// test removes them to get version 1.
Bytes MailV2() {
    return Bytes()
        .u8(2)
        .str(u"su")
        .str(u"sp")
        .i32(1)
        .str(u"smtp")
        .i32(587)
        .str(u"me@x")
        .str(u"srv@x")
        .str(u"Subj")
        .i32(3)
        .str(u"pop")
        .i32(995)
        .str(u"user")
        .str(u"pass")
        .i32(1);
}
Bytes MapiV2() { return Bytes().u8(2).str(u"gm@x").str(u"S").str(u"prof").str(u"pw").i32(1); }

TEST(ArchiveForms, ConnectionVersionsReadTheirFieldsAndKeepTheRest) {
    // Version 1: no chat, no web.
    Bytes v1 = Bytes().u8(1).i32(2).i32(1);
    // Each block carries its own version byte, independent of the version of the whole record. The
    // order offline, direct, mail, MAPI is fixed by the stream.
    for (const Bytes& part : {OfflineV2(), DirectV3(), MailV2(), MapiV2()})
        v1.b.insert(v1.b.end(), part.b.begin(), part.b.end());
    S_TRANSPORT_CONNECTION_MODE m;
    Load(m, v1.b);
    EXPECT_EQ(m.InetMode, 2);
    EXPECT_EQ(m.TransferMode, 1);
    EXPECT_EQ(m.Offline.Input, QStringLiteral("/in"));
    EXPECT_EQ(m.Offline.ShowQuestionDialog, 0);
    EXPECT_EQ(m.Direct.Timeout, 9);
    EXPECT_EQ(m.Direct.ProxyServer, QStringLiteral("socks"));
    EXPECT_EQ(m.Direct.Port, 4000);
    EXPECT_EQ(m.SMTPPOP3.SMTPUser, QStringLiteral("su"));
    EXPECT_EQ(m.SMTPPOP3.POP3Port, 995);
    EXPECT_EQ(m.SMTPPOP3.DeleteMessages, 1);
    EXPECT_EQ(m.MAPI.User, QStringLiteral("prof"));
    EXPECT_EQ(m.WEB.ProxyPort, 3128) << "version 1 keeps the default web settings";
    EXPECT_EQ(m.Chat.HistoryLimit, 120);

    // Version 2 adds the web form (version 1 of it here).
    Bytes v2 = Bytes().u8(2).u8(1).proxy(1, u"web-proxy", 8080).str(u"http://w").i32(77);
    // Skips the version byte of the first stream, since the new one has been written already.
    v2.b.insert(v2.b.end(), v1.b.begin() + 1, v1.b.end());
    S_TRANSPORT_CONNECTION_MODE m2;
    Load(m2, v2.b);
    EXPECT_EQ(m2.WEB.ProxyServer, QStringLiteral("web-proxy"));
    EXPECT_EQ(m2.WEB.Server, QStringLiteral("http://w"));
    EXPECT_EQ(m2.Chat.HistoryLimit, 120) << "version 2 keeps the default chat settings";
    EXPECT_EQ(m2.Direct.Port, 4000);
}

TEST(ArchiveForms, OlderVersionsOfEachBlock) {
    S_TRANSPORT_OFFLINE off;
    // A value that is neither the stored 0 nor a usual flag, so it can only have survived from
    // here.
    off.ShowQuestionDialog = 5;
    Load(off, Bytes().u8(1).str(u"i").str(u"o").i32(0).b);
    EXPECT_EQ(off.ShowQuestionDialog, 5) << "version 1 keeps the flag";
    EXPECT_EQ(off.Output, QStringLiteral("o"));

    S_TRANSPORT_DIRECT d1;
    // Version 1 holds just server and port, so timeout and proxy port stay at 3 and 1080.
    Load(d1, Bytes().u8(1).str(u"h").i32(1).b);
    EXPECT_EQ(d1.Server, QStringLiteral("h"));
    EXPECT_EQ(d1.Timeout, 3);
    EXPECT_EQ(d1.ProxyPort, 1080);
    S_TRANSPORT_DIRECT d2;
    Load(d2, Bytes().u8(2).proxy(1, u"p", 9).str(u"h").i32(1).b);
    EXPECT_EQ(d2.ProxyPort, 9);
    EXPECT_EQ(d2.ProxyUser, QStringLiteral("pu"));

    S_TRANSPORT_STMPPOP3 mail;
    Bytes v1 = MailV2();
    // Removes 20 bytes behind the version byte: "su" and "sp" with 4 + 2 * 2 = 8 each, and the 4
    // of the authentication flag. What remains is the version 1 layout.
    v1.b.erase(v1.b.begin() + 1, v1.b.begin() + 1 + (4 + 2 * 2) + (4 + 2 * 2) + 4);
    v1.b[0] = 1;
    Load(mail, v1.b);
    EXPECT_EQ(mail.SMTPServer, QStringLiteral("smtp"));
    EXPECT_TRUE(mail.SMTPUser.isEmpty());

    S_TRANSPORT_MAPI mapi;
    // Version 1 of this block is the version byte alone, so the default subject stays.
    Load(mapi, Bytes().u8(1).b);
    EXPECT_EQ(mapi.Subject, QStringLiteral("VORLAX ZANDO"));

    S_WEB_ACCESSPOINT ap;
    Load(ap, Bytes().u8(1).f32(1.25f).str(u"http://a").i32(0).b);
    EXPECT_FLOAT_EQ(ap.Version, 1.25f);
    EXPECT_EQ(ap.Default, 0);

    S_TRANSPORT_WEB web;
    // Creates an entry that must be gone after loading.
    web.Points[QStringLiteral("old")];
    // Two points share the name X. The first, in version 2, sets Default to 1. The second, in
    // version 1, has no such field and is read over the same entry, so server, version and state
    // are replaced and Default stays 1.
    Load(web, Bytes()
                  .u8(2)
                  .i32(2)
                  .str(u"X")
                  .u8(2)
                  .i32(1)
                  .f32(2.0f)
                  .str(u"http://x1")
                  .i32(1)
                  .str(u"X")
                  .u8(1)
                  .f32(3.0f)
                  .str(u"http://x2")
                  .i32(0)
                  .proxy(0, u"", 3128)
                  .str(u"")
                  .i32(0)
                  .b);
    ASSERT_EQ(web.Points.size(), 1u) << "the map is emptied first and a repeated name overwrites";
    EXPECT_EQ(web.Points[QStringLiteral("X")].Server, QStringLiteral("http://x2"));
    EXPECT_EQ(web.Points[QStringLiteral("X")].Default, 1) << "version 1 of the point keeps Default";
}

TEST(ArchiveForms, ChatVersions) {
    // Version 5: a non-empty older superusers section that is read and dropped.
    const Bytes v5 = Bytes()
                         .u8(5)
                         .i32(1)
                         .str(u"Main")
                         .i32(1)
                         .str(u"SuperSig")
                         .str(u"SuperRace")
                         .str(u"SuperPw")
                         .u8(1)
                         .i32(1)
                         .str(u"Main")
                         .i32(1)
                         .u8(3)
                         .str(u"G1")
                         .str(u"sig")
                         .str(u"race")
                         .str(u"pw")
                         .u8(0)
                         .i32(1)
                         .i32(1)
                         .i32(30)
                         .i32(2)
                         .u8(1)
                         .str(u"z.host")
                         .str(u"Z")
                         .i32(1)
                         .u8(1)
                         .str(u"a.host")
                         .str(u"A")
                         .i32(2);
    // Versions 4 and 5 are read from the same bytes; only the version byte is exchanged.
    for (uint8_t version : {uint8_t(4), uint8_t(5)}) {
        Bytes v = v5;
        v.b[0] = version;
        S_TRANSPORT_CHAT chat;
        Load(chat, v.b);
        EXPECT_EQ(chat.EnableChatSystem, 1);
        EXPECT_EQ(chat.HistoryLimit, 30);
        ASSERT_EQ(chat.Servers.size(), 2u);
        // The stream holds z.host first, so this order can only come from sorting.
        EXPECT_EQ(chat.Servers[0].Server, "a.host") << "servers are sorted after reading";
        ASSERT_EQ(chat.Accounts.size(), 1u);
        ASSERT_EQ(chat.Accounts["Main"].size(), 1u);
        const S_CHAT_ACCOUNT& a = chat.Accounts["Main"].front();
        EXPECT_EQ(a.Game, "G1");
        EXPECT_EQ(a.Signature, "sig");
        EXPECT_EQ(a.Race, "race");
        for (const auto& [k, list] : chat.Accounts)
            for (const auto& acc : list) EXPECT_NE(acc.Signature, "SuperSig");
    }
    // Version 3: no older section.
    Bytes v3;
    v3.u8(3);
    // Cuts the older section out: 4 for its count, 12 for "Main", 4 for the list count, 20, 22 and
    // 18 for the three strings and 1 for the last byte, 81 in all behind the version byte.
    v3.b.insert(v3.b.end(), v5.b.begin() + 1 + 4 + (4 + 8) + 4 + (4 + 16) + (4 + 18) + (4 + 14) + 1, v5.b.end());
    S_TRANSPORT_CHAT c3;
    Load(c3, v3.b);
    EXPECT_EQ(c3.Accounts["Main"].front().Race, "race");

    // Version 2: one account per entry; two entries of one server append to one list.
    S_TRANSPORT_CHAT c2;
    // The account entries carry version bytes of their own: the first is version 2 with a
    // signature, the second version 1 without one. Both name server S, and their order in the
    // stream is kept in the list.
    Load(c2, Bytes()
                 .u8(2)
                 .i32(2)
                 .str(u"S")
                 .u8(2)
                 .str(u"sig1")
                 .str(u"g")
                 .str(u"r1")
                 .str(u"p")
                 .u8(1)
                 .str(u"S")
                 .u8(1)
                 .str(u"g")
                 .str(u"r2")
                 .str(u"p")
                 .u8(0)
                 .i32(0)
                 .i32(0)
                 .i32(120)
                 .i32(0)
                 .b);
    ASSERT_EQ(c2.Accounts["S"].size(), 2u);
    EXPECT_EQ(c2.Accounts["S"].front().Signature, "sig1");
    EXPECT_TRUE(c2.Accounts["S"].front().Custom);
    EXPECT_EQ(c2.Accounts["S"].back().Race, "r2");

    // Version 1: the flags and servers only; accounts stay.
    S_TRANSPORT_CHAT c1;
    // Subscripting creates the key with an empty list. The check below uses count, which would not
    // create it and so hide a loss.
    c1.Accounts["keep"];
    Load(c1, Bytes().u8(1).i32(1).i32(0).i32(7).i32(0).b);
    EXPECT_EQ(c1.HistoryLimit, 7);
    EXPECT_EQ(c1.Accounts.count("keep"), 1u);
}

TEST(ArchiveForms, NarrowStringsOfOlderWritersAreRead) {
    S_TRANSPORT_OFFLINE off;
    // Without the marker the first byte is taken as the length itself, here 5 for "C:\in", and
    // each character takes one byte.
    Load(off, Bytes().u8(1).narrow("C:\\in").narrow("out").i32(1).b);
    EXPECT_EQ(off.Input, QStringLiteral("C:\\in"));
}

TEST(ArchiveForms, RoundTripOfEveryBlock) {
    S_TRANSPORT_CONNECTION_MODE m;
    m.InetMode = 1;
    m.TransferMode = 4;
    m.Offline = {QStringLiteral("/i"), QStringLiteral("/o"), 0, 0};
    // Takes the values from the hand-made bytes, so that every field of the block differs from an
    // empty record without being set one by one.
    Load(m.Direct, DirectV3().b);
    Load(m.SMTPPOP3, MailV2().b);
    Load(m.MAPI, MapiV2().b);
    m.WEB.Points[QStringLiteral("P")] = {1.5f, QStringLiteral("http://p"), 1, 1};
    m.WEB.Server = QStringLiteral("http://s");
    // Stored out of order, since reading an archive sorts the servers. The original is sorted too
    // before the comparison, or the two would differ by order alone.
    m.Chat.Servers = {{"b", "B", 1, false}, {"a", "A", 2, false}};
    m.Chat.Accounts["A"].push_back({});
    m.Chat.Accounts["A"].back().Game = "G";
    m.Chat.Accounts["A"].back().Custom = true;
    std::vector<uint8_t> bytes = Store(m);
    // Storing writes version 3, whatever older versions can still be read.
    EXPECT_EQ(bytes[0], 3);
    S_TRANSPORT_CONNECTION_MODE back;
    Load(back, bytes);
    std::sort(m.Chat.Servers.begin(), m.Chat.Servers.end());
    EXPECT_FALSE(back.DiffersInAnyField(m));

    S_CHAT_SUPERUSERS su;
    su.Users["Main"] = {S_CHAT_RACE_BASE("s", "r", "p")};
    S_CHAT_SUPERUSERS su2;
    Load(su2, Store(su));
    EXPECT_EQ(su2.Users, su.Users);
}

TEST(ArchiveForms, UnknownVersionIsBadSchemaAndShortStreamIsEndOfFile) {
    struct Case {
        const char* name;
        std::function<void(CArchive&)> read;
        std::vector<uint8_t> good;
    };
    S_TRANSPORT_CONNECTION_MODE full;
    // Each case pairs a reader, which works on a throwaway record, with one complete stream for
    // it. Such a stream has to start with its version byte, because the loop below overwrites byte
    // 0.
    const std::vector<Case> cases = {
        {"connection", [](CArchive& ar) { S_TRANSPORT_CONNECTION_MODE().Serialize(ar); }, Store(full)},
        {"offline", [](CArchive& ar) { S_TRANSPORT_OFFLINE().Serialize(ar); }, OfflineV2().b},
        {"direct", [](CArchive& ar) { S_TRANSPORT_DIRECT().Serialize(ar); }, DirectV3().b},
        {"mail", [](CArchive& ar) { S_TRANSPORT_STMPPOP3().Serialize(ar); }, MailV2().b},
        {"mapi", [](CArchive& ar) { S_TRANSPORT_MAPI().Serialize(ar); }, MapiV2().b},
        {"web", [](CArchive& ar) { S_TRANSPORT_WEB().Serialize(ar); }, Store(full.WEB)},
        {"chat", [](CArchive& ar) { S_TRANSPORT_CHAT().Serialize(ar); }, Store(full.Chat)},
        {"superusers", [](CArchive& ar) { S_CHAT_SUPERUSERS().Serialize(ar); }, Bytes().u8(1).i32(0).b},
    };
    for (const Case& c : cases) {
        // One number below and one above the known versions; both must be refused for their
        // version and not run on into the fields.
        for (uint8_t bad : {uint8_t(0), uint8_t(9)}) {
            std::vector<uint8_t> b = c.good;
            b[0] = bad;
            CMemStream s(b);
            CArchive ar(s, CArchive::load);
            try {
                c.read(ar);
                ADD_FAILURE() << c.name << " accepted version " << int(bad);
            } catch (const CArchiveException& e) {
                EXPECT_EQ(e.m_cause, CArchiveException::badSchema) << c.name;
            }
        }
        // Tries each proper prefix, from the empty stream to one byte short. The superusers stream
        // of 1 + 4 = 5 bytes is cut at 0 to 4. A reader that accepted a prefix would take a
        // truncated file for a whole one.
        for (size_t cut = 0; cut < c.good.size(); ++cut) {
            std::vector<uint8_t> b(c.good.begin(), c.good.begin() + cut);
            CMemStream s(b);
            CArchive ar(s, CArchive::load);
            try {
                c.read(ar);
                ADD_FAILURE() << c.name << " read a stream cut at " << cut;
            } catch (const CArchiveException& e) {
                EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << c.name << " cut at " << cut;
            }
        }
    }
}

class ProfileForms : public ::testing::Test {
protected:
    // The framework builds a new fixture for each test, so each one starts without an ini file,
    // and the directory is removed with the fixture.
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("ZELK.ini")); }
};

TEST_F(ProfileForms, RoundTripWithPasswordsInAnOwnerOnlyFile) {
    S_TRANSPORT_CONNECTION_MODE m;
    m.InetMode = 2;
    m.TransferMode = 2;
    m.Offline = {QStringLiteral("/in"), QStringLiteral("/out"), 0, 0};
    Load(m.Direct, DirectV3().b);
    Load(m.SMTPPOP3, MailV2().b);
    Load(m.MAPI, MapiV2().b);
    m.WEB.Points[QStringLiteral("One")] = {1.5f, QStringLiteral("http://1"), 0, 1};
    m.WEB.Server = QStringLiteral("http://s");
    m.Chat.EnableChatSystem = 1;
    m.Chat.Servers = {{"z", "Z", 1, false}, {"a", "A", 2, false}};
    m.Chat.Accounts["Z"].push_back({});
    m.Chat.Accounts["Z"].back().Game = "G";
    m.Chat.Accounts["Z"].back().Password = "cpw";
    {
        // The profile object ends with this block, before the file is read directly below.
        auto p = CProfile::FromFile(path());
        m.Serialize(*p, QStringLiteral("Transport"), true);
    }
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray ini = f.readAll();
    // This is the mail block's POP3 password. The search minds case, so a key spelled "Password"
    // cannot satisfy it.
    EXPECT_TRUE(ini.contains("pass")) << "passwords are written as they stand";
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    // Masks off the file type bits. 0600 lets the owner read and write and gives group and others
    // nothing, which matters because the passwords are plain text.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto p = CProfile::FromFile(path());
    S_TRANSPORT_CONNECTION_MODE back;
    back.Serialize(*p, QStringLiteral("Transport"), false);
    EXPECT_FALSE(back.DiffersInAnyField(m)) << "servers keep their stored order in the profile";
    // Unlike the archive, the profile does not sort the servers on reading.
    EXPECT_EQ(back.Chat.Servers[0].Server, "z");
    // Accounts are numbered across the chat section from r_0, with the password as a plain value.
    EXPECT_EQ(p->GetString(QStringLiteral("Transport\\Chat\\r_0"), QStringLiteral("Password")), QStringLiteral("cpw"));
}

TEST_F(ProfileForms, MissingValuesTakeTheTableDefaults) {
    auto p = CProfile::FromFile(path());
    S_TRANSPORT_CONNECTION_MODE m;
    // Both fields are set beforehand to show that reading replaces them even though the profile
    // has no such keys: 3128 becomes 1080 and the subject becomes empty.
    m.WEB.ProxyPort = 3128;
    m.SMTPPOP3.Subject = QStringLiteral("keep?");
    m.Serialize(*p, QStringLiteral("Transport"), false);
    EXPECT_EQ(m.WEB.ProxyPort, 1080) << "the profile's default differs from the record's";
    EXPECT_EQ(m.Direct.Port, 3666);
    EXPECT_EQ(m.Direct.Timeout, 3);
    EXPECT_EQ(m.SMTPPOP3.SMTPPort, 25);
    EXPECT_EQ(m.SMTPPOP3.POP3Port, 110);
    EXPECT_TRUE(m.SMTPPOP3.Subject.isEmpty());
    EXPECT_EQ(m.Offline.Tracking, 1);
    EXPECT_EQ(m.Chat.HistoryLimit, 120);
}

TEST_F(ProfileForms, FewerAccessPointsLeaveOldSubsectionsUnread) {
    auto p = CProfile::FromFile(path());
    S_TRANSPORT_WEB five;
    for (int i = 0; i < 5; ++i) five.Points[QStringLiteral("P%1").arg(i)].Server = QStringLiteral("http://%1").arg(i);
    five.Serialize(*p, QStringLiteral("W"), true);
    S_TRANSPORT_WEB two;
    two.Points[QStringLiteral("A")] = {2.0f, QStringLiteral("http://a"), 1, 1};
    two.Points[QStringLiteral("B")];
    // Writes over the first two of five subsections and leaves the others in the file. A reader
    // must go by the stored number of points and not by the subsections it finds.
    two.Serialize(*p, QStringLiteral("W"), true);
    EXPECT_TRUE(p->Contains(QStringLiteral("W\\Srv.4"), QStringLiteral("Name")));
    S_TRANSPORT_WEB back;
    back.Serialize(*p, QStringLiteral("W"), false);
    ASSERT_EQ(back.Points.size(), 2u);
    EXPECT_EQ(back.Points[QStringLiteral("A")], two.Points[QStringLiteral("A")]);

    // A short "ServerState" leaves the rest at their defaults.
    p->WriteString(QStringLiteral("W\\Srv.0"), QStringLiteral("ServerState"), QStringLiteral("1.5"));
    back.Serialize(*p, QStringLiteral("W"), false);
    EXPECT_FLOAT_EQ(back.Points[QStringLiteral("A")].Version, 1.5f);
    EXPECT_EQ(back.Points[QStringLiteral("A")].State, 3);
    EXPECT_EQ(back.Points[QStringLiteral("A")].Default, 0);
}

TEST_F(ProfileForms, AccountsWithoutServerNameAreSkipped) {
    auto p = CProfile::FromFile(path());
    S_TRANSPORT_CHAT chat;
    chat.Accounts["S1"] = {S_CHAT_ACCOUNT{}, S_CHAT_ACCOUNT{}};
    chat.Accounts["S1"].back().Race = "second";
    chat.Serialize(*p, QStringLiteral("C"), true);
    // After this write r_0 no longer yields an account. The reader has to pass over it and go on
    // to r_1, so just the account with race "second" comes back.
    p->WriteString(QStringLiteral("C\\r_0"), QString(), QString());
    S_TRANSPORT_CHAT back;
    back.Serialize(*p, QStringLiteral("C"), false);
    ASSERT_EQ(back.Accounts["S1"].size(), 1u);
    EXPECT_EQ(back.Accounts["S1"].front().Race, "second");

    S_CHAT_SUPERUSERS su;
    su.Users["S1"] = {S_CHAT_RACE_BASE("a", "b", "c")};
    // Two servers, so that a reader that stops after the first one or mixes their lists fails the
    // comparison.
    su.Users["S2"] = {S_CHAT_RACE_BASE("d", "e", "f")};
    su.Serialize(*p, QStringLiteral("SU"), true);
    S_CHAT_SUPERUSERS su2;
    su2.Serialize(*p, QStringLiteral("SU"), false);
    EXPECT_EQ(su2.Users, su.Users);
}

}  // namespace

namespace {

// Ports above 32767 (a signed 16-bit field would cut or wrap them) come back
// whole from both stored forms.
TEST_F(ProfileForms, PortsUpTo65535ComeBackWholeFromBothForms) {
    S_TRANSPORT_CONNECTION_MODE m;
    // Held in a signed 16-bit field, 47666 would come back as -17870 and 65535 as -1; 32768 below
    // is the first value that no longer fits.
    m.Direct.Port = 47666;
    m.Direct.ProxyPort = 65535;
    m.SMTPPOP3.SMTPPort = 40025;
    m.SMTPPOP3.POP3Port = 32768;
    m.WEB.ProxyPort = 50000;
    S_TRANSPORT_CONNECTION_MODE fromArchive;
    Load(fromArchive, Store(m));
    {
        auto p = CProfile::FromFile(path());
        m.Serialize(*p, QStringLiteral("Transport"), true);
    }
    auto p = CProfile::FromFile(path());
    S_TRANSPORT_CONNECTION_MODE fromProfile;
    fromProfile.Serialize(*p, QStringLiteral("Transport"), false);
    // The same expectations run on both results, so a field narrowed in just one of the two forms
    // is caught.
    for (const S_TRANSPORT_CONNECTION_MODE* back : {&fromArchive, &fromProfile}) {
        EXPECT_EQ(back->Direct.Port, 47666);
        EXPECT_EQ(back->Direct.ProxyPort, 65535);
        EXPECT_EQ(back->SMTPPOP3.SMTPPort, 40025);
        EXPECT_EQ(back->SMTPPOP3.POP3Port, 32768);
        EXPECT_EQ(back->WEB.ProxyPort, 50000);
    }
}

}  // namespace
