#pragma once
// CMapWindow: the star map as a window of a game: the map view over the
// game document's map interface, which it owns, with its side panes: below
// the map a tables pane (the groups, fleets, incomings, ship types and routes
// of the turn, one tab each), or, in the wide-screen arrangement (profile
// "Settings"/"WideScreen"), beside the map a tables pane, the planet pane that
// shows the selected planet and a second tables pane with tables of their own
// (columns and filters kept apart). The map's hand-overs (planets to the
// planets view, owners to mail, battles to the viewer) open or find those
// windows of the same game; its context menu writes order lines through the
// game's order writer. The map's state (position, scale, bookmarks, circles,
// display rules) is kept by the game's file through the window host.
// UI thread only; the document outlives it.
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <array>
#include <memory>

#include "client/foundation/PlayerSettings.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/ViewIds.h"
#include "client/script/GameKey.h"
#include "client/tables/TablesContainer.h"

class CDocumentMapSource;
class CGameWindowHost;
class CMapViewNotifier;
class CPlanetsInfo;
class CRoutesView;
class CGroupsView;
class CSciencesView;
class CFleetsView;
class CGameParts;
class CZELKView;
class CChildFrame;
class CExSplitterWnd;
class QSplitter;
struct S_DRAWMAPMODE;

// The tables pane of the map: five tabs, the first chosen. The pane in the third
// row of the wide arrangement (second) uses table ids of its own.
class CMapTablesContainer : public CViewTablesContainer {
    Q_OBJECT
public:
    static constexpr std::array<int, 5> kTableIds = {STRID::GroupsAllRacesTable, VIEWID::Fleets, STRID::IncomingsTable,
                                                     STRID::ShipTypesTab, VIEWID::Routes};
    static constexpr std::array<int, 5> kSecondTableIds = {STRID::GroupsOtherRacesTable, STRID::SecondFleetsTable,
                                                           STRID::SecondIncomingsTable, STRID::SecondShipTypesTable,
                                                           STRID::RoutesPanelTable};
    CMapTablesContainer(CGameWindowHost& host, bool second, QWidget* parent = nullptr);
    // The table id of each tab, in order.
    const std::array<int, 5>& TableIds() const { return m_ids; }

private:
    std::array<int, 5> m_ids;
};

// The planet pane: the selected planet's figures (empty fields without a selection).
class CMapExtension : public QScrollArea {
    Q_OBJECT
public:
    explicit CMapExtension(CGameParts& document, QWidget* parent = nullptr);
    // Reads the first selected object as a planet; one that is no planet leaves the pane as it was.
    void ShowSelection();
    CPlanetsInfo* Panel() const { return m_panel; }

private:
    CGameParts& m_document;
    CPlanetsInfo* m_panel;
};

class CMapWindow : public QWidget {
    Q_OBJECT
public:
    // notifier: what tells the program's map windows that one edited the status lines (null: none).
    explicit CMapWindow(CGameWindowHost& host, CMapViewNotifier* notifier = nullptr, QWidget* parent = nullptr);
    ~CMapWindow() override;

    CZELKView& View() const { return *m_view; }
    CGameParts& Document() const { return m_document; }
    // The side panes: the tables pane (0) and, in the wide arrangement, the second
    // tables pane (1) and the planet pane; null where the arrangement has none.
    CMapTablesContainer* Tables(int i) const { return m_tables[size_t(i)]; }
    CMapExtension* PlanetPane() const { return m_extension; }
    QSplitter* MainSplitter() const;
    CChildFrame* Frame() const { return m_frame; }
    bool WideScreen() const { return m_extension != nullptr; }
    // The game's turn or selection changed, or (data) the turn's data did.
    void DocumentChanged(bool data);
    // The window a drag of groups or fleets came from: it is activated again after the send.
    void SetReturnWindow(QMdiSubWindow* window) { m_returnWindow = window; }
    // The tool bar's buttons follow the map's switches and commands.
    void UpdateToolBar();

private:
    // The caption shows the scale and the rule in force after the game and turn.
    void UpdateCaption();
    // The frame's tool bar: zooms, the search, note editing and the switches.
    void FillToolBar();
    // The game's (or the program's) picture behind the map, read again when its settings changed.
    void LoadBackground();

    CGameParts& m_document;
    S_GAMEKEY m_shownKey;
    std::unique_ptr<CDocumentMapSource> m_source;
    // The map settings of a window made without the application (its settings own the program's).
    std::unique_ptr<S_DRAWMAPMODE> m_ownMode;
    CZELKView* m_view;
    CChildFrame* m_frame = nullptr;
    CExSplitterWnd* m_split = nullptr;
    std::array<CMapTablesContainer*, 2> m_tables{};
    CMapExtension* m_extension = nullptr;
    QPointer<CGameWindowHost> m_host;
    QPointer<QMdiSubWindow> m_returnWindow;
    bool m_backgroundLoaded = false;
    S_BACKGROUNDIMAGE m_backgroundOwn, m_backgroundApplication;
};

// The map's sends through the order dialogs (the send dialog, loading first).
void JoinMapOrders(CZELKView& view, CGameWindowHost& host);
// Routes dragged from the routes table onto the game's map: their new destination is picked there.
void JoinRoutesToMap(CRoutesView& view);
// Groups dragged onto the map of their own game are sent from there (through the send
// dialog); the map of another game refuses them. The view's other drop targets stay.
void JoinGroupsToMap(CGroupsView& view);
// Sciences dragged onto the map of their own game are taken there (and nothing is done
// with them); the map of another game refuses them.
void JoinSciencesToMap(CSciencesView& view);
// Fleets dragged onto the map of their own game are taken beside its picture and refused
// on it (they are sent by their command); the map of another game refuses them.
void JoinFleetsToMap(CFleetsView& view);
