// A player joins a game on someone else's server host, a korbast host run
// here on loopback, and plays it only through the program's windows: the
// report of turn 0, received from the game's master, is opened with File
// Open; the game's connection, its race password and the program's
// connection type are set on the Options pages; orders are typed into the
// order editor and sent. The next turns then come by themselves, without
// Check now, at the check interval the player set.
//
// - By the direct protocol, with the host listening on a port above 32767
//   (such a port must be kept whole from the Options page to the socket).
// - With a wrong race password: the player is told it was refused, nothing
//   tries it again by itself (so the host never locks the race out), and
//   the password corrected in Options sends the waiting orders at once.
// - By mail, through a real SMTP server and a real POP3 server (aiosmtpd and
//   dovecot), the host reading its own mailbox.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <iostream>

#include "client/document/ZELKDoc.h"
#include "client/foundation/CommandIds.h"
#include "client/orders/windows/OrderEdit.h"
#include "client/orders/windows/OrderValidator.h"
#include "client/program/GameWindows.h"
#include "client/program/OrderWindows.h"
#include "client/program/Program.h"
#include "client/shell/app/Application.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/NotificationBar.h"
#include "client/shell/tests/AppTestFolders.h"
#include "client/widgets/LogOutput.h"
#include "client/widgets/tests/TestApp.h"
#include "e2e/support/OptionsPage.h"
#include "platform/net/tests/RealServers.h"
#include "server/host/KorbastHost.h"
#include "server/manager/GamesManager.h"
#include "server/manager/tests/ManagerTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace KORBAST_HOST;

const QString kGame = QStringLiteral("alpha");
// The transport panel's controls, found by their names (the panel's records
// share their names with the game document's, so its headers stay out).
const QString kConnectionType = QStringLiteral("ctl3005");
const QString kTransferMode = QStringLiteral("ctl3003");
// The pages of the transfer modes, by their page ids.
const QString kDirectPage = QStringLiteral("page3001");
const QString kMailPage = QStringLiteral("page3002");
constexpr int kCheckEvery = 3036;
// The check interval the player sets: the shortest the pages take (one minute).
constexpr int kCheckMinutes = 1;
// How often the host of the direct game makes a turn by its clock.
constexpr const char* kTurnPeriod = "0h 0m 40s";
// How long a turn may take to come by itself: the interval and the host's work.
constexpr int kTurnWaitMs = (kCheckMinutes * 60 + 90) * 1000;

// Whether a listener may take the port on loopback now (a connection of an
// earlier run waiting out its close does not hold it).
bool LoopbackPortFree(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return free;
}

// A free loopback port above 32767, chosen apart from the process id so two
// runs on one machine do not reach for the same one; 0 when none is found.
uint16_t FreeHighPort() {
    for (unsigned i = 0; i < 200; ++i) {
        const auto port =
            static_cast<uint16_t>(40000 + (static_cast<unsigned>(::getpid()) * 7919u + i * 104729u) % 20000u);
        if (LoopbackPortFree(port)) return port;
    }
    return 0;
}

struct JoinGameTest : ::testing::Test, WithTestApp, CAppTestFolders {
    managertest::TempFolder tmp;
    HostConfig config;
    std::unique_ptr<KorbastHost> host;
    std::unique_ptr<CZELKProgram> program;
    CZELKApp* app = nullptr;
    CGameWindows* games = nullptr;
    CZELKDoc* doc = nullptr;
    QStringList questions;
    QTimer watch;

    void TearDown() override {
        watch.stop();
        if (app) app->SaveAllModified();
        program.reset();
        if (host) host->Stop();
    }

