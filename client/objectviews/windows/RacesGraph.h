#pragma once
// CRacesGraph: the races graph pane (view id STRID::RacesGraph, bottom right of the races
// frame) over CRacesGraphCore. It draws the document's chart mode for the
// turn the document shows and draws again whenever the game's data changes
// (a turn switch among such changes). Its context menu
// chooses the races (CRacesSelector, modal) and the mode (votes pie or planet
// bars). UI thread only.
#include <functional>

#include "client/objectviews/RacesGraphCore.h"
#include "client/objectviews/windows/GraphObject.h"
#include "client/script/GameKey.h"

class CGameParts;
class CRacesSelector;
class QMenu;

class CRacesGraph : public CGraphObject {
public:
    // The document and the program's colours (display, null: the built-in ones) outlive the pane.
    explicit CRacesGraph(CGameParts* document, QWidget* parent = nullptr, const CDisplaySettings* display = nullptr);

    // Reads the program colours, sets the title layout and the background, draws the document's mode.
    void InitialUpdate();
    bool Initialized() const { return m_initialized; }
    // Draws the document's mode again.
    void Redraw();

    // The selector's runner (tests answer it); true when it was closed with OK.
    void SetSelectorRunner(std::function<bool(CRacesSelector&)> run) { m_runSelector = std::move(run); }
    bool BuildMenu(QMenu& menu);
    void RunCommand(int command);
    // Draws again (once set up) and renews the caption.
    void OnGameDataChanged() override;

protected:
    // A turn switch the pane was not told of is caught when it is painted.
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The model of the document's mode and turn, without a repaint.
    void Compute();

    CGameParts* m_document;
    const CDisplaySettings* m_display;
    bool m_initialized = false;
    S_GAMEKEY m_drawnKey;
    QColor m_others;
    std::function<bool(CRacesSelector&)> m_runSelector;
};
