// The making of a new game as one step for a stop: while a game is made its
// mail is held and a marker beside its folder says so. A stop before the save
// leaves a half-made folder that the next start removes (the request that
// asked for the game, handed over again, makes it anew with mail of its own);
// a stop after the save leaves the held mail in the marker, queued at the next
// start under the same keys, so each letter goes out once and carries the
// passwords of the game that exists. The start of a game that waited for its
// players is marked the same way: cut short before its save, the game waits
// again without what the start added to its folder; after it, its mail goes.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "server/kernel/CSLock.h"
#include "server/kernel/KernelTables.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"

namespace VORLAX_KERNEL {

namespace {
constexpr const char* kCreatingSuffix = ".creating";

std::string Clean(std::string field) {
    for (char& c : field)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return field;
}

// Written whole or not at all: the next start must never read half a marker.
bool WriteMarker(const std::string& path, const std::string& text) {
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

std::string NewToken() {
    std::random_device device;
    std::ostringstream out;
    out << std::hex << device() << device() << ::getpid();
    return out.str();
}
}  // namespace

std::string GameCreator::CreationMarker(const std::string& name) const {
    return m_manager.GetRootFolder() + "." + NameToPathComponent(LowerGameName(name)) + kCreatingSuffix;
}

std::string GameCreator::CreationMailFolder(const std::string& name) const { return CreationMarker(name) + ".mail/"; }

bool GameCreator::BeginCreation(const std::string& name, std::string& token) {
    std::lock_guard lock(m_creationLock);
    const std::string lower = LowerGameName(name);
    if (!m_creating.insert(lower).second) {
        m_manager.WriteLog(name, "The game is being made already.\n");
        return false;
    }
    const std::string marker = CreationMarker(lower);
    std::error_code ec;
    if (std::filesystem::exists(marker, ec)) SettleCreationMarker(marker);
    // A folder of that name is another game's: it is never marked, so no
    // start could take it for a half-made one.
    if (FolderExists(m_manager.Table().GetGameRootFolder(lower))) {
        m_manager.WriteLog(lower, "This game is already exist.\n");
        m_creating.erase(lower);
        return false;
    }
    token = NewToken();
    if (!WriteMarker(marker, "creating\t" + token + "\t" + lower + "\n")) {
        m_manager.WriteLog(name, "Can't mark the making of the game in \"%s\".\n", PrintableName(marker).c_str());
        m_creating.erase(lower);
        return false;
    }
    return true;
}

void GameCreator::CreationSaved(const std::string& name, const std::string& token,
                                const std::vector<OutgoingMailHold::Mail>& mails) {
    const std::string lower = LowerGameName(name);
    std::string text = "saved\t" + token + "\t" + lower + "\n";
    for (const OutgoingMailHold::Mail& m : mails)
        text += "mail\t" + Clean(m.subject) + "\t" + Clean(m.file) + "\t" + Clean(m.addresses) + "\t" +
                Clean(m.codePage) + "\t" + Clean(m.archiver) + "\n";
    WriteMarker(CreationMarker(lower), text);
    QueueHeldMail(lower, token, mails);
}

void GameCreator::QueueHeldMail(const std::string& name, const std::string& token,
                                const std::vector<OutgoingMailHold::Mail>& mails) {
    OutgoingMailScope scope("create\t" + LowerGameName(name) + "\t" + token);
    for (const OutgoingMailHold::Mail& m : mails)
        m_manager.Messages().QueueMail(m.subject, m.file, m.addresses, m.codePage, m.archiver);
}

bool GameCreator::BeginStart(const std::string& name, std::string& token) {
    std::lock_guard lock(m_creationLock);
    const std::string lower = LowerGameName(name);
    const std::string folder = m_manager.Table().GetGameRootFolder(lower);
    if (folder.empty() || !m_creating.insert(lower).second) {
        m_manager.WriteLog(name, "The game is being made already.\n");
        return false;
    }
    const std::string marker = CreationMarker(lower);
    std::error_code ec;
    if (std::filesystem::exists(marker, ec)) SettleCreationMarker(marker);
    token = NewToken();
    std::string text = "starting\t" + token + "\t" + lower + "\t-\n";
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        text += "keep\t" + Clean(entry.path().filename().string()) + "\n";
    if (ec || !WriteMarker(marker, text)) {
        m_manager.WriteLog(name, "Can't mark the start of the game in \"%s\".\n", PrintableName(marker).c_str());
        m_creating.erase(lower);
        return false;
    }
    return true;
}

void GameCreator::StartSaving(const std::string& name, const std::string& token,
                              const std::vector<OutgoingMailHold::Mail>& mails) {
    const std::string lower = LowerGameName(name);
    const std::string marker = CreationMarker(lower);
    std::string keep;
    {
        std::ifstream in(marker, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("keep\t", 0) == 0) keep += line + "\n";
    }
    std::string text = "starting\t" + token + "\t" + lower + "\t" +
                       DatabaseStamp(m_manager.Table().GetGameDataFolder(lower)) + "\n" + keep;
    for (const OutgoingMailHold::Mail& m : mails)
        text += "mail\t" + Clean(m.subject) + "\t" + Clean(m.file) + "\t" + Clean(m.addresses) + "\t" +
                Clean(m.codePage) + "\t" + Clean(m.archiver) + "\n";
    if (!WriteMarker(marker, text))
        m_manager.WriteLog(name, "Can't mark the start of the game in \"%s\".\n", PrintableName(marker).c_str());
}

void GameCreator::EndCreation(const std::string& name, const std::string& token) {
    std::lock_guard lock(m_creationLock);
    const std::string lower = LowerGameName(name);
    m_creating.erase(lower);
    const std::string marker = CreationMarker(lower);
    std::ifstream in(marker, std::ios::binary);
    std::string line;
    std::getline(in, line);
    in.close();
    const std::vector<std::string> f = SplitTabs(line);
    if (f.size() < 2 || f[1] != token) return;  // another making's marker
    std::error_code ec;
    std::filesystem::remove_all(CreationMailFolder(lower), ec);
    std::filesystem::remove(marker, ec);
}

void GameCreator::SettleCreationMarker(const std::string& marker) {
    std::vector<std::vector<std::string>> lines;
    {
        std::ifstream in(marker, std::ios::binary);
        for (std::string line; std::getline(in, line);) lines.push_back(SplitTabs(line));
    }
    std::error_code ec;
    const std::string mailFolder = marker + ".mail/";
    if (!lines.empty() && lines[0].size() == 4 && lines[0][0] == "starting" && IsValidGameName(lines[0][2])) {
        const std::string& token = lines[0][1];
        const std::string name = lines[0][2];
        const std::string& stamp = lines[0][3];
        const std::string folder = m_manager.Table().GetGameRootFolder(name);
        if (stamp != "-" && DatabaseStamp(m_manager.Table().GetGameDataFolder(name)) != stamp) {
            // The game was saved as started: its letters and reports are in
            // its folders, and its mail may not all have been queued.
            std::vector<OutgoingMailHold::Mail> mails;
            for (size_t i = 1; i < lines.size(); ++i)
                if (lines[i].size() == 6 && lines[i][0] == "mail")
                    mails.push_back({lines[i][1], lines[i][2], lines[i][3], lines[i][4], lines[i][5]});
            QueueHeldMail(name, token, mails);
            CSLock lock(&ScenarioLock());
            std::filesystem::remove(GetScenarioFile(name), ec);
            m_manager.WriteLog(name, "The start of the game was cut short after its save: its mail is sent.\n");
        } else if (!folder.empty()) {
            // Not saved: the game still waits, and what the start added to its
            // folder (race folders above all, which a new start must make
            // anew) goes.
            std::set<std::string> keep;
            for (size_t i = 1; i < lines.size(); ++i)
                if (lines[i].size() == 2 && lines[i][0] == "keep") keep.insert(lines[i][1]);
            std::vector<std::string> added;
            for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
                if (!keep.count(entry.path().filename().string())) added.push_back(entry.path().string());
            for (const std::string& path : added) {
                if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec)))
                    RemoveFolderTree(path);
                else
                    std::filesystem::remove(path, ec);
            }
            m_manager.WriteLog(name, "The start of the game was cut short: it waits for its players again.\n");
        }
    } else if (!lines.empty() && lines[0].size() == 3 && !m_manager.Table().GetGameRootFolder(lines[0][2]).empty()) {
        const std::string& state = lines[0][0];
        const std::string& token = lines[0][1];
        const std::string name = lines[0][2];
        if (state == "saved") {
            // The game is whole on disk; its mail may not all have been queued.
            OutgoingMailScope scope("create\t" + name + "\t" + token);
            for (size_t i = 1; i < lines.size(); ++i)
                if (lines[i].size() == 6 && lines[i][0] == "mail")
                    m_manager.Messages().QueueMail(lines[i][1], lines[i][2], lines[i][3], lines[i][4], lines[i][5]);
            m_manager.WriteLog(name, "The making of the game was cut short after its save: its mail is sent.\n");
        } else if (state == "creating") {
            RemoveFolderTree(m_manager.Table().GetGameRootFolder(name));
            m_manager.WriteLog(name, "The making of the game was cut short: what was made of it is removed.\n");
        }
    }
    std::filesystem::remove_all(mailFolder, ec);
    std::filesystem::remove(marker, ec);
}

void GameCreator::FinishInterruptedCreations() {
    std::lock_guard lock(m_creationLock);
    std::error_code ec;
    std::vector<std::string> markers;
    for (const auto& entry : std::filesystem::directory_iterator(m_manager.GetRootFolder(), ec)) {
        const std::string file = entry.path().filename().string();
        const size_t n = std::char_traits<char>::length(kCreatingSuffix);
        if (file.size() > n + 1 && file[0] == '.' && file.compare(file.size() - n, n, kCreatingSuffix) == 0 &&
            entry.is_regular_file(ec))
            markers.push_back(entry.path().string());
    }
    for (const std::string& marker : markers) SettleCreationMarker(marker);
}

}  // namespace VORLAX_KERNEL
