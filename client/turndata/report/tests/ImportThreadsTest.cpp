// A long table's rows are read on several threads and stored in their order,
// and the races' groups tables are read together: the database and the
// program log must be exactly those of a reading on one thread and of each
// section stored on its own, rows left out included. Also the splitting of
// rows into runs.
#include <gtest/gtest.h>

#include <QFile>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "client/foundation/Log.h"
#include "client/foundation/ObjectLock.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"
#include "client/turndata/report/ReportSectionParser.h"
#include "client/turndata/report/ReportSections.h"
#include "client/turndata/report/RowWorkers.h"
#include "client/turndata/report/tests/ReportTestSupport.h"
#include "testsupport/GeneratedReport.h"

namespace {

// Rows of the reader's groups and fleets tables (the row numbered `number`)
// damaged in every way a row is left out or stored in part.
std::string DamagedGroups(std::string report) {
    struct S_DAMAGE {
        int number;
        const char* row;
    };
    const S_DAMAGE damages[] = {
        {7, "7  3  Cruiser  1.50  1.10  1.00  1.00  CAP  2.00  Nowhere  Nowhere  -  12.00  123.33  -  In_Orbit"},
        {300, "300  3  Dreadnought  1.50  1.10  1.00  1.00  CAP  2.00  P1  P1  -  12.00  123.33  -  In_Orbit"},
        {1200, "1200  -3  Cruiser  1.50  1.10  1.00  1.00  CAP  2.00  P1  P1  -  12.00  123.33  -  In_Orbit"},
        {2100, "2100  3  Cruiser  1.50  1.10  1.00  1.00  CAP  2.00  P1  P1  far  12.00  123.33  -  In_Space"},
        {2500, "3  Scout  2.00  1.50  1.20  1.10  MAT  3.00  P2  10.00"},
        {3000, "3000  2  Scout  1.50  1.10  1.00  1.00  -  0.00  P2  P3  12.5  12.00  123.33  \xc0\xc1  In_Space"},
        {3900, "3900  2  Scout  1.50"},
        {4800, "4800  2  Freighter  1.50  1.10  1.00  1.00  COL  2.00  #3  P1  7.25  12.00  123.33  Fleet0  Launched"},
        // Planet words of more than 16 bytes and of code-page letters, as the
        // destination (the row is left out) or as the origin (none).
        {3301,
         "3301  2  Scout  1.50  1.10  1.00  1.00  -  0.00  NowhereAtAllInThisGalaxy  P1  12.5  12.00  123.33  -  "
         "In_Space"},
        {3302,
         "3302  2  Scout  1.50  1.10  1.00  1.00  -  0.00  P1  NowhereAtAllInThisGalaxy  12.5  12.00  123.33  -  "
         "In_Space"},
        {3303, "3303  2  Scout  1.50  1.10  1.00  1.00  -  0.00  \xcf\xeb  P2  12.5  12.00  123.33  -  In_Space"},
        {3304, "3304  2  Scout  1.50  1.10  1.00  1.00  -  0.00  P2  \xcf\xeb  12.5  12.00  123.33  -  In_Space"},
        {3305,
         "3305  2  Scout  1.50  1.10  1.00  1.00  -  0.00  P1000000000000000  P2  12.5  12.00  123.33  -  In_Space"},
    };
    for (const S_DAMAGE& d : damages) {
        const std::string start = "\r\n" + std::to_string(d.number) + "  ";
        const size_t at = report.find(start, report.find("Your Groups"));
        if (at == std::string::npos) return {};
        const size_t end = report.find("\r\n", at + 2);
        report.replace(at + 2, end - at - 2, d.row);
    }
    // The reader's fleets table: rows left out, a name to widen, planets by
    // number or unknown (the fleet is stored without them).
    const S_DAMAGE fleets[] = {
        {5, "5  Fleet4  4  P1  P2  -  12.00"},
        {90, "90  Fleet89  -4  P1  P2  -  12.00  In_Orbit"},
        {150, "150  Fleet149  4  P1  P2  far  12.00  In_Space"},
        {210, "210  \xc0\xc1\xc2  4  #3  P2  40.50  12.00  In_Space"},
        {330, "330  Fleet329  4  Nowhere  Elsewhere  -  12.00  In_Orbit"},
        {400, "400  Fleet399  4  P7  #2  40.50  12.00  In_Space"},
    };
    for (const S_DAMAGE& d : fleets) {
        const std::string start = "\r\n" + std::to_string(d.number) + "  Fleet";
        const size_t at = report.find(start, report.find("Your Fleets"));
        if (at == std::string::npos) return {};
        const size_t end = report.find("\r\n", at + 2);
        report.replace(at + 2, end - at - 2, d.row);
    }
    // Rival tables too: a row naming no planet, one with an unknown ship type,
    // and a whole table of a race the report does not list.
    struct S_RIVALDAMAGE {
        const char* title;
        const char* row;
    };
    const S_RIVALDAMAGE rivals[] = {
        {"Race3 Groups", "2  Cruiser  2.00  1.50  1.20  1.10  CAP  3.00  Nowhere  10.00"},
        {"Race7 Groups", "4  Galleon  2.00  1.50  1.20  1.10  -  0.00  P5  10.00"},
    };
    for (const S_RIVALDAMAGE& d : rivals) {
        const size_t table = report.find(d.title);
        if (table == std::string::npos) return {};
        // The second row of the table.
        const size_t first = report.find("\r\n", report.find("\r\n", report.find("\r\n", table) + 2) + 2);
        const size_t at = report.find("\r\n", first + 2);
        const size_t end = report.find("\r\n", at + 2);
        report.replace(at + 2, end - at - 2, d.row);
    }
    const size_t unknown = report.find("Race9 Groups");
    if (unknown == std::string::npos) return {};
    report.replace(unknown, 5, "Nobody");
    // Incoming and unidentified groups read with the races' rows: rows left
    // out, a planet not known, and places named twice (-0 and 0 are one
    // place), one of them after a row left out.
    const S_RIVALDAMAGE sides[] = {
        {"Incoming Groups", "P1  P2  30.00\r\nNowhere  P2  30.00  10.00  45.00\r\nP3  P1  far  10.00  45.00\r\n"},
        {"Unidentified Groups",
         "151.00  30.00\r\n150.00\r\n151.00  30.00\r\n-0.00  5.00\r\n0.00  5.00\r\n151.00  30.00  7\r\n"},
    };
    for (const S_RIVALDAMAGE& d : sides) {
        const size_t table = report.find(d.title);
        if (table == std::string::npos) return {};
        // After the title, the blank line and the columns' heads.
        const size_t rows = report.find("\r\n", report.find("\r\n", report.find("\r\n", table) + 2) + 2) + 2;
        report.insert(rows, d.row);
    }
    return report;
}

using S_IMPORTED = S_IMPORTEDFILE;

S_IMPORTED ImportWithThreads(const std::string& report, int threads) { return ImportedFile(report, threads, false); }
// The same report stored section by section, each section on its own (the
// races' groups tables are otherwise read together).
S_IMPORTED ImportSectionBySection(const std::string& report) { return ImportedFile(report, 1, true); }

// The larger report makes a file large enough for the races' groups to be
// walked on several threads after the import.
class ImportThreads : public ::testing::TestWithParam<double> {};

TEST_P(ImportThreads, ManyThreadsStoreAndLogWhatOneThreadDoes) {
    const std::string report = DamagedGroups(benchreport::MakeReport(benchreport::ShapeOfScale(GetParam())));
    ASSERT_FALSE(report.empty());
    const S_IMPORTED one = ImportWithThreads(report, 1);
    // Five of the reader's group rows, three fleet rows, two rivals' and a
    // whole table are left out, each with its line in the log.
    ASSERT_GE(one.log.size(), 11);
    for (const char* left :
         {"Nowhere", "Galleon", "Nobody", "Fleet4", "Fleet89", "Fleet149", "5 fields expected", "2 fields expected"})
        EXPECT_TRUE(one.log.join(u'\n').contains(QLatin1String(left))) << left;
    const S_IMPORTED bySection = ImportSectionBySection(report);
    EXPECT_EQ(one.log, bySection.log) << "the races' tables read together log what each read alone logs";
    EXPECT_TRUE(one.file == bySection.file) << "the races' tables read together store what each read alone stores";
    for (const int threads : {2, 3, 4, 7}) {
        const S_IMPORTED many = ImportWithThreads(report, threads);
        EXPECT_EQ(many.log, one.log) << threads << " threads";
        EXPECT_TRUE(many.file == one.file) << threads << " threads: the files differ";
    }
}

INSTANTIATE_TEST_SUITE_P(GeneratedReports, ImportThreads, ::testing::Values(1.0, 6.0));

// The races' groups tables are read ahead on another thread while the
// sections before them are stored: the sample report (its deliberately bad
// rows, its tables of blank lines, with CR LF or LF line ends, and a NUL in a
// table's rows, its title or after its rows) stores and logs what a reading on
// one thread does.
TEST(ImportThreadsAhead, TablesReadAheadStoreWhatTablesReadInTheirTurnStore) {
    const std::string sample = ReadReportFixture();
    ASSERT_FALSE(sample.empty());
    std::string withNul = sample;
    const size_t groups = withNul.find(" Groups\r\n");
    ASSERT_NE(groups, std::string::npos);
    const size_t row = withNul.find("\r\n", withNul.find("\r\n", withNul.find("\r\n", groups + 2) + 2) + 2);
    withNul.insert(row + 2, std::string("1 \0 x\r\n", 8));
    // A NUL in a planets table, and a race whose name is the title word of
    // the unidentified planets (its own table and that one are then both the
    // race's).
    std::string nulInPlanets = sample;
    const size_t krell = nulInPlanets.find("Krell Planets\r\n");
    ASSERT_NE(krell, std::string::npos);
    nulInPlanets.insert(nulInPlanets.find("\r\n", nulInPlanets.find("\r\n", krell) + 6) + 2,
                        std::string("7 \0\r\n", 5));
    // A NUL in a read-ahead table's title, and one after its last row.
    std::string nulInTitle = sample;
    const size_t krellGroups = nulInTitle.find("Krell Groups\r\n");
    ASSERT_NE(krellGroups, std::string::npos);
    nulInTitle.insert(nulInTitle.find(" T ", krellGroups), std::string("\0", 1));
    std::string nulAfterRows = sample;
    const size_t incoming = nulAfterRows.find("\r\nIncoming Groups\r\n");
    ASSERT_NE(incoming, std::string::npos);
    nulAfterRows.insert(incoming, std::string("\r\n \0", 4));
    std::string raceNamedLikeATitle = sample;
    for (size_t at; (at = raceNamedLikeATitle.find("Krell")) != std::string::npos;)
        raceNamedLikeATitle.replace(at, 5, "Unidentified");
    for (const std::string& report :
         {sample, ToLf(sample), withNul, nulInPlanets, nulInTitle, nulAfterRows, raceNamedLikeATitle}) {
        const S_IMPORTED one = ImportWithThreads(report, 1);
        const S_IMPORTED two = ImportWithThreads(report, 2);
        EXPECT_EQ(two.log, one.log);
        EXPECT_TRUE(two.file == one.file) << "the files differ";
    }
}

// What the threads reading tables ahead keep of the words they met is kept
// for the next import: an import of another report (smaller, so that some
// of the threads read none of its rows) stores what it stores in a process
// that imported nothing before. The first report's text is gone by then, as
// a report read from a file is: a word of it read again would be read from
// freed memory.
TEST(ImportThreadsAhead, WordsKeptFromAnImportNameNothingInTheNext) {
    const std::string sample = ReadReportFixture();
    ASSERT_FALSE(sample.empty());
    const S_IMPORTED alone = ImportWithThreads(sample, 1);
    for (const int threads : {2, 4}) {
        {
            const std::string large = benchreport::MakeReport(benchreport::ShapeOfScale(6.0));
            (void)ImportWithThreads(large, threads);
        }
        const S_IMPORTED after = ImportWithThreads(sample, threads);
        EXPECT_EQ(after.log, alone.log) << threads << " threads";
        EXPECT_TRUE(after.file == alone.file) << threads << " threads: the files differ";
    }
}

// The bytes of every race's groups, chain after chain.
std::string GroupBytes(CGameDBView& view) {
    std::string bytes;
    view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK&, S_RACESTATE* race) {
        view.ForEach<RK_GROUP>(race->groups, [&](const S_STORAGELINK&, S_GROUPTECHSTATE* g) {
            bytes.append(reinterpret_cast<const char*>(g), sizeof *g);
            return true;
        });
        return true;
    });
    return bytes;
}

