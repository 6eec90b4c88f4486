#include "client/program/ProgramParts.h"

void RegisterRacesWindows(CGameWindows&) {}

void RegisterRacesCommands(CCommandRegistry&, CGameWindows&) {}
