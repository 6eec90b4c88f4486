#pragma once
// The games table and the access to it: the index of open games (lower-cased
// name -> handle -> game slot), the games' folders under the root and their
// databases. Owned by the games manager; every operation may be called from
// any thread while the manager lives.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "server/manager/ManagerRecords.h"

namespace VORLAX_KERNEL {

class GamesTable {
public:
    explicit GamesTable(GamesManager& manager);
    GamesTable(const GamesTable&) = delete;
    GamesTable& operator=(const GamesTable&) = delete;

    // The handle of the named game (any case), opening it from disk when it is
    // not open; 0 for a name that cannot be a game's, or a game that cannot be
    // loaded. Handles start at 1 and are never reused during a run.
    int32_t OpenGame(const std::string& name);
    // The handle of an open game, 0 when it is not open; nothing is loaded.
    int32_t FindOpenGame(const std::string& name);
    // The games (lower-cased names) whose database was found damaged the last
    // time they were opened, and whose folder is still there; such a game is
    // not in the index.
    std::vector<std::string> DamagedGames() const;
    bool IsGameDamaged(const std::string& name) const;

    // "<root>/<name>/", with "data/" or "pending/" behind it; "" for a name
    // that cannot be a game's (IsValidGameName), so no path leaves the root.
    std::string GetGameRootFolder(const std::string& name) const;
    std::string GetGameDataFolder(const std::string& name) const;
    std::string GetGamePendingFolder(const std::string& name) const;

    // False for a handle that is not in the index.
    bool IsRegularGame(int32_t id);
    bool IsCharterGame(int32_t id);
    bool IsEnglishGame(int32_t id);
    bool IsGameCompleted(int32_t id);
    // One log line per option of the game, in the option table's order.
    void LogGameOptions(const Game& game);

    // The game's database in its data folder. Called under the game's lock.
    bool SaveGameDatabase(Game& game, const GameSchedule& schedule);
    bool LoadGameDatabase(Game& game, GameSchedule& schedule);
    // Another database file of the game's data folder (a turn's backup) read
    // into the game and the schedule; on failure (logged) both stay as they were.
    bool ReadDatabaseCopy(Game& game, GameSchedule& schedule, const std::string& fileName);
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

    // Enters a game made by a creator under a fresh handle; 0 when the name was taken meanwhile.
    int32_t RegisterNewGame(const std::string& name, SmartPtr<GameSlot>& slot, const GameSchedule& schedule);
    // The index itself, for the parts that enter or drop games (GameIds, then
    // GameTable, as the lock order says). NextGameId is taken with both held.
    Locked<GameIdMap>& Ids() { return m_gameIds; }
    Locked<GameTableMap<GameSlot>>& Slots() { return m_gameTable; }
    // The slots of every game, copied out under the table's lock: the caller
    // walks them without holding it.
    std::vector<SmartPtr<GameSlot>> AllSlots();
    int32_t NextGameId() { return ++m_nextGameId; }

private:
    GamesManager& m_manager;

    // Index: name -> handle, handle -> slot.
    int32_t m_nextGameId = 0;
    Locked<GameIdMap> m_gameIds;
    Locked<GameTableMap<GameSlot>> m_gameTable;
    // The game's lock held; false when the game is not loaded.
    bool LoadIntoSlot(GameSlot& slot);
    GameSaveLoad m_files;
    mutable std::mutex m_damagedLock;
    std::set<std::string> m_damaged;
};

}  // namespace VORLAX_KERNEL
