#include "client/turndata/readers/MapTranslation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

#include "platform/Memory.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZELK_WIDE_LANES 1
#endif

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

// ---- Rows of pair keys in eight lanes at once ----------------------------------------------------
//
// The passes over all pairs of a map spend nearly all their time on a row's
// keys and the test of each against a table of bits. Where the processor has
// 256-bit integer lanes these run eight pairs a step; the loops are written
// out, as the compiler at the build's optimisation does not vectorise them.

// The wrapped difference's squared length in 32 bits, as RowKeys works it out.
inline uint32_t NarrowKey(int32_t px, int32_t py, int32_t qx, int32_t qy, int32_t size) {
    int32_t x = px - qx, y = py - qy;
    x += (size & -int32_t(x < 0)) + (size & -int32_t(x == -size));
    y += (size & -int32_t(y < 0)) + (size & -int32_t(y == -size));
    return uint32_t(x) * uint32_t(x) + uint32_t(y) * uint32_t(y);
}

#ifdef ZELK_WIDE_LANES
bool HasWideLanes() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// For each mask of eight lanes, the lanes whose bit is set, first to last.
struct S_LANEORDER {
    uint8_t lanes[256][8];
    constexpr S_LANEORDER() : lanes() {
        for (int mask = 0; mask < 256; ++mask) {
            int n = 0;
            for (int lane = 0; lane < 8; ++lane)
                if (mask >> lane & 1) lanes[mask][n++] = uint8_t(lane);
        }
    }
};
constexpr S_LANEORDER kLaneOrder;

__attribute__((target("avx2"), always_inline)) inline __m256i WideKeys(__m256i px, __m256i py, const int32_t* qx,
                                                                       const int32_t* qy, __m256i size,
                                                                       __m256i negSize) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i x = _mm256_sub_epi32(px, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(qx)));
    __m256i y = _mm256_sub_epi32(py, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(qy)));
    const __m256i xAdd = _mm256_add_epi32(_mm256_and_si256(size, _mm256_cmpgt_epi32(zero, x)),
                                          _mm256_and_si256(size, _mm256_cmpeq_epi32(x, negSize)));
    const __m256i yAdd = _mm256_add_epi32(_mm256_and_si256(size, _mm256_cmpgt_epi32(zero, y)),
                                          _mm256_and_si256(size, _mm256_cmpeq_epi32(y, negSize)));
    x = _mm256_add_epi32(x, xAdd);
    y = _mm256_add_epi32(y, yAdd);
    return _mm256_add_epi32(_mm256_mullo_epi32(x, x), _mm256_mullo_epi32(y, y));
}

__attribute__((target("avx2"))) void WideRowKeys(int32_t px, int32_t py, const int32_t* qx, const int32_t* qy,
                                                 size_t from, size_t n, int32_t size, uint32_t* keys) {
    const __m256i vpx = _mm256_set1_epi32(px), vpy = _mm256_set1_epi32(py);
    const __m256i vSize = _mm256_set1_epi32(size), vNegSize = _mm256_set1_epi32(-size);
    size_t j = from;
    for (; j + 8 <= n; j += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(keys + (j - from)),
                            WideKeys(vpx, vpy, qx + j, qy + j, vSize, vNegSize));
    for (; j < n; ++j) keys[j - from] = NarrowKey(px, py, qx[j], qy[j], size);
}

