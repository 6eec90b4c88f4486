// Game mail between races through the real server host: race Alpha writes in
// its mail window a private message to Beta (from a template), the same to
// Gamma and a wall; its transport sends them over the direct protocol (the
// first try to a port where no server listens fails, the messages stay in the
// outbox and go out when the transport retries). The host delivers: Beta
// takes its mail from a real POP3 server, Gamma over the direct protocol.
// Beta's client files them (the private one unread in the root, the wall by
// Beta's rule), Beta replies through a real SMTP server, and the reply
// reaches Alpha quoting what Alpha wrote. A race that is not in the game is
// refused before a message is made, and a text longer than the server takes
// at once is refused with the reason instead of being cut, while one of a
// million bytes goes and arrives whole.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <condition_variable>
#include <mutex>
#include <pugixml.hpp>

#include "client/widgets/tests/TestApp.h"
#include "e2e/gameloop/DocumentSide.h"
#include "e2e/mailhost/MailSide.h"
#include "platform/net/tests/RealServers.h"
#include "server/host/KorbastHost.h"
#include "server/manager/GamesManager.h"
#include "server/manager/tests/ManagerTestSupport.h"
#include "transport/channels/Channels.h"
#include "transport/core/Transport.h"

namespace {

namespace fs = std::filesystem;
using namespace KORBAST_HOST;
using Clock = std::chrono::steady_clock;

const QString kGame = QStringLiteral("post");

class Sink : public INotifySink {
public:
    void Notify(uint32_t code, const QByteArray& bytes) override {
        std::lock_guard lock(m_mutex);
        m_items.emplace_back(code, bytes);
    }
    std::vector<std::pair<uint32_t, QByteArray>> Take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_items, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<uint32_t, QByteArray>> m_items;
};

struct Player {
    std::string name, password;
    bool byMail;  // takes its mail by POP3 and sends by SMTP; else the direct protocol
    std::string GamePassword() const { return name + "_" + password; }
    std::string Address() const { return QString::fromStdString(name).toLower().toStdString() + "@post.test"; }
    QTemporaryDir store, games;
    std::unique_ptr<docside::CRaceClient> client;
    std::unique_ptr<mailside::CMailClient> mail;
    int imports = 0;
    Player(std::string n, std::string pw, bool m) : name(std::move(n)), password(std::move(pw)), byMail(m) {}
};

class MailThroughHostTest : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "the POP3 server needs root to switch to its mail user";
        pop3.AddUser("korbast", "hostpw");
        pop3.AddUser("beta", "betapw");
        router = std::make_unique<realservers::MailRouter>(pop3.Folder() / "mail");
        ASSERT_TRUE(router->Start()) << router->Log();
        ASSERT_TRUE(pop3.Start());
        config.root = tmp.Str() + "/root";
        config.chat = false;  // tests running beside this one may hold the chat port
        config.listenPort = static_cast<uint16_t>(realservers::FreePort());
        config.locator = false;
        config.smtp.server = "127.0.0.1";
        config.smtp.port = router->Port();
        config.smtp.from = "korbast@post.test";
        config.smtp.timeoutMs = 5000;
        config.pop3.server = "127.0.0.1";
        config.pop3.port = pop3.Port();
        config.pop3.user = "korbast";
        config.pop3.password = "hostpw";
        config.pop3.intervalSeconds = 1;
        host = std::make_unique<KorbastHost>(config);
        std::string why;
        ASSERT_TRUE(host->Start(why)) << why;
        alpha.reset(new Player("Alpha", "pa", false));
        beta.reset(new Player("Beta", "pb", true));
        gamma.reset(new Player("Gamma", "pc", false));
        SNewGame game;
        game.name = kGame.toStdString();
        game.size = 120;
        game.planets = 15;
        for (Player* p : {alpha.get(), beta.get(), gamma.get()}) {
            game.players.push_back({p->name, p->password, p->Address(), "KOI8", p->byMail ? "ZIP" : ""});
            p->client = std::make_unique<docside::CRaceClient>(p->games.path());
        }
        ASSERT_TRUE(host->CreateGameDirectly(game));
        CTransport::SetRetryIntervalMs(500);
    }
    void TearDown() override {
        for (Player* p : {alpha.get(), beta.get(), gamma.get()})
            if (p) {
                p->mail.reset();
                p->client.reset();
            }
        if (session) CTransport::GetInstance()->Shutdown();
        CTransport::SetRetryIntervalMs(60000);
        if (host) host->Stop();
    }

    docside::SChannel ChannelOf(const Player& p, int directPort = 0) {
        docside::SChannel c;
        if (p.byMail) {
            c.transferMode = 2;
            c.smtpServer = QStringLiteral("127.0.0.1");
            c.smtpPort = router->Port();
            c.from = QString::fromStdString(p.Address());
            c.to = QStringLiteral("korbast@post.test");
            c.pop3Server = QStringLiteral("127.0.0.1");
            c.pop3Port = pop3.Port();
            c.user = QString::fromStdString(p.name).toLower();
            c.password = QStringLiteral("betapw");
            c.deleteMessages = 1;
        } else {
            c.transferMode = 1;
            c.directServer = QStringLiteral("127.0.0.1");
            c.directPort = directPort ? directPort : host->DirectPort();
        }
        return c;
    }

    // The player's client session: its transport up, its game made (the first time) or opened, the mail window on it.
    void Begin(Player& p) {
        sink.Take();
        CTransport* transport = CTransport::GetInstance();
        RegisterTransportChannels();
        transport->Init(&sink, p.store.path());
        session = &p;
        if (QFileInfo::exists(p.client->GamePath(kGame))) {
            ASSERT_TRUE(p.client->Open(kGame)) << p.client->Log().toStdString();
        } else {
            ASSERT_TRUE(p.client->NewGame(kGame, QString::fromStdString(p.name),
                                          QString::fromStdString(p.GamePassword()), ChannelOf(p)));
        }
        p.mail = std::make_unique<mailside::CMailClient>(*p.client->Document());
    }
    void End(Player& p) {
        p.mail.reset();
        p.client->Close();
        CTransport::GetInstance()->Shutdown();
        session = nullptr;
    }

    // Passes on what the transport reports, as the program's notification handler does, until done() or the time is up.
    bool Pump(Player& p, const std::function<bool()>& done, int seconds = 60) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        auto nextCheck = Clock::now();
        while (Clock::now() < deadline) {
            for (auto& [code, bytes] : sink.Take()) {
                if (code == CD_OPEN_FILE) {
                    const QString path = QString::fromUtf8(bytes);
                    QFile f(path);
                    if (f.open(QIODevice::ReadOnly) && f.read(400).contains("Report for")) {
                        p.client->Receive(path);
                        ++p.imports;
                    }
                } else if (code == CD_OPEN_MAIL) {
                    p.mail->Received(bytes);
                    ++received;
                } else if (code == CD_SEND_COMPLETE) {
                    pugi::xml_document d;
                    d.load_buffer(bytes.constData(), size_t(bytes.size()));
                    if (std::string(d.child("root").attribute("type").value()) == "1")
                        p.mail->Sent(QString::fromUtf8(d.child("root").attribute("id").value()));
                } else if (code == CD_SEND_FAILED) {
                    ++failed;
                } else if (code == CD_TRANSPORT_LOG) {
                    log += bytes.toStdString();
                }
            }
            if (done()) return true;
            if (Clock::now() >= nextCheck) {
                CTransport::GetInstance()->CheckNow();
                nextCheck = Clock::now() + std::chrono::seconds(2);
            }
            QTest::qWait(100);
        }
        return done();
    }
    // The report of turn 0 imported into the player's game.
    void TakeReport(Player& p) {
        ASSERT_TRUE(Pump(p, [&] { return p.imports > 0; })) << p.name << " got no report\n" << log;
        ASSERT_TRUE(p.client->WaitForImports(p.imports, 60000)) << p.client->Log().toStdString();
    }
    const mailside::SEntry* Find(Player& p, const std::function<bool(const mailside::SEntry&)>& match) {
        static std::vector<mailside::SEntry> entries;
        entries = p.mail->Entries();
        for (const auto& e : entries)
            if (match(e)) return &e;
        return nullptr;
    }

    managertest::TempFolder tmp;
    realservers::Dovecot pop3;
    std::unique_ptr<realservers::MailRouter> router;
    HostConfig config;
    std::unique_ptr<KorbastHost> host;
    std::unique_ptr<Player> alpha, beta, gamma;
    Player* session = nullptr;
    Sink sink;
    int received = 0, failed = 0;
    std::string log;
};

