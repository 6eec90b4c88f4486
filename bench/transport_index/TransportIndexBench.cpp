// An index of 100 races x 200 turns of marks and 5,000 queued items: the
// cost of a mark lookup, of adding a mark and of one walk over the queue,
// and the size of the file (reported as a counter).
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "transport/core/StorageIndex.h"
#include "transport/core/Transport.h"

namespace {

// Measures CStorageIndex lookups, marking and queue walks, and then how long CTransport takes to
// empty a queue. The first four benchmarks share one Filled object, built on the first call of
// Index() and kept until the process ends, so their order does not change how it was filled. Its
// directory is declared before the index and therefore outlives it. The outgoing benchmark cannot
// share that queue, because a pass uses it up, so it builds a directory, sink and queue for each
// iteration.
struct Filled {
    QTemporaryDir dir;
    std::unique_ptr<CStorageIndex> idx;
    Filled() {
        idx = std::make_unique<CStorageIndex>(dir.path() + QLatin1Char('/'), QStringLiteral("Bench"));
        for (int turn = 0; turn < 200; ++turn)
            for (int race = 0; race < 100; ++race) idx->MarkTurn(QStringLiteral("Race%1").arg(race), turn);
        // Race and turn repeat together every 200 items: items 0 and 200 are both Race0, turn 0.
        // That makes 200 distinct pairs with 25 items each.
        for (int i = 0; i < 5000; ++i)
            idx->QueueItem({QStringLiteral("Race%1").arg(i % 100), QStringLiteral("password"), i % 200},
                           QStringLiteral("#order Game Race%1 turn %2\nS 1 2\n#end\n").arg(i % 100).arg(i % 200),
                           QString(), S_OUTPUTLINK::Orders);
    }
    double FileBytes() const { return double(QFileInfo(idx->Path()).size()); }
};

Filled& Index() {
    static Filled f;
    return f;
}

void BM_IsTurnMarked(benchmark::State& state) {
    Filled& f = Index();
    int i = 0;
    for (auto _ : state) {
        // Goes down from Race99 to Race0 and round again, at the last turn filled in, so each
        // lookup finds a mark.
        benchmark::DoNotOptimize(f.idx->IsTurnMarked(QStringLiteral("Race%1").arg(99 - i % 100), 199));
        ++i;
    }
    state.counters["file_bytes"] = f.FileBytes();
}
BENCHMARK(BM_IsTurnMarked)->Unit(benchmark::kMillisecond);

// No mark was ever made for this name, so this times a lookup that fails.
void BM_IsTurnMarkedMissing(benchmark::State& state) {
    Filled& f = Index();
    for (auto _ : state) benchmark::DoNotOptimize(f.idx->IsTurnMarked(QStringLiteral("Nobody"), 1));
}
BENCHMARK(BM_IsTurnMarkedMissing)->Unit(benchmark::kMillisecond);

void BM_MarkExistingTurn(benchmark::State& state) {
    Filled& f = Index();
    int i = 0;
    // Turn 150 lies within the filled 0 to 199, so the mark is already there each time.
    for (auto _ : state) f.idx->MarkTurn(QStringLiteral("Race%1").arg(i++ % 100), 150);
}
BENCHMARK(BM_MarkExistingTurn)->Unit(benchmark::kMillisecond);

void BM_WalkQueue(benchmark::State& state) {
    Filled& f = Index();
    for (auto _ : state) {
        // kNoLink starts the walk at the beginning. NextQueueItem moves the cursor on, so it has
        // to be reset for each walk.
        uint32_t cursor = CStorageIndex::kNoLink;
        S_MSG_OUTPUT item;
        int n = 0;
        while (f.idx->NextQueueItem(cursor, item)) ++n;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_WalkQueue)->Unit(benchmark::kMillisecond);

// One pass of the outgoing thread over 5,000 queued items with a channel
// that takes everything at once: queue walk, removal and notifications.
class CountingSink : public INotifySink {
public:
    // Atomic because the outgoing thread may count while the benchmark thread polls.
    std::atomic<int> completed{0};
    void Notify(uint32_t code, const QByteArray&) override { completed += code == CD_SEND_COMPLETE; }
};

void BM_OutgoingPassOf5000Items(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        CountingSink sink;
        CTransport* t = CTransport::GetInstance();
        CTransportChannels channels;
        channels.web = [](const S_TRANSPORT_WEB&, const S_MSG_OUTPUT&) { return true; };
        t->SetChannels(channels);
        t->Init(&sink, dir.path());
        S_TRANSPORT_CONNECTION_MODE mode;
        mode.TransferMode = 4;
        t->UpdateConfig(QStringLiteral("Bench"), mode);
        std::shared_ptr<CStorageIndex> idx = t->Storage(QStringLiteral("Bench"));
        for (int i = 0; i < 5000; ++i)
            idx->QueueItem({QStringLiteral("Race%1").arg(i % 100), QStringLiteral("password"), i % 200},
                           QStringLiteral("#order Game Race turn %1\nS 1 2\n#end\n").arg(i % 200), QString(),
                           S_OUTPUTLINK::Orders);
        state.ResumeTiming();
        // Timing covers the request and the wait for 5,000 completions. The wait polls every 200
        // microseconds, so the end may be noticed slightly late.
        t->CheckNow();
        while (sink.completed.load() < 5000) std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.PauseTiming();
        // Has to come before the end of the loop body, where the sink and directory the transport
        // was given are destroyed.
        t->Shutdown();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OutgoingPassOf5000Items)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
