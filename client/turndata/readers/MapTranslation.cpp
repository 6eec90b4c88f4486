#include "client/turndata/readers/MapTranslation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

#include "platform/Memory.h"

namespace {

// Coordinates in hundredths: the reports print two decimals, so differences
// of printed positions compare exactly as integers.
int64_t Hundredths(double v) { return std::llround(v * 100.0); }

// Brings a difference into the map: below 0 it gains size x (1 - trunc(v / size)),
// above the size it loses size x trunc(v / size). The first branches are the
// usual differences of two points of the map, without a division.
int64_t Wrap(int64_t v, int64_t size) {
    if (size <= 0) return v;
    if (v < 0) return v > -size ? v + size : v + size * (1 - v / size);
    if (v > size) return v < 2 * size ? v - size : v - size * (v / size);
    return v;
}

int64_t Modulo(int64_t v, int64_t size) {
    const int64_t r = v % size;
    return r < 0 ? r + size : r;
}

int64_t SquareRootFloor(int64_t v) {
    if (v <= 0) return 0;
    int64_t r = int64_t(std::sqrt(double(v)));
    while (r > 0 && r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

struct S_HPOINT {
    int64_t x, y;
};

std::vector<S_HPOINT> SortedByRadius(const std::vector<S_MAPPOINT>& points) {
    std::vector<S_HPOINT> out;
    out.reserve(points.size());
    for (const S_MAPPOINT& p : points) out.push_back(S_HPOINT{Hundredths(p.x), Hundredths(p.y)});
    std::stable_sort(out.begin(), out.end(), [](const S_HPOINT& a, const S_HPOINT& b) {
        return a.x * a.x + a.y * a.y < b.x * b.x + b.y * b.y;
    });
    return out;
}

uint64_t Mix(uint64_t v) {
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    return v;
}

size_t TableSizeFor(size_t items) {
    size_t size = 16;
    while (size < items * 2) size <<= 1;
    return size;
}

// One of B's pairs whose length A also has.
struct S_MATCH {
    int64_t length;
    int32_t k;
};

enum class EOutcome { Done, Cancelled, OverBudget };

class CTranslationSearch {
public:
    CTranslationSearch(const std::vector<S_MAPPOINT>& a, const std::vector<S_MAPPOINT>& b, float mapSize,
                       const AlignProgress& progress, int64_t base, const S_TRANSLATIONSEARCH& search)
        : m_A(SortedByRadius(a)),
          m_B(SortedByRadius(b)),
          m_Size(Hundredths(mapSize)),
          m_Progress(progress),
          m_Base(base),
          m_Search(search),
          m_InMap(PointsInMap()) {}

    bool Run(S_ALIGNMENT& result) {
        result = S_ALIGNMENT();
        if (m_A.size() < 2 || m_B.size() < 2) return true;
        EOutcome outcome = EOutcome::OverBudget;
        if (m_Search.way != S_TRANSLATIONSEARCH::BlocksOnly && CanIndex()) {
            if (!BuildIndex()) return false;
            outcome = ScanByLookup();
        }
        if (outcome == EOutcome::OverBudget) {
            m_Matches.clear();
            outcome = ScanByBlocks();
        }
        if (outcome == EOutcome::Cancelled) return false;
        if (m_Matches.empty()) return true;

        // The shortest matched length, the first of B's pairs that had it and
        // the first of A's pairs (in A's pair order) with it.
        S_MATCH best = m_Matches.front();
        for (const S_MATCH& m : m_Matches)
            if (m.length < best.length) best = m;
        const int32_t i = m_Indexed ? FirstOfA(best.length) : FirstOfAByScan(best.length);
        if (i < 0) return true;  // cannot happen: the length came from A's pairs
        const S_HPOINT& pa = m_A[size_t(i)];
        const S_HPOINT& pb = m_B[size_t(best.k)];
        result.dx = float(double(Wrap(pb.x - pa.x, m_Size)) / 100.0);
        result.dy = float(double(Wrap(pb.y - pa.y, m_Size)) / 100.0);
        result.state = m_Matches.size() < 3 ? 1 : 2;
        return true;
    }

private:
    static constexpr size_t kWanted = 5;

    int64_t Length(const S_HPOINT& p, const S_HPOINT& q) const {
        if (m_InMap) {
            // Wrap's answer for a difference of two points of the map, without
            // a branch: the pair loops below run it millions of times, on
            // signs no predictor can guess.
            const int64_t x = p.x - q.x, y = p.y - q.y;
            const int64_t dx = x + m_Size * (int64_t(x < 0) + int64_t(x == -m_Size));
            const int64_t dy = y + m_Size * (int64_t(y < 0) + int64_t(y == -m_Size));
            return dx * dx + dy * dy;
        }
        const int64_t dx = Wrap(p.x - q.x, m_Size), dy = Wrap(p.y - q.y, m_Size);
        return dx * dx + dy * dy;
    }

    // Every point of both maps lies in [0, size] on both axes.
    bool PointsInMap() const {
        if (m_Size <= 0) return false;
        for (const std::vector<S_HPOINT>* map : {&m_A, &m_B})
            for (const S_HPOINT& p : *map)
                if (p.x < 0 || p.x > m_Size || p.y < 0 || p.y > m_Size) return false;
        return true;
    }

    bool Report(int64_t value) const { return !m_Progress || m_Progress(m_Base + value); }

    // ---- The first way: each of B's lengths looked for among A's pairs -----------------------

    bool CanIndex() const { return m_Size > 0 && m_Size < (int64_t(1) << 31); }

    static uint64_t KeyOf(int64_t x, int64_t y) { return (uint64_t(x) << 32) | uint64_t(y); }

    // A's planets by their position brought into the map; equal positions
    // stay together, in A's order.
    bool BuildIndex() {
        m_ByPosition.clear();
        m_ByPosition.reserve(m_A.size());
        for (size_t i = 0; i < m_A.size(); ++i) {
            m_ByPosition.emplace_back(KeyOf(Modulo(m_A[i].x, m_Size), Modulo(m_A[i].y, m_Size)), int32_t(i));
            if (!Report(int64_t(i))) return false;
        }
        std::sort(m_ByPosition.begin(), m_ByPosition.end());
        m_Slots.assign(TableSizeFor(m_ByPosition.size()), S_SLOT());
        m_Mask = m_Slots.size() - 1;
        for (size_t s = 0; s < m_ByPosition.size();) {
            size_t e = s;
            while (e < m_ByPosition.size() && m_ByPosition[e].first == m_ByPosition[s].first) ++e;
            size_t h = Mix(m_ByPosition[s].first) & m_Mask;
            while (m_Slots[h].end != 0) h = (h + 1) & m_Mask;
            m_Slots[h] = S_SLOT{m_ByPosition[s].first, int32_t(s), int32_t(e)};
            s = e;
        }
        m_Indexed = true;
        return true;
    }

    // The smallest i of A's pairs (i, j), i < j, of that squared length; -1 when none.
    int32_t FirstOfA(int64_t length) {
        // Every difference of that length: (u, v) with u, v in [0, size]; the
        // walk meets each pair once with u <= v and adds its mirror.
        m_Steps.clear();
        const int64_t root = SquareRootFloor(length);
        int64_t steps = 0;
        for (int64_t u = 0, v = root; u <= v; ++steps) {
            const int64_t s = u * u + v * v;
            if (s == length) {
                if (v <= m_Size) {
                    m_Steps.emplace_back(u, v);
                    if (u != v) m_Steps.emplace_back(v, u);
                }
                ++u;
                --v;
            } else if (s < length) {
                ++u;
            } else {
                --v;
            }
        }
        // A step of this walk costs about a quarter of a look-up.
        m_Work += steps / 4 + 1;
        if (m_Steps.empty()) return -1;
        const int32_t n = int32_t(m_A.size());
        for (int32_t i = 0; i < n; ++i) {
            const S_HPOINT& p = m_A[size_t(i)];
            m_Work += int64_t(m_Steps.size());
            for (const auto& [u, v] : m_Steps) {
                // The partner sits at p - (u, v), up to whole map sizes.
                const uint64_t key = KeyOf(Modulo(p.x - u, m_Size), Modulo(p.y - v, m_Size));
                for (size_t h = Mix(key) & m_Mask; m_Slots[h].end != 0; h = (h + 1) & m_Mask) {
                    if (m_Slots[h].key != key) continue;
                    for (int32_t t = m_Slots[h].begin; t < m_Slots[h].end; ++t) {
                        const int32_t j = m_ByPosition[size_t(t)].second;
                        if (j > i && Length(p, m_A[size_t(j)]) == length) return i;
                    }
                    break;
                }
            }
        }
        return -1;
    }

    EOutcome ScanByLookup() {
        const int64_t na = int64_t(m_A.size());
        // An eighth of a pass of A's pairs through a block: maps that share
        // most planets are aligned long before, and the second way's first
        // block answers the others in about a pass.
        const int64_t budget = std::max<int64_t>(int64_t(1) << 18, na * (na - 1) / 16);
        const bool bounded = m_Search.way == S_TRANSLATIONSEARCH::Auto;
        std::unordered_map<int64_t, bool> known;
        const int32_t nb = int32_t(m_B.size());
        for (int32_t k = 0; k < nb && m_Matches.size() < kWanted; ++k) {
            for (int32_t m = k + 1; m < nb && m_Matches.size() < kWanted; ++m) {
                const int64_t length = Length(m_B[size_t(k)], m_B[size_t(m)]);
                auto it = known.find(length);
                bool found;
                if (it != known.end()) {
                    found = it->second;
                } else {
                    found = FirstOfA(length) >= 0;
                    if (known.size() < 65536) known.emplace(length, found);
                }
                if (found) m_Matches.push_back(S_MATCH{length, k});
                // Maps that share few planets: the blocks answer all of B's lengths at once.
                if (bounded && m_Work > budget) return EOutcome::OverBudget;
            }
            if (!Report(k)) return EOutcome::Cancelled;
        }
        return EOutcome::Done;
    }

    // ---- The second way: B's pairs in blocks, A's pairs streamed through each ---------------

    int32_t FirstOfAByScan(int64_t length) const {
        for (size_t i = 0; i < m_A.size(); ++i)
            for (size_t j = i + 1; j < m_A.size(); ++j)
                if (Length(m_A[i], m_A[j]) == length) return int32_t(i);
        return -1;
    }

    // ---- Keys of a row of pairs ----------------------------------------------------------------
    //
    // The passes over all pairs look at the low 32 bits of each pair's length
    // first (its key): on points of the map it is worked out in 32-bit lanes
    // the compiler turns into vector code, and a key that a bit of a small
    // table rules out needs nothing more. Only the few pairs whose key passes
    // have their whole length worked out and looked up, so the pass does not
    // stall on look-ups whose outcome no predictor can guess.

    // The keys of the pairs (i, j) of one map for j from `from` to its end.
    void RowKeys(const std::vector<S_HPOINT>& map, const std::vector<int32_t>& xs, const std::vector<int32_t>& ys,
                 size_t i, size_t from, uint32_t* keys) const {
        const size_t n = map.size();
        if (m_Narrow) {
            const int32_t px = xs[i], py = ys[i], size = int32_t(m_Size);
            const int32_t* qx = xs.data();
            const int32_t* qy = ys.data();
            for (size_t j = from; j < n; ++j) {
                // Length's wrap in 32 bits: the difference of two points of
                // the map gains the size below 0, twice at -size.
                int32_t x = px - qx[j], y = py - qy[j];
                x += (size & -int32_t(x < 0)) + (size & -int32_t(x == -size));
                y += (size & -int32_t(y < 0)) + (size & -int32_t(y == -size));
                keys[j - from] = uint32_t(x) * uint32_t(x) + uint32_t(y) * uint32_t(y);
            }
            return;
        }
        for (size_t j = from; j < n; ++j) keys[j - from] = uint32_t(uint64_t(Length(map[i], map[j])));
    }

    static std::vector<int32_t> Axis(const std::vector<S_HPOINT>& map, bool x) {
        std::vector<int32_t> out(map.size());
        for (size_t i = 0; i < map.size(); ++i) out[i] = int32_t(x ? map[i].x : map[i].y);
        return out;
    }

    // A's pair lengths in a filter of bits, two per key in one word of it: a
    // length that none of A's pairs has mostly finds a bit clear (about one
    // in twenty does not), one that A has never does. B's pairs that fail it
    // need no look-up, so maps that share few planets stream A's pairs
    // through a block once or twice, not once per block of all of B's pairs.
    // One word per key keeps it to one memory access; its word and bits come
    // from other multipliers than the block's table of bits and hash set use,
    // so lengths that pass the filter do not crowd the same stretches there.
    static constexpr uint32_t kWordMultiplier = 0x9E3779B1u, kBitMultiplier = 0x85EBCA77u;
    static uint64_t FilterBits(uint32_t key) {
        const uint32_t h = key * kBitMultiplier;
        return (uint64_t(1) << (h >> 26)) | (uint64_t(1) << (h >> 20 & 63));
    }
    size_t FilterWord(uint32_t key) const { return size_t((key * kWordMultiplier) >> m_FilterShift); }

    bool BuildFilter() {
        const size_t na = m_A.size();
        const size_t pairs = na * (na - 1) / 2;
        int log2Words = 0;
        while ((size_t(64) << log2Words) < pairs * 8 && (size_t(64) << log2Words) < kFilterBits) ++log2Words;
        log2Words = std::max(log2Words, 1);  // a shift of 32 is undefined
        const size_t words = size_t(1) << log2Words;
        // In large pages, and kept for the next search once this one ends:
        // the filter is read and written at random, and fresh small pages
        // would cost a fault each when first touched.
        m_FilterMemory.Reserve(words * sizeof(uint64_t));
        uint64_t* const filter = static_cast<uint64_t*>(m_FilterMemory.Data());
        std::memset(filter, 0, words * sizeof(uint64_t));
        m_Filter = filter;
        m_FilterShift = 32 - log2Words;
        for (size_t i = 0; i + 1 < na; ++i) {
            uint32_t* keys = m_Keys.data();
            RowKeys(m_A, m_AX, m_AY, i, i + 1, keys);
            for (size_t t = 0, n = na - i - 1; t < n; ++t) filter[FilterWord(keys[t])] |= FilterBits(keys[t]);
            if ((i & 255) == 255 && !Report(0)) return false;
        }
        return true;
    }

    bool MayBeInA(uint32_t key) const {
        const uint64_t bits = FilterBits(key);
        return (m_Filter[FilterWord(key)] & bits) == bits;
    }

    EOutcome ScanByBlocks() {
        const int32_t nb = int32_t(m_B.size());
        const size_t na = m_A.size();
        const size_t blockPairs = size_t(std::max<int64_t>(1, m_Search.blockPairs));
        m_Narrow = m_InMap && m_Size < (int64_t(1) << 30);
        if (m_Narrow) {
            m_AX = Axis(m_A, true), m_AY = Axis(m_A, false);
            m_BX = Axis(m_B, true), m_BY = Axis(m_B, false);
        }
        m_Keys.assign(std::max(na, m_B.size()), 0);
        std::vector<uint32_t> passed(std::max(na, m_B.size()));
        // The first block is small: maps that share planets (or, on a large
        // map, merely many lengths by chance) have their matches among B's
        // first pairs, and a small block's set is streamed through fastest.
        // Later blocks double up to the full size and take only the pairs
        // that pass the filter of A's lengths.
        size_t blockSize = std::min<size_t>(blockPairs, kFirstBlock);
        bool filtered = false;
        std::vector<int64_t> lengths;
        std::vector<int32_t> firsts;  // k of each pair of the block
        std::vector<int64_t> table;
        std::vector<uint8_t> hit;
        std::vector<uint64_t> bits;  // the block's keys, one bit each: most of A's pairs stop there
        int32_t k = 0, m = 1;
        while (k < nb - 1 && m_Matches.size() < kWanted) {
            lengths.clear();
            firsts.clear();
            while (k < nb - 1 && lengths.size() < blockSize) {
                const S_HPOINT& q = m_B[size_t(k)];
                if (!filtered) {
                    lengths.push_back(Length(q, m_B[size_t(m)]));
                    firsts.push_back(k);
                    ++m;
                } else {
                    // The rest of row k through the filter, then the lengths of
                    // the pairs that passed, up to the block's size.
                    uint32_t* keys = m_Keys.data();
                    RowKeys(m_B, m_BX, m_BY, size_t(k), size_t(m), keys);
                    const size_t n = size_t(nb - m);
                    size_t count = 0;
                    for (size_t t = 0; t < n; ++t) {
                        passed[count] = uint32_t(t);
                        count += size_t(MayBeInA(keys[t]));
                    }
                    size_t c = 0;
                    for (; c < count && lengths.size() < blockSize; ++c) {
                        lengths.push_back(Length(q, m_B[size_t(m) + passed[c]]));
                        firsts.push_back(k);
                    }
                    m = c < count ? m + int32_t(passed[c]) : nb;
                }
                if (m == nb) {
                    ++k;
                    m = k + 1;
                    if (!Report(k)) return EOutcome::Cancelled;
                }
            }
            if (lengths.empty()) break;
            table.assign(TableSizeFor(lengths.size()), -1);
            hit.assign(table.size(), 0);
            const size_t mask = table.size() - 1;
            auto slotOf = [&](int64_t length) {
                size_t h = Mix(uint64_t(length)) & mask;
                while (table[h] != -1 && table[h] != length) h = (h + 1) & mask;
                return h;
            };
            size_t distinct = 0;
            for (int64_t length : lengths) {
                const size_t h = slotOf(length);
                if (table[h] == -1) {
                    table[h] = length;
                    ++distinct;
                }
            }
            // About one bit in sixteen set, in a table small enough to stay in
            // the nearest cache.
            int log2Bits = 12;
            while ((size_t(1) << log2Bits) < distinct * 16 && log2Bits < 24) ++log2Bits;
            bits.assign((size_t(1) << log2Bits) / 64, 0);
            const int bitShift = 32 - log2Bits;
            auto bitOf = [&](uint32_t key) { return (key * kBlockMultiplier) >> bitShift; };
            for (int64_t length : lengths) {
                const uint32_t b = bitOf(uint32_t(uint64_t(length)));
                bits[b >> 6] |= uint64_t(1) << (b & 63);
            }
            const uint64_t* bitWords = bits.data();
            size_t found = 0;
            for (size_t i = 0; i + 1 < na && found < distinct; ++i) {
                const S_HPOINT& p = m_A[i];
                uint32_t* keys = m_Keys.data();
                RowKeys(m_A, m_AX, m_AY, i, i + 1, keys);
                const size_t n = na - i - 1;
                size_t count = 0;
                for (size_t t = 0; t < n; ++t) {
                    const uint32_t b = bitOf(keys[t]);
                    passed[count] = uint32_t(t);
                    count += size_t(bitWords[b >> 6] >> (b & 63) & 1);
                }
                for (size_t c = 0; c < count; ++c) {
                    const size_t h = slotOf(Length(p, m_A[i + 1 + passed[c]]));
                    if (table[h] != -1 && !hit[h]) {
                        hit[h] = 1;
                        ++found;
                    }
                }
                if ((i & 255) == 255 && !Report(firsts.front())) return EOutcome::Cancelled;
            }
            for (size_t t = 0; t < lengths.size() && m_Matches.size() < kWanted; ++t)
                if (hit[slotOf(lengths[t])]) m_Matches.push_back(S_MATCH{lengths[t], firsts[t]});
            if (!Report(firsts.back())) return EOutcome::Cancelled;
            if (m_Matches.size() < kWanted && k < nb - 1 && !filtered) {
                if (!BuildFilter()) return EOutcome::Cancelled;
                filtered = true;
            }
            blockSize = std::min(blockSize * 2, blockPairs);
        }
        return EOutcome::Done;
    }

    struct S_SLOT {
        uint64_t key = 0;
        int32_t begin = 0, end = 0;  // end 0: empty
    };

    const std::vector<S_HPOINT> m_A, m_B;
    const int64_t m_Size;
    const AlignProgress& m_Progress;
    const int64_t m_Base;
    const S_TRANSLATIONSEARCH m_Search;
    const bool m_InMap;

    std::vector<std::pair<uint64_t, int32_t>> m_ByPosition;
    std::vector<S_SLOT> m_Slots;
    size_t m_Mask = 0;
    bool m_Indexed = false;
    std::vector<std::pair<int64_t, int64_t>> m_Steps;
    int64_t m_Work = 0;
    std::vector<S_MATCH> m_Matches;
    // 4 MiB at most: 8 bits a pair up to 3,000 planets or so.
    static constexpr size_t kFilterBits = size_t(1) << 25;
    static constexpr size_t kFirstBlock = 4096;
    static constexpr uint32_t kBlockMultiplier = 0xC2B2AE35u;
    Memory::CLargeBuffer m_FilterMemory;
    const uint64_t* m_Filter = nullptr;
    int m_FilterShift = 31;  // of a key's product, to its word
    // Points of the map with a size below 2^30: keys in 32-bit lanes.
    bool m_Narrow = false;
    std::vector<int32_t> m_AX, m_AY, m_BX, m_BY;
    std::vector<uint32_t> m_Keys;
};

}  // namespace

bool FindTranslation(const std::vector<S_MAPPOINT>& a, const std::vector<S_MAPPOINT>& b, float mapSize,
                     S_ALIGNMENT& result, const AlignProgress& progress, int64_t progressBase,
                     const S_TRANSLATIONSEARCH& search) {
    CTranslationSearch run(a, b, mapSize, progress, progressBase, search);
    if (run.Run(result)) return true;
    result = S_ALIGNMENT();
    return false;
}

bool FindTranslation(const std::vector<S_MAPPOINT>& a, const std::vector<S_MAPPOINT>& b, float mapSize,
                     S_ALIGNMENT& result, const AlignProgress& progress, int64_t progressBase) {
    return FindTranslation(a, b, mapSize, result, progress, progressBase, S_TRANSLATIONSEARCH());
}
