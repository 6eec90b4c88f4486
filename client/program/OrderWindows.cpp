#include "client/program/ProgramParts.h"

void RegisterOrderWindows(CGameWindows&) {}

void RegisterOrderCommands(CCommandRegistry&, CGameWindows&) {}
