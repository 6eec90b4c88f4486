#include "server/kernel/GameSaveLoad.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "server/kernel/Game.h"
#include "server/kernel/GameDatabase.h"
#include "server/kernel/KernelText.h"
#include "server/kernel/MaskedGameFile.h"
#include "server/kernel/SecureFile.h"

namespace VORLAX_KERNEL {

namespace {

constexpr int kNameCodePage = 866;
// A save buffer larger than this is not kept for the thread's next save.
constexpr size_t kMaxKeptBuffer = size_t(256) << 20;

std::string ErrnoText(int error) { return std::strerror(error); }

// Writes the whole file and syncs it; the reason on failure.
bool WriteFileSynced(const std::string& path, const std::vector<uint8_t>& bytes, std::string& reason) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        reason = "Can't create \"" + path + "\": " + ErrnoText(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            reason = "Can't write \"" + path + "\": " + ErrnoText(n < 0 ? errno : EIO);
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        reason = "Can't sync \"" + path + "\": " + ErrnoText(errno);
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        reason = "Can't close \"" + path + "\": " + ErrnoText(errno);
        return false;
    }
    return true;
}

// Makes a rename or removal in the folder durable.
bool SyncFolder(const std::string& folder, std::string& reason) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        reason = "Can't open the folder \"" + folder + "\": " + ErrnoText(errno);
        return false;
    }
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync a folder
    if (!ok) reason = "Can't sync the folder \"" + folder + "\": " + ErrnoText(errno);
    ::close(fd);
    return ok;
}

enum class ReadResult { Missing, Read };

