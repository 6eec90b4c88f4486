#include "server/kernel/KernelRandom.h"

#include <cmath>
#include <limits>

#include "server/kernel/CriticalSectionGuard.h"

namespace VORLAX_KERNEL {

uint32_t ServerNextBelow(rand250& gen, uint32_t n) {
    if (n == 0) return 0;
    uint32_t limit = n * (0xFFFFFFFFu / n);
    if (limit == 0) limit = n;
    uint32_t v;
    do {
        v = gen.Next();
    } while (v >= limit);
    return v % n;
}

void MaskWord(rand250& gen, uint32_t& word) { word ^= gen.Next(); }

double NextReal(rand250& gen, double x) { return x * (gen.Next() * (1.0 / 4294967296.0)); }

Locked<rand250>& g_KernelRandom() {
    static Locked<rand250> generator{rand250(rand250::ClockSeed())};
    return generator;
}

namespace {
// The generator while the thread holds its lock (KernelRandomHold), else null.
thread_local rand250* t_held = nullptr;

// Runs the draw on the generator, under its lock unless the thread holds it.
template <class Draw>
auto WithGenerator(Draw draw) {
    if (rand250* held = t_held) return draw(*held);
    CriticalSectionGuard<rand250> guard(&g_KernelRandom());
    return draw(*guard);
}
}  // namespace

KernelRandomHold::KernelRandomHold() {
    if (t_held) return;
    g_KernelRandom().Lock();
    t_held = &g_KernelRandom().Value();
    m_holds = true;
}

KernelRandomHold::~KernelRandomHold() {
    if (!m_holds) return;
    t_held = nullptr;
    g_KernelRandom().Unlock();
}

double RandomReal() {
    return WithGenerator([](rand250& gen) { return gen.Next() / 4294967296.0; });
}

int RandomInt(int n) {
    if (n == 0 || n < -1) return 0;
    return WithGenerator(
        [n](rand250& gen) { return static_cast<int>(ServerNextBelow(gen, static_cast<uint32_t>(n))); });
}

int RandomIntBetween(int lo, int hi) {
    if (hi <= lo) return lo;
    // The span is taken unsigned so that a range wider than INT_MAX still works.
    uint32_t span = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo);
    return WithGenerator(
        [lo, span](rand250& gen) { return static_cast<int>(static_cast<uint32_t>(lo) + ServerNextBelow(gen, span)); });
}

double RandomRealBetween(double lo, double hi) { return lo + RandomReal() * (hi - lo); }

double RandomRealUpTo(double x) {
    return WithGenerator([x](rand250& gen) { return NextReal(gen, x); });
}

namespace {
// Truncation toward zero into int32; values outside saturate and NaN gives 0
// instead of being undefined.
int32_t TruncToInt32(double t) {
    if (!(t == t)) return 0;
    if (t >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (t <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(t);
}
}  // namespace

// In double all the way: a figure beyond the 32-bit range keeps its size, NaN gives 0.
double RoundTo2(double x) {
    if (!(x == x)) return 0.0;
    if (!std::isfinite(x)) return x;
    const double t = x > 0 ? x * 100.0 + 0.5 : x * 100.0 - 0.5;
    return std::trunc(t) / 100.0;
}

int RoundToInt(double x) { return TruncToInt32(x > 0 ? x + 0.5 : x - 0.5); }

}  // namespace VORLAX_KERNEL
