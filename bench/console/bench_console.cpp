// The console's screen: printing that scrolls a full screen (the ring of rows
// blanks one row per scroll instead of moving the buffer), and laying out one
// page of the show command.
#include <benchmark/benchmark.h>

#include "client/console/ConsoleListings.h"
#include "client/console/ConsoleScreen.h"

static void BM_PrintScrolling(benchmark::State& state) {
    CConsoleScreen screen;
    screen.Resize(int(state.range(0)), int(state.range(1)));
    const std::u16string line = u"Zorgonia      1000.00   900.00   800.00   Cruiser\r";
    for (auto _ : state) {
        screen.Print(line);
        benchmark::DoNotOptimize(screen.CursorRow());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrintScrolling)->Args({80, 25})->Args({200, 100})->Args({1000, 1000});

static void BM_ShowPage(benchmark::State& state) {
    const std::vector<std::u16string> names{u"Name", u"Owner", u"Size", u"Population", u"Industry", u"Production"};
    std::vector<std::vector<std::u16string>> rows;
    for (int i = 0; i < state.range(0); ++i)
        rows.push_back({u"Planet" + std::u16string(1, char16_t(u'A' + i % 26)), u"Zorgons", u"1000.00", u"900.50",
                        u"800", u"Cruiser"});
    for (auto _ : state) benchmark::DoNotOptimize(ConsoleListings::ShowBlock(names, rows, 80));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ShowPage)->Arg(21)->Arg(996);
