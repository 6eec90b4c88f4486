/*
 * Calls each part's registration in a fixed order, which matters for the views, where a later part
 * can take over an earlier one's entry.
 */
#include "client/program/ProgramParts.h"

void RegisterGameViews(CGameWindows& games) {
    RegisterObjectWindows(games);
    RegisterMapWindows(games);
    RegisterOrderWindows(games);
    RegisterMailWindows(games);
    RegisterSimulatorWindows(games);
    RegisterConsoleWindows(games);
    RegisterToolWindows(games);
    // After the object views: the races frame takes the races view's place.
    RegisterRacesWindows(games);
}

void RegisterGameCommands(CCommandRegistry& commands, CGameWindows& games) {
    RegisterObjectCommands(commands, games);
    RegisterMapCommands(commands, games);
    RegisterOrderCommands(commands, games);
    RegisterMailCommands(commands, games);
    RegisterSimulatorCommands(commands, games);
    RegisterConsoleCommands(commands, games);
    // Chat has no call among the views: SetUpChatWindow makes its window for the frame, not per
    // game.
    RegisterChatCommands(commands, games);
    RegisterToolCommands(commands, games);
    RegisterRacesCommands(commands, games);
}
