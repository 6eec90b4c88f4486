// The chat window in the running program with the server host's chat
// service on 127.0.0.1: its account logs in, a text written in the window
// reaches another race's client, and what that race writes shows in the
// window's conversation.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>

#include "client/program/ProgramParts.h"
#include "client/program/ViewIds.h"
#include "e2e/chatwindow/ChatPeers.h"
#include "e2e/program/ProgramFixture.h"
#include "platform/Profile.h"

namespace {

struct ChatWindowHostTest : ProgramFixture {
    QMainWindow* OpenChat() {
        app->MainFrame()->UpdateCommands();
        QAction* action = app->MainFrame()->Action(GAMECMD::Chat);
        if (!action || !action->isEnabled()) return nullptr;
        action->trigger();
        QMainWindow* chat = ChatWindow();
        return chat && chat->isVisible() ? chat : nullptr;
    }
    // The chat settings a user would set in the options: the chat on, one
    // server and the account of race0 in game alpha on it.
    void WriteChatSettings(uint16_t port) {
        QDir().mkpath(QFileInfo(paths.profilePath).absolutePath());
        auto profile = CProfile::FromFile(paths.profilePath);
        const QString chat = QStringLiteral("Transport\\Chat");
        profile->WriteInt(chat, QStringLiteral("EnableChatSystem"), 1);
        profile->WriteInt(chat, QStringLiteral("Count"), 1);
        const QString server = chat + QStringLiteral("\\0");
        profile->WriteString(server, QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
        profile->WriteString(server, QStringLiteral("Signature"), QStringLiteral("home"));
        profile->WriteInt(server, QStringLiteral("Port"), port);
        profile->WriteInt(chat, QStringLiteral("Count2"), 1);
        const QString account = chat + QStringLiteral("\\r_0");
        profile->WriteString(account, QString(), QStringLiteral("home"));
        profile->WriteString(account, QStringLiteral("Game"), QStringLiteral("alpha"));
        profile->WriteString(account, QStringLiteral("Signature"), QStringLiteral("home"));
        profile->WriteString(account, QStringLiteral("Race"), QStringLiteral("race0"));
        profile->WriteString(account, QStringLiteral("Password"), QStringLiteral("race0_pw"));
        profile->Sync();
    }
    CChatHostAndRace server;
};

}  // namespace

TEST_F(ChatWindowHostTest, TextsGoBothWaysBetweenTheWindowAndAnotherRace) {
    std::string why;
    ASSERT_TRUE(server.Start(why)) << why;
    beforeStart = [&] { WriteChatSettings(server.ChatPort()); };
    StartProgram(QStringLiteral("zelk-chat-host"));
    QMainWindow* chat = OpenChat();
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return WindowLoggedIn(chat); }, 30000)) << WindowStatus(chat).toStdString();
    ASSERT_TRUE(server.JoinAsRace1());

    // The user opens the game's conversation and writes.
    ASSERT_TRUE(WindowSays(chat, QStringLiteral("hello from the chat window")));
    ASSERT_TRUE(server.Race1Heard("hello from the chat window")) << WindowStatus(chat).toStdString();

    // What the other race writes to the game shows in the window's conversation.
    server.Race1Says("hello from race one");
    ASSERT_TRUE(
        WaitUntil([&] { return WindowConversation(chat).contains(QLatin1String("hello from race one")); }, 30000))
        << WindowConversation(chat).toStdString();
    EXPECT_TRUE(WindowConversation(chat).contains(QLatin1String("hello from the chat window")))
        << "the window's own text stays in the conversation";
    program.reset();
    server.Stop();
}
