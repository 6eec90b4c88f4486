// Received-mail and archive intake: a mail with a 20 MB base64 attachment
// parsed and decoded (bytes_per_second is the rate over the mail's size), and
// 500 reports of 100 KB handed over from one ZIP archive.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "transport/core/IncomingMail.h"
#include "transport/core/Transport.h"

namespace {

// Times mail parsing with decoding, and the opening of a ZIP archive, both on generated report
// text. ReportText adds lines until the size is reached and then cuts, so the result has exactly
// the requested length and may end in mid-line; equal seeds give equal text. The mail benchmark
// works on bytes in memory alone, while the archive benchmark first gives the shared CTransport a
// sink and a directory and shuts it down at the end.
QByteArray ReportText(size_t bytes, uint32_t seed) {
    std::mt19937 rng(seed);
    QByteArray text;
    text.reserve(qsizetype(bytes));
    while (size_t(text.size()) < bytes)
        text += QByteArray("Planet #") + QByteArray::number(rng() % 100000) + " 12.5 34.75 Ab 1000.00 Drive\r\n";
    text.truncate(qsizetype(bytes));
    return text;
}

void BM_ParseMailWithLargeAttachment(benchmark::State& state) {
    const QByteArray attachment = ReportText(20u << 20, 1);
    QByteArray mail =
        "Subject: [Vorlax Legend] (Alpha) turn 5 report for Beta\r\n"
        "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
        "Content-Type: application/octet-stream; name=\"x.rep\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    const QByteArray b64 = attachment.toBase64();
    // Base64 is wrapped at 76 characters, the MIME limit. The 20,971,520 bytes become 27,962,028
    // characters, hence 367,922 lines, the last with 32; mid() simply returns the shorter rest.
    for (qsizetype i = 0; i < b64.size(); i += 76) mail += b64.mid(i, 76) + "\r\n";
    mail += "--b1--\r\n";
    for (auto _ : state) {
        S_INCOMING_MAIL m;
        ParseIncomingMailBytes(m, mail);
        // The attachment is taken from index 1, so a change to the mail's structure above has to
        // keep that position valid.
        const QByteArray content = DecodedContent(m.Parts.at(1));
        if (content.size() != attachment.size()) state.SkipWithError("decoded size differs");
        benchmark::DoNotOptimize(content.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * mail.size());
}
BENCHMARK(BM_ParseMailWithLargeAttachment)->Unit(benchmark::kMillisecond);

class NullSink : public INotifySink {
public:
    void Notify(uint32_t code, const QByteArray& bytes) override {
        // The payload of this code is read as a UTF-8 path. Deleting each file keeps copies from
        // piling up over the iterations.
        if (code == CD_OPEN_FILE) QFile::remove(QString::fromUtf8(bytes));  // the client deletes its copy after import
    }
};

void BM_OpenZipOf500Reports(benchmark::State& state) {
    QTemporaryDir dir;
    NullSink sink;
    CTransport::GetInstance()->Init(&sink, dir.path());
    const QString zipPath = dir.filePath(QStringLiteral("reports.zip"));
    {
        int err = 0;
        zip_t* za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        for (int i = 0; i < 500; ++i) {
            const QByteArray text = ReportText(100 * 1024, uint32_t(i));
            // The final argument 1 of zip_source_buffer hands the buffer to libzip, which releases
            // it with free(). It must therefore come from malloc, and it cannot be text's own
            // memory, which is gone before zip_close reads the data.
            void* copy = malloc(size_t(text.size()));
            memcpy(copy, text.constData(), size_t(text.size()));
            zip_source_t* src = zip_source_buffer(za, copy, zip_uint64_t(text.size()), 1);
            zip_file_add(za, QStringLiteral("game/r%1.rep").arg(i).toUtf8().constData(), src, 0);
        }
        // The archive is written to disk only here, so this has to precede the first OpenZip.
        zip_close(za);
    }
    for (auto _ : state) {
        if (!CTransport::OpenZip(zipPath, false)) state.SkipWithError("archive refused");
    }
    // Counts uncompressed bytes: 51,200,000 for each iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * 500 * 100 * 1024);
    CTransport::GetInstance()->Shutdown();
}
BENCHMARK(BM_OpenZipOf500Reports)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
