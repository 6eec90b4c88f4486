// Fuzz target: the chat server's packet reader. Each input is fed to a
// server without a socket three ways: as a raw datagram from some address,
// as a fixed request of a logged-in session (the input's first bytes choose
// the command), and as the payload of a task of that session, enciphered
// with its key, so the payload parsers, the rooms and the storage behind
// them see it too. Nothing may crash, read outside the input or grow
// without bound.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "FuzzSupport.h"
#include "platform/chat/ChatPacket.h"
#include "server/chatserver/ChatServer.h"

using namespace CHAT;
using namespace CHAT::TRANSPORT;

namespace {

class Games : public IChatGames {
public:
    std::vector<std::string> ListGames() override { return {"gal", "other"}; }
    bool GetRacePassword(const std::string& game, const std::string& race, std::string& password) override {
        if (game != "gal" || (race != "Ann" && race != "Bob")) return false;
        password = race + "pw";
        return true;
    }
    bool GetRoster(const std::string& game, S_CHAT_ROSTER& roster) override {
        if (game != "gal") return false;
        roster.Turn = 3;
        roster.Races = {{"Ann", 1, false}, {"Bob", 2, true}};
        roster.Teams = {{"Ann", "Bob"}};
        return true;
    }
    void FillChatRaceStates(std::vector<S_CHAT_RACE_STATE>& records) override {
        for (auto& r : records) r.Number = 1;
    }
};

constexpr uint32_t kSession = 77;

sockaddr_in Peer(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

CChatServer& Server() {
    static Games games;
    static CChatServer* server = [] {
        S_CHAT_SERVER_SETTINGS settings;
        settings.Folder = fuzzsupport::Subfolder("chat");
        settings.MaxRooms = 64;
        auto* s = new CChatServer(settings, games, nullptr);
        std::string error;
        s->OpenDetached(error);
        s->Admit(kSession, Peer(4000), "gal", "Ann", Key{});
        return s;
    }();
    return *server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CChatServer& server = Server();
    static uint32_t taskId = 1;
    const int64_t now = std::time(nullptr);

    // 1. Raw, from an address that holds no session and from the session's own.
    server.Feed(data, size, Peer(5000));
    server.Feed(data, size, Peer(4000));
    if (size < 2) return 0;

    // 2. A fixed request of the logged-in session: header made right, fields from the input.
    Bytes request(std::min<size_t>(size + 18, 1024), 0);
    std::memcpy(request.data() + 20, data + 2, std::min(size - 2, request.size() - 20));
    WriteHeader(request.data(),
                ChatPacketHeader{kMagic, uint16_t(data[0] % 48), kSession, now, uint16_t(request.size())});
    server.Feed(request.data(), request.size(), Peer(4000));

    // 3. A task of the session whose payload is the input.
    static const uint16_t kTasks[] = {CMD_CHAT_TEXT, CMD_ROOM_TEXT, CMD_PRIVATE_REQUEST, CMD_NEW_ROOM};
    const Bytes payload(data + 1, data + size);
    for (const Packet& p : BuildTaskChunks(kTasks[data[0] % 4], kSession, now, taskId++, payload, Key{}))
        server.Feed(p->data(), p->size(), Peer(4000));
    return 0;
}
