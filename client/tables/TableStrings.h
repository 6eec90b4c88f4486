#pragma once
// String ids of the table views' menus and dialogs (texts in loc/ZELK_eng.xml).
// Menu texts share the id of their command.

constexpr int kStrEditStatusLine = 238;
constexpr int kStrHideStatusBar = 240;
constexpr int kStrStatusBar = 242;
constexpr int kStrCustomColumns = 246;
constexpr int kStrHideColumn = 32774;
constexpr int kStrRenameGroup = 32776;
constexpr int kStrRenameColumn = 32777;
constexpr int kStrShowAllColumns = 32778;
constexpr int kStrRestoreOrder = 32779;
constexpr int kStrAverage = 32781;
constexpr int kStrCount = 32782;
constexpr int kStrMinimum = 32783;
constexpr int kStrMaximum = 32784;
constexpr int kStrSum = 32785;
constexpr int kStrColumnColors = 32786;
constexpr int kStrAlignLeft = 32788;
constexpr int kStrAlignRight = 32789;
constexpr int kStrAlignCentre = 32790;
constexpr int kStrAddToFirstList = 40275;
constexpr int kStrAddToSecondList = 40276;
constexpr int kStrClearLists = 40277;
// Dialog titles (by template number) and their controls.
constexpr int kStrModeDialogTitle = 134;
constexpr int kStrCustomDialogTitle = 247;
constexpr int kStrRenameDialogTitle = 279;
constexpr int kStrColorsDialogTitle = 303;
constexpr int kStrNewName = 40152;
constexpr int kStrBackgroundRule = 40371;
constexpr int kStrForegroundRule = 40372;
constexpr int kStrColorSample = 40373;
constexpr int kStrChooseForeground = 233;
constexpr int kStrChooseBackground = 234;
constexpr int kStrDefaultForeground = 235;
constexpr int kStrDefaultBackground = 236;
constexpr int kStrAddCustom = 248;
constexpr int kStrDeleteCustom = 249;
constexpr int kStrCopyCustom = 250;
constexpr int kStrDeleteAllCustom = 251;
// Texts of our own.
constexpr int kStrColumnList = 53100;
constexpr int kStrModeDialog = 53101;
constexpr int kStrNamedFilter = 53102;
constexpr int kStrExpressionFilter = 53103;
constexpr int kStrClearFilter = 53104;
constexpr int kStrCustomName = 53105;  // "Custom", the name of a new custom column
constexpr int kStrFilterManagerButton = 53106;
constexpr int kStrFilterManagerTitle = 53107;
constexpr int kStrExpressionNotCompiled = 53108;  // "%1: %2" (what, the compile message)
constexpr int kStrEditExpression = 53109;
// The tables' own mode panels.
constexpr int kStrAllRaces = 53110;
constexpr int kStrOwnRace = 53111;
constexpr int kStrOwnedEnds = 53112;
constexpr int kStrDominatedEnds = 53113;
constexpr int kStrRaceColon = 53114;
constexpr int kStrOwnAlways = 53115;
constexpr int kStrColorOtherRaces = 53116;
constexpr int kStrWholeGroups = 53117;
constexpr int kStrBySelection = 53118;
constexpr int kStrHideLight = 53119;
constexpr int kStrBoldInOrbit = 53120;
constexpr int kStrReachTurns = 53121;
constexpr int kStrFirstFlag = 53122;
constexpr int kStrSecondFlag = 53123;
constexpr int kStrRaceFlag = 53124;
constexpr int kStrNoRace = 53125;
constexpr int kStrFourthFlag = 53126;
constexpr int kStrThirdFlag = 53127;
constexpr int kStrTurns = 53128;
constexpr int kStrValue = 53129;
constexpr int kStrTarget = 53130;
constexpr int kStrTargetNone = 53131;
constexpr int kStrTargetRaces = 53132;
constexpr int kStrTargetPlanets = 53133;
