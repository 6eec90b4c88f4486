// Aligning two races' maps in a game that hides coordinates: the other race
// sees the same planets shifted by (17.5, 3.2), wrapped, in another order
// (the usual case), and, for comparison, maps that share no planet (the
// search then looks at every pair of both maps), on a map of 1,000 and on a
// sparser one of 3,000, where fewer lengths meet by chance and the search
// goes further into B's pairs. Each run prints the machine load and the peak
// of the heap the search itself took; the goal at 3,000 planets is under
// 50 ms in every case, and 10 MB for the shifted map. The heap returns large
// blocks to the system as the program's does (the search's filter of 4 MiB
// at most is mapped apart, kept for the next search, and not counted in the
// heap's peak).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <random>
#include <string>

#include "bench/support/BenchSupport.h"
#include "client/turndata/readers/MapTranslation.h"
#include "platform/Memory.h"

// Heap in use and its peak, counted while the search runs.
namespace {
std::atomic<int64_t> g_inUse{0};
std::atomic<int64_t> g_peak{0};

void Count(int64_t delta) {
    const int64_t now = g_inUse.fetch_add(delta, std::memory_order_relaxed) + delta;
    int64_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}
}  // namespace

void* operator new(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    Count(int64_t(malloc_usable_size(p)));
    return p;
}
void operator delete(void* p) noexcept {
    if (p) Count(-int64_t(malloc_usable_size(p)));
    std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

std::vector<S_MAPPOINT> RandomMap(int n, int size, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> coord(0, size * 100 - 1);
    std::vector<S_MAPPOINT> points(static_cast<size_t>(n));
    for (S_MAPPOINT& p : points) p = S_MAPPOINT{coord(rng) / 100.0f, coord(rng) / 100.0f};
    return points;
}

std::vector<S_MAPPOINT> Shifted(std::vector<S_MAPPOINT> points, float size) {
    for (S_MAPPOINT& p : points) {
        p.x = std::fmod(std::round((p.x + 17.5f) * 100) / 100, size);
        p.y = std::fmod(std::round((p.y + 3.2f) * 100) / 100, size);
    }
    std::reverse(points.begin(), points.end());
    return points;
}

void Run(benchmark::State& state, const std::vector<S_MAPPOINT>& a, const std::vector<S_MAPPOINT>& b, float size,
         const char* goalName) {
    Memory::ReturnLargeBlocks(size_t(4) << 20);  // as the program sets its heap at start
    int64_t peak = 0;
    S_ALIGNMENT found;
    std::vector<double> ms;
    for (auto _ : state) {
        const int64_t before = g_inUse.load();
        g_peak.store(before);
        const auto start = std::chrono::steady_clock::now();
        FindTranslation(a, b, size, found);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        peak = std::max(peak, g_peak.load() - before);
        benchmark::DoNotOptimize(found);
    }
    if (a.size() == 3000) benchsupport::NoteGoal(goalName, benchsupport::Median(ms), "ms", false, 50);
    state.counters["peak_heap_mb"] = double(peak) / (1024.0 * 1024.0);
    state.counters["state"] = found.state;
    state.SetLabel("load " + benchsupport::MachineLoadText());
    state.SetComplexityN(int64_t(a.size()));
}

void BM_AlignShiftedMap(benchmark::State& state) {
    const int n = int(state.range(0));
    const float size = 1000;
    const std::vector<S_MAPPOINT> a = RandomMap(n, int(size), 1);
    Run(state, a, Shifted(a, size), size, "align a shifted map of 3,000 planets");
}
BENCHMARK(BM_AlignShiftedMap)->Arg(750)->Arg(1500)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_AlignMapsSharingNoPlanet(benchmark::State& state) {
    const int n = int(state.range(0));
    const float size = 1000;
    Run(state, RandomMap(n, int(size), 1), RandomMap(n, int(size), 2), size,
        "align maps of 3,000 planets sharing none");
}
BENCHMARK(BM_AlignMapsSharingNoPlanet)->Arg(750)->Arg(1500)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_AlignSparseMapsSharingNoPlanet(benchmark::State& state) {
    const int n = int(state.range(0));
    const float size = 3000;
    Run(state, RandomMap(n, int(size), 1), RandomMap(n, int(size), 2), size,
        "align maps of 3,000 planets sharing none on a map of 3,000");
}
BENCHMARK(BM_AlignSparseMapsSharingNoPlanet)->Arg(750)->Arg(1500)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
