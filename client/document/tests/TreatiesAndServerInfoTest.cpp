// Treaties (list, life cycle, warnings, their XML file) and the server's
// information message with its schedule.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "DocumentTestSupport.h"
#include "client/document/ServerInfo.h"

namespace {

class TreatiesTest : public ::testing::Test {
protected:
    // The last field of the answer, the server, is empty, so this is a local game. The game name
    // Pact appears in file names as "pact".
    void SetUp() override {
        host.m_NewGameAnswer = S_NEWGAME{0, u"Pact", u"Zorgons", u"pw", u""};
        doc = std::make_unique<CZELKDoc>(host);
        ASSERT_TRUE(doc->OnNewDocument(S_NEWGAME{}));
    }
    // The text holds characters that XML must escape, so the file test also covers escaping. The
    // creation time is fixed and not zero.
    S_TREATY Treaty(int32_t from, int32_t to, int32_t state, const char16_t* race) {
        S_TREATY t;
        t.fromTurn = from;
        t.turn = to;
        t.state = state;
        t.toRace = race;
        t.fromRace = u"Zorgons";
        t.text = u"No attacks <near> & around \"home\"";
        t.created = 1700000000;
        return t;
    }
    QTemporaryDir dir;
    // Declared after the folder and before the document, because each is built from the one above
    // it and must outlive it on destruction.
    CFakeHost host{dir.path()};
    std::unique_ptr<CZELKDoc> doc;
};

TEST_F(TreatiesTest, DigestsIndicesAndLifeCycle) {
    // Add returns the treaty's digest, and the other calls find a treaty by it rather than by its
    // position in the list.
    const uint32_t a = doc->Treaties().Add(Treaty(1, 5, 1, u"Krell"));
    const uint32_t b = doc->Treaties().Add(Treaty(1, 6, 1, u"Orcs"));
    const uint32_t c = doc->Treaties().Add(Treaty(1, 7, 1, u"Elves"));
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    // Taking out the first treaty moves the two behind it, yet their digests must still lead to
    // Orcs and Elves. A second removal finds nothing and says so.
    EXPECT_TRUE(doc->Treaties().Remove(a));
    EXPECT_FALSE(doc->Treaties().Remove(a));
    EXPECT_EQ(doc->Treaties().All().size(), 2u);
    EXPECT_EQ(doc->Treaties().Get(b).toRace, u"Orcs");
    EXPECT_EQ(doc->Treaties().Get(c).toRace, u"Elves");
    // An unknown digest gives a placeholder treaty with digest 0xFFFFFFFF and start turn -1, not a
    // failure.
    EXPECT_EQ(doc->Treaties().Get(a).digest, 0xFFFFFFFFu);
    EXPECT_EQ(doc->Treaties().Get(a).fromTurn, -1);
    doc->Treaties().Sign(b);
    const int64_t signedAt = doc->Treaties().Get(b).signedAt;
    EXPECT_GT(signedAt, 0);
    // Signing takes state 1 to 2 and stamps the time; a repeated call must leave that stamp as it
    // is.
    doc->Treaties().Sign(b);
    EXPECT_EQ(doc->Treaties().Get(b).signedAt, signedAt);
    doc->Treaties().Break(c);  // not signed: nothing
    EXPECT_EQ(doc->Treaties().Get(c).state, 1);
    EXPECT_EQ(doc->Treaties().Get(c).closed, 0);
    EXPECT_EQ(doc->Treaties().Get(b).state, 2);
    EXPECT_EQ(doc->Treaties().Get(b).closed, 0);
    doc->Treaties().Break(b);
    EXPECT_EQ(doc->Treaties().Get(b).state, 3);
    EXPECT_GT(doc->Treaties().Get(b).closed, 0);
    EXPECT_EQ(doc->Treaties().Get(b).signedAt, signedAt);  // breaking stamps only the closing time
    doc->Treaties().Sign(b);                               // a broken treaty is not signed again
    EXPECT_EQ(doc->Treaties().Get(b).state, 3);
    std::vector<int> states;
    // States come back in the order of the digests asked for, not of the list: b is broken (3), a
    // was removed (0) and c is still unsigned (1).
    doc->Treaties().States({b, a, c}, states);
    EXPECT_EQ(states, (std::vector<int>{3, 0, 1}));
}

TEST_F(TreatiesTest, WarningsNearTheEndOfSignedTreaties) {
    // With turn 10 current, Krell's treaty ends now and counts as expired, Orcs' ends at 13 and is
    // announced with 3 turns left, and Elves' at 14 is still too far off. State 1 or a start turn
    // of -1 keeps a treaty out altogether.
    doc->Selection().SetKey(S_GAMEKEY(10, 0, u"Zorgons"));
    doc->Treaties().Add(Treaty(1, 10, 2, u"Krell"));
    doc->Treaties().Add(Treaty(1, 13, 2, u"Orcs"));
    doc->Treaties().Add(Treaty(1, 14, 2, u"Elves"));
    doc->Treaties().Add(Treaty(1, 11, 1, u"Unsigned"));
    doc->Treaties().Add(Treaty(-1, 11, 2, u"NoStart"));
    // Warnings are appended, so a line already in the list must survive in front of them.
    std::list<std::u16string> out{u"earlier"};
    doc->Treaties().Warnings(doc->Selection().Key(), out);
    EXPECT_EQ(out, (std::list<std::u16string>{u"earlier", u"Attention! Time of treaty with Krell race(s) has expired.",
                                              u"After 3 turn(s) the time of treaty with Orcs race(s) will expire."}));
    // A default key names no game turn, so no treaty can be measured against it and nothing is
    // added.
    doc->Selection().SetKey(S_GAMEKEY());
    out.clear();
    doc->Treaties().Warnings(doc->Selection().Key(), out);
    EXPECT_TRUE(out.empty());
}

TEST_F(TreatiesTest, TheTreatiesFileRoundTripsWithTheDocument) {
    // These three exist only in memory; the load below must drop them, since it replaces the list
    // instead of merging into it.
    const uint32_t a = doc->Treaties().Add(Treaty(2, 9, 2, u"Krell"));
    doc->Treaties().Add(Treaty(3, 12, 4, u"Orcs"));
    doc->Treaties().Add(Treaty(3, 12, 0, u"Nobody"));
    const QString misc = dir.filePath("pact.misc/");
    QFile templates(misc + "templates.xml");
    ASSERT_TRUE(templates.open(QIODevice::WriteOnly));
    templates.write("<root><template name=\"greeting\">Hello</template></root>");
    templates.close();
    // Reading picks the templates up; saving writes both files.
    doc->Treaties().Load(doc->Paths().MiscFolder(), [this](const QString& line) { host.WriteLog(line); });
    EXPECT_TRUE(doc->Treaties().All().empty());  // the list is the file's: none yet
    doc->Treaties().Add(Treaty(2, 9, 2, u"Krell"));
    doc->Treaties().Add(Treaty(3, 12, 4, u"Orcs"));
    doc->Treaties().Add(Treaty(3, 12, 0, u"Nobody"));
    ASSERT_TRUE(doc->SaveModified());
    // A copy of the whole list, so that the reopened document can be compared with it field by
    // field, times included.
    const auto saved = doc->Treaties().All();
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_file(QFile::encodeName(misc + "treaties.xml").constData()));
    auto first = xml.child("root").child("treaty");
    // State 2 is written as the word "signed", and the file keeps the list's order, with Krell
    // first.
    EXPECT_STREQ(first.attribute("type").value(), "signed");
    EXPECT_STREQ(first.attribute("to_race").value(), "Krell");
    EXPECT_EQ(std::string(first.attribute("created").value()).size(), 19u);  // MM/dd/yyyy HH:mm:ss
    EXPECT_FALSE(first.next_sibling().next_sibling().attribute("type"));     // state 0 has no type

