#pragma once
// The server's games: the one object that owns every game the server knows
// during a run. It owns the parts that do the work (the games table, turns and
// scheduling, life cycle, queries, new games, messages), reached through
// Table(), Turns() and the like, and keeps what they share: the settings, the
// root folder, the holidays, the ban list, the turns and zombies logs and the
// server log. The host constructs it once before starting any worker that
// calls it and destroys it after stopping them; every operation may be called
// from any thread in between.
//
// Locks, in this order: GameIds, then GameTable (look-ups only, never held
// while an existing game's lock is awaited); then a game's own lock for all
// work on it; a game's schedule lock never together with its game lock (the
// schedule is copied in before and out after); LogLock and each DailyLog last.
#include "server/manager/GameCreator.h"
#include "server/manager/GameLifecycle.h"
#include "server/manager/GameMessages.h"
#include "server/manager/GameQueries.h"
#include "server/manager/GamesTable.h"
#include "server/manager/ManagerRecords.h"
#include "server/manager/TurnScheduler.h"

namespace VORLAX_KERNEL {

class GamesManager : public IAccessToManager, public SManagerInit {
public:
    explicit GamesManager(const SManagerInit& init);
    // Saves every game in memory, empties the index and removes the cached query files.
    ~GamesManager() override;
    GamesManager(const GamesManager&) = delete;
    GamesManager& operator=(const GamesManager&) = delete;
    std::string GetRootFolder() const { return m_root; }

    // One line of the server log: "<game>: [<ctime>] <text>" (no game part for
    // an empty name); the caller ends the text with "\n". Always true.
    bool WriteLog(const std::string& gameName, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool WriteLogV(const std::string& gameName, const char* format, va_list args);

    std::vector<HolidayRange> GetHolidays() const;
    std::vector<std::string> GetBanList() const { return m_banList; }
    int64_t GetStartTime() const { return m_startTime; }
    DailyLog& GetTurnsLog() { return m_turnsLog; }
    DailyLog& GetZombiesLog() { return m_zombiesLog; }
    Locked<QueryFiles>& GetQueryFileCache() { return m_queryFileCache; }

    std::string GetGMAddress() const;
    std::string GetServerMailAddress() const;
    std::string GetStatAddress() const;
    // The game's own game-master address, else the server's.
    std::string GetGameGMAddress(const Game& game) const;

    // How game objects reach the manager.
    std::u16string GameFolder(const std::string& gameName) override;
    std::u16string GameDataFolder(const std::string& gameName) override;

    // The parts; each lives as long as the manager.
    GamesTable& Table() { return m_table; }
    TurnScheduler& Turns() { return m_turns; }
    GameLifecycle& Lifecycle() { return m_lifecycle; }
    GameQueries& Queries() { return m_queries; }
    GameCreator& Creator() { return m_creator; }
    GameMessages& Messages() { return m_messages; }

private:
    Locked<std::vector<HolidayRange>> m_holidayList;
    Locked<QueryFiles> m_queryFileCache;
    DailyLog m_turnsLog;
    DailyLog m_zombiesLog;
    CCriticalSection m_logLock;
    int64_t m_startTime = 0;
    std::vector<std::string> m_banList;

    void ReadBanList();

    std::string m_root;  // RootFolder with a closing "/"

    // Built after the shared state above, so each part finds it in place.
    GamesTable m_table;
    TurnScheduler m_turns;
    GameLifecycle m_lifecycle;
    GameQueries m_queries;
    GameCreator m_creator;
    GameMessages m_messages;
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
