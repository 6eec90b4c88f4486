#pragma once
// Tromlet's work: starts the program its command line names with the caller's
// own standard input, output and error, at idle priority, and waits for it.
// It exists so that an automated player's command line may name it first.
//
// There are no short 8.3 paths here: the program path stays one argument from
// start to end, so a path with blanks needs no other form. Nothing goes
// through a shell; every argument reaches the program as it was received.
//
// Plain functions, no threads; one run per process. Run forks and waits.
#include <iosfwd>
#include <string>
#include <vector>

namespace LAUNCHER {

// Exit code when the command line names no program (255 as a process exit status).
constexpr int kNoArguments = -1;

// The program and its arguments as they go to exec: the first argument loses
// its double quotes when it holds a blank (a path quoted by a caller that did
// not unquote it); the others pass unchanged. Empty for an empty list.
std::vector<std::string> BuildCommand(const std::vector<std::string>& arguments);

// Where exec finds the program: a name with a "/" is used as it stands; a bare
// name is looked up in the folders of searchPath (":"-separated, an empty
// entry meaning the current folder) and must be an executable file there.
// Empty when there is none.
std::string FindProgram(const std::string& program, const std::string& searchPath);

// The message shown when the program cannot be started.
std::string StartFailureMessage(int error);

// Shows a message to the user without touching the player's data: the
// caller's standard error carries the player's orders back to the program
// that runs it, so a message there would be read as orders. Written to
// standard error only when that is a terminal, else to the system log.
void ShowMessage(const std::string& text);

// Runs the command (as BuildCommand gives it) and waits for it to end. The
// program runs at nice 19 and ends with Tromlet (a caller that kills Tromlet
// kills the player too). Returns kNoArguments for an empty list; otherwise 0,
// whether the program ran (its own exit code is not passed on) or could not
// be started (after the message on `errors`).
int Run(const std::vector<std::string>& arguments, std::ostream& errors);

}  // namespace LAUNCHER