    CZELKDoc reopened(host);
    ASSERT_TRUE(reopened.OnOpenDocument(dir.filePath("pact.gds")));
    // This also shows that the third treaty, written without a type, reads back as state 0.
    EXPECT_EQ(reopened.Treaties().All(), saved);
    (void)a;
    pugi::xml_document t;
    ASSERT_TRUE(t.load_file(QFile::encodeName(misc + "templates.xml").constData()));
    EXPECT_STREQ(t.child("root").child("template").text().get(), "Hello");
}

TEST_F(TreatiesTest, ADamagedTreatiesFileIsKeptAsideAndNotWrittenOver) {
    const QString misc = dir.filePath("pact.misc/");
    QFile bad(misc + "treaties.xml");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The text breaks off inside a tag, so the XML parser cannot accept it.
    bad.write("<root><treaty digest=\"1\"");
    bad.close();
    doc->Treaties().Load(doc->Paths().MiscFolder(), [this](const QString& line) { host.WriteLog(line); });
    EXPECT_TRUE(doc->Treaties().All().empty());
    // The unreadable file is kept under a second name because the next save writes treaties.xml
    // again; the log line tells which file was affected.
    EXPECT_TRUE(QFile::exists(misc + "treaties.xml.damaged"));
    EXPECT_TRUE(host.Log().join(u'\n').contains(QStringLiteral("treaties.xml")));
    // Saving an empty list writes a root without children.
    doc->Treaties().Save(doc->Paths().MiscFolder(), [this](const QString& line) { host.WriteLog(line); });
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_file(QFile::encodeName(misc + "treaties.xml").constData()));
    EXPECT_FALSE(xml.child("root").first_child());
}

