#include "client/document/GameParts.h"

#include <QString>

#include "client/document/DocumentAIRunner.h"
#include "client/document/DocumentData.h"
#include "client/document/DocumentDescriptions.h"
#include "client/document/DocumentGameData.h"
#include "client/document/DocumentNotes.h"
#include "client/document/DocumentOrders.h"
#include "client/document/DocumentPaths.h"
#include "client/document/DocumentPlanetDevelopments.h"
#include "client/document/DocumentRaces.h"
#include "client/document/DocumentRefresh.h"
#include "client/document/DocumentRouteGuess.h"
#include "client/document/DocumentScript.h"
#include "client/document/DocumentSelection.h"
#include "client/document/DocumentServices.h"
#include "client/document/DocumentSummaries.h"
#include "client/document/DocumentTreaties.h"
#include "client/document/DocumentUiLink.h"
#include "client/foundation/ObjectLock.h"
#include "client/turndata/GameDBRegistry.h"

// The parts in the order they are made; they go in the reverse order. Each is
// made after the parts its wiring reaches at once, and the order writer and
// the automated-player runner come last so that everything they write
// through outlives them: windows, refresh, data, turn databases, paths,
// races, descriptions, selection, route guess, treaties, notes, planet
// developments, summaries, script, orders, automated player. Their threads
// are stopped before any of them goes (see ~CGameParts).
struct CGameParts::S_PARTS {
    S_PARTS(CGameParts& game, IDocumentHost& host, const S_DOCUMENTTIMING& timing);

    CGameParts& m_Game;
    IDocumentHost& m_Host;
    S_DOCUMENTTIMING m_Timing;
    CDocumentUiLink m_Windows;
    CDocumentRefresh m_Refresh;
    CDocumentData m_Data{[this] { m_Game.SetModifiedFlag(); }};
    CDocumentGameData m_GameData{m_Host.ShutdownEvent(), m_Timing.periodicMs};
    CDocumentPaths m_Paths;
    // The races played, with the passwords their orders are sent with.
    CDocumentRaces m_Races;
    // Colours not chosen come from the program's colour table; the shown race is the own one.
    CDocumentDescriptions m_Descriptions{CDocumentDescriptions::S_COLORSOURCE{
        .colorItem = [this](int id) { return m_Host.ColorItem(id); },
        .ownRace = [this] { return m_Selection.Key().raceName; },
        .gameData = [this] { return m_GameData.Registry(); },
    }};
    // The windows hear of a new key or selection and are refreshed; modified: the
    // document file keeps the change.
    CDocumentSelection m_Selection{[this](bool modified) {
        m_Game.OnCurrentKeyChanged();
        m_Refresh.RequestFullRefresh();
        if (modified) m_Game.SetModifiedFlag();
    }};
    // The route guess of each imported turn; the shown turn's windows hear of each guess.
    CDocumentRouteGuess m_RouteGuess{m_Host, [this] { return m_GameData.Registry(); },
                                     [this](const S_GAMEKEY& key) {
                                         if (m_Selection.IsKey(key))
                                             m_Windows.Post([](IDocumentUi& ui) { ui.TurnDataChanged(); });
                                     }};
    CDocumentTreaties m_Treaties{[this] { m_Game.SetModifiedFlag(); }};
    CDocumentNotes m_Notes{[this] { m_Game.SetModifiedFlag(); }};
    CDocumentPlanetDevelopments m_PlanetDevelopments{
        [this] {
            auto registry = m_GameData.Registry();
            return registry ? registry->GetOptions() : 0u;
        },
        [this] { m_Windows.Post([](IDocumentUi& ui) { ui.PlanetDevelopmentChanged(); }); }};
    CDocumentSummaries m_Summaries{[this] { return m_GameData.Registry(); }};
    // What scripts, tables and consoles see of the game.
    CDocumentScript m_Script{m_Game};
    // The orders with the one writer of the orders of windows, dialogs, the map and
    // the automated player; late, so that everything it writes through outlives it.
    CDocumentOrders m_Orders{
        m_Host, m_Races, m_Selection,
        CDocumentOrders::S_GAME{.name = [this] { return m_Paths.GetGameName(); },
                                .gameData = [this] { return m_GameData.Registry(); },
                                .added =
                                    [this](const S_GAMEKEY& key) {
                                        m_Summaries.ForgetTurn(key);
                                        m_Refresh.QueueFullRefresh();
                                    },
                                .written =
                                    [this] {
                                        m_Windows.Post([](IDocumentUi& ui) { ui.TurnDataChanged(); });
                                        m_Host.OrdersChanged(&m_Game);
                                    }}};
    // The automated player, whose orders go through the writer above.
    CDocumentAIRunner m_AIRunner{m_Host, m_Timing, m_Orders, [this] { return m_Data.GetOwnAISettings(); }};
};

