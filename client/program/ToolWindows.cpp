#include "client/program/ProgramParts.h"

void RegisterToolWindows(CGameWindows&) {}

void RegisterToolCommands(CCommandRegistry&, CGameWindows&) {}