// The whole file; Missing only when it does not exist. Any other failure to
// open or read it raises: a database that is there but cannot be read must
// not be passed over for an older one.
ReadResult ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        throw std::runtime_error("Can't open \"" + path + "\": " + ErrnoText(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        throw std::runtime_error("Can't read \"" + path + "\": " + ErrnoText(e));
    }
    // Straight into the buffer; a file that grows while it is read is read to its end.
    size_t got = 0;
    bytes.resize(st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0);
    for (;;) {
        if (got == bytes.size()) bytes.resize(got + (1 << 16));
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            throw std::runtime_error("Can't read \"" + path + "\": " + ErrnoText(e));
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    ::close(fd);
    return ReadResult::Read;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A game to read into: fresh, except for what a file of an older format does
// not hold, which keeps the value the game had.
void PrepareScratch(Game& scratch, const Game& game) {
    scratch.Manager = game.Manager;
    scratch.Name = game.Name;
    scratch.Conditions = game.Conditions;
    scratch.Counters = game.Counters;
    scratch.PreActions = game.PreActions;
    scratch.Actions = game.Actions;
    scratch.ScenarioMessages = game.ScenarioMessages;
    scratch.ElectionShare1 = game.ElectionShare1;
    scratch.ElectionShare2 = game.ElectionShare2;
    scratch.TurnLocations = game.TurnLocations;
    scratch.FinishByScenario = game.FinishByScenario;
}

// Takes over every stored member of a game read in full.
void TakeOver(Game& game, Game& from) {
    game.FormatVersion = from.FormatVersion;
    game.ExtraValue = from.ExtraValue;
    game.RulesVersion = from.RulesVersion;
    game.Name = std::move(from.Name);
    game.Options = std::move(from.Options);
    game.Completed = from.Completed;
    game.ListNotFinished = from.ListNotFinished;
    game.WaitingForPlayers = from.WaitingForPlayers;
    game.RequiredPlayers = from.RequiredPlayers;
    game.PlanetCount = from.PlanetCount;
    game.JoinedPlayers = std::move(from.JoinedPlayers);
    game.PresetPlayers = std::move(from.PresetPlayers);
    game.EarlyTurnMade = from.EarlyTurnMade;
    game.WallMessageCount = from.WallMessageCount;
    game.GMPassword = std::move(from.GMPassword);
    game.GMAddress = std::move(from.GMAddress);
    game.StatisticsTurns = std::move(from.StatisticsTurns);
    game.Teams = std::move(from.Teams);
    game.Anonymizer = from.Anonymizer;
    game.Treaties = std::move(from.Treaties);
    game.AddrDisabled = from.AddrDisabled;
    game.TempPasswords = std::move(from.TempPasswords);
    game.GameType = from.GameType;
    game.FavourableEvent = from.FavourableEvent;
    game.UnfavourableEvent = from.UnfavourableEvent;
    game.Size = from.Size;
    game.Turn = from.Turn;
    game.Planets = std::move(from.Planets);
    game.Races = std::move(from.Races);
    game.Conditions = std::move(from.Conditions);
    game.Counters = std::move(from.Counters);
    game.PreActions = std::move(from.PreActions);
    game.Actions = std::move(from.Actions);
    game.ScenarioMessages = std::move(from.ScenarioMessages);
    game.ElectionShare1 = from.ElectionShare1;
    game.ElectionShare2 = from.ElectionShare2;
    game.TurnLocations = std::move(from.TurnLocations);
    game.FinishByScenario = from.FinishByScenario;
    for (Planet& p : game.Planets) p.SetParent(&game);
    for (Race& r : game.Races) r.AttachToGame(&game);
}

// A complete, consistent game read from a stream file into the scratch game;
// false when the file is missing or its reader refuses it.
bool ReadStreamFile(const std::string& path, Game& scratch, SGameScheduleRecord& schedule) {
    // Like the save buffer, the read buffer of a large game is kept for the thread's next load.
    thread_local std::vector<uint8_t> t_bytes;
    struct Trim {
        ~Trim() {
            if (t_bytes.capacity() > kMaxKeptBuffer) t_bytes = {};
        }
    } trim;
    if (ReadWholeFile(path, t_bytes) == ReadResult::Missing) return false;
    GameDbReader in(t_bytes);
    return GameDatabase::ReadGameStream(in, scratch, schedule);
}

}  // namespace

GameSaveLoad::GameSaveLoad(std::string rootFolder, LogSink log) : m_root(std::move(rootFolder)), m_log(std::move(log)) {
    if (!m_root.empty() && m_root.back() != '/') m_root += '/';
}

std::string GameSaveLoad::DataFolder(const std::string& gameName) const {
    std::string folder = CodePage::Utf16ToUtf8(CodePageToWide(gameName, kNameCodePage));
    if (folder.empty() || folder == "." || folder == ".." ||
        folder.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return {};
    return m_root + folder + "/data/";
}

void GameSaveLoad::Log(const Game& game, const std::string& line) const {
    if (m_log) m_log(game.Name, line);
}

bool GameSaveLoad::SaveGameDatabase(Game& game, const SGameScheduleRecord& schedule) {
    if (game.DatabaseState != DbLoaded) {
        Log(game, "! Attention! Can't save packed or closed game.\n");
        return true;
    }
    std::string reason;
    try {
        const std::string folder = DataFolder(game.Name);
        if (folder.empty()) {
            reason = "The game name \"" + game.Name + "\" cannot name a folder.";
        } else {
            // The bytes of the previous save on this thread are written over: the pages of a
            // large game's buffer are touched once per thread, not again on every save.
            thread_local std::vector<uint8_t> t_buffer;
            GameDbWriter out(std::move(t_buffer));
            struct KeepBuffer {
                GameDbWriter& out;
                ~KeepBuffer() {
                    t_buffer = out.TakeBytes();
                    if (t_buffer.capacity() > kMaxKeptBuffer) t_buffer = {};
                }
            } keep{out};
            const std::string newPath = folder + kNewFile;
            const std::string dtbPath = folder + kDatabaseFile;
            const std::string datPath = folder + kLegacyFile;
            if (!GameDatabase::WriteGameStream(out, game, schedule)) {
                reason = "The game could not be written.";
            } else if (WriteFileSynced(newPath, out.Bytes(), reason)) {
                if (::rename(newPath.c_str(), dtbPath.c_str()) != 0)
                    reason = "Can't rename \"" + newPath + "\": " + ErrnoText(errno);
                else if (SyncFolder(folder, reason) && ::unlink(datPath.c_str()) != 0 && errno != ENOENT)
                    reason = "Can't remove \"" + datPath + "\": " + ErrnoText(errno);
            }
        }
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (reason.empty()) return true;
    Log(game, "! " + reason + "\n");
    Log(game, "! Attention! Can't save database.\n");
    return false;
}

bool GameSaveLoad::LoadGameDatabase(Game& game, SGameScheduleRecord& schedule) {
    const std::string folder = DataFolder(game.Name);
    if (folder.empty()) {
        Log(game, "! The game name \"" + game.Name + "\" cannot name a folder.\n");
        return false;
    }
    auto accept = [&](Game& scratch, SGameScheduleRecord& record) {
        TakeOver(game, scratch);
        schedule = std::move(record);
        game.DatabaseState = DbLoaded;
        return true;
    };
    try {
        {
            Game scratch;
            PrepareScratch(scratch, game);
            SGameScheduleRecord record = schedule;
            const std::string dtbPath = folder + kDatabaseFile;
            if (ReadStreamFile(dtbPath, scratch, record)) return accept(scratch, record);
            if (!FileExists(dtbPath)) {
                // A save stopped before its rename leaves game.new beside no
                // game.dtb only when it was the game's first; a complete one is newer
                // than any game.dat.
                Game fromNew;
                PrepareScratch(fromNew, game);
                SGameScheduleRecord newRecord = schedule;
                bool complete = false;
                try {
                    complete = ReadStreamFile(folder + kNewFile, fromNew, newRecord);
                } catch (const std::exception&) {
                    complete = false;  // a partial game.new is what a stopped save leaves
                }
                if (complete) return accept(fromNew, newRecord);
            }
        }
        CSecureFile file;
        if (!file.OpenNarrow(folder + kLegacyFile, "rb")) {
            std::string shown = WideToCodePage(CodePage::Utf8ToUtf16(folder), kNameCodePage);
            Log(game, "! Can't open file \"" + shown + "game.dat\"\n");
            return false;
        }
        Game scratch;
        PrepareScratch(scratch, game);
        SGameScheduleRecord record = schedule;
        if (MaskedGameFile::ReadGameFile(file, scratch, record)) return accept(scratch, record);
        // A refused game.dat is damaged: the game must not go on, nor be saved over it.
    } catch (const std::exception& e) {
        Log(game, std::string("! ") + e.what() + "\n");
    }
    Log(game, "! Attention! The database is corrupted.\n");
    game.DatabaseState = DbCorrupted;
    return false;
}

void GameSaveLoad::EnsureGameLoaded(Game& game) {
    if (game.DatabaseState == DbClosed || game.DatabaseState == DbCorrupted) return;
    if (game.DatabaseState == DbDetached) {
        SGameScheduleRecord schedule;
        if (!LoadGameDatabase(game, schedule)) {
            game.DatabaseState = DbCorrupted;
            Log(game, "! The games database was corrupted and it was detached from the engine.\n");
            return;
        }
        game.DatabaseState = DbLoaded;
    }
    if (game.DatabaseState != DbLoaded) Log(game, "! The games database is corrupted.\n");
}

}  // namespace VORLAX_KERNEL
