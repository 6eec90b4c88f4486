#pragma once
// The turn engine wired to a games manager: battle files and pending orders
// in the game's folders, the scenario's server messages delivered as the
// manager delivers its own, and the turn's log lines in the server log.
#include "server/manager/GamesManager.h"

namespace VORLAX_KERNEL {

// Hooks that run the real turn engine for the manager they are called with.
TurnEngineHooks MakeTurnEngineHooks();

}  // namespace VORLAX_KERNEL
