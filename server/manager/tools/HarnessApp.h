#pragma once
// The headless harness of the games manager: starts a manager over a root
// folder with a recording mail queue (an outbox folder), an optional fixed
// clock and a seeded generator, runs one command and stops it again.
//
//   korbast-harness --root DIR [options] COMMAND [ARGS]
//
// Options: --outbox DIR (default DIR.outbox beside the root), --log FILE
// (default: standard output), --now TIME (seconds since 1970, or
// "YYYY-MM-DD HH:MM[:SS]" local time), --tz ZONE, --seed N, --desktop,
// --history N, --holidays TEXT, --statistics TEXT, --on-hold; --gm-address,
// --server-address and --stat-address give the host's addresses.
// Commands: "start" (start and stop); "folders" (the server's mail folders);
// "open NAME..." (prints "NAME ID", ID 0 when the game cannot be opened);
// "create REQUEST [MAP]" (a new-game request file; prints the game's name,
// handle and status line); "scenario FILE" (an XML scenario file made into a
// game; prints its name, handle, "waiting" while it gathers players, and its
// status line);
// "mail FILE [SENDER]" (a received mail file, as the host's mail worker hands
// it over); "order GAME FILE" (runs an order file of the current turn, prints
// the path of its translation listing); "turn GAME" and "rollback GAME"
// (print the turn and the status line); "status GAME [RACE [PASSWORD]]";
// "due" (seconds to the next due turn and its game); "full-report GAME";
// "game-as-scenario GAME FILE" (the game's state written as an XML scenario).
// Maintenance of files no game of the root holds: "convert GAMEFILE MODE"
// (a masked game file copied to GAMEFILE.new, its positions wrapped into the
// map with the mode "coordinates"); "export-reports GAMEFILE FOLDER" (the
// final reports of a finished game and its races.txt); "closing-report
// GAMEFILE RACE" (the game closed in memory, the report of the race at that
// index printed); "preview-map REQUEST" and "scenario-map SCENARIO" (the map
// a new-game request or a scenario would get, one planet a line).
// Run returns the exit status: 0 done, 1 the command failed, 2 bad usage.
#include <ostream>
#include <string>
#include <vector>

#include "server/manager/GamesManager.h"

namespace VORLAX_KERNEL {

// The turn engine the harness drives games with.
TurnEngineHooks HarnessTurnEngine();

class HarnessApp {
public:
    int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

}  // namespace VORLAX_KERNEL
