#pragma once
// The server's games: the one object that owns every game the server knows
// during a run. It keeps the index of open games (lower-cased name -> handle ->
// game slot), the folder layout under the root, the holidays, the ban list, the
// turns and zombies logs and the server log. The host constructs it once before
// starting any worker that calls it and destroys it after stopping them; every
// operation may be called from any thread in between.
//
// Locks, in this order: GameIds, then GameTable (look-ups only, never held
// while an existing game's lock is awaited); then a game's own lock for all
// work on it; a game's schedule lock never together with its game lock (the
// schedule is copied in before and out after); LogLock and each DailyLog last.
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
inline constexpr const char* kRaceReportLayout = "AWevsStTBbmiharwpPFGguE";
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

// What a received mail file brought about.
// A race as the chat server knows it; the manager fills in its state.
struct ChatRaceRecord {
    std::string raceName;
    std::string gameName;
    bool isOut = false;
    int32_t number = -1;
};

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

class GamesManager : public IAccessToManager, public SManagerInit {
public:
    explicit GamesManager(const SManagerInit& init);
    // Saves every game in memory, empties the index and removes the cached query files.
    ~GamesManager() override;
    GamesManager(const GamesManager&) = delete;
    GamesManager& operator=(const GamesManager&) = delete;

    // The handle of the named game (any case), opening it from disk when it is
    // not open; 0 for a name that cannot be a game's, or a game that cannot be
    // loaded. Handles start at 1 and are never reused during a run.
    int32_t OpenGame(const std::string& name);
    // The handle of an open game, 0 when it is not open; nothing is loaded.
    int32_t FindOpenGame(const std::string& name);

    // "<root>/<name>/", with "data/" or "pending/" behind it; "" for a name
    // that cannot be a game's (IsValidGameName), so no path leaves the root.
    std::string GetGameRootFolder(const std::string& name) const;
    std::string GetGameDataFolder(const std::string& name) const;
    std::string GetGamePendingFolder(const std::string& name) const;
    std::string GetRootFolder() const { return m_root; }

    // False for a handle that is not in the index.
    bool IsRegularGame(int32_t id);
    bool IsCharterGame(int32_t id);
    bool IsEnglishGame(int32_t id);
    bool IsGameCompleted(int32_t id);

