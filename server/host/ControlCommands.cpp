/*
 * Carries out the operator's text commands on the host's games and answers with a success flag and
 * a text. Run checks the command word and the number of arguments, lets KnownGame turn the game's
 * name into its lower-case form or a refusal, and calls the method for the command. That method
 * checks its arguments, acts through m_host or its games manager, and words the outcome. For
 * message and set-info the FILE argument must already hold the file's contents, since it is used
 * as the text itself; create and scenario take paths.
 */
#include "server/host/ControlCommands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>

#include "server/host/KorbastHost.h"
#include "server/manager/GameLifecycle.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"

namespace fs = std::filesystem;

namespace KORBAST_HOST {

namespace {

// Both tables start at Sunday and must keep the same order: ParseWeekday returns an index into
// kDays, the host stores the schedule under it, and ScheduleText prints it with kDayNames.
constexpr const char* kDays[7] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
constexpr const char* kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

SControlAnswer Refuse(const std::string& text) { return {false, text}; }
SControlAnswer Accept(const std::string& text) { return {true, text}; }

std::string Lower(std::string text) {
    // std::tolower is undefined for negative values, which bytes above 127 have where char is
    // signed, hence the cast.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// What an answer shows of the operator's words: a name or a command may be
// anything the operator typed (megabytes of it), so only its start is echoed.
std::string Shown(const std::string& text) {
    constexpr size_t kShown = 64;
    if (text.size() <= kShown) return VORLAX_KERNEL::PrintableName(text);
    // A name of 70 characters shows its first 64, then "... (70 characters)". The size is counted
    // in bytes.
    return VORLAX_KERNEL::PrintableName(text.substr(0, kShown)) + "... (" + std::to_string(text.size()) +
           " characters)";
}

std::string Quoted(const std::string& text) { return "\"" + Shown(text) + "\""; }

// Message types: which games a message goes to, by the game's type.
constexpr const char* kMessageTypes[] = {"any", "regular", "charter", "english"};

SControlAnswer NoSuchObject(const std::string& game, const std::vector<std::string>& path) {
    if (path.size() < 2) return Refuse("the game " + Quoted(game) + " has no such information");
    return Refuse("the game " + Quoted(game) + " has no " + Lower(path[0]) + " " + Quoted(path[1]));
}

// The value of a key of a status line ("name?key=value&key=value").
std::string StatusValue(const std::string& status, const std::string& key) {
    // For "alpha?turn=12&x=1" the key turn gives 12. The comparison includes the equals sign, so
    // turn does not match a key such as turns. A missing key and an empty value both give an empty
    // text.
    const size_t query = status.find('?');
    if (query == std::string::npos) return {};
    std::istringstream in(status.substr(query + 1));
    for (std::string pair; std::getline(in, pair, '&');)
        if (pair.rfind(key + "=", 0) == 0) return pair.substr(key.size() + 1);
    return {};
}

// True when the whole text is one finite decimal number. strtod would skip leading blanks and stop
// quietly at trailing characters, so the first character and the end position are tested: "-3.5"
// and "1e5" pass, " 5", "5 " and "1e999" do not.
bool IsNumber(const std::string& text, double* value = nullptr) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    const std::string lower = Lower(text);
    if (lower.find_first_of("xn") != std::string::npos) return false;  // no hexadecimal, inf or nan
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
    if (value) *value = v;
    return true;
}

// Lists ("0", "1", ...) in their numeric order, records by key.
std::string FormatValues(const std::map<std::string, std::string>& values) {
    std::vector<std::pair<std::string, std::string>> rows(values.begin(), values.end());
    // Keys of at most eight digits always fit the std::stoi calls in the sort. The map orders keys
    // as text, with "10" before "2"; the numeric sort puts 2 first. One key that is no number
    // leaves the whole set in the map's order.
    const bool list = std::all_of(rows.begin(), rows.end(), [](const auto& r) {
        return !r.first.empty() && r.first.size() < 9 &&
               std::all_of(r.first.begin(), r.first.end(), [](char c) { return c >= '0' && c <= '9'; });
    });
    if (list)
        std::sort(rows.begin(), rows.end(),
                  [](const auto& a, const auto& b) { return std::stoi(a.first) < std::stoi(b.first); });
    std::string text;
    for (const auto& [key, value] : rows) text += key + "=" + value + "\n";
    return text;
}

}  // namespace

// Run adds this text to its refusals. A new command needs its line here, an entry in kCommands if
// it takes a game, and a branch in Run.
std::string ControlCommands::Usage() {
    return "games\n"
           "turn GAME\n"
           "rollback GAME\n"
           "full-report GAME\n"
           "hold GAME UNTIL            (month/day/year hour:minute, or - to end the hold)\n"
           "schedule GAME [WEEKDAY TIMES PERIOD [instant]]\n"
           "                           (TIMES \"9:00,18:30\", PERIOD \"2h 30m from 8:00 to 22:00\", - for none;\n"
           "                           the game's instant turn is on only while the last schedule said instant)\n"
           "ready GAME RACE\n"
           "message GAME RACE FILE [TYPE]\n"
           "                           (RACE * for every race; TYPE any, regular, charter or english:\n"
           "                           the message goes only to a game of that type)\n"
           "info GAME [team|race|planet [NAME]]\n"
           "set-info GAME [team|race|planet NAME] FILE   (FILE: key=value lines)\n"
           "gm-check GAME PASSWORD\n"
           "close GAME\n"
           "erase GAME                 (the game's folder and files go for good)\n"
           "create REQUEST [MAP]\n"
           "scenario FILE              (a game from an XML scenario file)\n";
}

// Takes a digit from 0 to 6, a full English name or its first three letters, in upper or lower
// case: "2", "Tue" and "TUESDAY" all give 2. Other abbreviations such as "tues" give -1.
int ControlCommands::ParseWeekday(const std::string& text) {
    const std::string lower = Lower(text);
    if (lower.size() == 1 && lower[0] >= '0' && lower[0] <= '6') return lower[0] - '0';
    for (int d = 0; d < 7; ++d)
        if (lower == kDays[d] || lower == std::string(kDays[d]).substr(0, 3)) return d;
    return -1;
}

bool ControlCommands::ValidTimes(const std::string& text) {
    if (text == "-") return true;
    // One time of day, optionally followed by a slash and a number: "9:00" and "18:30/12" match,
    // "24:00" does not. Being static, the expression is compiled once, at the first call.
    static const std::regex time(R"(([01]?[0-9]|2[0-3]):[0-5][0-9](/-?[0-9]{1,6})?)");
    std::string copy = text;
    std::replace(copy.begin(), copy.end(), ',', ' ');
    std::replace(copy.begin(), copy.end(), ';', ' ');
    std::istringstream in(copy);
    int count = 0;
    for (std::string word; in >> word; ++count)
        if (!std::regex_match(word, time)) return false;
    // A text of blanks and separators alone holds no time and is refused; clearing the times takes
    // the "-" above.
    return count > 0;
}

bool ControlCommands::ValidPeriod(const std::string& text) {
    if (text == "-") return true;
    // A bare number of hours, or numbers each with its unit, then the day's window.
    static const std::regex hours(R"(\s*[0-9]{1,5}\s*)");
    // One to three numbers with units, where a unit is any word starting with h, m or s, then
    // optionally the window. A window needs a unit before it: "24" passes as bare hours, but "24
    // from 8:00" matches neither expression.
    static const std::regex period(
        R"(\s*[0-9]{1,5}\s*[hms][a-z]*(\s+[0-9]{1,5}\s*[hms][a-z]*){0,2})"
        R"((\s+from\s+([01]?[0-9]|2[0-3]):[0-5][0-9])?(\s+to\s+([01]?[0-9]|2[0-3]):[0-5][0-9])?\s*)",
        std::regex::icase);
    if (!std::regex_match(text, hours) && !std::regex_match(text, period)) return false;
    // Only a positive span makes turns.
    const std::string lower = Lower(text);
    // Cuts the window off, so that its digits do not count. "2h 30m from 8:00" leaves "2h 30m ",
    // which has a digit above zero; "0h from 8:00" leaves "0h " and is refused. When neither word
    // is there, both searches give npos and the whole text remains.
    const std::string span = lower.substr(0, std::min(lower.find("from"), lower.find("to")));
    return span.find_first_of("123456789") != std::string::npos;
}

// Takes "-" or a moment in the future, in the host's local time. Every false return fills why with
// a complete reason for the answer.
bool ControlCommands::ValidHoldTime(const std::string& text, std::string& why) {
    if (text == "-") return true;
    // Digits only, a four-digit year: no signs, blanks or years the
    // schedule's clock cannot hold.
    static const std::regex form(R"(([0-9]{1,2})/([0-9]{1,2})/([0-9]{4}) ([0-9]{1,2}):([0-9]{2}))");
    std::smatch m;
    if (!std::regex_match(text, m, form)) {
        why = "the hold time " + Quoted(text) + " is not month/day/year hour:minute (as 12/31/2030 18:00)";
        return false;
    }
    // The expression allows at most four digits in a group, so std::stoi cannot overflow or throw
    // here.
    const int month = std::stoi(m[1]), day = std::stoi(m[2]), year = std::stoi(m[3]), hour = std::stoi(m[4]),
              minute = std::stoi(m[5]);
    std::tm f{};
    f.tm_mon = month - 1;
    f.tm_mday = day;
    f.tm_year = year - 1900;
    f.tm_hour = hour;
    f.tm_min = minute;
    // Lets mktime find out whether daylight saving time applies on that date.
    f.tm_isdst = -1;
    std::tm check = f;
    const std::time_t t = std::mktime(&check);
    // mktime does not refuse an impossible date but moves it on: 2/30/2031 becomes 3/2/2031, and
    // the changed day and month give it away. The hour is not compared after the conversion, so a
    // time skipped by a daylight saving change still passes.
    if (year < 1970 || month < 1 || month > 12 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || t == -1 ||
        check.tm_mday != day || check.tm_mon != month - 1) {
        why = "the hold time " + Quoted(text) + " is no date and time";
        return false;
    }
    if (t <= std::time(nullptr)) {
        why = "the hold time " + Quoted(text) + " is not in the future";
        return false;
    }
    return true;
}

// Returns the lower-case name that the other methods work with, or an empty text with refusal
// filled in. A game counts as known when it is open or has a data folder on disk, so the name
// returned may belong to a game that is not open.
std::string ControlCommands::KnownGame(const std::string& game, SControlAnswer& refusal) {
    VORLAX_KERNEL::GamesManager* manager = m_host.Manager();
    const std::string name = Lower(game);
    std::error_code ec;
    // The order matters: the manager may be null, and the name is checked before it becomes part
    // of a folder path.
    if (!manager || !VORLAX_KERNEL::IsValidGameName(name) ||
        (manager->Table().FindOpenGame(name) == 0 && !fs::is_directory(manager->Table().GetGameDataFolder(name), ec))) {
        refusal = Refuse("there is no game " + Quoted(game) + " on the server");
        return {};
    }
    // A game whose database was damaged is tried again (the operator may
    // have put a good file in place); still damaged, it is named as such.
    if (manager->Table().FindOpenGame(name) == 0 && manager->Table().IsGameDamaged(name) &&
        manager->Table().OpenGame(name) == 0) {
        refusal = Refuse("the game " + Quoted(game) + " cannot be loaded: its file \"" +
                         manager->Table().GetGameDataFolder(name) + "game.dtb\" is damaged (see the host's log)");
        return {};
    }
    return name;
}

// The query's result is the test; the values it fetches are dropped. An empty name is turned down
// without asking the host.
bool ControlCommands::KnownRace(const std::string& game, const std::string& race) {
    std::map<std::string, std::string> values;
    return !race.empty() && m_host.QueryInformation(game, {"race", race}, values);
}

SControlAnswer ControlCommands::Run(const std::vector<std::string>& words) {
    if (words.empty()) return Refuse("no command; the commands are:\n" + Usage());
    const std::string& command = words[0];
    // Counts the arguments without the command word, so the game's name is included: "turn GAME"
    // has n equal to 1.
    const size_t n = words.size() - 1;
    auto wrong = [&] { return Refuse("wrong arguments to \"" + command + "\"; the commands are:\n" + Usage()); };
    // These three commands name no existing game, so they are settled before KnownGame is asked.
    if (command == "games") return n == 0 ? Games() : wrong();
    if (command == "create") return n == 1 || n == 2 ? Create(words[1], n == 2 ? words[2] : "") : wrong();
    if (command == "scenario") return n == 1 ? Scenario(words[1]) : wrong();
    // Checked before the game is looked up, so that a mistyped command is reported as such and not
    // as a missing game.
    static const char* const kCommands[] = {"turn",  "rollback", "full-report", "close",    "hold",     "schedule",
                                            "ready", "message",  "info",        "set-info", "gm-check", "erase"};
    const bool named =
        std::any_of(std::begin(kCommands), std::end(kCommands), [&](const char* c) { return command == c; });
    if (!named) return Refuse("unknown command " + Quoted(command) + "; the commands are:\n" + Usage());
    if (n == 0) return wrong();
    SControlAnswer refusal;
    // Looked up before the arguments are counted, but the branches below test the count first:
    // with both wrong, the operator sees the usage and not the refusal.
    const std::string game = KnownGame(words[1], refusal);
    const bool known = !game.empty();
    // n is at least 1 here, so words has two or more entries and begin() + 2 is at most the end.
    // rest holds what follows the game's name and may be empty.
    const std::vector<std::string> rest(words.begin() + 2, words.end());
    if (command == "turn") return n != 1 ? wrong() : known ? Turn(game) : refusal;
    if (command == "rollback") return n != 1 ? wrong() : known ? Rollback(game) : refusal;
    if (command == "full-report") return n != 1 ? wrong() : known ? FullReport(game) : refusal;
    if (command == "close") return n != 1 ? wrong() : known ? Close(game) : refusal;
    if (command == "erase") return n != 1 ? wrong() : known ? Erase(game) : refusal;
    if (command == "hold") {
        if (n < 2) return wrong();
        std::string until = rest[0];
        // The date and the time usually arrive as two words. Joined with one blank they have the
        // form ValidHoldTime expects, the same as when they were quoted as one word.
        for (size_t i = 1; i < rest.size(); ++i) until += " " + rest[i];
        return known ? Hold(game, until) : refusal;
    }
    // One argument shows the schedule, four set a day and five add the word instant, so Schedule
    // gets a list of 0, 3 or 4 entries.
    if (command == "schedule") return n == 1 || n == 4 || n == 5 ? (known ? Schedule(game, rest) : refusal) : wrong();
    if (command == "ready") return n != 2 ? wrong() : known ? Ready(game, rest[0]) : refusal;
    if (command == "message") {
        if (n != 3 && n != 4) return wrong();
        return known ? Message(game, rest[0], rest[1], n == 4 ? rest[2] : kMessageTypes[0]) : refusal;
    }
    if (command == "info") return n > 3 ? wrong() : known ? Info(game, rest) : refusal;
    if (command == "set-info") {
        if (n < 2 || n > 4) return wrong();
        // The last word is the text and whatever stands before it is the path: empty for the
        // game's own record, or a kind and a name.
        return known ? SetInfo(game, std::vector<std::string>(rest.begin(), rest.end() - 1), rest.back()) : refusal;
    }
    if (command == "gm-check") return n != 2 ? wrong() : known ? GMCheck(game, rest[0]) : refusal;
    return wrong();
}

// One line for each day that has times or a period, as "  Mon: at 9:00; every 2h". An empty result
// means that there are no such days, no hold and no instant turn, which Schedule reports as no
// schedule.
std::string ControlCommands::ScheduleText(const std::string& game) {
    std::string text, hold;
    bool instant = false;
    for (int d = 0; d < 7; ++d) {
        std::string times, period;
        // hold and instant come back with each day's call; the ones printed below are those of the
        // last call, Saturday's.
        m_host.GetSchedulingParameters(game, d, times, period, hold, instant);
        while (!times.empty() && times.back() == ' ') times.pop_back();
        while (!period.empty() && period.back() == ' ') period.pop_back();
        if (times.empty() && period.empty()) continue;
        text += std::string("  ") + kDayNames[d] + ":";
        if (!times.empty()) text += " at " + times;
        if (!period.empty()) text += (times.empty() ? " every " : "; every ") + period;
        text += "\n";
    }
    if (!hold.empty()) text = "  on hold until " + hold + "\n" + text;
    if (instant) text += "  instant turn\n";
    return text;
}

SControlAnswer ControlCommands::Games() {
    std::vector<std::string> lines;
    m_host.Manager()->Lifecycle().ListGameStatusLines(lines);
    std::string text;
    for (const std::string& line : lines) {
        // The name is what stands before the question mark, or the whole line when there is none.
        // It is also used to build the damaged-game line that the next test compares with.
        const std::string name = line.substr(0, line.find('?'));
        text += line + "\n";
        if (line == VORLAX_KERNEL::GameLifecycle::DamagedStatusLine(name))
            text += "  its file \"" + m_host.Manager()->Table().GetGameDataFolder(name) +
                    "game.dtb\" is damaged: the game cannot be loaded (see the host's log)\n";
        else
            text += ScheduleText(name);
    }
    return Accept(text.empty() ? "no games are open\n" : text);
}

SControlAnswer ControlCommands::Turn(const std::string& game) {
    VORLAX_KERNEL::GamesManager* manager = m_host.Manager();
    const int32_t id = manager->Table().OpenGame(game);
    if (id == 0) return Refuse("the game " + Quoted(game) + " cannot be loaded (see the host's log)");
    // Tested ahead of MakeTurn so that the operator gets this reason and not the general one.
    if (manager->Queries().IsWaitingForPlayers(id))
        return Refuse("the game " + Quoted(game) + " still waits for its players");
    int turn = -1;
    if (!m_host.MakeTurn(game, turn))
        return Refuse("no turn was made in the game " + Quoted(game) + " (see the host's log)");
    return Accept("the game " + Quoted(game) + " is at turn " + std::to_string(turn));
}

SControlAnswer ControlCommands::Rollback(const std::string& game) {
    int turn = -1;
    if (!m_host.Rollback(game, turn))
        return Refuse("the game " + Quoted(game) + " could not be rolled back (see the host's log)");
    return Accept("the game " + Quoted(game) + " is back at turn " + std::to_string(turn));
}

SControlAnswer ControlCommands::FullReport(const std::string& game) {
    VORLAX_KERNEL::GamesManager* manager = m_host.Manager();
    const int32_t id = manager->Table().OpenGame(game);
    // The turn is read before the report is made, because it names the file to look for
    // afterwards.
    const std::string turn = StatusValue(manager->Queries().GetGameStatus(id, nullptr, nullptr), "turn");
    if (turn.empty()) return Refuse("the game " + Quoted(game) + " has no turns yet");
    m_host.MakeFullReport(game);
    char name[32];
    // Pads the turn to three digits: turn 7 gives gmsinfo007.rep and turn 1234 gives
    // gmsinfo1234.rep. Any int fits the 32 bytes.
    std::snprintf(name, sizeof name, "gmsinfo%03d.rep", std::atoi(turn.c_str()));
    const std::string path = manager->Table().GetGameRootFolder(game) + "-/" + name;
    std::error_code ec;
    // Success is judged by the file on disk, since the call that makes the report is not asked for
    // a result.
    if (!fs::is_regular_file(path, ec))
        return Refuse("the game master's report of " + Quoted(game) + " could not be written (see the host's log)");
    std::map<std::string, std::string> options;
    m_host.QueryInformation(game, {}, options);
    std::string text = path + "\n";
    // Indexing adds an empty entry when the key is missing, which harms nothing in this local map
    // and reads as no address.
    if (!options["Local GM address"].empty()) text += "mailed to " + options["Local GM address"] + "\n";
    return Accept(text);
}

SControlAnswer ControlCommands::Hold(const std::string& game, const std::string& until) {
    std::string why;
    if (!ValidHoldTime(until, why)) return Refuse(why);
    // The host takes an empty text as the end of the hold, so "-" is translated here.
    m_host.ToHold(game, until == "-" ? "" : until);
    std::string times, period, hold;
    bool instant = false;
    // Reads the hold back, so the answer shows what the host has stored and not what was typed.
    // The weekday is a mere placeholder; times and period are not used.
    m_host.GetSchedulingParameters(game, 0, times, period, hold, instant);
    if (until == "-") return Accept("the game " + Quoted(game) + " is not on hold");
    if (hold.empty()) return Refuse("the game " + Quoted(game) + " could not be held");
    return Accept("the game " + Quoted(game) + " is on hold until " + hold);
}

// Run lets through lists of 0, 3 or 4 entries; reading args[1] and args[2] without a size test
// relies on that.
SControlAnswer ControlCommands::Schedule(const std::string& game, const std::vector<std::string>& args) {
    if (args.empty()) {
        const std::string text = ScheduleText(game);
        return Accept(text.empty() ? "the game " + Quoted(game) + " has no schedule\n" : text);
    }
    const int weekday = ParseWeekday(args[0]);
    if (weekday < 0) return Refuse(Quoted(args[0]) + " is no weekday (0-6 from Sunday, or its name)");
    if (!ValidTimes(args[1]))
        return Refuse(Quoted(args[1]) + " are no turn times (H:MM[/TURN], separated by blanks or commas; - for none)");
    if (!ValidPeriod(args[2]))
        return Refuse(Quoted(args[2]) + " is no period (\"2h 30m\" and optionally \"from 8:00 to 22:00\"; - for none)");
    if (args.size() == 4 && args[3] != "instant") return Refuse(Quoted(args[3]) + " is not \"instant\"");
    // Sets one weekday. "-" becomes an empty text, which clears the times or the period, and the
    // instant flag is passed with each call.
    if (!m_host.SetSchedulingParameters(game, weekday, args[1] == "-" ? "" : args[1], args[2] == "-" ? "" : args[2],
                                        args.size() == 4))
        return Refuse("the schedule of " + Quoted(game) + " could not be set");
    // Answers with the schedule of the whole week as it stands now, so the text is empty when the
    // last entry was just cleared.
    return Accept(ScheduleText(game));
}

SControlAnswer ControlCommands::Ready(const std::string& game, const std::string& race) {
    // Told apart here, so that a misspelled race does not end in the vaguer refusal below.
    if (!KnownRace(game, race)) return Refuse("the game " + Quoted(game) + " has no race " + Quoted(race));
    if (!m_host.ReadyToNextTurn(game, race)) return Refuse("the race " + Quoted(race) + " could not be marked ready");
    return Accept("the race " + Quoted(race) + " of " + Quoted(game) + " is ready for the next turn");
}

SControlAnswer ControlCommands::Message(const std::string& game, const std::string& race, const std::string& text,
                                        const std::string& type) {
    const auto kind = std::find(std::begin(kMessageTypes), std::end(kMessageTypes), Lower(type));
    if (kind == std::end(kMessageTypes))
        return Refuse(Quoted(type) + " is no message type (any, regular, charter or english)");
    // The position in kMessageTypes is the number the host gets: any is 0, regular 1, charter 2
    // and english 3. Reordering the table would send messages to the wrong kind of game.
    const int typeNumber = static_cast<int>(kind - std::begin(kMessageTypes));
    const bool everyone = race == "*";
    if (!everyone && !KnownRace(game, race)) return Refuse("the game " + Quoted(game) + " has no race " + Quoted(race));
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return Refuse("the message is empty");
    // A game not open is opened: the message goes to the game as it is on disk.
    if (m_host.Manager()->Table().OpenGame(game) == 0) return Refuse("the game " + Quoted(game) + " cannot be loaded");
    // An empty list of races stands for every race.
    if (!m_host.MessageToRace(game, text, everyone ? std::vector<std::string>{} : std::vector<std::string>{race},
                              typeNumber))
        return Refuse(typeNumber == 0 ? std::string("the message could not be sent")
                                      : "the message was not sent: the game " + Quoted(game) + " is no " +
                                            kMessageTypes[typeNumber] + " game");
    return Accept(everyone ? "the message went to every race of " + Quoted(game)
                           : "the message went to " + Quoted(race) + " of " + Quoted(game));
}

SControlAnswer ControlCommands::Info(const std::string& game, const std::vector<std::string>& path) {
    if (!path.empty()) {
        const std::string kind = Lower(path[0]);
        if (kind != "team" && kind != "race" && kind != "planet")
            return Refuse(Quoted(path[0]) + " is no path: team, race or planet, and a name");
    }
    std::map<std::string, std::string> values;
    // A named object without values counts as missing, while an empty list, such as the teams of a
    // game without any, is a valid answer with no lines.
    if (!m_host.QueryInformation(game, path, values) || (path.size() == 2 && values.empty()))
        return NoSuchObject(game, path);
    return Accept(FormatValues(values));
}

// All or nothing: the lines are checked and collected first, and any bad one returns before
// UpdateInformation is called, so a refused file changes nothing.
SControlAnswer ControlCommands::SetInfo(const std::string& game, const std::vector<std::string>& path,
                                        const std::string& text) {
    // A kind without a name is a list in Info, but there is no single record behind it to set.
    if (path.size() == 1) return Refuse("a list cannot be set: name one " + Shown(Lower(path[0])));
    std::map<std::string, std::string> current;
    if (!path.empty()) {
        const std::string kind = Lower(path[0]);
        if (kind != "team" && kind != "race" && kind != "planet")
            return Refuse(Quoted(path[0]) + " is no path: team, race or planet, and a name");
    }
    // The present record serves three ends: it proves the object exists, tells which keys and
    // numbers are allowed, and supplies the values the file leaves out.
    if (!m_host.QueryInformation(game, path, current) || current.empty()) return NoSuchObject(game, path);
    // Only the keys the record has, each once; the rest keeps its value.
    std::map<std::string, std::string> changed;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // getline leaves the carriage return of files with Windows line ends, which would
        // otherwise become part of the value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) return Refuse("line " + std::to_string(number) + " is not key=value");
        // Splits at the first equals sign, so a value may contain more of them: "a=b=c" sets a to
        // "b=c". Blanks are kept on both sides, so "a =1" asks for a key that ends in a blank.
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        auto it = current.find(key);
        if (it == current.end())
            return Refuse("the record has no key " + Quoted(key) + " (line " + std::to_string(number) + ")");
        // The present value decides the type: where the record holds 12, "abc" and an empty value
        // are refused, and where it holds a word, anything goes.
        if (IsNumber(it->second) && !IsNumber(value))
            return Refuse("the value of " + Quoted(key) + " is not a number (line " + std::to_string(number) + ")");
        // emplace leaves an existing entry alone and returns false in second, which shows the
        // repeated key.
        if (!changed.emplace(key, value).second)
            return Refuse("the key " + Quoted(key) + " stands twice (line " + std::to_string(number) + ")");
    }
    if (changed.empty()) return Refuse("the file sets no key");
    // The host gets the whole record, with the changes laid over the present values.
    std::map<std::string, std::string> record = current;
    for (const auto& [key, value] : changed) record[key] = value;
    if (!m_host.UpdateInformation(game, path, record))
        return Refuse("the record was refused (a name or password left empty?)");
    return Accept("the record was set; the game keeps it from its next save on");
}

