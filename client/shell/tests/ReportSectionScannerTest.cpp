/*
 * Checks how the scanner cuts a report text into sections and what it learns about the file. Scan
 * recognises title lines, gives each section its id, kind, offset, length and line count, nests
 * the parts of a battle under it, and returns the list in import order instead of file order. It
 * also fills the S_IMPORTJOB with kind, game, turn and races. The texts are built in the tests,
 * apart from one fixture file, and a recording progress object captures the calls made during a
 * scan.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "client/shell/import/ReportSectionScanner.h"
#include "client/shell/tests/ShellTestSupport.h"

namespace {

std::vector<int> Ids(const std::vector<S_REPORTSECTION>& sections) {
    std::vector<int> ids;
    for (const auto& s : sections) ids.push_back(s.id);
    return ids;
}

// Ends each line with CR LF, so expected offsets and lengths count two extra bytes per line.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* l : lines) text += std::string(l) + "\r\n";
    return text;
}

// One title line of every row of the section table, with the section and kind it must give.
TEST(ReportSectionScanner, EveryRowOfTheSectionTableIsRecognisedByItsTitleLine) {
    struct Row {
        const char* line;
        int id;
        int kind;
    };
    // Some titles differ only in their tail and must still give different ids: "Status of Players"
    // is 2, but with "(total 12.5 votes)" after it the id is 1.
    const Row rows[] = {
        {"Zorgons Report for Vorlax ZANDO Alpha Turn 7", 0, RSK_LINE},
        {"Status of Players (total 12.5 votes)", 1, RSK_TABLE},
        {"Vorlax ZANDO Alpha full report turn 7", 22, RSK_LINE},
        {"Status of Players", 2, RSK_TABLE},
        {"Status of Teams", 23, RSK_TABLE},
        {"Zorgons Ship Types", 3, RSK_TABLE},
        {"Your Sciences", 4, RSK_TABLE},
        {"Krell Planets", 5, RSK_TABLE},
        {"Battle at (#12) Pla", 6, RSK_BATTLE},
        {"Battle Protocol", 7, RSK_PROTOCOL},
        {"Zorgons Groups", 8, RSK_GROUPS},
        {"Your Fleets", 9, RSK_TABLE},
        {"Bombings", 10, RSK_TABLE},
        {"Ships In Production", 11, RSK_TABLE},
        {"Size: 200.00 Planets: 40 Players: 5", 12, RSK_LINE},
        {"Your Vote: Krell", 13, RSK_TABLE},
        {"Broadcast Message", 14, RSK_LINE},
        {"Zorgons Vorlax ZANDO Alpha Intermediate Report Turn 7", 15, RSK_LINE},
        {"Map around (10.5,20.25) size 100", 16, RSK_LINE},
        {"Your Routes", 17, RSK_TABLE},
        {"Welcome to new Ferund Vorlax game Alpha", 18, RSK_LINE},
        {"#order Alpha secret turn 7", 19, RSK_ONELINE},
        {"#end", 20, RSK_ONELINE},
        {"Look the final Races States", 24, RSK_LINE},
        {"Players Terms", 26, RSK_TABLE},
        {"The Complete report for Vorlax ZANDO Alpha turn 7", 27, RSK_LINE},
        {"Hyperchannels", 28, RSK_TABLE},
        {"Fields Table", 29, RSK_TABLE},
        {"Unreachable", 30, RSK_TABLE},
        {"Heroes", 31, RSK_TABLE},
        {"Damages by Explosions", 32, RSK_TABLE},
    };
    for (const Row& r : rows) {
        // Each title is scanned alone with a fresh job, so a row cannot profit from the section
        // before it. This also shows that the battle parts 7 and 8 stand at the top level when no
        // battle precedes them.
        S_IMPORTJOB job;
        const auto sections = CReportSectionScanner().Scan(Lines({r.line}), job);
        ASSERT_EQ(sections.size(), 1u) << r.line;
        EXPECT_EQ(sections[0].id, r.id) << r.line;
        EXPECT_EQ(sections[0].kind, r.kind) << r.line;
        EXPECT_EQ(sections[0].offset, 0u) << r.line;
    }
    // The 32nd row (a shot line of a battle) is skipped and leaves no section.
    S_IMPORTJOB job;
    EXPECT_TRUE(CReportSectionScanner().Scan(Lines({"Group 1 fires on Krell", "shot"}), job).empty());
}

// Near misses: a title with a word missing or changed, or with letters added as in "#ender", must
// not be accepted on a partial match.
TEST(ReportSectionScanner, LinesThatOnlyResembleATitleStartNoSection) {
    for (const char* line : {"Status of the players", "Battle near (#12)", "Zorgons Report for Vorlax ZANDO",
                             "Planets of Zorgons", "Full report turn", "#ender"}) {
        S_IMPORTJOB job;
        CRecordingProgress progress;
        EXPECT_TRUE(CReportSectionScanner(&progress).Scan(Lines({line}), job).empty()) << line;
        EXPECT_EQ(job.kind, IK_NONE);
        // A scan that finds nothing ends with this status as its last progress call.
        EXPECT_EQ(progress.Calls().back(), "status 40272") << line;
    }
}

TEST(ReportSectionScanner, AReportIsSplitIntoSectionsInImportOrderWithBattlesNested) {
    const std::string text = ReadFixture("one_race.rep");
    ASSERT_FALSE(text.empty());
    S_IMPORTJOB job;
    const auto sections = CReportSectionScanner().Scan(text, job);
    // Header, map figures, players, sciences, planets, the battle, the own groups.
    EXPECT_EQ(Ids(sections), (std::vector<int>{0, 12, 2, 4, 5, 6, 8}));

    // Searches the top level only, so find(8) gives the own groups and not the groups tables
    // inside the battle. The id has to be in the list.
    auto find = [&](int id) {
        return *std::find_if(sections.begin(), sections.end(), [&](auto& s) { return s.id == id; });
    };
    EXPECT_EQ(find(5).lines, 3);
    EXPECT_EQ(find(2).lines, 3);
    // A table whose title is followed by a non-blank line counts nothing.
    EXPECT_EQ(find(4).lines, 0);
    EXPECT_EQ(find(8).lines, 1);

    // The battle keeps its groups tables and protocol in file order; the shot
    // lines between them neither become a section nor end the battle.
    const S_REPORTSECTION battle = find(6);
    // Nested parts are not sorted: the protocol, 7, stays between the two groups tables, 8.
    ASSERT_EQ(Ids(battle.nested), (std::vector<int>{8, 7, 8}));
    EXPECT_EQ(battle.nested[0].lines, 1);
    EXPECT_EQ(battle.nested[2].lines, 2);

    // Every section runs from its title to the next section's title; a
    // battle spans its parts, and its last part runs to the next section.
    auto startsWith = [&](size_t at, const char* title) { return text.compare(at, strlen(title), title) == 0; };
    EXPECT_TRUE(startsWith(battle.offset, "Battle at"));
    EXPECT_TRUE(startsWith(battle.offset + battle.length, "Your Sciences"));
    EXPECT_EQ(battle.nested[0].offset + battle.nested[0].length, battle.nested[1].offset);
    EXPECT_EQ(battle.nested[1].offset + battle.nested[1].length, battle.nested[2].offset);
    // The last part ends exactly where the battle itself ends.
    EXPECT_TRUE(startsWith(battle.nested[2].offset + battle.nested[2].length, "Your Sciences"));
    const S_REPORTSECTION last = find(8);
    EXPECT_EQ(last.offset + last.length, text.size());
    EXPECT_TRUE(startsWith(find(0).offset + find(0).length, "Size:"));

    // The header line is the first line that is not blank.
    EXPECT_EQ(job.kind, IK_REPORT);
    EXPECT_EQ(job.key.raceName, u"Zorgons");
    EXPECT_EQ(job.game, QStringLiteral("Alpha"));
    EXPECT_EQ(job.key.turn, 7);
    EXPECT_EQ(job.key.revision, 0xFFFF);
}

TEST(ReportSectionScanner, SectionsOfTheSameRankKeepTheirFileOrder) {
    // Ids 7, 18, 19, 20 and 25 are not in the import order and rank with the header.
    const std::string text = Lines({"Your Planets", "", " 1", "", "Welcome to new Ferund Vorlax game Alpha",
                                    "Battle Protocol", "Zorgons Report for Vorlax ZANDO Alpha Turn 7"});
    S_IMPORTJOB job;
    const auto sections = CReportSectionScanner().Scan(text, job);
    // Planets come first in the file but rank after the header; 18, 7 and 0 share one rank and
    // must keep the order they have in the file.
    EXPECT_EQ(Ids(sections), (std::vector<int>{18, 7, 0, 5}));
    // The first sorted section decides the kind: a welcome letter is no report.
    EXPECT_EQ(job.kind, IK_NONE);
}

TEST(ReportSectionScanner, AnOrderFilesMarkersCoverTheirOwnLines) {
    const std::string text = Lines({"#order Alpha s3cret turn 12", "P Mine CAP", "#end", "Your Planets", "", " 1"});
    S_IMPORTJOB job;
    const auto sections = CReportSectionScanner().Scan(text, job);
    ASSERT_EQ(Ids(sections), (std::vector<int>{19, 20, 5}));
    // A marker covers just its own line including CR LF, 6 bytes for "#end", and does not run on
    // to the next title as other sections do; the order line between the markers belongs to
    // neither.
    EXPECT_EQ(sections[0].length, strlen("#order Alpha s3cret turn 12\r\n"));
    EXPECT_EQ(sections[1].length, strlen("#end\r\n"));
    EXPECT_EQ(job.kind, IK_ORDERS);
    EXPECT_EQ(job.game, QStringLiteral("Alpha"));
    EXPECT_EQ(job.orderKey, QStringLiteral("s3cret"));
    EXPECT_EQ(job.key.turn, 12);
    EXPECT_TRUE(job.key.raceName.empty());
}

// The header line decides kind, game, turn and the races of a file.
TEST(ReportSectionScanner, HeaderLinesGiveKindGameTurnAndRaces) {
    struct Case {
        const char* name;
        std::string text;
        int kind;
        const char* game;
        int turn;
        const char16_t* race;
        QStringList races;
    };
    // An empty line ends a race list, so Hydra is left out in both long reports, while a line of
    // spaces is merely skipped. The full report keeps "Krell_RIP" and "|rule" as names; the
    // complete report drops the "_rip" and "|" lines and gives just Zorgons and Vorn. A turn of
    // 70000 is above 65535 and leaves the file without a kind.
    const Case cases[] = {
        {"turn report",
         Lines({"", "Zorgons Report for Vorlax ZANDO Alpha Turn 7"}),
         IK_REPORT,
         "Alpha",
         7,
         u"Zorgons",
         {}},
        {"intermediate report",
         Lines({"Krell Vorlax ZANDO Beta Intermediate Report Turn 3"}),
         IK_REPORT,
         "Beta",
         3,
         u"Krell",
         {}},
        {"report header without a turn",
         Lines({"Zorgons Report for Vorlax ZANDO Alpha Turn"}),
         IK_NONE,
         "",
         0xFFFF,
         u"",
         {}},
        {"report header whose turn does not fit",
         Lines({"Zorgons Report for Vorlax ZANDO Alpha Turn 70000"}),
         IK_NONE,
         "",
         0xFFFF,
         u"",
         {}},
        {"game name that would leave the games folder",
         Lines({"Zorgons Report for Vorlax ZANDO .. Turn 7"}),
         IK_NONE,
         "",
         7,
         u"",
         {}},
        {"full report with its players",
         Lines({"Vorlax ZANDO Gamma full report turn 9", "", "Status of Players", "", " N D", "Zorgons 1", "   ",
                "Krell_RIP 2", "|rule", "Vorn 3", "", "Hydra 4"}),
         IK_MULTIRACE,
         "Gamma",
         9,
         u"",
         {"Zorgons", "Krell_RIP", "|rule", "Vorn"}},
        {"full report with the voting table",
         Lines({"Vorlax ZANDO Gamma full report turn 9", "", "Status of Players (total 2.0 votes)", "", " N D",
                "Zorgons 1"}),
         IK_MULTIRACE,
         "Gamma",
         9,
         u"",
         {"Zorgons"}},
        {"full report without a status table",
         Lines({"Vorlax ZANDO Gamma full report turn 9", "Your Planets"}),
         IK_MULTIRACE,
         "Gamma",
         9,
         u"",
         {}},
        {"complete report skips the dead and the rule lines",
         Lines({"The Complete report for Vorlax ZANDO Delta turn 20", "", "Players Terms", " N", "Zorgons a",
                "krell_rip b", "|----", "  ", "Vorn c", "\n", "Hydra d"}),
         IK_MULTIRACE,
         "Delta",
         20,
         u"",
         {"Zorgons", "Vorn"}},
        {"complete report without its races",
         Lines({"The Complete report for Vorlax ZANDO Delta turn 20", "Heroes"}),
         IK_NONE,
         "",
         0xFFFF,
         u"",
         {}},
        {"order file", Lines({"#order Alpha pw turn 4", "#end"}), IK_ORDERS, "Alpha", 4, u"", {}},
        {"order line with too few fields", Lines({"#order Alpha turn 4"}), IK_NONE, "", 0xFFFF, u"", {}},
    };
    for (const Case& c : cases) {
        S_IMPORTJOB job;
        CReportSectionScanner().Scan(c.text, job);
        EXPECT_EQ(job.kind, c.kind) << c.name;
        // For a file without a kind the game, turn and race columns are not compared.
        if (c.kind == IK_NONE) continue;
        EXPECT_EQ(job.game, QString::fromLatin1(c.game)) << c.name;
        EXPECT_EQ(job.key.turn, c.turn) << c.name;
        EXPECT_EQ(job.key.raceName, std::u16string(c.race)) << c.name;
        EXPECT_EQ(job.races, c.races) << c.name;
    }
}

TEST(ReportSectionScanner, ARaceNameIsReadInWindowsCyrillic) {
    // "Зорг" in Windows-1251.
    const std::string text = Lines({"\xC7\xEE\xF0\xE3 Report for Vorlax ZANDO Alpha Turn 7"});
    S_IMPORTJOB job;
    CReportSectionScanner().Scan(text, job);
    ASSERT_EQ(job.kind, IK_REPORT);
    EXPECT_EQ(job.key.raceName, u"\u0417\u043E\u0440\u0433");
}

TEST(ReportSectionScanner, ALineLongerThanTheReadBufferIsReadInPieces) {
    // The piece after the first 4093 bytes is a line of its own and may start a section.
    const std::string text = std::string(4093, 'x') + "Your Planets\r\n\r\n 1\r\n";
    S_IMPORTJOB job;
    const auto sections = CReportSectionScanner().Scan(text, job);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].offset, 4093u);
    EXPECT_EQ(sections[0].lines, 1);
}

TEST(ReportSectionScanner, ProgressIsBoundedWhateverTheFileSize) {
    // Two extremes: just over 2,000,000 bytes, filled with lines of 23 bytes, roughly 87,000 of
    // them, and a text of 49 bytes that is mostly blank lines and ends its lines with LF alone.
    std::string big = Lines({"Zorgons Report for Vorlax ZANDO Alpha Turn 7", "Your Planets", ""});
    while (big.size() < 2000000) big += " 1 10.00 20.00 Planet\r\n";
    std::string small = std::string(40, '\n') + "Bombings\n";
    for (std::string* text : {&big, &small}) {
        CRecordingProgress progress;
        S_IMPORTJOB job;
        CReportSectionScanner(&progress).Scan(*text, job);
        const auto calls = progress.Calls();
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[0], "status 40040");
        EXPECT_EQ(calls[1], "begin " + std::to_string(text->size()));
        EXPECT_EQ(progress.Count("end"), 1);
        const auto steps = progress.Steps();
        // The number of steps has a fixed ceiling and does not grow with the lines. Positions may
        // repeat but not go back, and they stay below the text size, so completion is marked by
        // the single "end".
        EXPECT_LE(int(steps.size()), CReportSectionScanner::kMaxProgressSteps);
        EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
        for (int64_t s : steps) EXPECT_LT(s, int64_t(text->size()));
    }
}

}  // namespace
