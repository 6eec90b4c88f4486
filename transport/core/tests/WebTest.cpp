// The web game interface: form encoding, the answers' envelope and game
// lists, and every request against a real nginx access point, straight and
// through tinyproxy with and without authentication.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <QTemporaryDir>
#include <mutex>
#include <thread>

#include "WebServers.h"
#include "platform/CodePage.h"
#include "transport/core/Transport.h"
#include "transport/core/WebAnswer.h"
#include "transport/core/WebPostForm.h"

namespace {

using AUTO::CWebPostForm;

// Keeps log lines and ignores other notifications. Searching doesn't remove anything, so a test
// can look for several lines in any order.
class LogSink : public INotifySink {
public:
    void Notify(uint32_t code, const QByteArray& bytes) override {
        std::lock_guard lock(m);
        if (code == CD_TRANSPORT_LOG) logs.push_back(QString::fromUtf8(bytes));
    }
    // Looks for a part of a line among those logged since the sink was made, so a match may stem
    // from an earlier step of the same test.
    bool Has(const QString& text) {
        std::lock_guard lock(m);
        for (const QString& l : logs)
            if (l.contains(text)) return true;
        return false;
    }
    std::mutex m;
    std::vector<QString> logs;
};

// ---------------------------------------------------------------------------
// Form encoding

TEST(WebForm, EscapesValuesAsFormEncoding) {
    // Bytes are escaped one by one as lower-case hex, without regard to a character set. A space
    // becomes %20 and a plus sign %2b, because form decoding reads a bare plus as a space. A
    // percent sign is escaped too, so "%41" goes out as "%2541" and arrives as the typed text
    // instead of "A".
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"x y", "x%20y"},
        {"a+b", "a%2bb"},
        {"%41", "%2541"},
        {"!'()*-./:_~", "!'()*-./:_~"},
        {"\n\"#&=?@", "%0a%22%23%26%3d%3f%40"},
        {"\xe0\x7f", "%e0%7f"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CWebPostForm::Encode(c.in), c.out) << c.in;
}

// Narrow fields are sorted by name whatever the order of the calls, and an empty one stays as
// "EMPTY=". Wide fields follow them, so BODY comes last although its name would sort first, and an
// empty one is dropped. The Cyrillic letter goes out as the single Windows-1251 byte e0.
TEST(WebForm, BodyHasNarrowFieldsInNameOrderThenNonEmptyWideFields) {
    CWebPostForm form(S_PROXY_SETTINGS{}, QStringLiteral("http://127.0.0.1/ap"));
    form.SetField("RACE", QStringLiteral("Ab"));
    form.SetField("GAME", QStringLiteral("x y"));
    form.SetField("EMPTY", QString());
    form.SetWideField("NOTHING", QString());
    form.SetWideField("BODY", QStringLiteral("\u0430 100%"));
    EXPECT_EQ(form.Body(), "EMPTY=&GAME=x%20y&RACE=Ab&BODY=%e0%20100%25");
}

TEST(WebForm, OnlyHttpAndHttpsAccessPointsAreTaken) {
    CTransport* t = CTransport::GetInstance();
    QTemporaryDir dir;
    LogSink sink;
    // The transport is started so that the complaint about a bad address has a log to go to.
    t->Init(&sink, dir.path());
    struct Case {
        const char* url;
        bool valid;
    } cases[] = {{"http://a.example/ap.php", true},
                 {"https://a.example/ap", true},
                 {"ftp://a.example/ap", false},
                 {"a.example/ap", false},
                 {"", false}};
    // Addresses with a good scheme are just tested with IsValid(), so nothing is sent over the
    // network. For the others Submit() has to throw.
    for (const Case& c : cases) {
        CWebPostForm form(S_PROXY_SETTINGS{}, QString::fromLatin1(c.url));
        EXPECT_EQ(form.IsValid(), c.valid) << c.url;
        if (!c.valid) {
            EXPECT_THROW(form.Submit(), AUTO::CWebException);
        }
    }
    EXPECT_TRUE(sink.Has(QStringLiteral("! Access point \"ftp://a.example/ap\" is invalid.")));
    t->Shutdown();
}

