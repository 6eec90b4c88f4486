/*
 * Runs a single command against a games manager from command-line words and turns the outcome into
 * an exit status. Run parses the words into Options, checks the command against kCommands, then
 * sets the time zone, clock and random seed before it builds the manager, because the manager must
 * start with them in place. RunCommand does the work, handing order files to RunOrderFile and work
 * on loose files to RunMaintenance, and opens a game of the server for the commands that are left.
 * The manager borrows its mail queue, host settings, log stream and clock from Run, so those have
 * to outlive it.
 */
#include "server/manager/tools/HarnessApp.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "server/kernel/KernelRandom.h"
#include "server/kernel/MaskedGameFile.h"
#include "server/kernel/SecureFile.h"
#include "server/manager/Clock.h"
#include "server/manager/GamesManager.h"
#include "server/manager/HostSettings.h"
#include "server/manager/ManagerOrderHost.h"
#include "server/manager/ManagerTurnHost.h"
#include "server/manager/OutgoingMail.h"
#include "server/scenario/Scenario.h"
#include "server/scenario/XMLWrapper.h"
#include "server/turn/OrderParser.h"

namespace VORLAX_KERNEL {

namespace {

struct Options {
    std::string root;
    std::string outbox;
    std::string logFile;
    // The three optional fields tell "not given" from a given value: without them Run leaves the
    // clock, the process time zone and the random generator untouched.
    std::optional<std::string> now;
    std::optional<std::string> tz;
    std::optional<uint32_t> seed;
    bool desktop = false;
    bool onHold = false;
    int32_t history = 10;
    std::string holidays;
    std::string statistics;
    std::string gmAddress;
    std::string serverAddress;
    std::string statAddress;
    // The command name is at index 0 and its arguments follow, so "status G 2" is held as three
    // words.
    std::vector<std::string> command;
};

// Each command with the number of its arguments (at least, at most).
struct CommandShape {
    const char* name;
    size_t least;
    size_t most;
};
// Run checks these bounds before dispatch, which is what lets the handlers read command[1] or
// command[2] without a size test of their own. A name added here also needs a branch in RunCommand
// or RunMaintenance, and one that takes no argument must be handled before RunCommand reaches its
// Open call.
const CommandShape kCommands[] = {
    {"start", 0, 0},          {"folders", 0, 0},
    {"open", 1, 1000},        {"mail", 1, 2},
    {"turn", 1, 1},           {"rollback", 1, 1},
    {"status", 1, 3},         {"due", 0, 0},
    {"full-report", 1, 1},    {"order", 2, 2},
    {"create", 1, 2},         {"scenario", 1, 1},
    {"convert", 2, 2},        {"export-reports", 2, 2},
    {"closing-report", 2, 2}, {"preview-map", 1, 1},
    {"scenario-map", 1, 1},   {"game-as-scenario", 2, 2},
};

const char* const kUsage =
    "usage: korbast-harness --root DIR [--outbox DIR] [--log FILE] [--now TIME] [--tz ZONE] [--seed N]\n"
    "                       [--desktop] [--history N] [--holidays TEXT] [--statistics TEXT] [--on-hold]\n"
    "                       [--gm-address ADDR] [--server-address ADDR] [--stat-address ADDR] COMMAND\n"
    "commands: start | folders | open NAME... | create REQUEST [MAP] | scenario FILE | mail FILE [SENDER]\n"
    "          | order GAME FILE\n"
    "          | turn GAME\n"
    "          | rollback GAME | status GAME [RACE [PASSWORD]] | due | full-report GAME\n"
    "maintenance: convert GAMEFILE MODE | export-reports GAMEFILE FOLDER | closing-report GAMEFILE RACE\n"
    "          | preview-map REQUEST | scenario-map SCENARIO | game-as-scenario GAME FILE\n";

// Accepts a decimal number that fills the text to its end: "12" passes, "12x" stops at the x and
// fails. A minus sign is accepted, so callers check the range themselves.
bool ParseNumber(const std::string& text, long long& value) {
    // For an empty text strtoll would stop at once on the terminating zero, and the test below
    // would pass it as 0.
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return end && *end == '\0';
}

// Seconds since 1970, or a local date and time.
bool ParseTime(const std::string& text, int64_t& t) {
    long long value = 0;
    // A plain number is tried first. "2024-03-05 14:30" doesn't pass as one, since parsing stops
    // at the first dash, so it goes on to the date form.
    if (ParseNumber(text, value)) {
        t = value;
        return true;
    }
    std::tm f{};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    const int n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    // Five fields are enough because the seconds stay 0 when left out: "2024-03-05 14:30" gives n
    // = 5 and is accepted, while a date alone gives 3 and is refused.
    if (n < 5) return false;
    // The tm structure counts years from 1900 and months from 0, so March 2024 becomes tm_year 124
    // and tm_mon 2.
    f.tm_year = y - 1900;
    f.tm_mon = mo - 1;
    f.tm_mday = d;
    f.tm_hour = h;
    f.tm_min = mi;
    f.tm_sec = s;
    // A negative value marks daylight saving as unknown, so that it is not fixed to on or off
    // here.
    f.tm_isdst = -1;
    t = MakeLocalTime(f);
    return t != -1;
}

// The value after an option; false when it is missing.
bool Take(const std::vector<std::string>& args, size_t& i, std::string& value) {
    if (i + 1 >= args.size()) return false;
    // Moving the caller's index makes its loop step over the value, which is therefore not read as
    // an option, even if it begins with a dash.
    value = args[++i];
    return true;
}

// Options come before the command. Each word is an option without a value, an option that takes
// the next word, or the start of the command; the first problem stops parsing with a text in
// error.
bool ParseArgs(const std::vector<std::string>& args, Options& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        long long n = 0;
        // Once the command has begun, each later word belongs to it, even one with a leading dash.
        // "--seed 5 open -x" therefore gives the command "open" with the argument "-x".
        if (!o.command.empty() || a.empty() || a[0] != '-') {
            o.command.push_back(a);
        } else if (a == "--desktop") {
            o.desktop = true;
        } else if (a == "--on-hold") {
            // The options without a value have to be tested before Take, which would otherwise
            // swallow the word after them.
            o.onHold = true;
        } else if (!Take(args, i, v)) {
            error = "missing value after " + a;
            return false;
        } else if (a == "--root") {
            o.root = v;
        } else if (a == "--outbox") {
            o.outbox = v;
        } else if (a == "--log") {
            o.logFile = v;
        } else if (a == "--now") {
            o.now = v;
        } else if (a == "--tz") {
            o.tz = v;
        } else if (a == "--seed") {
            // The range is checked on the wide value, before the cast to 32 bits could cut it down
            // to a different seed.
            if (!ParseNumber(v, n) || n < 0 || n > 0xFFFFFFFFll) {
                error = "bad seed " + v;
                return false;
            }
            o.seed = static_cast<uint32_t>(n);
        } else if (a == "--history") {
            if (!ParseNumber(v, n) || n < 0 || n > 1000) {
                error = "bad history depth " + v;
                return false;
            }
            o.history = static_cast<int32_t>(n);
        } else if (a == "--holidays") {
            o.holidays = v;
        } else if (a == "--statistics") {
            o.statistics = v;
        } else if (a == "--gm-address") {
            o.gmAddress = v;
        } else if (a == "--server-address") {
            o.serverAddress = v;
        } else if (a == "--stat-address") {
            o.statAddress = v;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    if (o.root.empty()) {
        error = "--root is required";
        return false;
    }
    if (o.command.empty()) {
        error = "no command";
        return false;
    }
    return true;
}

// Puts the server clock back when the run ends.
struct ClockScope {
    // Empty when no --now was given; the destructor then leaves the server clock alone.
    std::unique_ptr<FakeClock> clock;
    ~ClockScope() {
        // The destructor body runs before the member is destroyed, so the server lets go of the
        // pointer while the clock still exists.
        if (clock) SetServerClock(nullptr);
    }
};

// "order GAME FILE": the orders of a whole order file for the current turn,
// with its translation listing written and queued; prints the listing's path.
int RunOrderFile(GamesManager& games, const std::vector<std::string>& command, std::ostream& out, std::ostream& err) {
    if (command.size() != 3) {
        err << "korbast-harness: order needs a game name and an order file\n";
        return 2;
    }
    // The handle from OpenGame goes straight into the slot lookup, so the validity test below
    // covers both steps.
    SmartPtr<GameSlot> slot = games.Table().GetGameSlot(games.Table().OpenGame(command[1]));
    if (!slot.IsValid()) {
        err << "korbast-harness: can't open the game " << command[1] << "\n";
        return 1;
    }
    GameSchedule schedule = slot->schedule.Get();
    // The guard lives until the function returns, so the orders are processed and the game saved
    // without giving up the lock in between.
    CriticalSectionGuard<Game> game(&slot->game);
    games.Table().EnsureGameAttached(*game);
    ManagerOrderHost host(games);
    std::string error;
    std::filesystem::path listing;
    // On failure the function leaves before SaveGameDatabase, so this path does not save the game.
    if (!VORLAX_TURN::ProcessOrderFileAt(*game, host, command[2], "korbast-harness", error, &listing)) {
        err << "korbast-harness: " << error << "\n";
        return 1;
    }
    out << listing.string() << "\n";
    // The listing's path is already printed by now, so a failed save shows in the exit status and
    // not in the output.
    return games.Table().SaveGameDatabase(*game, schedule) ? 0 : 1;
}

// One line per planet of a map that no game holds: number, name, position, size, resources and owner.
void PrintPlanets(const std::vector<Planet>& planets, std::ostream& out) {
    out << planets.size() << " planets\n";
    for (size_t i = 0; i < planets.size(); ++i) {
        const Planet& p = planets[i];
        // The number is the planet's index from 0. A nameless planet gets "-" so that the line
        // keeps the same count of columns.
        out << "#" << i << " " << (p.name.empty() ? "-" : p.name) << " " << p.x << " " << p.y << " " << p.size << " "
            << p.resources << " " << p.owner << "\n";
    }
}

// The maintenance operations on files that no game of the server holds: a
// game file in the masked layout, a new-game request, a scenario file. Each
// leaves the server's games as they are. -1 for a command that is none of them.
int RunMaintenance(GamesManager& games, const std::vector<std::string>& command, std::ostream& out) {
    const std::string& name = command[0];
    if (name == "convert") {
        if (!games.Lifecycle().ConvertGameFile(command[1], command[2])) {
            out << "cannot convert " << command[1] << "\n";
            return 1;
        }
        out << command[1] << ".new\n";
        return 0;
    }
    if (name == "export-reports") {
        // An empty text means success; otherwise the text is the message to print.
        const std::string error = games.Lifecycle().ExportFinalReports(command[1], command[2]);
        out << (error.empty() ? "exported" : error) << "\n";
        return error.empty() ? 0 : 1;
    }
    if (name == "closing-report") {
        // The game is closed in memory only: its file stays as it was.
        long long index = -1;
        Game game;
        SGameScheduleRecord schedule;
        CSecureFile in(command[1], "rb");
        // The index is tested before the file, so a bad index gives status 2 even when the file
        // can't be read either.
        if (!ParseNumber(command[2], index) || index < 0 || index > kMaxRaces) {
            out << "bad race index " << command[2] << "\n";
            return 2;
        }
        if (!in.IsOpen() || !MaskedGameFile::ReadGameFile(in, game, schedule)) {
            out << "cannot read " << command[1] << "\n";
            return 1;
        }
        // This game was read from a file and not taken from the games table, so its link to the
        // manager is set here before the report is written.
        game.Manager = &games;
        return games.Turns().WriteClosingReport(out, game, static_cast<int32_t>(index)) ? 0 : 1;
    }
    if (name == "preview-map") {
        std::vector<Planet> planets;
        if (!games.Creator().PreviewRequestMap(command[1], planets)) {
            out << "no map for " << command[1] << "\n";
            return 1;
        }
        PrintPlanets(planets, out);
        return 0;
    }
    if (name == "scenario-map") {
        SScenarioMapDescription d;
        try {
            SCENARIO::CScenario scenario;
            SCENARIO::CXMLWrapper storage(command[1], u"scenario");
            scenario.Load(storage);
            d.name = scenario.id;
            d.options = scenario.options;
            d.size = scenario.mapsize;
            d.planets = scenario.planets_num;
            d.races = static_cast<int32_t>(scenario.races.size());
            d.raceRecords = scenario.races;
            // Teams name their members by scenario id; the map knows them by their place in the race list.
            for (const SCENARIO::ScenarioTeam& team : scenario.teams) {
                // With race ids 7, 3, 9 and a team of 3 and 9, the set becomes 1 and 2. A member
                // id that matches no race adds nothing.
                std::set<int32_t> members;
                for (const auto& [id, raceName] : team.Members())
                    for (size_t i = 0; i < scenario.races.size(); ++i)
                        if (scenario.races[i].id == id) members.insert(static_cast<int32_t>(i));
                d.teams.emplace_back(team.name, members);
            }
        } catch (const std::exception& e) {
            out << "cannot read " << command[1] << ": " << e.what() << "\n";
            return 1;
        }
        // The map is built in a local game that is dropped on return, after its planets have been
        // printed.
        Game game;
        game.Manager = &games;
        if (!games.Creator().GenerateScenarioMap(game, d)) {
            out << "no map for " << command[1] << "\n";
            return 1;
        }
        PrintPlanets(game.Planets, out);
        return 0;
    }
    return -1;
}

// The game named on the command line, opened; 0 (with a line on out) when it cannot be.
int32_t Open(GamesManager& games, const std::string& name, std::ostream& out) {
    const int32_t id = games.Table().OpenGame(name);
    if (id == 0) out << name << " cannot be opened\n";
    return id;
}

// The order of the branches matters: commands whose first argument is a file, or that have no
// argument, must be dealt with before Open takes command[1] as a game name.
int RunCommand(GamesManager& games, const std::vector<std::string>& command, std::ostream& out, std::ostream& err) {
    const std::string& name = command[0];
    // Nothing is left to do, since Run has already built the manager and takes it down afterwards.
    if (name == "start") return 0;
    if (name == "order") return RunOrderFile(games, command, out, err);
    if (name == "create") {
        const int32_t id = games.Creator().CreateGameFromFiles(command[1], command.size() > 2 ? command[2] : "");
        if (id == 0) {
            out << "not created\n";
            return 1;
        }
        out << games.Queries().GetGameName(id) << " " << id << "\n"
            << games.Queries().GetGameStatus(id, nullptr, nullptr) << "\n";
        return 0;
    }
    if (name == "scenario") {
        // Declared outside the try block so that the result can be tested after it; 0 means that
        // no game was made.
        int32_t id = 0;
        try {
            SCENARIO::CScenario scenario;
            SCENARIO::CXMLWrapper storage(command[1], u"scenario");
            scenario.Load(storage);
            id = games.Creator().RunScenario(scenario);
        } catch (const std::exception& e) {
            out << "cannot read " << command[1] << ": " << e.what() << "\n";
            return 1;
        }
        if (id == 0) {
            out << "not created\n";
            return 1;
        }
        out << games.Queries().GetGameName(id) << " " << id
            << (games.Queries().IsWaitingForPlayers(id) ? " waiting" : "") << "\n"
            << games.Queries().GetGameStatus(id, nullptr, nullptr) << "\n";
        return 0;
    }
    if (name == "folders") {
        const ServerFolders folders = games.Table().PrepareServerFolders();
        out << "input " << folders.input << "\noutput " << folders.output << "\nprocessed " << folders.processed
            << "\n";
        // An empty output path is taken as the sign that the folders could not be prepared.
        return folders.output.empty() ? 1 : 0;
    }
    if (name == "open") {
        // One failure doesn't end the loop: with three names of which the second fails, three
        // lines are printed and the status is 1.
        int status = 0;
        for (size_t i = 1; i < command.size(); ++i) {
            const int32_t id = games.Table().OpenGame(command[i]);
            out << command[i] << " " << id << "\n";
            if (id == 0) status = 1;
        }
        return status;
    }
    if (name == "mail") {
        bool delivered = false, report = false, anonymous = false;
        const std::string sender = command.size() > 2 ? command[2] : "";
        const std::string game = GameQueries::GetMailGameName(command[1], anonymous);
        // If the flag is set after the name lookup, the command ends before ProcessFile. Otherwise
        // the same variable is passed on to ProcessFile, and the line below prints what it holds
        // afterwards.
        if (anonymous) {
            out << "cannot read " << command[1] << "\n";
            return 1;
        }
        const bool handled = games.Messages().ProcessFile(command[1], sender, delivered, report, anonymous);
        out << (handled ? "handled" : "replied") << " game=" << game << " delivered=" << delivered
            << " report=" << report << " anonymous=" << anonymous << "\n";
        return handled ? 0 : 1;
    }
    // A result of 0 or more is the final exit status; -1 means the command is not a maintenance
    // one and the search goes on.
    const int maintained = RunMaintenance(games, command, out);
    if (maintained >= 0) return maintained;
    if (name == "due") {
        std::string game;
        const uint32_t seconds = games.Turns().NextDueGame(game);
        out << seconds << " " << game << "\n";
        return 0;
    }
    // The commands still left, turn, rollback, status, full-report and game-as-scenario, all have
    // a game name as their first argument.
    const int32_t id = Open(games, command[1], out);
    if (id == 0) return 1;
    if (name == "turn" || name == "rollback") {
        // The output shows turn=-1 if the call leaves the number unset.
        int32_t turn = -1;
        const bool made = name == "turn" ? games.Turns().MakeTurn(id, turn) : games.Turns().Rollback(id, turn);
        out << (made ? "done" : "failed") << " turn=" << turn << "\n"
            << games.Queries().GetGameStatus(id, nullptr, nullptr) << "\n";
        return made ? 0 : 1;
    }
    if (name == "status") {
        // A null pointer stands for an argument that was not given, which differs from one given
        // as an empty text. The pointers refer to strings in command, which outlive the call.
        const char* race = command.size() > 2 ? command[2].c_str() : nullptr;
        const char* password = command.size() > 3 ? command[3].c_str() : nullptr;
        out << games.Queries().GetGameStatus(id, race, password) << "\n";
        return 0;
    }
    if (name == "full-report") {
        games.Turns().MakeFullReport(id);
        return 0;
    }
    if (name == "game-as-scenario") {
        // The game's state as a scenario that a new game can start from; a
        // scenario file already there keeps what the game does not replace.
        SmartPtr<GameSlot> slot = games.Table().GetGameSlot(id);
        if (!slot.IsValid()) return 1;
        try {
            SCENARIO::CXMLWrapper storage(command[2], u"scenario", "<scenario/>");
            {
                // The lock is confined to the inner block, so the game is free again before Save
                // writes the file.
                CriticalSectionGuard<Game> game(&slot->game);
                games.Table().EnsureGameAttached(*game);
                games.Queries().WriteGameAsScenario(storage, *game);
            }
            storage.Save();
        } catch (const std::exception& e) {
            out << "cannot write " << command[2] << ": " << e.what() << "\n";
            return 1;
        }
        out << command[2] << "\n";
        return 0;
    }
    // Reached when a name passes the table in Run but has no branch here.
    return 2;
}

}  // namespace

// Returns a default-initialized set of hooks, which Run passes to the manager in its init record.
TurnEngineHooks HarnessTurnEngine() { return {}; }

// Checks the whole command line before it touches the root folder, so usage errors return 2
// without creating anything there.
int HarnessApp::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options o;
    std::string error;
    if (!ParseArgs(args, o, error)) {
        err << "korbast-harness: " << error << "\n" << kUsage;
        return 2;
    }
    const std::string& command = o.command[0];
    const CommandShape* shape = nullptr;
    for (const CommandShape& c : kCommands)
        if (command == c.name) shape = &c;
    if (!shape) {
        err << "korbast-harness: unknown command " << command << "\n" << kUsage;
        return 2;
    }
    // The command name itself is not counted: "status G 2" has three words and gives 2, which lies
    // within 1 to 3.
    const size_t given = o.command.size() - 1;
    if (given < shape->least || given > shape->most) {
        err << "korbast-harness: wrong number of arguments for " << command << "\n" << kUsage;
        return 2;
    }
    // The zone has to be set before --now is parsed, because a date is read as local time. It is
    // set for the whole process and stays so after Run returns.
    if (o.tz) {
        ::setenv("TZ", o.tz->c_str(), 1);
        ::tzset();
    }
    // Declared ahead of the manager, so it is destroyed after it and the fixed clock holds until
    // the manager has stopped.
    ClockScope clock;
    if (o.now) {
        int64_t t = 0;
        if (!ParseTime(*o.now, t)) {
            err << "korbast-harness: bad time " << *o.now << "\n";
            return 2;
        }
        clock.clock = std::make_unique<FakeClock>(t);
        SetServerClock(clock.clock.get());
    }
    // Seeded before the manager exists, so anything it draws from this generator while starting
    // already follows the seed. The guard ends with this block and frees the generator for use.
    if (o.seed) {
        CriticalSectionGuard<rand250> generator(&g_KernelRandom());
        generator->Seed(*o.seed);
    }

