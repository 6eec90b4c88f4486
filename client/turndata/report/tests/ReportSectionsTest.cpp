#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <thread>

#include "client/turndata/report/ReportSections.h"
#include "testsupport/GeneratedReport.h"

namespace {

std::string ReadFixture(const char* name) {
    std::ifstream in(std::string(ZELK_TEST_DATA) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string WithoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// Every field of every section, nested ones included, in order.
std::string Described(const std::vector<S_REPORTSECTION>& sections) {
    std::string out;
    for (const auto& s : sections) {
        out += std::to_string(s.id) + " " + std::to_string(s.kind) + " " + std::to_string(s.offset) + " " +
               std::to_string(s.length) + " " + std::to_string(s.lines);
        if (!s.nested.empty()) out += " [" + Described(s.nested) + "]";
        out += "\n";
    }
    return out;
}

// Battles with their parts, tables and messages over and over, with the lines
// a reading that starts in the wrong place takes for what they are not: table
// rows and shot lines that read as section titles, groups tables in and out
// of battles, a line longer than a piece.
std::string MixedReport(int blocks) {
    std::string text = "Zorgons Report for Vorlax ZANDO Galaxy7 Turn 12 Sun Dec 13 10:20:30 2026\n\n";
    for (int b = 0; b < blocks; ++b) {
        const std::string n = std::to_string(b);
        text += "Battle at (#" + n + ") Planet" + n + "\n\n";
        text += "Krell Groups\n\n# T D W S C T Q L\n";
        for (int r = 0; r < 5 + b % 4; ++r) text += std::to_string(r) + " Fighter 1.00 2.00 0.00 0.00 - 0 1\n";
        text += "Bombings\n\n";
        text += "Battle Protocol\n\n";
        for (int r = 0; r < 8 + b % 5; ++r) text += "Krell Fighter fires on Zorgons Drone : destroyed\n";
        text += "Status of Teams\n\n";
        text += "Zorgons Groups\n\n# T D\n1 Drone 1.00\nYour Fleets\n\n";
        text += "Your Fleets\n\nN name groups\n1 Alpha 3\n\n";
        text += "Krell Groups\n\n# T D\n1 Fighter 2.00\n2 Fighter 3.00\n\n";
        text += std::string(5000 + b, 'y') + "\n";
        text += "Broadcast Message\nhello\nBattle at nowhere\n\n";
        text += "Krell Planets\n\n N X Y\n" + n + " 1.00 2.00\n\n";
    }
    return text;
}

// The split shared by two threads gives what one split gives, wherever the
// second thread's part starts (the text's length moves its start over every
// kind of line) and whichever thread comes first.
TEST(ReportSplit, TwoPartsGiveWhatOneSplitGivesWhereverTheyMeet) {
    const std::string base = MixedReport(24);
    ASSERT_GT(base.size(), size_t(128) << 10);
    enum EOrder { BackFirst, FrontFirst };
    int met = 0;
    for (const EOrder order : {BackFirst, FrontFirst}) {
        for (size_t pad = 0; pad < 9000; pad += order == BackFirst ? 3 : 997) {
            std::string text = base;
            for (size_t i = 0; i < pad; ++i) text += "x\n";
            CReportSplit split(text);
            if (order == BackFirst) {
                split.SplitBack();
                split.SplitFront();
            } else {
                split.SplitFront();
                split.SplitBack();
            }
            ASSERT_EQ(Described(split.Join()), Described(SplitReportSections(text)))
                << "pad " << pad << " order " << int(order);
            ++met;
        }
    }
    EXPECT_GT(met, 3000);
}

TEST(ReportSplit, ShortTextsAndTextsWithoutSectionsAfterTheMiddle) {
    const std::string cases[] = {
        "",
        "Bombings\n\n",
        MixedReport(2),  // shorter than a second part is worth
        MixedReport(20) + std::string(400000, 'z') + "\n",
        MixedReport(20) + std::string(100000, '\n'),
        MixedReport(20) + "Krell Groups\n\n" + std::string(300000, 'r') + "\n",
    };
    for (const std::string& text : cases) {
        CReportSplit split(text);
        split.SplitBack();
        split.SplitFront();
        EXPECT_EQ(Described(split.Join()), Described(SplitReportSections(text))) << text.size();
    }
}

// As the import runs them: the front on another thread, the back here at once.
TEST(ReportSplit, BothThreadsAtOnceOnAGeneratedReport) {
    const std::string report = benchreport::MakeReport(benchreport::ShapeOfScale(1));
    const std::string expected = Described(SplitReportSections(report));
    for (int round = 0; round < 8; ++round) {
        CReportSplit split(report);
        std::thread front([&split] { split.SplitFront(); });
        if (round % 2) std::this_thread::yield();
        split.SplitBack();
        front.join();
        ASSERT_EQ(Described(split.Join()), expected) << "round " << round;
    }
}

// The sections come in import order, those of one kind in text order: every
// battle of a generated report and of a text of many mixed blocks, none lost.
TEST(ReportSections, SectionsAreInImportOrderAndThoseOfAKindInTextOrder) {
    for (const std::string& text : {benchreport::MakeReport(benchreport::ShapeOfScale(1)), MixedReport(40),
                                    WithoutCarriageReturns(MixedReport(3))}) {
        const auto sections = SplitReportSections(text);
        const auto before = [](const S_REPORTSECTION& a, const S_REPORTSECTION& b) {
            const int ra = ReportSectionRank(a.id), rb = ReportSectionRank(b.id);
            return ra != rb ? ra < rb : a.offset < b.offset;
        };
        EXPECT_TRUE(std::is_sorted(sections.begin(), sections.end(), before));
        EXPECT_TRUE(std::adjacent_find(sections.begin(), sections.end(),
                                       [&](const auto& a, const auto& b) { return !before(a, b); }) == sections.end())
            << "no section twice";
        size_t battles = 0, titles = 0;
        for (const auto& s : sections) battles += s.id == RS_BATTLE;
        for (size_t at = text.find("Battle at "); at != std::string::npos; at = text.find("Battle at ", at + 1))
            titles += at == 0 || text[at - 1] == '\n';
        EXPECT_EQ(battles, titles);
    }
}

TEST(ReportSections, TableAndOrderHoldEveryIdentifierOnce) {
    std::set<int> ids;
    for (const auto& row : ReportSectionTable) EXPECT_TRUE(ids.insert(row.id).second) << row.id;
    EXPECT_EQ(ids.size(), 32u);
    EXPECT_EQ(ids.count(21), 0u);
    EXPECT_EQ(ReportSectionRank(0), 0);
    EXPECT_EQ(ReportSectionRank(24), 26);
    EXPECT_EQ(ReportSectionRank(7), 0) << "identifiers outside the order rank with identifier 0";
}

TEST(ReportSections, StartLinesMatchTheirRow) {
    struct Case {
        const char* line;
        int id;  // -1: no section
    };
    const Case cases[] = {
        {"Zorgons Report for Vorlax ZANDO Galaxy7 Turn 12 Sun Dec 13 10:20:30 2026\r\n", RS_REPORT},
        {"Zorgons Vorlax ZANDO Galaxy7 Intermediate Report Turn 12 Sun Dec 13 10:20:30 2026", RS_INTERMEDIATE},
        {"Vorlax ZANDO Galaxy7 FULL Report Turn 12 Sun Dec 13 10:20:30 2026", RS_FULL},
        {"GMs Complete Report for Vorlax ZANDO Galaxy7 Turn 12 Sun Dec 13 10:20:30 2026", RS_COMPLETE},
        {"Status of Players (total 45 votes)", RS_PLAYERSVOTES},
        {"Status of Players", RS_PLAYERS},
        {"Status of Teams", RS_TEAMS},
        {"Your Ship Types", RS_SHIPTYPES},
        {"Krell Sciences", RS_SCIENCES},
        {"Uninhabited Planets", RS_PLANETS},
        {"Battle at (#7) Krellhome", RS_BATTLE},
        {"Battle Protocol", RS_PROTOCOL},
        {"Incoming Groups", RS_GROUPS},
        {"Your Fleets", RS_FLEETS},
        {"Bombings", RS_BOMBINGS},
        {"Ships In Production", RS_PRODUCTION},
        {"Size: 200 Planets: 12 Players: 4", RS_MAPFIGURES},
        {"Your vote:", RS_VOTE},
        {"Broadcast Message", RS_BROADCAST},
        {"Map around (100.00,100.00) size 200", RS_MAPAROUND},
        {"Your Routes", RS_ROUTES},
        {"\t\tKrell Routes", RS_ROUTES},  // a game master's report, one table a race
        {"Routes", -1},
        {"Welcome to new Ferund Vorlax game", RS_WELCOME},
        {"#order Galaxy7 secret turn 12", RS_ORDER},
        {"#end", RS_ORDEREND},
        {"Here the final races states", RS_FINALSTATES},
        {"Zorgons Cruiser fires on Krell Fighter : destroyed", RS_SHOTLINE},
        {"Players Terms", RS_RELATIONS},
        {"Hyperchannels", RS_HYPERCHANNELS},
        {"Fields Table", RS_FIELDS},
        {"Unreachable", RS_UNREACHABLE},
        {"Heroes", RS_HEROES},
        {"Damages by Explosions", RS_DAMAGES},
        {"Status of Nothing", -1},
        {"Zorgonia 10.00 10.00", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        const S_REPORTSECTIONROW* row = MatchReportSection(c.line);
        EXPECT_EQ(row ? row->id : -1, c.id) << c.line;
    }
    // Long words and lines: a word is read at most 255 bytes a field, and a
    // line may be as long as a piece or longer (lowered elsewhere then).
    const std::pair<std::string, int> longCases[] = {
        {std::string(300, 'K') + " Ship Types", RS_SHIPTYPES},
        {"Battle" + std::string(260, 'a') + " at (#7) X", -1},
        {std::string(249, 'b') + "BATTLE at (#7) X", -1},
        {"Your Ship Types" + std::string(4093 - 15, ' '), RS_SHIPTYPES},
        {"Your Ship Types" + std::string(5000, ' '), RS_SHIPTYPES},
        {"BOMBINGS" + std::string(6000, '\t') + "x", RS_BOMBINGS},
        {std::string(6000, 'z') + " Planets", RS_PLANETS},
    };
    for (const auto& [line, id] : longCases) {
        const S_REPORTSECTIONROW* row = MatchReportSection(line);
        EXPECT_EQ(row ? row->id : -1, id) << line.size() << " " << line.substr(0, 40);
    }
}

TEST(ReportSections, FixtureSplitsIntoSortedSectionsWithBattleParts) {
    const std::string text = ReadFixture("zorgons_t12.rep");
    ASSERT_FALSE(text.empty());
    const auto sections = SplitReportSections(text);
    std::vector<int> ids;
    for (const auto& s : sections) ids.push_back(s.id);
    const std::vector<int> expected = {
        RS_REPORT,        RS_WELCOME,    RS_MAPFIGURES,  RS_TEAMS,    RS_PLAYERSVOTES, RS_RELATIONS,  RS_SHIPTYPES,
        RS_SHIPTYPES,     RS_SHIPTYPES,  RS_SHIPTYPES,   RS_SCIENCES, RS_PLANETS,      RS_PLANETS,    RS_PLANETS,
        RS_PLANETS,       RS_PRODUCTION, RS_FLEETS,      RS_BATTLE,   RS_BATTLE,       RS_GROUPS,     RS_GROUPS,
        RS_GROUPS,        RS_GROUPS,     RS_BOMBINGS,    RS_VOTE,     RS_BROADCAST,    RS_ROUTES,     RS_MAPAROUND,
        RS_HYPERCHANNELS, RS_FIELDS,     RS_UNREACHABLE, RS_HEROES,   RS_DAMAGES,      RS_FINALSTATES};
    EXPECT_EQ(ids, expected);

    // Both battles carry two groups tables and a protocol, in report order.
    int battles = 0;
    for (const auto& s : sections) {
        if (s.id != RS_BATTLE) continue;
        ++battles;
        ASSERT_EQ(s.nested.size(), 3u);
        EXPECT_EQ(s.nested[0].id, RS_GROUPS);
        EXPECT_EQ(s.nested[1].id, RS_GROUPS);
        EXPECT_EQ(s.nested[2].id, RS_PROTOCOL);
        EXPECT_LT(s.nested[0].offset, s.nested[1].offset);
    }
    EXPECT_EQ(battles, 2);

    for (const auto& s : sections) {
        if (s.id == RS_TEAMS) {
            EXPECT_EQ(s.lines, 3) << "column header and two rows";
        }
        if (s.id == RS_UNREACHABLE) {
            EXPECT_EQ(s.lines, 4);
        }
        EXPECT_LE(s.offset + s.length, text.size());
        EXPECT_GT(s.length, 0u);
    }
    EXPECT_EQ(sections.back().offset + sections.back().length, text.size()) << "the last section runs to the end";
}

TEST(ReportSections, BothLineEndingsGiveTheSameSections) {
    const std::string crlf = ReadFixture("zorgons_t12.rep");
    const std::string lf = WithoutCarriageReturns(crlf);
    const auto a = SplitReportSections(crlf);
    const auto b = SplitReportSections(lf);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].id, b[i].id);
        EXPECT_EQ(a[i].lines, b[i].lines);
        EXPECT_EQ(a[i].nested.size(), b[i].nested.size());
    }
}

TEST(ReportSections, TableWithoutEmptyLineAfterItsTitleCountsNoLines) {
    const auto sections = SplitReportSections("Bombings\nStatus of Teams\n\nrow\n");
    ASSERT_EQ(sections.size(), 1u) << "the line after a table title is never matched";
    EXPECT_EQ(sections[0].id, RS_BOMBINGS);
    EXPECT_EQ(sections[0].lines, 0);
}

TEST(ReportSections, ShotLinesNeverStartASectionAndAnyOtherSectionEndsTheBattle) {
    const std::string text =
        "Battle at (#1) A\n\nBattle Protocol\n\nX Y fires on Z W : shields\nStatus of Teams\n\n"
        "Bombings\n\n\nKrell Groups\n\n";
    const auto sections = SplitReportSections(text);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].id, RS_BATTLE);
    ASSERT_EQ(sections[0].nested.size(), 1u);
    EXPECT_EQ(sections[0].nested[0].id, RS_PROTOCOL);
    for (const auto& sec : sections)
        EXPECT_NE(sec.id, RS_TEAMS) << "the lines after a shot line up to an empty line are skipped";
    EXPECT_EQ(sections[1].id, RS_GROUPS) << "after the bombings the groups table is a top-level one";
    EXPECT_EQ(sections[2].id, RS_BOMBINGS);
}

