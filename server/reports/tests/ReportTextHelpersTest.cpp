/*
 * Checks three small text writers of the reports: the list of game options, the server uptime line
 * and the copying of a player's order text. The first two write to a string stream and are
 * compared as whole strings, so an extra or missing line fails too. The copy works on C files, for
 * which FileWith prepares a source and ContentOf reads back the result.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "server/kernel/Game.h"
#include "server/reports/ReportTextHelpers.h"

using namespace VORLAX_KERNEL;

namespace {

// Sets the option letters and the scenario flag on a new game, so no setting passes from one call
// to the next.
std::string Options(const std::string& letters, bool byScenario = false) {
    Game game;
    game.Options = letters;
    game.FinishByScenario = byScenario;
    std::ostringstream out;
    EXPECT_TRUE(WriteOptionsList(game, out));
    return out.str();
}

// A temporary file holding `text`, rewound; closed by the caller.
std::FILE* FileWith(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

std::string ContentOf(std::FILE* f) {
    // The stream was just written to: the position is at its end, and C asks for a repositioning
    // between writing and reading.
    std::rewind(f);
    std::string text;
    // An int, so that the byte 0xFF stays distinct from EOF.
    int c;
    while ((c = std::getc(f)) != EOF) text.push_back(static_cast<char>(c));
    return text;
}

}  // namespace

TEST(OptionsList, NoOptionsStillNamesThePlanetVersion) {
    // Without a digit among the letters the count falls back to 1, in the singular. The digit 3 in
    // the next test gives "3 planets version".
    EXPECT_EQ(Options(""), "Options list:\n\n1 planet version.\n");
}

// The last line comes from the game's FinishByScenario flag and has no letter of its own.
TEST(OptionsList, OwnWordingAndFixedOrder) {
    // Letters given in a scrambled order come out in the list's order.
    EXPECT_EQ(Options("vTDC3", true),
              "Options list:\n\n3 planets version.\nDismantlement to capital.\nWeakening the bombing.\n"
              "Fleet transporting.\nUnstable Universe.\n"
              "This game will be finished according to the scenario rules.\n");
}

TEST(OptionsList, EveryLetterHasItsLine) {
    struct Case {
        char letter;
        const char* line;
    };
    const Case cases[] = {
        {'K', "Clustered map."},
        {'P', "Poor map."},
        {'U', "Hide changing of production."},
        {'M', "Planets movement."},
        {'H', "Blind."},
        {'S', "Super blind."},
        {'F', "Terraforming version."},
        {'g', "GIFT command disabled."},
        {'V', "V command disabled."},
        {'A', "A command disabled."},
        {'L', "Drive limit enabled."},
        {'W', "Nonlinear technologies."},
        {'_', "Turbo-technologies."},
        {'B', "+1 of mass production."},
        {'N', "Novice mode."},
        {'t', "Team mode."},
        {'b', "Bombs."},
        {'R', "Researching disabled."},
        {'m', "Mass <= CargoTech."},
        {'d', "Disabled trustee relations."},
        {'e', "Collecting experience."},
        {'f', "Flames limitation."},
        {'u', "Turbo-production."},
        {'2', "Without drones."},
    };
    // Each letter stands alone, so the exact comparison shows that it adds one line and no other.
    for (const Case& c : cases)
        EXPECT_EQ(Options(std::string(1, c.letter)),
                  "Options list:\n\n1 planet version.\n" + std::string(c.line) + "\n")
            << c.letter;
    // Letters are case-sensitive and the map-layout letter "6" has no line.
    EXPECT_EQ(Options("6"), "Options list:\n\n1 planet version.\n");
}

TEST(ServerUptime, HoursRunOnAndMinutesSecondsArePadded) {
    struct Case {
        int64_t seconds;
        const char* shown;
    };
    // Hours do not turn into days: 86400 + 3600 + 60 + 1 seconds show as 25:01:01. Minutes and
    // seconds are padded to two digits, hours are not. A current time before the start counts as
    // zero.
    const Case cases[] = {
        {0, "0:00:00"},
        {59, "0:00:59"},
        {3600 + 60 + 1, "1:01:01"},
        {86400 + 3600 + 60 + 1, "25:01:01"},
        {1000 * 3600 + 9 * 60, "1000:09:00"},
        {-5, "0:00:00"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        // The start time comes first, the current time second; the line shows their difference.
        EXPECT_TRUE(WriteServerUptime(out, 1000000, 1000000 + c.seconds));
        EXPECT_EQ(out.str(), "Current server uptime: " + std::string(c.shown) + "\n") << c.seconds;
    }
}

TEST(CopyOrderText, ClosedFilesAreRefused) {
    std::FILE* f = FileWith("x");
    // Either side may be missing. The refused call leaves the other file open, and it is closed
    // below.
    EXPECT_FALSE(CopyOrderText(nullptr, f, false));
    EXPECT_FALSE(CopyOrderText(f, nullptr, false));
    std::fclose(f);
}

TEST(CopyOrderText, CopiesOrStopsAfterTheEndMark) {
    struct Case {
        const char* what;
        std::string source;
        bool stop;
        std::string copied;
    };
    const std::string longLine(5000, 'x');
    // The mark is recognised in any mix of upper and lower case, but only at the start of a line.
    // Its own line is still copied, line end included, and copying stops after it. Without the
    // stop flag the text behind the mark is copied too.
    const Case cases[] = {
        {"empty source", "", false, ""},
        {"whole text", "#order g pw\r\nS 1 2\r\n#end\r\nafter\r\n", false, "#order g pw\r\nS 1 2\r\n#end\r\nafter\r\n"},
        {"stops after #end", "#order g pw\nS 1 2\n#END\nafter\n", true, "#order g pw\nS 1 2\n#END\n"},
        {"#end without line end", "a\n#eNd", true, "a\n#eNd"},
        {"#en is no mark", "#en\nb\n", true, "#en\nb\n"},
        {"mark not at line start", "x #end\ny\n", true, "x #end\ny\n"},
        {"long lines and NUL bytes survive", longLine + "\n" + std::string("a\0b\n", 4), true,
         longLine + "\n" + std::string("a\0b\n", 4)},
    };
    for (const Case& c : cases) {
        std::FILE* in = FileWith(c.source);
        std::FILE* out = std::tmpfile();
        EXPECT_TRUE(CopyOrderText(in, out, c.stop)) << c.what;
        // ContentOf rewinds first, so the whole copy is compared wherever writing ended.
        EXPECT_EQ(ContentOf(out), c.copied) << c.what;
        std::fclose(in);
        std::fclose(out);
    }
}
