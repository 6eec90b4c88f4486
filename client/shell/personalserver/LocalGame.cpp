#include "client/shell/personalserver/LocalGame.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <memory>
#include <mutex>
#include <optional>

#include "client/shell/personalserver/ServerBridge.h"

namespace {

constexpr int kRaces = 3;
constexpr int kPlanetsPerRace = 8;
constexpr int kStartTimeoutMs = 60000;
// Making a game and its first turn takes the server well under this.
constexpr int kMakeTimeoutMs = 180000;

const char* const kRaceNames[kRaces] = {"Pioneers", "Krell", "Zorgons"};

// The turn number of a report file ("Pione012.rep" is turn 12); -1 when the name has none.
int TurnOf(const QString& fileName) {
    const QString base = QFileInfo(fileName).completeBaseName();
    if (base.size() < 4) return -1;
    bool ok = false;
    const int turn = base.right(3).toInt(&ok);
    return ok ? turn : -1;
}

}  // namespace

CLocalGame::CLocalGame(CServerBridge& bridge, QString serverFolder, S_CALLBACKS callbacks)
    : m_Bridge(bridge), m_ServerFolder(std::move(serverFolder)), m_Callbacks(std::move(callbacks)) {}

CLocalGame::~CLocalGame() { Stop(); }

void CLocalGame::Start() {
    if (m_Thread.joinable()) return;
    m_Stop.Reset();
    m_Finished = false;
    m_Thread = std::thread([this] { Run(); });
}

void CLocalGame::Stop() {
    m_Stop.Set();
    if (m_Thread.joinable()) m_Thread.join();
}

std::string CLocalGame::DrawPassword() {
    static const char letters[] = "abcdefghijkmnpqrstuvwxyz23456789";
    std::string out;
    for (int i = 0; i < 10; ++i) out += letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)];
    return out;
}

bool CLocalGame::GamesFolderHasGame(const QString& gamesFolder) {
    return !QDir(gamesFolder).entryList({QStringLiteral("*.gds")}, QDir::Files).isEmpty();
}

KORBAST_HOST::SNewGame CLocalGame::Describe(const KORBAST_HOST::IKorbastHost& host) {
    KORBAST_HOST::SNewGame game;
    // A newcomer's practice game (it may end on its own after turn 50); the
    // size rules answer only for a game with an option text.
    game.options = "N";
    game.planets = std::max(host.GetMinimumPlanets(game.options, kRaces), kPlanetsPerRace * kRaces);
    game.size = host.GetMinimumMapSize(game.options, game.planets, kRaces);
    // The player's race; the others are played by the automated player on this server.
    KORBAST_HOST::SNewGamePlayer player;
    player.name = kRaceNames[0];
    player.password = DrawPassword();
    game.players.push_back(player);
    for (int i = 1; i < kRaces; ++i) game.automated.emplace_back(kRaceNames[i]);
    return game;
}

QString CLocalGame::FreeGameName(const QString& serverFolder) {
    const QDir root(serverFolder);
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? QStringLiteral("Local") : QStringLiteral("Local%1").arg(n);
        if (!root.exists(name.toLower())) return name;
    }
}