    // The host with one game of one race, Alpha (password "Alpha_pa"), whose
    // turn is made once the race's orders are in; with a period, a game of
    // Alpha and Beta (who sends nothing) whose turns the host makes every
    // period (a race alone would win the game at once).
    void StartHost(uint16_t port, const std::function<void(HostConfig&)>& mail = {},
                   const std::string& address = "alpha@join.test", const std::string& archiver = "",
                   const char* period = nullptr) {
        config.root = tmp.Str() + "/root";
        config.chat = false;
        config.listenPort = port;
        config.locator = false;
        config.smtp.port = 1;
        config.smtp.timeoutMs = 500;
        if (mail) mail(config);
        host = std::make_unique<KorbastHost>(config);
        std::string why;
        ASSERT_TRUE(host->Start(why)) << why;
        SNewGame game;
        game.name = kGame.toStdString();
        game.size = 100;
        game.planets = 12;
        game.players.push_back({"Alpha", "pa", address, "KOI8", archiver});
        if (period) game.players.push_back({"Beta", "pb", "beta@join.test", "KOI8", ""});
        ASSERT_TRUE(host->CreateGameDirectly(game)) << HostLog();
        VORLAX_KERNEL::GamesManager& manager = *host->Manager();
        const int32_t id = manager.Table().OpenGame(kGame.toStdString());
        ASSERT_NE(id, 0);
        // A game made directly waits on hold for its master: by its clock, it is let go.
        if (period) manager.Turns().ToHold(id, "");
        for (int day = 0; day < 7; ++day)
            manager.Turns().SetSchedulingParameters(id, day, "", period ? period : "", period == nullptr);
    }
    std::string HostLog() const { return realservers::ReadAll(fs::path(config.root) / "korbast.log"); }
    int FailedLogins() const {
        const std::string log = HostLog();
        int n = 0;
        for (size_t at = log.find("Direct login failed"); at != std::string::npos;
             at = log.find("Direct login failed", at + 1))
            ++n;
        return n;
    }

