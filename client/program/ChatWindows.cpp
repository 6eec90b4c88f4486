// The chat window of the program: one window for all games, made hidden with
// the main frame once the transport runs, shown by its command; it keeps the
// chat settings of the program's defaults and the superusers, and the chosen
// identities of the accounts file. The games clean-up lists and deletes the
// histories through it. At start the chat's accounts are checked against its
// servers.
#include <QPointer>

#include "client/chat/ChatSettingsCore.h"
#include "client/chat/windows/ChatFrame.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "client/program/GameWindows.h"
#include "client/program/OptionsTransport.h"
#include "client/program/ProgramParts.h"
#include "client/program/ViewIds.h"
#include "client/shell/archives/GamesCleanup.h"
#include "client/shell/base/AppSettings.h"
#include "client/widgets/CommandRegistry.h"
#include "client/widgets/WindowContext.h"
#include "platform/Profile.h"
#include "transport/core/TransportRecords.h"

namespace {

// The chat window of the running frame (it is the frame's child, gone with it).
QPointer<CHAT::CChatFrame> g_chat;

// The chat settings as the profile keeps them, for a program without the
// transport's settings store.
void ProfileChatSettings(S_TRANSPORT_CHAT& chat, S_CHAT_SUPERUSERS& superusers) {
    S_TRANSPORT_CONNECTION_MODE mode;
    if (CProfile* profile = CProfile::App())
        mode.Serialize(*profile, CProgramTransportSettings::kProfileSection, false);
    chat = mode.Chat;
    superusers = S_CHAT_SUPERUSERS{};
}

// Accounts and superusers stored under a server that is not in the list can
// never log in: the start-up says so in the program's log, once per name.
void CheckChatServers(CZELKMainFrame& frame, const CHAT::CChatFrameCore::SettingsSource& source) {
    S_TRANSPORT_CHAT chat;
    S_CHAT_SUPERUSERS superusers;
    source(chat, superusers);
    for (const std::string& name : CHAT::UnknownChatServers(chat, superusers))
        frame.WriteLog(QStringLiteral("! ") + CStringTable::Format(STRID::ChatServerUnknown, {AnsiToCString(name)}));
}

}  // namespace

QMainWindow* ChatWindow() { return g_chat.data(); }

void SetUpChatWindow(CZELKMainFrame& frame, CProgramTransportSettings* settings, const S_APPFOLDERS& folders,
                     CWindowContexts& contexts, const CDisplaySettings& display) {
    CHAT::CChatFrameCore::SettingsSource source = ProfileChatSettings;
    CHAT_IDENTITIES* identities = nullptr;
    if (settings) {
        source = [settings](S_TRANSPORT_CHAT& chat, S_CHAT_SUPERUSERS& superusers) {
            settings->ChatSettings(chat, superusers);
        };
        identities = &settings->ChatIdentities();
    }
    CheckChatServers(frame, source);
    auto* chat = new CHAT::CChatFrame(std::move(source), identities, folders.chatStorage.Get(), &frame, &display);
    chat->setObjectName(QStringLiteral("ChatFrame"));
    chat->SetLogSink([frame = QPointer<CZELKMainFrame>(&frame)](const QString& line) {
        if (frame) frame->WriteLog(line);
    });
    chat->RestoreContext(contexts.Get(CHAT::CChatFrame::kContextId));
    g_chat = chat;
    // The layout and the open conversations are kept before the window contexts are written.
    frame.AddStopStep([chat = QPointer<CHAT::CChatFrame>(chat), &contexts] {
        if (chat) chat->SaveContext(contexts.Get(CHAT::CChatFrame::kContextId));
    });
}

void FillChatHooks(CZELKMainFrame::S_HOOKS& hooks, const S_APPFOLDERS& folders) {
    hooks.listChatHistories = [&folders](std::vector<CHAT::S_CHATHISTORY>& entries) {
        entries.clear();
        if (!g_chat) {
            entries = CHAT::ListChatHistories(folders.chatStorage.Get());
            return;
        }
        std::vector<CHAT::S_STORED_GAME> games;
        g_chat->Core().ListStoredGames(games);
        for (const CHAT::S_STORED_GAME& game : games) entries.push_back({game.Signature, game.Game, game.Old});
    };
    hooks.deleteChatHistory = [&folders](const CHAT::S_CHATHISTORY& entry) {
        if (g_chat) {
            g_chat->Core().DeleteStoredGame({entry.server, entry.game, entry.flag});
            return;
        }
        CHAT::DeleteChatHistory(folders.chatStorage.Get(), entry);
    };
}

void RegisterChatCommands(CCommandRegistry& commands, CGameWindows& games) {
    commands.AddFrameCommand(
        GAMECMD::Chat, GAMECMD::Chat, CCommandRegistry::MenuTools, 1,
        [](const S_COMMANDCONTEXT&) {
            if (!g_chat) return;
            // The user asked to see the chat: a window left minimized comes back.
            g_chat->setWindowState(g_chat->windowState() & ~Qt::WindowMinimized);
            g_chat->show();
            g_chat->raise();
            g_chat->activateWindow();
        },
        [](const S_COMMANDCONTEXT&) { return bool(g_chat); });
    commands.AddFrameCommand(GAMECMD::GamesCleanup, GAMECMD::GamesCleanup, CCommandRegistry::MenuTools, 1,
                             [&games](const S_COMMANDCONTEXT&) {
                                 if (CZELKMainFrame* frame = games.Frame()) frame->GamesCleanup();
                             });
}
