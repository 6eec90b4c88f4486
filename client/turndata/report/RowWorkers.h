#pragma once
// Reading the rows of a long table on several threads. The rows are split
// into contiguous runs, one per thread (the calling thread takes the last),
// and every row is read by the same function wherever it runs, so what each
// row gives never depends on the number of threads. The caller then stores
// the rows in their order on its own thread. A short table stays on the
// calling thread: starting threads would cost more than it saves.
#include <cstddef>
#include <exception>
#include <functional>

// Threads the rows of a table of `rows` rows are read on (1 for a short table).
int RowThreadsFor(size_t rows);

// The most threads a table's rows (or the races' groups after an import) are
// read on; 0 restores the default (the processor count, at most 4). Tests set
// 1 to compare with a reading on one thread.
void SetRowThreadLimit(int threads);
int RowThreadLimit();

// Calls read(first, end, worker) for the runs of [0, rows) on `threads`
// threads (worker 0 .. threads-1 in row order) and waits for all. An
// exception thrown by any run is thrown here once every run has ended.
void ReadRowsInRuns(size_t rows, int threads, const std::function<void(size_t first, size_t end, int worker)>& read);
