/*
 * Joins the history fill routine to a view and refills it when the marks in its frame change.
 */
#include "client/objectviews/windows/RacesHistoryView.h"

#include "client/document/GameParts.h"
#include "client/objectviews/windows/PlanetsView.h"

CRacesHistoryView::CRacesHistoryView(CTableCatalog& catalog, CGameParts* document, int32_t tableId, QWidget* parent)
    : CTableView(catalog, tableId, CRacesHistoryTable::FillRoutine(), parent), m_document(document) {
    CRacesHistoryTable::InstallDefaultColumns(catalog, tableId);
    ConnectToDocument(*this, document);
    AUTO::CSmartPtr<IBaseViewMode> mode;
    mode.Attach(new S_DEFAULTMODE);
    State().SetMode(mode);
}

void CRacesHistoryView::FollowMarkedRaces(const S_MARKEDROWS& marked) {
    if (!m_document) return;
    // The race must be stored before the refill is requested, since the fill reads it from the
    // document.
    CRacesHistoryTable::Follow(*m_document, marked);
    RequestRefill();
}
