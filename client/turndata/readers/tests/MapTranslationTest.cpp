// The search for the translation between two races' maps gives, by either
// of its ways, exactly what the plain search over A's whole pair set gives:
// random maps shifted and wrapped, sharing all, some or none of their
// planets, with repeated distances, points on the map's edge, and no map size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "client/turndata/readers/MapTranslation.h"

namespace {

// The plain search: every difference of A's pairs in one ordered set.
// Coordinates in hundredths: the reports print two decimals, so differences
// of printed positions compare exactly as integers.
int64_t Hundredths(double v) { return std::llround(v * 100.0); }

int64_t WrapHundredths(int64_t v, int64_t size) {
    if (size <= 0) return v;
    if (v < 0) v += size * (1 - v / size);
    if (v > size) v -= size * (v / size);
    return v;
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

struct S_DISTANCEENTRY {
    int64_t length;  // squared length of the wrapped difference, hundredths squared
    int32_t a;       // index in A's sorted points
    int32_t b = -1;  // index in B's sorted points, -1 until matched
    int64_t order;   // insertion order: the first difference of a length is kept
};

bool PairSetTranslation(const std::vector<S_MAPPOINT>& aIn, const std::vector<S_MAPPOINT>& bIn, float mapSize,
                        S_ALIGNMENT& result, const AlignProgress& progress, int64_t base) {
    result = S_ALIGNMENT();
    const int64_t size = Hundredths(mapSize);
    const std::vector<S_HPOINT> a = SortedByRadius(aIn);
    const std::vector<S_HPOINT> b = SortedByRadius(bIn);
    auto lengthOf = [&](const S_HPOINT& p, const S_HPOINT& q) {
        const int64_t dx = WrapHundredths(p.x - q.x, size), dy = WrapHundredths(p.y - q.y, size);
        return dx * dx + dy * dy;
    };

    std::vector<S_DISTANCEENTRY> set;
    set.reserve(a.size() < 2 ? 0 : a.size() * (a.size() - 1) / 2);
    int64_t order = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t j = i + 1; j < a.size(); ++j)
            set.push_back(S_DISTANCEENTRY{lengthOf(a[i], a[j]), int32_t(i), -1, order++});
        if (progress && !progress(base + int64_t(i))) return false;
    }
    std::sort(set.begin(), set.end(), [](const S_DISTANCEENTRY& x, const S_DISTANCEENTRY& y) {
        return x.length != y.length ? x.length < y.length : x.order < y.order;
    });
    set.erase(std::unique(set.begin(), set.end(),
                          [](const S_DISTANCEENTRY& x, const S_DISTANCEENTRY& y) { return x.length == y.length; }),
              set.end());

    int matches = 0;
    for (size_t k = 0; k < b.size() && matches < 5; ++k) {
        for (size_t m = k + 1; m < b.size() && matches < 5; ++m) {
            const int64_t length = lengthOf(b[k], b[m]);
            auto it = std::lower_bound(set.begin(), set.end(), length,
                                       [](const S_DISTANCEENTRY& e, int64_t l) { return e.length < l; });
            if (it == set.end() || it->length != length) continue;
            ++matches;
            if (it->b < 0) it->b = int32_t(k);
        }
        if (progress && !progress(base + int64_t(k))) return false;
    }
    for (const S_DISTANCEENTRY& e : set) {
        if (e.b < 0) continue;
        const S_HPOINT& pa = a[size_t(e.a)];
        const S_HPOINT& pb = b[size_t(e.b)];
        result.dx = float(double(WrapHundredths(pb.x - pa.x, size)) / 100.0);
        result.dy = float(double(WrapHundredths(pb.y - pa.y, size)) / 100.0);
        result.state = matches < 3 ? 1 : 2;
        break;
    }
    return true;
}

struct S_MAPCASE {
    std::string name;
    std::vector<S_MAPPOINT> a, b;
    float size;
};