    std::error_code ec;
    // The error code is not tested here; the folder check that follows decides, and it also
    // accepts a folder that already existed.
    std::filesystem::create_directories(o.root, ec);
    if (!std::filesystem::is_directory(o.root, ec)) {
        err << "korbast-harness: can't use the root folder " << o.root << "\n";
        return 1;
    }
    // Trailing slashes are removed so that the default outbox lies beside the root: "/srv/games/"
    // gives "/srv/games.outbox", not ".outbox" inside the folder. A root of just "/" is kept.
    std::string root = o.root;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (o.outbox.empty()) o.outbox = root + ".outbox";

    std::ofstream logFile;
    std::ostream* log = &out;
    if (!o.logFile.empty()) {
        // Opened for appending, so lines from earlier runs stay in the file.
        logFile.open(o.logFile, std::ios::binary | std::ios::app);
        if (!logFile) {
            err << "korbast-harness: can't open the log file " << o.logFile << "\n";
            return 1;
        }
        log = &logFile;
    }

    // The queue is built before the manager but logs through it, so its callback holds this
    // variable by reference. It is null while the manager starts and stops, and lines arriving
    // then are dropped.
    GamesManager* manager = nullptr;
    RecordingMailQueue queue(o.outbox, [&](const std::string& line) {
        // The line goes in as an argument to "%s", so a percent sign in it is not read as a
        // format.
        if (manager) manager->WriteLog("", "%s", line.c_str());
    });
    FixedHostSettings settings(o.gmAddress, o.serverAddress, o.statAddress);
    SManagerInit init;
    // The record takes plain pointers to the settings, the log stream and the queue. They are
    // declared before the manager and so are destroyed after it.
    init.HostSettings = &settings;
    init.TurnEngine = HarnessTurnEngine();
    init.MakeOnHold = o.onHold;
    init.DesktopMode = o.desktop;
    init.RootFolder = root;
    init.Holidays = o.holidays;
    init.Statistics = o.statistics;
    init.HistoryDepth = o.history;
    init.LogStream = log;
    init.MailQueue = &queue;

    int status = 0;
    {
        GamesManager games(init);
        manager = &games;
        status = RunCommand(games, o.command, out, err);
        // Cleared before the block ends, so the queue no longer reaches the manager while it is
        // being destroyed.
        manager = nullptr;
    }
    return status;
}

}  // namespace VORLAX_KERNEL