// An address that already has a query gets the keys joined with "&" in place of their leading "?",
// since a second question mark would not start a new query.
TEST(WebForm, RequestKeysJoinAnExistingQuery) {
    EXPECT_EQ(CWebPostForm::RequestUrl(QStringLiteral("http://h/ap.php"), QStringLiteral("?get=games")),
              QStringLiteral("http://h/ap.php?get=games"));
    EXPECT_EQ(CWebPostForm::RequestUrl(QStringLiteral("http://h/ap.php?id=3"), QStringLiteral("?get=games")),
              QStringLiteral("http://h/ap.php?id=3&get=games"));
}

// A listener that keeps the bytes of one request and answers it.
class RawCapture {
public:
    // Binds to port 0 of the loopback address, so the system picks a free port, which is then read
    // back for the test's URL. Listening starts before the thread does, so a client may connect as
    // soon as the constructor returns.
    explicit RawCapture(std::string answer) : m_answer(std::move(answer)) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
        ::listen(m_fd, 1);
        // Serves a single connection. The lambda holds this, so the object must stay where it is
        // until the thread has ended. A test has to connect once, because accept() blocks until
        // then and joining waits for it.
        m_thread = std::thread([this] {
            const int c = ::accept(m_fd, nullptr, nullptr);
            char buffer[4096];
            for (;;) {
                const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
                // A closed connection or an error ends the reading, and the answer is then sent
                // for whatever has arrived.
                if (n <= 0) break;
                request.append(buffer, size_t(n));
                // The headers may arrive in pieces, so the search runs over the whole text
                // collected so far and not just over the last read.
                const size_t end = request.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                // The header name with its colon and space is 16 characters long, and stoul stops
                // at the carriage return, so "Content-Length: 26" gives 26. The request is
                // complete at the end of the headers plus 4 bytes of blank line plus those 26.
                // Without the header the body counts as empty.
                const size_t at = request.find("Content-Length: ");
                const size_t length = at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
                if (request.size() >= end + 4 + length) break;
            }
            const std::string reply =
                "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(m_answer.size()) + "\r\n\r\n" + m_answer;
            ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(c);
        });
    }
    // Joins only if Take() has not done so, because destroying a joinable std::thread ends the
    // program.
    ~RawCapture() {
        if (m_thread.joinable()) m_thread.join();
        ::close(m_fd);
    }
    // The thread writes request without a lock, so it may be read only after the join. Call this
    // once: joining a second time throws.
    std::string Take() {
        m_thread.join();
        return request;
    }
    uint16_t port = 0;
    std::string request;

private:
    std::string m_answer;
    int m_fd = -1;
    std::thread m_thread;
};

// The raw listener shows the bytes as they are sent, including the protocol version and the order
// of the headers.
TEST(WebForm, APostIsAnHttp10RequestWithExactlyTheFormHeaders) {
    const std::string answer = R"(<root interface="1.0" signature="S"/>)";
    RawCapture capture(answer);
    CWebPostForm form(S_PROXY_SETTINGS{}, QStringLiteral("http://127.0.0.1:%1/ap.php?query=state").arg(capture.port));
    form.SetField("GAME", QStringLiteral("Alpha"));
    form.SetField("PASSWORD", QStringLiteral("100%"));
    EXPECT_EQ(form.Submit(), answer);
    const std::string request = capture.Take();
    // Keeps the blank line in the head, so that the body starts exactly at head.size().
    const std::string head = request.substr(0, request.find("\r\n\r\n") + 4);
    EXPECT_EQ(head.rfind("POST /ap.php?query=state HTTP/1.0\r\n", 0), 0u) << head;
    // The leading line break makes a match start at the beginning of a header line. The length is
    // that of the encoded body: "GAME=Alpha" has 10 characters, "&" one and "PASSWORD=100%25" 15,
    // which makes 26.
    for (const char* header : {"\r\nAccept: text/*\r\n", "\r\nAccept-Language: en-us\r\n",
                               "\r\nContent-type: application/x-www-form-urlencoded\r\n",
                               "\r\nUser-Agent: ZELK-WebTransport\r\n", "\r\nContent-Length: 26\r\n"})
        EXPECT_NE(head.find(header), std::string::npos) << header << " in " << head;
    EXPECT_LT(head.find("Accept: text/*"), head.find("Accept-Language"));
    EXPECT_LT(head.find("Accept-Language"), head.find("Content-type"));
    EXPECT_EQ(request.substr(head.size()), "GAME=Alpha&PASSWORD=100%25");
}

