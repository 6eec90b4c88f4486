// Making and rolling back turns, pending orders, and the scheduling operations the host calls.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "platform/SafeSave.h"
#include "server/kernel/KernelRandom.h"
#include "server/kernel/KernelTables.h"
#include "server/kernel/SecureFile.h"
#include "server/manager/Clock.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"
#include "server/manager/ManagerOrderHost.h"
#include "server/manager/TextFile.h"
#include "server/turn/OrderParser.h"

namespace VORLAX_KERNEL {

namespace {

constexpr uint32_t kSchedulerPoll = 60;

void RemoveIfPresent(const std::string& path) { ::unlink(path.c_str()); }

bool Rename(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

// Gives the database a second name for the backup while it stays where it
// is: a save replaces game.dtb by renaming a new file over it, so the backup
// keeps the previous turn. A copy (made whole under a temporary name first)
// stands in where the file system has no links.
bool KeepBackup(const std::string& database, const std::string& backup) {
    if (::link(database.c_str(), backup.c_str()) == 0) return true;
    std::string error;
    return SafeSave::CopyFile(database, backup, error, SafeSave::kPrivateMode);
}

// What a turn or a roll-back changes of the schedule, written into the live
// schedule so that changes other threads made meanwhile (days, holds) are kept.
void MergeTurnState(GameSchedule& live, const GameSchedule& copy) {
    live.turn = copy.turn;
    live.completed = copy.completed;
    live.allRacesReady = copy.allRacesReady;
    live.lastAccessTime = copy.lastAccessTime;
    live.gameName = copy.gameName;
}

std::string OneField(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return text;
}

// The marker of a turn between its save and the end of its mail: the turn it
// was made from, the token that names its mail, the mail the turn itself
// held back, and the stamp of the database its save left. An older marker is
// the new turn's number alone.
// Each part the marker is written in ends with a "check" line: the digest
// of the whole text before it, so a marker cut or changed on disk is known.
struct TurnMarker {
    bool present = false;
    int32_t fromTurn = -1;
    std::string token;
    std::vector<OutgoingMailHold::Mail> mails;
    std::string savedStamp;
    std::string damage;  // why the marker cannot be trusted; "" when it can
};

std::string MarkerDigest(const std::string& text) {
    uint64_t hash = 1469598103934665603ull;
    for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    char hex[24];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

std::string MarkerCheckLine(const std::string& textBefore) { return "check\t" + MarkerDigest(textBefore) + "\n"; }

TurnMarker ReadTurnMarker(const std::string& path) {
    TurnMarker marker;
    std::ifstream in(path, std::ios::binary);
    if (!in) return marker;
    marker.present = true;
    const std::string whole((std::istreambuf_iterator<char>(in)), {});
    // An older host wrote the new turn's number alone, and nothing else.
    std::string bare = whole;
    while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.pop_back();
    if (!bare.empty() && bare.size() < 10 && bare.find_first_not_of("0123456789") == std::string::npos) {
        marker.fromTurn = std::atoi(bare.c_str()) - 1;
        marker.token = "turn" + bare;
        return marker;
    }
    // Only the text up to the last check line that holds is read; a check
    // that fails, or text behind the last check, makes the marker damaged.
    size_t checked = 0;
    for (size_t at = 0; at < whole.size();) {
        const size_t end = whole.find('\n', at);
        const size_t next = end == std::string::npos ? whole.size() : end + 1;
        if (whole.compare(at, 6, "check\t") == 0) {
            if (whole.compare(at, next - at, MarkerCheckLine(whole.substr(0, at))) != 0) {
                marker.damage = "its check does not match its text";
                return marker;
            }
            checked = next;
        }
        at = next;
    }
    if (checked == 0) {
        marker.damage = "it carries no check";
        return marker;
    }
    if (checked < whole.size()) {
        marker.damage = "text follows its last check";
        return marker;
    }
    std::istringstream lines(whole.substr(0, checked));
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<std::string> f = SplitTabs(line);
        if (f.size() == 2 && f[0] == "turn") {
            marker.fromTurn = std::atoi(f[1].c_str());
        } else if (f.size() == 2 && f[0] == "token") {
            marker.token = f[1];
        } else if (f.size() == 6 && f[0] == "mail") {
            marker.mails.push_back({f[1], f[2], f[3], f[4], f[5]});
        } else if (f.size() == 2 && f[0] == "saved") {
            marker.savedStamp = f[1];
        } else if (f.size() != 2 || f[0] != "check") {
            marker.damage = "it holds a line of no known kind";
            return marker;
        }
    }
    return marker;
}

bool IsOwnToken(const std::string& token) {
    return token.size() == 16 && token.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string Lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool AppendToFile(const std::string& path, const std::string& text, bool truncate) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | (truncate ? O_TRUNC : O_APPEND), 0600);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && written;
}

}  // namespace

TurnScheduler::TurnScheduler(GamesManager& manager)
    : m_manager(manager),
      m_reports(ReportWriterHooks{
          [&manager](const std::string& game, const std::string& text) { manager.WriteLog(game, "%s", text.c_str()); },
          [] { return static_cast<std::time_t>(ServerNow()); },
          [&manager](const Game& game) {
              return std::filesystem::path(manager.Table().GetGameDataFolder(game.Name));
          }}) {}

bool TurnScheduler::ProcessOrderFile(Game& game, CSecureFile& file, const std::vector<std::string>& header,
                                     const std::string& sender, bool& reportRequested, bool pending) {
    ManagerOrderHost host(m_manager);
    VORLAX_TURN::COrderParser parser(game, host);
    return parser.ProcessOrderFile(file, header, sender, reportRequested, pending);
}

std::vector<std::string> TurnScheduler::ListPendingOrders(Game& game, int32_t turn) {
    const std::string folder = m_manager.Table().GetGamePendingFolder(game.Name);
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
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> TurnScheduler::ApplyPendingOrders(Game& game, int32_t turn) {
    const std::string folder = m_manager.Table().GetGamePendingFolder(game.Name);
    if (folder.empty()) return {};
    std::vector<std::string> files = ListPendingOrders(game, turn);
    // Early orders are applied in random order, so that no race is always first.
    std::sort(files.begin(), files.end());
    for (size_t i = 1; i < files.size(); ++i) std::swap(files[i], files[RandomInt(static_cast<int>(i) + 1)]);
    std::vector<std::string> applied;
    for (const std::string& name : files) {
        CSecureFile file;
        if (!file.OpenNarrow(folder + name, "rb")) continue;
        try {
            while (!file.IsEof()) {
                const std::vector<std::string> words = file.ReadWordsLine();
                if (!words.empty() && words[0] == "#order") {
                    bool reportRequested = false;
                    ProcessOrderFile(game, file, words, VORLAX_TURN::kPendingOrderSender, reportRequested, true);
                    break;
                }
            }
        } catch (const std::exception& e) {
            m_manager.WriteLog(game.Name, "Pending order \"%s\" was not read: %s\n", PrintableName(name).c_str(),
                               e.what());
        }
        file.Close();
        applied.push_back(folder + name);
    }
    return applied;
}

void TurnScheduler::SetPendingOrdersAside(const std::vector<std::string>& files) {
    for (const std::string& path : files) Rename(path, path.substr(0, path.rfind('.')) + ".bak");
}

std::string TurnScheduler::UnfinishedTurnFile(const Game& game) const {
    const std::string data = m_manager.Table().GetGameDataFolder(game.Name);
    return data.empty() ? data : data + "turn.unfinished";
}

std::string TurnScheduler::TurnMailFolder(const Game& game) const {
    const std::string data = m_manager.Table().GetGameDataFolder(game.Name);
    return data.empty() ? data : data + "turn.mail/";
}

void TurnScheduler::FinishTurn(Game& game, GameSchedule& schedule, bool applyPending,
                               const std::vector<OutgoingMailHold::Mail>& heldMail) {
    // The turn's own mail first, as the turn wrote it.
    for (const OutgoingMailHold::Mail& mail : heldMail)
        m_manager.Messages().QueueMail(mail.subject, mail.file, mail.addresses, mail.codePage, mail.archiver);

    // Pending order files are set aside only once the game that holds them is
    // saved; when that save was made before a stop, they are in the game already.
    std::vector<std::string> applied;
    if (applyPending) {
        applied = ApplyPendingOrders(game, game.Turn);
    } else {
        const std::string folder = m_manager.Table().GetGamePendingFolder(game.Name);
        for (const std::string& name : ListPendingOrders(game, game.Turn)) applied.push_back(folder + name);
    }
    schedule.allRacesReady = game.AreAllRacesReady();
    if (m_manager.TurnEngine.updateHeroModifiers) m_manager.TurnEngine.updateHeroModifiers(game);
    m_manager.Table().SaveGameDatabase(game, schedule);
    SetPendingOrdersAside(applied);

    game.UpdatePlanetVisibility();
    // Reports are written one after another (a report can put its race out
    // of the game, which later reports show); the queue packs each one's
    // mail while the next is written and takes them in the same order.
    std::unique_ptr<OutgoingMailBatch> reports = m_manager.Messages().StartMailBatch();
    for (Race& race : game.Races)
        if (!race.isOut) WriteRaceReport(race, kRaceReportLayout, "", reports.get());
    if (reports) reports->Finish();
    // Later reports of this turn (asked for again, or written after a stop)
    // read the battle files.
    game.BattleFileTexts.Clear();
    WriteStatistics(game);
    PurgeOldTurnFiles(game);

    if (game.IsCompleted()) {
        const std::string path = m_manager.GetRootFolder() + "gm" + NameToPathComponent(game.Name) + ".ret";
        TextFileWriter file;
        bool written = file.Open(path);
        if (written) WriteGameOver(game, file.Stream());
        written = file.Close() && written;
        const std::string gm = m_manager.GetGMAddress();
        if (!written)
            m_manager.WriteLog(game.Name, "Can't write the game-over file \"%s\".\n", PrintableName(path).c_str());
        else if (!gm.empty())
            m_manager.Messages().QueueMail(
                "The game \"" + game.Name + "\" was finished at " + std::to_string(game.Turn) + " turn.", path, gm,
                kServerMailCoding, "");
        MailStatistics(game);
    }
    RemoveIfPresent(UnfinishedTurnFile(game));
    std::error_code ec;
    const std::string held = TurnMailFolder(game);
    if (!held.empty()) std::filesystem::remove_all(held, ec);
}

namespace {
// Why the marker of an unfinished turn must not be obeyed; "" when it may.
// folder: the game's turn mail folder.
std::string MarkerRefusal(GamesManager& manager, const Game& game, const TurnMarker& marker,
                          const std::string& folder) {
    if (!marker.damage.empty()) return "damaged: " + marker.damage;
    // The older form's key is made from the turn's number, not read.
    if (!IsOwnToken(marker.token) && marker.token != "turn" + std::to_string(marker.fromTurn + 1))
        return "its token is not one the server makes";
    // The turn held back only its own copies, in the game's turn mail folder,
    // to the addresses of the game's races, its game masters and the statistics.
    std::set<std::string> own;
    auto addOwn = [&own](const std::string& list) {
        for (const std::string& a : SplitMailAddresses(list)) own.insert(Lowered(a));
    };
    for (const Race& race : game.Races) addOwn(race.address);
    addOwn(game.GMAddress);
    addOwn(manager.GetGameGMAddress(game));
    addOwn(manager.GetGMAddress());
    addOwn(manager.GetStatAddress());
    namespace fs = std::filesystem;
    for (const OutgoingMailHold::Mail& mail : marker.mails) {
        // "<turn mail folder><number>/<name>", a plain file, reached through no link.
        const fs::path file(mail.file);
        const fs::path copyFolder = file.parent_path();
        const std::string number = copyFolder.filename().string();
        const std::string name = file.filename().string();
        std::error_code ec;
        const bool ownFile =
            !folder.empty() && copyFolder.parent_path().string() + "/" == folder && !number.empty() &&
            number.find_first_not_of("0123456789") == std::string::npos && !name.empty() && name != "." &&
            name != ".." && fs::is_directory(fs::symlink_status(folder.substr(0, folder.size() - 1), ec)) &&
            fs::is_directory(fs::symlink_status(copyFolder, ec)) && fs::is_regular_file(fs::symlink_status(file, ec));
        if (!ownFile)
            return "it names the file \"" + PrintableName(mail.file) + "\", which is not one of the turn's own";
        for (const std::string& a : SplitMailAddresses(mail.addresses))
            if (!own.count(Lowered(a)))
                return "it names the address \"" + PrintableName(a) + "\", not one of the game's";
    }
    return {};
}
}  // namespace

void TurnScheduler::FinishInterruptedTurn(Game& game, GameSchedule& schedule) {
    const std::string markerPath = UnfinishedTurnFile(game);
    if (markerPath.empty() || game.DatabaseState != DbLoaded) return;
    const TurnMarker marker = ReadTurnMarker(markerPath);
    if (!marker.present) return;
    const std::string refusal = MarkerRefusal(m_manager, game, marker, TurnMailFolder(game));
    if (!refusal.empty()) {
        // Not obeyed: it could send any file to anyone, or the turn's mail
        // again under new keys. Kept for the operator, under another name.
        const std::string aside = markerPath + ".refused";
        const bool kept = Rename(markerPath, aside);
        if (!kept) RemoveIfPresent(markerPath);
        m_manager.WriteLog(game.Name,
                           "The marker \"%s\" of an unfinished turn is refused (%s): the turn's mail is not sent "
                           "from it%s.\n",
                           PrintableName(markerPath).c_str(), refusal.c_str(),
                           kept ? (", it is kept as \"" + PrintableName(aside) + "\"").c_str() : "");
        return;
    }
    if (marker.fromTurn + 1 != game.Turn) {
        // Stopped before the new turn was saved: the game is the previous
        // turn, due again, and the turn is made anew.
        RemoveIfPresent(markerPath);
        return;
    }
    m_manager.WriteLog(game.Name, "Turn %d was stopped before its reports were written: they are written now.\n",
                       game.Turn);
    // The turn's save is the last one the marker saw: a later save is the one
    // that took the turn's pending orders in.
    const bool pendingSaved = !marker.savedStamp.empty() &&
                              DatabaseStamp(m_manager.Table().GetGameDataFolder(game.Name)) != marker.savedStamp;
    // Mail queued before the stop has this turn's keys and is not queued again.
    OutgoingMailScope scope("turn\t" + game.Name + "\t" + marker.token);
    FinishTurn(game, schedule, !pendingSaved, marker.mails);
}

bool TurnScheduler::RunTurn(Game& game, GameSchedule& schedule) {
    if (game.IsCompleted() || game.IsWaitingForPlayers()) return false;
    // A corrupted game stays as it is until someone looks at its files.
    if (game.DatabaseState != DbLoaded) return false;
    if (!m_manager.TurnEngine.processTurn) {
        m_manager.WriteLog(game.Name, "No turn engine: the turn is not made.\n");
        return false;
    }
    const std::string data = m_manager.Table().GetGameDataFolder(game.Name);
    if (data.empty()) return false;
    const int32_t turn = game.Turn;
    const std::string backup = data + "gamedat." + std::to_string(turn);
    RemoveIfPresent(backup);
    // game.dtb stays in place until the new turn is saved over it: a process
    // stopped in the middle of the turn leaves the previous turn to load.
    if (!KeepBackup(data + GameSaveLoad::kDatabaseFile, backup)) {
        m_manager.WriteLog(game.Name, "Create game \"%s\" backup error.\n", game.Name.c_str());
        return false;
    }
    // The turn's mail waits for the turn's save: a turn stopped before it
    // never happened, and its mail must not go out.
    const std::string marker = UnfinishedTurnFile(game);
    RemoveIfPresent(marker);
    std::error_code ec;
    std::filesystem::remove_all(TurnMailFolder(game), ec);
    bool made = false;
    std::vector<OutgoingMailHold::Mail> held;
    {
        OutgoingMailHold hold;
        hold.folder = TurnMailFolder(game);
        made = m_manager.TurnEngine.processTurn(game, m_manager);
        held = std::move(hold.mails);
    }
    if (!made) {
        m_manager.Table().SaveGameDatabase(game, schedule);
        for (const OutgoingMailHold::Mail& mail : held)
            m_manager.Messages().QueueMail(mail.subject, mail.file, mail.addresses, mail.codePage, mail.archiver);
        std::filesystem::remove_all(TurnMailFolder(game), ec);
        return false;
    }
    schedule.turn = game.Turn;
    schedule.completed = game.IsCompleted();
    // Between the save of the new turn and the end of its mail, a marker
    // names the turn and its mail: a process stopped in between finishes the
    // turn when the game is next loaded, and mail already queued by then is
    // known by its key and not queued again.
    const std::string token = SecretHexDigits();
    std::string text = "turn\t" + std::to_string(turn) + "\ntoken\t" + token + "\n";
    for (const OutgoingMailHold::Mail& mail : held)
        text += "mail\t" + OneField(mail.subject) + "\t" + OneField(mail.file) + "\t" + OneField(mail.addresses) +
                "\t" + OneField(mail.codePage) + "\t" + OneField(mail.archiver) + "\n";
    text += MarkerCheckLine(text);
    if (!AppendToFile(marker, text, true))
        m_manager.WriteLog(game.Name, "Can't write the marker \"%s\" of the turn.\n", PrintableName(marker).c_str());
    m_manager.Table().SaveGameDatabase(game, schedule);
    const std::string saved = "saved\t" + DatabaseStamp(data) + "\n";
    AppendToFile(marker, saved + MarkerCheckLine(text + saved), false);
    OutgoingMailScope scope("turn\t" + game.Name + "\t" + token);
    FinishTurn(game, schedule, true, held);
    return true;
}

bool TurnScheduler::RollbackTurn(Game& game, GameSchedule& schedule) {
    const int32_t turn = game.Turn;
    if (turn < 1) return false;
    const std::string data = m_manager.Table().GetGameDataFolder(game.Name);
    if (data.empty()) return false;
    const std::string database = data + GameSaveLoad::kDatabaseFile;
    const std::string previous = "gamedat." + std::to_string(turn - 1);
    const std::string aside = data + "game" + std::to_string(turn) + ".bak";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(data + previous, ec)) {
        m_manager.WriteLog(game.Name, "Rollback \"%s\" error.\n", game.Name.c_str());
        return false;
    }
    // The previous turn is read before any file is touched: a backup that
    // cannot be loaded is refused, and the game stays as it was, in memory
    // and on disk.
    GameSchedule restored = schedule;
    if (!m_manager.Table().ReadDatabaseCopy(game, restored, previous)) {
        m_manager.WriteLog(game.Name, "Rollback \"%s\" error: the restored database cannot be loaded.\n",
                           game.Name.c_str());
        return false;
    }
    // The game in memory is the previous turn now. If its file cannot take
    // game.dtb's place, the current turn is loaded back from game.dtb, which
    // was not touched.
    auto undo = [&](const char* format) {
        m_manager.WriteLog(game.Name, format, game.Name.c_str());
        GameSchedule unused;
        if (!m_manager.Table().LoadGameDatabase(game, unused)) game.DatabaseState = DbCorrupted;
        return false;
    };
    // The current turn is set aside under a second name, then the previous
    // turn's file is renamed over game.dtb in one step: a stop at any moment
    // leaves a database to load (the later turn or the earlier one).
    const std::string staged = aside + ".new";
    RemoveIfPresent(staged);
    if (!KeepBackup(database, staged) || !Rename(staged, aside)) {
        RemoveIfPresent(staged);
        return undo("Rollback game \"%s\" backup error.\n");
    }
    if (!Rename(data + previous, database)) {
        RemoveIfPresent(aside);
        return undo("Rollback \"%s\" error.\n");
    }
    // A turn left unfinished by a stop is no longer the game's turn.
    RemoveIfPresent(UnfinishedTurnFile(game));
    // The time of the last turn stays: the turn undone is not made again at
    // once by the scheduler.
    schedule.turn = restored.turn;
    schedule.completed = restored.completed;
    schedule.allRacesReady = restored.allRacesReady;
    return true;
}

void TurnScheduler::WriteTurnsLogLine(const std::string& name, int32_t turn, bool completed) {
    char line[4096];
    const std::string when = CTimeText(ServerNow());
    if (completed)
        std::snprintf(line, sizeof line, "%s PLEASE ATTENTION! AFTER %d INCREDIBLE YEARS THE GAME IS OVER! %s",
                      name.c_str(), turn, when.c_str());
    else
        std::snprintf(line, sizeof line, "%s SERVER turn %d %s", name.c_str(), turn, when.c_str());
    std::string text = line;
    text = text.substr(0, text.find_first_of("\r\n"));
    m_manager.GetTurnsLog().Write(text);
}

bool TurnScheduler::MakeTurn(int32_t id, int32_t& turn) {
    turn = -1;
    if (id == 0 || !PrepareTurn(id)) return false;
    SmartPtr<GameSlot> slot = m_manager.Table().GetGameSlot(id);
    if (!slot.IsValid()) return false;
    GameSchedule copy;
    {
        CriticalSectionGuard<GameSchedule> live(&slot->schedule);
        live->allRacesReady = false;
        copy = *live;
    }
    bool made = false;
    std::string name;
    bool completed = false;
    {
        CriticalSectionGuard<Game> game(&slot->game);
        m_manager.Table().EnsureGameAttached(*game);
        for (;;) {
            made = RunTurn(*game, copy);
            m_manager.Table().SaveGameDatabase(*game, copy);
            turn = game->Turn;
            name = game->Name;
            completed = game->IsCompleted();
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

bool TurnScheduler::Rollback(int32_t id, int32_t& turn) {
    turn = -1;
    SmartPtr<GameSlot> slot = m_manager.Table().GetGameSlot(id);
    if (!slot.IsValid()) return false;
    StampAccessTime(*slot.Get());
    GameSchedule copy = slot->schedule.Get();
    bool result = false;
    {
        CriticalSectionGuard<Game> game(&slot->game);
        m_manager.Table().EnsureGameAttached(*game);
        result = RollbackTurn(*game, copy);
        // A refused roll-back leaves the game's files exactly as they were.
        if (result && game->DatabaseState == DbLoaded) m_manager.Table().SaveGameDatabase(*game, copy);
        turn = game->Turn;
    }
    CriticalSectionGuard<GameSchedule> live(&slot->schedule);
    MergeTurnState(*live, copy);
    return result;
}

bool TurnScheduler::PrepareTurn(int32_t id) {
    SmartPtr<GameSlot> slot = m_manager.Table().GetGameSlot(id);
    if (!slot.IsValid()) return false;
    SetTurnDelay(*slot.Get(), 60);
    const GameSchedule copy = slot->schedule.Get();
    CriticalSectionGuard<Game> game(&slot->game);
    m_manager.Table().EnsureGameAttached(*game);
    if (game->DatabaseState == DbLoaded) m_manager.Table().SaveGameDatabase(*game, copy);
    return true;
}

bool TurnScheduler::PrepareDueTurn(const std::string& name) {
    const int32_t id = m_manager.Table().OpenGame(name);
    return id != 0 && PrepareTurn(id);
}

uint32_t TurnScheduler::NextDueGame(std::string& name) {
    name.clear();
    const std::tm today = LocalTime(ServerNow());
    for (const HolidayRange& range : m_manager.GetHolidays())
        if (range.Contains(today.tm_mon + 1, today.tm_mday)) return kSchedulerPoll;
    std::vector<SmartPtr<GameSlot>> slots;
    {
        CriticalSectionGuard<GameTableMap<GameSlot>> table(&m_manager.Table().Slots());
        for (auto& [id, slot] : *table) slots.push_back(slot);
    }
    uint32_t best = kSchedulerPoll;
    for (SmartPtr<GameSlot>& slot : slots) {
        {
            CriticalSectionGuard<Game> game(&slot->game);
            if (game->DatabaseState == DbClosed || game->DatabaseState == DbCorrupted) continue;
        }
        CriticalSectionGuard<GameSchedule> schedule(&slot->schedule);
        const uint32_t s = static_cast<uint32_t>(schedule->SecondsToNextTurn(today.tm_wday));
        if (s < best) {
            best = s;
            name = schedule->GetGameName();
        }
    }
    return best;
}

void TurnScheduler::StampAccessTime(GameSlot& slot) {
    CriticalSectionGuard<GameSchedule> schedule(&slot.schedule);
    schedule->UpdateLastAccess();
}

void TurnScheduler::SetTurnDelay(GameSlot& slot, int32_t seconds) {
    CriticalSectionGuard<GameSchedule> schedule(&slot.schedule);
    schedule->SetLastTurnTime(seconds);
}

bool TurnScheduler::ReadyToNextTurn(int32_t id, const std::string& raceName) {
    if (raceName.empty()) return false;
    return m_manager.Table().WithAttachedGame(id, false, [&](Game& game) {
        Race* race = game.RaceAt(game.FindRaceId(raceName));
        if (!race) return false;
        race->ready = true;
        return true;
    });
}

bool TurnScheduler::AreAllRacesReadyById(int32_t id) {
    return m_manager.Table().WithGame(id, false, [](Game& game) { return game.AreAllRacesReady(); });
}

void TurnScheduler::SetSchedulingParameters(int32_t id, int weekday, const char* times, const char* period,
                                            bool instantTurn) {
    if (!times || !period || weekday < 0 || weekday > 6) return;
    SmartPtr<GameSlot> slot = m_manager.Table().GetGameSlot(id);
    if (!slot.IsValid()) return;
    StampAccessTime(*slot.Get());
    {
        CriticalSectionGuard<Game> game(&slot->game);
        m_manager.Table().EnsureGameAttached(*game);
        game->ListNotFinished = instantTurn;
    }
    CriticalSectionGuard<GameSchedule> schedule(&slot->schedule);
    schedule->SetDay(weekday, times, period);
}

void TurnScheduler::ToHold(int32_t id, const char* holdText) {
    if (!holdText) return;
    SmartPtr<GameSlot> slot = m_manager.Table().GetGameSlot(id);
    if (!slot.IsValid()) return;
    CriticalSectionGuard<GameSchedule> schedule(&slot->schedule);
    schedule->SetHoldUntil(holdText);
}

void TurnScheduler::GetSchedulingParameters(int32_t id, int weekday, std::string& times, std::string& period,
                                            std::string& hold, bool& instantTurn) {
    times.clear();
    period.clear();
    hold.clear();
    if (weekday < 0 || weekday > 6) return;
    SmartPtr<GameSlot> slot = m_manager.Table().GetGameSlot(id);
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

bool TurnScheduler::MakeFullReport(int32_t id) {
    return m_manager.Table().WithAttachedGame(id, false, [&](Game& game) {
        const std::string folder = m_manager.Table().GetGMFolder(game);
        if (folder.empty()) return false;
        char name[32];
        std::snprintf(name, sizeof name, "gmsinfo%03d.rep", game.Turn);
        TextFileWriter file;
        if (!file.Open(folder + name)) {
            m_manager.WriteLog(game.Name, "Can't create the complete report \"%s\".\n",
                               PrintableName(folder + name).c_str());
            return false;
        }
        const bool written = m_reports.WriteGMReportText(game, file.Stream());
        if (!file.Close()) {
            m_manager.WriteLog(game.Name, "Can't write the complete report \"%s\".\n",
                               PrintableName(folder + name).c_str());
            return false;
        }
        if (written && !game.GMAddress.empty())
            m_manager.Messages().QueueMail(m_manager.Messages().Subject(game, " GMs complete report"), folder + name,
                                           game.GMAddress, "ansi", "zip");
        return false;
    });
}

}  // namespace VORLAX_KERNEL
