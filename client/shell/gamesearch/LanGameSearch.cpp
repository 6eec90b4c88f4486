/*
 * Checked settings pass from the owner's thread to a worker as a copy under a lock, and an event
 * wakes it to ask the server. Its games and those of the transport's own search come back through
 * the hooks on other threads; the owner brings them to its own thread for AddGames, which numbers
 * the new ones. Choose turns such a number back into a server. Stop is final, as nothing resets
 * its event.
 */
#include "client/shell/gamesearch/LanGameSearch.h"

#include <exception>

#include "client/foundation/GameName.h"
#include "client/foundation/Log.h"
#include "client/foundation/NameFilters.h"

CLanGameSearch::CLanGameSearch(ILanGameSearchAccess& access, S_HOOKS hooks)
    : m_access(access), m_hooks(std::move(hooks)) {}

CLanGameSearch::~CLanGameSearch() { Stop(); }

void CLanGameSearch::Start() {
    if (m_worker.IsValid()) return;
    m_worker.Start([this] { Run(); }, QStringLiteral("LAN game search"));
    m_searching = true;
    m_access.BeginSearch([this](const std::vector<S_LANGAME>& games) {
        if (!m_stop.IsSet() && m_hooks.games) m_hooks.games(games);
    });
}

void CLanGameSearch::Stop() {
    // The results on their way are dropped from here on, so neither thread
    // waits for a window that is closing.
    m_stop.Set();
    // The exchange lets EndSearch run once, though the destructor calls Stop again.
    if (m_searching.exchange(false)) m_access.EndSearch();
    m_worker.Join();
}

void CLanGameSearch::Run() {
    for (;;) {
        // Index 0 is the stop event. Queries made before the worker wakes merge into one, for the
        // latest request.
        if (CEvent::WaitForAny({&m_stop, &m_queryEvent}) == 0) return;
        S_LANSERVER request;
        {
            std::lock_guard lock(m_requestLock);
            request = m_request;
        }
        bool ok = false;
        // m_found grows over all queries, so the count is a difference: 5 games before and 8 after
        // report 3.
        const size_t before = m_found.size();
        try {
            ok = m_access.QueryGames(request, m_found);
        } catch (const std::exception& e) {
            WriteLog(
                QStringLiteral("! Unhandled exception in the LAN game search: %1").arg(QString::fromUtf8(e.what())));
        }
        if (!m_stop.IsSet()) {
            if (ok && m_hooks.games) m_hooks.games(m_found);
            if (m_hooks.queryDone)
                m_hooks.queryDone(ok, request.Server, request.Port, ok ? int(m_found.size() - before) : 0);
        }
        m_querying = false;
    }
}

bool CLanGameSearch::ParsePort(const QString& text, int32_t& port) {
    const QString t = text.trimmed();
    // Five digits at most keep toInt from overflowing; "65536" still fails the range test below,
    // and "00080" gives 80.
    if (t.isEmpty() || t.size() > 5) return false;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    const int32_t value = t.toInt();
    if (value < kMinPort || value > kMaxPort) return false;
    port = value;
    return true;
}

CLanGameSearch::EField CLanGameSearch::Read(const S_LANFIELDS& f) {
    int32_t port = 0, proxyPort = settings.ProxyPort;
    if (!ParsePort(f.port, port)) return EField::Port;
    const bool proxy = f.proxyMode != 0;
    if (proxy && !ParsePort(f.proxyPort, proxyPort)) return EField::ProxyPort;
    if (TrimFieldText(f.server).isEmpty()) return EField::Server;
    if (proxy && TrimFieldText(f.proxyServer).isEmpty()) return EField::ProxyServer;
    // All checks are done, so no refusal can leave the settings half changed. Without a proxy, the
    // earlier proxy server and port are kept.
    settings.Server = TrimFieldText(f.server);
    settings.Port = port;
    settings.ProxyMode = f.proxyMode;
    if (proxy) {
        settings.ProxyServer = TrimFieldText(f.proxyServer);
        settings.ProxyPort = proxyPort;
    }
    settings.ProxyUser = f.proxyUser;
    settings.ProxyPassword = f.proxyPassword;
    return EField::None;
}

S_LANFIELDS CLanGameSearch::Fields() const {
    S_LANFIELDS f;
    f.server = settings.Server;
    f.port = QString::number(settings.Port);
    f.proxyMode = settings.ProxyMode;
    f.proxyServer = settings.ProxyServer;
    f.proxyPort = QString::number(settings.ProxyPort);
    f.proxyUser = settings.ProxyUser;
    f.proxyPassword = settings.ProxyPassword;
    return f;
}

bool CLanGameSearch::Query(const S_LANFIELDS& fields, EField* failed) {
    const EField check = Read(fields);
    if (failed) *failed = check;
    if (check != EField::None) return false;
    {
        std::lock_guard lock(m_requestLock);
        m_request = settings;
    }
    // Set before the event: the worker could otherwise finish and clear the flag first, leaving it
    // true with no query running.
    m_querying = true;
    m_queryEvent.Set();
    return true;
}

std::vector<CLanGameSearch::S_ROW> CLanGameSearch::AddGames(const std::vector<S_LANGAME>& games) {
    std::vector<S_ROW> rows;
    for (const S_LANGAME& g : games) {
        // Games in any status are listed: the game servers report every running
        // game as "normal", so leaving those out would list nothing at all.
        if (m_names.count(g.Name)) continue;
        // The name becomes the game's folder and file names.
        if (!IsValidGameName(g.Name.toStdU16String())) continue;
        // Numbers start at 1, which leaves S_ROW's default 0 for no game.
        const uint32_t number = ++m_counter;
        m_names[g.Name] = number;
        m_games[number] = g;
        rows.push_back({number, g.server.Server, g.Name, QString::number(g.Races), QString::number(g.RacesTotal)});
    }
    return rows;
}

// The pointer stays good while the search lives: entries are not erased, and a map's nodes do not
// move.
const S_LANGAME* CLanGameSearch::Game(uint32_t number) const {
    auto it = m_games.find(number);
    return it == m_games.end() ? nullptr : &it->second;
}

bool CLanGameSearch::Choose(uint32_t number) {
    const S_LANGAME* g = Game(number);
    if (!g) return false;
    // Only the address is taken from the game; the proxy settings stay as they are.
    settings.Port = g->server.Port;
    settings.Server = g->server.Server;
    chosenGame = g->Name;
    return true;
}