// ---------------------------------------------------------------------------
// Answers

TEST(WebAnswer, StatusAnswerEnvelopeAndStates) {
    // Versions "1" and "1.2" are accepted and 0.9 is refused, yet the state is still read from the
    // refused answer. An error element keeps the signature but hides the games, so Alpha is
    // unknown despite its "Ok". Status words are case-sensitive, and of two elements with one name
    // the later one counts. Text that is not XML is reported as a wrong version with an empty
    // signature.
    struct Case {
        const char* xml;
        const char* error;
        const char* signature;
        int alpha;
    } cases[] = {
        {R"(<root interface="1.0" signature="S"><games><game name="Alpha" status="Waiting"/></games></root>)", "", "S",
         WebWaiting},
        {R"(<root interface="1" signature="S"><games><game name="Alpha" status="Ok"/></games></root>)", "", "S", WebOk},
        {R"(<root interface="1.2" signature="S"><games><game name="Alpha" status="ok"/></games></root>)", "", "S",
         WebUnknown},
        {R"(<root interface="1.0" signature="S"><games><game name="Beta" status="Ok"/></games></root>)", "", "S",
         WebUnknown},
        {R"(<root interface="0.9" signature="S"><games><game name="Alpha" status="Ok"/></games></root>)",
         "Version of interface is invalid", "S", WebOk},
        {R"(<root interface="1.0" signature="S"><error>Closed</error><games><game name="Alpha" status="Ok"/></games></root>)",
         "Closed", "S", WebUnknown},
        {"not xml at all", "Version of interface is invalid", "", WebUnknown},
        {R"(<root interface="1.0" signature="S"><games><game name="Alpha"/><game name="Alpha" status="Signed"/></games></root>)",
         "", "S", WebSigned},
    };
    for (const Case& c : cases) {
        S_WEB_ANSWER a;
        a.Parse(c.xml);
        EXPECT_EQ(a.Error, QString::fromLatin1(c.error)) << c.xml;
        EXPECT_EQ(a.Signature, QString::fromLatin1(c.signature)) << c.xml;
        EXPECT_EQ(a.State(QStringLiteral("Alpha")), c.alpha) << c.xml;
    }
    // With no signature the brackets in the error line stay empty.
    S_WEB_ANSWER none;
    none.Parse("<other/>");
    EXPECT_EQ(none.GetErrorText(), QStringLiteral("! [] Version of interface is invalid\n"));
}

TEST(WebAnswer, StateTexts) {
    // The position in both arrays is the state's code, from 0 for waiting to 4 for signed. The
    // server's words are capitalised, while the texts shown are in lower case.
    const char* texts[] = {"waiting", "ok", "rejected", "unknown", "signed"};
    const char* status[] = {"Waiting", "Ok", "Rejected", "Unknown", "Signed"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(WebStateCode(QString::fromLatin1(status[i])), i);
        EXPECT_EQ(WebStateText(i), QString::fromLatin1(texts[i]));
    }
}

// One list with the odd cases together: a legend with markup in CDATA, "yes" in lower case, a game
// without legend and races, and two games of one name. The first Alpha also has a malformed turn
// number and a date in another format.
const char* kGames = R"(<?xml version="1.0" encoding="UTF-8"?>
<root interface="1.0" signature="Point A">
 <games>
  <game name="Beta" turns="12" players="3" quick_start="Yes" hr="No" private="yes" opened="12/31/2025">
   <legend><![CDATA[<FONT color="red">New</FONT>  A quick game  ]]></legend>
   <races authorized="2"><race name="Ab" accepted="Yes"/><race name="Cd" accepted="yes"/></races>
  </game>
  <game name="Broken" turns="1" players="1" quick_start="No" hr="No" private="No" opened="1/1/2020"/>
  <game name="Alpha" turns=" -3x" players="0" quick_start="No" hr="Yes" private="Yes" opened="2020-01-01">
   <legend>  plain  </legend><races authorized="0"/>
  </game>
  <game name="Alpha" turns="7" players="0" quick_start="No" hr="Yes" private="Yes" opened="2/30/2020">
   <legend>  plain  </legend><races authorized="0"/>
  </game>
 </games>
