// The chat window of the program: one window for all games, made hidden with
// the main frame once the transport runs, shown by its command; it keeps the
// chat settings of the program's defaults and the superusers, and the chosen
// identities of the accounts file. The games clean-up lists and deletes the
// histories it stores (the frame's clean-up reads its storage folder).
#include <QPointer>

#include "client/chat/windows/ChatFrame.h"
#include "client/program/GameWindows.h"
#include "client/program/OptionsTransport.h"
#include "client/program/ProgramParts.h"
#include "client/program/ViewIds.h"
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

}  // namespace

QMainWindow* ChatWindow() { return g_chat.data(); }

void SetUpChatWindow(CZELKMainFrame& frame, CProgramTransportSettings* settings) {
    CHAT::CChatFrameCore::SettingsSource source = ProfileChatSettings;
    CHAT_IDENTITIES* identities = nullptr;
    if (settings) {
        source = [settings](S_TRANSPORT_CHAT& chat, S_CHAT_SUPERUSERS& superusers) {
            settings->ChatSettings(chat, superusers);
        };
        identities = &settings->ChatIdentities();
    }
    auto* chat = new CHAT::CChatFrame(std::move(source), identities, g_FolderChatStorage.Get(), &frame);
    chat->setObjectName(QStringLiteral("ChatFrame"));
    chat->SetLogSink([frame = QPointer<CZELKMainFrame>(&frame)](const QString& line) {
        if (frame) frame->WriteLog(line);
    });
    chat->RestoreContext(GetWindowContext(CHAT::CChatFrame::kContextId));
    g_chat = chat;
    // The layout and the open conversations are kept before the window contexts are written.
    frame.AddStopStep([chat = QPointer<CHAT::CChatFrame>(chat)] {
        if (chat) chat->SaveContext(GetWindowContext(CHAT::CChatFrame::kContextId));
    });
}

void RegisterChatCommands(CCommandRegistry& commands, CGameWindows& games) {
    commands.AddFrameCommand(
        GAMECMD::Chat, GAMECMD::Chat, CCommandRegistry::MenuTools, 1,
        [](const S_COMMANDCONTEXT&) {
            if (!g_chat) return;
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
