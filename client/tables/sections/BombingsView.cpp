#include "client/tables/sections/BombingsView.h"

CBombingsView::CBombingsView(QWidget* parent, int32_t tableId)
    : CPlanetEventsView(parent, tableId, CBombingsTable::FillRoutine(), CBombingsTable::DefaultColumns()) {}