// Stores the report's sections up to its first run of races' groups tables
// and that run, whose groups are left copying into their pages; then, when
// `move`, takes pages until the view's mapping has moved. The groups as the
// view then holds them, once their copies are waited for.
std::string GroupsStoredBesideTakenPages(const std::string& report, bool move) {
    CTestGame game;
    CObjectLock<CGameDB> lock(&game.DB());
    CGameDBView view(game.DB(), CGameDBView::AllAccess);
    const std::vector<S_REPORTSECTION> sections = SplitReportSections(report);
    auto lines = [](const S_REPORTSECTION& s) { return s.kind == RSK_TABLE || s.kind == RSK_GROUPS ? s.lines : 0; };
    auto inRun = [&](size_t i) { return sections[i].id == RS_GROUPS && sections[i].nested.empty(); };
    CReportSectionParser::S_IMPORTSHARED shared;
    for (size_t i = 0; i < sections.size(); ++i) {
        const S_REPORTSECTION& s = sections[i];
        if (inRun(i) && i + 1 < sections.size() && inRun(i + 1)) {
            std::vector<CReportSectionParser::S_SECTIONTEXT> run;
            for (size_t k = i; k < sections.size() && inRun(k); ++k)
                run.push_back(
                    {std::string_view(report).substr(sections[k].offset, sections[k].length), lines(sections[k])});
            CReportSectionParser::RunGroupSections(game.DB(), view, run, nullptr, &shared);
            break;
        }
        const S_STORAGELINK result =
            ImportReportSection(game.DB(), view, s.id, std::string_view(report).substr(s.offset, s.length), lines(s));
        for (const S_REPORTSECTION& part : s.nested)
            ImportReportSection(game.DB(), view, part.id, std::string_view(report).substr(part.offset, part.length),
                                lines(part), &result);
    }
    EXPECT_TRUE(shared.groupCopies) << "the groups are left copying";
    if (move) {
        const uint8_t* base = view.Base();
        for (int taken = 0; view.Base() == base && taken < 100000; ++taken) view.NewPage(RK_SHOT, kKeyReport);
        EXPECT_NE(view.Base(), base) << "the mapping did not move";
    }
    shared.groupCopies.reset();
    return GroupBytes(view);
}

