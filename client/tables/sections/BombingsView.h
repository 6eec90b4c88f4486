#pragma once
// CBombingsView: the bombings table in a window, over CBombingsTable (see
// CPlanetEventsView for what the view does). UI thread only.
#include "client/tables/sections/BombingsTable.h"
#include "client/tables/sections/PlanetEventsView.h"

class CBombingsView : public CPlanetEventsView {
public:
    explicit CBombingsView(CTableCatalog& catalog, QWidget* parent = nullptr,
                           int32_t tableId = CBombingsTable::kTableId);

    // Makes the view as a tab of a tables container (the view id is the table id).
    static CViewTablesContainer::ViewFactory Factory(CTableCatalog& catalog) {
        return FactoryOf<CBombingsView>(catalog);
    }
};
