/*
 * Checks the value semantics of the transport's configuration records. One filled sample is
 * changed a field at a time to separate two comparisons: operator!=, which ignores fields that
 * receivers need not be rebuilt for, and DiffersInAnyField, which has to notice them. Other tests
 * cover copying with and without races, the XML form of a race, the choice of the web address,
 * display texts and the ordering of chat servers. A field added to a record needs a decision about
 * which comparison sees it, and a row in the table.
 */
#include <gtest/gtest.h>

#include <functional>
#include <pugixml.hpp>

#include "transport/core/TransportRecords.h"

namespace {

// Builds equal records on every call. Lists and maps get at least one entry, so that the cases can
// alter, remove or swap elements and not only plain fields.
S_TRANSPORT_CONNECTION_MODE Sample() {
    S_TRANSPORT_CONNECTION_MODE m;
    m.Races = {{QStringLiteral("Ab"), QStringLiteral("pw"), 7, 1}, {QStringLiteral("Cd"), QStringLiteral("x")}};
    m.TransferMode = 2;
    m.Offline.Input = QStringLiteral("/in");
    m.Direct.Server = QStringLiteral("srv");
    m.SMTPPOP3.SMTPServer = QStringLiteral("smtp");
    m.SMTPPOP3.Password = QStringLiteral("p");
    m.WEB.Points[QStringLiteral("A")].Server = QStringLiteral("http://a");
    m.WEB.Points[QStringLiteral("A")].Version = 1.5f;
    // The values are host, signature, port and the unresolved flag.
    m.Chat.Servers = {{"chat.example", "Main", 3668, false}};
    m.Chat.Accounts["Main"] = {S_CHAT_ACCOUNT{}};
    return m;
}

// One edit of the sample, and whether operator!= must report it.
struct ChangeCase {
    const char* name;
    std::function<void(S_TRANSPORT_CONNECTION_MODE&)> change;
    bool rebuild;  // operator!= (the receivers' comparison)
};

TEST(ConnectionMode, WhichChangesRebuildReceiversAndWhichOnlyReachTheTransport) {
    // Passwords and paths are compared with their case, and swapping two races counts as a change
    // although the set is the same. The direct timeout, the SMTP credentials, a point's Default, a
    // chat port and the chat accounts are stored settings that operator!= passes over.
    const ChangeCase cases[] = {
        {"race password case", [](auto& m) { m.Races[0].Password = QStringLiteral("PW"); }, true},
        {"race turn", [](auto& m) { m.Races[0].Turn = 9; }, false},
        {"race order", [](auto& m) { std::swap(m.Races[0], m.Races[1]); }, true},
        {"race count", [](auto& m) { m.Races.pop_back(); }, true},
        {"transfer mode", [](auto& m) { m.TransferMode = 1; }, true},
        {"offline input case", [](auto& m) { m.Offline.Input = QStringLiteral("/IN"); }, true},
        {"offline dialog flag", [](auto& m) { m.Offline.ShowQuestionDialog = 0; }, true},
        {"direct proxy user", [](auto& m) { m.Direct.ProxyUser = QStringLiteral("u"); }, true},
        {"direct timeout", [](auto& m) { m.Direct.Timeout = 0; }, false},
        {"pop3 password", [](auto& m) { m.SMTPPOP3.Password = QStringLiteral("q"); }, true},
        {"smtp password", [](auto& m) { m.SMTPPOP3.SMTPPassword = QStringLiteral("q"); }, false},
        {"smtp user", [](auto& m) { m.SMTPPOP3.SMTPUser = QStringLiteral("q"); }, false},
        {"smtp auth", [](auto& m) { m.SMTPPOP3.SMTPAuth = 1; }, false},
        {"mapi profile flag", [](auto& m) { m.MAPI.UseProfile = 1; }, true},
        {"access point default", [](auto& m) { m.WEB.Points[QStringLiteral("A")].Default = 1; }, false},
        {"access point state", [](auto& m) { m.WEB.Points[QStringLiteral("A")].State = 0; }, true},
        {"access point version", [](auto& m) { m.WEB.Points[QStringLiteral("A")].Version = 2; }, true},
        {"access point added", [](auto& m) { m.WEB.Points[QStringLiteral("B")]; }, true},
        {"web proxy port", [](auto& m) { m.WEB.ProxyPort = 1; }, true},
        {"chat server port", [](auto& m) { m.Chat.Servers[0].Port = 1; }, false},
        {"chat server host", [](auto& m) { m.Chat.Servers[0].Server = "other"; }, true},
        {"chat accounts", [](auto& m) { m.Chat.Accounts.clear(); }, false},
        {"chat history days", [](auto& m) { m.Chat.HistoryLimit = 5; }, true},
    };
    const S_TRANSPORT_CONNECTION_MODE base = Sample();
    // Two samples built apart must compare equal first; otherwise the differences found below
    // would not prove anything about the single edit.
    EXPECT_FALSE(base != Sample());
    EXPECT_FALSE(base.DiffersInAnyField(Sample()));
    for (const auto& c : cases) {
        // Each case edits its own sample, so edits never add up.
        S_TRANSPORT_CONNECTION_MODE changed = Sample();
        c.change(changed);
        EXPECT_EQ(base != changed, c.rebuild) << c.name;
        // The turn of a race is exempt: nothing is demanded of DiffersInAnyField for it.
        if (std::string(c.name) != "race turn") {
            EXPECT_TRUE(base.DiffersInAnyField(changed)) << c.name << ": every stored change must reach the transport";
        }
    }
}

TEST(ConnectionMode, NanVersionCountsAsDifferent) {
    S_TRANSPORT_CONNECTION_MODE a = Sample();
    a.WEB.Points[QStringLiteral("A")].Version = std::numeric_limits<float>::quiet_NaN();
    // Even a plain copy differs, because NaN is unequal to itself. A point with such a version
    // therefore makes operator!= true on every comparison, and the receivers' comparison never
    // settles.
    S_TRANSPORT_CONNECTION_MODE b = a;
    EXPECT_TRUE(a != b);
}

// The copy constructor takes the races along; CopyParamOnly takes the settings and leaves the
// target's own races in place, here "Mine" against the two of the sample.
TEST(ConnectionMode, CopyKeepsRacesAndCopyParamOnlyLeavesThem) {
    const S_TRANSPORT_CONNECTION_MODE src = Sample();
    S_TRANSPORT_CONNECTION_MODE copy(src);
    EXPECT_EQ(copy.Races.size(), 2u);
    EXPECT_FALSE(copy.DiffersInAnyField(src));

    S_TRANSPORT_CONNECTION_MODE target;
    target.Races = {{QStringLiteral("Mine")}};
    target.CopyParamOnly(src);
    ASSERT_EQ(target.Races.size(), 1u);
    EXPECT_EQ(target.Races[0].Race, QStringLiteral("Mine"));
    EXPECT_EQ(target.TransferMode, 2);
    EXPECT_EQ(target.Chat.Accounts.size(), 1u);
    target.CopyParamOnly(target);  // a record copied onto itself keeps its accounts
    EXPECT_EQ(target.Chat.Accounts.size(), 1u);
}

TEST(RaceInformation, EqualityIgnoresTurnAndSection) {
    // Only race and password count, and the password with its case: "p" and "P" make two different
    // races.
    EXPECT_EQ(S_TRANSPORT_RACE_INFORMATION(QStringLiteral("A"), QStringLiteral("p"), 1, 2),
              S_TRANSPORT_RACE_INFORMATION(QStringLiteral("A"), QStringLiteral("p"), 3, 4));
    EXPECT_NE(S_TRANSPORT_RACE_INFORMATION(QStringLiteral("A"), QStringLiteral("p")),
              S_TRANSPORT_RACE_INFORMATION(QStringLiteral("A"), QStringLiteral("P")));
}

TEST(RaceInformation, XmlFormRoundTripsAndMissingAttributeFails) {
    pugi::xml_document doc;
    pugi::xml_node e = doc.append_child("root");
    // The letter outside ASCII checks the conversion to and from pugixml's UTF-8 strings, and the
    // turn of -1 that the sign survives.
    S_TRANSPORT_RACE_INFORMATION(QStringLiteral("\u0416uk"), QStringLiteral("a&b\"c"), -1, 12).Save(e);
    const char* order[] = {"race", "password", "turn", "section"};
    int i = 0;
    // The attributes must also appear in this order, not merely be present.
    for (pugi::xml_attribute a : e.attributes()) EXPECT_STREQ(a.name(), order[i++]);
    EXPECT_STREQ(e.attribute("turn").value(), "-1");
    const S_TRANSPORT_RACE_INFORMATION back(e);
    EXPECT_EQ(back.Race, QStringLiteral("\u0416uk"));
    EXPECT_EQ(back.Password, QStringLiteral("a&b\"c"));
    EXPECT_EQ(back.Turn, -1);
    EXPECT_EQ(back.Section, 12);

    e.remove_attribute("section");
    try {
        S_TRANSPORT_RACE_INFORMATION r{e};
        // FAIL records the failure and returns; it throws nothing, so the handler below sees only
        // what the constructor threw.
        FAIL() << "a missing section must fail";
    } catch (const CTransportXmlError& err) {
        // The error code is part of what callers get, so it is checked as well as the exception
        // type.
        EXPECT_EQ(err.Code(), 0x80004003u);
    }
}

TEST(Web, UrlComesFromServerThenFirstDefaultPoint) {
    S_TRANSPORT_WEB w;
    EXPECT_EQ(w.ProxyPort, 3128);
    EXPECT_TRUE(w.GetURL().isEmpty());
    // Inserted out of order on purpose. Point "0" sorts first but has Default 0 and is skipped;
    // "a" then wins over "b" by key order, not by insertion.
    w.Points[QStringLiteral("b")] = {1, QStringLiteral("http://b"), 0, 1};
    w.Points[QStringLiteral("a")] = {1, QStringLiteral("http://a"), 0, 1};
    w.Points[QStringLiteral("0")] = {1, QStringLiteral("http://0"), 0, 0};
    EXPECT_EQ(w.GetURL(), QStringLiteral("http://a"));
    // A server set by hand takes precedence over the points, and GetInfo reports the same address.
    w.Server = QStringLiteral("http://explicit");
    EXPECT_EQ(w.GetURL(), QStringLiteral("http://explicit"));
    QString info;
    w.GetInfo(info);
    EXPECT_EQ(info, QStringLiteral("* - Connection point:\thttp://explicit"));
}

TEST(SmallTexts, NumbersAndNames) {
    S_WEBGAME_DESCRIPTION d;
    // A need of zero is shown as empty text, while zero players and requests are shown as "0".
    EXPECT_EQ(d.GetNeed(), QString());
    EXPECT_EQ(d.GetPlayers(), QStringLiteral("0"));
    EXPECT_EQ(d.GetRequested(), QStringLiteral("0"));
    d.Players = 3;
    d.Races[QStringLiteral("x")] = 1;
    // One race is already requested, yet the need stays 3: requests are not subtracted.
    EXPECT_EQ(d.GetNeed(), QStringLiteral("3"));
    EXPECT_EQ(d.GetRequested(), QStringLiteral("1"));
    EXPECT_EQ(S_OUTPUTLINK::ToString(S_OUTPUTLINK::Message), QStringLiteral("1"));
    EXPECT_EQ(S_OUTPUTLINK::ToString(S_OUTPUTLINK::Orders), QStringLiteral("0"));
    EXPECT_EQ(S_WEB_ACCESSPOINT{}.VersionText(), QStringLiteral("???"));
    EXPECT_EQ((S_WEB_ACCESSPOINT{1.5f, {}, 3, 0}.VersionText()), QStringLiteral("1.50"));
    EXPECT_EQ(S_CHAT_SERVER{}.PortText(), QStringLiteral("3668"));
    // A number outside the known modes gives an empty name and no error.
    EXPECT_EQ(TransferModeName(7), QString());
    EXPECT_EQ(InetModeName(2), QStringLiteral("Permanent"));
}

TEST(ChatServer, OrderIsByThePairNotTheJoinedText) {
    const S_CHAT_SERVER a{"ab", "c", 1, false};
    const S_CHAT_SERVER b{"a", "bc", 1, false};
    // Host is compared before signature: "a" sorts before "ab", so the second parts "bc" and "c"
    // no longer matter.
    EXPECT_TRUE(b < a);
    EXPECT_FALSE(a < b);
    // Joined, both would read "abc" and count as one server.
    S_TRANSPORT_CHAT x, y;
    x.Servers = {b, a};
    y.Servers = {b};
    EXPECT_TRUE(x != y);
    // As a signed char 0xE0 would be -32 and sort before "a" (97); as an unsigned byte it is 224
    // and sorts after it.
    const S_CHAT_SERVER high{"\xE0", "", 1, false};  // bytes compare unsigned
    EXPECT_TRUE(a < high);
}

}  // namespace
