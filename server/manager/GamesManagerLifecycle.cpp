// Closing, erasing, detaching, archiving and backing up games; the queries
// of the host's exported functions, direct protocol, chat server and
// automated-player launcher; the game information lists.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/SafeSave.h"
#include "server/kernel/SecureFile.h"
#include "server/manager/Clock.h"
#include "server/manager/GameOptionsRecord.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"

namespace VORLAX_KERNEL {

namespace {

std::vector<SmartPtr<GameSlot>> AllSlots(Locked<GameTableMap<GameSlot>>& table) {
    // The copy keeps each slot at hand while the caller works without the table lock, under which
    // no game's lock may be awaited. A game may be closed, erased or archived meanwhile, so
    // callers can meet a slot that is DbClosed or no longer in the index.
    std::vector<SmartPtr<GameSlot>> slots;
    CriticalSectionGuard<GameTableMap<GameSlot>> guard(&table);
    for (auto& [id, slot] : *guard) slots.push_back(slot);
    return slots;
}

bool IsMessageExtension(const std::string& name) {
    const size_t dot = name.find('.');
    if (dot == std::string::npos) return false;
    const std::string extension = AsciiLower(name.substr(dot));
    return extension == ".prv" || extension == ".hyp" || extension == ".wal" || extension == ".inv" ||
           extension == ".irp";
}

// A file name a player may ask for: one plain component of a message file kind.
bool IsRequestableMessageFile(const std::string& name) {
    if (name.empty() || name.size() > 255 || name[0] == '.') return false;
    // The length 3 makes the zero byte part of the set; a name with one inside would reach the
    // file system cut short at it.
    if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) return false;
    return IsMessageExtension(name);
}

// The names a cross-device move gives its two halves while it runs: the copy
// growing in the archive, and the game set aside in its own folder once the
// copy is whole. Both begin with "." so neither is ever taken for a game.
std::string PartName(const std::filesystem::path& to) {
    // For the target "/archive/Alpha" this is "/archive/.Alpha.part". It lies in the target's own
    // folder, so the last rename stays inside one file system.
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
    // A rename may replace an empty folder, so a target that exists is refused first.
    if (std::filesystem::exists(to, ec)) return false;
    std::filesystem::rename(from, to, ec);
    if (!ec) return true;
    if (ec != std::errc::cross_device_link) return false;
    const std::string part = PartName(to), leaving = LeavingName(from);
    // A copy left from an earlier stop would mix with the new one, so it goes first.
    std::filesystem::remove_all(part, ec);
    std::filesystem::copy(from, part, std::filesystem::copy_options::recursive, ec);
    if (ec) {
        std::filesystem::remove_all(part, ec);
        return false;
    }
    SyncFileSystemOf(part);
    // From this rename on, the hidden original says that the copy is whole. It must come after the
    // sync, or a restart could take a partial copy for the finished one.
    std::filesystem::rename(from, leaving, ec);
    if (ec) {
        std::filesystem::remove_all(part, ec);
        return false;
    }
    std::filesystem::rename(part, to, ec);
    if (ec) {
        // The original gets its name back before the copy is removed, so a stop between the two
        // still leaves a full folder.
        std::error_code back;
        std::filesystem::rename(leaving, from, back);
        std::filesystem::remove_all(part, back);
        return false;
    }
    return RemoveFolderTree(leaving);
}

Planet* PlanetNamed(Game& game, const std::string& name) {
    if (name.empty()) return nullptr;
    // A leading "#" asks by number, so "#12" is planet 12. Other text is looked up with a blank
    // race, as no race of the game is asking.
    if (name[0] == '#') return game.PlanetAt(ParseInt(name.substr(1)));
    Race nobody;
    return game.PlanetAt(game.FindPlanetNumber(name, nobody));
}

}  // namespace

// ---- life cycle ----

void GamesManager::DetachGame(Game& game, const GameSchedule& schedule) {
    if (game.DatabaseState != DbLoaded) return;
    // The caller holds the game's lock. Planets and races are dropped only after a successful
    // save; on failure the state stays DbLoaded, which is how CloseGame and ArchiveFinishedGames
    // see that nothing was detached.
    if (!SaveGameDatabase(game, schedule)) return;
    game.DatabaseState = DbDetached;
    game.Planets.clear();
    game.Races.clear();
}