// The j from `from` to n whose key's bit ((key * multiplier) >> shift) is set
// in bits, in order, into out (room for n - from + 8); gives their count.
__attribute__((target("avx2"))) size_t WideRowCandidates(int32_t px, int32_t py, const int32_t* qx, const int32_t* qy,
                                                         size_t from, size_t n, int32_t size, const uint32_t* bits,
                                                         uint32_t multiplier, int shift, uint32_t* out) {
    const __m256i vpx = _mm256_set1_epi32(px), vpy = _mm256_set1_epi32(py);
    const __m256i vSize = _mm256_set1_epi32(size), vNegSize = _mm256_set1_epi32(-size);
    const __m256i vMultiplier = _mm256_set1_epi32(int32_t(multiplier));
    const __m128i vShift = _mm_cvtsi32_si128(shift);
    const __m256i low5 = _mm256_set1_epi32(31), one = _mm256_set1_epi32(1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const int* words = reinterpret_cast<const int*>(bits);
    size_t count = 0, j = from;
    for (; j + 8 <= n; j += 8) {
        const __m256i key = WideKeys(vpx, vpy, qx + j, qy + j, vSize, vNegSize);
        const __m256i bit = _mm256_srl_epi32(_mm256_mullo_epi32(key, vMultiplier), vShift);
        const __m256i word = _mm256_i32gather_epi32(words, _mm256_srli_epi32(bit, 5), 4);
        const __m256i set = _mm256_and_si256(_mm256_srlv_epi32(word, _mm256_and_si256(bit, low5)), one);
        const int mask = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(set, one)));
        // The set lanes' j packed to the front, stored whole: the lanes past
        // them are overwritten by the next step.
        const __m256i order =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kLaneOrder.lanes[mask])));
        const __m256i js = _mm256_add_epi32(_mm256_set1_epi32(int32_t(j)), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + count), _mm256_permutevar8x32_epi32(js, order));
        count += size_t(__builtin_popcount(unsigned(mask)));
    }
    for (; j < n; ++j) {
        const uint32_t b = (NarrowKey(px, py, qx[j], qy[j], size) * multiplier) >> shift;
        out[count] = uint32_t(j);
        count += bits[b >> 5] >> (b & 31) & 1;
    }
    return count;
}
#else
bool HasWideLanes() { return false; }
#endif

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
        // About a fifth of a pass of A's pairs through a block (a look-up
        // costs several of a pass's tests), but no less than maps that share
        // most planets take to be aligned; the second way's first blocks
        // answer the others in a pass or two.
        const int64_t budget = std::max<int64_t>(int64_t(1) << 18, na * (na - 1) / 64);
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
#ifdef ZELK_WIDE_LANES
            if (m_Wide) return WideRowKeys(px, py, xs.data(), ys.data(), from, n, size, keys);