// Points with two decimals; a map of size 0 takes its points from [0, 50).
std::vector<S_MAPPOINT> RandomPoints(std::mt19937& rng, int n, float size, bool grid) {
    const int span = size > 0 ? int(size * 100) : 5000;
    std::uniform_int_distribution<int> coord(0, span - 1);
    std::vector<S_MAPPOINT> points;
    for (int i = 0; i < n; ++i) {
        // On a coarse grid many pairs share a length.
        int x = coord(rng), y = coord(rng);
        if (grid) x -= x % 100, y -= y % 100;
        points.push_back(S_MAPPOINT{x / 100.0f, y / 100.0f});
    }
    return points;
}

std::vector<S_MAPPOINT> ShiftedAndWrapped(std::vector<S_MAPPOINT> points, std::mt19937& rng, float size) {
    std::uniform_int_distribution<int> shift(-int(std::max(size, 50.0f) * 100), int(std::max(size, 50.0f) * 100));
    const int dx = shift(rng), dy = shift(rng);
    for (S_MAPPOINT& p : points) {
        int x = int(std::lround(p.x * 100)) + dx, y = int(std::lround(p.y * 100)) + dy;
        if (size > 0) {
            const int s = int(size * 100);
            x = ((x % s) + s) % s;
            y = ((y % s) + s) % s;
        }
        p = S_MAPPOINT{x / 100.0f, y / 100.0f};
    }
    std::shuffle(points.begin(), points.end(), rng);
    return points;
}

std::vector<S_MAPCASE> Cases() {
    std::vector<S_MAPCASE> cases;
    std::mt19937 rng(20261214);
    const float sizes[] = {0.0f, 3.0f, 40.0f, 200.0f, 1000.0f};
    for (int round = 0; round < 12; ++round)
        for (float size : sizes)
            for (int shared : {100, 60, 10, 0}) {
                const int n = 2 + int(rng() % 80);
                const bool grid = round % 3 == 0;
                std::vector<S_MAPPOINT> a = RandomPoints(rng, n, size, grid);
                std::vector<S_MAPPOINT> common(a.begin(), a.begin() + n * shared / 100);
                std::vector<S_MAPPOINT> b = ShiftedAndWrapped(common, rng, size);
                for (const S_MAPPOINT& p : RandomPoints(rng, n - int(common.size()), size, grid)) b.push_back(p);
                if (round % 4 == 1 && !a.empty()) a.push_back(a.front());  // a planet listed twice
                if (round % 4 == 2 && size > 0) {
                    // Points on the map's edges and beyond them.
                    a.push_back(S_MAPPOINT{size, 0});
                    a.push_back(S_MAPPOINT{-size, size * 2});
                    b.push_back(S_MAPPOINT{0, size});
                }
                if (round % 4 == 3 && size > 0) {
                    // Points on the map's edges only: differences of a whole
                    // size, which wrap twice, on maps whose points all lie in it.
                    a.push_back(S_MAPPOINT{size, size});
                    a.push_back(S_MAPPOINT{0, 0});
                    a.push_back(S_MAPPOINT{0, size});
                    b.push_back(S_MAPPOINT{size, 0});
                    b.push_back(S_MAPPOINT{0, size});
                    b.push_back(S_MAPPOINT{size, size});
                }
                cases.push_back(S_MAPCASE{"round " + std::to_string(round) + " size " + std::to_string(int(size)) +
                                              " shared " + std::to_string(shared) + "%",
                                          a, b, size});
            }
    cases.push_back(S_MAPCASE{"empty", {}, {}, 200});
    cases.push_back(S_MAPCASE{"one planet each", {{1, 1}}, {{2, 2}}, 200});
    cases.push_back(S_MAPCASE{"all planets on one spot", {{5, 5}, {5, 5}, {5, 5}}, {{7, 7}, {7, 7}}, 200});
    return cases;
}