</root>)";

TEST(WebAnswer, GameListReadsEveryGoodGameAndSkipsABrokenOne) {
    S_WEBGAMES_ANSWER a;
    a.Parse(kGames, QStringLiteral("http://ap"));
    ASSERT_TRUE(a.IsGood()) << a.Error.toStdString();
    // Only "Broken" counts as skipped. The first Alpha, odd values and all, is read and then
    // replaced by the second.
    EXPECT_EQ(a.Skipped, 1);
    std::vector<S_WEBGAME_DESCRIPTION> list;
    a.GetDescriptions(list);
    ASSERT_EQ(list.size(), 2u);
    // The descriptions come sorted by name, so Alpha is first although Beta stands first in the
    // document.
    const S_WEBGAME_DESCRIPTION& alpha = list[0];
    EXPECT_EQ(alpha.Name, QStringLiteral("Alpha"));
    EXPECT_EQ(alpha.Turns, 7) << "the later element of one name wins";
    EXPECT_EQ(alpha.Legend, QStringLiteral("  plain  "));
    EXPECT_FALSE(alpha.Highlighted);
    // mktime() would turn 30 February into 1 March, so the day has to be checked against the month
    // before converting. A date that fails is stored as 0.
    EXPECT_EQ(alpha.Opened, 0) << "30 February is no date";
    EXPECT_TRUE(alpha.Hr);
    EXPECT_EQ(alpha.GetNeed(), QString());
    const S_WEBGAME_DESCRIPTION& beta = list[1];
    // The coloured "New" mark is cut from the legend and turned into the Highlighted flag, and the
    // blanks around the rest go too. Alpha's legend has no such mark and keeps its blanks.
    EXPECT_EQ(beta.Legend, QStringLiteral("A quick game"));
    EXPECT_TRUE(beta.Highlighted);
    EXPECT_TRUE(beta.QuickStart);
    EXPECT_FALSE(beta.Private) << "only \"Yes\" is true";
    // This is the number in the authorized attribute, not a count of accepted races, which would
    // be 1 here.
    EXPECT_EQ(beta.Authorized, 2);
    EXPECT_EQ(beta.Races.at(QStringLiteral("Ab")), 1);
    EXPECT_EQ(beta.Races.at(QStringLiteral("Cd")), 0);
    EXPECT_EQ(beta.Signature, QStringLiteral("Point A"));
    EXPECT_EQ(beta.URL, QStringLiteral("http://ap"));
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so 125 and 11 mean December 2025. The -1 lets
    // mktime() work out daylight saving, which makes the expected value midnight in local time.
    tm.tm_year = 125;
    tm.tm_mon = 11;
    tm.tm_mday = 31;
    tm.tm_isdst = -1;
    EXPECT_EQ(beta.Opened, int64_t(std::mktime(&tm)));
}

TEST(WebAnswer, GameListEnvelopeIsStrict) {
    // An error element wins and leaves the brackets empty even though the answer has a signature.
    // A wrong version keeps the signature. A missing version means that the answer isn't a game
    // list at all, unlike a status answer, which reports a wrong version in that case.
    struct Case {
        const char* xml;
        const char* line;
    } cases[] = {
        {R"(<root interface="1.0" signature="S"><error>Down</error></root>)", "[] Down\n"},
        {R"(<root interface="0.5" signature="S"><games/></root>)", "[S] Version of interface is invalid\n"},
        {R"(<root signature="S"><games/></root>)", "[] The answer is not a game list\n"},
    };
    for (const Case& c : cases) {
        S_WEBGAMES_ANSWER a;
        a.Parse(c.xml, QString());
        EXPECT_FALSE(a.IsGood());
        EXPECT_EQ(a.GetListErrorText(), QString::fromLatin1(c.line)) << c.xml;
    }
}

TEST(WebAnswer, EntitiesFromADocumentTypeAreNeverExpanded) {
    S_WEB_ANSWER a;
    // The signature refers to an entity that names a local file. If the parser loaded it, the
    // signature would contain the "root:" entry of that file.
    a.Parse(R"(<?xml version="1.0"?><!DOCTYPE root [<!ENTITY x SYSTEM "file:///etc/passwd">]>
<root interface="1.0" signature="&x;"><games><game name="Alpha" status="Ok"/></games></root>)");
    EXPECT_FALSE(a.Signature.contains(QStringLiteral("root:")));
}

