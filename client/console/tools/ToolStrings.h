#pragma once
// String ids of the colour-rules editor and the desk calculator (texts in loc/ZELK_eng.xml).

constexpr int kStrValueColumn = 40459;
constexpr int kStrColorsEditTitle = 53140;
constexpr int kStrColorsSample = 53141;
constexpr int kStrBackgroundLabel = 53142;
constexpr int kStrColorNamesLabel = 53143;
constexpr int kStrPickColor = 53144;
constexpr int kStrCalculatorTitle = 53145;
constexpr int kStrDockedCalculator = 53146;
