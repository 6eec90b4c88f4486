#pragma once
// The life cycle of the server's games: detaching, closing, erasing,
// archiving, backing up, and the maintenance of game files. Owned by the games
// manager; callable from any thread while it lives.
#include "server/manager/ManagerRecords.h"

namespace VORLAX_KERNEL {

class GameLifecycle {
public:
    explicit GameLifecycle(GamesManager& manager) : m_manager(manager) {}
    GameLifecycle(const GameLifecycle&) = delete;
    GameLifecycle& operator=(const GameLifecycle&) = delete;

    // ---- game file maintenance ----
    // Rewrites a masked game file (game.dat layout) to "<path>.new"; mode
    // "coordinates" (any case) first wraps every position into the map.
    // False when the file cannot be read or the copy cannot be written.
    bool ConvertGameFile(const std::string& path, const std::string& mode);
    // A finished game's final reports and "races.txt" in a folder; "" on
    // success, else what went wrong.
    std::string ExportFinalReports(const std::string& gameFile, const std::string& folder);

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
    // The status line of every open game (attached for it) and of every game
    // whose database was found damaged (DamagedStatusLine), in name order.
    void ListGameStatusLines(std::vector<std::string>& lines);
    // "<name>?status=damaged": a game of the server whose database cannot be loaded.
    static std::string DamagedStatusLine(const std::string& name);

private:
    GamesManager& m_manager;
};

}  // namespace VORLAX_KERNEL
