// The web channel: context and file answers, the packed "direct" content,
// and the receiver's checks against a real nginx access point.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "FakeDirectServer.h"
#include "Helpers.h"
#include "transport/channels/WebContainer.h"
#include "transport/core/FileIntake.h"
#include "transport/core/WebPostForm.h"
#include "transport/core/tests/WebServers.h"

namespace {

using namespace testing_channels;

// Goes through the input once, so an ampersand it has just written is never escaped again: "<"
// becomes "&lt;" and not "&amp;lt;". Quotes are left alone, so the result suits element text but
// not an attribute value.
std::string XmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// A negative size means the real length of plain goes into the header. An explicit one, 0
// included, is written as given, which lets a case declare a length that its blocks do not have.
std::string ReportContent(const std::string& plain, int turn, long size = -1) {
    return "*** Report:Alpha User:Ab Turn:" + std::to_string(turn) +
           " Preparsing:-1 Size:" + std::to_string(size < 0 ? long(plain.size()) : size) + " ***\n" +
           PackedBlocks(plain, 700);
}

// The line breaks around the content become part of the file's text, so a plain text answer of
// "plain words" is expected back as "\nplain words\n". Name and encoding go in unescaped and must
// hold no quotes or markup.
std::string FileAnswer(const std::string& name, const std::string& encoding, const std::string& content) {
    return R"(<root interface="1.0" signature="S"><file name=")" + name + R"(" encoding=")" + encoding + R"(">)" +
           "\n" + XmlEscape(content) + "\n</file></root>";
}

// ---------------------------------------------------------------------------
// File answers

TEST(WebFileAnswer, DirectContentDecodesToThePlainBytes) {
    std::string plain;
    // The bytes start 0, 239, 222. The odd factor alone would run through every byte value and
    // then repeat after 256 bytes; adding i / 13 breaks that repetition.
    for (int i = 0; i < 3000; ++i) plain += char((i * 7919 + i / 13) & 0xFF);
    // The file member is compared only when the outcome is Written. For the other outcomes the
    // loop checks that no path was handed back.
    struct Case {
        const char* name;
        std::string content;
        std::string encoding;
        S_WEB_FILE_ANSWER::Outcome outcome;
        std::string file;
    } cases[] = {
        {"blocks", ReportContent(plain, 4), "direct", S_WEB_FILE_ANSWER::Written, plain},
        {"text before the header", "junk\n" + ReportContent("abc", 4), "direct", S_WEB_FILE_ANSWER::Written, "abc"},
        {"size 0 and no block", ReportContent("", 4), "direct", S_WEB_FILE_ANSWER::Written, ""},
        {"one byte more than the size", ReportContent(plain, 4, 2999), "direct", S_WEB_FILE_ANSWER::Broken, ""},
        {"cut short", ReportContent(plain, 4).substr(0, 600), "direct", S_WEB_FILE_ANSWER::Broken, ""},
        {"no header", PackedBlocks("abc"), "direct", S_WEB_FILE_ANSWER::Broken, ""},
        {"encoding in capitals", ReportContent("abc", 4), "Direct", S_WEB_FILE_ANSWER::Broken, ""},
        {"empty text", "", "text", S_WEB_FILE_ANSWER::Empty, ""},
        {"text", "plain words", "text", S_WEB_FILE_ANSWER::Written, "\nplain words\n"},
    };
    for (const Case& c : cases) {
        S_WEB_FILE_ANSWER a;
        a.Parse(FileAnswer("r", c.encoding, c.content));
        ASSERT_TRUE(a.IsGood()) << c.name;
        // Declared anew in each round, so a path left by an earlier case cannot hide one that was
        // not set.
        QString path;
        // The file in the answer is named "r" but is asked for with a null name; the Written cases
        // show that this still finds it.
        EXPECT_EQ(a.WriteFile(QString(), CDirectBodyDecoder::Report, path), c.outcome) << c.name;
        if (c.outcome == S_WEB_FILE_ANSWER::Written) {
            EXPECT_EQ(ReadBytes(path).toStdString(), c.file) << c.name;
            QFile::remove(path);
        } else {
            EXPECT_TRUE(path.isEmpty()) << c.name;
        }
    }
}

TEST(WebFileAnswer, LineEndsDoNotMatterAndNamesAreComparedNotQueried) {
    std::string crlf = ReportContent("abc", 1);
    // Inserting the carriage return at i moves the line feed to i + 1, so the search goes on from
    // i + 2. With "a\nb" the feed is found at 1 and ends up at 2, and the next search starts at 3;
    // a smaller step would find the same feed again.
    for (size_t i = 0; (i = crlf.find('\n', i)) != std::string::npos; i += 2) crlf.insert(i, "\r");
    S_WEB_FILE_ANSWER a;
    a.Parse(FileAnswer("r", "direct", crlf));
    QString path;
    ASSERT_EQ(a.WriteFile(QString(), CDirectBodyDecoder::Report, path), S_WEB_FILE_ANSWER::Written);
    EXPECT_EQ(ReadBytes(path), QByteArray("abc"));
    QFile::remove(path);

    S_WEB_FILE_ANSWER m;
    // The second name holds a quote, a bracket and path operators, which would change the meaning
    // of an XPath query if the name were pasted into one. It must be found as a plain string, and
    // must yield "B", not the "A" of the first file.
    m.Parse(R"(<root interface="1.0" signature="S"><file name="a" encoding="text">A</file>)"
            R"(<file name="x&quot;]|//*" encoding="text">B</file></root>)");
    EXPECT_EQ(m.WriteFile(QStringLiteral("x\"]|//*"), CDirectBodyDecoder::Message, path), S_WEB_FILE_ANSWER::Written);
    EXPECT_EQ(ReadBytes(path), QByteArray("B"));
    QFile::remove(path);
    // A name that no file carries gives Broken; the call does not fall back to one of the files
    // that are there.
    EXPECT_EQ(m.WriteFile(QStringLiteral("missing"), CDirectBodyDecoder::Message, path), S_WEB_FILE_ANSWER::Broken);
}

TEST(WebContext, ReadsTheRaceStateAndItsFiles) {
    const std::string full = R"(<root interface="1.0" signature="S">
 <info turn="5" prep="" races="4" planets="30" messages="2" range="3:10"/>
 <files race="Ab" invitation="inv1">
  <results><result file="r1" turn="5" num="1"/></results>
  <hypercasts><hypercast file="h1" turn="5" num="1" race="Cd"/></hypercasts>
  <broadcasts><broadcast file="b1" turn="4" num="2" race="Cd"/></broadcasts>
  <messages><message file="m1" turn="5" num="3" race="Cd" game="Alpha"/></messages>
 </files></root>)";
    CXMLContextParser c(full);
    EXPECT_TRUE(c.IsGood());
    EXPECT_EQ(c.Turn, 5);
    // An empty prep attribute is allowed and reads as -1, which keeps "no prep" apart from prep 0.
    // Leaving the attribute out is an error, as a case below shows.
    EXPECT_EQ(c.Prep, -1);
    EXPECT_EQ(c.RangeFirst, 3);
    EXPECT_EQ(c.RangeLast, 10);
    EXPECT_EQ(c.Invitation, QStringLiteral("inv1"));
    // The names come out grouped by kind, in the order results, hypercasts, broadcasts, messages.
    EXPECT_EQ(c.FileNames(), QStringList({"r1", "h1", "b1", "m1"}));