TEST_F(MailThroughHostTest, PrivateMessagesWallsAndRepliesTravelBetweenRacesThroughTheHost) {
    // Gamma and Beta make their games first, so their rules and reports are in place.
    Begin(*gamma);
    TakeReport(*gamma);
    End(*gamma);

    Begin(*beta);
    beta->mail->FileWallsInto(QStringLiteral("Walls"));
    TakeReport(*beta);
    End(*beta);

    // Alpha composes in its mail window.
    Begin(*alpha);
    TakeReport(*alpha);
    alpha->mail->AddGameTemplate(0, QStringLiteral("Greeting"),
                                 QStringLiteral("Hello %to%, this is %from% of %from_game%.\r\n%line%\r\n"));
    QString why;
    EXPECT_TRUE(alpha->mail->NewPrivate(QStringLiteral("Nobody"), QString(), &why).isEmpty());
    EXPECT_NE(why.indexOf(QStringLiteral("not a race")), -1) << why.toStdString();
    const QString toBeta = alpha->mail->NewPrivate(QStringLiteral("beta"), QStringLiteral("Greeting"));
    ASSERT_FALSE(toBeta.isEmpty());
    EXPECT_TRUE(alpha->mail->Text(toBeta).startsWith(QStringLiteral("Hello Beta, this is Alpha of post.")))
        << alpha->mail->Text(toBeta).toStdString();
    ASSERT_TRUE(alpha->mail->Type(toBeta, QStringLiteral("Shall we share the north?\n")));
    const QString toGamma = alpha->mail->NewPrivate(QStringLiteral("Gamma"), QString());
    ASSERT_TRUE(alpha->mail->Type(toGamma, QStringLiteral("Shall we share the north?\n")));
    const QString wall = alpha->mail->NewWall();
    ASSERT_TRUE(alpha->mail->Type(wall, QStringLiteral("Peace to every race.\n")));
    const QString huge = alpha->mail->NewPrivate(QStringLiteral("Beta"), QString());
    QString longText;
    while (longText.size() <= (1 << 20)) longText += QString(78, u'x') + u'\n';
    ASSERT_TRUE(alpha->mail->Type(huge, longText));
    // A body of a million bytes fits what the server takes at once: it goes, and arrives whole.
    const QString big = alpha->mail->NewPrivate(QStringLiteral("Gamma"), QString());
    QString bigText;
    int bigLines = 0;
    for (; bigText.size() < 1000000; ++bigLines) bigText += QString(77, u'y') + u'\n';
    ASSERT_TRUE(alpha->mail->Type(big, bigText));

    // The first try goes to a port where no server listens: the messages wait in the outbox.
    docside::Configure(kGame, QStringLiteral("Alpha"), QString::fromStdString(alpha->GamePassword()),
                       ChannelOf(*alpha, realservers::FreePort()));
    const mailside::SSent sent = alpha->mail->Send({toBeta, toGamma, wall, huge, big});
    EXPECT_EQ(sent.queued, 4);
    ASSERT_EQ(sent.refused.size(), 1);
    EXPECT_NE(sent.refused[0].indexOf(QStringLiteral("longer than")), -1) << sent.refused[0].toStdString();
    ASSERT_TRUE(Pump(
        *alpha, [&] { return failed > 0; }, 30));
    for (const QString& path : {toBeta, toGamma, wall, big})
        EXPECT_TRUE(Find(*alpha, [&](const mailside::SEntry& e) {
            return alpha->mail->MailFolder() + e.file == path && e.status == "to send";
        })) << path.toStdString();
    EXPECT_TRUE(Find(*alpha, [&](const mailside::SEntry& e) {
        return alpha->mail->MailFolder() + e.file == huge && e.status == "new";
    }));
    // The server is reachable again: the transport's retry takes them out.
    docside::Configure(kGame, QStringLiteral("Alpha"), QString::fromStdString(alpha->GamePassword()),
                       ChannelOf(*alpha));
    ASSERT_TRUE(Pump(*alpha, [&] {
        int n = 0;
        for (const auto& e : alpha->mail->Entries()) n += e.status == "sent";
        return n == 4;
    })) << log;
    End(*alpha);

    // Beta takes its mail from the POP3 server: the private message unread in the root, the wall filed by its rule.
    Begin(*beta);
    const auto betaHas = [&] {
        return Find(*beta, [](const mailside::SEntry& e) { return e.type == "private" && e.fromRace == "Alpha"; }) &&
               Find(*beta, [](const mailside::SEntry& e) { return e.type == "wall" && e.folder == "Walls/"; });
    };
    ASSERT_TRUE(Pump(*beta, betaHas, 90)) << log;
    const mailside::SEntry* fromAlpha =
        Find(*beta, [](const mailside::SEntry& e) { return e.type == "private" && e.fromRace == "Alpha"; });
    ASSERT_TRUE(fromAlpha);
    EXPECT_EQ(fromAlpha->folder, "");
    EXPECT_EQ(fromAlpha->status, "received");
    const QString message = beta->mail->MailFolder() + fromAlpha->file;
    EXPECT_TRUE(beta->mail->Text(message).contains(QStringLiteral("Hello Beta, this is Alpha of post.")));
    EXPECT_TRUE(beta->mail->Text(message).contains(QStringLiteral("Shall we share the north?")));
    QStringList unread;
    EXPECT_TRUE(beta->mail->Rows(QString(), &unread).contains(message));
    EXPECT_TRUE(unread.contains(message));
    const QStringList walls = beta->mail->Rows(QStringLiteral("Walls/"));
    ASSERT_EQ(walls.size(), 1);
    EXPECT_TRUE(beta->mail->Text(walls[0]).contains(QStringLiteral("Peace to every race.")));

    // Beta replies; the reply quotes Alpha and goes to Alpha through the SMTP server.
    const QString reply = beta->mail->Reply(message);
    ASSERT_FALSE(reply.isEmpty());
    EXPECT_TRUE(beta->mail->Text(reply).contains(QStringLiteral(">Shall we share the north?")));
    ASSERT_TRUE(beta->mail->Type(reply, QStringLiteral("Agreed.\n")));
    EXPECT_EQ(beta->mail->Send({reply}).queued, 1);
    ASSERT_TRUE(Pump(*beta, [&] {
        return Find(*beta, [&](const mailside::SEntry& e) { return e.status == "sent"; }) != nullptr;
    })) << log;
    End(*beta);

    // Gamma takes the same private message over the direct protocol, and the long one whole.
    Begin(*gamma);
    const auto fromAlphaToGamma = [&] {
        std::vector<mailside::SEntry> found;
        for (const mailside::SEntry& e : gamma->mail->Entries())
            if (e.type == "private" && e.fromRace == "Alpha") found.push_back(e);
        return found;
    };
    ASSERT_TRUE(Pump(*gamma, [&] { return fromAlphaToGamma().size() == 2; })) << log;
    int wholeBodies = 0;
    for (const mailside::SEntry& e : fromAlphaToGamma()) {
        const QString text = gamma->mail->Text(gamma->mail->MailFolder() + e.folder + e.file);
        if (text.contains(QStringLiteral("Shall we share the north?"))) continue;
        EXPECT_EQ(text.count(QString(77, u'y')), bigLines);
        ++wholeBodies;
    }
    EXPECT_EQ(wholeBodies, 1);
    End(*gamma);

    // Alpha reads the reply: the thread is kept.
    Begin(*alpha);
    const auto replyArrived = [&] {
        return Find(*alpha, [](const mailside::SEntry& e) { return e.type == "private" && e.fromRace == "Beta"; });
    };
    ASSERT_TRUE(Pump(*alpha, replyArrived, 90)) << log;
    const mailside::SEntry* answer = replyArrived();
    const QString answerText = alpha->mail->Text(alpha->mail->MailFolder() + answer->folder + answer->file);
    EXPECT_TRUE(answerText.contains(QStringLiteral(">Shall we share the north?"))) << answerText.toStdString();
    EXPECT_TRUE(answerText.contains(QStringLiteral("Agreed.")));
    End(*alpha);
}

}  // namespace
