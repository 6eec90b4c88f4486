/*
 * Turns game names and handles into loaded game slots, and moves games between memory and their
 * database files. OpenGame enters a new slot with its game already locked, LoadIntoSlot fills it
 * and finishes an interrupted turn, and a slot that did not load is taken out of the index again.
 * Where both index maps are needed, the names are locked before the slots, and a game's lock is
 * released before its schedule is locked. The game's name is the lower-cased name it was opened
 * by, whatever name its database holds.
 */
#include "server/manager/GamesTable.h"

#include <algorithm>
#include <filesystem>

#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"

namespace VORLAX_KERNEL {

namespace {

// Letters are case-sensitive: 'D' and 'd' are two different options with their own lines.
struct OptionLogLine {
    char letter;
    const char* line;
};

// The lines a new game's options leave in the log, in this order.
const OptionLogLine kOptionLogLines[] = {
    {'3', "3 planets version.\n"},
    {'K', "Clustered map.\n"},
    {'P', "Poor map.\n"},
    {'M', "Planets movement.\n"},
    {'H', "Blind.\n"},
    {'S', "Super blind.\n"},
    {'C', "Kill produce Cap version.\n"},
    {'U', "Hide changing of production.\n"},
    {'D', "Planet-defence version.\n"},
    {'F', "Terraforming version.\n"},
    {'g', "GIFT command disabled.\n"},
    {'V', "V command disabled.\n"},
    {'A', "A command disabled.\n"},
    {'L', "Drive limit enabled.\n"},
    {'T', "Towing version.\n"},
    {'W', "Nonlinear technologies.\n"},
    {'_', "Turbo-technologies.\n"},
    {'B', "+1 of mass production.\n"},
    {'N', "Novice mode.\n"},
    {'t', "Team mode.\n"},
    {'b', "Bombs.\n"},
    {'R', "Researching disabled.\n"},
    {'m', "Mass <= CargoTech.\n"},
    {'d', "Disabled trustee relations.\n"},
    {'e', "Collecting experience.\n"},
    {'f', "Flames limitation.\n"},
    {'u', "Turbo-production.\n"},
    {'2', "Without drones.\n"},
    {'v', "Unstable Universe.\n"},
};

}  // namespace

GamesTable::GamesTable(GamesManager& manager)
    : m_manager(manager), m_files(manager.RootFolder, [&manager](const std::string& game, const std::string& line) {
          // The line is passed as an argument, not as the format, so a percent sign in it is
          // printed as it stands.
          manager.WriteLog(game, "%s", line.c_str());
      }) {}

int32_t GamesTable::OpenGame(const std::string& name) {
    if (!IsValidGameName(name)) {
        if (!name.empty())
            m_manager.WriteLog("", "Invalid game name \"%s\" is refused.\n", PrintableName(name).c_str());
        return 0;
    }
    const std::string lower = LowerGameName(name);
    SmartPtr<GameSlot> slot;
    int32_t k = 0;
    {
        // Both locks are held from the lookup to the insertion, so two threads opening the same
        // game cannot each make a slot.
        CriticalSectionGuard<GameIdMap> ids(&m_gameIds);
        CriticalSectionGuard<GameTableMap<GameSlot>> table(&m_gameTable);
        auto it = ids->find(lower);
        if (it != ids->end()) {
            k = it->second;
            auto entry = table->find(k);
            // The game may still be loading in another thread when this returns; whoever locks it
            // waits until that load is over.
            if (entry != table->end() && entry->second.IsValid()) return k;
        } else {
            k = ++m_nextGameId;
            (*ids)[lower] = k;
        }
        if (!slot.Create()) return 0;
        Game& game = slot->game.Value();
        game.Manager = &m_manager;
        game.Name = lower;
        (*table)[k] = slot;
        // Locked before anyone else can reach it, so the first user finds it loaded.
        slot->game.Lock();
    }
    // Runs with the index unlocked, so a slow load holds up only those who want this game.
    const bool loaded = LoadIntoSlot(*slot.Get());
    // A database that is there and did not load is damaged (not merely missing).
    std::error_code ec;
    // The error_code form does not throw; if the check itself fails, the file counts as not there
    // and the game as merely missing.
    const bool damaged = !loaded && std::filesystem::exists(GetGameDataFolder(lower) + GameSaveLoad::kDatabaseFile, ec);
    slot->game.Unlock();
    {
        std::lock_guard lock(m_damagedLock);
        if (damaged)
            m_damaged.insert(lower);
        else
            m_damaged.erase(lower);
    }
    if (loaded) return k;

    m_manager.WriteLog(lower, "ATTENTION!!! Can't open database.\n");
    CriticalSectionGuard<GameIdMap> ids(&m_gameIds);
    CriticalSectionGuard<GameTableMap<GameSlot>> table(&m_gameTable);
    auto it = ids->find(lower);
    // The index was unlocked during the load, so the name may have gone or got another handle
    // since; only the entry made for this handle is removed.
    if (it != ids->end() && it->second == k) {
        table->erase(k);
        ids->erase(it);
    }
    return 0;
}

// Must be entered with the game's lock held and returns with it held on every path, because
// OpenGame unlocks it afterwards. Value() is used for that reason, as the game is already locked
// by this thread.
bool GamesTable::LoadIntoSlot(GameSlot& slot) {
    Game& game = slot.game.Value();
    if (game.DatabaseState == DbClosed) return false;
    GameSchedule schedule;
    if (!LoadGameDatabase(game, schedule)) return false;
    // Comes before the schedule is published, since finishing the turn changes it: the readiness
    // of the races is worked out anew there.
    m_manager.Turns().FinishInterruptedTurn(game, schedule);
    // The schedule is set after the game's lock is left, never under it; a
    // reader in between sees the empty schedule of a game with no turns due.
    slot.game.Unlock();
    {
        CriticalSectionGuard<GameSchedule> guard(&slot.schedule);
        *guard = schedule;
    }
    // Locked again so that the caller's Unlock has its match.
    slot.game.Lock();
    return true;
}

std::vector<std::string> GamesTable::DamagedGames() const {
    std::vector<std::string> names;
    {
        // The lock covers only the copying of the names; the folder checks below touch the disk
        // and run without it.
        std::lock_guard lock(m_damagedLock);
        names.assign(m_damaged.begin(), m_damaged.end());
    }
    // A game erased or moved away since is no longer the server's.
    std::error_code ec;
    std::erase_if(names,
                  [&](const std::string& n) { return !std::filesystem::is_directory(GetGameDataFolder(n), ec); });
    return names;
}

bool GamesTable::IsGameDamaged(const std::string& name) const {
    const std::vector<std::string> names = DamagedGames();
    // The set holds lower-cased names, so the name asked for is lowered before it is compared.
    return std::find(names.begin(), names.end(), LowerGameName(name)) != names.end();
}

int32_t GamesTable::FindOpenGame(const std::string& name) {
    if (name.empty()) return 0;
    return FindGameHandle(m_gameIds, m_gameTable, name);
}

std::string GamesTable::GetGameRootFolder(const std::string& name) const {
    if (!IsValidGameName(name)) return "";
    // The root folder is joined without a separator and so must end with one; the result ends with
    // "/" as well, and the callers append to it directly.
    return m_manager.GetRootFolder() + NameToPathComponent(name) + "/";
}

std::string GamesTable::GetGameDataFolder(const std::string& name) const {
    const std::string root = GetGameRootFolder(name);
    // An empty root is returned as it is; adding "data/" to it would point into the working
    // directory.
    return root.empty() ? root : root + "data/";
}

std::string GamesTable::GetGamePendingFolder(const std::string& name) const {
    const std::string root = GetGameRootFolder(name);
    return root.empty() ? root : root + "pending/";
}

SmartPtr<GameSlot> GamesTable::GetGameSlot(int32_t id) { return CopySlot(m_gameTable, id); }

// This and the next two tests compare one field with different values, so at most one of them is
// true for a game, and a type other than 0, 1 or 2 fails all three.
bool GamesTable::IsRegularGame(int32_t id) {
    return WithGame(id, false, [](Game& game) { return game.GameType == 0; });
}

bool GamesTable::IsCharterGame(int32_t id) {
    return WithGame(id, false, [](Game& game) { return game.GameType == 1; });
}

bool GamesTable::IsEnglishGame(int32_t id) {
    return WithGame(id, false, [](Game& game) { return game.GameType == 2; });
}

bool GamesTable::IsGameCompleted(int32_t id) {
    return WithGame(id, false, [](Game& game) { return game.IsCompleted(); });
}

void GamesTable::LogGameOptions(const Game& game) {
    for (const OptionLogLine& row : kOptionLogLines)
        if (game.HasOption(row.letter)) m_manager.WriteLog(game.Name, "%s", row.line);
}

bool GamesTable::SaveGameDatabase(Game& game, const GameSchedule& schedule) {
    // A game that is not fully loaded would overwrite a good file with incomplete data, so it is
    // refused here for every caller.
    if (game.DatabaseState != DbLoaded) {
        m_manager.WriteLog(game.Name, "Attention! Can't save packed or closed game.\n");
        return false;
    }
    SGameScheduleRecord record = schedule.ToRecord();
    // Name and turn come from the game, not from the schedule, which may lag behind: when RunTurn
    // has moved the game to 12 while a schedule copy still says 11, the record gets 12.
    record.gameName = game.Name;
    record.turn = game.Turn;
    return m_files.SaveGameDatabase(game, record);
}

bool GamesTable::LoadGameDatabase(Game& game, GameSchedule& schedule) {
    // The index keeps the name the game's folder has, whatever name the file holds.
    const std::string name = game.Name;
    SGameScheduleRecord record;
    const bool loaded = m_files.LoadGameDatabase(game, record);
    // Put back before the result is tested, because a load that failed halfway may already have
    // changed the name.
    game.Name = name;
    if (!loaded) return false;
    record.gameName = name;
    schedule.FromRecord(record);
    return true;
}

bool GamesTable::ReadDatabaseCopy(Game& game, GameSchedule& schedule, const std::string& fileName) {
    const std::string name = game.Name;
    SGameScheduleRecord record;
    // Returns before anything is converted, so a failed read leaves the caller's schedule as it
    // was.
    if (!m_files.ReadDatabaseCopy(game, record, fileName)) return false;
    game.Name = name;
    record.gameName = name;
    schedule.FromRecord(record);
    return true;
}

void GamesTable::EnsureGameAttached(Game& game) { m_files.EnsureGameLoaded(game); }

std::vector<SmartPtr<GameSlot>> GamesTable::AllSlots() {
    std::vector<SmartPtr<GameSlot>> slots;
    CriticalSectionGuard<GameTableMap<GameSlot>> guard(&m_gameTable);
    // Each copied pointer keeps its slot alive, so the caller can go on using a game that is
    // dropped from the table meanwhile.
    for (auto& [id, slot] : *guard) slots.push_back(slot);
    return slots;
}

}  // namespace VORLAX_KERNEL