CGameParts::S_PARTS::S_PARTS(CGameParts& game, IDocumentHost& host, const S_DOCUMENTTIMING& timing)
    : m_Game(game),
      m_Host(host),
      m_Timing(timing),
      m_Refresh(CDocumentRefresh::S_SOURCE{
          .shutdown = &host.ShutdownEvent(),
          .hasWindows = [this] { return m_Windows.HasWindows(); },
          .postToUi = [this](std::function<void(IDocumentUi&)> fn) { return m_Windows.Post(std::move(fn)); },
          // A pass's context: the turn data, the shown key and selection, the colours.
          .makeContext =
              [this] {
                  S_REFRESHCONTEXT ctx;
                  ctx.gameData = m_GameData.Registry();
                  ctx.key = m_Selection.Get(ctx.selection);
                  ctx.raceColors = m_Descriptions.GetRaceColorMap(ctx.key);
                  ctx.tables = m_Host.TableSettings();
                  // The command rules of the UI thread read the shown turn's record kinds from here.
                  if (ctx.gameData)
                      if (auto db = ctx.gameData->Find(ctx.key)) {
                          uint32_t kinds;
                          {
                              CObjectLock lock(db.Get());
                              kinds = CDocumentGameData::RecordKindsOf(*db);
                          }
                          m_GameData.KeepRecordKinds(ctx.key, kinds);
                      }
                  return ctx;
              },
          .gameData = [this] { return m_GameData.Registry(); },
          .descriptions = &m_Script,
          .jobFailed =
              [this](const char* what) {
                  m_Host.WriteLog(
                      QStringLiteral("! Unhandled exception in the load and update thread of %1: %2")
                          .arg(QString::fromStdU16String(m_Paths.GetGameName()), QString::fromLocal8Bit(what)));
              },
          .tables = host.TableSettings(),
      }) {}

CGameParts::CGameParts(IDocumentHost& host, const S_DOCUMENTTIMING& timing)
    : m_Host(host), m_Parts(std::make_unique<S_PARTS>(*this, host, timing)) {
    m_Parts->m_AIRunner.Start();
    m_Parts->m_GameData.Start();
    m_Parts->m_RouteGuess.Start();
}

CGameParts::~CGameParts() {
    S_PARTS& p = *m_Parts;
    // Work posted to the UI thread finds the game gone from now on (work that runs is waited for).
    p.m_Windows.Close();
    p.m_GameData.Stop();
    p.m_AIRunner.Stop();
    p.m_Refresh.Stop();
    p.m_RouteGuess.Stop();
    // The order writer goes last and first writes what it was given (the runner's lines
    // too): a closing game loses no posted line.
    p.m_Orders.Stop();
    p.m_GameData.Close();
    m_Host.DocumentGone(p.m_Paths.GetGameName());
}

CDocumentUiLink& CGameParts::Windows() const { return m_Parts->m_Windows; }
CDocumentPaths& CGameParts::Paths() const { return m_Parts->m_Paths; }
CDocumentGameData& CGameParts::GameData() const { return m_Parts->m_GameData; }
CDocumentSelection& CGameParts::Selection() const { return m_Parts->m_Selection; }
CDocumentRefresh& CGameParts::Refresh() const { return m_Parts->m_Refresh; }
CDocumentRaces& CGameParts::Races() const { return m_Parts->m_Races; }
CDocumentOrders& CGameParts::Orders() const { return m_Parts->m_Orders; }
CDocumentAIRunner& CGameParts::AIRunner() const { return m_Parts->m_AIRunner; }
CDocumentData& CGameParts::Data() const { return m_Parts->m_Data; }
CDocumentDescriptions& CGameParts::Descriptions() const { return m_Parts->m_Descriptions; }
CDocumentTreaties& CGameParts::Treaties() const { return m_Parts->m_Treaties; }
CDocumentNotes& CGameParts::Notes() const { return m_Parts->m_Notes; }
CDocumentPlanetDevelopments& CGameParts::PlanetDevelopments() const { return m_Parts->m_PlanetDevelopments; }
CDocumentSummaries& CGameParts::Summaries() const { return m_Parts->m_Summaries; }
CDocumentScript& CGameParts::Script() const { return m_Parts->m_Script; }
CTableCatalog& CGameParts::TableCatalog() const { return m_Host.TableCatalog(); }
CDocumentRouteGuess& CGameParts::RouteGuess() const { return m_Parts->m_RouteGuess; }

IDocumentTransport* CGameParts::Transport() const { return m_Host.Transport(); }

void CGameParts::QueueImportedTurn(const S_GAMEKEY& key) {
    // The turn was imported anew: what it holds is read again.
    m_Parts->m_GameData.ForgetRecordKinds();
    m_Parts->m_RouteGuess.Queue(key);
}

size_t CGameParts::RouteGuessesQueued() const { return m_Parts->m_RouteGuess.m_Queue.Get().size(); }

void CGameParts::OnCurrentKeyChanged() {
    m_Parts->m_Windows.Post([](IDocumentUi& ui) { ui.CurrentChanged(); });
}
