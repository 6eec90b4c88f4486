// The chat window in the running program: its command opens it; without a
// chat server it shows why it is offline. The games clean-up lists the
// stored histories and deletes only the ticked ones.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include "client/program/ProgramParts.h"
#include "client/program/ViewIds.h"
#include "client/shell/archives/GamesCleanup.h"
#include "e2e/program/ChatTestSupport.h"
#include "e2e/program/ProgramFixture.h"
#include "platform/Profile.h"

namespace {

// Each test prepares its files or settings, starts the program, opens the chat through its menu
// command and judges the outcome by the window's state, its status bar text or what is left on
// disk. Settings the program must find at its start are written in the beforeStart hook, which has
// to be assigned before StartProgram is called.
struct ChatWindowTest : ProgramFixture {
    QMainWindow* OpenChat() { return OpenChatWindow(*app); }
    // Looks the label up afresh on each call, so it can be polled while the status changes;
    // without a window or label it gives an empty text, which fails the prefix checks instead of
    // crashing.
    QString StatusText() const {
        QMainWindow* chat = ChatWindow();
        QLabel* status = chat ? chat->statusBar()->findChild<QLabel*>() : nullptr;
        return status ? status->text() : QString();
    }
};

}  // namespace

TEST_F(ChatWindowTest, WithTheChatSwitchedOffTheWindowSaysWhyItIsOffline) {
    StartProgram(QStringLiteral("zelk-chat-off"));
    QMainWindow* chat = OpenChat();
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(StatusText().startsWith(QLatin1String("Offline"))) << StatusText().toStdString();
    EXPECT_TRUE(StatusText().contains(QLatin1String("switched off"))) << StatusText().toStdString();
    // Closing only hides it; the command shows it again.
    chat->close();
    EXPECT_FALSE(chat->isVisible());
    // OpenChat gives null for a hidden window, so equality proves both that the same window object
    // survived the close and that it is visible again.
    EXPECT_EQ(OpenChat(), chat);
}

TEST_F(ChatWindowTest, AChatWindowLeftMinimizedComesBackWithItsCommand) {
    beforeStart = [this] {
        QDir().mkpath(QFileInfo(paths.profilePath).absolutePath());
        auto profile = CProfile::FromFile(paths.profilePath);
        // The third and fourth numbers are the width and height the test expects back: 640 by 480.
        profile->WriteString(QStringLiteral("Settings"), QStringLiteral("MainChat"),
                             QStringLiteral("30,40,640,480 0 1"));
        profile->Sync();
    };
    StartProgram(QStringLiteral("zelk-chat-minimized"));
    QMainWindow* chat = OpenChat();
    ASSERT_NE(chat, nullptr);
    EXPECT_FALSE(chat->isMinimized());
    EXPECT_EQ(chat->size(), QSize(640, 480));
}

TEST_F(ChatWindowTest, ANameThatCannotBeResolvedLeavesTheWindowOfflineWithTheReason) {
    // The .invalid top-level domain is reserved and never resolves, so the outcome does not depend
    // on a server.
    beforeStart = [this] { WriteChatSettings(paths.profilePath, QStringLiteral("no-such-host.invalid"), 3668); };
    StartProgram(QStringLiteral("zelk-chat-unresolved"));
    QMainWindow* chat = OpenChat();
    ASSERT_NE(chat, nullptr);
    // The lookup fails in its own time, hence the polling for up to 30 seconds.
    ASSERT_TRUE(WaitUntil([&] { return StatusText().startsWith(QLatin1String("Offline")); }, 30000))
        << StatusText().toStdString();
    EXPECT_TRUE(StatusText().contains(QLatin1String("no-such-host.invalid"))) << StatusText().toStdString();
}

TEST_F(ChatWindowTest, TheGamesCleanUpDeletesOnlyTheTickedHistories) {
    StartProgram(QStringLiteral("zelk-chat-cleanup"));
    const QString storage = paths.dataRoot + QStringLiteral("ChatStorage/");
    for (const char* game : {"alpha", "beta"}) {
        const QString folder = storage + QStringLiteral("home/") + QLatin1String(game);
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile day(folder + QStringLiteral("/20261201.clc"));
        ASSERT_TRUE(day.open(QIODevice::WriteOnly));
    }
    QStringList listed;
    // Queued before the command is triggered, because the modal dialog holds up trigger() until it
    // closes; the timer fires inside the dialog's own event loop. If the dialog is not up, listed
    // stays empty and the checks below fail.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CHAT::CGamesCleanup*>(QApplication::activeModalWidget());
        if (!dialog) return;
        QTreeWidget* list = dialog->List();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            listed << item->text(0) + QLatin1Char('/') + item->text(1);
            // Both states are set explicitly, so the result does not hang on what the dialog ticks
            // by default.
            item->setCheckState(0, item->text(1) == QLatin1String("alpha") ? Qt::Checked : Qt::Unchecked);
        }
        dialog->accept();
    });
    app->MainFrame()->UpdateCommands();
    QAction* action = app->MainFrame()->Action(GAMECMD::GamesCleanup);
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    EXPECT_TRUE(listed.contains(QStringLiteral("home/alpha"))) << listed.join(u',').toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("home/beta"))) << listed.join(u',').toStdString();
    EXPECT_FALSE(QDir(storage + QStringLiteral("home/alpha")).exists());
    EXPECT_TRUE(QDir(storage + QStringLiteral("home/beta")).exists());
}
