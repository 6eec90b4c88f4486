// Battles whose groups tables and shot protocols are odd in every way the
// parser meets: a race or ship type the report does not list, lines that are
// no shot lines, repeated lines broken by blank, short or rejected lines,
// long names and lines, empty battles, a battle without protocol and one at a
// planet the report does not list. The protocols are read ahead of their
// storing on another thread: the database and the log must be those of a
// reading in their turn and of each section stored on its own, and must stay
// what they were before the protocols were read ahead (pinned).
#include <gtest/gtest.h>

#include <QFile>
#include <cstdint>
#include <string>

#include "client/foundation/Log.h"
#include "client/foundation/ObjectLock.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"
#include "client/turndata/report/ReportSections.h"
#include "client/turndata/report/RowWorkers.h"
#include "client/turndata/report/tests/ReportTestSupport.h"

namespace {

const std::string kBattleGroupsHead = "\r\n\r\n #  T        D     W     S     C     T    Q     L\r\n";

// Odd battles put after the sample report's own two, before its bombings.
std::string OddBattleSections() {
    const std::string longType(200, 'C');
    const std::string longLine = "Zorgons Cruiser fires on Krell Fighter : destroyed" + std::string(5000, ' ') + "x";
    const std::string shot = "Krell Fighter fires on Zorgons Cruiser : destroyed\r\n";
    std::string t;
    // Groups of a known race with rows left out, a table of a race the report
    // does not list, and a protocol of every kind of line.
    t += "Battle at (#7) Krellhome\r\n\r\nKrell Groups" + kBattleGroupsHead;
    t += " 3  Fighter  2.00  1.50  1.20  1.10  -    0.00  1  In_Battle\r\n";
    t += " 1  Galleon  2.00  1.50  1.20  1.10  -    0.00  0  In_Battle\r\n";
    t += "-2  Fighter  2.00  1.50  1.20  1.10  -    0.00  0  In_Battle\r\n";
    t += " 1  Fighter  2.00  1.50\r\n";
    t += " 2  Hauler   2.00  1.50  1.20  1.10  COL  1.00  2  Out_Battle\r\n\r\n";
    t += "Ghosts Groups" + kBattleGroupsHead + " 1  Phantom  1.00  1.00  1.00  1.00  -  0.00  0  In_Battle\r\n\r\n";
    t += "Battle Protocol\r\n\r\n";
    t += shot + shot + "\r\n" + shot + "x\r\n" + shot;                           // one record of four lines
    t += "Ghosts Phantom fires on Krell Fighter : destroyed\r\n" + shot + shot;  // a side missing, then again
    t += "Krell Fighter fires on Zorgons Cruiser : destroyed \r\n";              // another text
    t += "Zorgons Cruiser fires on Krell Fighter : missed\r\nZorgons Cruiser fires on Krell Fighter : missed\r\n";
    t += "Zorgons Cruiser fires on Krell Galleon : shields\r\n";
    t += "Zorgons Cruiser shoots at Krell Fighter\r\n";
    t += "Mordax Cruiser fires on Krell Fighter : shields\r\n";
    t += "Zorgons " + longType + " fires on Krell Fighter : destroyed\r\n";
    t += longLine + "\r\n" + longLine + "\r\n";
    t += "Zorgons Cruiser fires on Krell Hauler : shields\r\n";  // read in the battle before
    t += "Zorgons Cruiser fires on Krell Hauler : shields\r\n";
    t += shot + "\r\n";
    // A battle with neither groups nor protocol, one with a protocol of no
    // lines, one with groups alone.
    t += "Battle at (#11) Mystery\r\n\r\n";
    t += "Battle at (#7) Krellhome\r\n\r\nBattle Protocol\r\n\r\n";
    t += "Battle at (#8) Outpost\r\n\r\nKrell Groups" + kBattleGroupsHead;
    t += " 4  Fighter  2.00  1.50  1.20  1.10  -    0.00  4  In_Battle\r\n\r\n";
    // A battle at a planet the report does not list: nothing of it is stored.
    t += "Battle at (#99) Ghost\r\n\r\nKrell Groups" + kBattleGroupsHead;
    t += " 4  Fighter  2.00  1.50  1.20  1.10  -    0.00  4  In_Battle\r\n\r\nBattle Protocol\r\n\r\n" + shot + "\r\n";
    // The last battle's protocol ends the text of its section without a blank line.
    t += "Battle at (#7) Krellhome\r\n\r\nBattle Protocol\r\n\r\n" + shot + shot;
    t += "Zorgons Cruiser fires on Krell Hauler : shields\r\n\r\n";
    return t;
}

std::string OddReport() {
    const std::string sample = ReadReportFixture();
    const size_t at = sample.find("Bombings\r\n");
    if (at == std::string::npos) return {};
    return sample.substr(0, at) + OddBattleSections() + sample.substr(at);
}

// threads 0: each section stored on its own, the battles sharing nothing.
S_IMPORTEDFILE ImportedBattles(const std::string& report, int threads) {
    return ImportedFile(report, threads == 0 ? 1 : threads, threads == 0);
}

uint64_t BattleFileHash(const QByteArray& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (char c : bytes) h = (h ^ uint8_t(c)) * 1099511628211ull;
    return h;
}

struct S_ODDCASE {
    const char* what;
    std::string (*report)();
    uint64_t file;
    uint64_t log;
    int logLines;
};
void PrintTo(const S_ODDCASE& c, std::ostream* os) { *os << c.what; }

class OddBattleReports : public ::testing::TestWithParam<S_ODDCASE> {};

TEST_P(OddBattleReports, ReadAheadStoresAndLogsWhatAReadingInTurnDoes) {
    const S_ODDCASE& c = GetParam();
    const std::string report = c.report();
    ASSERT_FALSE(report.empty());
    const S_IMPORTEDFILE inTurn = ImportedBattles(report, 1);
    const S_IMPORTEDFILE ahead = ImportedBattles(report, 2);
    const S_IMPORTEDFILE bySection = ImportedBattles(report, 0);
    EXPECT_EQ(ahead.log, inTurn.log);
    EXPECT_TRUE(ahead.file == inTurn.file) << "read ahead: the files differ";
    EXPECT_EQ(bySection.log, inTurn.log);
    EXPECT_TRUE(bySection.file == inTurn.file) << "section by section: the files differ";
    EXPECT_EQ(inTurn.log.size(), c.logLines) << inTurn.log.join(u'\n').toStdString();
    EXPECT_EQ(BattleFileHash(inTurn.log.join(u'\n').toUtf8()), c.log)
        << std::hex << "0x" << BattleFileHash(inTurn.log.join(u'\n').toUtf8());
    EXPECT_EQ(BattleFileHash(inTurn.file), c.file) << std::hex << "0x" << BattleFileHash(inTurn.file);
}

std::string OddCrLf() { return OddReport(); }
std::string OddLf() { return ToLf(OddReport()); }
// A NUL in a protocol ends it where it stands.
std::string OddNul() {
    std::string report = OddReport();
    const size_t at = report.find("Zorgons Cruiser fires on Krell Galleon");
    if (at == std::string::npos) return {};
    report.insert(at + 20, std::string("\0", 1));
    return report;
}

INSTANTIATE_TEST_SUITE_P(Battles, OddBattleReports,
                         ::testing::Values(S_ODDCASE{"CrLf", OddCrLf, 0xc0a63ba82161a99full, 0x9eaf161fa9c124b7ull, 19},
                                           S_ODDCASE{"Lf", OddLf, 0x6e85fa00461fc55bull, 0x9eaf161fa9c124b7ull, 19},
                                           S_ODDCASE{"Nul", OddNul, 0xf75f6e56fe9670cdull, 0x7dd9a1b9e2dc68f2ull, 16}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace

namespace {

// Lines of one length that begin and end alike are still told apart by their
// whole text, whether the protocol is read ahead (two threads) or in its turn.
TEST(ProtocolLines, LinesAlikeAtBothEndsAreToldApartByTheirText) {
    const std::string fighter = "Zorgons Cruiser fires on Krell Fighter : destroyed\r\n";
    const std::string hauler = "Zorgons Cruiser fires on Krell Hauler  : destroyed\r\n";  // as long
    const std::string before = std::string("Battle Protocol\r\n\r\n") + fighter + fighter + fighter +
                               "Krell Fighter fires on Zorgons Cruiser : shields\r\n";
    const std::string report = ReplaceOnce(ReadReportFixture(), before,
                                           "Battle Protocol\r\n\r\n" + fighter + hauler + fighter + hauler + hauler +
                                               "Krell Fighter fires on Zorgons Cruiser : shields\r\n");
    ASSERT_FALSE(report.empty());
    for (const int threads : {1, 2}) {
        SetRowThreadLimit(threads);
        CTestGame game;
        ASSERT_TRUE(ImportReport(game.DB(), report));
        SetRowThreadLimit(0);
        const auto battles = game.All<RK_BATTLE>();
        ASSERT_FALSE(battles.empty());
        const auto shots = game.Chain<RK_SHOT>(battles[0].second.shots);
        ASSERT_GE(shots.size(), 5u);
        const std::u16string targets[] = {u"Fighter", u"Hauler", u"Fighter", u"Hauler", u"Cruiser"};
        const int repetitions[] = {1, 1, 1, 2, 1};
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(game.ShipTypeName(shots[i].second.targetType), targets[i]) << threads << " threads, shot " << i;
            EXPECT_EQ(+shots[i].second.repetitions, repetitions[i]) << threads << " threads, shot " << i;
        }
    }
}

}  // namespace
