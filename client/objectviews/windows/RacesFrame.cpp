/*
 * Builds a window of two nested splitters and passes saving, restoring and data changes on to what
 * they hold. The outer splitter has two rows, the races table over the inner one, which puts
 * history and graph side by side. The constructor fills the splitters before laying them out, and
 * starts the graph last. Save and restore have to use the same names and context id.
 */
#include "client/objectviews/windows/RacesFrame.h"

#include "client/objectviews/windows/RacesGraph.h"
#include "client/objectviews/windows/RacesHistoryView.h"
#include "client/objectviews/windows/RacesView.h"
#include "client/widgets/ExSplitterWnd.h"
#include "client/widgets/WindowContext.h"

CRacesFrame::CRacesFrame(CTableCatalog& catalog, CGameParts* document, QWidget* parent, const CDisplaySettings* display)
    : CBaseFrame(parent) {
    viewId = kViewId;
    m_main = new CExSplitterWnd(2, 1, this);
    m_races = new CRacesView(catalog, document, kViewId);
    m_races->SetFrameCommandId(kViewId);
    m_races->SetFrameMode(CTableView::FRAME_PANE);
    m_vert = new CExSplitterWnd(1, 2);
    m_history = new CRacesHistoryView(catalog, document);
    m_history->SetFrameMode(CTableView::FRAME_PANE);
    m_graph = new CRacesGraph(document, nullptr, display);
    m_vert->SetPane(0, 0, m_history);
    m_vert->SetPane(0, 1, m_graph);
    m_vert->SetColumnInfo(0, 300, 0);
    m_main->SetPane(0, 0, m_races);
    m_main->SetPane(1, 0, m_vert);
    m_main->SetRowInfo(0, 300, 0);
    setCentralWidget(m_main);
    m_main->RecalcLayout();
    m_vert->RecalcLayout();
    m_graph->InitialUpdate();
}

// The graph is told directly because, unlike the history view, it does not connect itself to the
// document.
void CRacesFrame::OnGameDataChanged() { m_graph->OnGameDataChanged(); }

void CRacesFrame::OnSaveContext() {
    CBaseFrame::OnSaveContext();
    S_WINDOWCONTEXT& context = WindowContext(kViewId);
    m_main->SaveState(context, QStringLiteral("main"));
    m_vert->SaveState(context, QStringLiteral("vert"));
    SaveContextOf(m_races);
    SaveContextOf(m_history);
    SaveContextOf(m_graph);
}

void CRacesFrame::OnRestoreContext() {
    CBaseFrame::OnRestoreContext();
    S_WINDOWCONTEXT& context = WindowContext(kViewId);
    m_main->RestoreState(context, QStringLiteral("main"));
    m_vert->RestoreState(context, QStringLiteral("vert"));
    RestoreContextOf(m_races);
    RestoreContextOf(m_history);
    RestoreContextOf(m_graph);
}

void CRacesFrame::AdjustNormalPosition(QRect& normal) {
    const QRect needed = m_main->GetFixedExtent();
    // Grows each side on its own and never shrinks one: with 500x400 needed, 450x600 becomes
    // 500x600, the top left corner staying put.
    if (normal.width() < needed.width()) normal.setWidth(needed.width());
    if (normal.height() < needed.height()) normal.setHeight(needed.height());
}
