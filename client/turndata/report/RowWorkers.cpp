#include "client/turndata/report/RowWorkers.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Rows a thread is worth starting for (a row costs about half a microsecond).
constexpr size_t kRowsPerThread = 1024;
constexpr int kDefaultMaxThreads = 4;
std::atomic<int> g_limit{0};

}  // namespace

int RowThreadLimit() {
    const int set = g_limit.load(std::memory_order_relaxed);
    if (set > 0) return set;
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, kDefaultMaxThreads);
}

int RowThreadsFor(size_t rows) {
    const size_t useful = rows / kRowsPerThread;
    return int(std::clamp<size_t>(useful, 1, size_t(RowThreadLimit())));
}

void SetRowThreadLimit(int threads) { g_limit.store(std::max(threads, 0), std::memory_order_relaxed); }

void ReadRowsInRuns(size_t rows, int threads, const std::function<void(size_t first, size_t end, int worker)>& read) {
    threads = std::max(threads, 1);
    if (threads == 1 || rows < size_t(threads)) {
        read(0, rows, 0);
        return;
    }
    std::vector<std::exception_ptr> failures(static_cast<size_t>(threads));
    auto run = [&](int worker) {
        const size_t first = rows * size_t(worker) / size_t(threads);
        const size_t end = rows * size_t(worker + 1) / size_t(threads);
        try {
            read(first, end, worker);
        } catch (...) {
            failures[size_t(worker)] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(threads - 1));
    int started = 0;
    try {
        for (; started < threads - 1; ++started) helpers.emplace_back(run, started);
    } catch (...) {
        // No thread to be had: the runs not started are read here.
        for (std::thread& t : helpers) t.join();
        for (int w = started; w < threads - 1; ++w) run(w);
        helpers.clear();
    }
    run(threads - 1);
    for (std::thread& t : helpers) t.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}
