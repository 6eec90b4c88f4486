// Making and rolling back turns, pending orders, and the scheduling operations the host calls.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "server/kernel/KernelRandom.h"
#include "server/kernel/SecureFile.h"
#include "server/manager/Clock.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"
#include "server/manager/ManagerOrderHost.h"
#include "server/manager/TextFile.h"
#include "server/turn/OrderParser.h"

namespace VORLAX_KERNEL {

namespace {

// The universe state of a time deformation: the turn is followed by another at once.
constexpr int32_t kTimeDeformation = 9;
// The longest wait NextDueGame returns, and also its limit: a game is named only when its turn is
// less than this many seconds away.
constexpr uint32_t kSchedulerPoll = 60;

// The result is ignored on purpose of use: a missing file is as good as a removed one, and a
// caller that needs the name free learns of trouble from its next step.
void RemoveIfPresent(const std::string& path) { ::unlink(path.c_str()); }

// On POSIX a file already standing at the target name is replaced in one step, so a reader finds
// either the old file or the new one.
bool Rename(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

// Gives the database a second name for the backup while it stays where it
// is: a save replaces game.dtb by renaming a new file over it, so the backup
// keeps the previous turn. A copy (made whole under a temporary name first)
// stands in where the file system has no links.
bool KeepBackup(const std::string& database, const std::string& backup) {
    // The link fails when the backup name is already taken, which is why RunTurn removes an old
    // backup of the same turn first.
    if (::link(database.c_str(), backup.c_str()) == 0) return true;
    const std::string temp = backup + ".tmp";
    std::FILE* in = std::fopen(database.c_str(), "rb");
    if (!in) return false;
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    bool copied = out != nullptr;
    char buffer[1 << 16];
    while (copied) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, in);
        // A count of zero means either the end of the file or a read error; only ferror tells them
        // apart, and an error must not pass a shortened copy off as the backup.
        if (n == 0) {
            copied = !std::ferror(in);
            break;
        }
        copied = std::fwrite(buffer, 1, n, out) == n;
    }
    std::fclose(in);
    // Buffered data may reach the disk only at fclose, so a full disk can show up here for the
    // first time. The call stands left of && so that the file is closed even when the copy has
    // already failed.
    if (out) copied = std::fclose(out) == 0 && copied;
    if (copied && Rename(temp, backup)) return true;
    RemoveIfPresent(temp);
    return false;
}

// What a turn or a roll-back changes of the schedule, written into the live
// schedule so that changes other threads made meanwhile (days, holds) are kept.
void MergeTurnState(GameSchedule& live, const GameSchedule& copy) {
    // The field lastTurnTime is not merged: a turn keeps the value PrepareTurn put into the live
    // schedule, while Rollback copies it over by itself.
    live.turn = copy.turn;
    live.completed = copy.completed;
    live.allRacesReady = copy.allRacesReady;
    live.lastAccessTime = copy.lastAccessTime;
    live.gameName = copy.gameName;
}

}  // namespace

// The file must stand just behind its header line, whose words come in separately, because the
// parser reads on from there. Host and parser live for this one call and keep nothing between
// order files.
bool GamesManager::ProcessOrderFile(Game& game, CSecureFile& file, const std::vector<std::string>& header,
                                    const std::string& sender, bool& reportRequested, bool pending) {
    ManagerOrderHost host(*this);
    VORLAX_TURN::COrderParser parser(game, host);
    return parser.ProcessOrderFile(file, header, sender, reportRequested, pending);
}

