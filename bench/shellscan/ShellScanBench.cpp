// The section scan of a 20 MB report of many races, 100 battles with their
// groups tables and protocols: time per scan, the progress calls the main
// frame receives, and the anonymous memory the scan adds (the report itself
// is a file mapping, so a copy of it would show here).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "client/foundation/MappedTextFile.h"
#include "client/shell/import/ReportSectionScanner.h"

namespace {

// Counts the begin, step and end calls alike and leaves status texts out of the sum. Scan makes a
// new one for each pass, so the count is that of one scan and not a running total.
class CCountingProgress : public IImportProgress {
public:
    void StatusText(int) override {}
    void ProgressBegin(int64_t) override { ++messages; }
    void ProgressStep(int64_t) override { ++messages; }
    void ProgressEnd() override { ++messages; }
    int messages = 0;
};

// Walks the status file a line at a time: the first word is the key, and the number after
// "RssAnon:" is the answer in kilobytes. Gives 0 when the file can't be read or has no such line.
long AnonKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "RssAnon:") {
            status >> value;
            return value;
        }
        // Drops the rest of a line that isn't wanted, so that the next read starts at a key and
        // not at a value.
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// Writes the player list and the 100 battles first, then fills up with planet tables until the
// size is reached.
QString MakeReport(const QString& folder) {
    const QString path = folder + QStringLiteral("/big.rep");
    // Binary mode keeps each "\r\n" as written.
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << "Zorgons Report for Vorlax ZANDO Alpha Turn 40\r\n\r\nSize: 800.00 Planets: 4000 Players: 60\r\n\r\n";
    out << "Status of Players\r\n\r\n N D\r\n";
    for (int r = 0; r < 60; ++r) out << "Race" << r << " 1 2 3 4 5 6 7\r\n";
    out << "\r\n";
    size_t written = 0;
    const std::string planet = " 1234 123.45 678.90 Planet_with_a_name 1000.00 500.00 10.00 CAP 0.00 0.00 0.00\r\n";
    const std::string group = " 12 Race_ship_type_name 3.00 2.00 1.00 0.00 COL 1.00 Planet 0.00 0.00 In_orbit\r\n";
    for (int b = 0; b < 100; ++b) {
        out << "Battle at (#" << b << ") Planet" << b << "\r\n\r\n";
        for (int side = 0; side < 2; ++side) {
            out << "Race" << side << " Groups\r\n\r\n # T D W S C T Q L\r\n";
            for (int g = 0; g < 50; ++g) out << group;
            out << "\r\n";
        }
        out << "Battle Protocol\r\n\r\n";
        for (int s = 0; s < 200; ++s) out << "Race0 12 fires on Race1 7 : Destroyed\r\n";
        out << "\r\n";
    }
    written = size_t(out.tellp());
    // The size is checked only after a whole table, so the file ends up to one table past 20 MB:
    // 2,000 rows of 80 bytes, about 160 KB. The race names start again at Race0 after 60 tables.
    for (int r = 0; written < 20u * 1024 * 1024; ++r) {
        out << "Race" << r % 60 << " Planets\r\n\r\n # X Y N S P I R P $ M C L\r\n";
        for (int p = 0; p < 2000; ++p) out << planet;
        out << "\r\n";
        written = size_t(out.tellp());
    }
    // The stream closes as the function returns, so the report is complete on disk before Scan
    // maps it.
    return path;
}

// The worst case: 20 MB of free text (a long broadcast message), where every
// line is tried against the section table instead of being counted as a table row.
QString MakeMessage(const QString& folder) {
    const QString path = folder + QStringLiteral("/message.rep");
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << "Zorgons Report for Vorlax ZANDO Alpha Turn 40\r\n\r\nBroadcast Message\r\n\r\n";
    const std::string line =
        "Race12 says: the planets of the north are ours, and our groups hold the routes there.\r\n";
    while (size_t(out.tellp()) < 20u * 1024 * 1024) out << line;
    return path;
}

// The mapping is made once, outside the timed loop, and must outlive the text, which is only a
// view.
void Scan(benchmark::State& state, const QString& path) {
    CMappedTextFile file(path);
    const std::string_view text = file.Text();
    int messages = 0;
    long anonGrowth = 0;
    size_t sections = 0;
    for (auto _ : state) {
        CCountingProgress progress;
        S_IMPORTJOB job;
        const long before = AnonKilobytes();
        auto result = CReportSectionScanner(&progress).Scan(text, job);
        // Read while the result is still alive, so its own storage counts too. The largest growth
        // of all passes is kept, and a fall counts as 0.
        anonGrowth = std::max(anonGrowth, AnonKilobytes() - before);
        benchmark::DoNotOptimize(result);
        messages = progress.messages;
        sections = result.size();
    }
    state.counters["file_MB"] = double(text.size()) / (1024.0 * 1024.0);
    state.counters["progress_messages"] = messages;
    state.counters["sections"] = double(sections);
    state.counters["anon_growth_KB"] = double(anonGrowth);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
void BM_ScanTwentyMegabyteReport(benchmark::State& state) {
    // Declared before the scan so that the folder outlasts the mapping; its destructor removes the
    // report.
    QTemporaryDir dir;
    Scan(state, MakeReport(dir.path()));
}
BENCHMARK(BM_ScanTwentyMegabyteReport)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ScanTwentyMegabytesOfFreeText(benchmark::State& state) {
    QTemporaryDir dir;
    Scan(state, MakeMessage(dir.path()));
}
BENCHMARK(BM_ScanTwentyMegabytesOfFreeText)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
