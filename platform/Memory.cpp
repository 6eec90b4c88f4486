#include "platform/Memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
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

void ReturnLargeBlocks(size_t bytes) {
    mallopt(M_MMAP_THRESHOLD, int(bytes));
    mallopt(M_TRIM_THRESHOLD, int(bytes));
}

bool MapNow(void* data, size_t size) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t end = begin + size;
    const uintptr_t largeBegin = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t largeEnd = end & ~(kLargePage - 1);
    if (largeEnd > largeBegin) ::madvise(reinterpret_cast<void*>(largeBegin), largeEnd - largeBegin, MADV_HUGEPAGE);
    return Populate(data, size);
}

bool Populate(void* data, size_t size) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t pageBegin = (begin + kPage - 1) & ~(kPage - 1);
    const uintptr_t pageEnd = (begin + size) & ~(kPage - 1);
    // Each step ends on a large-page boundary, so that no large page is
    // brought in by two steps.
    for (uintptr_t at = pageBegin; at < pageEnd;) {
        const uintptr_t to = std::min(pageEnd, (at + kLargePage) & ~(kLargePage - 1));
        if (::madvise(reinterpret_cast<void*>(at), to - at, MADV_POPULATE_WRITE) != 0) return false;
        at = to;
    }
    return true;
}

void WarmHeap(size_t bytes) {
    // Small structures fault a few pages at most: not worth a block.
    if (bytes < 2 * kLargePage) return;
    KeepMemoryInHeap();
    // Blocks taken together come from the top of the thread's heap one after
    // another; freed together they join again into memory the next
    // allocations are carved from.
    std::vector<void*> blocks;
    // The last block only as large as what is left (in whole large pages):
    // every byte warmed is a byte the system clears first.
    for (size_t taken = 0; taken < bytes;) {
        const size_t block = std::min(kWarmBlock, (bytes - taken + kLargePage - 1) & ~(kLargePage - 1));
        void* p = std::malloc(block);
        if (!p) break;
        MapNow(p, block);
        blocks.push_back(p);
        taken += block;
    }
    for (void* p : blocks) std::free(p);
}

namespace {

size_t RoundUp(size_t bytes, size_t unit) {
    if (bytes > size_t(-1) - unit) throw std::bad_alloc();
    return (bytes + unit - 1) & ~(unit - 1);
}

// A mapping of size bytes (a multiple of kLargePage) starting on a 2 MiB
// boundary, in large pages where the system allows; null when none can be had.
void* MapAligned(size_t size) {
    if (size > size_t(-1) - kLargePage) return nullptr;
    const size_t span = size + kLargePage;
    void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    char* const start = static_cast<char*>(mapped);
    char* const base =
        reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + kLargePage - 1) & ~uintptr_t(kLargePage - 1));
    if (base > start) ::munmap(start, size_t(base - start));
    if (base + size < start + span) ::munmap(base + size, size_t(start + span - (base + size)));
    (void)::madvise(base, size, MADV_HUGEPAGE);
    return base;
}

// Freed mappings kept for reuse (see CLargeBuffer).
class CKeptMappings {
public:
    // The smallest kept mapping of at least size bytes (its size in size), else null.
    void* Take(size_t& size) {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t best = m_kept.size();
        for (size_t i = 0; i < m_kept.size(); ++i)
            if (m_kept[i].size >= size && (best == m_kept.size() || m_kept[i].size < m_kept[best].size)) best = i;
        if (best == m_kept.size()) return nullptr;
        const S_MAPPING m = m_kept[best];
        m_kept.erase(m_kept.begin() + ptrdiff_t(best));
        m_bytes -= m.size;
        size = m.size;
        return m.data;
    }
    // Keeps the mapping, or unmaps it when the kept ones would exceed the bound.
    void Give(void* data, size_t size) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (size <= CLargeBuffer::kKeptBytes - m_bytes) {
                m_kept.push_back({data, size});
                m_bytes += size;
                return;
            }
        }
        ::munmap(data, size);
    }
    size_t Bytes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bytes;
    }
    void Release() {
        std::vector<S_MAPPING> kept;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            kept.swap(m_kept);
            m_bytes = 0;
        }
        for (const S_MAPPING& m : kept) ::munmap(m.data, m.size);
    }

private:
    struct S_MAPPING {
        void* data;
        size_t size;
    };
    std::mutex m_mutex;
    std::vector<S_MAPPING> m_kept;
    size_t m_bytes = 0;
};

// Never destroyed: buffers may be freed by static objects at exit.
CKeptMappings& KeptMappings() {
    static CKeptMappings* kept = new CKeptMappings;
    return *kept;
}

}  // namespace

CLargeBuffer::CLargeBuffer(CLargeBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_capacity(std::exchange(other.m_capacity, 0)),
      m_mapped(std::exchange(other.m_mapped, false)) {}

CLargeBuffer& CLargeBuffer::operator=(CLargeBuffer&& other) noexcept {
    if (this != &other) {
        Free();
        m_data = std::exchange(other.m_data, nullptr);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_mapped = std::exchange(other.m_mapped, false);
    }
    return *this;
}

void CLargeBuffer::Reserve(size_t bytes) {
    if (bytes <= m_capacity) return;
    if (bytes < kMappedFrom) {
        // Only a heap block grows below the threshold.
        void* grown = std::realloc(m_data, bytes);
        if (!grown) throw std::bad_alloc();
        m_data = grown;
        m_capacity = bytes;
        return;
    }
    const size_t size = RoundUp(bytes, kLargePage);
    if (m_mapped) {
        // In place when the addresses after it are free, else its pages move.
        void* grown = ::mremap(m_data, m_capacity, size, 0);
        if (grown == MAP_FAILED) grown = ::mremap(m_data, m_capacity, size, MREMAP_MAYMOVE);
        if (grown == MAP_FAILED) throw std::bad_alloc();
        (void)::madvise(grown, size, MADV_HUGEPAGE);
        m_data = grown;
        m_capacity = size;
        return;
    }
    size_t had = size;
    void* mapped = KeptMappings().Take(had);
    if (!mapped) mapped = MapAligned(had = size);
    if (!mapped) throw std::bad_alloc();
    if (m_capacity) std::memcpy(mapped, m_data, m_capacity);
    std::free(m_data);
    m_data = mapped;
    m_capacity = had;
    m_mapped = true;
}

size_t CLargeBuffer::KeptBytes() { return KeptMappings().Bytes(); }

void CLargeBuffer::ReleaseKept() { KeptMappings().Release(); }

void GiveBackFreeMemory() {
    CLargeBuffer::ReleaseKept();
    malloc_trim(0);
}

void CLargeBuffer::Free() noexcept {
    if (m_mapped)
        KeptMappings().Give(m_data, m_capacity);
    else
        std::free(m_data);
    m_data = nullptr;
    m_capacity = 0;
    m_mapped = false;
}

}  // namespace Memory
