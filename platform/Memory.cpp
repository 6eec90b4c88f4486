#include "platform/Memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace Memory {

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kLargePage = size_t(2) << 20;
// Blocks the heap keeps inside itself (glibc's own upper bound for the
// threshold it adjusts by itself).
constexpr size_t kHeapBlock = size_t(32) << 20;
// One warm-up takes blocks of this size (below kHeapBlock, so inside the heap).
constexpr size_t kWarmBlock = size_t(16) << 20;

void KeepMemoryInHeap() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, int(kHeapBlock));
        mallopt(M_TRIM_THRESHOLD, int(4 * kHeapBlock));
    });
}

}  // namespace

bool MapNow(void* data, size_t size) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t end = begin + size;
    const uintptr_t largeBegin = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t largeEnd = end & ~(kLargePage - 1);
    if (largeEnd > largeBegin) ::madvise(reinterpret_cast<void*>(largeBegin), largeEnd - largeBegin, MADV_HUGEPAGE);
    const uintptr_t pageBegin = (begin + kPage - 1) & ~(kPage - 1);
    const uintptr_t pageEnd = end & ~(kPage - 1);
    if (pageEnd <= pageBegin) return true;
    return ::madvise(reinterpret_cast<void*>(pageBegin), pageEnd - pageBegin, MADV_POPULATE_WRITE) == 0;
}

void WarmHeap(size_t bytes) {
    // Small structures fault a few pages at most: not worth a block.
    if (bytes < 2 * kLargePage) return;
    KeepMemoryInHeap();
    // Blocks taken together come from the top of the thread's heap one after
    // another; freed together they join again into memory the next
    // allocations are carved from.
    std::vector<void*> blocks;
    for (size_t taken = 0; taken < bytes; taken += kWarmBlock) {
        void* p = std::malloc(kWarmBlock);
        if (!p) break;
        MapNow(p, kWarmBlock);
        blocks.push_back(p);
    }
    for (void* p : blocks) std::free(p);
}

}  // namespace Memory
