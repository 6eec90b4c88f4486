// Downloading a 10 MB report in packed blocks from a server on loopback:
// the direct client's reading, 6-bit decoding, inflating and writing.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "transport/channels/Channels.h"
#include "transport/channels/DirectClient.h"
#include "transport/channels/tests/FakeDirectServer.h"
#include "transport/core/Transport.h"

namespace {

class FileSink : public INotifySink {
public:
    void Notify(uint32_t code, const QByteArray& bytes) override {
        if (code == CD_OPEN_FILE) QFile::remove(QString::fromUtf8(bytes));
    }
};

void DirectReportDownload(benchmark::State& state) {
    QTemporaryDir store;
    FileSink sink;
    CTransport* t = CTransport::GetInstance();
    RegisterTransportChannels();
    t->Init(&sink, store.path());
    // Text that compresses about as well as a report: numbers and names.
    std::mt19937 random(7);
    std::string report;
    while (report.size() < 10u << 20)
        report += "Planet P" + std::to_string(random() % 100000) + " " + std::to_string(random() % 1000) + ".00 " +
                  std::to_string(random() % 1000) + ".00 " + std::to_string(random() % 3000) + "\r\n";
    testing_channels::FakeDirectServer server;
    server.reports[{4, -1}] = report;
    S_TRANSPORT_DIRECT direct;
    direct.Server = QStringLiteral("127.0.0.1");
    direct.Port = server.port;
    CDirectClient client(S_TRANSPORT_RACE_INFORMATION(QStringLiteral("Ab"), QStringLiteral("pw")),
                         QStringLiteral("Alpha"), direct);
    if (!client.Open() || !client.Login()) {
        state.SkipWithError("login failed");
        return;
    }
    // The server packs the report on the first request; that is not the client's time.
    if (client.GetReport(4, -1) != CDirectClient::Received) state.SkipWithError("download failed");
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        if (client.GetReport(4, -1) != CDirectClient::Received) state.SkipWithError("download failed");
    }
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(report.size()));
    state.counters["peak_rss_growth_kb"] = double(after.ru_maxrss - before.ru_maxrss);
    client.Drop();
    t->Shutdown();
}
BENCHMARK(DirectReportDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
