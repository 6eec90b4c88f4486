#pragma once
// CGameParts: the parts of one game and nothing else. Each part has its own
// header; a caller includes this one and the headers of the parts it uses,
// and reaches the part it needs (game.Orders().PostOrders(...),
// game.Selection().Key()):
// - its turn databases with the periodic closer of idle ones (GameData),
//   its name, file and folders (Paths), the way to its windows (Windows);
// - the shown turn and selection (Selection) and the refresh of the windows'
//   tables with the load and update thread (Refresh);
// - the races played (Races), the orders with the order writer (Orders),
//   the automated player with its runner thread (AIRunner);
// - what the player keeps about the game in its file: descriptions and
//   colours (Descriptions), treaties and templates (Treaties), map notes
//   (Notes), planet developments, race history and summaries (Summaries), and
//   the plain settings and data (Data);
// - the script adapter scripts, tables and mini consoles see the game through
//   (Script); the route-guess worker works inside.
// The game document (CZELKDoc) is made of these parts and adds the life
// cycle of its file; only the program that makes games knows it.
//
// Threads: made and destroyed on the UI thread; the parts say which of their
// members any thread may call. The destructor stops every thread of the parts
// within bounded time; work posted to the UI thread and not yet run is then dropped.
#include <atomic>
#include <cstddef>
#include <memory>

class CDocumentAIRunner;
class CDocumentData;
class CDocumentDescriptions;
class CDocumentGameData;
class CDocumentNotes;
class CDocumentOrders;
class CDocumentPaths;
class CDocumentPlanetDevelopments;
class CDocumentRaces;
class CDocumentRefresh;
class CDocumentRouteGuess;
class CDocumentScript;
class CDocumentSelection;
class CDocumentSummaries;
class CDocumentTreaties;
class CDocumentUiLink;
class CTableCatalog;
class IDocumentHost;
class IDocumentTransport;
struct S_DOCUMENTTIMING;
struct S_GAMEKEY;
struct S_GAMESETTINGS;

class CGameParts {
public:
    virtual ~CGameParts();
    CGameParts(const CGameParts&) = delete;
    CGameParts& operator=(const CGameParts&) = delete;

    // The way to the game's windows on the UI thread (set before the game is created or opened).
    CDocumentUiLink& Windows() const;
    // The game's name, its file's path and folders, the reason an open or save failed.
    CDocumentPaths& Paths() const;
    // The game's turn databases (GameData().Registry(), null before the game is created or opened).
    CDocumentGameData& GameData() const;
    // The shown turn and the objects selected in it; the windows hear of every change.
    CDocumentSelection& Selection() const;
    // The scheduling of the windows' tables and the load and update thread that fills them.
    CDocumentRefresh& Refresh() const;
    // The races played with their passwords, the orders of the game's turns, its automated player.
    CDocumentRaces& Races() const;
    CDocumentOrders& Orders() const;
    CDocumentAIRunner& AIRunner() const;
    // The plain settings and data the game keeps in its file (mail index, simulator, schedule...).
    CDocumentData& Data() const;
    // The player's descriptions, race colours and table settings.
    CDocumentDescriptions& Descriptions() const;
    CDocumentTreaties& Treaties() const;
    CDocumentNotes& Notes() const;
    CDocumentPlanetDevelopments& PlanetDevelopments() const;
    CDocumentSummaries& Summaries() const;
    // What scripts of this game see: the game data, the shared variables, the starting context.
    CDocumentScript& Script() const;
    // The tables' catalog the game's windows, fills and scripts work from (its host's; it outlives the game).
    CTableCatalog& TableCatalog() const;

    // Whether the game's file lacks changes made since it was saved.
    bool IsModified() const { return m_Modified.load(); }
    void SetModifiedFlag(bool modified = true) { m_Modified.store(modified); }
    // The transport the game's orders and messages go out through; null when the program has none.
    IDocumentTransport* Transport() const;
    // A turn was imported: its route guess is queued and what it holds is read again.
    void QueueImportedTurn(const S_GAMEKEY& key);
    // The game settings the options dialog shows and changes (several parts at once).
    S_GAMESETTINGS GetGameSettings() const;
    void SetGameSettings(const S_GAMESETTINGS& settings);

protected:
    // Makes the parts and starts the periodic thread, the automated-player runner
    // and the route-guess worker (the load and update thread starts with the game).
    CGameParts(IDocumentHost& host, const S_DOCUMENTTIMING& timing);
    // The current key or the selection changed: the windows hear it on the UI thread.
    virtual void OnCurrentKeyChanged();
    // The route guess of imported turns (the game's life cycle rescans its turns).
    CDocumentRouteGuess& RouteGuess() const;
    // How many imported turns still wait for their route guess.
    size_t RouteGuessesQueued() const;

    IDocumentHost& m_Host;

private:
    // The script adapter reaches the program (colour names, mini consoles) through the host.
    friend class CDocumentScript;
    struct S_PARTS;
    std::atomic<bool> m_Modified{false};
    std::unique_ptr<S_PARTS> m_Parts;
};
