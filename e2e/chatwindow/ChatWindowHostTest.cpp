// The chat window in the running program with the server host's chat
// service on 127.0.0.1: its account logs in, a text written in the window
// reaches another race's client, and what that race writes shows in the
// window's conversation.
#include <gtest/gtest.h>

#include <QMainWindow>

#include "e2e/chatwindow/ChatPeers.h"
#include "e2e/program/ChatTestSupport.h"
#include "e2e/program/ProgramFixture.h"

namespace {

struct ChatWindowHostTest : ProgramFixture {
    CChatHostAndRace server;
};

}  // namespace

TEST_F(ChatWindowHostTest, TextsGoBothWaysBetweenTheWindowAndAnotherRace) {
    std::string why;
    ASSERT_TRUE(server.Start(why)) << why;
    beforeStart = [&] {
        const S_TESTCHATACCOUNT race0{QStringLiteral("alpha"), QStringLiteral("race0"), QStringLiteral("race0_pw")};
        WriteChatSettings(paths.profilePath, QStringLiteral("127.0.0.1"), server.ChatPort(), &race0);
    };
    StartProgram(QStringLiteral("zelk-chat-host"));
    QMainWindow* chat = OpenChatWindow(*app);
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
