#pragma once
// CRacesFrame: the window of a game's races command (view id VIEWID::Races): the
// races table on top and, below it, the history of the race marked there
// (CRacesHistoryView, STRID::RacesHistoryTable) beside the races graph (CRacesGraph, STRID::RacesGraph).
// Marking races in the table makes the history follow the first one (every
// window of the frame hears the marks). The sizes of both splitters are kept
// in the frame's window context with its placement ("main" and "vert");
// saving and restoring the context passes on to the three panes. The frame
// never shrinks below what the fixed rows and columns need. UI thread only.
#include "client/foundation/ViewIds.h"
#include "client/widgets/BaseFrame.h"

class CDisplaySettings;
class CExSplitterWnd;
class CRacesGraph;
class CRacesHistoryView;
class CRacesView;
class CGameParts;
class CTableCatalog;

class CRacesFrame : public CBaseFrame {
    Q_OBJECT
public:
    static constexpr int kViewId = VIEWID::Races;
    // display: the program's fonts and colours (null: the built-in ones); they outlive the frame.
    CRacesFrame(CTableCatalog& catalog, CGameParts* document, QWidget* parent = nullptr,
                const CDisplaySettings* display = nullptr);

    CRacesView* Races() const { return m_races; }
    CRacesHistoryView* History() const { return m_history; }
    CRacesGraph* Graph() const { return m_graph; }
    CExSplitterWnd* MainSplitter() const { return m_main; }
    CExSplitterWnd* VertSplitter() const { return m_vert; }
    // The game's data changed (a turn switch among them): the graph draws the new turn.
    void OnGameDataChanged();

protected:
    void OnSaveContext() override;
    void OnRestoreContext() override;
    void AdjustNormalPosition(QRect& normal) override;

private:
    CExSplitterWnd* m_main;
    CExSplitterWnd* m_vert;
    CRacesView* m_races;
    CRacesHistoryView* m_history;
    CRacesGraph* m_graph;
};