// ---------------------------------------------------------------------------
// Against a real access point

class WebAccessPointTest : public ::testing::Test {
protected:
    // The access point is a member, so its servers are started before this runs and stopped only
    // after TearDown(). Each test gets its own pair and an empty record of requests.
    void SetUp() override {
        t = CTransport::GetInstance();
        t->Init(&sink, dir.path());
        AUTO::CWebSession::SetTimeouts(5000, 10000);
    }
    void TearDown() override { t->Shutdown(); }
    // Settings with the test's server as their single point, named "A". They are returned by
    // value, so a test can add points or a proxy to its copy.
    S_TRANSPORT_WEB Web() const {
        S_TRANSPORT_WEB w;
        S_WEB_ACCESSPOINT p;
        p.Server = QString::fromStdString(ap.Url());
        p.State = 1;
        p.Default = 1;
        w.Points[QStringLiteral("A")] = p;
        return w;
    }
    // The default password looks like an escape sequence. Sent without escaping its percent sign,
    // it would reach the server as "pAss".
    S_WEBGAME_BASIC Basic(const char* password = "p%41ss") const {
        S_WEBGAME_BASIC b;
        b.Game = QStringLiteral("Alpha");
        b.Race = QStringLiteral("Ab");
        b.Password = QString::fromLatin1(password);
        b.URL = QString::fromStdString(ap.Url());
        return b;
    }
    // Builds a good answer that gives the game Alpha the passed status. Tests vary that word
    // alone.
    static std::string Status(const char* status) {
        return std::string(R"(<root interface="1.0" signature="S"><games><game name="Alpha" status=")") + status +
               R"("/></games></root>)";
    }
    QTemporaryDir dir;
    LogSink sink;
    CTransport* t = nullptr;
    webservers::AccessPoint ap;
};

TEST_F(WebAccessPointTest, JoinStateAndRemoveSendTheirFormsAndReadTheAnswers) {
    ap.Answer("query=join", Status("Waiting"));
    ap.Answer("query=state", Status("Signed"));
    ap.Answer("query=remove", Status("Ok"));
    S_WEBGAME_JOINREQUEST join;
    // Assigns just the base part, so the fields that belong to the join request keep their
    // defaults until they are set below.
    static_cast<S_WEBGAME_BASIC&>(join) = Basic();
    join.Email = QStringLiteral("me@example.org");
    join.Encoding = QStringLiteral("KOI8-R");
    join.AccPass = QStringLiteral("a&b");
    int taken = 0;
    // "Waiting" is the answer that counts as a join, so the callback runs once. The returned 1
    // says that the request was answered.
    EXPECT_EQ(CTransport::JoinToGame(Web(), join, [&](const S_WEBGAME_JOINREQUEST&) { ++taken; }), 1);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(CTransport::CheckWEBRequest(Web(), Basic()), QStringLiteral("signed"));
    EXPECT_EQ(CTransport::RemoveWEBRequest(Web(), Basic()), QStringLiteral("ok"));
    const auto requests = ap.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].line, "POST /ap.php?query=join");
    // The ampersand in the access password goes out as %26, as a bare one would start a new field
    // at the server.
    EXPECT_EQ(requests[0].body,
              "ACCPASS=a%26b&EMAIL=me%40example.org&ENCODING=KOI8-R&GAME=Alpha&PASSWORD=p%2541ss&RACE=Ab");
    EXPECT_EQ(requests[1].line, "POST /ap.php?query=state");
    EXPECT_EQ(requests[1].body, "GAME=Alpha&PASSWORD=p%2541ss&RACE=Ab");
    EXPECT_EQ(requests[2].line, "POST /ap.php?query=remove");
    bool type = false;
    for (const std::string& h : requests[0].headers)
        type = type || h == "Content-type: application/x-www-form-urlencoded";
    EXPECT_TRUE(type);
}

