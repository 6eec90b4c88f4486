#pragma once
// Sine and cosine of i tenths of a degree, i = 0 .. 3599: the map looks a
// direction up here instead of computing it. Filled before main() runs and
// read-only afterwards, so any thread may read them.
#include <array>

constexpr int kAngleSteps = 3600;
using AngleTable = std::array<float, kAngleSteps>;
extern const AngleTable g_SinTable;
extern const AngleTable g_CosTable;

// The entry of the tables nearest the direction of (dx, dy), counted from +x
// towards +y; 0 for no direction.
int AngleIndex(double dx, double dy);
