#pragma once
// The random draws of one game's turn steps. By default every draw comes from
// the process-wide kernel generator (g_KernelRandom), one lock per draw. A game
// that is seeded draws from a generator of its own instead, so that the same
// seed and the same steps give the same game whatever other games draw in the
// meantime (tests, replays). Used under the game's lock; the own generator
// takes no lock of its own.
#include <cstdint>
#include <optional>

#include "platform/Rand250.h"

namespace VORLAX_KERNEL {

class GameRandom {
public:
    // From now on draw from an own generator started from the seed.
    void Seed(uint32_t seed) { m_own.emplace(seed); }
    // Back to the shared kernel generator.
    void UseShared() { m_own.reset(); }
    bool IsSeeded() const { return m_own.has_value(); }

    // In [0, n) for n >= 1; 0 (and no draw) for any smaller bound.
    int Int(int n);
    // In [0, 1).
    double Real();
    double RealBetween(double lo, double hi) { return lo + Real() * (hi - lo); }
    // In [0, x).
    double RealUpTo(double x);

private:
    std::optional<rand250> m_own;
};

}  // namespace VORLAX_KERNEL
