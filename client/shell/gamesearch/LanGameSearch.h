#pragma once
// CLanGameSearch: the LAN game search without its window. It holds the
// direct-server settings the player edits (server, port, proxy), checks them,
// asks a typed server for its games on its own worker thread while the
// transport's LAN search finds servers by itself, and keeps the games listed
// so far: each game name once for the search's whole life, whatever its
// status; a name that cannot be a game's folder is never listed.
//
// Ownership and threads: the owner keeps the access, which outlives the
// search. Fields, validation, Query and AddGames run on the owner's thread;
// the hooks are called on the worker's thread or the transport's search
// thread, never blocking on the owner (results are copied). Stop (or the
// destructor) ends the LAN search and the worker.
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "client/foundation/ThreadWait.h"
#include "platform/Event.h"

// A direct game server and how to reach it.
struct S_LANSERVER {
    int32_t ProxyMode = 0;  // 0 none, 1 proxy, 2 proxy with user and password
    QString ProxyServer;
    int32_t ProxyPort = 1080;
    QString ProxyUser;
    QString ProxyPassword;
    // None until the player types one: the program's own personal server
    // listens on this machine, and a server named here by default was easily
    // taken for another one.
    QString Server;
    int32_t Port = 3666;
    int32_t Timeout = 3;
};

// A game a direct server lists.
struct S_LANGAME {
    S_LANSERVER server;
    QString Name;
    QString Options;
    float Size = 0;
    int32_t Planets = 0;
    int32_t Races = 0;
    int32_t RacesTotal = 0;
    int32_t StatusNormal = 0;  // 1: the server reports the game running ("normal"), 0 suspended
};

// The transport's LAN search and direct game listing; the program installs
// the implementation.
class ILanGameSearchAccess {
public:
    virtual ~ILanGameSearchAccess() = default;
    using GamesCallback = std::function<void(const std::vector<S_LANGAME>&)>;
    // Starts finding servers on the local networks; games come to the callback on the search's thread.
    virtual void BeginSearch(GamesCallback games) = 0;
    // Ends the search and waits for its thread.
    virtual void EndSearch() = 0;
    // Appends the server's games to list; false when it could not be asked.
    virtual bool QueryGames(const S_LANSERVER& server, std::vector<S_LANGAME>& list) = 0;
};

// The texts of the settings' controls, as the player typed them.
struct S_LANFIELDS {
    QString server, port;
    int32_t proxyMode = 0;
    QString proxyServer, proxyPort, proxyUser, proxyPassword;
};

class CLanGameSearch {
public:
    // The field a check refused (its balloon names it).
    enum class EField { None, Port, Server, ProxyPort, ProxyServer };

    struct S_HOOKS {
        std::function<void(const std::vector<S_LANGAME>&)> games;  // from the worker or the LAN search
        // games: how many games the server listed (0 when it could not be asked).
        std::function<void(bool ok, const QString& server, int32_t port, int games)> queryDone;
    };
    struct S_ROW {
        uint32_t number = 0;
        QString server, name, players, total;
    };

    static constexpr int32_t kMinPort = 1;
    static constexpr int32_t kMaxPort = 65535;

    CLanGameSearch(ILanGameSearchAccess& access, S_HOOKS hooks);
    ~CLanGameSearch();
    CLanGameSearch(const CLanGameSearch&) = delete;
    CLanGameSearch& operator=(const CLanGameSearch&) = delete;

    // Starts the worker and the LAN search.
    void Start();
    // Ends the LAN search, then the worker; results still under way are dropped.
    void Stop();

    // A whole decimal number in the port range, nothing else.
    static bool ParsePort(const QString& text, int32_t& port);
    // Checks the fields (the proxy's only when a proxy is used); on success
    // the settings take them. The first failing field otherwise, the settings unchanged.
    EField Read(const S_LANFIELDS& fields);
    // The settings as the controls show them.
    S_LANFIELDS Fields() const;
    // Queues a query of the settings' server (trimmed first); false when the fields do not pass.
    bool Query(const S_LANFIELDS& fields, EField* failed = nullptr);
    bool Querying() const { return m_querying.load(); }

    // Lists the games not listed yet; answers the rows added, in list order.
    std::vector<S_ROW> AddGames(const std::vector<S_LANGAME>& games);
    const S_LANGAME* Game(uint32_t number) const;
    // Takes the listed game: its server and port become the settings', its name the chosen one.
    bool Choose(uint32_t number);

    S_LANSERVER settings;
    QString chosenGame;

private:
    void Run();

    ILanGameSearchAccess& m_access;
    S_HOOKS m_hooks;
    CEvent m_stop = CEvent::ManualReset();
    CEvent m_queryEvent = CEvent::AutoReset();
    std::atomic<bool> m_querying{false};
    std::atomic<bool> m_searching{false};
    CThreadHandle m_worker;
    std::mutex m_requestLock;
    S_LANSERVER m_request;
    std::vector<S_LANGAME> m_found;  // the worker's: every game any query found

    uint32_t m_counter = 0;
    std::map<uint32_t, S_LANGAME> m_games;
    std::map<QString, uint32_t> m_names;
};
