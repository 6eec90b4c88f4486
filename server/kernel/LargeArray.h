#pragma once
// An allocator for the game's large arrays (a race's groups). An array of a
// megabyte or more is mapped on its own, in whole 2 MiB pieces, and the
// system is asked to back it with pages of that size. A race's groups array
// doubles as groups split and ships are built; in pages of 4 KiB the new
// array faults in page after page while the groups are moved into it
// (thousands of traps, each costing tens of microseconds on a virtual
// machine: a tenth of a second's order file spent most of its time there),
// in pages of 2 MiB a handful. Smaller arrays come from the heap as usual.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace VORLAX_KERNEL {

namespace largearray {

constexpr size_t kLarge = size_t(1) << 20;  // arrays of at least this many bytes are mapped
constexpr size_t kPiece = size_t(2) << 20;  // the size of a large page

inline size_t MappedBytes(size_t bytes) { return (bytes + kPiece - 1) & ~(kPiece - 1); }

// Whole large pages for bytes, aligned to their size; null when the system has no room.
inline void* Map(size_t bytes) {
    const size_t size = MappedBytes(bytes);
    // A piece more than asked, so that an aligned start lies within; the rest is given back.
    const size_t span = size + kPiece;
    void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    char* const start = static_cast<char*>(mapped);
    char* const base = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + kPiece - 1) & ~uintptr_t(kPiece - 1));
    if (base > start) ::munmap(start, size_t(base - start));
    if (base + size < start + span) ::munmap(base + size, size_t(start + span - (base + size)));
    // Only a hint: without large pages the array works as any other.
    (void)::madvise(base, size, MADV_HUGEPAGE);
    return base;
}

inline void Unmap(void* p, size_t bytes) { ::munmap(p, MappedBytes(bytes)); }

}  // namespace largearray

template <class T>
class CLargeArrayAllocator {
public:
    using value_type = T;

    CLargeArrayAllocator() noexcept = default;
    template <class U>
    CLargeArrayAllocator(const CLargeArrayAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        static_assert(alignof(T) <= largearray::kPiece);
        if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        const size_t bytes = n * sizeof(T);
        if (bytes < largearray::kLarge) return std::allocator<T>().allocate(n);
        void* p = largearray::Map(bytes);
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }

    void deallocate(T* p, size_t n) noexcept {
        const size_t bytes = n * sizeof(T);
        if (bytes < largearray::kLarge)
            std::allocator<T>().deallocate(p, n);
        else
            largearray::Unmap(p, bytes);
    }

    template <class U>
    bool operator==(const CLargeArrayAllocator<U>&) const noexcept {
        return true;
    }
};

class Group;
// A race's groups, by number.
using GroupArray = std::vector<Group, CLargeArrayAllocator<Group>>;

}  // namespace VORLAX_KERNEL
