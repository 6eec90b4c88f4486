#pragma once
// The older game database ("game.dat"): the same game and schedule data as
// the stream form, laid out item by item as masked items of a CSecureFile,
// with gates that test the file's FormatVersion against older numbers.
// Only read when a game has no stream database; the server saves in the
// stream form alone, so writing serves tools and tests.
//
// Reading fills a fresh game (the loader passes a scratch game). A truncated
// file raises CArchiveException from the file object, never reads as zeros.
// Used under the game's lock; nothing here locks.
#include "server/kernel/GameScheduleRecord.h"

namespace VORLAX_KERNEL {

class CSecureFile;
class Game;

class MaskedGameFile {
public:
    // The bombings a planet may carry; a larger count marks a damaged file.
    static constexpr int32_t kMaxBombings = 100000;

    // False when a planet's bombing count is out of range, a group with ships
    // names a ship type the race does not have, a count is larger than the
    // rest of the file could hold, or a number of the game refers to nothing
    // (GameDatabase::FindBrokenReference). On true the schedule record holds
    // what the file stores and the game's name, turn and flags.
    static bool ReadGameFile(CSecureFile& file, Game& game, SGameScheduleRecord& schedule);
    // For the game's own FormatVersion and RulesVersion, to a file whose mask
    // generator is in its reset state. False when the file could not be
    // written and synced.
    static bool WriteGameFile(CSecureFile& file, const Game& game, const SGameScheduleRecord& schedule);
};

}  // namespace VORLAX_KERNEL
