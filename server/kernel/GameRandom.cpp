/*
 * Each call picks its source: m_own when there is one, else the shared kernel functions.
 */
#include "server/kernel/GameRandom.h"

#include "server/kernel/KernelRandom.h"

namespace VORLAX_KERNEL {

int GameRandom::Int(int n) {
    // Also keeps a negative bound from becoming a huge unsigned one below.
    if (n < 1) return 0;
    if (!m_own) return RandomInt(n);
    return static_cast<int>(ServerNextBelow(*m_own, static_cast<uint32_t>(n)));
}

double GameRandom::Real() {
    if (!m_own) return RandomReal();
    return m_own->Next() / 4294967296.0;
}

double GameRandom::RealUpTo(double x) {
    if (!m_own) return RandomRealUpTo(x);
    return NextReal(*m_own, x);
}

}  // namespace VORLAX_KERNEL
