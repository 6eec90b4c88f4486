/*
 * Makes the clock seed and scales the generator's 32-bit outputs; Integer is built on Real.
 */
#include "aiplayer/ProcessorRandom.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace TELD {

namespace {
uint64_t TickMilliseconds() {
    // The monotonic clock does not jump when the system time is changed.
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
}
}  // namespace

uint32_t CProcessorRandom::ClockSeed(int64_t calendarSeconds, uint64_t tickMilliseconds) {
    return static_cast<uint32_t>(static_cast<uint64_t>(calendarSeconds) * tickMilliseconds);
}

CProcessorRandom::CProcessorRandom() : m_generator(ClockSeed(std::time(nullptr), TickMilliseconds())) {}

// An output of 2^31 with x = 10 gives 5.
double CProcessorRandom::Real(double x) { return x * static_cast<double>(m_generator.Next()) * 0x1p-32; }

uint32_t CProcessorRandom::Integer(uint32_t n) {
    // For n = 0 the result is 0, but an output is still used up.
    return static_cast<uint32_t>(std::trunc(Real(static_cast<double>(n))));
}

}  // namespace TELD