TEST(MapTranslationSearch, EveryWayGivesWhatThePairSetSearchGives) {
    int aligned = 0, weak = 0, none = 0;
    for (const S_MAPCASE& c : Cases()) {
        SCOPED_TRACE(c.name);
        S_ALIGNMENT expected;
        ASSERT_TRUE(PairSetTranslation(c.a, c.b, c.size, expected, {}, 0));
        (expected.state == 2 ? aligned : expected.state == 1 ? weak : none)++;
        const S_TRANSLATIONSEARCH ways[] = {
            {S_TRANSLATIONSEARCH::Auto, int64_t(1) << 18},
            {S_TRANSLATIONSEARCH::LookupOnly, int64_t(1) << 18},
            {S_TRANSLATIONSEARCH::BlocksOnly, int64_t(1) << 18},
            {S_TRANSLATIONSEARCH::BlocksOnly, 7},  // many blocks, matches split across them
            // The plain loops where the processor has wider lanes.
            {S_TRANSLATIONSEARCH::BlocksOnly, int64_t(1) << 18, false},
            {S_TRANSLATIONSEARCH::BlocksOnly, 7, false},
        };
        for (const S_TRANSLATIONSEARCH& way : ways) {
            SCOPED_TRACE("way " + std::to_string(int(way.way)) + " block " + std::to_string(way.blockPairs) +
                         (way.wideLanes ? "" : " plain"));
            S_ALIGNMENT found;
            ASSERT_TRUE(FindTranslation(c.a, c.b, c.size, found, {}, 0, way));
            EXPECT_EQ(found.state, expected.state);
            EXPECT_EQ(found.dx, expected.dx);
            EXPECT_EQ(found.dy, expected.dy);
        }
    }
    // The cases reach every outcome.
    EXPECT_GT(aligned, 0);
    EXPECT_GT(weak, 0);
    EXPECT_GT(none, 0);
}

// Maps large enough for the blocks to grow and the filter of A's lengths to
// be built, where lengths meet only by chance or through a few shared planets.
TEST(MapTranslationSearch, TheBlocksOfLargerMapsGiveWhatThePairSetSearchGives) {
    std::mt19937 rng(20261217);
    for (float size : {1000.0f, 3000.0f})
        for (int shared : {0, 5}) {
            const int n = 400;
            const std::vector<S_MAPPOINT> a = RandomPoints(rng, n, size, false);
            std::vector<S_MAPPOINT> b =
                ShiftedAndWrapped(std::vector<S_MAPPOINT>(a.begin(), a.begin() + n * shared / 100), rng, size);
            for (const S_MAPPOINT& p : RandomPoints(rng, n - int(b.size()), size, false)) b.push_back(p);
            SCOPED_TRACE("size " + std::to_string(int(size)) + " shared " + std::to_string(shared) + "%");
            S_ALIGNMENT expected;
            ASSERT_TRUE(PairSetTranslation(a, b, size, expected, {}, 0));
            const S_TRANSLATIONSEARCH ways[] = {
                {S_TRANSLATIONSEARCH::Auto, int64_t(1) << 18},
                {S_TRANSLATIONSEARCH::BlocksOnly, int64_t(1) << 18},
                {S_TRANSLATIONSEARCH::BlocksOnly, 1000},  // filtered blocks that split B's rows
                {S_TRANSLATIONSEARCH::BlocksOnly, int64_t(1) << 18, false},
            };
            for (const S_TRANSLATIONSEARCH& way : ways) {
                SCOPED_TRACE("way " + std::to_string(int(way.way)) + " block " + std::to_string(way.blockPairs) +
                             (way.wideLanes ? "" : " plain"));
                S_ALIGNMENT found;
                ASSERT_TRUE(FindTranslation(a, b, size, found, {}, 0, way));
                EXPECT_EQ(found.state, expected.state);
                EXPECT_EQ(found.dx, expected.dx);
                EXPECT_EQ(found.dy, expected.dy);
            }
        }
}

TEST(MapTranslationSearch, TheBlocksStopWhenTheProgressCallbackCancels) {
    std::mt19937 rng(5);
    const std::vector<S_MAPPOINT> a = RandomPoints(rng, 600, 1000, false);
    const std::vector<S_MAPPOINT> b = RandomPoints(rng, 600, 1000, false);
    int calls = 0;
    S_ALIGNMENT found;
    EXPECT_FALSE(FindTranslation(
        a, b, 1000, found, [&](int64_t) { return ++calls < 3; }, 0,
        S_TRANSLATIONSEARCH{S_TRANSLATIONSEARCH::BlocksOnly, 1000}));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(found.state, 0);
}

}  // namespace