// Returns the path for the parser. The file object closes on return, so the text is on disk before
// the caller reads it; truncating lets one name be used again with a shorter text.
QString WriteInfo(const QTemporaryDir& dir, const char* name, const char* text) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    return f.fileName();
}

TEST(ServerInfo, FileNamesThatHoldAMessage) {
    int a = 0, b = 0;
    // The six digits are two numbers of three: 012 gives 12 and 345 gives 345. Five digits, a
    // letter among them or another ending are refused, and the two output pointers may be left
    // out.
    EXPECT_TRUE(IsServerInfoFileName(QStringLiteral("/x/info012345.prv"), &a, &b));
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 345);
    EXPECT_FALSE(IsServerInfoFileName(QStringLiteral("/x/info01234.prv")));
    EXPECT_FALSE(IsServerInfoFileName(QStringLiteral("/x/info01234x.prv")));
    EXPECT_FALSE(IsServerInfoFileName(QStringLiteral("/x/info012345.txt")));
}

TEST(ServerInfo, ParsesTheMessageAndAppliesItsSchedule) {
    QTemporaryDir dir;
    const QString path = WriteInfo(dir, "info007001.prv",
                                   "header text\r\n"
                                   "*** Schedule ***\r\n"
                                   "On hold to 03/04/2027 10:15\r\n"
                                   "Instant turn generation mode: off\r\n"
                                   "Mon:\tat 14:30\r\n"
                                   "Mon:\tat 14:30/2\r\n"
                                   "Mon:\tat 9:05\r\n"
                                   "Tuesday:\tat 1:00\r\n"
                                   "*** Information ***\r\n"
                                   "Game:\tgalaxy7\r\n"
                                   "Turn:\t12\r\n"
                                   "Current server uptime: 5:06:07\r\n"
                                   "Options list:\r\n"
                                   "\r\n"
                                   "Terraforming version.\r\n"
                                   "Drive limit.\r\n"
                                   "\r\n"
                                   "Race:\tZorgons\r\n");
    S_SERVERINFO info;
    ParseServerInfo(path, info);
    ASSERT_TRUE(info.loaded) << info.error.toStdString();
    EXPECT_FALSE(info.instant);
    // Turn 7 and second number 1 come from the file name info007001, not from the text.
    EXPECT_EQ(info.turn, 7);  // the "Turn:" line without its date changes nothing
    EXPECT_EQ(info.second, 1);
    // 5:06:07 is hours, minutes and seconds: 18000 + 360 + 7 = 18367.
    EXPECT_EQ(info.uptime, 5 * 3600 + 6 * 60 + 7);
    EXPECT_EQ(info.game, u"galaxy7");
    EXPECT_EQ(info.race, u"Zorgons");
    // The blank line after the heading opens the list and the next one closes it; otherwise the
    // race line would become an option.
    EXPECT_EQ(info.options, (QStringList{"Terraforming version.", "Drive limit."}));
    // Index 1 is Monday. Times are minutes of the day, 14 * 60 + 30 = 870 and 9 * 60 + 5 = 545,
    // and the number after the slash is the bound, 0 when there is none. Parsing keeps the file's
    // order.
    EXPECT_EQ(info.schedule[1], (std::vector<S_SERVERTURNTIME>{{870, 0}, {870, 2}, {545, 0}}));
    // Only the short day name is known, so the "Tuesday" line is passed over without failing the
    // message.
    EXPECT_TRUE(info.schedule[2].empty());
    S_SCHEDULE schedule;
    // Old times on a day the server lists and on one it does not, to show that applying replaces
    // the whole week.
    schedule.days[1].push_back({1, 0, false});
    schedule.days[4].push_back({1, 0, false});
    ApplyServerSchedule(schedule, info);
    ASSERT_EQ(schedule.days[1].size(), 3u);
    // Applying sorts by time, so 545 moves to the front; of the two entries at 870 the one with
    // bound 2 ends up last.
    EXPECT_EQ(schedule.days[1][0].minutes, 545);
    EXPECT_TRUE(schedule.days[1][0].valid);
    EXPECT_EQ(schedule.days[1][2].bound, 2);
    // Thursday's old time is gone although the message says nothing about Thursday.
    EXPECT_TRUE(schedule.days[4].empty());
    // The hold date is month first: 03/04 is 4 March.
    EXPECT_EQ(schedule.date.ToLocal(), QDateTime(QDate(2027, 3, 4), QTime(10, 15)));
}

