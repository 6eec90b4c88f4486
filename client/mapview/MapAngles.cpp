#include "client/mapview/MapAngles.h"

#include <cmath>

#include "client/script/statements/ScriptContext.h"

namespace {

// The step and each angle are single-precision floats, as the script engine's Sin and Cos take them.
AngleTable MakeAngleTable(float (*function)(float)) {
    AngleTable table{};
    const float pi = float(std::acos(-1.0));
    const float step = pi / 1800.0f;
    for (int i = 0; i < kAngleSteps; ++i) table[size_t(i)] = function(float(i) * step);
    return table;
}

}  // namespace

const AngleTable g_SinTable = MakeAngleTable(&Sin);
const AngleTable g_CosTable = MakeAngleTable(&Cos);

int AngleIndex(double dx, double dy) {
    if (dx == 0 && dy == 0) return 0;
    const double tenths = std::atan2(dy, dx) * 1800.0 / std::acos(-1.0);
    const int i = int(std::lround(tenths)) % kAngleSteps;
    return i < 0 ? i + kAngleSteps : i;
}
