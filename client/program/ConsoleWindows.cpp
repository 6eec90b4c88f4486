// The script console as a window of a game: its screen runs statements and
// macros against the game's document; its object tree shows the program's
// script objects. A batch result of the battle simulator goes back to the
// simulator of the same game.
#include <QPointer>

#include "client/console/ConsoleObjectsModel.h"
#include "client/console/MiniConsole.h"
#include "client/console/windows/ConsoleFrame.h"
#include "client/document/ZELKDoc.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/ViewIds.h"
#include "client/program/DocumentHost.h"
#include "client/program/GameWindowHost.h"
#include "client/program/GameWindows.h"
#include "client/program/ProgramParts.h"
#include "client/program/ViewIds.h"
#include "client/shell/app/Application.h"
#include "client/shell/base/AppSettings.h"
#include "client/widgets/CommandRegistry.h"

// The document host's mini consoles are the console part's.
std::shared_ptr<IMiniConsoleRun> CProgramDocumentHost::StartMiniConsole(
    const VARIABLE_SCOPE& scope, const std::u16string& macro, const std::u16string& parameter,
    const std::u16string& text, const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& request, MiniConsoleDone done) {
    return ::StartMiniConsole(Macros(), &TableCatalog(), scope, macro, parameter, text, request, std::move(done));
}

void RegisterConsoleWindows(CGameWindows& games) {
    S_VIEWKIND console;
    console.viewId = VIEWID::Console;
    console.textId = VIEWID::Console;
    console.make = [](CGameWindowHost& host) -> QWidget* {
        // A simulator's batch macro that ran here hands the set-up back to the simulator.
        QPointer<CGameWindowHost> owner(&host);
        CProgramDocumentHost& documents = host.Games()->DocumentHost();
        const QString folder = documents.Folders().macro.Get();
        MACRO_MAP* macros = documents.Macros();
        CTableCatalog* tables = &documents.TableCatalog();
        if (!macros) return nullptr;
        CConsoleFrame* frame = CConsoleFrame::ForDocument(
            host.Document(), *macros, *tables, folder, ConsoleObjectsModel::ProgramObjects(),
            [owner](bool restart) {
                if (owner) SimulatorBatchDone(*owner, restart);
            },
            nullptr, host.ShutdownEvent(), host.Display());
        // The console's keys are the program's hot-key table's (the host hands it the registry they go to).
        if (CZELKApp* app = host.Application(); frame && app)
            frame->Console()->SetHotKeyTable(&app->Settings().hotKeys);
        return frame;
    };
    games.Views().Add(std::move(console));
}

void FillConsoleHooks(CZELKMainFrame::S_HOOKS& hooks, CGameWindows& games) {
    hooks.runScript = [&games](const QString& script) {
        CGameWindowHost* host = games.ActiveHost();
        return host && host->Document().Script().RunTextInMiniConsole(script.toStdU16String());
    };
}

void RegisterConsoleCommands(CCommandRegistry& commands, CGameWindows& games) {
    commands.AddGameCommand(GAMECMD::Console, STRID::ConsoleWindow, CCommandRegistry::MenuGame, 3,
                            games.ShowViewAction(VIEWID::Console));
}
