#include "server/kernel/GameSaveLoad.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Memory.h"
#include "platform/SafeSave.h"
#include "server/kernel/Game.h"
#include "server/kernel/GameDatabase.h"
#include "server/kernel/KernelText.h"
#include "server/kernel/MaskedGameFile.h"
#include "server/kernel/SecureFile.h"

namespace VORLAX_KERNEL {

namespace {

constexpr int kNameCodePage = 866;

std::string ErrnoText(int error) { return std::strerror(error); }

// The stream goes to game.new through a buffer of this size.
constexpr size_t kSaveChunk = size_t(1) << 20;
// Heap readied for a load, in tenths per byte of the file: the objects take
// about 2.3 times the room their stored form takes, and every byte readied
// beyond what they take is one the system clears for nothing.
constexpr size_t kHeapTenthsPerFileByte = 25;
// The database file is read through a window of this size.
constexpr size_t kReadWindow = size_t(256) << 10;

// The database file as it stands, compared with the stream a save makes as
// the stream is made: a save that would write the same bytes again writes
// nothing. A turn saves its game several times over (before the turn, after
// it, after its pending orders, after its reports), most often unchanged, and
// each save that writes is a sync of megabytes to the disk and a rename.
class SameAsFile {
public:
    explicit SameAsFile(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat st {};
        if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode))
            m_size = size_t(st.st_size);
        else
            m_same = false;
    }
    ~SameAsFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    SameAsFile(const SameAsFile&) = delete;
    SameAsFile& operator=(const SameAsFile&) = delete;

