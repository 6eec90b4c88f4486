/*
 * Builds the planets window from a two-row splitter, with the planets table on top and a tab
 * container below, and moves its layout to and from the window context. The container registers
 * one factory per tab and then selects the first tab. Saving and restoring both run the base class
 * first, then handle the top row's size, then pass on to the two panes. The frame's view id keys
 * the stored context and is also given to the table views as their command id.
 */
#include "client/objectviews/windows/PlanetsFrame.h"

#include "client/objectviews/windows/GroupsView.h"
#include "client/objectviews/windows/PlanetCalculator.h"
#include "client/objectviews/windows/RacesView.h"
#include "client/objectviews/windows/ShipTypesView.h"
#include "client/widgets/ExSplitterWnd.h"
#include "client/widgets/WindowContext.h"

CPlanetTableContainer::CPlanetTableContainer(CTableCatalog& catalog, CGameParts* document, QWidget* parent,
                                             const CDisplaySettings* display)
    : CViewTablesContainer(parent) {
    // The factory captures the catalog by reference and the document as a pointer, so both must
    // still be alive whenever the container runs it.
    AddView(kCalculatorTab, [&catalog, document](int viewId, QWidget* p) -> QWidget* {
        return new CPlanetCalculator(catalog, document, viewId, p);
    });
    AddView(kGroupsTab, [&catalog, document, display](int viewId, QWidget* p) -> QWidget* {
        auto* view = new CGroupsView(catalog, document, viewId, p, display);
        // The view keeps its own tab id from the constructor; the frame's id is set separately
        // here.
        view->SetFrameCommandId(CPlanetsFrame::kViewId);
        return view;
    });
    AddView(kShipTypesTab, [&catalog, document](int viewId, QWidget* p) -> QWidget* {
        auto* view = new CShipTypesView(catalog, document, viewId, p);
        view->SetFrameCommandId(CPlanetsFrame::kViewId);
        return view;
    });
    AddView(kRacesTab, [&catalog, document](int viewId, QWidget* p) -> QWidget* {
        auto* view = new CRacesView(catalog, document, viewId, p);
        view->SetFrameCommandId(CPlanetsFrame::kViewId);
        return view;
    });
    // Index 0 is the calculator because it was added first, so reordering the AddView calls
    // changes the opening tab.
    if (Count() > 0) SelectView(0);
}

CPlanetsFrame::CPlanetsFrame(CTableCatalog& catalog, CGameParts* document, QWidget* parent,
                             const CDisplaySettings* display)
    : CBaseFrame(parent) {
    viewId = kViewId;
    m_splitter = new CExSplitterWnd(2, 1, this);
    m_planets = new CPlanetsView(catalog, document, kViewId);
    m_planets->SetFrameCommandId(kViewId);
    m_planets->SetFrameMode(CTableView::FRAME_PANE);
    m_tabs = new CPlanetTableContainer(catalog, document, nullptr, display);
    m_splitter->SetPane(0, 0, m_planets);
    m_splitter->SetPane(1, 0, m_tabs);
    // The top row starts at 300 with a minimum of 0, which holds until a stored height replaces
    // it. RecalcLayout follows to apply the new size.
    m_splitter->SetRowInfo(0, 300, 0);
    m_splitter->RecalcLayout();
    setCentralWidget(m_splitter);
}

void CPlanetsFrame::OnSaveContext() {
    CBaseFrame::OnSaveContext();
    S_WINDOWCONTEXT& context = WindowContext(kViewId);
    // Only the top row is stored; restoring sets no size for the lower one.
    const S_ROWCOLINFO& row = m_splitter->RowInfo(0);
    context.values[QStringLiteral("rows_height")] = row.current;
    context.values[QStringLiteral("rows_minimal")] = row.minimum;
    SaveContextOf(m_planets);
    SaveContextOf(m_tabs);
}

void CPlanetsFrame::OnRestoreContext() {
    CBaseFrame::OnRestoreContext();
    S_WINDOWCONTEXT& context = WindowContext(kViewId);
    auto height = context.values.find(QStringLiteral("rows_height"));
    // Without a stored height the constructor's split stays, even if a minimum was stored. A
    // height without a minimum is restored with minimum 0.
    if (height != context.values.end()) {
        auto minimal = context.values.find(QStringLiteral("rows_minimal"));
        m_splitter->SetRowInfo(0, height->second, minimal == context.values.end() ? 0 : minimal->second);
        m_splitter->RecalcLayout();
    }
    RestoreContextOf(m_planets);
    RestoreContextOf(m_tabs);
}

void CPlanetsFrame::AdjustNormalPosition(QRect& normal) {
    // The rectangle only ever grows, and its top left corner stays put: if 400 x 300 is needed,
    // 350 x 500 becomes 400 x 500.
    const QRect needed = m_splitter->GetFixedExtent();
    if (normal.width() < needed.width()) normal.setWidth(needed.width());
    if (normal.height() < needed.height()) normal.setHeight(needed.height());
}