TEST_F(WebAccessPointTest, AnswersThatAreNotASuccessAreNeverTakenForOne) {
    // The same answer is given to three requests that judge it differently. "Ok" confirms a
    // removal but not a join. A missing game or an unknown word reads as "unknown" for the state
    // and as "error" for a removal. An answer with an error element gives empty texts for both.
    struct Case {
        std::string answer;
        const char* state;
        const char* removed;
        bool joined;
    } cases[] = {
        {Status("Whatever"), "unknown", "error", false},
        {Status("Ok"), "ok", "ok", false},
        {R"(<root interface="1.0" signature="S"><games/></root>)", "unknown", "error", false},
        {R"(<root interface="1.0" signature="S"><error>No such game</error></root>)", "", "", false},
    };
    for (const Case& c : cases) {
        ap.Answer("query=join", c.answer);
        ap.Answer("query=state", c.answer);
        ap.Answer("query=remove", c.answer);
        S_WEBGAME_JOINREQUEST join;
        static_cast<S_WEBGAME_BASIC&>(join) = Basic();
        bool joined = false;
        // The result is 1 even though the join failed, because the access point did answer. The
        // callback is what tells success.
        EXPECT_EQ(CTransport::JoinToGame(Web(), join, [&](const S_WEBGAME_JOINREQUEST&) { joined = true; }), 1);
        EXPECT_EQ(joined, c.joined) << c.answer;
        EXPECT_EQ(CTransport::CheckWEBRequest(Web(), Basic()), QString::fromLatin1(c.state)) << c.answer;
        EXPECT_EQ(CTransport::RemoveWEBRequest(Web(), Basic()), QString::fromLatin1(c.removed)) << c.answer;
    }
    EXPECT_TRUE(sink.Has(QStringLiteral("! Your request to the game \"Alpha\" has been rejected.")));
    EXPECT_TRUE(sink.Has(QStringLiteral("! [S] No such game\n")));
}

TEST_F(WebAccessPointTest, FailedRequestsAreLoggedAndGiveTheFailureValue) {
    // No answer file: the access point answers 404.
    S_WEBGAME_JOINREQUEST join;
    static_cast<S_WEBGAME_BASIC&>(join) = Basic();
    // The result is 0 here because no usable answer came, and the empty callback must not be
    // called.
    EXPECT_EQ(CTransport::JoinToGame(Web(), join, {}), 0);
    EXPECT_EQ(CTransport::CheckWEBRequest(Web(), Basic()), QString());
    EXPECT_TRUE(sink.Has(QStringLiteral("HTTP status 404")));
}

TEST_F(WebAccessPointTest, GameListsComeOnePerAccessPointAndOneDeadPointHidesNoOther) {
    ap.Answer("get=games", kGames);
    S_TRANSPORT_WEB web = Web();
    S_WEB_ACCESSPOINT dead;
    // A port with nobody listening makes the connection fail. In name order the two bad points
    // come ahead of the good ones, so a query that stopped at the first failure would miss A and
    // B.
    dead.Server = QStringLiteral("http://127.0.0.1:%1/ap.php").arg(realservers::FreePort());
    dead.State = 0;
    web.Points[QStringLiteral("0 dead")] = dead;
    S_WEB_ACCESSPOINT invalid = dead;
    invalid.State = 2;
    web.Points[QStringLiteral("1 invalid")] = invalid;
    // B has the same address as A, so one server gets two requests and the callback runs twice,
    // with a separate list for each point.
    web.Points[QStringLiteral("B")] = web.Points[QStringLiteral("A")];
    CEvent stop = CEvent::ManualReset();
    std::vector<std::vector<S_WEBGAME_DESCRIPTION>> calls;
    // The dead point turns the result into 0, although both good lists were delivered.
    EXPECT_EQ(CTransport::QueryGameInfo(web, stop, [&](const auto& list) { calls.push_back(list); }), 0)
        << "one access point could not be asked";
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].size(), 2u);
    EXPECT_EQ(ap.Requests().size(), 2u);
    EXPECT_EQ(ap.Requests()[0].line, "GET /ap.php?get=games");

    // A manual-reset event stays set once it is set. The query then asks nobody, so the request
    // count stays at 2, and it returns 1 because nothing failed.
    stop.Set();
    calls.clear();
    EXPECT_EQ(CTransport::QueryGameInfo(web, stop, [&](const auto& list) { calls.push_back(list); }), 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(ap.Requests().size(), 2u);
}

