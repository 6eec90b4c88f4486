// The chat set up in the running program only through its dialogs: two
// players, each in a program of their own (the second one runs in a child
// process), switch the chat on and enter the server and their race's account
// in the options dialog's chat page and its accounts dialog, talk in their
// game's conversation through the server host's chat service on 127.0.0.1,
// and then in a chat room the first one makes from the conversation's users
// and the second one enters from the room bar. Also: a start with accounts
// under a server that is not in the list says so in the program's log, and
// the games clean-up proposes the old chat histories, deletes the chosen ones
// and forgets their identities.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <ctime>
#include <functional>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/program/Program.h"
#include "client/program/ProgramParts.h"
#include "client/shell/app/Application.h"
#include "client/shell/archives/GamesCleanup.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/NotificationBar.h"
#include "client/shell/options/OptionsDialog.h"
#include "client/shell/options/OptionsPages.h"
#include "client/shell/tests/AppTestFolders.h"
#include "client/widgets/LogOutput.h"
#include "client/widgets/tests/TestApp.h"
#include "e2e/chatsetup/ChatSetUpChat.h"
#include "e2e/program/ChatTestSupport.h"
#include "platform/Profile.h"
#include "testsupport/Modal.h"

namespace {

constexpr char kPeerPort[] = "ZELK_CHAT_PEER_PORT";
constexpr char kPeerFolder[] = "ZELK_CHAT_PEER_FOLDER";
const QString kFirstText = QStringLiteral("hello from the first player");
const QString kSecondText = QStringLiteral("hello back from the second player");
const QString kRoomTitle = QStringLiteral("Alliance");
const QString kRoomText = QStringLiteral("shall we share the northern worlds");
const QString kRoomAnswer = QStringLiteral("agreed, the south is ours");

// A picture with something on it (more than one colour).
void ExpectDrawn(const QString& path) {
    const QImage image(path);
    ASSERT_FALSE(image.isNull()) << path.toStdString();
    const QRgb first = image.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 3)
        for (int x = 0; x < image.width() && !varied; x += 3) varied = image.pixel(x, y) != first;
    EXPECT_TRUE(varied) << path.toStdString() << " is blank";
}

struct ChatSetUpTest : ::testing::Test, WithTestApp, CAppTestFolders {
    std::unique_ptr<CZELKProgram> program;
    CZELKApp* app = nullptr;

    // The program as main() runs it, with its transport, over test folders.
    void StartProgram(const QString& name, bool transport = true) {
        ASSERT_TRUE(Make(name));
        StartOverFolders(transport);
    }
    void StartOverFolders(bool transport) {
        // Nothing of the test reaches the user's own folders.
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("xdg/config")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("xdg/data")).toUtf8());
        program = std::make_unique<CZELKProgram>(paths, Quiet(), transport);
        app = &program->App();
        ASSERT_EQ(program->Start({}), CZELKApp::EStart::Started) << app->LastMessage().toStdString();
        app->MainFrame()->resize(1000, 700);
        app->MainFrame()->show();
    }
    void TearDown() override {
        program.reset();
        app = nullptr;
    }
    QString ProgramLog() const { return app->MainFrame()->NotifyBar()->Log(2)->toPlainText(); }

    // The user's way: Options, the "Transport\Chat" page, the settings typed
    // there and in its accounts dialog, OK.
    void EnterChatThroughOptions(const S_CHATENTRY& entry, const QString& grab) {
        EditChatThroughOptions([&](QWidget* page, QString& why) { return EnterChatSettings(page, entry, why); }, grab);
    }
    // Options, the "Transport\Chat" page, what edit does there, OK.
    void EditChatThroughOptions(const std::function<bool(QWidget*, QString&)>& edit, const QString& grab = {}) {
        QString why;
        const bool shown = WithModal<COptions>(
            [&] {
                app->MainFrame()->UpdateCommands();
                QAction* options = app->MainFrame()->Action(MAINFRAME::ID_OPTIONS);
                ASSERT_NE(options, nullptr);
                options->trigger();
            },
            [&](COptions& dialog) {
                const int tile = FindOptionsTile(dialog.Tiles(), QStringLiteral("Transport\\Chat"));
                if (tile < 0) {
                    why = QStringLiteral("the options have no Transport\\Chat page");
                    dialog.reject();
                    return;
                }
                dialog.SelectTile(tile);
                if (!edit(dialog.Page(tile), why)) {
                    dialog.reject();
                    return;
                }
                if (!grab.isEmpty()) ExpectDrawn(GrabToPng(dialog, grab));
                dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            });
        ASSERT_TRUE(shown) << "the options dialog did not show";
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    }

    // One player's journey: settings through the dialogs, then the chat
    // window logs the race in.
    QMainWindow* SetUpPlayer(const QString& race, int port, const QString& grab = {}) {
        S_CHATENTRY entry;
        entry.signature = QStringLiteral("home");
        entry.address = QStringLiteral("127.0.0.1");
        entry.port = port;
        entry.game = QStringLiteral("alpha");
        entry.race = race;
        entry.password = race + QStringLiteral("_pw");
        EnterChatThroughOptions(entry, grab);
        if (::testing::Test::HasFatalFailure()) return nullptr;
        QMainWindow* chat = OpenChatWindow(*app);
        EXPECT_NE(chat, nullptr);
        if (!chat) return nullptr;
        EXPECT_TRUE(WaitUntil([&] { return ChatLoggedIn(chat, "home", "alpha", race.toStdString()); }, 30000))
            << ChatStatus(chat).toStdString() << "\n"
            << ProgramLog().toStdString();
        return chat;
    }
};