TEST(ServerInfo, BadInputIsRefusedOrIgnored) {
    QTemporaryDir dir;
    // A damaged day line or a name with forbidden characters fails the whole message, while
    // unknown lines and an empty game name are passed over.
    const struct {
        const char* name;
        const char* text;
        bool loaded;
    } cases[] = {
        {"weekday in lower case", "*** Schedule ***\nsun:\tat 1:00\n", false},
        {"game name with a separator", "*** Information ***\nGame:\t../../etc\n", false},
        {"race name with a dot", "*** Information ***\nRace:\tZor.gons\n", false},
        {"unknown lines", "*** Schedule ***\nnothing here\n*** Information ***\nGame:\n", true},
        {"instant on for another word", "*** Schedule ***\nInstant turn generation mode: ON\n", true},
    };
    for (const auto& c : cases) {
        S_SERVERINFO info;
        ParseServerInfo(WriteInfo(dir, "info001001.prv", c.text), info);
        EXPECT_EQ(info.loaded, c.loaded) << c.name;
    }
    S_SERVERINFO info;
    ParseServerInfo(WriteInfo(dir, "info001001.prv", "*** Schedule ***\nInstant turn generation mode: ON\n"), info);
    EXPECT_TRUE(info.instant);
    // A line longer than any real line is refused rather than read without end.
    ParseServerInfo(WriteInfo(dir, "info001001.prv", std::string(10000, 'x').c_str()), info);
    // The same record was loaded successfully just before, so a failed parse must also reset the
    // flag from the earlier one.
    EXPECT_FALSE(info.loaded);
    ParseServerInfo(dir.filePath("missing.prv"), info);
    EXPECT_FALSE(info.loaded);
    EXPECT_FALSE(info.error.isEmpty());
    // An impossible hold date is not applied; no hold line applies the zero date.
    S_SCHEDULE schedule;
    // A real date beforehand makes the two outcomes differ: the impossible date must leave it, the
    // absent hold line must clear it.
    schedule.date = COleDateTime::FromLocal(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    const COleDateTime before = schedule.date;
    // Read month first, 13/01 has no such month; a day-first reading would have accepted it.
    ParseServerInfo(WriteInfo(dir, "info001001.prv", "*** Schedule ***\nOn hold to 13/01/2027 10:15\n"), info);
    ApplyServerSchedule(schedule, info);
    EXPECT_EQ(schedule.date.days, before.days);
    ParseServerInfo(WriteInfo(dir, "info001001.prv", "*** Schedule ***\n"), info);
    ApplyServerSchedule(schedule, info);
    EXPECT_EQ(schedule.date.status, 0);
    EXPECT_EQ(schedule.date.days, 0.0);
}

TEST(Schedule, NextTurnFromTheWeeklyTimes) {
    QTemporaryDir dir;
    CFakeHost host(dir.path());
    CZELKDoc doc(host);
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0));                          // a Monday
    // 0 stands for no known next turn, so callers cannot take it as a time that has just come.
    EXPECT_EQ(doc.GameData().MinutesToNextTurn(doc.Data().GetSchedule(), now), 0u);  // no times at all
    S_SCHEDULE s;
    // Deliberately out of order: at 10:00 the answer must be 11:00, 60 minutes away, not the first
    // entry or the 09:00 already past.
    s.days[1] = {{11 * 60, 0, true}, {9 * 60, 0, true}};  // Monday 09:00 and 11:00
    s.days[3] = {{8 * 60, 50, true}};                     // Wednesday from turn 50 on
    doc.Data().SetSchedule(s);
    EXPECT_EQ(doc.GameData().MinutesToNextTurn(doc.Data().GetSchedule(), now), 60u);
    // At noon both Monday times are past. Wednesday is skipped because turn 50 is not reached, so
    // the next is 09:00 a week later: 10080 - 180 = 9900 minutes.
    EXPECT_EQ(doc.GameData().MinutesToNextTurn(doc.Data().GetSchedule(), QDateTime(QDate(2026, 12, 14), QTime(12, 0))),
              7u * 24 * 60 - 3 * 60);
}

}  // namespace