QString CLocalGame::FindReport(const QString& serverFolder, const QString& game, const QString& race) {
    const QString folder = QDir(serverFolder).filePath(game.toLower());
    const QString prefix = race.left(5);
    QString best;
    int bestTurn = -1;
    for (QDirIterator it(folder, {QStringLiteral("*.rep")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        // The statistics and the outgoing mail hold copies and other reports.
        const QString relative = QDir(folder).relativeFilePath(path);
        if (relative.startsWith(QLatin1String("statistics/")) || relative.contains(QLatin1String("MailQueue/")))
            continue;
        if (!QFileInfo(path).fileName().startsWith(prefix, Qt::CaseInsensitive)) continue;
        const int turn = TurnOf(path);
        if (turn > bestTurn) {
            bestTurn = turn;
            best = path;
        }
    }
    return best;
}

S_LOCALGAME CLocalGame::Make(KORBAST_HOST::IKorbastHost& host, const QString& serverFolder) {
    KORBAST_HOST::SNewGame game = Describe(host);
    game.name = FreeGameName(serverFolder).toStdString();
    return MakeDescribed(host, serverFolder, std::move(game), 0);
}

S_LOCALGAME CLocalGame::MakeDescribed(KORBAST_HOST::IKorbastHost& host, const QString& serverFolder,
                                      KORBAST_HOST::SNewGame game, int play) {
    S_LOCALGAME result;
    const int races = int(game.players.size() + game.automated.size());
    // The server answers its size rules only for an option text; a regular
    // game (no option letters) is asked with a text that holds none.
    const std::string rules = game.options.empty() ? std::string(" ") : game.options;
    game.planets = std::max(game.planets, host.GetMinimumPlanets(rules, races));
    game.size = std::max(game.size, double(host.GetMinimumMapSize(rules, game.planets, races)));
    result.game = QString::fromStdString(game.name);
    if (play >= 0 && play < races) {
        result.race = QString::fromStdString(game.players[size_t(play)].name);
        result.password =
            QString::fromStdString(game.players[size_t(play)].name + "_" + game.players[size_t(play)].password);
    }
    if (!host.CreateGameDirectly(game)) {
        result.error =
            QStringLiteral("the personal server refused the new game \"%1\" (its log says why)").arg(result.game);
        return result;
    }
    result.made = true;
    result.port = host.DirectPort();
    // A game made here is played from here: it is not held back, and its
    // turn is made as soon as every race has ended its turn (the player with
    // the end-of-turn command, the automated races with their orders).
    host.ToHold(game.name, "");
    for (int day = 0; day < 7; ++day) host.SetSchedulingParameters(game.name, day, "", "", true);
    if (result.race.isEmpty()) return result;  // hosted only: no report to open
    result.report = FindReport(serverFolder, result.game, result.race);
    if (result.report.isEmpty()) {
        // A server that writes no report at the start has one after the first turn.
        int turn = 0;
        if (host.MakeTurn(game.name, turn)) result.report = FindReport(serverFolder, result.game, result.race);
    }
    result.turn = result.report.isEmpty() ? -1 : TurnOf(result.report);
    if (result.report.isEmpty())
        result.error = QStringLiteral("the game \"%1\" was made, but no report of %2 was found under \"%3\"")
                           .arg(result.game, result.race, serverFolder);
    return result;
}

void CLocalGame::Finish(const S_LOCALGAME& result) {
    if (m_Callbacks.done) m_Callbacks.done(result);
    m_Finished = true;
}

void CLocalGame::Run() {
    S_LOCALGAME failed;
    Status(QStringLiteral("Starting the personal server for a local game..."));
    QElapsedTimer waited;
    waited.start();
    while (!m_Bridge.WaitStarted(100)) {
        if (m_Stop.IsSet()) return;
        const QString error = m_Bridge.StartError();
        if (!error.isEmpty() || waited.elapsed() > kStartTimeoutMs) {
            failed.error = QStringLiteral("the personal server did not start: %1")
                               .arg(error.isEmpty() ? QStringLiteral("no answer in time") : error);
            Finish(failed);
            return;
        }
    }

    Status(QStringLiteral("Making a local game on the personal server..."));
    // The work runs on the server's thread; the answer comes back through
    // this shared record, which outlives whichever side ends first.
    struct S_SHARED {
        std::mutex lock;
        std::optional<S_LOCALGAME> result;
        CEvent done = CEvent::ManualReset();
    };
    auto shared = std::make_shared<S_SHARED>();
    m_Bridge.Post([shared, folder = m_ServerFolder](KORBAST_HOST::IKorbastHost& host) {
        S_LOCALGAME made = Make(host, folder);
        std::lock_guard lock(shared->lock);
        shared->result = std::move(made);
        shared->done.Set();
    });
    waited.restart();
    for (;;) {
        const int i = CEvent::WaitForAny({&m_Stop, &shared->done}, 200);
        if (i == 0) return;
        if (i == 1) break;
        if (!m_Bridge.IsRunning() || waited.elapsed() > kMakeTimeoutMs) {
            failed.error = m_Bridge.IsRunning() ? QStringLiteral("the personal server did not make the game in time")
                                                : QStringLiteral("the personal server stopped");
            Finish(failed);
            return;
        }
    }
    S_LOCALGAME result;
    {
        std::lock_guard lock(shared->lock);
        result = *shared->result;
    }
    if (result.error.isEmpty()) Status(QStringLiteral("Opening the local game %1...").arg(result.game));
    Finish(result);
}