// Collects the regular files of the pending folder whose names begin with the given turn, so turn
// 12 takes "12_a.ord" and leaves "13_a.ord" for later. Returns the paths it has dealt with; the
// caller passes them to SetPendingOrdersAside after saving.
std::vector<std::string> GamesManager::ApplyPendingOrders(Game& game, int32_t turn) {
    const std::string folder = GetGamePendingFolder(game.Name);
    if (folder.empty()) return {};
    const std::string pattern = std::to_string(turn) + "_*.ord";
    std::vector<std::string> files;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (::fnmatch(pattern.c_str(), entry->d_name, 0) != 0) continue;
            struct stat st {};
            if (::stat((folder + entry->d_name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
                files.push_back(entry->d_name);
        }
        ::closedir(dir);
    }
    // Early orders are applied in random order, so that no race is always first.
    std::sort(files.begin(), files.end());
    // Each place i swaps with a random one from 0 to i, which is why the bound is i + 1: with
    // three files, i = 1 draws from two places and i = 2 from three.
    for (size_t i = 1; i < files.size(); ++i) std::swap(files[i], files[RandomInt(static_cast<int>(i) + 1)]);
    std::vector<std::string> applied;
    for (const std::string& name : files) {
        CSecureFile file;
        // A file that cannot be opened is not put on the applied list, so it keeps its name.
        if (!file.OpenNarrow(folder + name, "rb")) continue;
        try {
            while (!file.IsEof()) {
                const std::vector<std::string> words = file.ReadWordsLine();
                // Lines before the first "#order" line are skipped, and reading stops after the
                // order set that follows it.
                if (!words.empty() && words[0] == "#order") {
                    bool reportRequested = false;
                    ProcessOrderFile(game, file, words, VORLAX_TURN::kPendingOrderSender, reportRequested, true);
                    break;
                }
            }
        } catch (const std::exception& e) {
            WriteLog(game.Name, "Pending order \"%s\" was not read: %s\n", PrintableName(name).c_str(), e.what());
        }
        file.Close();
        // Files that threw or held no "#order" line are listed too, so they are set aside with the
        // others and not read again at the next attempt.
        applied.push_back(folder + name);
    }
    return applied;
}

// "12_a.ord" becomes "12_a.bak", which the "*.ord" pattern of ApplyPendingOrders no longer
// matches. The paths must hold a dot in the file name, as that pattern ensures.
void GamesManager::SetPendingOrdersAside(const std::vector<std::string>& files) {
    for (const std::string& path : files) Rename(path, path.substr(0, path.rfind('.')) + ".bak");
}

// An empty data folder, the answer for an invalid game name, is passed on as an empty path, so
// that no marker path is built relative to the working directory.
std::string GamesManager::UnfinishedTurnFile(const Game& game) const {
    const std::string data = GetGameDataFolder(game.Name);
    return data.empty() ? data : data + "turn.unfinished";
}

// Does what remains once a new turn is in the database. RunTurn calls it directly, and
// FinishInterruptedTurn calls it for a turn whose marker was left behind, so it must be able to
// start from nothing but the loaded game and its schedule.
void GamesManager::FinishTurn(Game& game, GameSchedule& schedule) {
    // Pending order files are set aside only once the game that holds them is saved.
    const std::vector<std::string> applied = ApplyPendingOrders(game, game.Turn);
    // Taken after the pending orders have run and before the save, so the stored schedule shows
    // the state those orders left.
    schedule.allRacesReady = game.AreAllRacesReady();
    if (TurnEngine.updateHeroModifiers) TurnEngine.updateHeroModifiers(game);
    SaveGameDatabase(game, schedule);
    SetPendingOrdersAside(applied);

    game.UpdatePlanetVisibility();
    for (Race& race : game.Races)
        if (!race.isOut) WriteRaceReport(race, kRaceReportLayout);
    WriteStatistics(game);
    PurgeOldTurnFiles(game);

    if (game.IsCompleted()) {
        const std::string path = m_root + "gm" + NameToPathComponent(game.Name) + ".ret";
        TextFileWriter file;
        bool written = file.Open(path);
        if (written) WriteGameOver(game, file.Stream());
        // Close stands first in the condition because && would skip it when the writing had
        // already failed. Only a file that was opened and closed without error is mailed.
        written = file.Close() && written;
        const std::string gm = GetGMAddress();
        if (!written)
            WriteLog(game.Name, "Can't write the game-over file \"%s\".\n", PrintableName(path).c_str());
        else if (!gm.empty())
            QueueMail("The game \"" + game.Name + "\" was finished at " + std::to_string(game.Turn) + " turn.", path,
                      gm, kServerMailCoding, "");
        MailStatistics(game);
    }
    // The marker goes last: a process stopped anywhere above still leaves it, and the next load
    // runs these steps again.
    RemoveIfPresent(UnfinishedTurnFile(game));
}

// Compares the turn in the marker with the turn just loaded. With 12 in the marker and a database
// at turn 12, the new turn was saved and only FinishTurn is due; with a database at turn 11, the
// save never happened and the marker is dropped. The caller holds the game's lock.
void GamesManager::FinishInterruptedTurn(Game& game, GameSchedule& schedule) {
    const std::string marker = UnfinishedTurnFile(game);
    if (marker.empty() || game.DatabaseState != DbLoaded) return;
    std::FILE* file = std::fopen(marker.c_str(), "rb");
    if (!file) return;
    int turn = -1;
    // An empty or unreadable marker counts as -1 and so takes the path of a turn that was not
    // saved.
    if (std::fscanf(file, "%d", &turn) != 1) turn = -1;
    std::fclose(file);
    if (turn != game.Turn) {
        // Stopped before the new turn was saved: the game is the previous
        // turn, due again, and the turn is made anew.
        RemoveIfPresent(marker);
        return;
    }
    WriteLog(game.Name, "Turn %d was stopped before its reports were written: they are written now.\n", turn);
    FinishTurn(game, schedule);
}

// Makes one turn, in the order backup, engine, marker, save, reports. From turn 11 it first keeps
// game.dtb as gamedat.11, then the engine moves the game to turn 12, which is saved over game.dtb.
// The caller holds the game's lock and passes its own copy of the schedule, not the live one.
bool GamesManager::RunTurn(Game& game, GameSchedule& schedule) {
    if (game.IsCompleted() || game.IsWaitingForPlayers()) return false;
    // A corrupted game stays as it is until someone looks at its files.
    if (game.DatabaseState != DbLoaded) return false;
    if (!TurnEngine.processTurn) {
        WriteLog(game.Name, "No turn engine: the turn is not made.\n");
        return false;
    }
    const std::string data = GetGameDataFolder(game.Name);
    if (data.empty()) return false;
    // Remembered before the engine runs, because the backup carries the number of the turn it
    // holds and RollbackTurn looks for it under the current turn minus one.
    const int32_t turn = game.Turn;
    const std::string backup = data + "gamedat." + std::to_string(turn);
    RemoveIfPresent(backup);
    // game.dtb stays in place until the new turn is saved over it: a process
    // stopped in the middle of the turn leaves the previous turn to load.
    if (!KeepBackup(data + GameSaveLoad::kDatabaseFile, backup)) {
        WriteLog(game.Name, "Create game \"%s\" backup error.\n", game.Name.c_str());
        return false;
    }
    if (!TurnEngine.processTurn(game, *this)) {
        SaveGameDatabase(game, schedule);
        return false;
    }
    // The schedule follows the game by hand here; MakeTurn later merges these two fields into the
    // live schedule.
    schedule.turn = game.Turn;
    schedule.completed = game.IsCompleted();
    // Between the save of the new turn and its reports, a marker names the
    // turn: a process stopped in between finishes it when the game is next loaded.
    const std::string marker = UnfinishedTurnFile(game);
    {
        TextFileWriter file;
        if (file.Open(marker)) file.Stream() << game.Turn << "\n";
        file.Close();
    }
    // The marker has to be on disk before this save. Written after it, a stop between the two
    // would leave a saved turn with nothing to say that its reports are missing.
    SaveGameDatabase(game, schedule);
    FinishTurn(game, schedule);
    return true;
}

// Puts the previous turn's backup back as the database and loads it. From turn 12, game.dtb is set
// aside as game12.bak and gamedat.11 becomes game.dtb. Turn 0 has nothing before it and is
// refused. The backup is moved, not copied, so it is used up.
bool GamesManager::RollbackTurn(Game& game, GameSchedule& schedule) {
    const int32_t turn = game.Turn;
    if (turn < 1) return false;
    const std::string data = GetGameDataFolder(game.Name);
    if (data.empty()) return false;
    const std::string database = data + GameSaveLoad::kDatabaseFile;
    const std::string aside = data + "game" + std::to_string(turn) + ".bak";
    RemoveIfPresent(aside);
    if (!Rename(database, aside)) {
        WriteLog(game.Name, "Rollback game \"%s\" backup error.\n", game.Name.c_str());
        return false;
    }
    RemoveIfPresent(database);
    if (!Rename(data + "gamedat." + std::to_string(turn - 1), database)) {
        WriteLog(game.Name, "Rollback \"%s\" error.\n", game.Name.c_str());
        // The database has already been moved aside at this point, so the game in memory, still
        // the later turn, is written out again to give the folder a game.dtb.
        SaveGameDatabase(game, schedule);
        return false;
    }
    // Loading goes into a copy, so a failed load leaves the caller's schedule alone. Only the turn
    // fields are taken over afterwards; days and holds set since the backup stay as they are.
    GameSchedule restored = schedule;
    if (!LoadGameDatabase(game, restored)) {
        // The game in memory is still the later turn, but the database under it is not:
        // it must not be played or saved until someone looks at it.
        game.DatabaseState = DbCorrupted;
        WriteLog(game.Name, "Rollback \"%s\" error: the restored database cannot be loaded.\n", game.Name.c_str());
        return false;
    }
    schedule.turn = restored.turn;
    schedule.completed = restored.completed;
    schedule.allRacesReady = restored.allRacesReady;
    schedule.lastTurnTime = restored.lastTurnTime;
    return true;
}

void GamesManager::WriteTurnsLogLine(const std::string& name, int32_t turn, bool completed) {
    char line[4096];
    const std::string when = CTimeText(ServerNow());
    if (completed)
        std::snprintf(line, sizeof line, "%s PLEASE ATTENTION! AFTER %d INCREDIBLE YEARS THE GAME IS OVER! %s",
                      name.c_str(), turn, when.c_str());
    else
        std::snprintf(line, sizeof line, "%s SERVER turn %d %s", name.c_str(), turn, when.c_str());
    std::string text = line;
    // Everything from the first line break on is cut, so one turn makes one line whatever the name
    // or the time text contains. Without a break, find_first_of gives npos and the whole text
    // stays.
    text = text.substr(0, text.find_first_of("\r\n"));
    m_turnsLog.Write(text);
}

// Works on a copy of the schedule so that the schedule's lock is free while the turn runs; other
// threads may change days and holds meanwhile, and MergeTurnState leaves those alone. The game's
// lock, in contrast, is held for the whole run.
bool GamesManager::MakeTurn(int32_t id, int32_t& turn) {
    turn = -1;
    if (id == 0 || !PrepareTurn(id)) return false;
    SmartPtr<GameSlot> slot = GetGameSlot(id);
    if (!slot.IsValid()) return false;
    GameSchedule copy;
    {
        CriticalSectionGuard<GameSchedule> live(&slot->schedule);
        // Cleared before the copy is taken, so a turn that is not made merges back false; a
        // finished turn brings the fresh answer from FinishTurn.
        live->allRacesReady = false;
        copy = *live;
    }
    bool made = false;
    std::string name;
    bool completed = false;
    {
        CriticalSectionGuard<Game> game(&slot->game);
        EnsureGameAttached(*game);
        for (;;) {
            made = RunTurn(*game, copy);
            // FinishTurn goes on changing the game after its own save, for example the planets'
            // visibility, so the game is saved once more. A game that is not loaded is refused
            // there and its file stays untouched.
            SaveGameDatabase(*game, copy);
            turn = game->Turn;
            name = game->Name;
            completed = game->IsCompleted();
            // A time deformation in the new turn sends the loop round again: a game at turn 11
            // that meets one in turn 12 goes on to 13 in the same call, and the caller gets 13.
            if (!made || completed || game->UnfavourableEvent != kTimeDeformation) break;
        }
        copy.UpdateLastAccess();
    }
    {
        CriticalSectionGuard<GameSchedule> live(&slot->schedule);
        MergeTurnState(*live, copy);
    }
    if (made) WriteTurnsLogLine(name, turn, completed);
    return made;
}

bool GamesManager::Rollback(int32_t id, int32_t& turn) {
    turn = -1;
    SmartPtr<GameSlot> slot = GetGameSlot(id);
    if (!slot.IsValid()) return false;
    StampAccessTime(*slot.Get());
    GameSchedule copy = slot->schedule.Get();
    bool result = false;
    {
        CriticalSectionGuard<Game> game(&slot->game);
        EnsureGameAttached(*game);
        result = RollbackTurn(*game, copy);
        // When RollbackTurn has marked the game corrupted this save is skipped, so the later turn
        // in memory does not overwrite the restored file.
        if (game->DatabaseState == DbLoaded) SaveGameDatabase(*game, copy);
        turn = game->Turn;
    }
    CriticalSectionGuard<GameSchedule> live(&slot->schedule);
    MergeTurnState(*live, copy);
    // MergeTurnState leaves this field out, but a roll-back has to bring back the time that
    // belongs to the restored turn.
    live->lastTurnTime = copy.lastTurnTime;
    return result;
}

bool GamesManager::PrepareTurn(int32_t id) {
    SmartPtr<GameSlot> slot = GetGameSlot(id);
    if (!slot.IsValid()) return false;
    // The delay is set before the schedule is copied, so the database saved below already contains
    // it.
    SetTurnDelay(*slot.Get(), 60);
    // Copied before the game is locked, so the two locks are not held together.
    const GameSchedule copy = slot->schedule.Get();
    CriticalSectionGuard<Game> game(&slot->game);
    EnsureGameAttached(*game);
    if (game->DatabaseState == DbLoaded) SaveGameDatabase(*game, copy);
    return true;
}

bool GamesManager::PrepareDueTurn(const std::string& name) {
    const int32_t id = OpenGame(name);
    return id != 0 && PrepareTurn(id);
}

// Returns the seconds until the nearest turn and names its game. With games due in 45 and 20
// seconds it gives 20 and the second name; when nothing is due in under 60 it gives 60 and an
// empty name, so the caller must test the name before making a turn.
uint32_t GamesManager::NextDueGame(std::string& name) {
    name.clear();
    // tm_mon counts months from 0, hence the + 1 in the holiday test; tm_wday counts days from
    // Sunday as 0.
    const std::tm today = LocalTime(ServerNow());
    {
        CriticalSectionGuard<std::vector<HolidayRange>> holidays(&m_holidayList);
        for (const HolidayRange& range : *holidays)
            if (range.Contains(today.tm_mon + 1, today.tm_mday)) return kSchedulerPoll;
    }
    // The slots are copied so that the table is not locked while this waits for a game whose turn
    // is being made. Each copy keeps its slot alive even if the game leaves the table.
    std::vector<SmartPtr<GameSlot>> slots;
    {
        CriticalSectionGuard<GameTableMap<GameSlot>> table(&m_gameTable);
        for (auto& [id, slot] : *table) slots.push_back(slot);
    }
    uint32_t best = kSchedulerPoll;
    for (SmartPtr<GameSlot>& slot : slots) {
        {
            CriticalSectionGuard<Game> game(&slot->game);
            if (game->DatabaseState == DbClosed || game->DatabaseState == DbCorrupted) continue;
        }
        CriticalSectionGuard<GameSchedule> schedule(&slot->schedule);
        // A negative answer would turn into a huge unsigned number and so never be the smallest.
        const uint32_t s = static_cast<uint32_t>(schedule->SecondsToNextTurn(today.tm_wday));
        if (s < best) {
            best = s;
            name = schedule->GetGameName();
        }
    }
    return best;
}

void GamesManager::StampAccessTime(GameSlot& slot) {
    CriticalSectionGuard<GameSchedule> schedule(&slot.schedule);
    schedule->UpdateLastAccess();
}

void GamesManager::SetTurnDelay(GameSlot& slot, int32_t seconds) {
    CriticalSectionGuard<GameSchedule> schedule(&slot.schedule);
    schedule->SetLastTurnTime(seconds);
}

// Marks the race in memory under the game's lock and does not save. An unknown race name gives no
// race and the answer false.
bool GamesManager::ReadyToNextTurn(int32_t id, const std::string& raceName) {
    if (raceName.empty()) return false;
    return WithAttachedGame(id, false, [&](Game& game) {
        Race* race = game.RaceAt(game.FindRaceId(raceName));
        if (!race) return false;
        race->ready = true;
        return true;
    });
}

bool GamesManager::AreAllRacesReadyById(int32_t id) {
    return WithGame(id, false, [](Game& game) { return game.AreAllRacesReady(); });
}

// The day's times go into the schedule, but instantTurn is a flag of the game itself, so setting
// it for one weekday sets it for the whole week.
void GamesManager::SetSchedulingParameters(int32_t id, int weekday, const char* times, const char* period,
                                           bool instantTurn) {
    if (!times || !period || weekday < 0 || weekday > 6) return;
    SmartPtr<GameSlot> slot = GetGameSlot(id);
    if (!slot.IsValid()) return;
    StampAccessTime(*slot.Get());
    {
        CriticalSectionGuard<Game> game(&slot->game);
        EnsureGameAttached(*game);
        game->ListNotFinished = instantTurn;
    }
    CriticalSectionGuard<GameSchedule> schedule(&slot->schedule);
    schedule->SetDay(weekday, times, period);
}

// Writes to the live schedule, which a running turn does not overwrite, because holds are not
// among the merged fields.
void GamesManager::ToHold(int32_t id, const char* holdText) {
    if (!holdText) return;
    SmartPtr<GameSlot> slot = GetGameSlot(id);
    if (!slot.IsValid()) return;
    CriticalSectionGuard<GameSchedule> schedule(&slot->schedule);
    schedule->SetHoldUntil(holdText);
}

// The three texts are emptied first and stay empty for a bad weekday or an unknown handle;
// instantTurn is not touched then, so the caller must give it a value beforehand.
void GamesManager::GetSchedulingParameters(int32_t id, int weekday, std::string& times, std::string& period,
                                           std::string& hold, bool& instantTurn) {
    times.clear();
    period.clear();
    hold.clear();
    if (weekday < 0 || weekday > 6) return;
    SmartPtr<GameSlot> slot = GetGameSlot(id);
    if (!slot.IsValid()) return;
    {
        CriticalSectionGuard<Game> game(&slot->game);
        instantTurn = game->ListNotFinished;
    }
    CriticalSectionGuard<GameSchedule> schedule(&slot->schedule);
    if (schedule->IsOnHold()) hold = schedule->GetHoldUntilText();
    times = schedule->GetDayTimesText(weekday);
    period = schedule->GetDayRecordText(weekday);
}

bool GamesManager::MakeFullReport(int32_t id) {
    return WithAttachedGame(id, false, [&](Game& game) {
        const std::string folder = GetGMFolder(game);
        if (folder.empty()) return false;
        char name[32];
        // The turn is padded to three digits: turn 7 gives gmsinfo007.rep, which keeps the files
        // in turn order by name up to turn 999.
        std::snprintf(name, sizeof name, "gmsinfo%03d.rep", game.Turn);
        TextFileWriter file;
        if (!file.Open(folder + name)) {
            WriteLog(game.Name, "Can't create the complete report \"%s\".\n", PrintableName(folder + name).c_str());
            return false;
        }
        const bool written = m_reports.WriteGMReportText(game, file.Stream());
        // The file is closed before it is queued for mail, so the attachment is complete on disk.
        if (!file.Close()) {
            WriteLog(game.Name, "Can't write the complete report \"%s\".\n", PrintableName(folder + name).c_str());
            return false;
        }
        if (written && !game.GMAddress.empty())
            QueueMail(Subject(game, " GMs complete report"), folder + name, game.GMAddress, "ansi", "zip");
        return false;
    });
}

// A null race name gives the game's status alone; the password is used only together with a race
// name.
std::string GamesManager::GetGameStatus(int32_t id, const char* raceName, const char* password) {
    return WithAttachedGame(id, "", [&](Game& game) {
        std::string status = FormatGameStatus(game);
        if (raceName) status += FormatReportRanges(game, raceName, password);
        return status;
    });
}

}  // namespace VORLAX_KERNEL
