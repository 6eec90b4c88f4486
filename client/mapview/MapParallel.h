#pragma once
// Work over a range of indexes split into blocks, done by the calling thread
// together with helpers from the global thread pool. The caller takes blocks
// itself from the start, so a busy pool only slows the work down to what the
// caller does alone; it returns when every block is done, never waiting for a
// helper that has not started (a late helper finds no block left and leaves).
// From a thread of the pool itself the work is done on that thread alone.
#include <cstddef>
#include <functional>

// Calls work(begin, end) over [0, count) in blocks of at most block indexes,
// each block once, on at most helpers + 1 threads at a time. An exception of
// a block is thrown again to the caller after every block has finished.
void ForEachBlock(size_t count, size_t block, int helpers, const std::function<void(size_t, size_t)>& work);

// The helpers a caller may ask for: the pool's threads less one, at most seven.
int MapHelperThreads();
