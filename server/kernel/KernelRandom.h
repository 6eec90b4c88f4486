#pragma once
// The server's random numbers. The generator is the shared R250 of the
// platform layer; the server adds its own draw rules on top of it:
// ServerNextBelow (which always consumes a draw, also for a bound of 1),
// MaskWord and NextReal. g_KernelRandom is the one process-wide generator,
// seeded once from the clock; every helper below holds its lock for exactly
// one draw, so draws of different threads may interleave.
#include <cstdint>

#include "platform/Rand250.h"
#include "server/kernel/Locked.h"

namespace VORLAX_KERNEL {

// Uniform in [0, n) by rejection above the largest multiple of n that fits
// 32 bits; n = 1 gives 0 after one draw (two when the draw is 0xFFFFFFFF).
// A bound of 0 has no values: it gives 0 and draws nothing.
uint32_t ServerNextBelow(rand250& gen, uint32_t n);
// word ^= the next value.
void MaskWord(rand250& gen, uint32_t& word);
// x times the next value as a fraction of 2^32: in [0, x).
double NextReal(rand250& gen, double x);

// The process-wide generator with its lock, built on first use.
Locked<rand250>& g_KernelRandom();

// Holds the process-wide generator's lock for the calling thread while it
// lives: the helpers below then draw on that thread without taking the lock
// for each draw (a large battle draws millions of times), in the same order.
// Other threads' draws wait meanwhile. A hold inside another on the same
// thread holds nothing more.
class KernelRandomHold {
public:
    KernelRandomHold();
    ~KernelRandomHold();
    KernelRandomHold(const KernelRandomHold&) = delete;
    KernelRandomHold& operator=(const KernelRandomHold&) = delete;

private:
    bool m_holds = false;
};

// In [0, 1).
double RandomReal();
// In [0, n) for n >= 1. -1 is taken as the unsigned bound 0xFFFFFFFF: any
// value but -1. Any other bound below 1 has no values and gives 0.
int RandomInt(int n);
// In [lo, hi); lo when hi does not exceed lo.
int RandomIntBetween(int lo, int hi);
double RandomRealBetween(double lo, double hi);
double RandomRealUpTo(double x);

// Halves away from zero; exact while the scaled value fits a signed 32-bit integer.
double RoundTo2(double x);
int RoundToInt(double x);

}  // namespace VORLAX_KERNEL
