#pragma once
// The table views' two display options come from the application's settings:
// bit 1 of the third map-flag byte turns automatic column widths on, bit 2
// lets marked rows keep their own text colour (the options dialog's General
// page sets both).
//
// Threads: user-interface thread only.
#include "client/tables/TableView.h"

class CAppSettings;

S_TABLEDISPLAYOPTIONS TableDisplayOptionsOf(const CAppSettings& settings);
// Hands them to the table views; the open views are refreshed only when a value changed.
void ApplyTableDisplayOptions(const CAppSettings& settings);
