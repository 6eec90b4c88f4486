#pragma once
// Reading the rows of a long table on several threads. The rows are handed
// out in small pieces to whichever thread is free (the calling thread takes
// pieces too, so a helper that the machine keeps waiting delays the table by
// one piece at most), and every row is read by the same function wherever it
// runs, so what each row gives never depends on the threads. The caller then
// stores the rows in their order on its own thread. The helper threads are
// started once and wait between tables. A short table stays on the calling
// thread.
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

// Calls read(first, end, worker) for pieces of [0, rows) of at most `piece`
// rows (0: a size chosen here) on at most `threads` threads, each piece once,
// and returns when all are read. worker is below threads and names the thread
// (0 is the calling thread), for what a thread keeps for itself. Pieces go to
// the calling thread alone while another caller uses the helpers. An
// exception thrown by any piece is thrown here once every piece begun has ended.
void ReadRowsInRuns(size_t rows, int threads, const std::function<void(size_t first, size_t end, int worker)>& read,
                    size_t piece = 0);
