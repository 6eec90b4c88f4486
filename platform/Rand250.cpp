/*
 * Produces a repeatable stream of 32-bit numbers by xoring the words of a ring in place. Seed
 * fills the ring from a 31-bit linear generator, whose state is saved along with the ring and its
 * index. Ranged and fractional draws are both made from Next and so share one sequence.
 */
#include "platform/Rand250.h"

#include <chrono>
#include <ctime>

#include "platform/Archive.h"

uint32_t rand250::MinStdStep(uint32_t& s) {
    if (s <= 127773u) {
        s = s * 16807u;
    } else {
        // Uses 2147483647 = 16807 * 127773 + 2836 to reduce without a 64-bit product: 127774 gives
        // q = 1, r = 1 and the new state 13971.
        uint32_t q = s / 127773u;
        uint32_t r = s % 127773u;
        int32_t t = static_cast<int32_t>(16807u * r - 2836u * q);
        if (t <= 0) t += 2147483647;
        s = static_cast<uint32_t>(t);
    }
    return s;
}

void rand250::Seed(uint32_t seed) {
    m_seedState = seed;
    m_index = 0;
    for (int i = 0; i < kWords; ++i) m_words[i] = NextLcg();
    // The values drawn have 31 bits, so a second pass decides the top bit.
    for (int i = 0; i < kWords; ++i)
        if (NextLcg() > 0x40000000u) m_words[i] |= 0x80000000u;
    // Makes these 32 words linearly independent: word 3 gets bit 31, word 10 loses bit 31 and gets
    // bit 30, and so on down to word 220, which becomes 1.
    for (int k = 0; k < 32; ++k) {
        uint32_t& w = m_words[3 + 7 * k];
        w = (w & (0xFFFFFFFFu >> k)) | (0x80000000u >> k);
    }
}

uint32_t rand250::Next() {
    if (m_index < 0 || m_index >= kWords) m_index = 0;  // a damaged loaded state must not index out of range
    int j = m_index < 147 ? m_index + 103 : m_index - 147;
    uint32_t v = m_words[m_index] ^= m_words[j];
    if (++m_index >= kWords) m_index = 0;
    return v;
}

uint32_t rand250::NextBelow(uint32_t n) {
    if (n <= 1) return 0;
    // The largest multiple of n that fits; draws from there on are repeated. For n = 10 these are
    // the six values from 4294967290.
    uint32_t limit = n * (0xFFFFFFFFu / n);
    uint32_t v;
    do {
        v = Next();
    } while (v >= limit);
    return v % n;
}

double rand250::NextDouble() { return Next() * 2.3283064365386963e-10; }

void rand250::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        for (uint32_t w : m_words) ar << w;
        ar << m_index << m_seedState;
    } else {
        uint32_t words[kWords];
        // Read into locals first, so that a bad index leaves the generator as it was.
        for (uint32_t& w : words) ar >> w;
        int32_t index = ar.ReadValue<int32_t>();
        uint32_t state = ar.ReadValue<uint32_t>();
        if (index < 0 || index >= kWords)
            throw CArchiveException(CArchiveException::badIndex, "generator index out of range");
        for (int i = 0; i < kWords; ++i) m_words[i] = words[i];
        m_index = index;
        m_seedState = state;
    }
}

uint32_t rand250::ClockSeed() {
    uint32_t t = static_cast<uint32_t>(std::time(nullptr));
    uint32_t ticks = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    return t * ticks;
}
