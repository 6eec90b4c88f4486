/*
 * Joins the planet events window to the bombings table's fill routine and columns.
 */
#include "client/tables/sections/BombingsView.h"

CBombingsView::CBombingsView(CTableCatalog& catalog, QWidget* parent, int32_t tableId)
    : CPlanetEventsView(catalog, parent, tableId, CBombingsTable::FillRoutine(), CBombingsTable::DefaultColumns()) {}
