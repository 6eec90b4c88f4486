// Writes the turn database files of the generated benchmark reports into a
// folder, one per scale, so that two builds of the import can be compared
// byte for byte (the files differ only in the header's creation time).
//   reportparser_dump <folder> [scale...]   (default scales 1, 3, 6, 24)
// Each import starts with the processor caches cold, as in the benchmark, so
// that counts of cache misses (valgrind --tool=callgrind --cache-sim=yes)
// compare like with like at every size.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/foundation/ObjectLock.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"
#include "testsupport/GeneratedReport.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [scale...]\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    std::vector<double> scales;
    for (int i = 2; i < argc; ++i) scales.push_back(std::atof(argv[i]));
    if (scales.empty()) scales = {1, 3, 6, 24};
    for (double scale : scales) {
        const std::string report = benchreport::MakeReport(benchreport::ShapeOfScale(scale));
        {
            static std::vector<uint64_t> sweep(size_t(128) << 17);  // 128 MiB: more than any cache
            uint64_t sum = 0;
            for (size_t i = 0; i < sweep.size(); i += 8) sum += ++sweep[i];
            if (sum == 1) std::printf(" ");
        }
        QTemporaryDir dir;
        QString path;
        {
            CGameDBRegistry registry(dir.path());
            registry.Create(u"Zorgons", 12, 0);
            AUTO::CSmartPtr<CGameDB> db = registry.Find(S_GAMEKEY(12, 0, u"Zorgons"));
            if (!ImportReport(*db, report)) std::fprintf(stderr, "scale %g: import failed\n", scale);
            {
                CObjectLock<CGameDB> lock(db.Get());
                UpdateDerivedValues(*db);
            }
            path = db->GetPath();
        }
        const QString target = out + QString("/scale%1.db").arg(scale);
        QFile::remove(target);
        if (!QFile::copy(path, target)) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(path));
            return 1;
        }
        std::printf("scale %g: report %zu bytes -> %s\n", scale, report.size(), qPrintable(target));
    }
    return 0;
}
