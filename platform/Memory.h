#pragma once
// Memory of the process in bulk. A page of fresh memory costs a fault when
// it is first touched, which on some virtual machines costs tens of
// microseconds: loading a large game would touch thousands. These helpers
// let a caller that is about to build a large structure map the memory in
// large pages and in one step instead.
#include <cstddef>

namespace Memory {

// Readies the calling thread's heap to hand out about `bytes` of memory
// already mapped (in 2 MiB pages where the system allows), so that the
// containers built next do not fault page by page. The first call also
// keeps blocks of up to 32 MiB inside the heap and freed memory in the
// process for reuse (a server's working set), instead of returning it to
// the system at once. Costs little when the heap already holds that much;
// does nothing for less than a few MiB.
void WarmHeap(size_t bytes);

// Maps the pages of [data, data + size) now, in large pages where the
// system allows; false when the system cannot (nothing else changes).
bool MapNow(void* data, size_t size);

}  // namespace Memory
