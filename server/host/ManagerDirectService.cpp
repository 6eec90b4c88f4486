#include "server/host/ManagerDirectService.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "server/manager/ManagerHelpers.h"

namespace fs = std::filesystem;
using namespace VORLAX_KERNEL;

namespace KORBAST_HOST {

ManagerDirectService::ManagerDirectService(GamesManager& manager, std::string workFolder)
    : m_manager(manager), m_work(std::move(workFolder)) {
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
        const SmartPtr<GameSlot> slot = m_manager.GetGameSlot(m_manager.OpenGame(name));
        if (!slot.IsValid()) continue;
        CriticalSectionGuard<Game> game(&slot->game);
        SDirectGameLine line;
        line.name = game->Name;
        line.size = game->Size;
        line.planets = game->GetPlanetCount();
        line.races = game->GetRaceCount();
        line.maxRaces = game->GetRaceCount();
        line.options = game->OptionsText();
        for (char& c : line.options)
            if (c == ' ' || c == '\t') c = ',';
        lines.push_back(line);
    }
    return lines;
}

std::string ManagerDirectService::RaceFolder(const std::string& gameName, const std::string& raceName) {
    const SmartPtr<GameSlot> slot = m_manager.GetGameSlot(m_manager.OpenGame(gameName));
    if (!slot.IsValid()) return {};
    CriticalSectionGuard<Game> game(&slot->game);
    const int id = game->FindRaceId(raceName);
    const Race* race = game->RaceAt(id);
    return race ? m_manager.GetRaceFolder(*game, *race) : std::string();
}

bool ManagerDirectService::Login(const std::string& gameName, const std::string& raceName,
                                 const std::string& password) {
    if (!IsValidGameName(gameName) || password.empty()) return false;
    const SmartPtr<GameSlot> slot = m_manager.GetGameSlot(m_manager.OpenGame(gameName));
    if (!slot.IsValid()) return false;
    CriticalSectionGuard<Game> game(&slot->game);
    bool temporary = false;
    const Race* race = game->RaceAt(game->FindRaceIdByPassword(password, &temporary));
    return race && race->name == raceName;
}

bool ManagerDirectService::QueryInfo(const std::string& gameName, const std::string&, int& turn, int& prep) {
    const SmartPtr<GameSlot> slot = m_manager.GetGameSlot(m_manager.OpenGame(gameName));
    if (!slot.IsValid()) return false;
    CriticalSectionGuard<Game> game(&slot->game);
    turn = game->Turn;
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
    const SmartPtr<GameSlot> slot = m_manager.GetGameSlot(m_manager.OpenGame(gameName));
    if (!slot.IsValid()) return std::nullopt;
    CriticalSectionGuard<Game> game(&slot->game);
    const Race* race = game->RaceAt(game->FindRaceId(raceName));
    if (!race) return std::nullopt;
    const std::string folder = m_manager.GetRaceFolder(*game, *race);
    const std::string path = folder + GamesManager::ReportFileName(*race, turn);
    std::error_code ec;
    if (folder.empty() || !fs::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

std::optional<std::string> ManagerDirectService::MessageFile(const std::string& game, const std::string& race,
                                                             const std::string& name) {
    // Only a name the race's own list shows: never a path of the peer's choosing.
    const std::vector<std::string> files = ListMessages(game, race);
    if (std::find(files.begin(), files.end(), name) == files.end()) return std::nullopt;
    return RaceFolder(game, race) + name;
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
    return quiet;
}

}  // namespace KORBAST_HOST
