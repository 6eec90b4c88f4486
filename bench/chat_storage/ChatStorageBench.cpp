// The chat storage over a year of one conversation (365 day files, 100
// messages a day): the newest time, a history of 120 days, and storing a
// batch of 1,000 new messages.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "client/chat/ChatStorage.h"

namespace {

constexpr int64_t kStart = 1704067200;  // 2024-01-01 00:00 UTC
constexpr int kDays = 365;
constexpr int kPerDay = 100;

struct Year {
    // Declared before the storage, so the folder is removed only after the storage has been
    // destroyed.
    QTemporaryDir dir;
    CHAT::CChatStorage storage;
    Year() {
        storage.SetBaseFolder(dir.path());
        for (int d = 0; d < kDays; ++d) {
            CHAT::S_MESSAGES_PARAM batch;
            // Messages lie 600 s apart, so the last of a day is at 99 * 600 = 59,400 s (16:30) and
            // no batch crosses midnight UTC.
            for (int i = 0; i < kPerDay; ++i)
                batch.Messages.push_back({kStart + int64_t(d) * 86400 + i * 600, "Gal", "Zorg",
                                          "{\\rtf1\\ansi a message of ordinary length for a chat line}"});
            storage.StoreMessages("srv", "Gal", batch);
        }
    }
};

// Built on the first call, ahead of the timed loops, and shared by both reading benchmarks, which
// therefore must not store anything in it.
Year& Stored() {
    static Year year;
    return year;
}

void NewestTime(benchmark::State& state) {
    Year& y = Stored();
    for (auto _ : state) benchmark::DoNotOptimize(y.storage.GetLastMessageTime("srv", "Gal"));
}
BENCHMARK(NewestTime)->Unit(benchmark::kMicrosecond);

void HistoryOf120Days(benchmark::State& state) {
    Year& y = Stored();
    // The start of day 245 counted from 0, leaving days 245 to 364.
    const int64_t from = kStart + int64_t(kDays - 120) * 86400;
    for (auto _ : state) {
        // A new request for each pass, so Items starts empty every time.
        S_CHAT_HISTORY_REQUEST r{"srv", "Gal", from, {}};
        y.storage.LoadHistory(r, from);
        benchmark::DoNotOptimize(r.Items.size());
    }
}
BENCHMARK(HistoryOf120Days)->Unit(benchmark::kMillisecond);

void StoreABatchOf1000(benchmark::State& state) {
    QTemporaryDir dir;
    CHAT::CChatStorage storage;
    storage.SetBaseFolder(dir.path());
    // Runs on across iterations, so no batch repeats the times of an earlier one; 1,000 messages
    // span 60,000 s.
    int64_t t = kStart;
    for (auto _ : state) {
        CHAT::S_MESSAGES_PARAM batch;
        for (int i = 0; i < 1000; ++i) batch.Messages.push_back({t += 60, "", "Zorg", "{\\rtf1 hello}"});
        storage.StoreMessages("srv", "Gal", batch);
    }
}
BENCHMARK(StoreABatchOf1000)->Unit(benchmark::kMillisecond);

}  // namespace