// The first section is found without splitting the whole text: it is the
// section of the split that starts first, whatever the sorting puts first.
TEST(ReportSections, FirstSectionIsTheSplitsFirstInTheText) {
    const std::string longLine(5000, 'x');
    const std::string texts[] = {
        "",
        "\r\n \r\nno section here\r\n",
        "X Y fires on Z W : shields\nStatus of Teams\n\n",
        "X Y fires on Z W : shields\nStatus of Teams\n\nBombings\n\nrow\n",
        "Bombings\n\nrow\n\nZorgons Report for Vorlax ZANDO G Turn 3 Sun Dec 13 10:20:30 2026\n",
        "Your Routes\n\nrow\n\nStatus of Teams\n\n",
        longLine + "Bombings\n\n",
        "Battle Protocol\n\nBattle at (#1) A\n\n",
        ReadFixture("zorgons_t12.rep"),
    };
    for (const std::string& text : texts) {
        int expected = -1;
        size_t offset = 0;
        for (const S_REPORTSECTION& s : SplitReportSections(text))
            if (expected < 0 || s.offset < offset) {
                expected = s.id;
                offset = s.offset;
            }
        EXPECT_EQ(FirstReportSection(text), expected) << text.substr(0, 80);
    }
}

TEST(ReportSections, TitlesAreFoundBetweenThousandsOfDistinctLines) {
    // Lines of no section, thousands of them each of its own text, with the
    // same titles among them early and late: every title starts its section.
    std::string text;
    std::vector<size_t> bombings, routes;
    for (int i = 0; i < 9000; ++i) {
        if (i % 1500 == 700) {
            bombings.push_back(text.size());
            text += "Bombings\n\nrow\n\n";
        } else if (i % 1500 == 1400) {
            routes.push_back(text.size());
            text += "Your Routes\n\nrow\n\n";
        }
        text += "note " + std::to_string(i) + " of the player\n";
    }
    std::vector<size_t> foundBombings, foundRoutes;
    for (const auto& s : SplitReportSections(text)) {
        if (s.id == RS_BOMBINGS) foundBombings.push_back(s.offset);
        if (s.id == RS_ROUTES) foundRoutes.push_back(s.offset);
        EXPECT_TRUE(s.id == RS_BOMBINGS || s.id == RS_ROUTES) << s.id;
    }
    EXPECT_EQ(foundBombings, bombings);
    EXPECT_EQ(foundRoutes, routes);
}

