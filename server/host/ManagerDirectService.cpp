#include "server/host/ManagerDirectService.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "server/manager/ManagerHelpers.h"

namespace fs = std::filesystem;
using namespace VORLAX_KERNEL;

namespace KORBAST_HOST {

ManagerDirectService::ManagerDirectService(GamesManager& manager, std::string workFolder,
                                           std::function<void()> afterProcessed)
    : m_manager(manager), m_work(std::move(workFolder)), m_afterProcessed(std::move(afterProcessed)) {
    std::error_code ec;
    fs::create_directories(m_work, ec);
    fs::permissions(m_work, fs::perms::owner_all, ec);
}

std::vector<SDirectGameLine> ManagerDirectService::ListGames() {
    std::vector<SDirectGameLine> lines;
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_manager.GetRootFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory(ec) && IsValidGameName(name) && fs::exists(entry.path() / "data", ec))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (static_cast<int>(lines.size()) >= kMaxListed) break;
        const std::optional<SDirectGameLine> line = WithGame(name, [](Game& game) {
            SDirectGameLine l;
            l.name = game.Name;
            l.size = game.Size;
            l.planets = game.GetPlanetCount();
            l.races = game.GetRaceCount();
            l.maxRaces = game.GetRaceCount();
            l.options = game.OptionsText();
            for (char& c : l.options)
                if (c == ' ' || c == '\t') c = ',';
            return l;
        });
        if (line) lines.push_back(*line);
    }
    return lines;
}

std::string ManagerDirectService::RaceFolder(const std::string& gameName, const std::string& raceName) {
    return WithGame(gameName,
                    [&](Game& game) {
                        const Race* race = game.RaceAt(game.FindRaceId(raceName));
                        return race ? m_manager.GetRaceFolder(game, *race) : std::string();
                    })
        .value_or(std::string());
}

bool ManagerDirectService::Login(const std::string& gameName, const std::string& raceName,
                                 const std::string& password) {
    if (!IsValidGameName(gameName) || password.empty()) return false;
    return WithGame(gameName,
                    [&](Game& game) {
                        bool temporary = false;
                        const Race* race = game.RaceAt(game.FindRaceIdByPassword(password, &temporary));
                        return race && race->name == raceName;
                    })
        .value_or(false);
}

bool ManagerDirectService::QueryInfo(const std::string& gameName, const std::string&, int& turn, int& prep) {
    const std::optional<int> current = WithGame(gameName, [](Game& game) { return int(game.Turn); });
    if (!current) return false;
    turn = *current;
    prep = -1;  // the server writes no preliminary reports
    return true;
}

std::vector<std::string> ManagerDirectService::ListMessages(const std::string& game, const std::string& race) {
    std::vector<std::string> files;
    const std::string folder = RaceFolder(game, race);
    if (!folder.empty()) GamesManager::ListMessageFiles(folder, files);
    return files;
}

std::optional<std::string> ManagerDirectService::ReportFile(const std::string& gameName, const std::string& raceName,
                                                            int turn, int prep) {
    if (prep >= 0) return std::nullopt;
    const std::string path = WithGame(gameName, [&](Game& game) {
                                 const Race* race = game.RaceAt(game.FindRaceId(raceName));
                                 const std::string folder = race ? m_manager.GetRaceFolder(game, *race) : std::string();
                                 return folder.empty() ? folder : folder + GamesManager::ReportFileName(*race, turn);
                             }).value_or(std::string());
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

std::optional<std::string> ManagerDirectService::MessageFile(const std::string& game, const std::string& race,
                                                             const std::string& name) {
    // Only a name the race's own list shows: never a path of the peer's choosing.
    const std::string folder = RaceFolder(game, race);
    if (folder.empty()) return std::nullopt;
    std::vector<std::string> files;
    GamesManager::ListMessageFiles(folder, files);
    if (std::find(files.begin(), files.end(), name) == files.end()) return std::nullopt;
    return folder + name;
}

bool ManagerDirectService::SubmitText(const std::string&, const std::string&, const std::string& text) {
    std::string path;
    {
        std::lock_guard lock(m_uploadLock);
        path = m_work + "/direct" + std::to_string(::getpid()) + "_" + std::to_string(++m_upload) + ".txt";
    }
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) return false;
    }
    bool delivered = false, reportRequested = false, anonymous = false;
    // No sender address: the replies go where the orders' own commands send them.
    const bool quiet = m_manager.ProcessFile(path, "", delivered, reportRequested, anonymous);
    std::error_code ec;
    fs::remove(path, ec);
    if (m_afterProcessed) m_afterProcessed();
    return quiet;
}

}  // namespace KORBAST_HOST