    struct Case {
        std::string xml;
        bool throws;
        const char* error;
        int rangeLast;
    } cases[] = {
        {std::string(full).replace(full.find("1.0"), 3, "0.9"), false, "Version of interface is invalid", 10},
        {std::string(full).replace(full.find("3:10"), 4, "5"), false, "", 0},
        {std::string(full).replace(full.find(R"(prep="")"), 7, ""), true, "", 0},
        {R"(<root interface="1.0" signature="S"><error>Locked</error><info turn="1"/></root>)", false, "Locked", 0},
        {"<root><files/></root>", true, "", 0},
    };
    for (const Case& k : cases) {
        if (k.throws) {
            EXPECT_THROW(CXMLContextParser{k.xml}, CTransportXmlError) << k.xml;
            continue;
        }
        CXMLContextParser p(k.xml);
        EXPECT_EQ(p.Error, QString::fromLatin1(k.error)) << k.xml;
        EXPECT_EQ(p.RangeLast, k.rangeLast) << k.xml;
    }
}

// ---------------------------------------------------------------------------
// The receiver against nginx

class WebReceiverTest : public ::testing::Test {
protected:
    // The transport is one shared instance, so each test gives it a fresh sink and store
    // directory. The access error counts are reached through static calls and would otherwise
    // carry over from one test to the next.
    void SetUp() override {
        t = CTransport::GetInstance();
        RegisterTransportChannels();
        t->Init(&sink, store.path());
        CWebContainer::ResetAccessErrors();
        AUTO::CWebSession::SetTimeouts(5000, 10000);
    }
    // Each open-file notice carries the path of a file that was written. The tests leave those
    // files on disk, and they are removed here once the transport is shut down.
    void TearDown() override {
        t->Shutdown();
        for (const QByteArray& path : sink.Of(CD_OPEN_FILE)) QFile::remove(QString::fromUtf8(path));
    }
    std::unique_ptr<CWebContainer> Container() {
        S_TRANSPORT_WEB web;
        web.Server = QString::fromStdString(ap.Url());
        S_TRANSPORT_CONNECTION_MODE mode;
        mode.TransferMode = 4;
        // The percent sign in the password shows whether form values are encoded: the requests
        // must carry it as p%25w.
        mode.Races = {S_TRANSPORT_RACE_INFORMATION(QStringLiteral("Ab"), QStringLiteral("p%w"))};
        return std::make_unique<CWebContainer>(web, QStringLiteral("Alpha"), mode);
    }
    // Builds a context answer for race Ab. An empty prep stands for none, range is written
    // "first:last", and messages is ready-made XML that goes in unescaped.
    static std::string Context(int turn, const char* prep, const char* range, const std::string& messages = "") {
        return R"(<root interface="1.0" signature="S"><info turn=")" + std::to_string(turn) + R"(" prep=")" + prep +
               R"(" races="2" planets="9" messages="0" range=")" + range +
               R"("/><files race="Ab" invitation=""><messages>)" + messages + "</messages></files></root>";
    }
    // Compares the whole request line and returns the bodies in the order they were recorded, so
    // one comparison checks the number, the order and the fields of the requests.
    std::vector<std::string> Bodies(const char* line) {
        std::vector<std::string> out;
        for (const auto& r : ap.Requests())
            if (r.line == line) out.push_back(r.body);
        return out;
    }
    QTemporaryDir store;
    // The transport is handed a pointer to this sink in SetUp, so TearDown has to shut it down
    // before the fixture's members are destroyed.
    Sink sink;
    CTransport* t = nullptr;
    webservers::AccessPoint ap;
};

