#pragma once
// The table views' two display options come from the application's settings:
// the General page's automatic column widths and marked rows keeping their
// own text colour (two of its map switches).
//
// Threads: user-interface thread only.
#include "client/tables/TableViews.h"

class CAppSettings;

S_TABLEDISPLAYOPTIONS TableDisplayOptionsOf(const CAppSettings& settings);
// Hands them to the open table views, which are refreshed only when a value changed.
void ApplyTableDisplayOptions(const CAppSettings& settings, CTableViews& views);
