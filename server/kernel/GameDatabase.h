#pragma once
// The game database stream ("game.dtb"): the whole game with its planets and
// races, and the schedule's stored part, in one little-endian pass. The
// fields behind a format version are written and read for the game's own
// FormatVersion, so a game read from an older file is written back in the
// same form.
//
// Reading fills the game in place: the caller passes a fresh game (the loader
// reads into a scratch game and takes it over only when the read succeeded).
// Used under the game's lock; nothing here locks.
#include <cstdint>
#include <string>

#include "server/kernel/GameDbReader.h"
#include "server/kernel/GameDbWriter.h"
#include "server/kernel/GameScheduleRecord.h"

namespace VORLAX_KERNEL {

class Game;

class GameDatabase {
public:
    // "QDBK" read as a little-endian int32.
    static constexpr int32_t kMagic = 0x4B424451;
    // The newest layout: a game built here has it; a file claiming a later one is not ours to read.
    static constexpr int32_t kNewestFormat = 31;

    // Appends the whole stream. Always true for the in-memory writer; the
    // caller checks the write of the bytes to disk.
    static bool WriteGameStream(GameDbWriter& out, const Game& game, const SGameScheduleRecord& schedule);

    // False when the magic is wrong or the stream is too short to hold it
    // (nothing else read), when the format version is unknown, or when a
    // planet or race number is out of range. Throws GameDbError: "EOF" for a
    // truncated stream, "Bad count" for a count the stream cannot hold, and
    // another text for bytes after the last field or a number in the game
    // that refers to nothing (see FindBrokenReference).
    // On true the schedule record holds the stored texts, time stamp and
    // start time, and the game's name, turn, all-ready and completed flags.
    static bool ReadGameStream(GameDbReader& in, Game& game, SGameScheduleRecord& schedule);

    // The first number of the game that refers to a race, planet, team or
    // ship type the game does not have, or a relation list of the wrong
    // size, described in a few words; empty when there is none.
    static std::string FindBrokenReference(const Game& game);
};

}  // namespace VORLAX_KERNEL