SControlAnswer ControlCommands::GMCheck(const std::string& game, const std::string& password) {
    if (!m_host.GMAuthentication(game, password))
        return Refuse("the game master's password of " + Quoted(game) + " is wrong, or the game has none");
    return Accept("the game master's password of " + Quoted(game) + " is right");
}

SControlAnswer ControlCommands::Close(const std::string& game) {
    std::string why;
    // The reason comes from the host and is the whole answer, so why has to read as a full
    // message.
    if (!m_host.CloseGame(game, why)) return Refuse(why);
    return Accept("the game " + Quoted(game) + " was saved and closed");
}

SControlAnswer ControlCommands::Create(const std::string& request, const std::string& map) {
    std::error_code ec;
    // An empty map means that none was given and is skipped. The error code keeps the file test
    // from throwing, so an unreachable path is refused like a missing one.
    for (const std::string& file : {request, map})
        if (!file.empty() && !fs::is_regular_file(file, ec))
            return Refuse("the file " + Quoted(file) + " cannot be read");
    std::string name, why;
    // The new game's name comes back from the host; the operator gave only files.
    if (!m_host.CreateGameFromRequest(request, map, name, why))
        return Refuse("no game was made from " + Quoted(request) + ": " + why);
    return Accept("the game " + Quoted(name) + " was made");
}

SControlAnswer ControlCommands::Erase(const std::string& game) {
    std::string why;
    if (!m_host.EraseGamesData(game, why)) return Refuse(why);
    return Accept("the game " + Quoted(game) + " was erased");
}

SControlAnswer ControlCommands::Scenario(const std::string& file) {
    std::string name, why;
    if (!m_host.CreateScenarioGame(file, name, why)) return Refuse("no game was made: " + why);
    VORLAX_KERNEL::GamesManager* manager = m_host.Manager();
    // The game is looked up by the name the host returned, to learn whether it already runs.
    // Should it not be open, the id is 0 and the plain answer is given.
    const int32_t id = manager->Table().FindOpenGame(name);
    // A scenario with races nobody plays yet waits until players log in to them.
    if (id != 0 && manager->Queries().IsWaitingForPlayers(id))
        return Accept("the game " + Quoted(name) + " was made and waits for its players");
    return Accept("the game " + Quoted(name) + " was made");
}

}  // namespace KORBAST_HOST
