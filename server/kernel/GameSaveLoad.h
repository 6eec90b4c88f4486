#pragma once
// Saving and loading a whole game in its data folder <root>/<name>/data/:
// "game.dtb" is the database, "game.new" the file a save writes before it
// replaces game.dtb, "game.dat" the older form read only when there is no
// game.dtb. The game's DatabaseState says whether it is in memory (loaded),
// on disk only (detached), closed or corrupted.
//
// A save never leaves the game without a complete database: it writes and
// syncs game.new, renames it over game.dtb in one step, syncs the folder and
// only then removes game.dat. A load reads into a scratch game and takes it
// over only when the file was read to its end and every number in it refers
// to something in the game, so a failed load leaves the game object as it
// was. A game that failed to load is never saved (its state is not loaded).
//
// Threads: the caller holds the game's lock around each call; different
// games use different folders. The log sink may be called from any of them.
// A save streams the database to game.new through a small buffer; a load
// maps the file and readies the heap for the game's objects in one step, so
// that even the first load of a process does not fault page by page.
#include <functional>
#include <string>

#include "server/kernel/GameScheduleRecord.h"

namespace VORLAX_KERNEL {

class Game;

class GameSaveLoad {
public:
    // Receives the game's name and a finished log line ("* " or "! " first).
    using LogSink = std::function<void(const std::string& gameName, const std::string& line)>;

    static constexpr const char* kDatabaseFile = "game.dtb";
    static constexpr const char* kNewFile = "game.new";
    static constexpr const char* kLegacyFile = "game.dat";

    // rootFolder: the games manager's game root (a UTF-8 path).
    GameSaveLoad(std::string rootFolder, LogSink log);

    // <root>/<name converted from code page 866>/data/ with its closing
    // separator; empty when the name cannot be one folder name (empty, "."
    // or "..", or holding a separator or a NUL), which keeps every game's
    // files under the root.
    std::string DataFolder(const std::string& gameName) const;

    // True when game.dtb was replaced and game.dat is gone, and also when
    // the game is not loaded (nothing is written then). False, with a log
    // line, when any step failed; game.dtb is then the previous database.
    bool SaveGameDatabase(Game& game, const SGameScheduleRecord& schedule);
    // Fills the game (whose Name is set) and the schedule record. True with
    // the state loaded when a database was read; false when none could be
    // opened (state unchanged) or the one found is damaged (state corrupted).
    // A game.dtb that is there but not read is logged as damaged, by its name.
    bool LoadGameDatabase(Game& game, SGameScheduleRecord& schedule);
    // Reads another database file of the game's data folder (a turn's
    // backup) into the game and the schedule record. On failure it logs why
    // and leaves the game, its state and the record as they were.
    bool ReadDatabaseCopy(Game& game, SGameScheduleRecord& schedule, const std::string& fileName);
    // Loads a detached game; a failed load leaves it corrupted.
    void EnsureGameLoaded(Game& game);

private:
    void Log(const Game& game, const std::string& line) const;

    std::string m_root;
    LogSink m_log;
};

}  // namespace VORLAX_KERNEL
