#pragma once
// What the turn engine reaches of the games manager while it makes a turn:
// the game's folders, the server's scenario messages and the server log.
// Called on the turn thread with the game's lock held.
#include "server/turn/TurnEngine.h"

namespace VORLAX_KERNEL {

class GamesManager;
struct TurnEngineHooks;

class ManagerTurnHost final : public VORLAX_TURN::ITurnHost {
public:
    explicit ManagerTurnHost(GamesManager& manager) : m_manager(manager) {}

    std::filesystem::path DataFolder(const Game& game) override;
    std::filesystem::path PendingFolder(const Game& game) override;
    void SendServerBroadcast(Game& game, const std::string& text, const std::string& text2) override;
    void SendServerMessage(Game& game, const std::string& text, int race) override;
    void SendServerHypercast(Game& game, const std::string& text, int fromPlanet, int toPlanet) override;
    void Log(const Game& game, const std::string& line) override;

private:
    GamesManager& m_manager;
};

// The turn subsystem's engine, driven through the manager.
TurnEngineHooks DefaultTurnEngine();

}  // namespace VORLAX_KERNEL
