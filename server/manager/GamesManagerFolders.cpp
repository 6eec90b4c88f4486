// The server's folder tree, race set-up and the helpers every message writer shares.
#include <dirent.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/CodePage.h"
#include "server/kernel/KernelRandom.h"
#include "server/kernel/SecureFile.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"

namespace VORLAX_KERNEL {

namespace {

// A path as log lines quote it: in code page 1251.
std::string LogPath(const std::string& path) { return WideToCodePage(CodePage::Utf8ToUtf16(path), kLogPathCodePage); }

// The size test keeps "/" itself whole, where stripping it would leave an empty path.
std::string WithoutSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// A folder name a race keeps: digits, letters, "_" and "-" only.
bool IsPlainFolderName(const std::string& name) { return IsValidGameName(name); }

// 64 bits from the system's generator of secrets, as 16 hex digits.
std::string SecretDigits() {
    uint64_t value = 0;
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked, so the loop goes on behind those already
    // there, and a call that brings none is repeated.
    while (got < sizeof value) {
        const ssize_t n = ::getrandom(reinterpret_cast<char*>(&value) + got, sizeof value - got, 0);
        if (n > 0) got += static_cast<size_t>(n);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

ServerFolders GamesManager::PrepareServerFolders() {
    ServerFolders folders;
    const std::string root = WithoutSlash(m_root);
    if (!FolderExists(root)) {
        WriteLog("", "Root game-database directory %s is not found.\n", LogPath(root).c_str());
        return folders;
    }
    // A folder is created only if it is not there yet, so a second start passes. The path is
    // stored before the attempt: when "input" cannot be made, processed and input are filled in
    // and output keeps its default.
    std::string* outs[] = {&folders.processed, &folders.input, &folders.output};
    const char* names[] = {"processed", "input", "output"};
    for (int i = 0; i < 3; ++i) {
        *outs[i] = m_root + names[i];
        if (!FolderExists(*outs[i]) && !CreateFolder(*outs[i])) {
            WriteLog("", "Create directory \"%s\" error.\n", LogPath(*outs[i]).c_str());
            return folders;
        }
    }
    return folders;
}

std::string GamesManager::GetInputFolder() const { return m_root + "input"; }

bool GamesManager::CreateGameFolder(const Game& game, const std::string& path) {
    if (m_root.empty()) return false;
    if (!FolderExists(WithoutSlash(m_root))) {
        WriteLog(game.Name, "Root game-database directory \"%s\" is not found.\n", LogPath(m_root).c_str());
        return false;
    }
    if (path.empty()) return false;
    // A game waiting for players may have had its folder made earlier, so neither an existing
    // folder nor a failed creation stops it; for other games an existing folder means the name is
    // taken.
    if (FolderExists(path) && !game.WaitingForPlayers) {
        WriteLog(game.Name, "This game is already exist.\n");
        return false;
    }
    if (CreateFolder(WithoutSlash(path)) || game.WaitingForPlayers) return true;
    WriteLog(game.Name, "Can't create directory \"%s\".\n", LogPath(path).c_str());
    return false;
}

bool GamesManager::CreateGameSubfolders(const Game& game, const std::string& path) {
    if (m_root.empty() || path.empty()) return false;
    struct Sub {
        const char* name;
        const char* error;
    };
    // Each error text is used as a format with the folder path as its one argument, so a new entry
    // needs exactly one %s. The "-" folder is the one GetGMFolder names.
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
            WriteLog(game.Name, "Directory %s is already exist.\n", LogPath(folder).c_str());
            return false;
        }
        if (!CreateFolder(folder) && !game.WaitingForPlayers) {
            WriteLog(game.Name, sub.error, LogPath(folder).c_str());
            return false;
        }
    }
    return true;
}

bool GamesManager::IsGameNameFree(const std::string& name) const {
    if (m_root.empty()) return false;
    // Only the disk is asked, not the index of games. A name for which GetGameRootFolder gives no
    // folder counts as not free.
    const std::string folder = GetGameRootFolder(name);
    return !folder.empty() && !FolderExists(WithoutSlash(folder));
}

void GamesManager::ListMessageFiles(const std::string& folder, std::vector<std::string>& list) {
    DIR* dir = ::opendir(WithoutSlash(folder).c_str());
    if (!dir) return;
    std::vector<std::string> found;
    const std::string base = WithoutSlash(folder) + "/";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // The extension starts at the first dot, so "a.b.prv" counts as ".b.prv" and is passed
        // over. The kinds accepted here must match IsMessageExtension, as OpenMessageFile applies
        // both tests.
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
    // readdir gives no fixed order, so the names are sorted; those already in list keep their
    // place in front.
    std::sort(found.begin(), found.end());
    list.insert(list.end(), found.begin(), found.end());
}

std::string GamesManager::GetRaceFolder(const Game& game, const Race& race) const {
    const std::string root = GetGameRootFolder(game.Name);
    // An empty result means no usable folder and has to be tested before a file name is added, or
    // the name alone would be opened relative to the working directory.
    if (root.empty() || !IsPlainFolderName(race.idText)) return "";
    return root + NameToPathComponent(race.idText) + "/";
}

std::string GamesManager::GetGMFolder(const Game& game) const {
    const std::string root = GetGameRootFolder(game.Name);
    return root.empty() ? root : root + "-/";
}

bool SetUpRace::operator()(Race& race) {
    race.AttachToGame(&m_game);
    const size_t n = static_cast<size_t>(std::max(m_races, 0));
    race.relations.resize(n, 0);
    race.previousRelations.resize(n, 0);
    race.engagedBy.resize(n, 0);
    // An automated race keeps a name it already has but still gets a new password. Draw 42 for
    // race 3 gives "AI00423". The name is settled first because the password is built from it, and
    // one SetUpRace object has to serve the whole game, as m_usedNames spans the calls.
    if (race.isBot) {
        // Names are public: a draw of 10000 numbers keyed by the race number.
        for (int attempt = 0; race.name.empty() && attempt < 100000; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "AI%04d%d", RandomInt(10000), race.number);
            if (m_usedNames.insert(name).second) race.name = name;
        }
        // The password is the automated player's only key: drawn from the system's secrets.
        race.password = race.name + "_PASS" + SecretDigits();
    }
    if (m_flames) race.flameLimit = 2;
    const std::string folder = m_manager.GetRaceFolder(m_game, race);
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
    // The science is added last, so a race whose folder was refused returns false without it,
    // while its relations, name and password are already set.
    if (m_terraforming) race.sciences.emplace_back("_TerraForming", 1.0, 0.0, 0.0, 0.0);
    return true;
}

std::string GamesManager::Subject(const Game& game, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string rest(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(rest.data(), rest.size() + 1, format, args);
    va_end(args);
    // Nothing is put between "}" and the text, so the format brings its own space: with tag S1,
    // game Alpha and " turn %d" for 7 the subject is "[S1] {Alpha} turn 7".
    return "[" + ServerTag + "] {" + game.Name + "}" + rest;
}

// A size equal to the limit still goes out plain; only a larger one returns the race's archiver.
std::string GamesManager::ArchiverForSize(const Race& race, uint64_t size) {
    return size > kPlainMailLimit ? race.pack : std::string();
}

bool GamesManager::QueueMail(const std::string& subject, const std::string& file, const std::string& addresses,
                             const std::string& codePage, const std::string& archiver) {
    if (!MailQueue) {
        WriteLog("", "No mail queue: \"%s\" is not mailed.\n", LogPath(file).c_str());
        return false;
    }
    // While a hold is active nothing reaches the queue. The mail is checked now, so that a refusal
    // still reaches the caller, and its file is copied, as the original may have changed by the
    // time the mail leaves. True here means kept, not queued.
    if (OutgoingMailHold* hold = OutgoingMailHold::Active()) {
        const std::string refusal = CheckOutgoingMail(file, addresses, codePage);
        if (!refusal.empty()) {
            // The refusal is passed as an argument, since a % inside it would otherwise be read as
            // a format.
            WriteLog("", "%s", refusal.c_str());
            return false;
        }
        // The count of held mails names the folder, so two mails with the same file name do not
        // collide. A failed copy adds no mail and its number is used again, which is why
        // overwriting is allowed.
        const std::string folder = hold->folder + std::to_string(hold->mails.size());
        const std::string copy = folder + "/" + std::filesystem::path(file).filename().string();
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (!std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, ec)) {
            WriteLog("", "Can't keep \"%s\" for mailing after the turn.\n", LogPath(file).c_str());
            return false;
        }
        hold->mails.push_back({subject, copy, addresses, codePage, archiver});
        return true;
    }
    const std::string key = OutgoingMailScope::NextKey(subject, addresses);
    if (!key.empty()) return MailQueue->QueueOutgoingMailOnce(key, subject, file, addresses, codePage, archiver);
    return MailQueue->QueueOutgoingMail(subject, file, addresses, codePage, archiver);
}

void GamesManager::CopyMailBody(CSecureFile& mail, std::ostream& out) {
    // When reading a line throws, what was copied before it stays in out and the note follows. A
    // line that begins with "#end" stops the copy and is itself not copied.
    try {
        while (mail.IsOpen() && !mail.IsEof()) {
            std::string line = mail.ReadLine();
            if (line.compare(0, 4, "#end") == 0) break;
            out << line << '\n';
        }
    } catch (const std::exception&) {
        out << "[the rest of the message was too long to copy]\n";
    }
}

}  // namespace VORLAX_KERNEL
