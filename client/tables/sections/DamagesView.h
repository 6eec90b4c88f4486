#pragma once
// CDamagesView: the damages-by-explosions table in a window, over
// CDamagesTable (see CPlanetEventsView for what the view does). Unlike the
// bombings it follows the document's mode changes of its table: a view of the
// table takes the new mode record and refills, and restoring its state
// refills it as well. UI thread only.
#include "client/tables/sections/DamagesTable.h"
#include "client/tables/sections/PlanetEventsView.h"

class CDamagesView : public CPlanetEventsView {
public:
    explicit CDamagesView(CTableCatalog& catalog, QWidget* parent = nullptr, int32_t tableId = CDamagesTable::kTableId);

    // Makes the view as a tab of a tables container (the view id is the table id).
    static CViewTablesContainer::ViewFactory Factory(CTableCatalog& catalog) {
        return FactoryOf<CDamagesView>(catalog);
    }

protected:
    bool OnModeChanged(int32_t tableId, const AUTO::CSmartPtr<IBaseViewMode>& mode) override;
    void RestoreModeState(S_WINDOWCONTEXT& context) override;
};