TEST(ReportSections, OverlongLinesArriveInPiecesWithoutLosingBytes) {
    std::string text = "Bombings\n\n" + std::string(10000, 'x') + "\n";
    const auto sections = SplitReportSections(text);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].length, text.size());
    EXPECT_EQ(sections[0].lines, 3) << "a 10000-byte line counts as three pieces";
}

}  // namespace

namespace {

// The table rows passed over at once are the lines Next reads one by one:
// CR LF and LF, blank lines of every kind, lines of exactly a piece and
// longer, a last line without a newline, tables at the text's end.
TEST(ReportPieceReaderSkip, CountsAndStopsWhereReadingLineByLineDoes) {
    std::mt19937 random(12345);
    const std::string pieces[] = {"row 1 2 3\r\n",
                                  "row\n",
                                  "\r\n",
                                  "\n",
                                  "\rtext\n",
                                  "x",
                                  "\r",
                                  std::string(4092, 'a') + "\n",
                                  std::string(4093, 'b') + "\n",
                                  std::string(4094, 'c') + "\r\n",
                                  std::string(9000, 'd') + "\n",
                                  std::string(4093, 'e'),
                                  std::string(63, 'f') + "\n",
                                  std::string(64, 'g') + "\n"};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int parts = int(random() % 40);
        for (int i = 0; i < parts; ++i) {
            // Mostly short rows, as a table holds.
            const size_t pick = random() % 4 == 0 ? random() % std::size(pieces) : random() % 2;
            text += pieces[pick];
        }
        for (size_t from = 0; from <= text.size(); from += 1 + random() % 50) {
            CReportPieceReader oneByOne(text, from), atOnce(text, from);
            int lines = 0;
            std::string_view l;
            while (oneByOne.Next(l) && !(l[0] == '\r' || l[0] == '\n')) ++lines;
            ASSERT_EQ(atOnce.SkipToBlank(), lines) << "round " << round << " from " << from;
            // Both go on from the same place.
            std::string_view a, b;
            const bool moreA = oneByOne.Next(a), moreB = atOnce.Next(b);
            ASSERT_EQ(moreA, moreB) << "round " << round << " from " << from;
            ASSERT_EQ(a.data(), b.data()) << "round " << round << " from " << from;
        }
    }
}

}  // namespace

