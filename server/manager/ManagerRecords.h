#pragma once
// The records the games manager and its parts share: what the host hands the
// manager at start, the descriptions new games are built from, the limits of
// what players may ask, and the small results its operations return.
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "server/kernel/CriticalSectionGuard.h"
#include "server/kernel/GameSaveLoad.h"
#include "server/kernel/GameSlot.h"
#include "server/kernel/IAccessToManager.h"
#include "server/kernel/Locked.h"
#include "server/kernel/ReportLayouts.h"
#include "server/manager/DailyLog.h"
#include "server/manager/GameSchedule.h"
#include "server/manager/HostSettings.h"
#include "server/manager/OutgoingMail.h"
#include "server/reports/TurnReportWriter.h"
#include "server/scenario/ScenarioRecords.h"

namespace SCENARIO {
class IStorageAccess;
class CScenario;
}  // namespace SCENARIO

namespace VORLAX_KERNEL {

using GameSlot = BasicGameSlot<GameSchedule>;
class CSecureFile;
class GamesManager;

// The turn engine the manager drives (the game's ProcessTurn and its hero
// modifier pass). Both are called with the game's lock held.
struct TurnEngineHooks {
    // Makes one turn and advances the turn number; false when no turn was made.
    std::function<bool(Game&, GamesManager&)> processTurn;
    std::function<void(Game&)> updateHeroModifiers;
};

// The default layout of a race's turn report.
inline constexpr const char* kRaceReportLayout = DefaultRaceLayout.data();
// Files up to this many bytes are mailed plain, larger ones with the race's archiver.
inline constexpr uint64_t kPlainMailLimit = 30720;
// The mail commands, in the order they are recognised.
inline constexpr const char* kMailCommands[] = {"#order", "#mail",      "#anonymously", "#teamwall",
                                                "#wall",  "#hypercast", "#treaty",      "#query"};

// What one race may ask of the server in one turn: intermediate reports, and
// treaty proposals with query answers together; temporary passwords it may hold.
inline constexpr int32_t kMaxReportRequestsPerTurn = 20;
inline constexpr int32_t kMaxServerRequestsPerTurn = 30;
inline constexpr size_t kMaxTemporaryPasswords = 10;

// Pending orders are accepted for at most this many turns ahead: group numbers
// are kept for the waiting orders of the next three turns only.
inline constexpr int32_t kPendingTurnsAhead = 3;

// What the host hands the manager at start.
struct SManagerInit {
    // The "MakeOnHold" setting: new games' welcome letters announce the hold.
    bool MakeOnHold = false;
    // In desktop mode the turns and zombies logs are not kept on disk.
    bool DesktopMode = false;
    // The server folder (UTF-8); every game lives in the folder of its name inside it.
    std::string RootFolder;
    // The "Holidays" setting: "12/24-12/26; 1/1".
    std::string Holidays;
    // The "Statistics" setting: the turns on which new games write statistics.
    std::string Statistics;
    // The first "%s" of the server's mail subjects, in brackets; never changed.
    std::string ServerTag = "QMR";
    // Past turns whose backups and per-race files are kept.
    int32_t HistoryDepth = 10;
    // Where WriteLog writes; null: nowhere. Must outlive the manager.
    std::ostream* LogStream = nullptr;
    // The host's outgoing mail; null: nothing can be mailed. Must outlive the manager.
    IOutgoingMailQueue* MailQueue = nullptr;
    // The host's mail addresses; null: all empty. Must outlive the manager.
    const IHostSettings* HostSettings = nullptr;
    // The folder the automated players' data files are taken from; "" gives them none.
    std::string AIDataFolder;
    // The turn engine; when none is given, the turn subsystem's.
    TurnEngineHooks TurnEngine;
};

// A game to be built: its name, options, map size and planet count, the
// players it needs and has, automated players, teams (word 0 the team's
// name, then its races' names) and an optional MAP file.
struct SGameDescription {
    SGameDescription() = default;
    // The stored description of a game that waits for players.
    explicit SGameDescription(const Game& game);

    std::string name;
    std::string options;
    double size = 0;
    int32_t planets = 0;
    int32_t races = 0;
    std::vector<SPlayerEntry> players;
    // name: the race's name ("" to make one up); password: ";"-separated data files for the player.
    std::vector<SPlayerEntry> automated;
    std::string mapFile;
    std::vector<std::vector<std::string>> teams;
};

// What a map is generated for without making a game of it: the races of a
// scenario (their names and levels), teams by name and race indexes.
struct SScenarioMapDescription {
    std::string name;
    std::string options;
    double size = 0;
    int32_t planets = 0;
    int32_t races = 0;
    std::vector<SCENARIO::ScenarioRecords::Race> raceRecords;
    std::vector<std::pair<std::u16string, std::set<int32_t>>> teams;
};

// Limits of what a new game may ask for.
inline constexpr int32_t kMaxPlanets = 10000;
inline constexpr int32_t kMaxRaces = 1000;
inline constexpr double kMinMapSize = 10;
inline constexpr double kMaxMapSize = 10000;
// The statistics turns a setting may name.
inline constexpr int32_t kMaxStatisticsTurn = 10000;

// The turns of a "Statistics" text: "5, 10-12; 20" gives 5, 10, 11, 12 and 20.
std::set<int32_t> ParseStatisticsTurns(const std::string& text);

// The host's three mail folders under the root ("" where not made).
struct ServerFolders {
    std::string input;
    std::string output;
    std::string processed;
};

// A race as the chat server knows it; the manager fills in its state.
struct ChatRaceRecord {
    std::string raceName;
    std::string gameName;
    bool isOut = false;
    int32_t number = -1;
};

// What a received mail file brought about.
struct MailResult {
    std::string reply;              // "" when all went well
    std::string replyTo;            // the registered address of the race the mail came from, when it is known
    bool messageDelivered = false;  // one of the six message commands
    bool reportRequested = false;   // an order file asked for a report
    bool anonymous = false;
};

// Days without turns, month/day to month/day, both included; a range whose end
// comes before its start runs over the new year.
struct HolidayRange {
    int32_t FromMonth = 0;
    int32_t FromDay = 0;
    int32_t ToMonth = 0;
    int32_t ToDay = 0;

    bool Contains(int32_t month, int32_t day) const;
    bool operator==(const HolidayRange&) const = default;
};
// "12/24-12/26; 1/1": ranges and single days separated by blanks, ";" or ",";
// pieces of other forms are skipped. Sorted by start (month, day).
std::vector<HolidayRange> ParseHolidays(const std::string& text);

// The answer files of the "holidays" and "list" queries, reused for an hour.
struct QueryFileEntry {
    std::string path;
    int64_t written = 0;
};
struct QueryFiles {
    QueryFileEntry holidays;
    QueryFileEntry list;
};

}  // namespace VORLAX_KERNEL