    // Whether the file's bytes so far are these, and all the stream's until now were.
    bool Next(const uint8_t* data, size_t size) {
        if (!m_same) return false;
        if (size > m_size - std::min(m_at, m_size) || !ReadAt(m_at, size) ||
            std::memcmp(m_read.data(), data, size) != 0)
            return m_same = false;
        m_at += size;
        return true;
    }
    // Whether the stream ended where the file ends, every byte the same.
    bool Whole() const { return m_same && m_at == m_size; }
    // The file's first bytes (those found the same) to the writer.
    bool CopyCompared(SafeSave::CWriter& file) {
        for (size_t at = 0; at < m_at;) {
            const size_t n = std::min(kSaveChunk, m_at - at);
            if (!ReadAt(at, n) || !file.Write(m_read.data(), n)) return false;
            at += n;
        }
        return true;
    }

private:
    bool ReadAt(size_t at, size_t size) {
        m_read.resize(size);
        for (size_t done = 0; done < size;) {
            const ssize_t n = ::pread(m_fd, m_read.data() + done, size - done, off_t(at + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }

    int m_fd;
    size_t m_size = 0;
    size_t m_at = 0;
    bool m_same = true;
    std::vector<uint8_t> m_read;
};

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A game to read into: fresh, except for what the database does not hold -
// the game's life in this process, and what a file of an older format lacks -
// which keeps the value the game had.
void PrepareScratch(Game& scratch, Game& game) {
    scratch.Manager = game.Manager;
    scratch.Name = game.Name;
    scratch.DatabaseState = game.DatabaseState;
    scratch.CreationText = game.CreationText;
    scratch.Random = game.Random;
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

// The game read in full replaces the game as a whole, so that no stored
// member can be left behind; what lives only in memory came along through
// PrepareScratch, except the turn's own lists, which stay.
void TakeOver(Game& game, Game& from) {
    from.Explosions = std::move(game.Explosions);
    from.TurnLog = std::move(game.TurnLog);
    game = std::move(from);
    for (Planet& p : game.Planets) p.SetParent(&game);
    for (Race& r : game.Races) r.AttachToGame(&game);
}

// A data folder as the log shows it (the game's name in its code page).
std::string ShownPath(const std::string& folder) {
    return WideToCodePage(CodePage::Utf8ToUtf16(folder), kNameCodePage);
}

// A complete, consistent game read from a stream file into the scratch game;
// false when the file is missing or its reader refuses it.
bool ReadStreamFile(const std::string& path, Game& scratch, SGameScheduleRecord& schedule) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return false;
        throw std::runtime_error("Can't open \"" + path + "\": " + ErrnoText(errno));
    }
    struct CloseFile {
        int fd;
        ~CloseFile() { ::close(fd); }
    } closeFile{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw std::runtime_error("Can't read \"" + path + "\": " + ErrnoText(errno));
    if (!S_ISREG(st.st_mode)) throw std::runtime_error("Can't read \"" + path + "\": not a file");
    const size_t size = size_t(st.st_size);
    Memory::WarmHeap(size / 10 * kHeapTenthsPerFileByte);
    // The file is read a window at a time: the whole of it in memory would be
    // megabytes of fresh pages, each costing a fault and a first touch.
    off_t at = 0;
    GameDbReader in(
        [&](uint8_t* into, size_t room) {
            for (;;) {
                const ssize_t n = ::pread(fd, into, room, at);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) throw std::runtime_error("Can't read \"" + path + "\": " + ErrnoText(errno));
                at += n;
                return size_t(n);
            }
        },
        size, kReadWindow);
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
            const std::string newPath = folder + kNewFile;
            const std::string dtbPath = folder + kDatabaseFile;
            const std::string datPath = folder + kLegacyFile;
            // The stream goes to game.new as it is made, through a small buffer the
            // thread keeps: a large game's bytes are never all in memory at once.
            thread_local std::vector<uint8_t> t_buffer;
            GameDbWriter out(std::move(t_buffer));
            struct KeepBuffer {
                GameDbWriter& out;
                ~KeepBuffer() { t_buffer = out.TakeBytes(); }
            } keep{out};
            SafeSave::CWriter file;
            // game.new is made once the stream parts from the file as it stands.
            SameAsFile before(dtbPath);
            bool opened = false;
            auto open = [&] {
                // The database holds the races' passwords: only its owner reads it.
                opened = file.Open(dtbPath, newPath, SafeSave::kPrivateMode) && before.CopyCompared(file);
                return opened;
            };
            out.SetSink(
                [&](const uint8_t* data, size_t size) {
                    if (!opened && before.Next(data, size)) return true;
                    return (opened || open()) && file.Write(data, size);
                },
                kSaveChunk);
            if (!GameDatabase::WriteGameStream(out, game, schedule)) {
                reason = "The game could not be written.";
            } else if (!out.Flush()) {
                reason = file.Error().empty() ? "Can't read \"" + dtbPath + "\"." : file.Error();
            } else if (!opened && before.Whole()) {
                // The same bytes are on the disk: a save made them so before.
                // Its folder is synced again for a rename made without one
                // (a turn rolled back puts the previous turn's file in place).
                SafeSave::SyncFolder(folder, reason);
            } else if ((!opened && !open()) || !file.Commit()) {
                reason = file.Error().empty() ? "Can't read \"" + dtbPath + "\"." : file.Error();
            }
            if (reason.empty() && ::unlink(datPath.c_str()) != 0 && errno != ENOENT)
                reason = "Can't remove \"" + datPath + "\": " + ErrnoText(errno);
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
    // A database that is there but cannot be read is damaged: whatever else
    // is tried, the log names it (not the older file that is missing).
    const std::string dtbPath = folder + kDatabaseFile;
    const bool dtbThere = FileExists(dtbPath);
    auto damaged = [&](const std::string& why) {
        Log(game, "! The game's database \"" + ShownPath(folder) + kDatabaseFile + "\" is damaged (" + why +
                      "): the game cannot be loaded.\n");
    };
    try {
        {
            Game scratch;
            PrepareScratch(scratch, game);
            SGameScheduleRecord record = schedule;
            if (ReadStreamFile(dtbPath, scratch, record)) return accept(scratch, record);
            if (!dtbThere) {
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
            if (dtbThere) {
                damaged("its data does not hold together");
                return false;
            }
            Log(game, "! Can't open file \"" + ShownPath(folder) + "game.dat\"\n");
            return false;
        }
        Game scratch;
        PrepareScratch(scratch, game);
        SGameScheduleRecord record = schedule;
        if (MaskedGameFile::ReadGameFile(file, scratch, record)) return accept(scratch, record);
        // A refused game.dat is damaged: the game must not go on, nor be saved over it.
    } catch (const std::exception& e) {
        Log(game, std::string("! ") + e.what() + "\n");
        if (dtbThere) damaged(e.what());
    }
    Log(game, "! Attention! The database is corrupted.\n");
    game.DatabaseState = DbCorrupted;
    return false;
}

bool GameSaveLoad::ReadDatabaseCopy(Game& game, SGameScheduleRecord& schedule, const std::string& fileName) {
    const std::string folder = DataFolder(game.Name);
    if (folder.empty() || fileName.empty() || fileName.find('/') != std::string::npos) return false;
    std::string why = "its data cannot be read";
    try {
        Game scratch;
        PrepareScratch(scratch, game);
        SGameScheduleRecord record = schedule;
        if (ReadStreamFile(folder + fileName, scratch, record)) {
            TakeOver(game, scratch);
            schedule = std::move(record);
            game.DatabaseState = DbLoaded;
            return true;
        }
        if (!FileExists(folder + fileName)) why = "it is missing";
    } catch (const std::exception& e) {
        why = e.what();
    }
    Log(game, "! The game's database \"" + ShownPath(folder) + fileName + "\" cannot be loaded (" + why + ").\n");
    return false;
}

void GameSaveLoad::EnsureGameLoaded(Game& game) {
    if (game.DatabaseState == DbClosed || game.DatabaseState == DbCorrupted) return;
    if (game.DatabaseState == DbDetached) {
        // The game comes back under the name it is known by, whatever name its file holds.
        const std::string name = game.Name;
        SGameScheduleRecord schedule;
        const bool loaded = LoadGameDatabase(game, schedule);
        game.Name = name;
        if (!loaded) {
            game.DatabaseState = DbCorrupted;
            Log(game, "! The games database was corrupted and it was detached from the engine.\n");
            return;
        }
        game.DatabaseState = DbLoaded;
    }
    if (game.DatabaseState != DbLoaded) Log(game, "! The games database is corrupted.\n");
}

}  // namespace VORLAX_KERNEL
