// A client killed with SIGKILL in the middle of a large report's import, at
// several points of it, then started again with the same report: the game
// opens, the turn is imported once and whole (what the game document shows
// equals what an import never interrupted shows), every turn database passes
// its own checks, and nothing is asked or refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/gameloop/DocumentSide.h"
#include "testsupport/GeneratedReport.h"

namespace {

using Clock = std::chrono::steady_clock;

const QString kGame = QStringLiteral("Bench");
const QString kRace = QStringLiteral("Zorgons");
const QString kPassword = QStringLiteral("zpw");
constexpr int kTurn = 12;
// Status texts the import worker shows: filling the database, then finishing it.
const QString kFilling = QStringLiteral("status 40041");
const QString kFinishing = QStringLiteral("status 40157");

// The client program as a child process whose standard output is read line
// by line; killed by its own pid when the test is done with it.
class Client {
public:
    // hold: where the client holds its import until killed (empty: nowhere).
    Client(const QString& games, const QString& report, const QString& hold = {}) {
        int out[2];
        if (::pipe(out) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            const QByteArray program(IMPORTKILL_CLIENT), g = games.toLocal8Bit(), r = report.toLocal8Bit(),
                                                         game = kGame.toUtf8(), race = kRace.toUtf8(),
                                                         password = kPassword.toUtf8(), h = hold.toUtf8();
            ::execl(program.constData(), program.constData(), g.constData(), game.constData(), race.constData(),
                    password.constData(), r.constData(), hold.isEmpty() ? static_cast<char*>(nullptr) : h.constData(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        m_out = out[0];
    }
    ~Client() {
        Kill();
        if (m_out >= 0) ::close(m_out);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Reads lines until one makes stop() true (returns true) or the program
    // closes its output or the time is up (false).
    bool ReadUntil(const std::function<bool(const QString&)>& stop, std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            for (qsizetype nl; (nl = m_buffer.indexOf('\n')) >= 0;) {
                const QString line = QString::fromUtf8(m_buffer.left(nl));
                m_buffer.remove(0, nl + 1);
                m_lines << line;
                if (stop(line)) return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) return false;
            char chunk[4096];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0) return false;
            m_buffer.append(chunk, n);
        }
    }
    void Kill() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        Wait();
    }
    // The exit status (-1 when killed by a signal).
    int Wait() {
        if (m_pid <= 0) return m_status;
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return m_status;
    }
    const QStringList& Lines() const { return m_lines; }
    QString Output() const { return m_lines.join(u'\n'); }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_status = -1;
    QByteArray m_buffer;
    QStringList m_lines;
};

// Where in the import the client is killed: at the first line for which
// the predicate holds, given the lines seen so far of the fill phase. The
// client holds its import at the same point (`hold`, its own description of
// it), so that the kill finds it there however fast the import is.
struct KillPoint {
    const char* name;
    std::function<bool(const QString& line, int64_t fillTotal)> at;
    QString hold;
};

void PrintTo(const KillPoint& point, std::ostream* os) { *os << point.name; }

// A fill progress step at or after the fraction of the report's sections.
std::function<bool(const QString&, int64_t)> AtFillFraction(double fraction) {
    return [fraction](const QString& line, int64_t total) {
        if (total <= 0 || !line.startsWith(QLatin1String("step "))) return false;
        return line.mid(5).toLongLong() >= int64_t(fraction * double(total));
    };
}

class ImportKillTest : public ::testing::TestWithParam<KillPoint> {
protected:
    static void SetUpTestSuite() {
        s_dir = new QTemporaryDir;
        s_report = s_dir->filePath(QStringLiteral("zorgons012.rep"));
        QFile f(s_report);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Large enough for the import to take a while (about 1 MB, 90 sections).
        const std::string text = benchreport::MakeReport(benchreport::ShapeOfScale(1));
        ASSERT_EQ(f.write(text.data(), qint64(text.size())), qint64(text.size()));
        f.close();
        // The same report imported once, never interrupted.
        const QString games = s_dir->filePath(QStringLiteral("whole"));
        Client client(games, s_report);
        ASSERT_TRUE(
            client.ReadUntil([](const QString& l) { return l == QLatin1String("closed"); }, std::chrono::seconds(300)))
            << client.Output().toStdString();
        ASSERT_EQ(client.Wait(), 0) << client.Output().toStdString();
        docside::CRaceClient reader(games);
        ASSERT_TRUE(reader.Open(kGame)) << reader.Log().toStdString();
        s_whole = reader.Shown();
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    static QTemporaryDir* s_dir;
    static QString s_report;
    static docside::SShown s_whole;
};

QTemporaryDir* ImportKillTest::s_dir = nullptr;
QString ImportKillTest::s_report;
docside::SShown ImportKillTest::s_whole;

TEST_P(ImportKillTest, AClientKilledDuringAnImportImportsAgainCleanly) {
    ASSERT_GT(s_whole.planets, 0);
    ASSERT_GT(s_whole.groups, 0);
    QTemporaryDir games;
    const QString folder = QDir(games.path()).filePath(kGame.toLower());
    {
        Client client(games.path(), s_report, GetParam().hold);
        bool filling = false;
        int64_t total = 0;
        const bool reached = client.ReadUntil(
            [&](const QString& line) {
                if (line == kFilling) filling = true;
                if (filling && line.startsWith(QLatin1String("begin "))) total = line.mid(6).toLongLong();
                return filling && GetParam().at(line, total);
            },
            std::chrono::seconds(120));
        ASSERT_TRUE(reached) << "the import never came to the point\n" << client.Output().toStdString();
        client.Kill();
        ASSERT_EQ(client.Wait(), -1);
        for (const QString& line : client.Lines())
            ASSERT_FALSE(line.startsWith(QLatin1String("complete"))) << "killed too late to test anything";
        ASSERT_TRUE(QDir(folder).exists());
    }
    {
        Client again(games.path(), s_report);
        ASSERT_TRUE(
            again.ReadUntil([](const QString& l) { return l == QLatin1String("closed"); }, std::chrono::seconds(300)))
            << again.Output().toStdString();
        EXPECT_EQ(again.Wait(), 0) << again.Output().toStdString();
        EXPECT_TRUE(again.Lines().contains(QStringLiteral("complete %1/0").arg(kTurn))) << again.Output().toStdString();
        EXPECT_FALSE(again.Output().contains(QLatin1String("duplicate"))) << again.Output().toStdString();
        EXPECT_FALSE(again.Output().contains(QLatin1String("question"))) << again.Output().toStdString();
    }

    // The game opens with the turn whole, once, every database accepted.
    docside::CRaceClient reader(games.path());
    ASSERT_TRUE(reader.Open(kGame)) << reader.Log().toStdString();
    const docside::SShown shown = reader.Shown();
    EXPECT_EQ(shown.turn, kTurn);
    EXPECT_EQ(shown.revision, 0);
    EXPECT_EQ(shown.race, kRace);
    EXPECT_EQ(shown.races, s_whole.races);
    EXPECT_EQ(shown.planets, s_whole.planets);
    EXPECT_EQ(shown.groups, s_whole.groups);
    int refused = -1;
    const std::vector<docside::SKey> keys = reader.StoredKeys(kGame, &refused);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].turn, kTurn);
    EXPECT_EQ(keys[0].revision, 0);
    EXPECT_EQ(refused, 0);
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.importing")}).isEmpty());
    EXPECT_FALSE(reader.Log().contains(QLatin1String("valid DB-file"))) << reader.Log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Points, ImportKillTest,
    ::testing::Values(KillPoint{"WhenTheDatabaseIsMade", [](const QString& l, int64_t) { return l == kFilling; },
                                QStringLiteral("line:") + kFilling},
                      KillPoint{"Early", AtFillFraction(0.0), QStringLiteral("fill:0")},
                      KillPoint{"Middle", AtFillFraction(0.5), QStringLiteral("fill:0.5")},
                      KillPoint{"Late", AtFillFraction(0.9), QStringLiteral("fill:0.9")},
                      KillPoint{"WhileFinishing", [](const QString& l, int64_t) { return l == kFinishing; },
                                QStringLiteral("line:") + kFinishing}),
    [](const ::testing::TestParamInfo<KillPoint>& info) { return std::string(info.param.name); });

}  // namespace
