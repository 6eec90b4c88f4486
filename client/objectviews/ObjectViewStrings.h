#pragma once
// String ids of the object views' menus and dialogs (texts in loc/ZELK_eng.xml).
// Menu texts share the id of their command; dialog titles the id of their dialog.
#include "client/foundation/CommandIds.h"
#include "client/foundation/StringTable.h"

// Rename planet dialog.
constexpr int kRenamePlanetTitle = 142;
// Copies a list row's name (the lists' context menu).
constexpr int kCopyCommand = 32927;

// Rename ship type dialog.
constexpr int kRenameTypeTitle = 175;

// Planets view commands.
constexpr int kCmdRenamePlanets = 182;
constexpr int kCmdPlanetProduction = 183;
constexpr int kCmdPlanetCalculator = 32928;
constexpr int kCmdPlanetCalculatorKey = TABLECMD::SelectedPlanetsToTable;

inline QString ObjectViewText(int id) { return LoadResString(id); }
