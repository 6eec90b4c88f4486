/*
 * Lets the chat server ask the games manager about games, passwords and rosters. The nested Games
 * class implements the chat library's interface and translates between the records of the two
 * sides, while CChatService owns that adapter and the server built on it. Start and Port pass
 * straight through to the server.
 */
#include "server/host/ChatService.h"

#include <climits>

#include "server/host/HostConfig.h"
#include "server/manager/GamesManager.h"

namespace KORBAST_HOST {

using namespace VORLAX_KERNEL;

class CChatService::Games final : public CHAT::IChatGames {
public:
    explicit Games(GamesManager& manager) : m_manager(manager) {}

    std::vector<std::string> ListGames() override {
        std::vector<std::string> names;
        m_manager.Queries().ListGames(names);
        return names;
    }

    bool GetRacePassword(const std::string& game, const std::string& race, std::string& password) override {
        const int32_t id = m_manager.Table().FindOpenGame(game);
        if (id == 0) return false;
        // An empty password gives false, so the caller cannot tell a closed game from a race that
        // has none.
        password = m_manager.Queries().GetRacePassword(id, race);
        return !password.empty();
    }

    bool GetRoster(const std::string& game, CHAT::S_CHAT_ROSTER& roster) override {
        const int32_t id = m_manager.Table().FindOpenGame(game);
        std::vector<RaceRosterEntry> races;
        std::vector<STeam> teams;
        int32_t turn = 0;
        // A known turn no game has: true whenever the game is open.
        if (id == 0 || !m_manager.Queries().GetGameRoster(id, INT32_MIN, races, teams, turn)) return false;
        // Reset only after the query succeeded, so a failed call leaves the caller's roster as it
        // was.
        roster = CHAT::S_CHAT_ROSTER();
        roster.Turn = turn;
        for (const RaceRosterEntry& r : races)
            roster.Races.push_back(CHAT::S_CHAT_ROSTER_RACE{r.name, r.number, r.isOut != 0});
        // A team's captain is put in front and the others keep roster order: races A, B and C with
        // B as captain give B, A, C. A race whose team number matches no index appears in no line.
        for (size_t t = 0; t < teams.size(); ++t) {
            std::vector<std::string> line;
            for (const RaceRosterEntry& r : races) {
                if (r.team != int32_t(t)) continue;
                if (r.captainOf.count(int32_t(t)))
                    line.insert(line.begin(), r.name);
                else
                    line.push_back(r.name);
            }
            roster.Teams.push_back(std::move(line));
        }
        return true;
    }

    void FillChatRaceStates(std::vector<CHAT::S_CHAT_RACE_STATE>& records) override {
        std::vector<ChatRaceRecord> manager;
        for (const CHAT::S_CHAT_RACE_STATE& r : records)
            manager.push_back(ChatRaceRecord{r.RaceName, r.GameName, r.IsOut, r.Number});
        m_manager.Queries().FillChatRaceStates(manager);
        // Results go back by position, so the manager's call must keep the order and the number of
        // the records.
        for (size_t i = 0; i < records.size(); ++i) {
            records[i].IsOut = manager[i].isOut;
            records[i].Number = manager[i].number;
        }
    }

private:
    GamesManager& m_manager;
};

CChatService::CChatService(const HostConfig& config, GamesManager& manager, std::function<void(const std::string&)> log)
    : m_games(std::make_unique<Games>(manager)) {
    CHAT::S_CHAT_SERVER_SETTINGS settings;
    settings.Address = config.chatAddress;
    settings.Port = config.chatPort;
    settings.Folder = config.chatFolder.empty() ? config.root + "/Chat" : config.chatFolder;
    m_server = std::make_unique<CHAT::CChatServer>(settings, *m_games, std::move(log));
}

// The server was given m_games by reference, so it ends while that object still exists.
CChatService::~CChatService() { m_server.reset(); }

bool CChatService::Start(std::string& error) { return m_server->Start(error); }

uint16_t CChatService::Port() const { return m_server->Port(); }

}  // namespace KORBAST_HOST