namespace {

// A table's rows gathered 64 bytes at a time are the lines a reading line by
// line counts and keeps: blank lines of every kind counted but left out,
// lines across and exactly at the blocks' edges, a last line without a
// newline, a limit that falls anywhere (in a batch of rows and past it), and
// a NUL anywhere, told when it lies among the lines counted.
TEST(GatherReportRows, KeepsAndCountsWhatReadingLineByLineDoes) {
    std::mt19937 random(2468);
    const std::string pieces[] = {"1 Cruiser 2.00\r\n",
                                  "7 x\n",
                                  "\r\n",
                                  "\n",
                                  "   \r\n",
                                  "\t \t\n",
                                  "  row\n",
                                  "\trow\r\n",
                                  "\rtext\n",
                                  "x",
                                  " ",
                                  std::string(63, 'f') + "\n",
                                  std::string(64, 'g') + "\n",
                                  std::string(200, ' ') + "h\n",
                                  std::string(5000, 'i') + "\n"};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int parts = int(random() % 300);
        for (int i = 0; i < parts; ++i) text += pieces[random() % 3 == 0 ? random() % std::size(pieces) : random() % 2];
        // Some texts hold a NUL: it must be told whenever it lies in the lines counted.
        if (!text.empty() && random() % 4 == 0) text[random() % text.size()] = '\0';
        const size_t from = text.empty() ? 0 : random() % (text.size() + 1);
        const size_t limits[] = {0, 1, random() % 100, 1000, ~size_t(0)};
        for (const size_t limit : limits) {
            std::vector<std::string_view> expected;
            size_t start = from, lines = 0;
            while (lines < limit && start < text.size()) {
                const size_t newline = text.find('\n', start);
                const size_t end = newline == std::string::npos ? text.size() : newline + 1;
                const std::string_view line(text.data() + start, end - start);
                const size_t first = line.find_first_not_of(" \t");
                if (first != std::string_view::npos && line[first] != '\r' && line[first] != '\n')
                    expected.push_back(line);
                start = end;
                ++lines;
            }
            std::vector<std::string_view> got = {std::string_view("kept")};
            size_t counted = 12345;
            bool nul = true;
            const size_t next = GatherReportRows(text.data(), from, text.size(), limit, got, counted, nul);
            const std::string_view after = std::string_view(text).substr(from);
            if (after.substr(0, start - from).find('\0') != std::string_view::npos) {
                ASSERT_TRUE(nul) << "round " << round << " limit " << limit;
            }
            if (after.find('\0') == std::string_view::npos) {
                ASSERT_FALSE(nul) << "round " << round;
            }
            ASSERT_EQ(next, start) << "round " << round << " limit " << limit;
            ASSERT_EQ(counted, lines) << "round " << round << " limit " << limit;
            ASSERT_EQ(got.size(), expected.size() + 1) << "round " << round << " limit " << limit;
            EXPECT_EQ(got[0], "kept") << "what the list held before stays";
            for (size_t i = 0; i < expected.size(); ++i) {
                ASSERT_EQ(got[i + 1].data(), expected[i].data()) << "round " << round << " row " << i;
                ASSERT_EQ(got[i + 1].size(), expected[i].size()) << "round " << round << " row " << i;
            }
        }
    }
}

}  // namespace
