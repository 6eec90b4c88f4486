// The races frame (the races table, the history of the race marked there and
// the races graph) as the window of the game's races command.
#include "client/document/ZELKDoc.h"
#include "client/objectviews/windows/RacesFrame.h"
#include "client/program/GameWindowHost.h"
#include "client/program/GameWindows.h"
#include "client/program/ProgramParts.h"
#include "client/program/ViewIds.h"
#include "client/widgets/CommandRegistry.h"

void RegisterRacesWindows(CGameWindows& games) {
    S_VIEWKIND races;
    races.viewId = VIEWID::Races;
    races.textId = VIEWID::Races;
    races.make = [](CGameWindowHost& host) -> QWidget* {
        return new CRacesFrame(host.Document().TableCatalog(), &host.Document(), nullptr, host.Display());
    };
    // The graph follows the shown turn.
    races.update = [](QWidget* content, CGameWindowHost&, bool) {
        if (content) content->update();
    };
    games.Views().Add(std::move(races));
}

void RegisterRacesCommands(CCommandRegistry&, CGameWindows&) {}