// The groups of a run of tables are copied into their pages beside the
// importing thread while it goes on taking pages: when those move the view's
// mapping (an address reserve so small that the mapping moves whenever the
// file outgrows it), the copies are written first, where the pages are, and
// every group reads back bit for bit as where nothing moved. On one thread
// every copy is still waiting when the mapping moves; on two the thread
// beside copies meanwhile.
TEST(ImportThreadsAhead, GroupsCopiedWhileTheMappingMovesLandWhole) {
    const std::string report = benchreport::MakeReport(benchreport::ShapeOfScale(1.0));
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        SetRowThreadLimit(threads);
        const std::string still = GroupsStoredBesideTakenPages(report, false);
        CGameDBView::SetAddressReserve(1);
        const std::string moved = GroupsStoredBesideTakenPages(report, true);
        CGameDBView::SetAddressReserve(0);
        SetRowThreadLimit(0);
        EXPECT_GT(still.size(), 1000 * sizeof(S_GROUPTECHSTATE));
        EXPECT_TRUE(moved == still) << "the groups differ";
    }
}

// The lines of a long table are found on two threads, half of its text each:
// a table may hold more lines than it counts, blank ones anywhere (at its
// middle too) and a last line without a line break. Each table stores the
// rows a reading on one thread stores.
TEST(ImportThreadsLongTable, RowsFoundInTwoHalvesAreThoseFoundInOne) {
    const std::string title = "Krell Groups\r\n\r\n #  T        D     W     S     C     T    Q     D          P\r\n";
    constexpr int kRows = 6000;  // some 330 KB
    auto row = [](int i) {
        return " 4  Fighter  2.00  1.50  1.20  1.10  -    0.00  Krellhome  " + std::to_string(i) + ".00\r\n";
    };
    std::string rows;
    for (int i = 0; i < kRows; ++i) rows += row(i);
    std::string blanks;  // blank lines where the text is halved, and near its ends
    for (int i = 0; i < kRows; ++i) {
        if (i == 1 || i == kRows / 2 - 1 || i == kRows / 2 || i == kRows - 2) blanks += "  \t \r\n\r\n";
        blanks += row(i);
    }
    std::string unended = rows;
    unended.resize(unended.size() - 2);
    struct S_CASE {
        const char* what;
        std::string rows;
        int lineCount;
    };
    const S_CASE cases[] = {
        {"every line counted", rows, kRows},
        {"more lines counted than there are", rows, kRows + 50},
        {"lines past the count in the second half", rows, kRows - 100},
        {"lines past the count in the first half", rows, kRows / 4},
        {"blank lines at the middle", blanks, kRows + 8},
        {"blank lines and lines past the count", blanks, kRows},
        {"a last line without a line break", unended, kRows},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> speeds[2];
        for (int threads : {1, 2}) {
            SetRowThreadLimit(threads);
            const auto added = KrellSpeedsAdded(title + c.rows, c.lineCount);
            ASSERT_TRUE(added);
            speeds[threads - 1] = *added;
        }
        SetRowThreadLimit(0);
        EXPECT_FALSE(speeds[0].empty());
        EXPECT_EQ(speeds[1], speeds[0]);
    }
}

