#pragma once
// A game's general settings as one key/value record, the form in which the
// game information lists show and edit them: "Options", "Local GM password",
// "Local GM address", "Disable ADDR" and "Game type". Called under the game's lock.
#include <map>
#include <string>

#include "server/kernel/Game.h"

namespace VORLAX_KERNEL {

using OptionsRecord = std::map<std::string, std::string>;

// Writes (creating or overwriting) the five keys; "Game type" only for the
// types regular, charter and english.
void WriteOptionsRecord(const Game& game, OptionsRecord& record);
// Reads the five keys (a missing key reads as ""): "Disable ADDR" is set by
// "on" or "true" in any case; an unknown "Game type" reads as regular. In a
// game that limits flames, every race without a flame limit gets 2.
void ReadOptionsRecord(Game& game, const OptionsRecord& record);

}  // namespace VORLAX_KERNEL