TEST_F(WebReceiverTest, FetchesContextsAndFilesOnceAndOnlyOnce) {
    ap.Answer("get=context", Context(5, "", "0:6", R"(<message file="m1" turn="5" num="1" race="Cd" game="Alpha"/>)"));
    ap.Answer("get=report", FileAnswer("rep", "direct", ReportContent("the report", 4)));
    ap.Answer("get=message", FileAnswer("m1", "text", "hello"));
    auto index = t->Storage(QStringLiteral("Alpha"));
    // With turns 0 to 3 marked and the range 0:6, turns 4 and 5 are left to fetch; turn 6 must not
    // be asked for.
    for (int turn = 0; turn <= 3; ++turn) index->MarkTurn(QStringLiteral("Ab"), turn);
    auto c = Container();
    c->CheckRaces();
    EXPECT_EQ(Bodies("POST /ap.php?get=context"), std::vector<std::string>{"GAME=Alpha&PASSWORD=p%25w&RACE=Ab"});
    EXPECT_EQ(Bodies("POST /ap.php?get=report"),
              (std::vector<std::string>{"GAME=Alpha&PASSWORD=p%25w&RACE=Ab&TURN=4",
                                        "GAME=Alpha&PASSWORD=p%25w&RACE=Ab&TURN=5"}));
    EXPECT_EQ(Bodies("POST /ap.php?get=message"), std::vector<std::string>{"GAME=Alpha&ID=m1&PASSWORD=p%25w&RACE=Ab"});
    // Both requests get the same report, whose header says turn 4, and still both turns end up
    // marked. The mark follows the turn that was asked for, not the one in the content.
    EXPECT_TRUE(index->IsTurnMarked(QStringLiteral("Ab"), 4));
    EXPECT_TRUE(index->IsTurnMarked(QStringLiteral("Ab"), 5));
    // The message is recorded under the name "Direct" and not under the race.
    EXPECT_TRUE(index->IsMessageMarked(QStringLiteral("Direct"), QStringLiteral("m1")));
    EXPECT_EQ(sink.Count(CD_OPEN_FILE), 2u);
    EXPECT_EQ(sink.Count(CD_OPEN_MAIL), 1u);

    ap.ClearRequests();
    // The second check runs on the same container and index. Both turns and the message are
    // already marked, so no report is asked for and the file count stays at 2.
    c->CheckRaces();
    EXPECT_TRUE(Bodies("POST /ap.php?get=report").empty());
    EXPECT_EQ(Bodies("POST /ap.php?get=message"), std::vector<std::string>{"GAME=Alpha&ID=&PASSWORD=p%25w&RACE=Ab"})
        << "asked with an empty list";
    EXPECT_EQ(sink.Count(CD_OPEN_FILE), 2u);
}

