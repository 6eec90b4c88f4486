#pragma once
// A fake transport for the LAN game search's tests: typed servers answer
// from a table, and the LAN search keeps delivering one found game (or
// nothing) until it is ended.
#include <QString>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "client/shell/gamesearch/LanGameSearch.h"

namespace lanfakes {

inline S_LANGAME LanGame(const char* server, int32_t port, const char* name, int32_t status = 1) {
    S_LANGAME g;
    g.server.Server = QString::fromUtf8(server);
    g.server.Port = port;
    g.Name = QString::fromUtf8(name);
    g.Options = QStringLiteral("options of ") + g.Name;
    g.Races = 2;
    g.RacesTotal = 5;
    g.StatusNormal = status;
    return g;
}

class CFakeLanAccess : public ILanGameSearchAccess {
public:
    // Games by server name; a server not in the map cannot be asked.
    std::map<QString, std::vector<S_LANGAME>> servers;
    std::vector<S_LANSERVER> asked;
    std::atomic<bool> searching{false};
    std::atomic<int> delivered{0};
    // A network where no server answers the LAN search.
    bool lanFindsNothing = false;

    void BeginSearch(GamesCallback games) override {
        searching = true;
        // A search thread that keeps handing results over until it is ended.
        m_thread = std::thread([this, games] {
            while (searching) {
                if (!lanFindsNothing) games({LanGame("10.0.0.7", 3666, "Found")});
                ++delivered;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void EndSearch() override {
        searching = false;
        if (m_thread.joinable()) m_thread.join();
    }
    bool QueryGames(const S_LANSERVER& server, std::vector<S_LANGAME>& list) override {
        std::lock_guard lock(m);
        asked.push_back(server);
        auto it = servers.find(server.Server);
        if (it == servers.end()) return false;
        list.insert(list.end(), it->second.begin(), it->second.end());
        return true;
    }
    ~CFakeLanAccess() override { EndSearch(); }

    std::mutex m;

private:
    std::thread m_thread;
};

}  // namespace lanfakes