    // The report of the turn as the host wrote it for the race.
    QString HostReport(int turn) const {
        const QString tail = QStringLiteral("%1.rep").arg(turn, 3, 10, QLatin1Char('0'));
        for (QDirIterator it(QString::fromStdString(config.root) + QStringLiteral("/") + kGame,
                             {QStringLiteral("*.rep")}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            if (path.endsWith(tail)) return path;
        }
        return {};
    }

    // The player's program as main() runs it, with its transport.
    void StartProgram(const QString& name) {
        ASSERT_TRUE(Make(name));
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("xdg/config")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("xdg/data")).toUtf8());
        program = std::make_unique<CZELKProgram>(paths, Quiet(), true);
        app = &program->App();
        games = &program->Games();
        ASSERT_EQ(program->Start({}), CZELKApp::EStart::Started) << app->LastMessage().toStdString();
        app->MainFrame()->resize(1200, 860);
        app->MainFrame()->show();
        // Nothing may ask the player anything on the way: a question is noted and closed.
        QObject::connect(&watch, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // The orders' validator may come a moment after Send: they go as written.
            if (auto* validator = dynamic_cast<COrderValidator*>(modal)) {
                validator->done(COrderValidator::AsWritten);
                return;
            }
            if (!modal || dynamic_cast<COptions*>(modal)) return;
            std::cerr << "closing a question: " << modal->metaObject()->className() << "\n";
            const auto* box = qobject_cast<QMessageBox*>(modal);
            questions << (box ? box->text() : modal->windowTitle());
            modal->close();
        });
        watch.start(100);
    }
    // Where a journey is, told as it goes (a hung step shows where it stopped).
    static void Step(const char* what) { std::cerr << "step: " << what << std::endl; }
    QString ProgramLog() const { return app->MainFrame()->NotifyBar()->Log(2)->toPlainText(); }
    QString TransportLog() const { return app->MainFrame()->NotifyBar()->Log(0)->toPlainText(); }
    std::string Logs() const {
        return ("program log:\n" + ProgramLog() + "\ntransport log:\n" + TransportLog()).toStdString() +
               "\nhost log:\n" + HostLog() + "\nquestions: " + questions.join(u'\n').toStdString();
    }

    // File Open of the report the game's master sent.
    void OpenReceivedReport() {
        const QString report = HostReport(0);
        ASSERT_FALSE(report.isEmpty()) << HostLog();
        const QString received = dir.filePath(QStringLiteral("in/") + QFileInfo(report).fileName());
        QDir().mkpath(QFileInfo(received).absolutePath());
        ASSERT_TRUE(QFile::copy(report, received));
        const QStringList failed = app->OpenFiles({received});
        ASSERT_TRUE(failed.isEmpty()) << failed.join(u' ').toStdString();
        ASSERT_TRUE(WaitUntil(
            [&] {
                doc = games->Document(kGame);
                return doc && doc->Selection().Key().turn == 0 && Editor() && Editor()->InSync();
            },
            60000))
            << Logs();
    }

    COrderEdit* Editor() {
        COrderBar* bar = COrderBar::Of(*games);
        return bar && doc ? bar->Editor(doc) : nullptr;
    }
    QString Orders() { return Editor() ? Editor()->toPlainText() : QString(); }
    int Turn() const { return doc ? doc->Selection().Key().turn : -1; }

    // The program's connection type on Options > Transport.
    void SetConnectionType(int type) {
        const QString why =
            e2esupport::OnOptionsPage(*app->MainFrame(), QStringLiteral("Transport"), [&](QWidget& page) {
                Step("transport page shown");
                auto* list = page.findChild<QComboBox*>(kConnectionType);
                if (!list) return QStringLiteral("the Transport page holds no connection type");
                list->setCurrentIndex(type);
                return QString();
            });
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    }

    // Types into a field of the game's transport page and leaves it.
    static void Enter(QWidget* page, int control, const QString& text) {
        auto* edit = page->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(control));
        ASSERT_NE(edit, nullptr) << control;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        emit edit->editingFinished();
    }

    // The game's own connection on Options > Games\<game>\Transport: the
    // transfer mode's row and what the page is to be told.
    void SetGameConnection(int row, const QString& pageName, const std::function<void(QWidget&)>& fill) {
        const QString why = e2esupport::OnOptionsPage(
            *app->MainFrame(), QStringLiteral("Games\\%1\\Transport").arg(kGame), [&](QWidget& page) {
                Step("game's transport page shown");
                auto* type = page.findChild<QComboBox*>(kConnectionType);
                auto* mode = page.findChild<QComboBox*>(kTransferMode);
                if (!type || !mode) return QStringLiteral("the game's Transport page holds no transport panel");
                if (type->currentText().isEmpty()) return QStringLiteral("the game's page shows no connection type");
                mode->setCurrentIndex(row);
                auto* modePage = page.findChild<QWidget*>(pageName);
                if (!modePage) return QStringLiteral("the game's Transport page has no page %1").arg(pageName);
                fill(*modePage);
                Step("game's transport page filled");
                return QString();
            });
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    }
    void SetDirect(uint16_t port) {
        SetGameConnection(1, kDirectPage, [&](QWidget& page) {
            Enter(&page, 3011, QStringLiteral("127.0.0.1"));
            Enter(&page, 3012, QString::number(port));
            Enter(&page, 3035, QString::number(kCheckMinutes));
        });
    }

    // The race's password on Options > Games\<game>\Passwords, typed into its cell.
    void SetPassword(const QString& password) {
        const QString why = e2esupport::OnOptionsPage(
            *app->MainFrame(), QStringLiteral("Games\\%1\\Passwords").arg(kGame), [&](QWidget& page) {
                Step("passwords page shown");
                auto* list = page.findChild<QTableWidget*>(QStringLiteral("control1244"));
                if (!list || list->rowCount() < 1) return QStringLiteral("the Passwords page lists no race");
                if (list->item(0, 1) && list->item(0, 1)->text().contains(QStringLiteral("pa")))
                    return QStringLiteral("the race password is shown in clear text");
                list->setCurrentCell(0, 1);
                list->editItem(list->item(0, 1));
                auto* editor = list->viewport()->findChild<QLineEdit*>();
                if (!editor) return QStringLiteral("the password cell opens no editor");
                if (editor->echoMode() != QLineEdit::Password) return QStringLiteral("the password is typed in clear");
                editor->selectAll();
                QTest::keyClicks(editor, password);
                QTest::keyClick(editor, Qt::Key_Tab);
                QCoreApplication::processEvents();
                Step("password typed");
                return QString();
            });
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    }

    // Orders typed into the order editor, then the turn ended (its orders go
    // with it, and the host makes the turn once they are in); the validator,
    // when it asks, is answered by the watch.
    void TypeAndEndTurn(const QString& line) {
        TypeOrders(line);
        if (HasFatalFailure()) return;
        CZELKMainFrame& frame = *app->MainFrame();
        ASSERT_TRUE(WaitUntil([&] {
            frame.UpdateCommands();
            return frame.Action(GAMECMD::EndTurn) && frame.Action(GAMECMD::EndTurn)->isEnabled();
        }));
        Step("ending the turn");
        frame.Action(GAMECMD::EndTurn)->trigger();
    }
    void TypeOrders(const QString& line) {
        Step("typing orders");
        COrderEdit* editor = Editor();
        ASSERT_NE(editor, nullptr);
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, line);
        editor->clearFocus();
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(editor, &out);
        CZELKMainFrame& frame = *app->MainFrame();
        ASSERT_TRUE(WaitUntil(
            [&] {
                frame.UpdateCommands();
                return Editor()->InSync() && frame.Action(GAMECMD::SendAllOrders)->isEnabled();
            },
            15000))
            << Orders().toStdString();
    }
    // Orders typed and sent with Send all orders (a game whose turns the host makes by its clock).
    void TypeAndSend(const QString& line) {
        TypeOrders(line);
        if (HasFatalFailure()) return;
        Step("sending");
        ASSERT_TRUE(app->MainFrame()->ExecuteCommand(GAMECMD::SendAllOrders));
    }
    bool WaitSent(qsizetype before, int ms = 60000) {
        return WaitUntil([&] { return Orders().count(QStringLiteral("-- Sent at ")) > before; }, ms);
    }
};