// The player closed the game (and its files went with it) before a check
// asked for earlier runs: nothing of it is fetched and its index is not made again.
TEST_F(WebReceiverTest, AGameClosedBeforeTheCheckIsNeitherFetchedNorItsIndexMadeAgain) {
    // All three answers are in place, so a check that did fetch something would succeed and show
    // up in the counts below.
    ap.Answer("get=context", Context(1, "", "0:2", R"(<message file="m1" turn="1" num="1" race="Cd" game="Alpha"/>)"));
    ap.Answer("get=report", FileAnswer("rep", "direct", ReportContent("the report", 0)));
    ap.Answer("get=message", FileAnswer("m1", "text", "hello"));
    const QString indexFile = QDir(store.path()).filePath(QStringLiteral("Alpha.idx"));
    CTransport::NewGame(QStringLiteral("Alpha"));
    // Proves that NewGame makes the index file; without this, its absence at the end would mean
    // nothing.
    ASSERT_TRUE(QFileInfo::exists(indexFile));
    CTransport::CloseGame(QStringLiteral("Alpha"));
    // The removal has to succeed, which also shows that CloseGame leaves the file itself in place.
    ASSERT_TRUE(QFile::remove(indexFile));
    Container()->CheckRaces();
    EXPECT_TRUE(Bodies("POST /ap.php?get=report").empty());
    EXPECT_TRUE(Bodies("POST /ap.php?get=message").empty());
    EXPECT_EQ(sink.Count(CD_OPEN_FILE), 0u);
    EXPECT_EQ(sink.Count(CD_OPEN_MAIL), 0u);
    EXPECT_FALSE(QFileInfo::exists(indexFile));
}

TEST_F(WebReceiverTest, ATruncatedAnswerIsFetchedAgainLater) {
    ap.Answer("get=context", Context(2, "1", "0:3"));
    const std::string good = FileAnswer("rep", "direct", ReportContent(std::string(5000, 'z'), 0));
    // The answer is cut in half and then closed with its end tags. The XML therefore still parses,
    // and it is the packed content that turns out to be incomplete.
    ap.Answer("get=report", good.substr(0, good.size() / 2) + "\n</file></root>");
    ap.Answer("get=prep", FileAnswer("rep", "text", ""));
    auto index = t->Storage(QStringLiteral("Alpha"));
    auto c = Container();
    c->CheckRaces();
    EXPECT_FALSE(index->IsTurnMarked(QStringLiteral("Ab"), 0)) << "a report that did not decode is not recorded";
    EXPECT_FALSE(index->IsPrepMarked(QStringLiteral("Ab"), 2, 0)) << "a prep without a file is not recorded";
    EXPECT_EQ(Bodies("POST /ap.php?get=report").size(), 1u) << "the scan stops at the broken turn";
    EXPECT_EQ(sink.Count(CD_OPEN_FILE), 0u);

    ap.ClearRequests();
    ap.Answer("get=report", good);
    ap.Answer("get=prep", FileAnswer("p", "text", "prep text"));
    // Nothing was marked by the first check, so the same container asks again. The two prep
    // requests and the reports of turns 0 and 1 make up the four opened files.
    c->CheckRaces();
    EXPECT_TRUE(index->IsTurnMarked(QStringLiteral("Ab"), 0));
    EXPECT_TRUE(index->IsTurnMarked(QStringLiteral("Ab"), 1));
    EXPECT_TRUE(index->IsPrepMarked(QStringLiteral("Ab"), 2, 1));
    EXPECT_EQ(Bodies("POST /ap.php?get=prep").size(), 2u);
    EXPECT_EQ(sink.Count(CD_OPEN_FILE), 4u);
}

