/*
 * Serves direct clients by translating their requests into calls on the games manager and its text
 * results into structures. Requests naming a game first go through GameId, where 0 means there is
 * no such game and ends the request. Status lines are split by StatusKeys, which ListGames and
 * QueryInfo both build on. Listing games and logging in can also start a waiting game through
 * StartIfComplete. Submitted orders take a detour through a temporary file in the work folder,
 * because the manager processes files.
 */
#include "server/host/ManagerDirectService.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "server/kernel/SecureFile.h"
#include "server/manager/GameLifecycle.h"
#include "server/manager/ManagerHelpers.h"

namespace fs = std::filesystem;
using namespace VORLAX_KERNEL;

namespace KORBAST_HOST {

namespace {
// The bytes of the file the holder has open, from its start.
std::string ReadAll(CSecureFile& file) {
    std::string bytes;
    char buffer[1 << 15];
    for (size_t n; (n = file.ReadRaw(buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    return bytes;
}

// A missing or empty value gives the absent number, but text that is not a number gives 0.
int Number(const std::map<std::string, std::string>& keys, const std::string& key, int absent) {
    const auto it = keys.find(key);
    return it == keys.end() || it->second.empty() ? absent : std::atoi(it->second.c_str());
}
}  // namespace

ManagerDirectService::ManagerDirectService(GamesManager& manager, std::string workFolder,
                                           std::function<void()> afterProcessed,
                                           std::function<void(const std::string&)> started)
    : m_manager(manager),
      m_work(std::move(workFolder)),
      m_afterProcessed(std::move(afterProcessed)),
      m_started(std::move(started)) {
    // Errors are swallowed here, so construction goes on without a usable folder; SubmitText then
    // returns false when it can't open its file. The permissions leave the folder to its owner
    // alone, as players' orders are written there.
    std::error_code ec;
    fs::create_directories(m_work, ec);
    fs::permissions(m_work, fs::perms::owner_all, ec);
}

std::map<std::string, std::string> ManagerDirectService::StatusKeys(const std::string& status) {
    std::map<std::string, std::string> keys;
    const size_t mark = status.find('?');
    // The name in front of the question mark is kept under the empty key, which therefore always
    // exists. "Foo?turn=5&size=200" gives "" = Foo, turn = 5 and size = 200.
    keys[""] = status.substr(0, mark);
    if (mark == std::string::npos) return keys;
    size_t at = mark + 1;
    while (at <= status.size()) {
        size_t end = status.find('&', at);
        if (end == std::string::npos) end = status.size();
        const std::string pair = status.substr(at, end - at);
        const size_t eq = pair.find('=');
        // Pieces without an equals sign are dropped, and a repeated key keeps its last value.
        if (eq != std::string::npos) keys[pair.substr(0, eq)] = pair.substr(eq + 1);
        at = end + 1;
    }
    return keys;
}

int32_t ManagerDirectService::GameId(const std::string& name) {
    // The name is checked before OpenGame sees it, since it comes straight from the client.
    return IsValidGameName(name) ? m_manager.Table().OpenGame(name) : 0;
}

void ManagerDirectService::StartIfComplete(int32_t id) {
    if (id == 0 || !m_manager.Queries().IsWaitingForPlayers(id)) return;
    // The callback is told only when this call really started the game, and it may be empty.
    if (m_manager.Creator().StartWaitingGame(id) && m_started) m_started(m_manager.Queries().GetGameName(id));
}

std::vector<SDirectGameLine> ManagerDirectService::ListGames() {
    std::vector<SDirectGameLine> lines;
    std::vector<std::string> statuses;
    m_manager.Lifecycle().ListGameStatusLines(statuses);
    for (std::string& status : statuses) {
        // The limit counts lines already listed, so skipped games don't use it up.
        if (static_cast<int>(lines.size()) >= kMaxListed) break;
        std::map<std::string, std::string> keys = StatusKeys(status);
        // A game whose database is damaged cannot be played: players are not shown it.
        if (status == GameLifecycle::DamagedStatusLine(keys.at(""))) continue;
        if (keys.count("status") && keys.at("status") == "suspended") {
            // A waiting game whose seats are all taken starts when someone looks.
            const int32_t id = m_manager.Table().FindOpenGame(keys.at(""));
            StartIfComplete(id);
            // The game may have just started, which makes the line read above stale, so its status
            // is fetched again. Null race and password ask for it without a player's login.
            if (!m_manager.Queries().IsWaitingForPlayers(id))
                keys = StatusKeys(m_manager.Queries().GetGameStatus(id, nullptr, nullptr));
            // Only the name under the empty key is left, so there is nothing to show.
            if (keys.size() == 1) continue;  // gone meanwhile
        }
        SDirectGameLine l;
        l.name = keys.at("");
        l.size = keys.count("size") ? std::atof(keys.at("size").c_str()) : 0;
        l.planets = Number(keys, "planets", 0);
        // "3/8" means 3 races of at most 8; without a slash the one number serves as both.
        const std::string races = keys.count("races") ? keys.at("races") : "0";
        l.races = std::atoi(races.c_str());
        const size_t slash = races.find('/');
        l.maxRaces = slash == std::string::npos ? l.races : std::atoi(races.c_str() + slash + 1);
        l.options = keys.count("options") ? keys.at("options") : "";
        l.suspended = keys.count("status") && keys.at("status") == "suspended";
        lines.push_back(l);
    }
    return lines;
}

bool ManagerDirectService::Login(const std::string& gameName, const std::string& raceName,
                                 const std::string& password) {
    const int32_t id = GameId(gameName);
    if (id == 0 || !m_manager.Creator().AuthenticateUser(id, raceName, password)) return false;
    // Comes after the password check, so a failed login can't start a game.
    StartIfComplete(id);
    return true;
}

bool ManagerDirectService::QueryInfo(const std::string& gameName, const std::string& raceName,
                                     const std::string& password, int& turn, int& prep) {
    const int32_t id = GameId(gameName);
    if (id == 0) return false;
    // The outputs are written only on success; on false the caller's turn and prep keep their old
    // values.
    const std::map<std::string, std::string> keys =
        StatusKeys(m_manager.Queries().GetGameStatus(id, raceName.c_str(), password.c_str()));
    if (!keys.count("turn")) return false;  // a game still waiting for players has none
    turn = Number(keys, "turn", 0);
    // Without "turnapp" prep is -1, which ReportFile takes as a request for the whole report.
    prep = Number(keys, "turnapp", -1);
    return true;
}

std::vector<std::string> ManagerDirectService::ListMessages(const std::string& gameName, const std::string& raceName,
                                                            const std::string& password) {
    std::vector<std::string> files;
    const int32_t id = GameId(gameName);
    if (id == 0) return files;
    const std::string text = m_manager.Queries().ListRaceMessages(id, raceName, password);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        // Empty lines are skipped, so a trailing CR LF adds no empty name.
        if (end > at) files.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return files;
}

std::optional<std::string> ManagerDirectService::ReportFile(const std::string& gameName, const std::string& raceName,
                                                            const std::string& password, int turn, int prep) {
    const int32_t id = GameId(gameName);
    if (id == 0) return std::nullopt;
    CSecureFile holder;
    // A negative prep is not passed on as it is: the -1 from QueryInfo has to become -2 to get the
    // whole report.
    int32_t part = prep >= 0 ? prep : -2;  // below -1: the whole report
    // Success needs both a true result and an open file, since ReadAll reads through the holder.
    if (!m_manager.Queries().OpenReportFile(holder, id, raceName, password, turn, part) || !holder.IsOpen())
        return std::nullopt;
    return ReadAll(holder);
}

std::optional<std::string> ManagerDirectService::MessageFile(const std::string& gameName, const std::string& raceName,
                                                             const std::string& password, const std::string& name) {
    const int32_t id = GameId(gameName);
    if (id == 0) return std::nullopt;
    CSecureFile holder;
    if (!m_manager.Queries().OpenMessageFile(holder, id, raceName, password, name) || !holder.IsOpen())
        return std::nullopt;
    return ReadAll(holder);
}

bool ManagerDirectService::SubmitText(const std::string&, const std::string&, const std::string& text) {
    std::string path;
    {
        // The lock covers only the counter. Process id and counter together give each upload its
        // own file, so submissions running at once don't overwrite each other, and the slow
        // processing stays outside the lock.
        std::lock_guard lock(m_uploadLock);
        path = m_work + "/direct" + std::to_string(::getpid()) + "_" + std::to_string(++m_upload) + ".txt";
    }
    {
        // The block ends the stream's life, which flushes and closes the file before ProcessFile
        // is given its path.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) return false;
    }
    bool delivered = false, reportRequested = false, anonymous = false;
    // No sender address: the replies go where the orders' own commands send them.
    const bool quiet = m_manager.Messages().ProcessFile(path, "", delivered, reportRequested, anonymous);
    // The file goes and the callback runs whatever ProcessFile returned; a failed removal is
    // ignored and doesn't change the result.
    std::error_code ec;
    fs::remove(path, ec);
    if (m_afterProcessed) m_afterProcessed();
    return quiet;
}

}  // namespace KORBAST_HOST
