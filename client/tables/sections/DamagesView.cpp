#include "client/tables/sections/DamagesView.h"

CDamagesView::CDamagesView(CTableCatalog& catalog, QWidget* parent, int32_t tableId)
    : CPlanetEventsView(catalog, parent, tableId, CDamagesTable::FillRoutine(), CDamagesTable::DefaultColumns()) {}

bool CDamagesView::OnModeChanged(int32_t tableId, const AUTO::CSmartPtr<IBaseViewMode>& mode) {
    if (tableId != TableId() || !mode) return false;
    State().SetMode(mode);
    RequestRefill();
    return true;
}

// The table keeps no mode of its own in the context; it only fills again.
void CDamagesView::RestoreModeState(S_WINDOWCONTEXT&) { RequestRefill(); }