TEST(RowThreads, LongTablesAreReadOnSeveralThreadsShortOnesOnOne) {
    SetRowThreadLimit(4);
    EXPECT_EQ(RowThreadsFor(0), 1);
    EXPECT_EQ(RowThreadsFor(100), 1);
    EXPECT_EQ(RowThreadsFor(100000), 4);
    EXPECT_EQ(RowThreadLimit(), 4);
    SetRowThreadLimit(1);
    EXPECT_EQ(RowThreadsFor(100000), 1);
    SetRowThreadLimit(0);
    EXPECT_GE(RowThreadsFor(100000), 1);
}

TEST(RowThreads, PiecesCoverEveryRowOnceEachOnAThreadOfItsOwnNumber) {
    struct S_CASE {
        size_t rows;
        int threads;
        size_t piece;
    };
    for (const S_CASE c : {S_CASE{0, 3, 0}, S_CASE{1, 4, 0}, S_CASE{2, 4, 0}, S_CASE{10, 3, 1}, S_CASE{1001, 4, 0},
                           S_CASE{100000, 7, 0}, S_CASE{5000, 4, 64}}) {
        std::vector<std::atomic<int>> seen(c.rows);
        std::vector<std::atomic<int>> busy(size_t(std::max(c.threads, 1)));
        std::atomic<bool> overlapped{false}, outOfRange{false};
        ReadRowsInRuns(
            c.rows, c.threads,
            [&](size_t first, size_t end, int worker) {
                if (worker < 0 || worker >= std::max(c.threads, 1) || first >= end || end > c.rows ||
                    (c.piece && end - first > c.piece)) {
                    outOfRange = true;
                    return;
                }
                // One thread per number: its pieces never overlap in time.
                if (busy[size_t(worker)]++ != 0) overlapped = true;
                for (size_t i = first; i < end; ++i) ++seen[i];
                --busy[size_t(worker)];
            },
            c.piece);
        EXPECT_FALSE(outOfRange) << c.rows << " rows";
        EXPECT_FALSE(overlapped) << c.rows << " rows";
        for (size_t i = 0; i < c.rows; ++i) ASSERT_EQ(seen[i].load(), 1) << c.rows << " rows, row " << i;
    }
}

TEST(RowThreads, AFailingPieceIsThrownAfterEveryPieceBegunEnded) {
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> inside{0};
        EXPECT_THROW(ReadRowsInRuns(4000, 4,
                                    [&](size_t first, size_t, int) {
                                        ++inside;
                                        std::this_thread::yield();
                                        --inside;
                                        if (first == 0) throw std::runtime_error("row 0");
                                    }),
                     std::runtime_error);
        EXPECT_EQ(inside.load(), 0);
    }
}

TEST(RowThreads, TwoCallersAtOnceBothReadEveryRow) {
    constexpr size_t kRows = 20000;
    std::vector<std::atomic<int>> a(kRows), b(kRows);
    auto readAll = [](std::vector<std::atomic<int>>& seen) {
        for (int round = 0; round < 10; ++round)
            ReadRowsInRuns(seen.size(), 4, [&](size_t first, size_t end, int) {
                for (size_t i = first; i < end; ++i) ++seen[i];
            });
    };
    std::thread other([&] { readAll(b); });
    readAll(a);
    other.join();
    for (size_t i = 0; i < kRows; ++i) {
        ASSERT_EQ(a[i].load(), 10) << i;
        ASSERT_EQ(b[i].load(), 10) << i;
    }
}

}  // namespace
