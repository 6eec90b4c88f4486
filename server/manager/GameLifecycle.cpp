// Closing, erasing, detaching, archiving and backing up games.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "platform/SafeSave.h"
#include "server/kernel/SecureFile.h"
#include "server/manager/Clock.h"
#include "server/manager/GameOptionsRecord.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"

namespace VORLAX_KERNEL {

namespace {

// The names a cross-device move gives its two halves while it runs: the copy
// growing in the archive, and the game set aside in its own folder once the
// copy is whole. Both begin with "." so neither is ever taken for a game.
std::string PartName(const std::filesystem::path& to) {
    return (to.parent_path() / ("." + to.filename().string() + ".part")).string();
}
std::string LeavingName(const std::filesystem::path& from) {
    return (from.parent_path() / ("." + from.filename().string() + ".archived")).string();
}

// Writes what the copy put in the page cache to its disk, so a copy is whole
// on disk before the original is set aside.
void SyncFileSystemOf(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

// Moves a folder whole or not at all. Within one file system a rename does it;
// across file systems the folder is copied under a hidden name beside its
// target, then set aside under a hidden name beside itself, then the copy
// takes its name and the original goes. A stop at any step leaves the folder
// in one of the two places, finished by FinishInterruptedArchives.
bool MoveFolder(const std::string& from, const std::string& to) {
    std::error_code ec;
    if (std::filesystem::exists(to, ec)) return false;
    std::filesystem::rename(from, to, ec);
    if (!ec) return true;
    if (ec != std::errc::cross_device_link) return false;
    const std::string part = PartName(to), leaving = LeavingName(from);
    std::filesystem::remove_all(part, ec);
    std::filesystem::copy(from, part, std::filesystem::copy_options::recursive, ec);
    if (ec) {
        std::filesystem::remove_all(part, ec);
        return false;
    }
    SyncFileSystemOf(part);
    std::filesystem::rename(from, leaving, ec);
    if (ec) {
        std::filesystem::remove_all(part, ec);
        return false;
    }
    std::filesystem::rename(part, to, ec);
    if (ec) {
        std::error_code back;
        std::filesystem::rename(leaving, from, back);
        std::filesystem::remove_all(part, back);
        return false;
    }
    return RemoveFolderTree(leaving);
}

}  // namespace

// ---- life cycle ----

void GameLifecycle::DetachGame(Game& game, const GameSchedule& schedule) {
    if (game.DatabaseState != DbLoaded) return;
    if (!m_manager.Table().SaveGameDatabase(game, schedule)) return;
    game.DatabaseState = DbDetached;
    game.Planets.clear();
    game.Races.clear();
}

bool GameLifecycle::CloseGame(int32_t id) {
    SmartPtr<GameSlot> slot = m_manager.Table().GetGameSlot(id);
    if (!slot.IsValid()) return false;
    const GameSchedule schedule = slot->schedule.Get();
    std::string name;
    {
        CriticalSectionGuard<Game> game(&slot->game);
        DetachGame(*game, schedule);
        name = game->Name;
        if (game->DatabaseState == DbLoaded) {
            // Its state could not be saved: it stays open rather than be lost.
            m_manager.WriteLog(name, "The game could not be saved and stays open.\n");
            return false;
        }
    }
    CriticalSectionGuard<GameIdMap> ids(&m_manager.Table().Ids());
    CriticalSectionGuard<GameTableMap<GameSlot>> table(&m_manager.Table().Slots());
    auto it = ids->find(LowerGameName(name));
    if (it != ids->end() && it->second == id) ids->erase(it);
    table->erase(id);
    return true;
}

bool GameLifecycle::EraseGame(int32_t id) {
    SmartPtr<GameSlot> slot = m_manager.Table().GetGameSlot(id);
    if (!slot.IsValid()) return false;
    std::string name;
    {
        CriticalSectionGuard<Game> game(&slot->game);
        name = game->Name;
        game->DatabaseState = DbClosed;
        const std::string folder = m_manager.Table().GetGameRootFolder(name);
        if (!folder.empty()) RemoveFolderTree(folder);
        if (IsValidGameName(name))
            ::unlink((m_manager.GetRootFolder() + "gm" + NameToPathComponent(name) + ".ret").c_str());
    }
    CriticalSectionGuard<GameIdMap> ids(&m_manager.Table().Ids());
    CriticalSectionGuard<GameTableMap<GameSlot>> table(&m_manager.Table().Slots());
    auto it = ids->find(LowerGameName(name));
    if (it != ids->end() && it->second == id) ids->erase(it);
    table->erase(id);
    return true;
}

void GameLifecycle::FinishInterruptedArchives(const std::string& gamesFolder, const std::string& archiveFolder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    auto hidden = [](const std::string& file, const std::string& suffix, std::string& name) {
        if (file.size() <= suffix.size() + 1 || file[0] != '.' ||
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
            return false;
        name = file.substr(1, file.size() - suffix.size() - 1);
        return IsValidGameName(name);
    };
    std::vector<std::string> leaving;
    for (const auto& entry : fs::directory_iterator(gamesFolder, ec)) {
        std::string name;
        if (hidden(entry.path().filename().string(), ".archived", name) && entry.is_directory(ec))
            leaving.push_back(name);
    }
    for (const std::string& name : leaving) {
        const std::string from = gamesFolder + "/" + name, to = archiveFolder + "/" + name;
        const std::string part = PartName(to), aside = LeavingName(from);
        // Set aside only once its copy was whole: the copy stands, the original goes.
        if (fs::is_directory(part, ec) && !fs::exists(to, ec)) fs::rename(part, to, ec);
        if (fs::is_directory(to, ec)) {
            RemoveFolderTree(aside);
            m_manager.WriteLog(name, "The move of the finished game to the archive was cut short: it is finished.\n");
        } else if (!fs::exists(from, ec)) {
            fs::rename(aside, from, ec);
        }
    }
    // A copy with no original set aside was cut short before it was whole.
    for (const auto& entry : fs::directory_iterator(archiveFolder, ec)) {
        std::string name;
        if (hidden(entry.path().filename().string(), ".part", name) &&
            !fs::exists(LeavingName(gamesFolder + "/" + name), ec))
            RemoveFolderTree(entry.path().string());
    }
}

void GameLifecycle::DetachIdleGames() {
    for (SmartPtr<GameSlot>& slot : m_manager.Table().AllSlots()) {
        GameSchedule schedule;
        {
            CriticalSectionGuard<GameSchedule> live(&slot->schedule);
            if (!live->IsIdle()) continue;
            live->UpdateLastAccess();
            schedule = *live;
        }
        CriticalSectionGuard<Game> game(&slot->game);
        DetachGame(*game, schedule);
    }
}

void GameLifecycle::ArchiveFinishedGames(const std::string& gamesFolder, const std::string& archiveFolder,
                                         std::vector<std::string>& archived) {
    archived.clear();
    for (SmartPtr<GameSlot>& slot : m_manager.Table().AllSlots()) {
        {
            CriticalSectionGuard<Game> game(&slot->game);
            if (!game->IsCompleted()) continue;
        }
        const GameSchedule schedule = slot->schedule.Get();
        if (!schedule.IsWeekSinceLastTurn()) continue;
        CriticalSectionGuard<Game> game(&slot->game);
        if (!IsValidGameName(game->Name)) continue;
        DetachGame(*game, schedule);
        if (game->DatabaseState != DbDetached) continue;  // not saved: it stays where it is
        game->DatabaseState = DbClosed;
        const std::string component = NameToPathComponent(game->Name);
        if (MoveFolder(gamesFolder + "/" + component, archiveFolder + "/" + component)) {
            archived.push_back(game->Name);
        } else {
            // Still whole where it was: it stays a game of this server.
            game->DatabaseState = DbDetached;
            m_manager.WriteLog(
                game->Name,
                "The finished game could not be moved to the archive folder \"%s\" and stays where it is.\n",
                archiveFolder.c_str());
        }
    }
    if (archived.empty()) return;
    CriticalSectionGuard<GameIdMap> ids(&m_manager.Table().Ids());
    CriticalSectionGuard<GameTableMap<GameSlot>> table(&m_manager.Table().Slots());
    for (const std::string& name : archived) {
        auto it = ids->find(name);
        if (it == ids->end()) continue;
        table->erase(it->second);
        ids->erase(it);
    }
}

bool GameLifecycle::BackupAllGames(const std::string& backupFolder) {
    for (SmartPtr<GameSlot>& slot : m_manager.Table().AllSlots()) {
        const GameSchedule schedule = slot->schedule.Get();
        CriticalSectionGuard<Game> game(&slot->game);
        if (game->DatabaseState == DbLoaded) m_manager.Table().SaveGameDatabase(*game, schedule);
        const std::string data = m_manager.Table().GetGameDataFolder(game->Name);
        if (data.empty()) continue;
        // Whole or not at all: a copy cut short never stands in for the last
        // good one. The copy holds the races' passwords, wherever the backup
        // folder is: only its owner reads it.
        const std::string target = backupFolder + "/" + NameToPathComponent(game->Name) + ".dtb";
        std::string error;
        SafeSave::CopyFile(data + GameSaveLoad::kDatabaseFile, target, error, SafeSave::kPrivateMode);
    }
    return true;
}

void GameLifecycle::ListGameStatusLines(std::vector<std::string>& lines) {
    std::map<std::string, std::string> byName;
    for (SmartPtr<GameSlot>& slot : m_manager.Table().AllSlots()) {
        CriticalSectionGuard<Game> game(&slot->game);
        if (game->DatabaseState == DbClosed) continue;
        // A detached game holds no planets or races: its line would count none.
        if (game->DatabaseState == DbDetached) m_manager.Table().EnsureGameAttached(*game);
        byName[game->Name] = game->DatabaseState == DbLoaded ? m_manager.Queries().FormatGameStatus(*game)
                                                             : DamagedStatusLine(game->Name);
    }
    for (const std::string& name : m_manager.Table().DamagedGames()) byName.emplace(name, DamagedStatusLine(name));
    for (auto& [name, line] : byName) lines.push_back(std::move(line));
}

std::string GameLifecycle::DamagedStatusLine(const std::string& name) { return name + "?status=damaged"; }

}  // namespace VORLAX_KERNEL
