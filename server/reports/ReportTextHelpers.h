#pragma once
// Small texts that several server messages share: the game's options as
// players read them, the server's uptime line, and the copy of an order file's
// text into a pending order file. Callers hold the game's lock for the options.
#include <cstdint>
#include <cstdio>
#include <ostream>

namespace VORLAX_KERNEL {

class Game;

// "Options list:", an empty line, then one line per option that is set (and
// always the planet version line). The client reads this block back by these
// texts. Always true.
bool WriteOptionsList(const Game& game, std::ostream& out);

// "Current server uptime: H:MM:SS" for the seconds from start to now (a clock
// that went back counts as 0). Always true.
bool WriteServerUptime(std::ostream& out, int64_t startTime, int64_t now);

// Copies the source's text into the target, line by line in pieces of at most
// 4096 bytes. With stopAtEnd the copy ends after the first piece that begins
// with "#end" (any case). False when either file is null or a write fails.
bool CopyOrderText(std::FILE* source, std::FILE* target, bool stopAtEnd);

}  // namespace VORLAX_KERNEL