bool WaitForFile(const QString& path, int ms) {
    return WaitUntil([&] { return QFileInfo::exists(path); }, ms);
}

void Touch(const QString& path) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write("1");
}

}  // namespace

TEST_F(ChatSetUpTest, TwoPlayersSetTheChatUpInTheirProgramsAndTalk) {
    CTestChatHost service;
    std::string why;
    ASSERT_TRUE(service.Start(why)) << why;
    QTemporaryDir meeting;
    ASSERT_TRUE(meeting.isValid());

    // The second player's program runs in a process of its own (this test program, its peer test).
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kPeerPort), QString::number(service.Port()));
    env.insert(QString::fromLatin1(kPeerFolder), meeting.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    peer.setProcessEnvironment(env);
    peer.setProcessChannelMode(QProcess::MergedChannels);
    peer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ChatSetUpPeer.*")});
    ASSERT_TRUE(peer.waitForStarted(30000));
    auto peerOutput = [&] { return QString::fromLocal8Bit(peer.readAll()).toStdString(); };

    StartProgram(QStringLiteral("zelk-chat-setup-1"));
    QMainWindow* chat = SetUpPlayer(QStringLiteral("race0"), service.Port(), QStringLiteral("chatsetup_options_chat"));
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(WaitForFile(meeting.filePath(QStringLiteral("ready")), 120000)) << "the second player never logged in\n"
                                                                                << peerOutput();

    ASSERT_TRUE(ChatSays(chat, "home", "alpha", kFirstText));
    ASSERT_TRUE(WaitUntil([&] { return ChatConversation(chat).contains(kSecondText); }, 60000))
        << ChatConversation(chat).toStdString() << "\n"
        << ChatStatus(chat).toStdString() << "\n"
        << peerOutput();
    EXPECT_TRUE(ChatConversation(chat).contains(kFirstText)) << "the player's own text stays in the conversation";
    chat->resize(900, 600);
    ExpectDrawn(GrabToPng(*chat, QStringLiteral("chatsetup_conversation")));

    // A room for the two of them, made from the conversation's users; the
    // second player enters it from the room bar and they talk there.
    QString step;
    ASSERT_TRUE(ChatMakesRoom(chat, QStringLiteral("race1"), kRoomTitle, step)) << step.toStdString() << "\n"
                                                                                << ChatStatus(chat).toStdString();
    ASSERT_TRUE(WaitUntil([&] { return ChatCurrentRoom(chat) == kRoomTitle; }, 30000))
        << "the room shows its title: " << ChatCurrentRoom(chat).toStdString();
    ASSERT_TRUE(ChatTypes(chat, kRoomText, step)) << step.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return ChatConversation(chat).contains(kRoomAnswer); }, 90000))
        << ChatConversation(chat).toStdString() << "\n"
        << peerOutput();
    EXPECT_TRUE(ChatConversation(chat).contains(kRoomText));
    EXPECT_FALSE(ChatConversation(chat).contains(kFirstText)) << "the room shows its own talk, not the game's";
    EXPECT_EQ(ChatCurrentRoom(chat), kRoomTitle);
    ExpectDrawn(GrabToPng(*chat, QStringLiteral("chatsetup_room")));
    Touch(meeting.filePath(QStringLiteral("done")));
    ASSERT_TRUE(peer.waitForFinished(60000)) << peerOutput();
    const std::string output = peerOutput();
    EXPECT_EQ(peer.exitCode(), 0) << output;

    // What the options wrote is the program's from now on: the next start logs the race in again.
    program.reset();
    StartOverFolders(true);
    QMainWindow* again = OpenChatWindow(*app);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return ChatLoggedIn(again, "home", "alpha", "race0"); }, 30000))
        << ChatStatus(again).toStdString();
    program.reset();
    service.Stop();
}

