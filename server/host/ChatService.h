#pragma once
// The host's chat service: the chat server over the host's games manager
// (its open games, the races' passwords and rosters, FillChatRaceStates),
// its database in the chat folder of the settings ("<root>/Chat" unless set)
// and its address and port (loopback, 3668 unless set). The host makes one
// when it starts outside desktop mode and destroys it before its manager.
#include <functional>
#include <memory>
#include <string>

#include "server/chatserver/ChatServer.h"

namespace VORLAX_KERNEL {
class GamesManager;
}

namespace KORBAST_HOST {

class HostConfig;

class CChatService {
public:
    CChatService(const HostConfig& config, VORLAX_KERNEL::GamesManager& manager,
                 std::function<void(const std::string&)> log);
    ~CChatService();
    // Binds the port and starts the server; false with the reason.
    bool Start(std::string& error);
    uint16_t Port() const;

private:
    class Games;
    std::unique_ptr<Games> m_games;
    std::unique_ptr<CHAT::CChatServer> m_server;
};

}  // namespace KORBAST_HOST
