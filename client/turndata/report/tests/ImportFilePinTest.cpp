// Generated reports of several sizes imported into new turn databases, the
// derived figures included, pinned: the database file must stay byte for
// byte what it was when every page taken into use was cleared first. The
// sizes make the file grow many times, across every step of growing ahead.
#include <gtest/gtest.h>

#include <QFile>
#include <cstdint>

#include "client/foundation/ObjectLock.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"
#include "client/turndata/report/tests/ReportTestSupport.h"
#include "testsupport/GeneratedReport.h"

namespace {

// The header carries the time the file was made: it is left out of the figure.
void ClearCreationTime(CGameDB& db) {
    CObjectLock<CGameDB> lock(&db);
    CGameDBView view(db, CGameDBView::AllAccess);
    const S_STORAGELINK entry = view.FindDirEntry(kKeyReport, RK_HEADER);
    if (S_GAMEDBHEADER* h = view.RecordAt<RK_HEADER>(S_STORAGELINK(view.EntryPage(entry), 0))) h->created = 0;
}

struct S_PINCASE {
    double scale;
    uint64_t file;
    uint32_t size;
};

class ImportFilePin : public ::testing::TestWithParam<S_PINCASE> {};

TEST_P(ImportFilePin, FileStaysAsBefore) {
    const S_PINCASE& c = GetParam();
    CTestGame game;
    ASSERT_TRUE(ImportReport(game.DB(), benchreport::MakeReport(benchreport::ShapeOfScale(c.scale))));
    {
        CObjectLock<CGameDB> lock(&game.DB());
        UpdateDerivedValues(game.DB());
    }
    ClearCreationTime(game.DB());
    game.DB().Settle();
    QFile f(game.DB().GetPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    uint64_t h = 14695981039346656037ull;
    for (char c : bytes) h = (h ^ uint8_t(c)) * 1099511628211ull;
    EXPECT_EQ(uint32_t(bytes.size()), c.size);
    EXPECT_EQ(h, c.file) << std::hex << "0x" << h;
}

INSTANTIATE_TEST_SUITE_P(GeneratedReports, ImportFilePin,
                         ::testing::Values(S_PINCASE{0.05, 0x63fb0319e26429c7ull, 124928},
                                           S_PINCASE{0.5, 0x3790971c2a82f39dull, 575488},
                                           S_PINCASE{2, 0x8c156cb621316182ull, 2080768}));

}  // namespace
