#include "client/mapview/MapParallel.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace {
// Shared with the helpers, which may outlive the call: a late one only looks
// at the block counter, and touches the work only for a block it claims.
struct S_BLOCKS {
    size_t count = 0, block = 1, blocks = 0;
    const std::function<void(size_t, size_t)>* work = nullptr;
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    size_t done = 0;  // under the mutex
    std::exception_ptr error;

    // Does blocks until none is left to claim.
    void Run() {
        for (;;) {
            const size_t b = next.fetch_add(1, std::memory_order_relaxed);
            if (b >= blocks) return;
            const size_t begin = b * block, end = std::min(count, begin + block);
            std::exception_ptr failed;
            try {
                (*work)(begin, end);
            } catch (...) {
                failed = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (failed && !error) error = failed;
            if (++done == blocks) finished.notify_all();
        }
    }
};
}  // namespace

int MapHelperThreads() { return std::clamp(QThreadPool::globalInstance()->maxThreadCount() - 1, 0, 7); }

void ForEachBlock(size_t count, size_t block, int helpers, const std::function<void(size_t, size_t)>& work) {
    if (count == 0) return;
    block = std::max<size_t>(block, 1);
    const size_t blocks = (count + block - 1) / block;
    QThreadPool* pool = QThreadPool::globalInstance();
    helpers = int(std::min<size_t>(size_t(std::max(helpers, 0)), blocks - 1));
    if (helpers == 0 || pool->contains(QThread::currentThread())) {
        // Waiting in the pool for other tasks of the pool could starve it.
        for (size_t begin = 0; begin < count; begin += block) work(begin, std::min(count, begin + block));
        return;
    }
    auto shared = std::make_shared<S_BLOCKS>();
    shared->count = count;
    shared->block = block;
    shared->blocks = blocks;
    shared->work = &work;
    for (int h = 0; h < helpers; ++h) pool->start([shared] { shared->Run(); });
    shared->Run();
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->finished.wait(lock, [&] { return shared->done == shared->blocks; });
    if (shared->error) std::rethrow_exception(shared->error);
}
