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
// --history N, --holidays TEXT, --statistics TEXT, --on-hold.
// Commands: "start" (start and stop), "open NAME..." (prints "NAME ID" for each
// game, ID 0 when it cannot be opened).
// Run returns the exit status: 0 done, 1 the command failed, 2 bad usage.
#include <ostream>
#include <string>
#include <vector>

namespace VORLAX_KERNEL {

class HarnessApp {
public:
    int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

}  // namespace VORLAX_KERNEL
