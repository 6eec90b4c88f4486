#include "client/objectviews/windows/RacesHistoryView.h"

#include "client/document/ZELKDoc.h"
#include "client/objectviews/windows/ObjectViewMessages.h"
#include "client/objectviews/windows/PlanetsView.h"

CRacesHistoryView::CRacesHistoryView(CZELKDoc* document, int32_t tableId, QWidget* parent)
    : CTableView(tableId, CRacesHistoryTable::FillRoutine(), parent), m_document(document) {
    CRacesHistoryTable::InstallDefaultColumns(tableId);
    ConnectToDocument(*this, document);
    AUTO::CSmartPtr<IBaseViewMode> mode;
    mode.Attach(new S_DEFAULTMODE);
    State().SetMode(mode);
}

void CRacesHistoryView::FollowMarkedRaces(const S_MARKEDROWS& marked) {
    if (!m_document) return;
    CRacesHistoryTable::Follow(*m_document, marked);
    RequestRefill();
}

bool CRacesHistoryView::event(QEvent* event) {
    if (CWindowMessage::MessageOf(event) == WM_RACESMARKED) {
        if (const auto* marked = reinterpret_cast<const S_MARKEDROWS*>(static_cast<CWindowMessage*>(event)->lParam))
            FollowMarkedRaces(*marked);
        return true;
    }
    return CTableView::event(event);
}
