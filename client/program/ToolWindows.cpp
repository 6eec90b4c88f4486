// The expression tools of the tables: the expression and colour-rules editors
// the table dialogs open, for the game of the window they are asked from.
#include "client/console/tools/ToolEditors.h"
#include "client/program/DocumentHost.h"
#include "client/program/GameWindows.h"
#include "client/program/ProgramParts.h"

void RegisterToolWindows(CGameWindows& games) {
    // The table dialogs open over the active window, so its game is the one asked for.
    games.SetTableEditors(MakeToolEditors(games.DocumentHost().TableCatalog(), &games.DocumentHost(),
                                          [&games](QWidget*) { return games.ActiveContext(nullptr).document; }));
}

void RegisterToolCommands(CCommandRegistry&, CGameWindows&) {}
