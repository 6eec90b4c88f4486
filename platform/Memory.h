#pragma once
// Memory of the process in bulk. A page of fresh memory costs a fault when
// it is first touched, which on some virtual machines costs tens of
// microseconds: loading a large game would touch thousands. These helpers
// let a caller that is about to build a large structure map the memory in
// large pages and in one step instead.
#include <cstddef>
#include <utility>

namespace Memory {

// Readies the calling thread's heap to hand out about `bytes` of memory
// already mapped (in 2 MiB pages where the system allows), so that the
// containers built next do not fault page by page. The first call also
// keeps blocks of up to 32 MiB inside the heap and freed memory in the
// process for reuse (a server's working set), instead of returning it to
// the system at once. Costs little when the heap already holds that much;
// does nothing for less than a few MiB.
void WarmHeap(size_t bytes);

// From now on blocks of at least `bytes` go back to the system as soon as
// they are freed, and so does free memory at the top of a heap beyond that.
// By default the C library raises both bounds to the largest block freed so
// far (up to 32 MiB), after which every thread's heap keeps such blocks: a
// program whose threads build and drop arrays of tens of megabytes then
// holds several of them per thread long after they went.
void ReturnLargeBlocks(size_t bytes);

// Gives the large buffers kept for reuse (CLargeBuffer) and the heaps' free
// memory back to the system: for the end of large work that will not come
// again soon, so that what comes next takes that memory from the system
// instead of the process holding it twice.
void GiveBackFreeMemory();

// Maps the pages of [data, data + size) now, in large pages where the
// system allows; false when the system cannot (nothing else changes).
bool MapNow(void* data, size_t size);

// Brings the pages of [data, data + size) in for writing now (whole pages
// within the range), a large page at a time: the system holds the process's
// memory map while it brings a range in, and a thread that maps or unmaps
// memory meanwhile (a heap growing on the user-interface thread) waits
// until the call returns, which for tens of megabytes on a busy virtual
// machine is a hundred milliseconds. False when the system cannot.
bool Populate(void* data, size_t size);

// The memory of one large array that may grow. From kMappedFrom bytes on it
// is mapped apart, aligned to 2 MiB and in 2 MiB pages where the system
// allows (fresh memory then faults once per 2 MiB instead of once per page),
// and it grows by moving its pages, never by copying them; below that it
// comes from the heap. A freed mapping is kept for the next buffer, up to
// kKeptBytes in all: large arrays are often made again right after the last
// ones went (a table's next refill), and memory already in use costs neither
// faults nor clearing. The contents of new memory are unspecified.
// Threads: buffers are made and freed on any thread.
class CLargeBuffer {
public:
    static constexpr size_t kMappedFrom = size_t(1) << 20;
    static constexpr size_t kKeptBytes = size_t(128) << 20;

    CLargeBuffer() = default;
    ~CLargeBuffer() { Free(); }
    CLargeBuffer(CLargeBuffer&& other) noexcept;
    CLargeBuffer& operator=(CLargeBuffer&& other) noexcept;
    CLargeBuffer(const CLargeBuffer&) = delete;
    CLargeBuffer& operator=(const CLargeBuffer&) = delete;

    // At least bytes of room, the contents up to the old capacity kept;
    // throws std::bad_alloc when the memory cannot be had.
    void Reserve(size_t bytes);
    void* Data() const { return m_data; }
    size_t Capacity() const { return m_capacity; }
    // Whether the memory is mapped apart (see kMappedFrom).
    bool Mapped() const { return m_mapped; }
    // The bytes of freed mappings kept for the next buffers.
    static size_t KeptBytes();
    // Gives the kept mappings back to the system: once the work that made
    // such buffers is over for good, nothing will take them again soon.
    static void ReleaseKept();

private:
    void Free() noexcept;

    void* m_data = nullptr;
    size_t m_capacity = 0;
    bool m_mapped = false;
};

}  // namespace Memory