    // One line of the server log: "<game>: [<ctime>] <text>" (no game part for
    // an empty name); the caller ends the text with "\n". Always true.
    bool WriteLog(const std::string& gameName, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool WriteLogV(const std::string& gameName, const char* format, va_list args);
    // One log line per option of the game, in the option table's order.
    void LogGameOptions(const Game& game);

    // The game's database in its data folder. Called under the game's lock.
    bool SaveGameDatabase(Game& game, const GameSchedule& schedule);
    bool LoadGameDatabase(Game& game, GameSchedule& schedule);
    // Loads a detached game again; a game left in any other state than
    // attached is logged as corrupted.
    void EnsureGameAttached(Game& game);

    // Open-game access: a copy of the slot of an indexed game (it stays alive
    // while the copy is held), empty for 0 or an unknown handle.
    SmartPtr<GameSlot> GetGameSlot(int32_t id);
    // The step every query by handle shares: f runs on the game with the
    // game's lock held and its answer is returned; `absent` is returned, and f
    // not run, for a handle that names no game. WithAttachedGame first loads a
    // detached game again (EnsureGameAttached); f checks the state it needs.
    template <class F>
    std::invoke_result_t<F&, Game&> WithGame(int32_t id, std::invoke_result_t<F&, Game&> absent, F f) {
        SmartPtr<GameSlot> slot = GetGameSlot(id);
        if (!slot.IsValid()) return absent;
        CriticalSectionGuard<Game> game(&slot->game);
        return f(*game);
    }
    template <class F>
    std::invoke_result_t<F&, Game&> WithAttachedGame(int32_t id, std::invoke_result_t<F&, Game&> absent, F f) {
        return WithGame(id, std::move(absent), [&](Game& game) {
            EnsureGameAttached(game);
            return f(game);
        });
    }

    std::vector<HolidayRange> GetHolidays() const;
    std::vector<std::string> GetBanList() const { return m_banList; }
    int64_t GetStartTime() const { return m_startTime; }
    DailyLog& GetTurnsLog() { return m_turnsLog; }
    DailyLog& GetZombiesLog() { return m_zombiesLog; }
    Locked<QueryFiles>& GetQueryFileCache() { return m_queryFileCache; }

    // ---- folders ----
    // Makes the input, output and processed folders of the root (logged when
    // the root is missing or a folder cannot be made).
    ServerFolders PrepareServerFolders();
    std::string GetInputFolder() const;
    // The game's folder; refused (logged) when it exists, unless the game waits for players.
    bool CreateGameFolder(const Game& game, const std::string& path);
    // "treaties", "pending", "statistics", "-" and "data" inside the game's folder.
    bool CreateGameSubfolders(const Game& game, const std::string& path);
    // True when a game of that name could be made: a valid name whose folder does not exist.
    bool IsGameNameFree(const std::string& name) const;
    // The message files (".prv", ".hyp", ".wal", ".inv", ".irp", any case, the
    // extension taken from the first dot) of a folder, appended in name order.
    static void ListMessageFiles(const std::string& folder, std::vector<std::string>& list);
    // "<root>/<game>/<race folder>/"; "" when the race's folder name is not a plain name.
    std::string GetRaceFolder(const Game& game, const Race& race) const;
    // "<root>/<game>/-/", the game master's folder.
    std::string GetGMFolder(const Game& game) const;

    // ---- message files ----
    // "[QMR] {game}" and the formatted rest: the head of every server subject.
    std::string Subject(const Game& game, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // The race's archiver when the size passes 30720 bytes, else none.
    static std::string ArchiverForSize(const Race& race, uint64_t size);
    // Queues a file through the host's queue; false (logged) when there is no queue or it refused.
    bool QueueMail(const std::string& subject, const std::string& file, const std::string& addresses,
                   const std::string& codePage, const std::string& archiver);
    // Copies a received mail's body (the file stands behind its header line)
    // into the stream, each line with a line feed, up to a line that begins
    // with "#end" (exactly, not copied).
    static void CopyMailBody(CSecureFile& mail, std::ostream& out);

    // ---- reports, statistics, purge ----
    // "<first 5 characters of the name><turn %03d>.rep".
    static std::string ReportFileName(const Race& race, int32_t turn);
    // Writes the race's report (layout letters, or "L": the file of this turn
    // as it is) into its file and queues it with the race's archiver. A file
    // name, for intermediate reports, names the file in the race's folder.
    // False, and nothing mailed, when the file cannot be written or ("L") does not exist.
    bool WriteRaceReport(Race& race, const std::string& layout, const std::string& fileName = "");
    // Completes the game, rebuilds the races' planets, totals and votes and
    // writes one race's report into the stream.
    bool WriteClosingReport(std::ostream& out, Game& game, int32_t raceIndex);
    bool WriteRaceReportByIndex(std::ostream& out, Game& game, int32_t raceIndex);
    // "<root>/<game>/statistics/<game><turn %03d>.rep".
    std::string GetStatisticsFile(const Game& game, int32_t turn) const;
    // The statistics of the current turn when it is a statistics turn or the
    // game is over. False (logged) when the file could not be written.
    bool WriteStatistics(Game& game);
    // A finished game's statistics files to the statistics and game-master addresses.
    void MailStatistics(Game& game);
    // Removes backups and per-race files older than the history depth.
    void PurgeOldTurnFiles(Game& game);

    // ---- turns ----
    // One turn from backup to reports; the schedule is the caller's copy. Game locked.
    bool RunTurn(Game& game, GameSchedule& schedule);
    // Puts the previous turn's database back. False (and the game kept as it
    // was, or marked corrupted when the restored file cannot be loaded) on failure.
    bool RollbackTurn(Game& game, GameSchedule& schedule);
    // Runs the order parser over an order file standing behind its header line.
    bool ProcessOrderFile(Game& game, CSecureFile& file, const std::vector<std::string>& header,
                          const std::string& sender, bool& reportRequested, bool pending);

    bool MakeTurn(int32_t id, int32_t& turn);
    // A loaded game whose last turn was saved but stopped before its reports
    // gets them now; a marker of a turn never saved just goes. Game locked.
    void FinishInterruptedTurn(Game& game, GameSchedule& schedule);
    bool Rollback(int32_t id, int32_t& turn);
    bool PrepareTurn(int32_t id);
    bool PrepareDueTurn(const std::string& name);
    // Seconds (at most 60) until the next due turn, and that game's name ("" for none).
    uint32_t NextDueGame(std::string& name);
    void StampAccessTime(GameSlot& slot);
    void SetTurnDelay(GameSlot& slot, int32_t seconds);
    bool ReadyToNextTurn(int32_t id, const std::string& raceName);
    bool AreAllRacesReadyById(int32_t id);
    void SetSchedulingParameters(int32_t id, int weekday, const char* times, const char* period, bool instantTurn);
    void ToHold(int32_t id, const char* holdText);
    void GetSchedulingParameters(int32_t id, int weekday, std::string& times, std::string& period, std::string& hold,
                                 bool& instantTurn);
    // Writes the game master's complete report and mails it to the game's game
    // master. Always false (the host does not use the result).
    bool MakeFullReport(int32_t id);
    // The status line, with the report ranges of a race when one is named.
    std::string GetGameStatus(int32_t id, const char* raceName, const char* password);

    // ---- status line, report ranges, daily logs ----
    std::string FormatGameStatus(const Game& game) const;
    void WriteGameAsScenario(SCENARIO::IStorageAccess& node, const Game& game) const;
    // "&range=..&racenum=..&messages=..&turnapp=.." for a race; "" when the
    // race is unknown, the game waits for players, or a password is given that
    // is neither the race's nor one of its temporary passwords.
    std::string FormatReportRanges(const Game& game, const std::string& raceName, const char* password) const;
    // The race's message files joined by CR LF ("" for a wrong name or password).
    std::string GetMessageFilesText(const Game& game, const std::string& raceName, const std::string& password) const;
    // The game a received mail is for: the second word of its first command
    // line; cannotOpen set when the file does not open.
    static std::string GetMailGameName(const std::string& mailFile, bool& cannotOpen);
    void MailTurnsLog(const char* address);
    void MailZombiesLog();

    // ---- received mail ----
    // Dispatches a received mail file and mails a non-empty reply (as a short
    // text, never the received file) to a non-empty sender. True when the reply was empty.
    bool ProcessFile(const std::string& path, const std::string& sender, bool& messageDelivered, bool& reportRequested,
                     bool& anonymous);
    // The mail file is open and unread; its path serves the commands that copy it whole.
    MailResult DispatchMailCommand(CSecureFile& mail, const std::string& path, const std::string& sender);
    // The mail commands: each returns its reply ("" when all went well) and
    // notes in the result what the dispatcher reports.
    std::string OrderCommand(CSecureFile& mail, const std::string& path, const std::vector<std::string>& words,
                             const std::string& sender, MailResult& result);
    std::string PrivateMailCommand(CSecureFile& mail, std::vector<std::string> words, const std::string& sender,
                                   MailResult& result);
    std::string AnonymousMailCommand(CSecureFile& mail, std::vector<std::string> words, const std::string& sender,
                                     MailResult& result);
    std::string WallCommand(CSecureFile& mail, std::vector<std::string> words, bool team, MailResult& result);
    std::string HypercastCommand(CSecureFile& mail, std::vector<std::string> words, MailResult& result);
    std::string TreatyCommand(CSecureFile& mail, std::vector<std::string> words, MailResult& result);
    std::string QueryCommand(std::vector<std::string> words, const std::string& sender, MailResult& result);

    // ---- new games ----
    // Fills the game object (named, with its manager) from the description:
    // folders, races, teams, the map (from a MAP file, or generated), the
    // statistics turns and the start notice; a game short of players is kept
    // as waiting. False (logged) when the game cannot be built.
    bool BuildGame(Game& game, SGameDescription description, std::FILE* mapFile, GameSchedule& schedule);
    // Reads the MKG text of an open request file (behind its header lines):
    // counts, options and the race blocks; false for a text outside its rules
    // or the server's bounds. Logs nothing.
    static bool ReadGameDescription(CSecureFile& request, SGameDescription& description);
    // The MKG text of an open request file (behind its header lines) with the given teams.
    bool CreateGameFromDescription(Game& game, CSecureFile& request, std::FILE* mapFile,
                                   const std::vector<std::vector<std::string>>& teams, GameSchedule& schedule);
    // A new-game request ("#newgame", "#charter-party", "#randomenmity",
    // "#teamgame", "#captains", "#anonymizer", the game's name, then its
    // description): built, welcomed, saved and entered. The handle, 0 for nothing made.
    int32_t CreateGameFromRequest(CSecureFile& request, std::FILE* mapFile);
    int32_t CreateGameFromFiles(const std::string& requestPath, const std::string& mapPath);
    bool BuildAnonymizer(Game& game, CSecureFile& request, GameSchedule& schedule);
    // Builds, saves and enters a new game; its races get their welcome letters
    // and first reports. The handle, 0 when the name is taken or the game cannot be built.
    int32_t CreateGameDirectly(const std::string& name, const SGameDescription& description);
    // The making of a game cut short by a stop: a game saved before it has
    // its held mail queued (once); a game not saved has its half-made folder
    // removed, so the name is free to make it again. The host calls it at start.
    void FinishInterruptedCreations();

    // ---- games waiting for players ----
    // Starts a waiting game whose players are complete (letters and first
    // reports sent); false when it is not waiting or still short of players.
    bool StartWaitingGame(int32_t id);
    // Checks a login; while the game waits, an unknown name registers as a new player.
    bool AuthenticateUser(int32_t id, const std::string& raceName, const std::string& password);

    // ---- games from scenarios ----
    // "<root>/<game>/<game>.scn": the scenario of a game that gathers players.
    std::string GetScenarioFile(const std::string& gameName) const;
    // Makes the game (named, with its manager) from the scenario: with a free
    // race it only gets its folders and its scenario file and waits for
    // players; otherwise races, teams, map, events, statistics and start
    // notices, saved as turn 0. False (logged; the folders this call made are
    // removed) on any failure, also when the scenario file cannot be written.
    bool CreateScenarioGame(Game& game, const SCENARIO::CScenario& scenario, GameSchedule& schedule);
    // Makes, welcomes, saves and enters a game from a scenario, named by the
    // scenario itself (charter scenarios) or by its id and a free number. The
    // handle, 0 when the scenario cannot be played (logged) or its name is taken.
    int32_t RunScenario(const SCENARIO::CScenario& scenario);

    // ---- game file maintenance ----
    // Rewrites a masked game file (game.dat layout) to "<path>.new"; mode
    // "coordinates" (any case) first wraps every position into the map.
    // False when the file cannot be read or the copy cannot be written.
    bool ConvertGameFile(const std::string& path, const std::string& mode);
    // A finished game's final reports and "races.txt" in a folder; "" on
    // success, else what went wrong.
    std::string ExportFinalReports(const std::string& gameFile, const std::string& folder);
    // The planets a new-game request would get, generated in memory: no
    // folders, files, log lines or mail. False for a request that cannot be built.
    bool PreviewRequestMap(const std::string& requestPath, std::vector<Planet>& planets);
    bool PreviewGameFromDescription(Game& game, CSecureFile& request,
                                    const std::vector<std::vector<std::string>>& teams, GameSchedule& schedule);
    // Fills the game's races, teams and a generated map; writes nothing. False
    // when the description is outside the server's bounds or no map could be made.
    bool GenerateScenarioMap(Game& game, SScenarioMapDescription description);

    // ---- welcome letter and game-start notice ----
    bool SendWelcomeLetter(Race& race, GameSchedule schedule);
    bool WriteStartNotice(Game& game);

    // ---- life cycle ----
    // Saves a loaded game and drops its planets and races from memory (state
    // detached); nothing when it is not loaded or the save failed. Game locked.
    void DetachGame(Game& game, const GameSchedule& schedule);
    // Detaches the game and takes it out of the index; a game that could not
    // be saved stays indexed (false), so its state is not lost.
    bool CloseGame(int32_t id);
    // Removes the game's folder and game-over file and takes it out of the index.
    bool EraseGame(int32_t id);
    void DetachIdleGames();
    // Completed games a week after their last turn move from the games folder to the archive folder.
    void ArchiveFinishedGames(const std::string& gamesFolder, const std::string& archiveFolder,
                              std::vector<std::string>& archived);
    // A move to the archive across file systems that a stop cut short is
    // finished or undone, so each game is whole in one of the two folders.
    // The host calls it at start, before it opens the games.
    void FinishInterruptedArchives(const std::string& gamesFolder, const std::string& archiveFolder);
    // Copies every game's database to "<backup>/<game>.dtb". Always true.
    bool BackupAllGames(const std::string& backupFolder);
    void ListGameStatusLines(std::vector<std::string>& lines);

    // ---- host-facing queries ----
    bool GMAuthenticate(int32_t id, const std::string& password);
    std::string GetRacePassword(int32_t id, const std::string& raceName);
    bool IsWaitingForPlayers(int32_t id);
    std::string GetGameName(int32_t id);
    bool GetGameRoster(int32_t id, int32_t knownTurn, std::vector<RaceRosterEntry>& races, std::vector<STeam>& teams,
                       int32_t& turn);
    void ListGames(std::vector<std::string>& names);
    // Opens, in the holder, a race's report of a turn: part >= 0 that part, -1
    // the last existing part (written back; the whole report when none), below
    // -1 the whole report. False when the game, race or password do not match.
    bool OpenReportFile(CSecureFile& holder, int32_t id, const std::string& raceName, const std::string& password,
                        int32_t turn, int32_t& part);
    // Opens a message file of the race's folder: only a bare name of a message file kind.
    bool OpenMessageFile(CSecureFile& holder, int32_t id, const std::string& raceName, const std::string& password,
                         const std::string& fileName);
    std::string ListRaceMessages(int32_t id, const std::string& raceName, const std::string& password);
    bool QueryInformation(int32_t id, const std::vector<std::string>& path, std::map<std::string, std::string>& values);
    bool UpdateInformation(int32_t id, const std::vector<std::string>& path,
                           std::map<std::string, std::string>& values);
    int32_t FirstAutomatedRace(int32_t id);
    int32_t NextAutomatedRace(int32_t id, int32_t after);
    // The report to feed the automated player once per turn ("" when already fed or nothing to feed).
    std::string AutomatedRaceReportPath(int32_t id, int32_t raceIndex, int32_t& playerNumber);
    std::string AutomatedOrderHeader(int32_t id, int32_t raceIndex);
    // The race's report of this turn did not reach its player after all (the
    // host stopped first): it is fed again on the next call.
    void AutomatedRaceNotFed(int32_t id, int32_t raceIndex);
    void FillChatRaceStates(std::vector<ChatRaceRecord>& records);

    // ---- game information lists ----
    bool ListGameInformation(Game& game, const std::vector<std::string>& path,
                             std::map<std::string, std::string>& values);
    bool EditGameInformation(Game& game, const std::vector<std::string>& path,
                             std::map<std::string, std::string>& values);

    // ---- query answers ----
    // "game", "team" and "treaties" (words: "#query", subject, game, password).
    bool AnswerQuery(Game& game, const std::vector<std::string>& words, const GameSchedule& schedule);
    bool AnswerTreatyQuery(Game& game, const std::vector<std::string>& words);
    bool AnswerReportQuery(Game& game, const std::vector<std::string>& words);

    std::string GetGMAddress() const;
    std::string GetServerMailAddress() const;
    std::string GetStatAddress() const;
    // The game's own game-master address, else the server's.
    std::string GetGameGMAddress(const Game& game) const;

    // ---- walls, hypercasts, private and game-master messages ----
    // Each writer returns false when the message could not be written; a
    // recipient that has had its files of the kind this turn is counted in
    // `refused` (the sender is told), one out of the game is passed over.
    // The text of a received mail standing behind its header line, up to "#end".
    static std::string ReadMailBody(CSecureFile& mail);
    // words: command, game, password, [3] receives the sender's name, [4] the reason of a refusal.
    bool PostWallMessage(Game& game, const std::string& body, std::vector<std::string>& words, int& refused);
    bool PostTeamWallMessage(Game& game, const std::string& body, std::vector<std::string>& words, int& refused);
    bool WriteWallMessage(Race& race, const std::string& body, const std::vector<std::string>& words, bool team,
                          int& refused);
    void WriteWallCopyForGM(Game& game, const std::string& body, const std::vector<std::string>& words);
    void SendServerBroadcast(Game& game, const std::string& text1, const std::string& text2);
    bool WriteServerBroadcast(Race& race, const std::string& text1, const std::string& text2);
    void WriteBroadcastCopyForGM(Game& game, const std::string& text);
    // words: command, game, password, planet from, planet to; [5] receives the sender's name.
    bool PostHypercast(Game& game, const std::string& body, std::vector<std::string>& words, int& refused);
    bool WriteHypercast(Race& race, const std::string& body, const std::vector<std::string>& words, int& refused);
    void SendServerHypercast(Game& game, const std::string& text, int32_t source, int32_t target);
    bool WriteServerHypercast(Race& race, const std::string& text, const std::string& sourceText, int32_t target);
    // words: command, recipient game, recipient race, [sender game, sender race] (three words: anonymous).
    bool SendPrivateMessage(Game& game, const std::string& body, const std::vector<std::string>& words, bool& refused);
    bool WritePrivateReceipt(Game& game, const std::string& raceName);
    bool SendServerMessage(Game& game, const std::string& text, int32_t raceNumber);
    // The game master's message to named races, or to every race's wall when no name is given.
    void SendGMMessage(int32_t id, const std::string& text, const std::vector<std::string>& raceNames);

    // ---- treaties ----
    // words: command, game, proposer's password, the other races' names. False
    // (reason filled when there is one to tell) when no treaty was made.
    bool ProposeTreaty(Game& game, const std::string& body, const std::vector<std::string>& words, std::string& reason);
    void NotifyTreatyStatus(Game& game, const STreaty& treaty);
    bool PublishTreaty(Game& game, const STreaty& treaty);
    // "<root>/<game>/treaties/<id>.txt".
    std::string GetTreatyFile(const Game& game, uint32_t id) const;

    // ---- the orders the manager answers: "O" options and "Z" report requests ----
    std::string OptionsOrder(Game& game, Race& race, std::vector<std::string>& words, const std::string& sender,
                             const std::string& temporaryPassword);
    std::string ReportOrder(Game& game, Race& race, std::vector<std::string>& words);

    // How game objects reach the manager.
    std::u16string GameFolder(const std::string& gameName) override;
    std::u16string GameDataFolder(const std::string& gameName) override;
    std::u16string GamePendingFolder(const std::string& gameName) override;
    // A scenario's hypercast from planet `sender` to planet `receiver`.
    void DeliverRaceMessage(Game& game, const std::string& text, int sender, int receiver) override;
    void DeliverServerMessage(Race& race, const std::string& text, bool flag) override;
    void PostServerMessage(Game& game, const std::string& text1, const std::string& text2) override;

protected:
    // Index: name -> handle, handle -> slot.
    int32_t m_nextGameId = 0;
    Locked<GameIdMap> m_gameIds;
    Locked<GameTableMap<GameSlot>> m_gameTable;
    Locked<std::vector<HolidayRange>> m_holidayList;
    Locked<QueryFiles> m_queryFileCache;
    DailyLog m_turnsLog;
    DailyLog m_zombiesLog;
    CCriticalSection m_logLock;
    int64_t m_startTime = 0;
    std::vector<std::string> m_banList;

private:
    void ReadBanList();
    // The pending order files of a turn, applied in random order; the paths
    // applied, to be renamed ".bak" by SetPendingOrdersAside once the game is saved.
    std::vector<std::string> ApplyPendingOrders(Game& game, int32_t turn);
    // The names of a turn's pending order files, in name order.
    std::vector<std::string> ListPendingOrders(Game& game, int32_t turn);
    // "<data>/turn.mail/": copies of the mail a turn holds back until its save.
    std::string TurnMailFolder(const Game& game) const;
    void SetPendingOrdersAside(const std::vector<std::string>& files);
    // "<data>/turn.unfinished": the turn a saved new turn was made from, the
    // token naming its mail, the mail it held back and the stamp of its save,
    // while its pending orders, reports and statistics are not all done.
    std::string UnfinishedTurnFile(const Game& game) const;
    // A new turn's work after its save: pending orders, reports, statistics,
    // old files purged, the game-over notice; then the marker goes.
    void FinishTurn(Game& game, GameSchedule& schedule, bool applyPending,
                    const std::vector<OutgoingMailHold::Mail>& heldMail);
    // The making of a game, marked on disk while it lasts ("<root>/.<folder>.creating",
    // its held mail in "<root>/.<folder>.creating.mail/"). Begin refuses a name
    // being made at the moment and clears what a cut-short making of it left;
    // the token names the mail. Saved writes the held mail into the marker and
    // queues it; End drops the marker (after a failed making too).
    bool BeginCreation(const std::string& name, std::string& token);
    void CreationSaved(const std::string& name, const std::string& token,
                       const std::vector<OutgoingMailHold::Mail>& mails);
    void EndCreation(const std::string& name, const std::string& token);
    // The start of a game that waited for its players, marked the same way:
    // Begin notes what the game's folder holds before the start (a start cut
    // short before its save leaves the game waiting, and what it added goes);
    // Saving writes the held mail and the database's stamp into the marker
    // just before the one save that starts the game, so a stop after that
    // save still sends the mail, once.
    bool BeginStart(const std::string& name, std::string& token);
    void StartSaving(const std::string& name, const std::string& token,
                     const std::vector<OutgoingMailHold::Mail>& mails);
    // Queues held mail under the keys of the making or start named by the token.
    void QueueHeldMail(const std::string& name, const std::string& token,
                       const std::vector<OutgoingMailHold::Mail>& mails);
    std::string CreationMarker(const std::string& name) const;
    std::string CreationMailFolder(const std::string& name) const;
    // Settles one marker left by a stop (m_creationLock held).
    void SettleCreationMarker(const std::string& marker);
    std::mutex m_creationLock;
    std::set<std::string> m_creating;
    // Enters a game made by a creator under a fresh handle; 0 when the name was taken meanwhile.
    int32_t RegisterNewGame(const std::string& name, SmartPtr<GameSlot>& slot, const GameSchedule& schedule);
    std::string PendingOrder(Game& game, const std::string& path, const std::vector<std::string>& words, int32_t turn);
    // Replies to a received mail with a small text file (never the mail itself).
    void MailReply(const std::string& reply, const std::string& sender);
    void WriteTurnsLogLine(const std::string& name, int32_t turn, bool completed);
    // The game's lock held; false when the game is not loaded.
    bool LoadIntoSlot(GameSlot& slot);

    std::string m_root;  // RootFolder with a closing "/"
    GameSaveLoad m_files;
    TurnReportWriter m_reports;
};

// Prepares each race of a new game in turn: relation tables, automated
// names and passwords, flame limit, its folder and the terraforming science.
class SetUpRace {
public:
    SetUpRace(GamesManager& manager, Game& game, int32_t races, bool flames, bool terraforming)
        : m_manager(manager), m_game(game), m_races(races), m_flames(flames), m_terraforming(terraforming) {}
    // True when the race's folder was made.
    bool operator()(Race& race);

private:
    GamesManager& m_manager;
    Game& m_game;
    int32_t m_races;
    bool m_flames;
    bool m_terraforming;
    std::set<std::string> m_usedNames;
};

// A short hash of a secret, for log lines that must not show it.
std::string SecretHash(const std::string& secret);

// Sets up the relations of each race of a new game in turn: both peace vectors
// sized for every race, peace with itself, totals recomputed.
class InitRacePeace {
public:
    explicit InitRacePeace(int32_t races) : m_races(races) {}
    void operator()(Race& race);

private:
    int32_t m_races;
    int32_t m_index = 0;
};

// A name from outside shown in a log line: cut at 80 bytes, then every byte
// outside printable ASCII written "\xNN", and "\" and a double quote escaped
// with "\".
std::string PrintableName(const std::string& name);

}  // namespace VORLAX_KERNEL
