#pragma once
// R250 shift-register generator (250 words, tap 103) seeded through the
// minimal-standard LCG. Shared by the client, the server and the transport.
// No lock: each owner uses its own generator on one thread at a time.
#include <cstdint>

class CArchive;

class rand250 {
public:
    explicit rand250(uint32_t seed = 1) { Seed(seed); }

    void Seed(uint32_t seed);
    uint32_t Next();
    // Unbiased draw in 0..n-1 (n >= 1; n = 0 is treated as 1).
    uint32_t NextBelow(uint32_t n);
    // In [0, 1).
    double NextDouble();
    // 1008 bytes: 250 words, index, seed state.
    void Serialize(CArchive& ar);

    uint32_t Word(int i) const { return m_words[i]; }
    int Index() const { return m_index; }
    uint32_t SeedState() const { return m_seedState; }

    // One step of the seeding generator on this generator's own state.
    uint32_t NextLcg() { return MinStdStep(m_seedState); }
    // One step of the seeding generator: the new state is the value drawn.
    static uint32_t MinStdStep(uint32_t& state);
    // A seed from the clock, as the program takes for a fresh sequence.
    static uint32_t ClockSeed();

    static constexpr int kWords = 250;

private:
    uint32_t m_words[kWords];
    int32_t m_index = 0;
    uint32_t m_seedState = 0;
};
