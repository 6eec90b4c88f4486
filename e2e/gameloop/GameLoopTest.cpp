// A whole game of four races played over real channels for five turns: the
// server host makes each turn once every race sent its orders; each race's
// client takes its report through the transport (the direct protocol, mail
// through a real SMTP and POP3 server, the offline folder, and the direct
// protocol through a SOCKS5 proxy) and imports it as the program does: the
// report import worker fills the turn database of the race's game document,
// which then shows the turn. Orders are written with the client's own order
// writers from the document's turn, accepted by its order import, and sent by
// the document through the program's document-to-transport link. Each client
// session opens the saved game and closes it again.
//
// The web channel has no counterpart on the server's side (the host serves
// no web access point), so the fourth race uses the direct channel through a
// proxy instead.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "e2e/gameloop/DocumentSide.h"
#include "platform/net/tests/RealServers.h"
#include "server/host/KorbastHost.h"
#include "server/kernel/CriticalSectionGuard.h"
#include "server/manager/GamesManager.h"
#include "server/manager/tests/ManagerTestSupport.h"
#include "transport/channels/Channels.h"
#include "transport/core/Transport.h"

namespace {

namespace fs = std::filesystem;
using namespace KORBAST_HOST;
using Clock = std::chrono::steady_clock;

constexpr int kTurns = 5;
constexpr int kPlanets = 40;
// The server keeps a game made directly under its lower-cased name; clients learn it from the reports.
const QString kGame = QStringLiteral("loop");

class Sink : public INotifySink {
public:
    void Notify(uint32_t code, const QByteArray& bytes) override {
        std::lock_guard lock(m_mutex);
        m_items.emplace_back(code, bytes);
        m_cv.notify_all();
    }
    // Waits until more than `seen` notifications of the code arrived.
    bool WaitFor(uint32_t code, size_t seen, std::chrono::seconds limit) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, limit, [&] { return CountLocked(code) > seen; });
    }
    std::vector<QByteArray> Of(uint32_t code) {
        std::lock_guard lock(m_mutex);
        std::vector<QByteArray> out;
        for (auto& [c, b] : m_items)
            if (c == code) out.push_back(b);
        return out;
    }
    std::string Log() {
        std::lock_guard lock(m_mutex);
        std::string out;
        for (auto& [c, b] : m_items)
            if (c == CD_TRANSPORT_LOG || c == CD_SEND_FAILED) out += b.toStdString();
        return out;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_items.clear();
    }

private:
    size_t CountLocked(uint32_t code) const {
        size_t n = 0;
        for (auto& [c, b] : m_items) n += c == code;
        return n;
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::pair<uint32_t, QByteArray>> m_items;
};

enum class Channel { Direct, Mail, Folder, Proxy };

struct Player {
    std::string name;
    std::string password;  // as given when the game was made
    Channel channel;
    std::string GamePassword() const { return name + "_" + password; }
    std::string Address() const { return QString::fromStdString(name).toLower().toStdString() + "@loop.test"; }

    QTemporaryDir store;  // the transport's storage of this client
    QTemporaryDir games;  // the client's games folder
    QTemporaryDir input, output;
    std::unique_ptr<docside::CRaceClient> client;
    int queued = 0;  // reports handed to the client's import worker
};