// The count is kept per server and game. Here it goes from 1 to 5 without a notice, the sixth
// error raises one and sets it back to 0, the seventh makes it 1, and the good answer clears it
// again.
TEST_F(WebReceiverTest, EverySixthErrorAnswerInARowRaisesOneNotice) {
    ap.Answer("get=context", R"(<root interface="1.0" signature="S"><error>Wrong password</error></root>)");
    auto c = Container();
    for (int i = 0; i < 5; ++i) c->CheckRaces();
    EXPECT_EQ(CWebContainer::AccessErrors(QString::fromStdString(ap.Url()), QStringLiteral("Alpha")), 5);
    EXPECT_EQ(sink.Count(CD_INVALID_CONFIGURATION_ABOUT), 0u);
    c->CheckRaces();
    EXPECT_TRUE(sink.WaitFor(CD_INVALID_CONFIGURATION_ABOUT, 1));
    EXPECT_EQ(CWebContainer::AccessErrors(QString::fromStdString(ap.Url()), QStringLiteral("Alpha")), 0);
    c->CheckRaces();
    ap.Answer("get=context", Context(0, "", "0:0"));
    // A good context is followed by a message request even when its message list is empty, so that
    // request needs an answer too.
    ap.Answer("get=message", FileAnswer("x", "text", ""));
    c->CheckRaces();
    EXPECT_EQ(CWebContainer::AccessErrors(QString::fromStdString(ap.Url()), QStringLiteral("Alpha")), 0)
        << "a good answer clears the count";
    EXPECT_TRUE(sink.WaitForLog("! [S] Wrong password"));
}

// Here the server is set in the transport's configuration and no container is built by the test.
// The check runs on another thread, so the test waits for the notice before it reads the file.
TEST_F(WebReceiverTest, RunsOnItsThreadWhenTheTransportAsksForACheck) {
    ap.Answer("get=context", Context(0, "", "0:1"));
    ap.Answer("get=report", FileAnswer("rep", "direct", ReportContent("turn zero", 0)));
    ap.Answer("get=message", FileAnswer("x", "text", ""));
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.TransferMode = 4;
    mode.WEB.Server = QString::fromStdString(ap.Url());
    mode.Races = {S_TRANSPORT_RACE_INFORMATION(QStringLiteral("Ab"), QStringLiteral("pw"))};
    t->UpdateConfig(QStringLiteral("Alpha"), mode);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t->CheckNow();
    ASSERT_TRUE(sink.WaitFor(CD_OPEN_FILE, 1));
    EXPECT_EQ(ReadBytes(QString::fromUtf8(sink.Of(CD_OPEN_FILE)[0])), QByteArray("turn zero"));
}

}  // namespace

namespace {

using namespace testing_channels;

TEST_F(WebReceiverTest, ChecksGoThroughAnHttpProxyThatWantsCredentials) {
    ap.Answer("get=context", Context(0, "", "0:1"));
    ap.Answer("get=report", FileAnswer("rep", "direct", ReportContent("via proxy", 0)));
    ap.Answer("get=message", FileAnswer("x", "text", ""));
    webservers::TinyProxy proxy("u", "secret");
    // The wrong password goes first. Had that check got through, it would have marked turn 0 and
    // the file count would still be 1, so the request count at the end is needed to tell the two
    // outcomes apart.
    for (const char* password : {"wrong", "secret"}) {
        S_TRANSPORT_WEB web;
        web.Server = QString::fromStdString(ap.Url());
        web.ProxyMode = 2;
        web.ProxyServer = QStringLiteral("127.0.0.1");
        web.ProxyPort = proxy.port;
        web.ProxyUser = QStringLiteral("u");
        web.ProxyPassword = QString::fromLatin1(password);
        S_TRANSPORT_CONNECTION_MODE mode;
        mode.Races = {S_TRANSPORT_RACE_INFORMATION(QStringLiteral("Ab"), QStringLiteral("pw"))};
        CWebContainer c(web, QStringLiteral("Alpha"), mode);
        c.CheckRaces();
    }
    ASSERT_EQ(sink.Of(CD_OPEN_FILE).size(), 1u) << "only the check with the right credentials got through";
    EXPECT_EQ(ReadBytes(QString::fromUtf8(sink.Of(CD_OPEN_FILE)[0])), QByteArray("via proxy"));
    // These are the context, the report and the message request of the second check. The refused
    // one never reached the access point.
    EXPECT_EQ(ap.Requests().size(), 3u);
}

}  // namespace
