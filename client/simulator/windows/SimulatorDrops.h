#pragma once
// Where the groups tables meet the simulator and the calculators: a groups
// view's simulator side menu tells the simulator windows, and its rows
// dragged onto a simulator's relations view or groups table, the ship
// calculator or the desk calculator go there. UI thread only.
#include <functional>
#include <vector>

#include "client/turndata/DropRecords.h"

class CGroupsView;
class CGameParts;
class QWidget;

// The window takes rows dragged out of a table view: their source view
// decides what a drop there does (the calculators, the simulator's panes).
void AcceptRowDrops(QWidget& window);

// simulatorChanged: the groups view changed the document's sides (side: the
// side to show, -1 none); shipCalculator: the groups menu's command that
// hands the marked groups to the ship calculator (unset: no such window).
void JoinGroupsViewToSimulator(CGroupsView& view, CGameParts* document, std::function<void(int side)> simulatorChanged,
                               std::function<void(const std::vector<DROP::S_DROPGROUP>&)> shipCalculator = {});
