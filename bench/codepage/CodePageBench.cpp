// Conversion of a 5 MB report text between its code page and UTF-16.
// Target: at least 500 MB/s each way.
#include <benchmark/benchmark.h>

#include "platform/CodePage.h"
#include "platform/Rand250.h"

namespace {

std::string MakeReport(size_t bytes) {
    // Mostly Cyrillic letters, digits, blanks and line ends, as a report is.
    rand250 r(42);
    std::string s;
    s.reserve(bytes);
    while (s.size() < bytes) {
        uint32_t v = r.NextBelow(100);
        if (v < 60)
            s += char(0xC0 + r.NextBelow(64));
        else if (v < 80)
            s += char('0' + r.NextBelow(10));
        else if (v < 97)
            s += ' ';
        else
            s += "\r\n";
    }
    s.resize(bytes);
    return s;
}

void BM_Cp1251ToUtf16(benchmark::State& state) {
    const std::string report = MakeReport(5u << 20);
    for (auto _ : state) {
        std::u16string w = CodePage::ToUtf16(report, CodePage::Cp1251);
        benchmark::DoNotOptimize(w.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(report.size()));
}
BENCHMARK(BM_Cp1251ToUtf16)->Unit(benchmark::kMillisecond);

void BM_Utf16ToKoi8(benchmark::State& state) {
    const std::u16string wide = CodePage::ToUtf16(MakeReport(5u << 20), CodePage::Cp1251);
    for (auto _ : state) {
        std::string b = CodePage::FromUtf16(wide, CodePage::Koi8R);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(wide.size()));
}
BENCHMARK(BM_Utf16ToKoi8)->Unit(benchmark::kMillisecond);

}  // namespace
