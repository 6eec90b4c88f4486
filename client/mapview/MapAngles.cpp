#include "client/mapview/MapAngles.h"

#include <cmath>

namespace {

// The step and each angle are single-precision floats before the sine or cosine is taken.
AngleTable MakeAngleTable(double (*function)(double)) {
    AngleTable table{};
    const float pi = float(std::acos(-1.0));
    const float step = pi / 1800.0f;
    for (int i = 0; i < kAngleSteps; ++i) table[size_t(i)] = float(function(double(float(i) * step)));
    return table;
}

}  // namespace

const AngleTable g_SinTable = MakeAngleTable([](double a) { return std::sin(a); });
const AngleTable g_CosTable = MakeAngleTable([](double a) { return std::cos(a); });

int AngleIndex(double dx, double dy) {
    if (dx == 0 && dy == 0) return 0;
    const double tenths = std::atan2(dy, dx) * 1800.0 / std::acos(-1.0);
    const int i = int(std::lround(tenths)) % kAngleSteps;
    return i < 0 ? i + kAngleSteps : i;
}