TEST_F(WebAccessPointTest, UploadsGoOutWithTheInstallationIdAndCountOnlyWhenTaken) {
    S_MSG_OUTPUT item;
    item.Game = QStringLiteral("Alpha");
    item.Race = S_TRANSPORT_RACE_INFORMATION(QStringLiteral("Ab"), QStringLiteral("pw%"), 7);
    item.Text = QStringLiteral("#order Alpha pw%% turn 7\r\nS 1 \u0416 100%\r\n#end\r\n");
    item.Type = S_OUTPUTLINK::Message;
    // For an upload "Ok" means taken. "Waiting" does not, although the request was sent and is
    // recorded like the first.
    ap.Answer("send=data", Status("Ok"));
    EXPECT_TRUE(CTransport::SendWebMessage(Web(), item));
    ap.Answer("send=data", Status("Waiting"));
    EXPECT_FALSE(CTransport::SendWebMessage(Web(), item));
    const auto requests = ap.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The installation id goes along as a narrow field in its sorted place. The text is the wide
    // field at the end, converted to Windows-1251 before it is escaped.
    const std::string body = "GAME=Alpha&ID=" + CWebPostForm::Encode(t->MachineId().toStdString()) +
                             "&PASSWORD=pw%25&RACE=Ab&TURN=7&TYPE=mail&BODY=" +
                             CWebPostForm::Encode(CodePage::FromUtf16(item.Text.toStdU16String(), CodePage::Cp1251));
    EXPECT_EQ(requests[0].body, body);
    // The expected body above is built with the same Encode() function, so these bytes are spelled
    // out by hand: the Cyrillic letter is c6 in Windows-1251, and the line breaks stay CR LF.
    EXPECT_NE(requests[0].body.find("%0d%0aS%201%20%c6%20100%25%0d%0a"), std::string::npos);

    // Settings without an access point leave no address to send to, so the call has to fail and
    // say so in the log.
    S_TRANSPORT_WEB none;
    EXPECT_FALSE(CTransport::SendWebMessage(none, item));
    EXPECT_TRUE(sink.Has(QStringLiteral("! In the game \"Alpha\" URL is invalid or empty.\n")));
}

TEST_F(WebAccessPointTest, TooLargeAnswersAreRefused) {
    // The padding follows a complete, valid answer, so without the limit this would read as "ok".
    // Only the size can make it fail.
    ap.Answer("query=state", Status("Ok") + std::string(4096, ' '));
    AUTO::CWebSession::SetMaxAnswerBytes(1024);
    EXPECT_EQ(CTransport::CheckWEBRequest(Web(), Basic()), QString());
    // The limit is set through a static function and not per session, so it has to be put back to
    // 128 MiB for the tests that follow. The check before it is an EXPECT, which lets the test go
    // on to this line even when it fails.
    AUTO::CWebSession::SetMaxAnswerBytes(uint64_t(128) << 20);
    EXPECT_TRUE(sink.Has(QStringLiteral("too large")));
}

TEST_F(WebAccessPointTest, RequestsGoThroughAnHttpProxyWithAndWithoutAuthentication) {
    ap.Answer("query=state", Status("Ok"));
    // Mode 1 uses the proxy without a login and mode 2 with one. The third case gives a wrong
    // user. The fourth gives the right one in mode 1, which must still fail because that mode does
    // not send it.
    struct Case {
        const char* user;
        int mode;
        const char* givenUser;
        const char* state;
    } cases[] = {
        {nullptr, 1, "", "ok"},
        {"u", 2, "u", "ok"},
        {"u", 2, "x", ""},
        {"u", 1, "u", ""},
    };
    for (const Case& c : cases) {
        // Each case has its own proxy, which is stopped at the end of the round. With a null user
        // it asks for no login and the password goes unused.
        webservers::TinyProxy proxy(c.user, "secret");
        S_TRANSPORT_WEB web = Web();
        web.ProxyMode = c.mode;
        web.ProxyServer = QStringLiteral("127.0.0.1");
        web.ProxyPort = proxy.port;
        web.ProxyUser = QString::fromLatin1(c.givenUser);
        web.ProxyPassword = QStringLiteral("secret");
        EXPECT_EQ(CTransport::CheckWEBRequest(web, Basic()), QString::fromLatin1(c.state))
            << c.mode << " " << c.givenUser;
    }
}

}  // namespace
