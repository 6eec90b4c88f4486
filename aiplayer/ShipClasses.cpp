/*
 * Sorts a ship type by testing its five design values against a table of rows. ShipClassOf tries
 * the first seven rows in order and takes the first that fits, while each station test looks at
 * one of the last three. A type can therefore have a class and be a station as well.
 */
#include "aiplayer/ShipClasses.h"

#include <functional>

namespace TELD {

namespace {

// The bars held as single-precision numbers; 1.2 as double precision.
constexpr float k0 = 0.0f, k1 = 1.0f, k3 = 3.0f, k5 = 5.0f, k9 = 9.0f;
// A float 1.2 is slightly above the double 1.2 (about 1.20000005), so weapons of 1.2 fail the "<="
// rows and pass the ">" row.
constexpr double k12 = 1.2;

// One test of a row; values are read lazily in the order drives, arm, weapons, shields, cargo.
struct S_ROW {
    std::function<bool(float)> drives;
    std::function<bool(int32_t)> arm;  // empty: not tested
    std::function<bool(float)> weapons;
    std::function<bool(float)> shields;
    std::function<bool(float)> cargo;
};

// An empty arm test must be skipped, since calling an empty std::function throws.
bool Passes(IShipType& t, const S_ROW& row) {
    if (!row.drives(t.Drives())) return false;
    if (row.arm && !row.arm(t.Arm())) return false;
    if (!row.weapons(t.Weapons())) return false;
    if (!row.shields(t.Shields())) return false;
    return row.cargo(t.Cargo());
}

// The index must be 0 to 9: 0 to 6 are the classes, 7 to 9 the stations. The table is built once,
// on the first call.
const S_ROW& Row(int i) {
    static const S_ROW rows[] = {
        {[](float d) { return d > k0; }, [](int32_t a) { return a == 1; }, [](float w) { return w >= k9; },
         [](float s) { return s > k0; }, [](float c) { return c <= k1; }},
        {[](float d) { return d > k0; }, [](int32_t a) { return a >= 2 && a <= 5; }, [](float w) { return w >= k5; },
         [](float s) { return s > k0; }, [](float c) { return c <= k1; }},
        {[](float d) { return d != k0; }, [](int32_t a) { return a >= 6; }, [](float w) { return w >= k5; },
         [](float s) { return s != k0; }, [](float c) { return c <= k1; }},
        {[](float d) { return d != k0; }, [](int32_t a) { return a >= 7; },
         [](float w) { return static_cast<double>(w) <= k12; }, [](float s) { return s != k0; },
         [](float c) { return c <= k1; }},
        {[](float d) { return d != k0; }, [](int32_t a) { return a >= 7; },
         [](float w) { return static_cast<double>(w) > k12 && w <= k3; }, [](float s) { return s != k0; },
         [](float c) { return c <= k1; }},
        {[](float d) { return d == k1; },
         {},
         [](float w) { return w == k0; },
         [](float s) { return s == k0; },
         [](float c) { return c == k0; }},
        {[](float d) { return d != k0; },
         {},
         [](float w) { return w == k0; },
         [](float s) { return s != k0; },
         [](float c) { return c == k0; }},
        // Stations: gun, battery, shield.
        {[](float d) { return d < k1; }, [](int32_t a) { return a == 1; }, [](float w) { return w >= k9; },
         [](float s) { return s > k0; }, [](float c) { return c <= k1; }},
        {[](float d) { return d < k1; }, [](int32_t a) { return a >= 7; },
         [](float w) { return static_cast<double>(w) <= k12; }, [](float s) { return s != k0; },
         [](float c) { return c <= k1; }},
        {[](float d) { return d < k1; },
         {},
         [](float w) { return w == k0; },
         [](float s) { return s != k0; },
         [](float c) { return c == k0; }},
    };
    return rows[i];
}

}  // namespace

ShipClass ShipClassOf(const std::shared_ptr<IShipType>& type) {
    IShipType& t = Need(type);
    // Order matters where rows overlap: drives 5, arm 7, weapons 0, shields 5 and cargo 0 fit rows
    // 3 and 6, and the class is 3.
    for (int k = 0; k < 7; ++k)
        if (Passes(t, Row(k))) return k;
    // What fits no row ends here, for example drives 10, arm 3 and weapons 2.
    return 7;
}

bool IsGunStation(const std::shared_ptr<IShipType>& type) { return Passes(Need(type), Row(7)); }
bool IsBatteryStation(const std::shared_ptr<IShipType>& type) { return Passes(Need(type), Row(8)); }
bool IsShieldStation(const std::shared_ptr<IShipType>& type) { return Passes(Need(type), Row(9)); }

}  // namespace TELD