namespace {

// Closing a server game first asks whether to remove it there, and only a yes leads to the second
// question, about the local files. A local game or a busy bridge asks nothing and sends a plain
// close.
TEST(DocumentClose, OneServerQuestionAndAnExplicitDeletion) {
    const struct {
        const char* name;
        bool onServer, busy;
        std::vector<EAnswer> answers;
        size_t questions;
        const char16_t* request;
        bool deleted;
    } cases[] = {
        {"local game", false, false, {}, 0, u"g close", false},
        {"server game kept there", true, false, {EAnswer::No}, 1, u"g close", false},
        {"removed there, files kept", true, false, {EAnswer::Yes, EAnswer::No}, 2, u"g remove", false},
        {"removed there and here", true, false, {EAnswer::Yes, EAnswer::Yes}, 2, u"g remove", true},
        {"bridge busy", true, true, {}, 0, u"g close", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        CFakeHost host(dir.path());
        // A non-empty last field makes it a server game. Host, folder and document are new for
        // each case, so no answers or requests carry over.
        host.m_NewGameAnswer = S_NEWGAME{0, u"G", u"Zorgons", u"pw", c.onServer ? u"127.0.0.1" : u""};
        CZELKDoc doc(host);
        ASSERT_TRUE(doc.OnNewDocument(S_NEWGAME{}));
        // Only questions asked while closing may count, so those recorded up to here are dropped.
        host.m_Questions.clear();
        host.m_ServerBusy = c.busy;
        host.m_Answers = c.answers;
        doc.OnCloseGame();
        EXPECT_EQ(host.m_Questions.size(), c.questions);
        // Exactly one request goes out in each case, either close or remove, never both.
        ASSERT_EQ(host.m_ServerRequests.size(), 1u);
        EXPECT_EQ(host.m_ServerRequests[0], c.request);
        EXPECT_EQ(host.m_Deleted.size(), c.deleted ? 1u : 0u);
        // Whatever was answered, the last call to the transport closes the game.
        const auto calls = host.m_Transport.Calls();
        EXPECT_EQ(calls.back(), u"CloseGame g");
    }
}

}  // namespace