// The second player of the test above; run only by it (in its own process).
struct ChatSetUpPeer : ChatSetUpTest {};

TEST_F(ChatSetUpPeer, SecondPlayer) {
    const int port = qEnvironmentVariableIntValue(kPeerPort);
    const QString meeting = qEnvironmentVariable(kPeerFolder);
    if (port == 0 || meeting.isEmpty()) GTEST_SKIP() << "run by TwoPlayersSetTheChatUpInTheirProgramsAndTalk";
    StartProgram(QStringLiteral("zelk-chat-setup-2"));
    QMainWindow* chat = SetUpPlayer(QStringLiteral("race1"), port);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(ChatLoggedIn(chat, "home", "alpha", "race1"));
    // The conversation is open before the first player writes.
    ASSERT_TRUE(ChatSays(chat, "home", "alpha", QStringLiteral("race1 is here")));
    Touch(meeting + QStringLiteral("/ready"));
    ASSERT_TRUE(WaitUntil([&] { return ChatConversation(chat).contains(kFirstText); }, 60000))
        << ChatConversation(chat).toStdString() << "\n"
        << ChatStatus(chat).toStdString();
    ASSERT_TRUE(ChatSays(chat, "home", "alpha", kSecondText));
    // The room the first player makes with this one is offered in the room bar.
    QString why;
    ASSERT_TRUE(ChatEntersRoom(chat, kRoomTitle, why)) << why.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return ChatConversation(chat).contains(kRoomText); }, 60000))
        << ChatConversation(chat).toStdString();
    ASSERT_TRUE(ChatTypes(chat, kRoomAnswer, why)) << why.toStdString();
    ASSERT_TRUE(WaitForFile(meeting + QStringLiteral("/done"), 90000));
}

// Accounts changed after the chat window started work at once: a wrong
// password mended and a second race added in the accounts dialog (through
// the options) log in without a restart; options confirmed without a change
// of the chat leave its sessions alone.
TEST_F(ChatSetUpTest, AccountsChangedWhileTheChatRunsWorkAtOnce) {
    CTestChatHost service;
    std::string hostWhy;
    ASSERT_TRUE(service.Start(hostWhy)) << hostWhy;
    StartProgram(QStringLiteral("zelk-chat-accounts"));
    S_CHATENTRY entry;
    entry.signature = QStringLiteral("home");
    entry.address = QStringLiteral("127.0.0.1");
    entry.port = service.Port();
    entry.game = QStringLiteral("alpha");
    entry.race = QStringLiteral("race0");
    entry.password = QStringLiteral("not-race0s-password");
    EnterChatThroughOptions(entry, {});
    QMainWindow* chat = OpenChatWindow(*app);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ChatStatus(chat).contains(QLatin1String("refused")); }, 30000))
        << ChatStatus(chat).toStdString();

    S_CHATENTRY second = entry;
    second.race = QStringLiteral("race1");
    second.password = QStringLiteral("race1_pw");
    EditChatThroughOptions([&](QWidget* page, QString& why) {
        return ChangeChatPassword(page, QStringLiteral("race0"), QStringLiteral("race0_pw"), why) &&
               AddChatAccount(page, second, why);
    });
    EXPECT_TRUE(WaitUntil(
        [&] { return ChatLoggedIn(chat, "home", "alpha", "race0") && ChatLoggedIn(chat, "home", "alpha", "race1"); },
        30000))
        << ChatStatus(chat).toStdString() << "\n"
        << ProgramLog().toStdString();

    // Options confirmed with nothing of the chat changed: the sessions stay as they are.
    auto logins = [&] {
        const std::string log = service.Log();
        size_t count = 0;
        for (size_t at = log.find(" logged in from "); at != std::string::npos;
             at = log.find(" logged in from ", at + 1))
            ++count;
        return count;
    };
    const size_t before = logins();
    EditChatThroughOptions([](QWidget*, QString&) { return true; });
    EXPECT_FALSE(WaitUntil([&] { return logins() > before; }, 2000)) << service.Log();
    EXPECT_TRUE(ChatLoggedIn(chat, "home", "alpha", "race0") && ChatLoggedIn(chat, "home", "alpha", "race1"));
    program.reset();
    service.Stop();
}