// The turn a report's header names ("<race> Report for ... Turn N"), -1 when none.
int ReportTurn(const QByteArray& text) {
    static const QRegularExpression header(QStringLiteral("Report for .* Turn (\\d+)"));
    const auto m = header.match(QString::fromLatin1(text.left(400)));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class GameLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "the POP3 server needs root to switch to its mail user";
        korbastBox = pop3.AddUser("korbast", "hostpw");
        betaBox = pop3.AddUser("beta", "betapw");
        router = std::make_unique<realservers::MailRouter>(pop3.Folder() / "mail");
        ASSERT_TRUE(router->Start()) << router->Log();
        ASSERT_TRUE(pop3.Start());

        config.root = tmp.Str() + "/root";
        config.chat = false;  // tests running beside this one may hold the chat port
        config.listenPort = static_cast<uint16_t>(realservers::FreePort());
        config.locator = false;
        config.smtp.server = "127.0.0.1";
        config.smtp.port = router->Port();
        config.smtp.from = "korbast@loop.test";
        config.smtp.timeoutMs = 5000;
        config.pop3.server = "127.0.0.1";
        config.pop3.port = pop3.Port();
        config.pop3.user = "korbast";
        config.pop3.password = "hostpw";
        config.pop3.intervalSeconds = 1;
        host = std::make_unique<KorbastHost>(config);
        std::string why;
        ASSERT_TRUE(host->Start(why)) << why;

        players.emplace_back(new Player{"Alpha", "pa", Channel::Direct, {}, {}, {}, {}, {}, 0});
        players.emplace_back(new Player{"Beta", "pb", Channel::Mail, {}, {}, {}, {}, {}, 0});
        players.emplace_back(new Player{"Gamma", "pc", Channel::Folder, {}, {}, {}, {}, {}, 0});
        players.emplace_back(new Player{"Delta", "pd", Channel::Proxy, {}, {}, {}, {}, {}, 0});
        SNewGame game;
        game.name = kGame.toStdString();
        game.size = 200;
        game.planets = kPlanets;
        for (auto& p : players) {
            // The client takes reports from mail as attached files, so the mail player has them zipped.
            game.players.push_back(
                {p->name, p->password, p->Address(), "KOI8", p->channel == Channel::Mail ? "ZIP" : ""});
            p->client = std::make_unique<docside::CRaceClient>(p->games.path());
        }
        ASSERT_TRUE(host->CreateGameDirectly(game)) << Log();
        // Turns come only when every race has said it is ready.
        VORLAX_KERNEL::GamesManager& manager = *host->Manager();
        gameId = manager.Table().OpenGame("loop");
        ASSERT_NE(gameId, 0);
        for (int day = 0; day < 7; ++day) manager.Turns().SetSchedulingParameters(gameId, day, "", "", true);
    }
    void TearDown() override {
        for (auto& p : players) p->client.reset();
        CTransport::GetInstance()->Shutdown();
        if (host) host->Stop();
    }

    std::string Log() const { return realservers::ReadAll(fs::path(config.root) / "korbast.log"); }

    int ServerTurn() {
        VORLAX_KERNEL::GamesManager& manager = *host->Manager();
        const VORLAX_KERNEL::SmartPtr<VORLAX_KERNEL::GameSlot> slot = manager.Table().GetGameSlot(gameId);
        if (!slot.IsValid()) return -1;
        VORLAX_KERNEL::CriticalSectionGuard<VORLAX_KERNEL::Game> game(&slot->game);
        return game->Turn;
    }

    // The race's folder on the server: the one holding its reports.
    fs::path RaceFolder(const Player& p) {
        const std::string prefix = QString::fromStdString(p.name.substr(0, 5)).toLower().toStdString();
        for (const auto& folder : fs::directory_iterator(fs::path(config.root) / "loop")) {
            if (!folder.is_directory()) continue;
            for (const auto& f : fs::directory_iterator(folder.path()))
                if (f.path().extension() == ".rep" &&
                    QString::fromStdString(f.path().filename().string()).toLower().startsWith(prefix.c_str()))
                    return folder.path();
        }
        return {};
    }

    // The race's connection settings as the game document keeps them.
    docside::SChannel ChannelOf(const Player& p) {
        docside::SChannel c;
        switch (p.channel) {
            case Channel::Direct:
            case Channel::Proxy:
                c.transferMode = 1;
                c.directServer = QStringLiteral("127.0.0.1");
                c.directPort = host->DirectPort();
                if (p.channel == Channel::Proxy) {
                    c.proxyMode = 2;
                    c.proxyServer = QStringLiteral("127.0.0.1");
                    c.proxyPort = proxy.port;
                    c.proxyUser = QStringLiteral("u");
                    c.proxyPassword = QStringLiteral("secret");
                }
                break;
            case Channel::Mail:
                c.transferMode = 2;
                c.smtpServer = QStringLiteral("127.0.0.1");
                c.smtpPort = router->Port();
                c.from = QString::fromStdString(p.Address());
                c.to = QStringLiteral("korbast@loop.test");
                c.pop3Server = QStringLiteral("127.0.0.1");
                c.pop3Port = pop3.Port();
                c.user = QStringLiteral("beta");
                c.password = QStringLiteral("betapw");
                c.deleteMessages = 1;
                break;
            case Channel::Folder:
                c.transferMode = 0;
                c.input = p.input.path();
                c.output = p.output.path();
                break;
        }
        return c;
    }

    // The player's client takes what the transport brings until the
    // report of the turn is among it; returns that report's path.
    QString Receive(Player& p, int turn) {
        if (p.channel == Channel::Folder) {
            // The player carries the report from the server to the client's input folder by hand.
            const fs::path folder = RaceFolder(p);
            char name[16];
            std::snprintf(name, sizeof name, "%03d.rep", turn);
            for (const auto& f : fs::directory_iterator(folder)) {
                const std::string file = f.path().filename().string();
                if (file.size() > 7 && file.substr(file.size() - 7) == name)
                    fs::copy_file(f.path(), fs::path(p.input.path().toStdString()) / file,
                                  fs::copy_options::overwrite_existing);
            }
        }
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        size_t seen = 0;
        QString found;
        while (found.isEmpty() && Clock::now() < deadline) {
            transport->CheckNow();
            sink.WaitFor(CD_OPEN_FILE, seen, std::chrono::seconds(2));
            const auto files = sink.Of(CD_OPEN_FILE);
            for (; seen < files.size(); ++seen) {
                const QString path = QString::fromUtf8(files[seen]);
                const QByteArray text = ReadBytes(path);
                const int t = ReportTurn(text);
                if (t < 0) continue;
                // What the notification receiver does with a received file.
                p.client->Receive(path);
                ++p.queued;
                if (t == turn) found = path;
            }
        }
        EXPECT_TRUE(p.client->WaitForImports(p.queued, 60000)) << p.name << ": the import worker did not finish\n"
                                                               << p.client->Log().toStdString();
        return found;
    }

    // What the race's game document shows once its client imported the turn.
    void CheckShown(const Player& p, int turn) {
        const docside::SShown shown = p.client->Shown();
        EXPECT_EQ(shown.turn, turn) << p.name;
        EXPECT_EQ(shown.revision, 0) << p.name;
        EXPECT_EQ(shown.race, QString::fromStdString(p.name));
        EXPECT_EQ(shown.races, int(players.size())) << p.name << " turn " << turn;
        // Every planet of the galaxy is a row: the race sees them all, named or not.
        EXPECT_EQ(shown.planets, kPlanets) << p.name << " turn " << turn;
        // The ships ordered in a turn fly in the next turn's groups.
        if (turn > 0) {
            EXPECT_GT(shown.groups, 0) << p.name << " turn " << turn;
        }
    }

    // Orders written from the document's turn by the client's writers, every
    // line accepted by its order import, sent by the document.
    void Send(Player& p, int turn) {
        QString error;
        const QString orders = p.client->WriteOrders(QStringLiteral("Scout%1").arg(turn), error);
        ASSERT_FALSE(orders.isEmpty()) << p.name << " turn " << turn << ": " << error.toStdString();
        const size_t before = sink.Of(CD_SEND_COMPLETE).size();
        ASSERT_TRUE(p.client->SendOrders()) << p.client->Log().toStdString();
        ASSERT_TRUE(sink.WaitFor(CD_SEND_COMPLETE, before, std::chrono::seconds(30))) << sink.Log();
        if (p.channel == Channel::Folder) {
            // ...and carries the orders file back to the server's drop folder.
            const fs::path drop = fs::path(config.root) / "input";
            for (const auto& f : fs::directory_iterator(p.output.path().toStdString())) {
                fs::copy_file(f.path(), drop / ("gamma-" + f.path().filename().string() + ".tmp"));
                fs::rename(drop / ("gamma-" + f.path().filename().string() + ".tmp"),
                           drop / ("gamma-" + f.path().filename().string()));
                fs::remove(f.path());
            }
        }
    }

    // One client session: the transport brought up for the player, the
    // game opened (made with its settings the first time), the report of the
    // turn taken and imported, orders sent when asked, the game closed.
    void Play(Player& p, int turn, bool sendOrders) {
        sink.Clear();
        transport = CTransport::GetInstance();
        RegisterTransportChannels();
        transport->Init(&sink, p.store.path());
        if (QFileInfo::exists(p.client->GamePath(kGame))) {
            ASSERT_TRUE(p.client->Open(kGame)) << p.client->Log().toStdString();
        } else {
            ASSERT_TRUE(p.client->NewGame(kGame, QString::fromStdString(p.name),
                                          QString::fromStdString(p.GamePassword()), ChannelOf(p)))
                << p.client->Log().toStdString();
        }
        const QString report = Receive(p, turn);
        ASSERT_FALSE(report.isEmpty()) << p.name << " got no report of turn " << turn << "\n"
                                       << sink.Log() << "\n"
                                       << Log();
        CheckShown(p, turn);
        if (sendOrders) Send(p, turn);
        p.client->Close();
        for (const QByteArray& path : sink.Of(CD_OPEN_FILE)) QFile::remove(QString::fromUtf8(path));
        transport->Shutdown();
    }

    bool WaitForServerTurn(int turn) {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            if (ServerTurn() >= turn) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Every verdict of every listing the server wrote for the race's orders of the turn.
    std::vector<std::string> Verdicts(const Player& p, int turn) {
        std::vector<std::string> out;
        char tail[16];
        std::snprintf(tail, sizeof tail, "%03d", turn);
        const std::string prefix = p.name.substr(0, 3) + tail;
        for (const auto& f : fs::directory_iterator(RaceFolder(p))) {
            const std::string name = f.path().filename().string();
            if (f.path().extension() != ".irp" || name.rfind(prefix, 0) != 0) continue;
            std::istringstream in(realservers::ReadAll(f.path()));
            std::string line;
            bool inOrders = false;
            while (std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.rfind("> ", 0) == 0) {
                    inOrders = line.size() > 2 && line[2] != '#';
                    continue;
                }
                if (inOrders && !line.empty()) out.push_back(line);
                inOrders = false;
            }
        }
        return out;
    }

    managertest::TempFolder tmp;
    realservers::Dovecot pop3;
    fs::path korbastBox, betaBox;
    std::unique_ptr<realservers::MailRouter> router;
    realservers::Microsocks proxy{"u", "secret"};
    HostConfig config;
    std::unique_ptr<KorbastHost> host;
    int32_t gameId = 0;
    std::vector<std::unique_ptr<Player>> players;
    Sink sink;
    CTransport* transport = nullptr;
};