bool GamesManager::CloseGame(int32_t id) {
    SmartPtr<GameSlot> slot = GetGameSlot(id);
    if (!slot.IsValid()) return false;
    const GameSchedule schedule = slot->schedule.Get();
    std::string name;
    {
        // The game lock ends with this block because the index locks below come before it in the
        // lock order; the name is copied out for them. A game already detached needs no save and
        // is just dropped from the index.
        CriticalSectionGuard<Game> game(&slot->game);
        DetachGame(*game, schedule);
        name = game->Name;
        if (game->DatabaseState == DbLoaded) {
            // Its state could not be saved: it stays open rather than be lost.
            WriteLog(name, "The game could not be saved and stays open.\n");
            return false;
        }
    }
    CriticalSectionGuard<GameIdMap> ids(&m_gameIds);
    CriticalSectionGuard<GameTableMap<GameSlot>> table(&m_gameTable);
    auto it = ids->find(LowerGameName(name));
    // The name is removed only while it still leads to this id, since it could have gone to
    // another game after the game lock was released.
    if (it != ids->end() && it->second == id) ids->erase(it);
    table->erase(id);
    return true;
}

bool GamesManager::EraseGame(int32_t id) {
    SmartPtr<GameSlot> slot = GetGameSlot(id);
    if (!slot.IsValid()) return false;
    std::string name;
    {
        CriticalSectionGuard<Game> game(&slot->game);
        name = game->Name;
        // No save is made, since the folder is going. The state tells threads that still hold the
        // slot that the game is gone: ListGames, for one, leaves it out.
        game->DatabaseState = DbClosed;
        const std::string folder = GetGameRootFolder(name);
        if (!folder.empty()) RemoveFolderTree(folder);
        if (IsValidGameName(name)) ::unlink((m_root + "gm" + NameToPathComponent(name) + ".ret").c_str());
    }
    CriticalSectionGuard<GameIdMap> ids(&m_gameIds);
    CriticalSectionGuard<GameTableMap<GameSlot>> table(&m_gameTable);
    auto it = ids->find(LowerGameName(name));
    if (it != ids->end() && it->second == id) ids->erase(it);
    table->erase(id);
    return true;
}