// Two turns on a host listening above 32767, each coming by itself.
TEST_F(JoinGameTest, ADirectGameOnAHighPortPlaysTwoTurnsThatComeByThemselves) {
    const uint16_t highPort = FreeHighPort();
    ASSERT_NE(highPort, 0) << "no free loopback port above 32767";
    StartHost(highPort, {}, "alpha@join.test", "", kTurnPeriod);
    if (HasFatalFailure()) return;
    ASSERT_EQ(host->DirectPort(), highPort);
    StartProgram(QStringLiteral("zelk-join-direct"));
    Step("OpenReceivedReport");
    OpenReceivedReport();
    if (HasFatalFailure()) return;

    Step("SetConnectionType");
    SetConnectionType(2);
    SetPassword(QStringLiteral("Alpha_pa"));
    Step("SetDirect");
    SetDirect(highPort);
    if (HasFatalFailure()) return;
    // The port is kept whole; the Options page shows it so when opened again.
    SetGameConnection(1, kDirectPage, [&](QWidget& page) {
        auto* port = page.findChild<QLineEdit*>(QStringLiteral("ctl3012"));
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(port->text(), QString::number(highPort));
    });
    EXPECT_TRUE(
        WaitUntil([&] { return TransportLog().contains(QStringLiteral("Next check for new turns at")); }, 30000))
        << Logs();

    // Two turns: the player's orders go out, and the host's next turn comes
    // in at the next check, nothing clicked.
    for (int played = 0; played < 2; ++played) {
        const int turn = Turn();
        const qsizetype sent = Orders().count(QStringLiteral("-- Sent at "));
        TypeAndSend(played == 0 ? QStringLiteral("D Scout 1 0 0 0 0") : QStringLiteral("D Probe 1 0 0 0 0"));
        ASSERT_TRUE(WaitSent(sent)) << Orders().toStdString() << Logs();
        ASSERT_TRUE(WaitUntil([&] { return Turn() > turn && Turn() != 0xFFFF; }, kTurnWaitMs))
            << "after turn " << turn << "\n"
            << Logs();
    }
    EXPECT_TRUE(TransportLog().contains(QStringLiteral(":%1").arg(highPort))) << Logs();
    EXPECT_FALSE(TransportLog().contains(QStringLiteral(":4766\""))) << "the port was cut";
    EXPECT_TRUE(questions.isEmpty()) << questions.join(u'\n').toStdString();
}

