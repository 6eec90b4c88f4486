/*
 * Estimates map bounds by arithmetic alone, without placing a planet. The hexagonal bounds come
 * from the grid of HexFigures; the others add up the discs that worlds keep free and take the side
 * of a square of that area. The radii and shares must follow the random map layouts, or the bounds
 * no longer match them.
 */
#include "server/manager/NewGameSizeRules.h"

#include <cmath>

#include "server/kernel/KernelRandom.h"

namespace VORLAX_KERNEL {

namespace {

bool Has(std::string_view options, char letter) { return options.find(letter) != std::string_view::npos; }

double Area(double r) { return std::acos(-1.0) * r * r; }

}  // namespace

HexLayout HexFigures(int32_t races) {
    HexLayout hex;
    if (races < 1) return hex;
    // Truncates to an even column count, then adds rows in pairs. For 16 races, 4 / 1.3 gives 3,
    // so 2 columns; extra is 2 * ((12 / 2) / 2) = 6, so 8 rows.
    int32_t c = static_cast<int32_t>(std::sqrt(static_cast<double>(races)) / 1.3);
    c = 2 * (c / 2);
    hex.columns = c;
    hex.step = static_cast<int32_t>(std::cos(std::acos(-1.0) / 6) * 30 + 0.5);
    if (c == 0) return hex;
    const int32_t extra = 2 * (((races - c * c) / c) / 2);
    hex.rows = c + extra;
    return hex;
}

int32_t GetMinimumPlanets(std::string_view options, int32_t races) {
    if (Has(options, '6')) {
        const HexLayout hex = HexFigures(races);
        // One home per cell plus one planet per column pair in each row: 16 + 8 = 24 for 16 races.
        return hex.rows * hex.columns + (hex.columns / 2) * hex.rows;
    }
    const bool three = Has(options, '3'), clustered = Has(options, 'K');
    const int32_t k = three && clustered ? 4 : three ? 3 : clustered ? 2 : 1;
    return k * races;
}

int32_t GetMinimumMapSize(std::string_view options, int32_t planets, int32_t races) {
    if (Has(options, '6')) {
        const HexLayout hex = HexFigures(races);
        return static_cast<int32_t>(hex.rows * hex.step + 0.99999);
    }
    if (races < 1) return 0;
    const bool three = Has(options, '3');
    const int64_t n = races;
    const int64_t c = planets - (three ? 3 * n : n);
    if (c < 0) return 0;
    double s = 0;
    if (Has(options, 'K')) {
        const int64_t x1 = RoundToInt(0.06 * c) / 2;
        const int64_t x2 = RoundToInt(0.18 * c);
        s = Area(35) * n + Area(20) * (x1 + x2);
        const double t = (Area(20) - Area(3)) * (x1 + x2);
        const int64_t y1 = (RoundToInt(0.5 * c) / n) * n;
        int64_t y2 = (RoundToInt(0.18 * c) / n) * n;
        // Each race gets at least one rich planet, even when its share rounds down to nothing.
        if (y2 == 0) y2 = n;
        const int64_t r = planets - x1 - x2 - y1 - y2 - (three ? 3 * n : n);
        if (r > 0 && Area(3) * r - t > 0) s += Area(3) * r - t;
    } else {
        const int64_t x1 = RoundToInt(0.06 * c);
        const int64_t x2 = RoundToInt(0.18 * c);
        s = three ? Area(30) * n + Area(30) * x1 + Area(20) * x2 : Area(36) * n + Area(20) * x1 + Area(10) * x2;
        // The large discs leave w free for small planets, so only their area beyond w enlarges the
        // map.
        const double w = s - Area(3) * (x1 + x2 + n);
        if (Area(3) * c - w > 0) s += Area(3) * c - w;
    }
    return static_cast<int32_t>(std::sqrt(s) + 0.999999);
}

}  // namespace VORLAX_KERNEL
