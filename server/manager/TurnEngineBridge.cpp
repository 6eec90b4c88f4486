/*
 * Lets the turn engine call back into a games manager: the processTurn hook wraps the manager in a
 * host object for one turn, and the host forwards each engine callback to it.
 */
#include "server/manager/TurnEngineBridge.h"

#include "server/turn/TurnEngine.h"

namespace VORLAX_KERNEL {

namespace {

class ManagerTurnHost final : public VORLAX_TURN::ITurnHost {
public:
    explicit ManagerTurnHost(GamesManager& manager) : m_manager(manager) {}

    std::filesystem::path DataFolder(const Game& game) override { return m_manager.GetGameDataFolder(game.Name); }
    std::filesystem::path PendingFolder(const Game& game) override { return m_manager.GetGamePendingFolder(game.Name); }
    void SendServerBroadcast(Game& game, const std::string& text, const std::string& text2) override {
        m_manager.PostServerMessage(game, text, text2);
    }
    void SendServerMessage(Game& game, const std::string& text, int race) override {
        m_manager.SendServerMessage(game, text, race);
    }
    void SendServerHypercast(Game& game, const std::string& text, int fromPlanet, int toPlanet) override {
        m_manager.SendServerHypercast(game, text, fromPlanet, toPlanet);
    }
    void Log(const Game& game, const std::string& line) override {
        // The line goes in as an argument, so a percent sign in it is not read as a format. "abc"
        // gains a line feed, "abc\n" stays as it is, and an empty line, tested before back(),
        // becomes a bare line feed.
        m_manager.WriteLog(game.Name, "%s%s", line.c_str(), !line.empty() && line.back() == '\n' ? "" : "\n");
    }

private:
    GamesManager& m_manager;
};

}  // namespace

TurnEngineHooks MakeTurnEngineHooks() {
    TurnEngineHooks hooks;
    hooks.processTurn = [](Game& game, GamesManager& manager) {
        // Lives on the stack for this one call, so nothing may keep a reference to it after
        // ProcessTurn returns.
        ManagerTurnHost host(manager);
        return VORLAX_TURN::ProcessTurn(game, host);
    };
    hooks.updateHeroModifiers = [](Game& game) { VORLAX_TURN::UpdateHeroModifiers(game); };
    return hooks;
}

}  // namespace VORLAX_KERNEL