// A wrong race password: said so, never retried by itself, and the corrected
// one sends the waiting orders at once.
TEST_F(JoinGameTest, ARefusedPasswordIsToldAndTheCorrectedOneSendsTheWaitingOrders) {
    StartHost(realservers::FreePort());
    if (HasFatalFailure()) return;
    StartProgram(QStringLiteral("zelk-join-password"));
    Step("OpenReceivedReport");
    OpenReceivedReport();
    if (HasFatalFailure()) return;
    Step("SetConnectionType");
    SetConnectionType(2);
    SetPassword(QStringLiteral("Alpha_wrong"));
    Step("SetDirect");
    SetDirect(uint16_t(host->DirectPort()));
    if (HasFatalFailure()) return;

    const qsizetype sent = Orders().count(QStringLiteral("-- Sent at "));
    TypeAndEndTurn(QStringLiteral("D Scout 1 0 0 0 0"));
    ASSERT_TRUE(WaitUntil([&] { return ProgramLog().contains(QStringLiteral("race password was refused")); }, 60000))
        << Logs();
    EXPECT_TRUE(TransportLog().contains(QStringLiteral("refused the race password"))) << Logs();
    EXPECT_FALSE(ProgramLog().contains(QStringLiteral("did not take the item"))) << Logs();

    // The send's retries and the periodic checks run for a while: none tries the refused password.
    const int failed = FailedLogins();
    EXPECT_GE(failed, 1) << Logs();
    QTest::qWait((kCheckMinutes * 60 + 20) * 1000);
    EXPECT_EQ(FailedLogins(), failed) << Logs();
    EXPECT_EQ(HostLog().find("too many failures"), std::string::npos) << "the program locked the race out";
    EXPECT_EQ(Orders().count(QStringLiteral("-- Sent at ")), sent);

    SetPassword(QStringLiteral("Alpha_pa"));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitSent(sent, 30000)) << "the waiting orders went with the corrected password\n"
                                       << Orders().toStdString() << Logs();
    ASSERT_TRUE(WaitUntil([&] { return Turn() == 1; }, kTurnWaitMs)) << Logs();
    EXPECT_EQ(HostLog().find("too many failures"), std::string::npos);
}

// A mail game: orders by SMTP to the host's mailbox, reports mailed back to
// the player's mailbox and fetched by POP3 at the interval the player set.
TEST_F(JoinGameTest, AMailGamesTurnsComeByThemselvesThroughRealSmtpAndPop3Servers) {
    if (::geteuid() != 0) GTEST_SKIP() << "the POP3 server needs root to switch to its mail user";
    realservers::Dovecot pop3;
    pop3.AddUser("korbast", "hostpw");
    pop3.AddUser("alpha", "alphapw");
    realservers::MailRouter router(pop3.Folder() / "mail");
    ASSERT_TRUE(router.Start()) << router.Log();
    ASSERT_TRUE(pop3.Start());
    StartHost(
        realservers::FreePort(),
        [&](HostConfig& c) {
            c.smtp.server = "127.0.0.1";
            c.smtp.port = router.Port();
            c.smtp.from = "korbast@join.test";
            c.smtp.timeoutMs = 5000;
            c.pop3.server = "127.0.0.1";
            c.pop3.port = pop3.Port();
            c.pop3.user = "korbast";
            c.pop3.password = "hostpw";
            c.pop3.intervalSeconds = 1;
        },
        "alpha@join.test", "ZIP");
    if (HasFatalFailure()) return;
    StartProgram(QStringLiteral("zelk-join-mail"));
    Step("OpenReceivedReport");
    OpenReceivedReport();
    if (HasFatalFailure()) return;
    Step("SetConnectionType");
    SetConnectionType(2);
    SetPassword(QStringLiteral("Alpha_pa"));
    SetGameConnection(2, kMailPage, [&](QWidget& page) {
        Enter(&page, 3024, QStringLiteral("127.0.0.1"));
        Enter(&page, 3025, QString::number(router.Port()));
        Enter(&page, 3020, QStringLiteral("alpha@join.test"));
        Enter(&page, 3021, QStringLiteral("korbast@join.test"));
        Enter(&page, 3014, QStringLiteral("127.0.0.1"));
        Enter(&page, 3015, QString::number(pop3.Port()));
        Enter(&page, 3017, QStringLiteral("alpha"));
        Enter(&page, 3018, QStringLiteral("alphapw"));
        Enter(&page, kCheckEvery, QString::number(kCheckMinutes));
        if (auto* del = page.findChild<QCheckBox*>(QStringLiteral("ctl3019"))) del->click();
    });
    if (HasFatalFailure()) return;

    const qsizetype sent = Orders().count(QStringLiteral("-- Sent at "));
    TypeAndEndTurn(QStringLiteral("D Scout 1 0 0 0 0"));
    ASSERT_TRUE(WaitSent(sent)) << Orders().toStdString() << Logs();
    ASSERT_TRUE(WaitUntil([&] { return Turn() == 1; }, kTurnWaitMs)) << Logs();
    EXPECT_TRUE(TransportLog().contains(QStringLiteral("Connected to POP3-server"))) << Logs();
}

}  // namespace