// Must not run while MoveFolder is copying: a growing ".part" folder with no ".archived" beside
// the games looks just like one cut short and is removed.
void GamesManager::FinishInterruptedArchives(const std::string& gamesFolder, const std::string& archiveFolder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Recovers the game name from a hidden one: ".Alpha.archived" has 15 characters and its suffix
    // 9, so 5 are taken from position 1, giving "Alpha". A name of only the dot and the suffix is
    // refused, as nothing would be left.
    auto hidden = [](const std::string& file, const std::string& suffix, std::string& name) {
        if (file.size() <= suffix.size() + 1 || file[0] != '.' ||
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
            return false;
        name = file.substr(1, file.size() - suffix.size() - 1);
        return IsValidGameName(name);
    };
    // The names are collected before the work starts, as that work renames and removes entries of
    // the folder being read.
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
            WriteLog(name, "The move of the finished game to the archive was cut short: it is finished.\n");
        } else if (!fs::exists(from, ec)) {
            // No copy could be put in place and the game's own name is free, so the hidden
            // original takes it back.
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

void GamesManager::DetachIdleGames() {
    for (SmartPtr<GameSlot>& slot : AllSlots(m_gameTable)) {
        GameSchedule schedule;
        {
            // The check, the new access time and the copy share one hold of the schedule lock, so
            // the schedule saved with the game is the one judged idle. A game used before its own
            // lock is reached is still detached; calls that need it attach it again.
            CriticalSectionGuard<GameSchedule> live(&slot->schedule);
            if (!live->IsIdle()) continue;
            live->UpdateLastAccess();
            schedule = *live;
        }
        CriticalSectionGuard<Game> game(&slot->game);
        DetachGame(*game, schedule);
    }
}

void GamesManager::ArchiveFinishedGames(const std::string& gamesFolder, const std::string& archiveFolder,
                                        std::vector<std::string>& archived) {
    archived.clear();
    for (SmartPtr<GameSlot>& slot : AllSlots(m_gameTable)) {
        {
            CriticalSectionGuard<Game> game(&slot->game);
            if (!game->IsCompleted()) continue;
        }
        const GameSchedule schedule = slot->schedule.Get();
        if (!schedule.IsWeekSinceLastTurn()) continue;
        CriticalSectionGuard<Game> game(&slot->game);
        if (!IsValidGameName(game->Name)) continue;
        // An already detached game passes through unchanged and goes on to the move, while one
        // closed by another thread fails the test below.
        DetachGame(*game, schedule);
        if (game->DatabaseState != DbDetached) continue;  // not saved: it stays where it is
        // The game counts as closed while its folder is under way. If the move fails the state
        // goes back to DbDetached, so the game can be loaded again.
        game->DatabaseState = DbClosed;
        const std::string component = NameToPathComponent(game->Name);
        if (MoveFolder(gamesFolder + "/" + component, archiveFolder + "/" + component)) {
            archived.push_back(game->Name);
        } else {
            // Still whole where it was: it stays a game of this server.
            game->DatabaseState = DbDetached;
            WriteLog(game->Name,
                     "The finished game could not be moved to the archive folder \"%s\" and stays where it is.\n",
                     archiveFolder.c_str());
        }
    }
    if (archived.empty()) return;
    CriticalSectionGuard<GameIdMap> ids(&m_gameIds);
    CriticalSectionGuard<GameTableMap<GameSlot>> table(&m_gameTable);
    for (const std::string& name : archived) {
        auto it = ids->find(name);
        if (it == ids->end()) continue;
        table->erase(it->second);
        ids->erase(it);
    }
}

bool GamesManager::BackupAllGames(const std::string& backupFolder) {
    for (SmartPtr<GameSlot>& slot : AllSlots(m_gameTable)) {
        const GameSchedule schedule = slot->schedule.Get();
        CriticalSectionGuard<Game> game(&slot->game);
        // A detached game has nothing newer in memory, so its file is copied as it stands. The
        // game lock stays held over the copy, so no save rewrites the file meanwhile.
        if (game->DatabaseState == DbLoaded) SaveGameDatabase(*game, schedule);
        const std::string data = GetGameDataFolder(game->Name);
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

void GamesManager::ListGameStatusLines(std::vector<std::string>& lines) {
    for (SmartPtr<GameSlot>& slot : AllSlots(m_gameTable)) {
        CriticalSectionGuard<Game> game(&slot->game);
        lines.push_back(FormatGameStatus(*game));
    }
}

// ---- host-facing queries ----

bool GamesManager::GMAuthenticate(int32_t id, const std::string& password) {
    // An id that is not in the index authenticates nobody.
    return WithGame(id, false, [&](Game& game) { return !game.GMPassword.empty() && game.GMPassword == password; });
}

std::string GamesManager::GetRacePassword(int32_t id, const std::string& raceName) {
    return WithAttachedGame(id, "", [&](Game& game) -> std::string {
        const Race* race = game.RaceAt(game.FindRaceId(raceName));
        return race ? race->password : "";
    });
}

bool GamesManager::IsWaitingForPlayers(int32_t id) {
    // An id that is not in the index answers true, the opposite of the other yes-or-no queries in
    // this group.
    return WithGame(id, true, [](Game& game) { return game.IsWaitingForPlayers(); });
}

std::string GamesManager::GetGameName(int32_t id) {
    return WithGame(id, "", [](Game& game) { return game.Name; });
}

bool GamesManager::GetGameRoster(int32_t id, int32_t knownTurn, std::vector<RaceRosterEntry>& races,
                                 std::vector<STeam>& teams, int32_t& turn) {
    return WithAttachedGame(id, false, [&](Game& game) {
        // The three outputs are filled even when the answer is false for an unchanged turn: with
        // the game on turn 12, a known turn 11 gives true and 12 gives false. For an unknown game
        // they are left untouched, so false alone does not prove that they are current.
        races = game.GetRoster();
        teams = game.Teams;
        turn = game.Turn;
        return turn != knownTurn;
    });
}

void GamesManager::ListGames(std::vector<std::string>& names) {
    for (SmartPtr<GameSlot>& slot : AllSlots(m_gameTable)) {
        CriticalSectionGuard<Game> game(&slot->game);
        if (game->DatabaseState != DbClosed) names.push_back(game->Name);
    }
}

bool GamesManager::OpenReportFile(CSecureFile& holder, int32_t id, const std::string& raceName,
                                  const std::string& password, int32_t turn, int32_t& part) {
    holder.Close();
    return WithAttachedGame(id, false, [&](Game& game) {
        bool temporary = false;
        // The password picks the race and the name has to agree with it, so a password sent with
        // another race's name opens nothing. A temporary password has to be valid for the turn
        // asked for, not for the game's present one.
        const Race* race = game.RaceAt(game.FindRaceIdByPassword(password, &temporary));
        if (!race || race->name != raceName) return false;
        if (temporary) {
            auto it = game.TempPasswords.find(password);
            if (it == game.TempPasswords.end() || !it->second.IsValidAt(turn)) return false;
        }
        const std::string folder = GetRaceFolder(game, *race);
        if (folder.empty()) return false;
        const std::string whole = folder + ReportFileName(*race, turn);
        auto partFile = [&](int32_t k) {
            char tail[32];
            std::snprintf(tail, sizeof tail, "%03d%02d.rep", turn, k);
            return folder + NameToPathComponent(race->name.substr(0, 3)) + tail;
        };
        std::string path = whole;
        // The value of part picks the file: 0 or more asks for that part, -1 for the newest part,
        // and a lower value for the whole report.
        if (part >= 0) {
            path = partFile(part);
        } else if (part == -1) {
            // Parts are numbered from 0 without gaps, so the first one missing ends the count, at
            // 100 at the latest. On turn 7, with files ending in 00700.rep and 00701.rep, k stops
            // at 2, part becomes 1 and the second file is opened. With none found part stays -1
            // and the whole report is used.
            int32_t k = 0;
            while (k < 100) {
                std::FILE* probe = std::fopen(partFile(k).c_str(), "rb");
                if (!probe) break;
                std::fclose(probe);
                ++k;
            }
            part = k > 0 ? k - 1 : -1;
            if (k > 0) path = partFile(k - 1);
        }
        return holder.OpenNarrow(path, "rb");
    });
}

bool GamesManager::OpenMessageFile(CSecureFile& holder, int32_t id, const std::string& raceName,
                                   const std::string& password, const std::string& fileName) {
    holder.Close();
    if (!IsRequestableMessageFile(fileName)) return false;
    return WithAttachedGame(id, false, [&](Game& game) {
        bool temporary = false;
        const Race* race = game.RaceAt(game.FindRaceIdByPassword(password, &temporary));
        if (!race || race->name != raceName) return false;
        // A temporary password does not open an ".inv" file, and for the other kinds the file name
        // must carry a turn for which the password is valid. A name that does not parse is
        // refused.
        if (temporary) {
            if (EqualsNoCase(std::string_view(fileName).substr(fileName.size() >= 4 ? fileName.size() - 4 : 0), ".inv"))
                return false;
            auto it = game.TempPasswords.find(password);
            int32_t t = 0, n = 0;
            if (it == game.TempPasswords.end() || !ParseMessageFileName(fileName, t, n) || !it->second.IsValidAt(t))
                return false;
        }
        const std::string folder = GetRaceFolder(game, *race);
        if (folder.empty()) return false;
        // Only files of the race's folder that the message list shows.
        std::vector<std::string> listed;
        // The match is exact, letter case included, and only regular files are listed, so a folder
        // with a fitting name is refused.
        ListMessageFiles(folder, listed);
        if (std::find(listed.begin(), listed.end(), fileName) == listed.end()) return false;
        return holder.OpenNarrow(folder + fileName, "rb");
    });
}

std::string GamesManager::ListRaceMessages(int32_t id, const std::string& raceName, const std::string& password) {
    return WithAttachedGame(id, "", [&](Game& game) { return GetMessageFilesText(game, raceName, password); });
}

bool GamesManager::QueryInformation(int32_t id, const std::vector<std::string>& path,
                                    std::map<std::string, std::string>& values) {
    return WithAttachedGame(id, false, [&](Game& game) { return ListGameInformation(game, path, values); });
}

bool GamesManager::UpdateInformation(int32_t id, const std::vector<std::string>& path,
                                     std::map<std::string, std::string>& values) {
    return WithAttachedGame(id, false, [&](Game& game) {
        // An edit needs a loaded game: after a detach the races and planets are gone from memory
        // and a change to them would have nothing to land in.
        return game.DatabaseState == DbLoaded && EditGameInformation(game, path, values);
    });
}

int32_t GamesManager::FirstAutomatedRace(int32_t id) { return NextAutomatedRace(id, -1); }

int32_t GamesManager::NextAutomatedRace(int32_t id, int32_t after) {
    // Start with -1 and pass back each result until -1 comes; the search begins one past the given
    // index. The game lock is free between calls.
    return WithAttachedGame(id, -1, [&](Game& game) {
        for (int32_t i = std::max(after + 1, 0); i < game.GetRaceCount(); ++i)
            if (game.GetRace(i).isBot) return i;
        return int32_t(-1);
    });
}

std::string GamesManager::AutomatedRaceReportPath(int32_t id, int32_t raceIndex, int32_t& playerNumber) {
    if (raceIndex < 0) return "";
    return WithAttachedGame(id, "", [&](Game& game) -> std::string {
        Race* race = game.RaceAt(raceIndex);
        // One report is handed out per turn. On turn 12 the first call sets lastReportTurn to 12
        // and returns the path, the second returns "", and AutomatedRaceNotFed sets it back to 11
        // so that a third can try again. playerNumber is written only when a path is returned.
        if (!race || race->lastReportTurn >= game.Turn) return "";
        const std::string folder = GetRaceFolder(game, *race);
        if (folder.empty()) return "";
        race->lastReportTurn = game.Turn;
        playerNumber = race->aiConfig;
        return folder + ReportFileName(*race, game.Turn);
    });
}

void GamesManager::AutomatedRaceNotFed(int32_t id, int32_t raceIndex) {
    if (raceIndex < 0) return;
    WithAttachedGame(id, 0, [&](Game& game) {
        Race* race = game.RaceAt(raceIndex);
        if (race && race->lastReportTurn == game.Turn) race->lastReportTurn = game.Turn - 1;
        return 0;
    });
}

std::string GamesManager::AutomatedOrderHeader(int32_t id, int32_t raceIndex) {
    if (raceIndex < 0) return "";
    return WithAttachedGame(id, "", [&](Game& game) -> std::string {
        const Race* race = game.RaceAt(raceIndex);
        if (!race) return "";
        // Name and password are each cut at 64 characters. Game Alpha on turn 7 gives "#order
        // Alpha", the password and "turn 7" on one line ended by CR and LF. The password stands in
        // the clear, so keep this line out of the log.
        return "#order " + game.Name.substr(0, 64) + " " + race->password.substr(0, 64) + " turn " +
               std::to_string(game.Turn) + "\r\n";
    });
}

void GamesManager::FillChatRaceStates(std::vector<ChatRaceRecord>& records) {
    std::vector<SmartPtr<GameSlot>> slots;
    {
        // Both index locks are needed to go from name to id to slot, and they end before a game's
        // lock is awaited. Several records may name one game, so seen lets each slot in once.
        CriticalSectionGuard<GameIdMap> ids(&m_gameIds);
        CriticalSectionGuard<GameTableMap<GameSlot>> table(&m_gameTable);
        std::set<int32_t> seen;
        for (const ChatRaceRecord& r : records) {
            auto it = ids->find(LowerGameName(r.gameName));
            if (it == ids->end() || !seen.insert(it->second).second) continue;
            auto entry = table->find(it->second);
            if (entry != table->end()) slots.push_back(entry->second);
        }
    }
    for (SmartPtr<GameSlot>& slot : slots) {
        CriticalSectionGuard<Game> game(&slot->game);
        // A detached game has no races in memory, so it is attached first, under the lock already
        // held. Records whose game or race is not found keep the values the caller gave them.
        EnsureGameAttached(*game);
        for (ChatRaceRecord& r : records) {
            if (!EqualsNoCase(r.gameName, game->Name)) continue;
            if (const Race* race = game->RaceAt(game->FindRaceId(r.raceName))) {
                r.isOut = race->isOut;
                r.number = race->number;
            }
        }
    }
}

// ---- game information lists ----

bool GamesManager::ListGameInformation(Game& game, const std::vector<std::string>& path,
                                       std::map<std::string, std::string>& values) {
    // The path selects the list: empty for the game's options, one word for all entries of that
    // kind, two for a single entry. Unknown kinds and unknown teams or races return false.
    if (path.empty()) {
        WriteOptionsRecord(game, values);
        return true;
    }
    const std::string kind = AsciiLower(path[0]);
    if (kind == "team") {
        if (path.size() == 1) {
            // The keys are decimal texts and the map orders them as text, so "10" comes before
            // "2"; a reader wanting the list's order has to sort by number.
            for (int i = 0; i < game.GetTeamCount(); ++i) values[std::to_string(i)] = game.GetTeam(i)->name;
            return true;
        }
        const STeam* team = game.GetTeam(game.FindTeam(path[1]));
        if (!team) return false;
        std::string races;
        for (int32_t m : team->members)
            if (const Race* r = game.RaceAt(m)) races += (races.empty() ? "" : " ") + r->name;
        values["name"] = team->name;
        values["races"] = races;
        return true;
    }
    if (kind == "race") {
        if (path.size() == 1) {
            // The widths are measured over the whole table first, so the padding counts below
            // cannot go under zero. With a longest name of 6 and a longest address of 12,
            // addresses start at column 8 and the state at column 22, counted from 0.
            size_t nameWidth = 0, addressWidth = 0;
            std::vector<std::string> names;
            for (const Race& r : game.Races) {
                names.push_back(r.name);
                nameWidth = std::max(nameWidth, r.name.size());
                addressWidth = std::max(addressWidth, r.address.size());
            }
            std::sort(names.begin(), names.end());
            for (size_t k = 0; k < names.size(); ++k) {
                const Race* r = game.RaceAt(game.FindRaceId(names[k]));
                std::string line = names[k];
                if (r) {
                    line.append(nameWidth + 2 - line.size(), ' ');
                    line += r->address;
                    line.append(nameWidth + 2 + addressWidth + 2 - line.size(), ' ');
                    line += (r->isOut ? "dead   " : "alive  ") + r->idText;
                }
                values[std::to_string(k)] = line;
            }
            return true;
        }
        const Race* race = game.RaceAt(game.FindRaceId(path[1]));
        if (!race) return false;
        race->WriteInformation(values);
        return true;
    }
    if (kind == "planet") {
        if (path.size() == 1) {
            std::vector<std::string> lines;
            for (const Planet& p : game.Planets) {
                const Race* owner = game.RaceAt(p.owner);
                char size[64];
                std::snprintf(size, sizeof size, "%.02f", p.size);
                // Planet 12 named Terra, of size 500 and held by Alpha, reads "Terra(#12) -
                // Sz:500.00/Alpha"; with no owner the line ends at the slash. The sort goes by
                // this text, so by name first.
                lines.push_back(p.name + "(#" + std::to_string(p.number) + ") - Sz:" + size + "/" +
                                (owner ? owner->name : std::string()));
            }
            std::sort(lines.begin(), lines.end());
            for (size_t k = 0; k < lines.size(); ++k) values[std::to_string(k)] = lines[k];
            return true;
        }
        // An unknown planet still returns true and leaves values as they were, unlike an unknown
        // team or race.
        if (const Planet* p = PlanetNamed(game, path[1])) p->WriteProperties(values);
        return true;
    }
    return false;
}

bool GamesManager::EditGameInformation(Game& game, const std::vector<std::string>& path,
                                       std::map<std::string, std::string>& values) {
    if (path.empty()) {
        ReadOptionsRecord(game, values);
        return true;
    }
    const std::string kind = AsciiLower(path[0]);
    // A path of one word names a whole list, which is not edited here; the answer is true for
    // planets and false for other kinds, with nothing changed.
    if (path.size() == 1) return kind == "planet";
    if (kind == "team") {
        const int32_t index = game.FindTeam(path[1]);
        STeam* team = game.GetTeam(index);
        if (!team) return false;
        // The [] operator treats a field that was not sent as empty, so a caller has to send both
        // "name" and "races": without them the team loses its name or its members.
        team->name = values["name"];
        // The old members are released first, so a race that is named again goes to -1 and then
        // back to this team, and one left out stays without a team.
        for (int32_t m : team->members)
            if (Race* r = game.RaceAt(m)) r->team = -1;
        team->members.clear();
        // A race named twice is a member once.
        for (const std::string& word : SplitWords(values["races"].substr(0, 4095))) {
            Race* r = game.RaceAt(game.FindRaceId(word));
            if (!r || std::find(team->members.begin(), team->members.end(), r->number) != team->members.end()) continue;
            team->members.push_back(r->number);
            r->team = index;
        }
        return true;
    }
    if (kind == "race") {
        Race* race = game.RaceAt(game.FindRaceId(path[1]));
        return race && race->ReadInformation(values);
    }
    if (kind == "planet") {
        // As in the listing, a planet that is not found changes nothing and still returns true.
        if (Planet* p = PlanetNamed(game, path[1])) p->ReadProperties(values);
        return true;
    }
    return false;
}

}  // namespace VORLAX_KERNEL