TEST_F(GameLoopTest, FourRacesPlayFiveTurnsOverTheirChannelsAndNothingIsLost) {
    for (int turn = 0; turn < kTurns; ++turn) {
        for (auto& p : players) {
            Play(*p, turn, true);
            if (HasFatalFailure()) return;
        }
        ASSERT_TRUE(WaitForServerTurn(turn + 1)) << "turn " << turn + 1 << " was not made\n" << Log();
        for (auto& p : players) {
            const std::vector<std::string> verdicts = Verdicts(*p, turn);
            EXPECT_FALSE(verdicts.empty()) << p->name << " has no listing of turn " << turn;
            for (const std::string& v : verdicts)
                EXPECT_NE(v.find(" - OK"), std::string::npos) << p->name << " turn " << turn << ": " << v;
        }
    }
    for (auto& p : players) Play(*p, kTurns, false);

    for (auto& p : players) {
        std::map<int, int> once;
        for (int t = 0; t <= kTurns; ++t) once[t] = 1;
        EXPECT_EQ(p->client->ImportedTurns(), once) << p->name << ": every report of every turn imported once";
        EXPECT_EQ(p->client->DuplicateQuestions(), 0) << p->name;
        int refused = -1;
        std::set<std::pair<int, int>> revisions;
        for (const docside::SKey& k : p->client->StoredKeys(kGame, &refused)) {
            revisions.insert({k.turn, k.revision});
            EXPECT_EQ(k.race, QString::fromStdString(p->name));
        }
        EXPECT_EQ(refused, 0) << p->name;
        EXPECT_EQ(revisions.size(), size_t(kTurns + 1)) << p->name << ": one revision per turn";
        for (const auto& [turn, revision] : revisions) EXPECT_EQ(revision, 0) << p->name << " turn " << turn;
    }
}

}  // namespace

