#include "client/program/ProgramParts.h"

void RegisterSimulatorWindows(CGameWindows&) {}

void RegisterSimulatorCommands(CCommandRegistry&, CGameWindows&) {}
