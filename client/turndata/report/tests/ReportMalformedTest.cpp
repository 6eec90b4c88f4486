// Malformed variants of each section: a row cut short, a field that is no
// number, a count too large for its field. The row is left out with a line
// in the program log; everything else of the report is stored as before.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

#include "client/foundation/Log.h"
#include "client/turndata/report/ReportParser.h"
#include "client/turndata/report/ReportSections.h"
#include "client/turndata/report/tests/ReportTestSupport.h"

namespace {

using Counter = std::function<size_t(CTestGame&)>;

// Counts the records of one kind in the whole database, for sections whose rows are not tied to a
// race or a battle. The kind is fixed at compile time, so the closure captures nothing.
template <ERecordKind K>
Counter CountOf() {
    return [](CTestGame& g) { return g.All<K>().size(); };
}

// Battle groups hang in a chain from their battle, so the total is summed over the battles. The
// sample has two of them, and a row lost from either lowers the sum by one.
size_t CountBattleGroups(CTestGame& g) {
    size_t n = 0;
    for (const auto& [link, b] : g.All<RK_BATTLE>()) n += g.Chain<RK_BATTLEGROUP>(b.groups).size();
    return n;
}

// Shots are chained to their battle in the same way as the groups, hence the same sum.
size_t CountShots(CTestGame& g) {
    size_t n = 0;
    for (const auto& [link, b] : g.All<RK_BATTLE>()) n += g.Chain<RK_SHOT>(b.shots).size();
    return n;
}

// Picks one of a race's chains by the byte offset of its link within S_RACESTATE, which lets the
// table below name a chain with offsetof. The offset must be that of an S_STORAGELINK, and kind
// must be the kind of record that chain holds; nothing here checks that the two agree. The race
// name is captured by value because the closure lives in a static table and outlasts the argument.
Counter CountInRaceChain(const std::u16string& race, size_t offset, ERecordKind kind) {
    return [=](CTestGame& g) -> size_t {
        const S_RACESTATE r = g.Race(race).second;
        S_STORAGELINK chain;
        // Copying the bytes out avoids reading a link through a cast pointer, which alignment and
        // aliasing rules could forbid.
        std::memcpy(&chain, reinterpret_cast<const char*>(&r) + offset, sizeof chain);
        switch (kind) {
            case RK_SHIPTYPE:
                return g.Chain<RK_SHIPTYPE>(chain).size();
            case RK_SCIENCE:
                return g.Chain<RK_SCIENCE>(chain).size();
            case RK_GROUP:
                return g.Chain<RK_GROUP>(chain).size();
            // Stands for the fleets chain. Another kind of race chain needs a case of its own, or
            // its records would be walked as fleets.
            default:
                return g.Chain<RK_FLEET>(chain).size();
        }
    };
}

// One malformed row. The text in row must stand in the sample exactly, blanks included, because it
// is searched for as it is, and the change must cost exactly one record of what count counts.
struct Variant {
    // Also becomes the test's name once its punctuation is turned into underscores, so it must
    // stay unique after that change.
    const char* what;
    const char* row;          // as it stands in the sample
    const char* replacement;  // the malformed row (also what the log line shows)
    Counter count;            // records of the section; the variant stores one fewer
};

// The oversized counts are chosen against their fields: 70000 is past the 65535 of 16 bits, and
// 99999999999 is past 32 bits. Unlike the plain numbers in NumbersBeyondTheirFieldSaturate, these
// cost the whole row. The heroes entry breaks its row with a line end, so the first half is the
// short row that the log has to show.
const Variant kVariants[] = {
    {"teams: cut short", "Beta      2  2.00  1.50  1.20  1.10  1000.00  800.00   3  8.00", "Beta      2  2.00  1.50",
     CountOf<RK_TEAM>()},
    {"teams: planet count beyond 16 bits", "Beta      2  2.00  1.50  1.20  1.10  1000.00  800.00   3  8.00",
     "Beta      2  2.00  1.50  1.20  1.10  1000.00  800.00   70000  8.00", CountOf<RK_TEAM>()},
    {"races: cut short", "Mordax_RIP   1.00  1.00  1.00  1.00  0.00     0.00     0  war    0.00   Beta",
     "Mordax_RIP   1.00  1.00", CountOf<RK_RACE>()},
    {"races: planet count beyond 32 bits",
     "Mordax_RIP   1.00  1.00  1.00  1.00  0.00     0.00     0  war    0.00   Beta",
     "Mordax_RIP   1.00  1.00  1.00  1.00  0.00     0.00     99999999999  war    0.00   Beta", CountOf<RK_RACE>()},
    {"ship types: armament no number", "Hauler        4.00   0  0.00  0.00  6.00",
     "Hauler        4.00   x  0.00  0.00  6.00",
     CountInRaceChain(u"Krell", offsetof(S_RACESTATE, shipTypes), RK_SHIPTYPE)},
    {"ship types: negative armament", "Hauler        4.00   0  0.00  0.00  6.00",
     "Hauler        4.00   -3  0.00  0.00  6.00",
     CountInRaceChain(u"Krell", offsetof(S_RACESTATE, shipTypes), RK_SHIPTYPE)},
    {"sciences: cut short", "Balanced      0.25  0.25  0.25  0.25", "Balanced      0.25  0.25",
     CountInRaceChain(u"Zorgons", offsetof(S_RACESTATE, sciences), RK_SCIENCE)},
    {"own planets: cut short", " 6   40.00   80.00   Teleport    100.00   50.00   40.00   1.50   Teleporter",
     " 6   40.00   80.00   Teleport", CountOf<RK_PLANET>()},
    {"unidentified planets: no y", "12   180.00  60.00", "12   180.00", CountOf<RK_PLANET>()},
    {"hyperchannels: no value", " #2        Edge       1.00", " #2        Edge", CountOf<RK_HYPERCHANNEL>()},
    {"fields: value no number", " 0  1.25  Nowhere,Forge", " 0  x.25  Nowhere,Forge", CountOf<RK_FIELD>()},
    {"unreachable: no planet", " r  12", " r", CountOf<RK_PLANETMARK>()},
    {"bombings: cut short", " Zorgons  Krell   8   Outpost  50.00  40.00  Capital",
     " Zorgons  Krell   8   Outpost  50.00", CountOf<RK_BOMBING>()},
    {"damages: unknown result", "0.00  0.00  0.00  12.00  damaged", "0.00  0.00  0.00  12.00  exploded",
     CountOf<RK_DAMAGE>()},
    {"fleets: negative group count", " 2  HomeGuard  1  Zorgonia", " 2  HomeGuard  -1  Zorgonia",
     CountInRaceChain(u"Zorgons", offsetof(S_RACESTATE, fleets), RK_FLEET)},
    {"own groups: wrong column count",
     " 6  1  Scout      3.50  0.00  0.00  0.00  -    0.00  Forge      Zorgonia   -      70.00  1.00    -          "
     "Upgrade",
     " 6  1  Scout      3.50  0.00  0.00  0.00  -    0.00  Forge      Zorgonia   -",
     CountInRaceChain(u"Zorgons", offsetof(S_RACESTATE, groups), RK_GROUP)},
    {"own groups: range no number",
     " 6  1  Scout      3.50  0.00  0.00  0.00  -    0.00  Forge      Zorgonia   -      70.00  1.00    -          "
     "Upgrade",
     " 6  1  Scout      3.50  0.00  0.00  0.00  -    0.00  Forge      Zorgonia   far    70.00  1.00    -          "
     "Upgrade",
     CountInRaceChain(u"Zorgons", offsetof(S_RACESTATE, groups), RK_GROUP)},
    {"race groups: negative ships", " 4  Fighter  2.00  1.50  1.20  1.10  -    0.00  Krellhome  10.00",
     " -4  Fighter  2.00  1.50  1.20  1.10  -    0.00  Krellhome  10.00",
     CountInRaceChain(u"Krell", offsetof(S_RACESTATE, groups), RK_GROUP)},
    {"incoming groups: cut short", " Krellhome  Zorgonia   30.00  10.00  45.00", " Krellhome  Zorgonia   30.00",
     CountOf<RK_INCOMING>()},
    {"unidentified groups: no y", " 170.50  80.25", " 170.50", CountOf<RK_UNIDENTIFIED>()},
    {"battle groups: cut short", " 2  Hauler   2.00  1.50  1.20  1.10  MAT  3.00  2  Out_Battle",
     " 2  Hauler   2.00  1.50", CountBattleGroups},
    {"battle: planet number no number", "Battle at (#11) Mystery", "Battle at (#x1) Mystery", CountOf<RK_BATTLE>()},
    {"protocol: unknown result", "Zorgons Cruiser fires on Krell Hauler : shields",
     "Zorgons Cruiser fires on Krell Hauler : missed", CountShots},
    {"heroes: cut short", " immortal  Fighter  Krell    0.5  0    0", " immortal  Fighter  Krell    0.5  \r\n 0    0",
     CountOf<RK_HERO>()},
    {"final states: cut short", " Krell     Lost", " Krell", CountOf<RK_RACEMARK>()},
};

class MalformedRows : public ::testing::TestWithParam<Variant> {};

// Imports the sample twice, once as it is and once with the one row changed, and compares the two
// counts. Taking the baseline from an import instead of a written number lets the sample's own bad
// rows cancel out.
TEST_P(MalformedRows, AreLeftOutWithALogLine) {
    const Variant& v = GetParam();
    const std::string sample = ReadReportFixture();
    CTestGame baseline;
    ASSERT_TRUE(ImportReport(baseline.DB(), sample));

    const std::string text = ReplaceOnce(sample, v.row, v.replacement);
    // ReplaceOnce gives back an empty text when it does not find the row, so an entry that has
    // drifted from the sample stops here with a clear message.
    ASSERT_FALSE(text.empty()) << "the row is not in the sample";
    CTestGame game;
    // Comes after the baseline import, whose own skipped rows would otherwise still be in the log.
    ClearRecentLog();
    ASSERT_TRUE(ImportReport(game.DB(), text));
    // One is added on the left rather than taken off on the right, since the counts are unsigned
    // and 0 - 1 would wrap round to a huge number.
    EXPECT_EQ(v.count(game) + 1, v.count(baseline));

    // The part of the replacement the log line must contain. Leading blanks are removed so that
    // the match does not depend on the log keeping them.
    std::string shown = v.replacement;
    // Only the heroes entry holds a carriage return, and there the first half is kept. For the
    // others find gives npos, and substr then returns the whole row.
    shown = shown.substr(0, shown.find('\r'));
    while (!shown.empty() && shown.front() == ' ') shown.erase(0, 1);
    // Both pieces must stand in the same log line: the sample has bad rows of its own, so "row
    // skipped" alone would prove nothing about this one.
    bool logged = false;
    for (const QString& line : RecentLogLines())
        logged =
            logged || (line.contains(QStringLiteral("row skipped")) && line.contains(QString::fromStdString(shown)));
    EXPECT_TRUE(logged) << RecentLogLines().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sections, MalformedRows, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) {
                             // GoogleTest takes only letters, digits and underscores here, so
                             // "teams: cut short" becomes "teams__cut_short".
                             std::string name;
                             // The cast matters because isalnum is undefined for negative values,
                             // which a plain char may hold.
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// A negative player count is not stored and the field reads 0, while the turn in the same header
// is unharmed. The log must quote the figure as it was written.
TEST(MalformedReport, HeaderFiguresOutOfRangeAreLogged) {
    const std::string text =
        ReplaceOnce(ReadReportFixture(), "Size: 200 Planets: 12 Players: 4", "Size: 200 Planets: 12 Players: -4");
    CTestGame game;
    ClearRecentLog();
    ASSERT_TRUE(ImportReport(game.DB(), text));
    EXPECT_EQ(+game.Header().players, 0);
    EXPECT_EQ(+game.Header().turn, 12);
    EXPECT_TRUE(RecentLogLines().join(u'\n').contains(QStringLiteral("Players: -4")));
}

// A number too large for its field is read as the field's largest value (the
// one overflow policy of every line the client reads); the row is kept.
TEST(MalformedReport, NumbersBeyondTheirFieldSaturate) {
    struct S_CASE {
        const char* what;
        const char* row;
        const char* replacement;
        // Looks up the stored record and says whether it holds the field's limit.
        std::function<bool(CTestGame&)> stored;
        int moreSkips = 0;  // rows that name what the changed row no longer holds
    };
    // Shared by the ship count case as the text to replace; its second column is the number of
    // ships, here 1.
    const char* const groupRow =
        " 6  1  Scout      3.50  0.00  0.00  0.00  -    0.00  Forge      Zorgonia   -      70.00  1.00    -          "
        "Upgrade";
    // Returns a copy of own group number 6, or nothing if the row was dropped. The check for a
    // value must come before the ships are read.
    auto groupSix = [](CTestGame& g) {
        for (const auto& [link, group] : g.Chain<RK_GROUP>(g.Race(u"Zorgons").second.groups))
            if (group.number == 6) return std::optional<S_GROUPTECHSTATE>(group);
        return std::optional<S_GROUPTECHSTATE>();
    };
    // The planet number ends up as 2147483647, so number 10 finds nothing and one further row is
    // refused for it. The sizes go past a float's range of about 3.4e38, and -1e400 past a
    // double's as well. 4294967297 is 2^32 + 1: a read that wrapped would give 1, which is the
    // sample's own ship count, so the check asks for INT32_MAX.
    const S_CASE cases[] = {
        {"planet number beyond 32 bits", "10   5.00    190.00  Ice    80.00   1.00  0.00  0.00",
         "99999999999   5.00    190.00  Ice    80.00   1.00  0.00  0.00",
         [](CTestGame& g) { return g.Planet(INT32_MAX).second.x == 5.f && g.Planet(10).first.IsNone(); }, 1},
        {"planet size beyond a float", "10   5.00    190.00  Ice    80.00   1.00  0.00  0.00",
         "10   5.00    190.00  Ice    1e39   1.00  0.00  0.00",
         [](CTestGame& g) { return g.Planet(10).second.size == std::numeric_limits<float>::max(); }},
        {"negative planet size beyond a float", "10   5.00    190.00  Ice    80.00   1.00  0.00  0.00",
         "10   5.00    190.00  Ice    -1e400   1.00  0.00  0.00",
         [](CTestGame& g) { return g.Planet(10).second.size == -std::numeric_limits<float>::max(); }},
        {"ship count beyond 32 bits", groupRow,
         " 6  4294967297  Scout      3.50  0.00  0.00  0.00  -    0.00  Forge      Zorgonia   -      70.00  1.00    -  "
         "        Upgrade",
         [&](CTestGame& g) { return groupSix(g) && groupSix(g)->ships == INT32_MAX; }},
    };
    // Adds each line's true or false as 1 or 0.
    auto skippedRows = [] {
        int n = 0;
        for (const QString& line : RecentLogLines()) n += line.contains(QStringLiteral("row skipped"));
        return n;
    };
    // Measured rather than written down, so a new bad row in the sample does not upset the sums
    // below.
    int sampleSkips = 0;
    {
        CTestGame sample;
        ClearRecentLog();
        ASSERT_TRUE(ImportReport(sample.DB(), ReadReportFixture()));
        sampleSkips = skippedRows();  // the sample's own deliberately bad rows
    }
    for (const S_CASE& c : cases) {
        const std::string text = ReplaceOnce(ReadReportFixture(), c.row, c.replacement);
        ASSERT_FALSE(text.empty()) << c.what;
        CTestGame game;
        ClearRecentLog();
        ASSERT_TRUE(ImportReport(game.DB(), text)) << c.what;
        EXPECT_TRUE(c.stored(game)) << c.what;
        // An exact match shows that the changed row itself was kept; only the extra skips named by
        // the case may be added.
        EXPECT_EQ(skippedRows(), sampleSkips + c.moreSkips) << c.what;
    }
}

// 99999 does not fit the 16-bit field. The race ends with 0xFFFF, the same value that a race
// without a quit line holds.
TEST(MalformedReport, AQuitTurnBeyondItsFieldIsIgnored) {
    const std::string text =
        ReplaceOnce(ReadReportFixture(), "Race Krell will quit after 3", "Race Krell will quit after 99999");
    CTestGame game;
    ASSERT_TRUE(ImportReport(game.DB(), text));
    EXPECT_EQ(game.Race(u"Krell").second.quitAfter, 0xFFFF);
}

// The full row gives one word per race in the header: "-" for Zorgons itself, war for Krell and
// peace for Вэйны. With one word missing the columns no longer match, and Вэйны keeps the 0 for
// war from the races table instead of the 1 for peace.
TEST(MalformedReport, ARelationsRowWithAnotherWordCountChangesNoRelation) {
    const std::string text =
        ReplaceOnce(ReadReportFixture(), "Zorgons      -      war    peace", "Zorgons      -      war");
    CTestGame game;
    ASSERT_TRUE(ImportReport(game.DB(), text));
    EXPECT_EQ(+game.Race(u"Вэйны").second.relation, 0) << "the races table's word stays";
}

// The count claims two billion rows where the text has one. Reading must stop at the end of the
// text and add only Gamma to the sample's two teams, which makes three.
TEST(MalformedReport, AHugeLineCountStopsAtTheEndOfTheSection) {
    CTestGame game;
    ASSERT_TRUE(ImportReport(game.DB(), ReadReportFixture()));
    const std::string teams = "Status of Teams\r\n\r\n N # D\r\nGamma 1 1 1 1 1 1 1 1 1\r\n";
    ImportReportSection(game.DB(), RS_TEAMS, teams, 2000000000);
    EXPECT_EQ(game.All<RK_TEAM>().size(), 3u);
}

// Each case offers three rows and a count of 3. A NUL inside Delta's row leaves that row too
// short, so only Gamma is added; a NUL after Delta's last word leaves Delta whole and loses only
// Epsilon; a NUL ahead of the rows loses them all.
TEST(MalformedReport, ANulByteEndsASectionsTextWhereverItLies) {
    const std::string head = "Status of Teams\r\n\r\n N # D\r\n";
    const std::string gamma = "Gamma 1 1 1 1 1 1 1 1 1\r\n", epsilon = "Epsilon 1 1 1 1 1 1 1 1 1\r\n";
    const struct {
        const char* what;
        std::string text;
        // Teams added to those the report already stored. The strings with a NUL are built with an
        // explicit length, because the plain constructor would stop at that byte.
        size_t added;
    } cases[] = {
        {"no NUL", head + gamma + "Delta 1 1 1 1 1 1 1 1 1\r\n" + epsilon, 3},
        {"a NUL inside a row", head + gamma + std::string("Delta 1 1 1\0 1 1 1 1 1 1\r\n", 27) + epsilon, 1},
        {"a NUL at a row's end", head + gamma + std::string("Delta 1 1 1 1 1 1 1 1 1\0\r\n", 26) + epsilon, 2},
        {"a NUL before the rows", head + std::string("\0", 1) + gamma + epsilon, 0},
    };
    for (const auto& c : cases) {
        CTestGame game;
        ASSERT_TRUE(ImportReport(game.DB(), ReadReportFixture()));
        const size_t before = game.All<RK_TEAM>().size();
        ImportReportSection(game.DB(), RS_TEAMS, c.text, 3);
        EXPECT_EQ(game.All<RK_TEAM>().size(), before + c.added) << c.what;
    }
}

// The same within a whole report, whose sections are stored knowing whether
// the text holds a NUL anywhere: the section that holds it ends there, and the
// sections after it are whole.
TEST(MalformedReport, ANulByteInAReportEndsOnlyTheSectionThatHoldsIt) {
    // Together with the next line this must be the two team rows exactly as they follow each other
    // in the sample, since they are replaced as one piece.
    const std::string alpha = "Alpha     2  3.00  2.00  1.50  1.00  3000.00  2500.00  6  20.00\r\n";
    const std::string beta = "Beta      2  2.00  1.50  1.20  1.10  1000.00  800.00   3  8.00\r\n";
    // In the second case the first 23 bytes of Alpha's row are written out with a NUL after the
    // 17th, which makes 24, and substr(23) adds the rest of the row. The third takes off the two
    // bytes of the line end and puts them back behind a NUL.
    const struct {
        const char* what;
        std::string rows;
        size_t teams;
    } cases[] = {
        {"no NUL", alpha + beta, 2},
        {"a NUL inside the first row", std::string("Alpha     2  3.00\0  2.00", 24) + alpha.substr(23) + beta, 0},
        {"a NUL at the first row's end", alpha.substr(0, alpha.size() - 2) + std::string("\0\r\n", 3) + beta, 1},
    };
    const std::string sample = ReadReportFixture();
    for (const auto& c : cases) {
        const std::string report = ReplaceOnce(sample, alpha + beta, c.rows);
        ASSERT_FALSE(report.empty());
        CTestGame game;
        ASSERT_TRUE(ImportReport(game.DB(), report)) << c.what;
        EXPECT_EQ(game.All<RK_TEAM>().size(), c.teams) << c.what;
        EXPECT_FALSE(game.Race(u"Zorgons").first.IsNone()) << c.what << ": the races after it are stored";
    }
}

// The two entry points report the failure in their own ways: a section gives back an empty link,
// and a whole report gives false.
TEST(MalformedReport, ADatabaseThatCannotBeMappedStoresNothing) {
    CGameDB closed;  // never opened: no file to map
    EXPECT_TRUE(ImportReportSection(closed, RS_BATTLE, "Battle at (#7) Krellhome\n", 0).IsNone());
    EXPECT_FALSE(ImportReport(closed, std::string_view("Status of Teams\n\n N\nAlpha 1 1 1 1 1 1 1 1 1\n")));
}

TEST(MalformedReport, GarbageBytesNeverCrashAnySection) {
    std::string garbage;
    // Gives the values 1 to 251 and never a NUL. As 251 is prime and does not divide 7919, each
    // run of 251 steps goes through all of them, so line ends, blanks, digits and high bytes are
    // all among the 4000.
    for (int i = 0; i < 4000; ++i) garbage += char((i * 7919) % 251 + 1);
    // Printf conversions, which must stay plain text if a row is quoted in the log.
    garbage += "\n%s%n%d\n\n\n";
    garbage += std::string("Your 1 2\0 3 4\n\0\n", 15);  // NUL bytes end the text as they would a C string
    CTestGame game;
    ASSERT_TRUE(ImportReport(game.DB(), ReadReportFixture()));
    const size_t races = game.All<RK_RACE>().size();
    // The proper title gets the text past the check for a header, so the garbage behind it reaches
    // the importer and the import still counts as done.
    EXPECT_TRUE(ImportReport(game.DB(), "Zorgons Report for Vorlax ZANDO G Turn 12\n" + garbage));
    // The section ids are tried as plain numbers, beginning below zero, once with no battle and
    // once with a battle to attach rows to.
    for (int id = -1; id <= 33; ++id) {
        // Taken anew in each round, as the garbage imported in the round before may have changed
        // the database.
        S_STORAGELINK battle = game.All<RK_BATTLE>().front().first;
        ImportReportSection(game.DB(), id, "Your x\n\n\n" + garbage, 50);
        ImportReportSection(game.DB(), id, garbage, 50, &battle);
    }
    // Whatever the garbage was read as, it must neither add a race nor lose one.
    EXPECT_EQ(game.All<RK_RACE>().size(), races);
}

}  // namespace

// A report that breaks off is no failure: the import returns true, keeps what it read, and uses
// both the error text and the complete flag to say that the end is missing. The races table lies
// before both cuts, so Krell must be there each time.
TEST(MalformedReport, AReportCutInHalfImportsWhatItHoldsAndSaysItIsIncomplete) {
    const std::string text = ReadReportFixture();
    struct S_CASE {
        const char* what;
        std::string text;
        bool complete;
    };
    // If a search text were missing from the sample, find would give npos and substr the whole
    // report, and the expected incomplete flag would then fail the case.
    const S_CASE cases[] = {
        {"the whole report", text, true},
        {"cut in the planets", text.substr(0, text.find("Krell Planets")), false},
        {"cut after the races", text.substr(0, text.find("Your Ship Types")), false},
    };
    for (const S_CASE& c : cases) {
        CTestGame game;
        QString error;
        // Starts as the opposite of the expected answer, so the check passes only if the import
        // writes the flag.
        bool complete = !c.complete;
        ClearRecentLog();
        EXPECT_TRUE(ImportReport(game.DB(), c.text, &error, &complete)) << c.what;
        EXPECT_EQ(complete, c.complete) << c.what;
        EXPECT_EQ(error.contains(QStringLiteral("incomplete")), !c.complete) << c.what;
        EXPECT_FALSE(game.Race(u"Krell").first.IsNone()) << c.what << ": what was read stays";
    }
}
