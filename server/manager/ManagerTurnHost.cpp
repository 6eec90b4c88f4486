/*
 * Connects the turn engine to the manager: hooks start a turn, and during it the engine calls back
 * through a host object for folders, messages and the log.
 */
#include "server/manager/ManagerTurnHost.h"

#include "server/manager/GamesManager.h"

namespace VORLAX_KERNEL {

std::filesystem::path ManagerTurnHost::DataFolder(const Game& game) {
    return m_manager.Table().GetGameDataFolder(game.Name);
}

std::filesystem::path ManagerTurnHost::PendingFolder(const Game& game) {
    return m_manager.Table().GetGamePendingFolder(game.Name);
}

void ManagerTurnHost::SendServerBroadcast(Game& game, const std::string& text, const std::string& text2) {
    m_manager.Messages().SendServerBroadcast(game, text, text2);
}

void ManagerTurnHost::SendServerMessage(Game& game, const std::string& text, int race) {
    m_manager.Messages().SendServerMessage(game, text, race);
}

void ManagerTurnHost::SendServerHypercast(Game& game, const std::string& text, int fromPlanet, int toPlanet) {
    m_manager.Messages().SendServerHypercast(game, text, fromPlanet, toPlanet);
}

// The line goes in as an argument, not as the format, so a "%" in it is printed as it stands.
void ManagerTurnHost::Log(const Game& game, const std::string& line) {
    m_manager.WriteLog(game.Name, "%s", line.c_str());
}

// The hooks capture nothing and can be copied freely; the host lives on the stack for one turn, so
// the engine must not keep it.
TurnEngineHooks DefaultTurnEngine() {
    TurnEngineHooks hooks;
    hooks.processTurn = [](Game& game, GamesManager& manager) {
        ManagerTurnHost host(manager);
        return VORLAX_TURN::ProcessTurn(game, host);
    };
    hooks.updateHeroModifiers = [](Game& game) { VORLAX_TURN::UpdateHeroModifiers(game); };
    return hooks;
}

}  // namespace VORLAX_KERNEL