TEST_F(ChatSetUpTest, AccountsUnderAServerNotInTheListAreReportedAtStart) {
    ASSERT_TRUE(Make(QStringLiteral("zelk-chat-check")));
    const S_TESTCHATACCOUNT account{QStringLiteral("alpha"), QStringLiteral("race0"), QStringLiteral("race0_pw")};
    WriteChatSettings(paths.profilePath, QStringLiteral("127.0.0.1"), 1, &account);
    {
        // A second account stays under a server the user has since removed from the list.
        auto profile = CProfile::FromFile(paths.profilePath);
        const QString chat = QStringLiteral("Transport\\Chat");
        profile->WriteInt(chat, QStringLiteral("Count2"), 2);
        const QString entry = chat + QStringLiteral("\\r_1");
        profile->WriteString(entry, QString(), QStringLiteral("gone"));
        profile->WriteString(entry, QStringLiteral("Game"), QStringLiteral("alpha"));
        profile->WriteString(entry, QStringLiteral("Signature"), QStringLiteral("gone"));
        profile->WriteString(entry, QStringLiteral("Race"), QStringLiteral("race1"));
        profile->WriteString(entry, QStringLiteral("Password"), QStringLiteral("race1_pw"));
        profile->Sync();
    }
    StartOverFolders(true);
    const QString warning = CStringTable::Format(STRID::ChatServerUnknown, {QStringLiteral("gone")});
    EXPECT_TRUE(WaitUntil([&] { return ProgramLog().contains(warning); }, 10000)) << ProgramLog().toStdString();
    EXPECT_FALSE(ProgramLog().contains(CStringTable::Format(STRID::ChatServerUnknown, {QStringLiteral("home")})))
        << "a server in the list is not reported";
}

