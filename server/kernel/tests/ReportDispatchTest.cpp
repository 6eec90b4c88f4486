#include <gtest/gtest.h>

#include <sstream>

#include "KernelFixture.h"
#include "server/kernel/GmSectionDispatcher.h"
#include "server/kernel/RaceSectionDispatcher.h"

using namespace kerneltest;

namespace {

// Records the letter of each section writer called, in order.
struct RecordingWriter {
    std::string calls;
// The letter goes both into calls and into the stream, so a test can see that the section was
// chosen and that the stream was handed on. The expected letters are tied to the writer's method
// names here.
#define SECTION(name, letter, Target)     \
    void name(Target&, std::ostream& s) { \
        calls += letter;                  \
        s << letter;                      \
    }
    SECTION(WriteRaceTeamsStatus, 'A', Race)
    SECTION(WriteUnstableUniverseAlert, 'W', Race)
    SECTION(WriteRaceExplosions, 'e', Race)
    SECTION(WriteRaceVote, 'v', Race)
    SECTION(WritePlayersStatus, 's', Race)
    SECTION(WriteRaceSciences, 'S', Race)
    SECTION(WriteRaceShipTypes, 't', Race)
    SECTION(WriteForeignShipTypes, 'T', Race)
    SECTION(WriteRaceBattles, 'B', Race)
    SECTION(WriteRaceBombings, 'b', Race)
    SECTION(WriteRaceMap, 'm', Race)
    SECTION(WriteIncomingGroups, 'i', Race)
    SECTION(WriteRacePlanets, 'h', Race)
    SECTION(WriteRaceProduction, 'a', Race)
    SECTION(WriteRaceRoutes, 'r', Race)
    SECTION(WriteForeignPlanets, 'w', Race)
    SECTION(WriteUninhabitedPlanets, 'p', Race)
    SECTION(WriteUnidentifiedPlanets, 'P', Race)
    SECTION(WriteRaceFleets, 'F', Race)
    SECTION(WriteRaceGroups, 'G', Race)
    SECTION(WriteForeignGroups, 'g', Race)
    SECTION(WriteUnidentifiedGroups, 'u', Race)
    SECTION(WriteRaceExtras, 'E', Race)
    SECTION(WriteTeamsStatus, 'A', Game)
    SECTION(WritePlayersTerms, 'f', Game)
    SECTION(WriteVotesReport, 'v', Game)
    SECTION(WriteGmPlayersStatus, 's', Game)
    SECTION(WriteGmSciences, 'S', Game)
    SECTION(WriteGmShipTypes, 'T', Game)
    SECTION(WriteGmBattles, 'B', Game)
    SECTION(WriteGmBombings, 'b', Game)
    SECTION(WriteGmMap, 'm', Game)
    SECTION(WriteGmProduction, 'a', Game)
    SECTION(WriteGmRoutes, 'r', Game)
    SECTION(WriteGmPlanets, 'w', Game)
    SECTION(WriteGmUninhabitedPlanets, 'p', Game)
    SECTION(WriteGmFleets, 'F', Game)
    SECTION(WriteGmGroups, 'g', Game)
    SECTION(WriteGmExtras, 'E', Game)
#undef SECTION
};

TEST(ReportDispatchTest, RaceLayouts) {
    // Z on its own stands for the full sequence of 23 sections, but ZZ gives nothing. Otherwise
    // sections follow the layout letter by letter: repeats are written twice, and characters
    // without a race section, such as x, 1, the space and f, are skipped.
    struct Case {
        std::string layout, sections;
    } cases[] = {
        {"Z", "AWevsStTBbmiharwpPFGguE"},
        {"ZZ", ""},
        {"", ""},
        {"ss", "ss"},
        {"f", ""},
        {"AWevsStTmiharwpPFGguE", "AWevsStTmiharwpPFGguE"},
        {"x1 A", "A"},
        {std::string(GmLayout), "AWevsStTBbmiharwpPFGguE"},
    };
    Game game;
    Race& r = AddRace(game, "R");
    for (const auto& c : cases) {
        RecordingWriter writer;
        std::ostringstream out;
        WriteRaceSections(writer, r, out, c.layout);
        EXPECT_EQ(writer.calls, c.sections) << c.layout;
        EXPECT_EQ(out.str(), c.sections);
    }
    // A race out of the game gets no section, even with the full layout.
    r.isOut = true;
    RecordingWriter writer;
    std::ostringstream out;
    WriteRaceSections(writer, r, out, "Z");
    EXPECT_EQ(writer.calls, "");
}

TEST(ReportDispatchTest, GameMasterLayout) {
    Game game;
    RecordingWriter writer;
    std::ostringstream out;
    WriteGmSections(writer, game, out);
    // These 16 letters are the sections that take a Game, f among them.
    EXPECT_EQ(writer.calls, "AfvsSTBbmarwpFgE");
    RecordingWriter single;
    GmSectionDispatcher<RecordingWriter> dispatch(&single, &game, &out);
    // These letters have a race section but none for the game master, and Z is not expanded when
    // it reaches the dispatcher as a single letter.
    for (char c : std::string("WeihPGutZ")) dispatch(c);
    EXPECT_EQ(single.calls, "");
}

}  // namespace
