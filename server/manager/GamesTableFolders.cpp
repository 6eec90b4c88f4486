// The server's folder tree, the games' folders and race set-up.
#include <dirent.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/CodePage.h"
#include "server/kernel/KernelRandom.h"
#include "server/kernel/KernelTables.h"
#include "server/kernel/SecureFile.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"

namespace VORLAX_KERNEL {

namespace {

// A path as log lines quote it: in code page 1251.
std::string LogPath(const std::string& path) { return WideToCodePage(CodePage::Utf8ToUtf16(path), kLogPathCodePage); }

// Cuts trailing slashes so that a path can be tested, made or given exactly one "/" again.
// "/srv/games//" becomes "/srv/games"; a lone "/" and an empty path stay as they are.
std::string WithoutSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// A folder name a race keeps: digits, letters, "_" and "-" only.
bool IsPlainFolderName(const std::string& name) { return IsValidGameName(name); }

}  // namespace

// Makes only the folders that are missing, so it can run again over an existing tree. The root
// itself is not made here: when it is absent, that is logged and all three paths come back empty.
ServerFolders GamesTable::PrepareServerFolders() {
    ServerFolders folders;
    const std::string root = WithoutSlash(m_manager.GetRootFolder());
    if (!FolderExists(root)) {
        m_manager.WriteLog("", "Root game-database directory %s is not found.\n", LogPath(root).c_str());
        return folders;
    }
    std::string* outs[] = {&folders.processed, &folders.input, &folders.output};
    const char* names[] = {"processed", "input", "output"};
    // The two arrays are matched by index and must keep the same order. Each name is appended
    // straight to the root, so the root text has to end in "/".
    for (int i = 0; i < 3; ++i) {
        *outs[i] = m_manager.GetRootFolder() + names[i];
        if (!FolderExists(*outs[i]) && !CreateFolder(*outs[i])) {
            m_manager.WriteLog("", "Create directory \"%s\" error.\n", LogPath(*outs[i]).c_str());
            return folders;
        }
    }
    return folders;
}

std::string GamesTable::GetInputFolder() const { return m_manager.GetRootFolder() + "input"; }

// An existing folder is refused, except for a game that waits for players. CreateFolder returns
// false for a folder that exists, so for a waiting game its result does not decide the outcome.
bool GamesTable::CreateGameFolder(const Game& game, const std::string& path) {
    if (m_manager.GetRootFolder().empty()) return false;
    if (!FolderExists(WithoutSlash(m_manager.GetRootFolder()))) {
        m_manager.WriteLog(game.Name, "Root game-database directory \"%s\" is not found.\n",
                           LogPath(m_manager.GetRootFolder()).c_str());
        return false;
    }
    if (path.empty()) return false;
    if (FolderExists(path) && !game.WaitingForPlayers) {
        m_manager.WriteLog(game.Name, "This game is already exist.\n");
        return false;
    }
    if (CreateFolder(WithoutSlash(path)) || game.WaitingForPlayers) return true;
    m_manager.WriteLog(game.Name, "Can't create directory \"%s\".\n", LogPath(path).c_str());
    return false;
}

// Stops at the first error and leaves the subfolders made before it in place. For a waiting game
// neither an existing folder nor a failed creation stops the loop, so the call can be repeated.
bool GamesTable::CreateGameSubfolders(const Game& game, const std::string& path) {
    if (m_manager.GetRootFolder().empty() || path.empty()) return false;
    struct Sub {
        const char* name;
        const char* error;
    };
    // Each error text is passed to WriteLog as the format with the folder as its one argument, so
    // a new row needs exactly one "%s". "-" is the same name that GetGMFolder appends.
    static const Sub kSubs[] = {
        {"treaties", "Creation of treaties directory %s was failed.\n"},
        {"pending", "Creation of pending orders directory %s was failed.\n"},
        {"statistics", "Creation of statistics directory %s was failed.\n"},
        {"-", "Creation of walls directory %s was failed.\n"},
        {"data", "Creation of data directory %s was failed.\n"},
    };
    const std::string base = WithoutSlash(path) + "/";
    for (const Sub& sub : kSubs) {
        const std::string folder = base + sub.name;
        if (FolderExists(folder) && !game.WaitingForPlayers) {
            m_manager.WriteLog(game.Name, "Directory %s is already exist.\n", LogPath(folder).c_str());
            return false;
        }
        if (!CreateFolder(folder) && !game.WaitingForPlayers) {
            m_manager.WriteLog(game.Name, sub.error, LogPath(folder).c_str());
            return false;
        }
    }
    return true;
}

// The answer holds only for the moment of the call, as no lock is kept; RegisterNewGame looks at
// the name again under its locks. Without a root, or with an empty game path, the name counts as
// not free.
bool GamesTable::IsGameNameFree(const std::string& name) const {
    if (m_manager.GetRootFolder().empty()) return false;
    const std::string folder = GetGameRootFolder(name);
    return !folder.empty() && !FolderExists(WithoutSlash(folder));
}

// Appends to the list and keeps what it already holds, so several folders can be gathered by
// repeated calls. A folder that cannot be opened adds nothing.
void GamesTable::ListMessageFiles(const std::string& folder, std::vector<std::string>& list) {
    DIR* dir = ::opendir(WithoutSlash(folder).c_str());
    if (!dir) return;
    std::vector<std::string> found;
    const std::string base = WithoutSlash(folder) + "/";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // The extension runs from the first dot, so "a.b.prv" has the extension ".b.prv" and is
        // passed over.
        const size_t dot = name.find('.');
        if (dot == std::string::npos) continue;
        const std::string extension = AsciiLower(name.substr(dot));
        if (extension != ".prv" && extension != ".hyp" && extension != ".wal" && extension != ".inv" &&
            extension != ".irp")
            continue;
        struct stat st {};
        if (::stat((base + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        found.push_back(name);
    }
    ::closedir(dir);
    // readdir gives names in no fixed order. Only this folder's names are sorted; entries from
    // earlier calls keep their places.
    std::sort(found.begin(), found.end());
    list.insert(list.end(), found.begin(), found.end());
}

// The check comes before the path is built, so an idText such as "../x" gives "" instead of a path
// outside the game's folder. A good path ends in "/".
std::string GamesTable::GetRaceFolder(const Game& game, const Race& race) const {
    const std::string root = GetGameRootFolder(game.Name);
    if (root.empty() || !IsPlainFolderName(race.idText)) return "";
    return root + NameToPathComponent(race.idText) + "/";
}

std::string GamesTable::GetGMFolder(const Game& game) const {
    const std::string root = GetGameRootFolder(game.Name);
    return root.empty() ? root : root + "-/";
}

// Prepares one race of a new game and returns false when its folder cannot be newly made. The
// automated player's name is settled before its password, because the password contains the name.
// Unlike a waiting game's folder, a race folder that already exists is an error.
bool SetUpRace::operator()(Race& race) {
    race.AttachToGame(&m_game);
    // A negative race count becomes 0 here; cast directly to size_t it would turn into a huge size
    // for the resizes below.
    const size_t n = static_cast<size_t>(std::max(m_races, 0));
    race.relations.resize(n, 0);
    race.previousRelations.resize(n, 0);
    race.engagedBy.resize(n, 0);
    if (race.isBot) {
        // Names are public: a draw of 10000 numbers keyed by the race number.
        for (int attempt = 0; race.name.empty() && attempt < 100000; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "AI%04d%d", RandomInt(10000), race.number);
            // insert reports false for a name already in the set, and the loop then draws again. A
            // draw of 42 for race 7 gives "AI00427".
            if (m_usedNames.insert(name).second) race.name = name;
        }
        // The password is the automated player's only key: drawn from the system's secrets.
        race.password = race.name + "_PASS" + SecretHexDigits();
    }
    if (m_flames) race.flameLimit = 2;
    const std::string folder = m_manager.Table().GetRaceFolder(m_game, race);
    if (folder.empty()) return false;
    const std::string path = WithoutSlash(folder);
    if (FolderExists(path)) {
        m_manager.WriteLog(m_game.Name, "Directory %s already exist.\n", LogPath(path).c_str());
        return false;
    }
    if (!CreateFolder(path)) {
        m_manager.WriteLog(m_game.Name, "Create race directory %s error.\n", LogPath(path).c_str());
        return false;
    }
    if (m_terraforming) race.sciences.emplace_back(std::string(TerraFormingName), 1.0, 0.0, 0.0, 0.0);
    return true;
}

// Returns the new game's id, or 0 when the name is already registered; WithMailGame likewise reads
// 0 as no such game. The schedule's lock is released before the two map locks are taken, so it is
// not held together with them.
int32_t GamesTable::RegisterNewGame(const std::string& name, SmartPtr<GameSlot>& slot, const GameSchedule& schedule) {
    {
        CriticalSectionGuard<GameSchedule> live(&slot->schedule);
        *live = schedule;
    }
    // Both locks stay held to the end, so the id and the slot appear together. Code that needs
    // both maps must lock the ids first as well, or two threads could wait for each other.
    CriticalSectionGuard<GameIdMap> ids(&m_gameIds);
    CriticalSectionGuard<GameTableMap<GameSlot>> table(&m_gameTable);
    // Two requests of one name can pass the first look; only one game may have it.
    if (ids->count(name)) return 0;
    const int32_t id = ++m_nextGameId;
    (*ids)[name] = id;
    (*table)[id] = slot;
    return id;
}

}  // namespace VORLAX_KERNEL
