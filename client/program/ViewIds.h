#pragma once
// The view ids of a game's windows and the ids of the game's commands that
// open them or step its turns.
#include "client/foundation/CommandIds.h"
#include "client/foundation/ViewIds.h"
