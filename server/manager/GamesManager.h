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
#include <ostream>
#include <string>
#include <vector>

#include "server/kernel/CriticalSectionGuard.h"
#include "server/kernel/GameSaveLoad.h"
#include "server/kernel/GameSlot.h"
#include "server/kernel/IAccessToManager.h"
#include "server/kernel/Locked.h"
#include "server/manager/DailyLog.h"
#include "server/manager/GameSchedule.h"
#include "server/manager/OutgoingMail.h"

namespace VORLAX_KERNEL {

using GameSlot = BasicGameSlot<GameSchedule>;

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

    std::vector<HolidayRange> GetHolidays() const;
    std::vector<std::string> GetBanList() const { return m_banList; }
    int64_t GetStartTime() const { return m_startTime; }
    DailyLog& GetTurnsLog() { return m_turnsLog; }
    DailyLog& GetZombiesLog() { return m_zombiesLog; }
    Locked<QueryFiles>& GetQueryFileCache() { return m_queryFileCache; }

    // How game objects reach the manager.
    std::u16string GameFolder(const std::string& gameName) override;
    std::u16string GameDataFolder(const std::string& gameName) override;
    std::u16string GamePendingFolder(const std::string& gameName) override;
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
    // The game's lock held; false when the game is not loaded.
    bool LoadIntoSlot(GameSlot& slot);

    std::string m_root;  // RootFolder with a closing "/"
    GameSaveLoad m_files;
};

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

// A name from outside shown in a log line: control characters become "?",
// cut at 80 characters.
std::string PrintableName(const std::string& name);

}  // namespace VORLAX_KERNEL
