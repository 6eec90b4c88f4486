#pragma once
// The automated player's only source of chance: one R250 generator per
// processor, seeded once when the processor is made. Each draw takes exactly
// one 32-bit output. One thread at a time.
#include <cstdint>

#include "platform/Rand250.h"

namespace TELD {

class CProcessorRandom {
public:
    // Seeded from the clock: calendar seconds times the millisecond tick count, low 32 bits.
    CProcessorRandom();
    explicit CProcessorRandom(uint32_t seed) : m_generator(seed) {}

    static uint32_t ClockSeed(int64_t calendarSeconds, uint64_t tickMilliseconds);

    // x × r × 2^-32: a value in [0, x).
    double Real(double x);
    // The real draw for n, truncated: 0 to n − 1.
    uint32_t Integer(uint32_t n);
    double Uniform() { return Real(1.0); }

private:
    rand250 m_generator;
};

}  // namespace TELD
