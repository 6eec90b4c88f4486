// The script console as a window of a game.
#include <QPointer>

#include "client/console/ConsoleFrame.h"
#include "client/program/GameWindowHost.h"
#include "client/program/GameWindows.h"
#include "client/program/ProgramParts.h"
#include "client/program/ViewIds.h"
#include "client/shell/AppSettings.h"
#include "client/widgets/CommandRegistry.h"

void RegisterConsoleWindows(CGameWindows& games) {
    S_VIEWKIND console;
    console.viewId = VIEWID::Console;
    console.textId = VIEWID::Console;
    console.make = [](CGameWindowHost& host) -> QWidget* {
        // A simulator's batch macro that ran here hands the set-up back to the simulator.
        QPointer<CGameWindowHost> owner(&host);
        return CConsoleFrame::ForDocument(host.Document(), g_FolderMacro.Get(), S_SCRIPTOBJECTS{},
                                          [owner](bool restart) {
                                              if (owner) SimulatorBatchDone(*owner, restart);
                                          });
    };
    games.Views().Add(std::move(console));
}

void RegisterConsoleCommands(CCommandRegistry& commands, CGameWindows& games) {
    commands.AddGameCommand(GAMECMD::Console, 40356, CCommandRegistry::MenuGame, 3,
                            games.ShowViewAction(VIEWID::Console));
}
