#pragma once
// CMapWindow: the star map as a window of a game: the map view over the
// game document's map interface, which it owns. The map's hand-overs (planets
// to the planets view, owners to mail, battles to the viewer) open or find
// those windows of the same game. The map's state (position, scale, bookmarks,
// circles, display rules) is kept by the game's file through the window host.
// UI thread only; the document outlives it.
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "client/script/GameKey.h"

class CDocumentMapSource;
class CGameWindowHost;
class CZELKDoc;
class CZELKView;

class CMapWindow : public QWidget {
    Q_OBJECT
public:
    explicit CMapWindow(CGameWindowHost& host, QWidget* parent = nullptr);
    ~CMapWindow() override;

    CZELKView& View() const { return *m_view; }
    // The game's turn or selection changed, or (data) the turn's data did.
    void DocumentChanged(bool data);
    // The window a drag of groups or fleets came from: it is activated again after the send.
    void SetReturnWindow(QMdiSubWindow* window) { m_returnWindow = window; }

private:
    // The caption shows the scale and the rule in force after the game and turn.
    void UpdateCaption();

    CZELKDoc& m_document;
    S_GAMEKEY m_shownKey;
    std::unique_ptr<CDocumentMapSource> m_source;
    CZELKView* m_view;
    QPointer<CGameWindowHost> m_host;
    QPointer<QMdiSubWindow> m_returnWindow;
};

// The map's sends through the order dialogs (the send dialog, loading first).
void JoinMapOrders(CZELKView& view, CGameWindowHost& host);