namespace {

// Every field of a game's connection settings that the document sets
// arrives in the transport, and the races the transport knows stay.
TEST(DocumentTransportLinkTest, SettingsCrossFromTheDocumentToTheTransportWhole) {
    QTemporaryDir store;
    Sink sink;
    CTransport* transport = CTransport::GetInstance();
    RegisterTransportChannels();
    transport->Init(&sink, store.path());
    docside::SChannel c;
    c.transferMode = 2;
    c.directServer = QStringLiteral("direct.example");
    c.directPort = 4000;
    c.proxyMode = 2;
    c.proxyServer = QStringLiteral("proxy.example");
    c.proxyPort = 1081;
    c.proxyUser = QStringLiteral("pu");
    c.proxyPassword = QStringLiteral("pp");
    c.smtpServer = QStringLiteral("smtp.example");
    c.smtpPort = 2525;
    c.from = QStringLiteral("me@example.org");
    c.to = QStringLiteral("server@example.org");
    c.pop3Server = QStringLiteral("pop.example");
    c.pop3Port = 1110;
    c.user = QStringLiteral("mailuser");
    c.password = QStringLiteral("mailpw");
    c.deleteMessages = 1;
    c.input = QStringLiteral("/in");
    c.output = QStringLiteral("/out");
    docside::Configure(QStringLiteral("Linked"), QStringLiteral("Zorg"), QStringLiteral("Zorg_pw"), c);
    S_TRANSPORT_CONNECTION_MODE m;
    transport->GetMode(QStringLiteral("Linked"), m);
    transport->Shutdown();
    EXPECT_EQ(m.TransferMode, 2);
    EXPECT_EQ(m.Direct.Server, c.directServer);
    EXPECT_EQ(m.Direct.Port, 4000);
    EXPECT_EQ(m.Direct.ProxyMode, 2);
    EXPECT_EQ(m.Direct.ProxyServer, c.proxyServer);
    EXPECT_EQ(m.Direct.ProxyPort, 1081);
    EXPECT_EQ(m.Direct.ProxyUser, c.proxyUser);
    EXPECT_EQ(m.Direct.ProxyPassword, c.proxyPassword);
    EXPECT_EQ(m.SMTPPOP3.SMTPServer, c.smtpServer);
    EXPECT_EQ(m.SMTPPOP3.SMTPPort, 2525);
    EXPECT_EQ(m.SMTPPOP3.From, c.from);
    EXPECT_EQ(m.SMTPPOP3.To, c.to);
    EXPECT_EQ(m.SMTPPOP3.POP3Server, c.pop3Server);
    EXPECT_EQ(m.SMTPPOP3.POP3Port, 1110);
    EXPECT_EQ(m.SMTPPOP3.User, c.user);
    EXPECT_EQ(m.SMTPPOP3.Password, c.password);
    EXPECT_EQ(m.SMTPPOP3.DeleteMessages, 1);
    EXPECT_EQ(m.Offline.Input, c.input);
    EXPECT_EQ(m.Offline.Output, c.output);
    ASSERT_EQ(m.Races.size(), 1u);
    EXPECT_EQ(m.Races[0].Race, QStringLiteral("Zorg"));
    EXPECT_EQ(m.Races[0].Password, QStringLiteral("Zorg_pw"));
}

}  // namespace
