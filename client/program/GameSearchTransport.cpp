#include "client/program/GameSearchTransport.h"

#include <QPointer>
#include <optional>

#include "client/program/ProgramParts.h"
#include "client/shell/app/NewGame.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/personalserver/ServerBridge.h"
#include "platform/net/Sock.h"
#include "transport/core/Transport.h"

namespace {

// The transport's direct-connection record and the search's server record
// carry the same fields under the same names.
template <class To, class From>
To CopyServerFields(const From& from) {
    To to;
    to.ProxyMode = from.ProxyMode;
    to.ProxyServer = from.ProxyServer;
    to.ProxyPort = from.ProxyPort;
    to.ProxyUser = from.ProxyUser;
    to.ProxyPassword = from.ProxyPassword;
    to.Server = from.Server;
    to.Port = from.Port;
    to.Timeout = from.Timeout;
    return to;
}

S_TRANSPORT_CONNECTION_MODE Defaults() {
    S_TRANSPORT_CONNECTION_MODE mode;
    // No game has an empty name: this is the default settings.
    CTransport::GetInstance()->GetMode(QString(), mode);
    return mode;
}

// The new-game dialog's network search: the LAN search, its choice handed back.
std::optional<S_FOUNDGAME> NetworkSearch(QWidget* parent) {
    S_LANSERVER server;
    QString game;
    if (!RunLanGameSearch(parent, server, game)) return std::nullopt;
    S_FOUNDGAME found;
    found.server = server.Server;
    found.port = server.Port;
    found.game = game;
    return found;
}

S_WEBGAME_BASIC ToBasic(const S_WEBJOINREQUEST& request) {
    S_WEBGAME_BASIC b;
    b.Game = request.Game;
    b.Race = request.Race;
    b.Password = request.Password;
    b.URL = request.URL;
    b.Signature = request.Signature;
    return b;
}

// The checker with its access, a child of the frame: a change of the options
// wakes it, since the accounts it checks may have changed with them.
class CWebRequestCheckerHolder : public QObject {
public:
    CWebRequestCheckerHolder(CZELKMainFrame& frame, CAccountsStorage& accounts)
        : QObject(&frame), m_checker(accounts, m_access, [frame = &frame] {
              // The worker's thread (stopped before the frame goes): the frame
              // handles it on its own thread.
              frame->PostWebJoinAccepted(false);
          }) {
        connect(&frame, &CZELKMainFrame::optionsChanged, this, [this] { m_checker.Wake(); });
    }
    CWebRequestChecker& Checker() { return m_checker; }

private:
    CTransportWebRequestAccess m_access;
    CWebRequestChecker m_checker;
};

CTransportWebGameSearchProvider g_webProvider;
CTransportLanGameSearch g_lanAccess;
// The program installs its searches as it starts, and the way the transport
// reaches the personal server's direct listener through its local socket
// (the routes live in the transport library's sockets).
const bool g_installed =
    (SetWebGameSearchProvider(&g_webProvider), SetLanGameSearchAccess(&g_lanAccess),
     CNewGame::SetNetworkSearch(&NetworkSearch), CServerBridge::SetLocalRouteHook(&net::LocalRoutes::Set), true);

}  // namespace

S_WEBSEARCHGAME ToSearchGame(const S_WEBGAME_DESCRIPTION& d) {
    S_WEBSEARCHGAME g;
    g.Name = d.Name;
    g.Legend = d.Legend;
    g.Signature = d.Signature;
    g.URL = d.URL;
    g.Turns = d.Turns;
    g.Players = d.Players;
    g.Authorized = d.Authorized;
    g.PlayersText = d.GetPlayers();
    g.RequestedText = d.GetRequested();
    g.NeedText = d.GetNeed();
    g.Highlighted = d.Highlighted;
    g.Removed = d.Removed != 0;
    g.Races = d.Races;
    return g;
}

S_LANGAME ToLanGame(const S_GAME_DESCRIPTION& d) {
    S_LANGAME g;
    g.server = CopyServerFields<S_LANSERVER>(d);
    g.Name = d.Name;
    g.Options = d.Options;
    g.Size = d.Size;
    g.Planets = d.Planets;
    g.Races = d.Races;
    g.RacesTotal = d.RacesTotal;
    g.StatusNormal = d.StatusNormal;
    return g;
}

S_TRANSPORT_DIRECT ToDirect(const S_LANSERVER& s) { return CopyServerFields<S_TRANSPORT_DIRECT>(s); }

// ---- web --------------------------------------------------------------------------------------

