#pragma once
// String ids of the object views' menus and dialogs (texts in loc/ZELK_eng.xml).
// Menu texts share the id of their command; dialog titles the id of their dialog.
#include "client/foundation/StringTable.h"

// Rename planet dialog.
constexpr int kRenamePlanetTitle = 142;
constexpr int kOldNameColumn = 40151;
constexpr int kNewNameColumn = 40152;
constexpr int kModeNameAndNumber = 53500;
constexpr int kModeAppendName = 53501;
constexpr int kModePrependName = 53502;
constexpr int kModeNameAndCounter = 53503;
constexpr int kNewNamePrompt = 53504;
constexpr int kNamingModePrompt = 53505;
// Copies a list row's name (the lists' context menu).
constexpr int kCopyCommand = 32927;

// Rename ship type dialog.
constexpr int kRenameTypeTitle = 175;

// Planets view commands.
constexpr int kCmdRenamePlanets = 182;
constexpr int kCmdPlanetProduction = 183;
constexpr int kCmdPlanetCalculator = 32928;
constexpr int kCmdPlanetCalculatorKey = 7697;
// The four pure technologies offered beside the sciences (drive, weapons, shields, cargo).
constexpr int kPureDriveScience = 40162;

// Ship types view: the delete question ("%d" types) and the in-use messages.
constexpr int kTypeInGroups = 40170;
constexpr int kTypeInProduction = 40171;
constexpr int kDeleteTypesQuestion = 40172;

// Planet information pane: the labels of its nineteen fields, in its order.
constexpr int kPlanetInfoFirstLabel = 53510;

// New science dialog: the lock of a proportion.
constexpr int kLockProportion = 53530;

inline QString ObjectViewText(int id) { return LoadResString(id); }
