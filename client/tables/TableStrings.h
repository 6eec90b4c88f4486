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
// Dialog titles (by template number) and their controls.
constexpr int kStrModeDialogTitle = 134;
constexpr int kStrCustomDialogTitle = 247;
constexpr int kStrRenameDialogTitle = 279;
constexpr int kStrColorsDialogTitle = 303;
constexpr int kStrChooseForeground = 233;
constexpr int kStrChooseBackground = 234;
constexpr int kStrDefaultForeground = 235;
constexpr int kStrDefaultBackground = 236;
constexpr int kStrAddCustom = 248;
constexpr int kStrDeleteCustom = 249;
constexpr int kStrCopyCustom = 250;
constexpr int kStrDeleteAllCustom = 251;