S_WEBSEARCHRESULT CTransportWebGameSearch::QueryGames(CEvent& cancel, const GamesCallback& games,
                                                      const ProgressCallback& progress) {
    S_WEBSEARCHRESULT result;
    std::vector<std::pair<QString, S_WEB_ACCESSPOINT>> points;
    // The access points the transport asks: valid ones with an address.
    for (const auto& [name, point] : m_web.Points)
        if ((point.State == 0 || point.State == 1) && !point.Server.isEmpty()) points.emplace_back(name, point);
    const int total = int(points.size());
    if (progress) progress(0, total);
    for (int i = 0; i < total; ++i) {
        if (cancel.IsSet()) {
            result.cancelled = true;
            break;
        }
        const auto& [name, point] = points[size_t(i)];
        S_TRANSPORT_WEB one = m_web;
        one.Points = {{name, point}};
        bool answered = false;
        // The binding is captured through a reference of its own (clang 14 captures no structured binding).
        const int ok =
            CTransport::QueryGameInfo(one, cancel, [&, &point = point](const std::vector<S_WEBGAME_DESCRIPTION>& list) {
                answered = true;
                std::vector<S_WEBSEARCHGAME> converted;
                converted.reserve(list.size());
                for (const S_WEBGAME_DESCRIPTION& d : list) converted.push_back(ToSearchGame(d));
                if (games) games(point.Server, converted);
            });
        if (!answered && cancel.IsSet()) {
            result.cancelled = true;
            break;
        }
        ++result.asked;
        if (ok == 0)
            result.unreachable << name;
        else if (!answered)
            result.badAnswers << name;
        if (progress) progress(i + 1, total);
    }
    return result;
}

int CTransportWebGameSearch::Join(const S_JOINREQUEST& request,
                                  const std::function<void(const S_JOINREQUEST&)>& taken) {
    S_WEBGAME_JOINREQUEST r;
    r.Game = request.Game;
    r.Race = request.Race;
    r.Password = request.Password;
    r.URL = request.URL;
    r.Signature = request.Signature;
    r.Email = request.Email;
    r.Encoding = request.Encoding;
    r.AccPass = request.AccPass;
    return CTransport::JoinToGame(m_web, r, [&](const S_WEBGAME_JOINREQUEST&) {
        if (taken) taken(request);
    });
}

QString CTransportWebGameSearch::Remove(const S_WEBJOINREQUEST& request) {
    return CTransport::RemoveWEBRequest(m_web, ToBasic(request));
}

bool CTransportWebGameSearchProvider::WebModeActive() {
    return Defaults().TransferMode == S_TRANSPORT_CONNECTION_MODE::TRANSFER_WEB;
}

std::unique_ptr<IWebGameSearchAccess> CTransportWebGameSearchProvider::OpenAccess() {
    return std::make_unique<CTransportWebGameSearch>(Defaults().WEB);
}

// ---- web join-request checker -----------------------------------------------------------------

bool CTransportWebRequestAccess::WebModeActive() {
    const S_TRANSPORT_CONNECTION_MODE mode = Defaults();
    if (mode.TransferMode != S_TRANSPORT_CONNECTION_MODE::TRANSFER_WEB) return false;
    m_web = mode.WEB;
    return true;
}

QString CTransportWebRequestAccess::CheckRequest(const S_WEBJOINREQUEST& request) {
    return CTransport::CheckWEBRequest(m_web, ToBasic(request));
}

QString CTransportWebRequestAccess::RemoveRequest(const S_WEBJOINREQUEST& request) {
    return CTransport::RemoveWEBRequest(m_web, ToBasic(request));
}

void StartWebRequestChecker(CZELKMainFrame& frame, CAccountsStorage& accounts) {
    auto* holder = new CWebRequestCheckerHolder(frame, accounts);
    // It stops before the transport does; the holder goes with the frame.
    frame.AddStopStep([holder = QPointer<CWebRequestCheckerHolder>(holder)] {
        if (holder) holder->Checker().Stop();
    });
    holder->Checker().Start();
}

// ---- LAN --------------------------------------------------------------------------------------

void CTransportLanGameSearch::BeginSearch(GamesCallback games) {
    CTransport::BeginSearchForNewGames([games = std::move(games)](const std::vector<S_GAME_DESCRIPTION>& list) {
        std::vector<S_LANGAME> converted;
        converted.reserve(list.size());
        for (const S_GAME_DESCRIPTION& d : list) converted.push_back(ToLanGame(d));
        if (games) games(converted);
    });
}

void CTransportLanGameSearch::EndSearch() { CTransport::EndSearchForNewGames(); }

bool CTransportLanGameSearch::QueryGames(const S_LANSERVER& server, std::vector<S_LANGAME>& list) {
    std::vector<S_GAME_DESCRIPTION> found;
    const bool ok = CTransport::QueryGameInfo(ToDirect(server), found);
    for (const S_GAME_DESCRIPTION& d : found) list.push_back(ToLanGame(d));
    return ok;
}
