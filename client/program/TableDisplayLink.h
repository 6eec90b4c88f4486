#pragma once
// The table views' two display options come from the application's settings:
// the General page's automatic column widths and marked rows keeping their
// own text colour (two of its map switches).
//
// Threads: user-interface thread only.
#include "client/tables/TableView.h"

class CAppSettings;

S_TABLEDISPLAYOPTIONS TableDisplayOptionsOf(const CAppSettings& settings);
// Hands them to the table views; the open views are refreshed only when a value changed.
void ApplyTableDisplayOptions(const CAppSettings& settings);
