#pragma once
// The operator's commands to a running host (korbast ctl), each carried out
// through the host's own operations, so under the same game locks as the
// turn scheduler: a command that meets a turn in the making waits for it.
// Input is checked before anything is asked of the games: an unknown game,
// race or path, a malformed schedule or hold time or a record that names
// keys the object does not have is refused with a message and changes
// nothing. Files are read by the client: "message" and "set-info" carry the
// file's text, "create" and "scenario" the absolute paths of their files.
//
// Run may be called from several threads at once.
#include <string>
#include <vector>

#include "server/host/ControlSocket.h"

namespace KORBAST_HOST {

class KorbastHost;

class ControlCommands {
public:
    explicit ControlCommands(KorbastHost& host) : m_host(host) {}

    SControlAnswer Run(const std::vector<std::string>& words);

    // The commands and their arguments, one a line.
    static std::string Usage();

    // A weekday by its number (0 Sunday .. 6) or its English name or first
    // three letters; -1 for anything else.
    static int ParseWeekday(const std::string& text);
    // True for "-" (no times) or blank- or comma-separated "H:MM" times with
    // an optional "/TURN" bound (hours 0-23, minutes 0-59).
    static bool ValidTimes(const std::string& text);
    // True for "-" (no period), a number of hours, or up to three "N h|m|s"
    // pairs making a positive span, optionally followed by "from H:MM" and "to H:MM".
    static bool ValidPeriod(const std::string& text);
    // "month/day/year hour:minute" (digits only, a four-digit year) of a real
    // date in the future; "-" ends the hold.
    static bool ValidHoldTime(const std::string& text, std::string& why);

private:
    SControlAnswer Games();
    SControlAnswer Turn(const std::string& game);
    SControlAnswer Rollback(const std::string& game);
    SControlAnswer FullReport(const std::string& game);
    SControlAnswer Hold(const std::string& game, const std::string& until);
    SControlAnswer Schedule(const std::string& game, const std::vector<std::string>& args);
    SControlAnswer Ready(const std::string& game, const std::string& race);
    SControlAnswer Message(const std::string& game, const std::string& race, const std::string& text,
                           const std::string& type);
    SControlAnswer Info(const std::string& game, const std::vector<std::string>& path);
    SControlAnswer SetInfo(const std::string& game, const std::vector<std::string>& path, const std::string& text);
    SControlAnswer GMCheck(const std::string& game, const std::string& password);
    SControlAnswer Close(const std::string& game);
    SControlAnswer Create(const std::string& request, const std::string& map);
    SControlAnswer Erase(const std::string& game);
    SControlAnswer Scenario(const std::string& file);

    // The game's name as the server keeps it, or "" with the refusal when the server has no such game.
    std::string KnownGame(const std::string& game, SControlAnswer& refusal);
    bool KnownRace(const std::string& game, const std::string& race);
    std::string ScheduleText(const std::string& game);

    KorbastHost& m_host;
};

}  // namespace KORBAST_HOST