#endif
            for (size_t j = from; j < n; ++j) keys[j - from] = NarrowKey(px, py, xs[j], ys[j], size);
            return;
        }
        for (size_t j = from; j < n; ++j) keys[j - from] = uint32_t(uint64_t(Length(map[i], map[j])));
    }

    // The j past i of A's pairs (i, j) whose key's bit is set in the block's
    // table of bits, in order, into out; gives their count.
    size_t RowCandidates(size_t i, const uint32_t* bits, int shift, uint32_t* out) {
        const size_t n = m_A.size();
#ifdef ZELK_WIDE_LANES
        if (m_Narrow && m_Wide)
            return WideRowCandidates(m_AX[i], m_AY[i], m_AX.data(), m_AY.data(), i + 1, n, int32_t(m_Size), bits,
                                     kBlockMultiplier, shift, out);
#endif
        uint32_t* keys = m_Keys.data();
        RowKeys(m_A, m_AX, m_AY, i, i + 1, keys);
        size_t count = 0;
        for (size_t j = i + 1; j < n; ++j) {
            const uint32_t b = (keys[j - i - 1] * kBlockMultiplier) >> shift;
            out[count] = uint32_t(j);
            count += bits[b >> 5] >> (b & 31) & 1;
        }
        return count;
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
        m_Wide = m_Search.wideLanes && HasWideLanes();
        if (m_Narrow) {
            m_AX = Axis(m_A, true), m_AY = Axis(m_A, false);
            m_BX = Axis(m_B, true), m_BY = Axis(m_B, false);
        }
        m_Keys.assign(std::max(na, m_B.size()), 0);
        std::vector<uint32_t> passed(std::max(na, m_B.size()) + 8);
        // The first block is small: maps that share planets (or, on a dense
        // map, merely many lengths by chance) have their matches among B's
        // first pairs, and a small block's set is streamed through fastest.
        // The second takes sixteen times as many of B's pairs as they come:
        // a pass costs little more for it, while the filter of A's lengths
        // costs more than a pass to build, so it is built only for maps
        // where chance matches are rarer still. Blocks after it double up
        // to the full size and take only the pairs that pass the filter.
        size_t blockSize = std::min<size_t>(blockPairs, kFirstBlock);
        bool filtered = false;
        int rawBlocks = 0;
        std::vector<int64_t> lengths;
        std::vector<int32_t> firsts;  // k of each pair of the block
        std::vector<int64_t> table;
        std::vector<uint8_t> hit;
        std::vector<uint32_t> bits;  // the block's keys, one bit each: most of A's pairs stop there
        std::vector<uint64_t> wholeBits;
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
            // About one bit in 64 set, so that few of A's pairs go on to a
            // look-up in the block's set, in a table that stays in the
            // processor's own caches.
            int log2Bits = 12;
            while ((size_t(1) << log2Bits) < distinct * kBitsPerLength && log2Bits < kMostLog2Bits) ++log2Bits;
            bits.assign((size_t(1) << log2Bits) / 32, 0);
            const int bitShift = 32 - log2Bits;
            // The whole lengths, one bit each by the high bits of their mix:
            // most pairs whose key passed stop there too, before a look-up
            // in a set too large for the nearest caches.
            wholeBits.assign(bits.size() / 2, 0);
            const int wholeShift = 64 - log2Bits;
            for (int64_t length : lengths) {
                const uint32_t b = (uint32_t(uint64_t(length)) * kBlockMultiplier) >> bitShift;
                bits[b >> 5] |= uint32_t(1) << (b & 31);
                const uint64_t w = Mix(uint64_t(length)) >> wholeShift;
                wholeBits[w >> 6] |= uint64_t(1) << (w & 63);
            }
            size_t found = 0;
            for (size_t i = 0; i + 1 < na && found < distinct; ++i) {
                const S_HPOINT& p = m_A[i];
                const size_t count = RowCandidates(i, bits.data(), bitShift, passed.data());
                for (size_t c = 0; c < count; ++c) {
                    const int64_t length = Length(p, m_A[passed[c]]);
                    const uint64_t w = Mix(uint64_t(length)) >> wholeShift;
                    if (!(wholeBits[w >> 6] >> (w & 63) & 1)) continue;
                    const size_t h = slotOf(length);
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
            if (m_Matches.size() < kWanted && k < nb - 1 && !filtered && ++rawBlocks == kRawBlocks) {
                if (!BuildFilter()) return EOutcome::Cancelled;
                filtered = true;
            }
            // A block costs a look-up per pair to set up, a pass a test per
            // pair of A: on small maps the second block stays a sixteenth of
            // A's pairs.
            const size_t next =
                filtered ? blockSize * 2 : std::min(blockSize * kRawGrowth, std::max(blockSize, na * (na - 1) / 32));
            blockSize = std::min(next, blockPairs);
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
    static constexpr size_t kRawGrowth = 16;
    static constexpr int kRawBlocks = 2;
    static constexpr size_t kBitsPerLength = 64;
    static constexpr int kMostLog2Bits = 22;
    static constexpr uint32_t kBlockMultiplier = 0xC2B2AE35u;
    Memory::CLargeBuffer m_FilterMemory;
    const uint64_t* m_Filter = nullptr;
    int m_FilterShift = 31;  // of a key's product, to its word
    // Points of the map with a size below 2^30: keys in 32-bit lanes.
    bool m_Narrow = false;
    // ... and eight of them at a step.
    bool m_Wide = false;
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
