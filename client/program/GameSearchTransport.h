#pragma once
// The program's web and LAN game searches and its web join-request checker
// over the transport library: the shell's searches and checker speak through
// these, since the shell does not link the transport. Each access point is
// asked on its own, so the search can tell which of them could not be reached
// and which sent no game list. The searches are installed for the shell when
// the program starts; the checker runs once the transport does.
//
// Threads: the calls run on the searches' and the checker's workers; each web
// access keeps its own copy of the web settings.
#include <memory>

#include "client/shell/gamesearch/LanGameSearchDialog.h"
#include "client/shell/gamesearch/WebGameSearchDialog.h"
#include "client/shell/gamesearch/WebRequestChecker.h"
#include "transport/core/TransportRecords.h"

class CTransportWebGameSearch : public IWebGameSearchAccess {
public:
    explicit CTransportWebGameSearch(const S_TRANSPORT_WEB& web) : m_web(web) {}
    S_WEBSEARCHRESULT QueryGames(CEvent& cancel, const GamesCallback& games, const ProgressCallback& progress) override;
    int Join(const S_JOINREQUEST& request, const std::function<void(const S_JOINREQUEST&)>& taken) override;
    QString Remove(const S_WEBJOINREQUEST& request) override;

private:
    S_TRANSPORT_WEB m_web;
};

// Over the transport's default settings as they are when asked.
class CTransportWebGameSearchProvider : public IWebGameSearchProvider {
public:
    bool WebModeActive() override;
    std::unique_ptr<IWebGameSearchAccess> OpenAccess() override;
};

// The join-request checker's calls: the transport's, with the default web
// settings as they are at the start of each pass (the checker's thread only).
class CTransportWebRequestAccess : public IWebRequestAccess {
public:
    bool WebModeActive() override;
    QString CheckRequest(const S_WEBJOINREQUEST& request) override;
    QString RemoveRequest(const S_WEBJOINREQUEST& request) override;

private:
    S_TRANSPORT_WEB m_web;
};

// StartWebRequestChecker (ProgramParts.h) starts the program's checker over
// this access (user-interface thread, once the transport runs): it belongs
// to the frame, runs a pass whenever the options change, tells the frame
// (PostWebJoinAccepted) when an access point accepts a request,
// and stops with the frame's other parts, before the transport.

class CTransportLanGameSearch : public ILanGameSearchAccess {
public:
    void BeginSearch(GamesCallback games) override;
    void EndSearch() override;
    bool QueryGames(const S_LANSERVER& server, std::vector<S_LANGAME>& list) override;
};

// The records as the shell's searches hold them.
S_WEBSEARCHGAME ToSearchGame(const S_WEBGAME_DESCRIPTION& d);
S_LANGAME ToLanGame(const S_GAME_DESCRIPTION& d);
S_TRANSPORT_DIRECT ToDirect(const S_LANSERVER& s);