TEST_F(ChatSetUpTest, TheCleanUpProposesOldHistoriesAndForgetsTheDeletedGamesIdentities) {
    ASSERT_TRUE(Make(QStringLiteral("zelk-chat-cleanup")));
    {
        QDir().mkpath(QFileInfo(paths.profilePath).absolutePath());
        auto profile = CProfile::FromFile(paths.profilePath);
        profile->WriteInt(QStringLiteral("Transport\\Chat"), QStringLiteral("UseChatHistoryLimit"), 1);
        profile->WriteInt(QStringLiteral("Transport\\Chat"), QStringLiteral("HistoryLimit"), 2);
        profile->Sync();
    }
    const QString storage = paths.dataRoot + QStringLiteral("ChatStorage/");
    QDir().mkpath(storage);
    const int64_t now = int64_t(std::time(nullptr));
    StoreChatHistory(storage, "home", "oldgame", now - 5 * 86400);
    StoreChatHistory(storage, "home", "newgame", now - 3600);
    ASSERT_TRUE(QDir(storage + QStringLiteral("home/newgame")).exists());
    StartOverFolders(true);
    QMainWindow* chat = ChatWindow();
    ASSERT_NE(chat, nullptr);
    RememberChatIdentity(chat, "home", "oldgame", "race0");
    RememberChatIdentity(chat, "home", "newgame", "race0");

    std::map<QString, bool> proposed;
    const bool shown = WithModal<CHAT::CGamesCleanup>(
        [&] {
            app->MainFrame()->UpdateCommands();
            QAction* cleanup = app->MainFrame()->Action(GAMECMD::GamesCleanup);
            ASSERT_NE(cleanup, nullptr);
            cleanup->trigger();
        },
        [&](CHAT::CGamesCleanup& dialog) {
            QTreeWidget* list = dialog.List();
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = list->topLevelItem(i);
                for (int c = 0; c < item->columnCount(); ++c)
                    if (item->text(c).endsWith(QLatin1String("game")))
                        proposed[item->text(c)] = item->checkState(0) == Qt::Checked;
            }
            dialog.accept();  // OK with the proposal as it stands
        });
    ASSERT_TRUE(shown);
    EXPECT_EQ(proposed,
              (std::map<QString, bool>{{QStringLiteral("newgame"), false}, {QStringLiteral("oldgame"), true}}));
    EXPECT_FALSE(QDir(storage + QStringLiteral("home/oldgame")).exists()) << "the old history is deleted";
    EXPECT_TRUE(QDir(storage + QStringLiteral("home/newgame")).exists()) << "the recent one stays";
    EXPECT_FALSE(ChatIdentityRemembered(chat, "home", "oldgame")) << "the deleted game's identity is forgotten";
    EXPECT_TRUE(ChatIdentityRemembered(chat, "home", "newgame"));
}

// With the history limit off every stored history is proposed; the user
// unticks the one to keep, and only what stays ticked is deleted.
TEST_F(ChatSetUpTest, WithoutAHistoryLimitEveryHistoryIsProposedAndTheUserChooses) {
    ASSERT_TRUE(Make(QStringLiteral("zelk-chat-cleanup-all")));
    {
        QDir().mkpath(QFileInfo(paths.profilePath).absolutePath());
        auto profile = CProfile::FromFile(paths.profilePath);
        profile->WriteInt(QStringLiteral("Transport\\Chat"), QStringLiteral("UseChatHistoryLimit"), 0);
        profile->WriteInt(QStringLiteral("Transport\\Chat"), QStringLiteral("HistoryLimit"), 120);
        profile->Sync();
    }
    const QString storage = paths.dataRoot + QStringLiteral("ChatStorage/");
    QDir().mkpath(storage);
    const int64_t now = int64_t(std::time(nullptr));
    StoreChatHistory(storage, "home", "oldgame", now - 5 * 86400);
    StoreChatHistory(storage, "home", "newgame", now - 3600);
    StartOverFolders(true);

    std::map<QString, bool> proposed;
    const bool shown = WithModal<CHAT::CGamesCleanup>(
        [&] {
            app->MainFrame()->UpdateCommands();
            QAction* cleanup = app->MainFrame()->Action(GAMECMD::GamesCleanup);
            ASSERT_NE(cleanup, nullptr);
            cleanup->trigger();
        },
        [&](CHAT::CGamesCleanup& dialog) {
            QTreeWidget* list = dialog.List();
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = list->topLevelItem(i);
                for (int c = 0; c < item->columnCount(); ++c)
                    if (item->text(c).endsWith(QLatin1String("game"))) {
                        proposed[item->text(c)] = item->checkState(0) == Qt::Checked;
                        // The recent one is to stay: the user unticks it.
                        if (item->text(c) == QLatin1String("newgame")) item->setCheckState(0, Qt::Unchecked);
                    }
            }
            dialog.accept();
        });
    ASSERT_TRUE(shown);
    EXPECT_EQ(proposed, (std::map<QString, bool>{{QStringLiteral("newgame"), true}, {QStringLiteral("oldgame"), true}}))
        << "without a limit every stored history is proposed";
    EXPECT_FALSE(QDir(storage + QStringLiteral("home/oldgame")).exists());
    EXPECT_TRUE(QDir(storage + QStringLiteral("home/newgame")).exists()) << "what the user unticked stays";
}
