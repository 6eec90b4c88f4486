// Rules of single report sections on the fixture game and small changes of it.
#include <gtest/gtest.h>

#include <sstream>

#include "server/reports/TurnReportWriter.h"
#include "server/reports/tests/ReportFixture.h"

using namespace VORLAX_KERNEL;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Builds the fixture game in a folder of its own and offers short ways to write a single section
// or a whole report. The game is held by pointer so that a test can replace it within its run.
class ReportSections : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() /
                   ("sections_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                    std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        Build("bv");
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Replaces the game, so references taken from G() or R() before this call are no longer valid.
    void Build(const std::string& options) {
        m_game = std::make_unique<Game>();
        reporttest::BuildReportGame(*m_game, options, m_folder);
    }
    Game& G() { return *m_game; }
    Race& R(int i) { return m_game->Races[i]; }

    TurnReportWriter Writer() {
        ReportWriterHooks hooks;
        // A fixed moment; the zone stays that of the machine, so a test that checks the date must
        // work it out in local time.
        hooks.clock = [] { return std::time_t(0); };
        hooks.dataFolder = [this](const Game&) { return m_folder; };
        return TurnReportWriter(hooks);
    }
    // Calls one section of the writer for the race with this index and returns its text. The
    // section's own result is dropped; tests that need it call the writer directly.
    template <class Method>
    std::string Sec(Method method, int reader) {
        std::ostringstream out;
        TurnReportWriter w = Writer();
        (w.*method)(R(reader), out);
        return out.str();
    }
    // The same for sections of the game master, which take the game instead of a reading race.
    template <class Method>
    std::string Gm(Method method) {
        std::ostringstream out;
        TurnReportWriter w = Writer();
        (w.*method)(G(), out);
        return out.str();
    }
    // Writes a whole report for the given layout and expects success, so it does not fit a race
    // that is refused a report.
    std::string Report(int reader, std::string_view layout) {
        std::ostringstream out;
        EXPECT_TRUE(Writer().WriteRaceReportText(R(reader), layout, out));
        return out.str();
    }

    std::filesystem::path m_folder;
    std::unique_ptr<Game> m_game;
};

}  // namespace

TEST_F(ReportSections, LayoutLettersChooseTheSections) {
    const std::string byZ = Report(0, "Z");
    // Writing a report can change the game, so each comparison starts from a newly built one.
    Build("bv");
    // Z stands for this sequence of letters: the order of the letters is the order of the
    // sections.
    EXPECT_EQ(Report(0, "AWevsStTBbmiharwpPFGguE"), byZ);

    Build("bv");
    const std::string frame = Report(0, "");
    // With an empty layout the frame remains: the title line, ended by the line feed that asctime
    // brings along, the kernel line and the size line.
    EXPECT_EQ(std::count(frame.begin(), frame.end(), '\n'), 3) << frame;
    Build("bv");
    EXPECT_EQ(Report(0, "0129f"), frame) << "unknown letters and f write nothing in a race report";

    Build("bv");
    const std::string twice = Report(0, "vv");
    // First and last occurrence differ, so a letter given twice writes its section twice.
    EXPECT_NE(twice.find("\t\tYour vote:"), twice.rfind("\t\tYour vote:")) << twice;

    Build("bv");
    // The sequence from above without B and b, which leaves out battles and bombings and nothing
    // that this test needs from the rest.
    const std::string requested = Report(0, "AWevsStTmiharwpPFGguE");
    EXPECT_FALSE(Has(requested, "Battle at"));
    EXPECT_FALSE(Has(requested, "\t\tBombings"));
    EXPECT_TRUE(Has(byZ, "Battle at") && Has(byZ, "\t\tBombings"));
}

TEST_F(ReportSections, FrameLinesAndTheRaceLeftWithNothing) {
    const std::string text = Report(2, "");
    // The expected date is worked out with localtime_r, as it depends on the zone of the machine.
    // asctime_r already ends it with a line feed.
    EXPECT_EQ(text, "\tGamma Report for Vorlax ZANDO Orion Turn 5 " + std::string([] {
                        std::time_t t = 0;
                        std::tm tm{};
                        localtime_r(&t, &tm);
                        char b[64];
                        return std::string(asctime_r(&tm, b));
                    }()) +
                        "\tVorlax ZANDO kernel 3.17 (Korbast server), rules version 3.00\n\t\tSize: 100.00  Planets: 8 "
                        " Players: 3\n");
    EXPECT_FALSE(R(2).isOut);

    // Gamma loses its last planet and its last ship: this report still comes, the next not.
    for (Group& g : R(2).groups) g.ships = 0;
    R(2).ownedPlanets.clear();
    // Ownership is held on both sides, in the race's set and in the planet, so both are changed.
    G().Planets[4].owner = -1;
    EXPECT_TRUE(Has(Report(2, "Z"), "Gamma Report"));
    // The report itself marks the race as out once it finds it without planets and ships. That is
    // why this report is still written while the next call returns false and writes nothing.
    EXPECT_TRUE(R(2).isOut);
    std::ostringstream again;
    EXPECT_FALSE(Writer().WriteRaceReportText(R(2), "Z", again));
    EXPECT_EQ(again.str(), "");
    // Other readers find the race in their tables with _RIP behind its name.
    EXPECT_TRUE(Has(Sec(&TurnReportWriter::WritePlayersStatus, 0), "Gamma_RIP"));
}

TEST_F(ReportSections, FinishedGameClosesWithFinalStatesAndWinnersLines) {
    struct Case {
        const char* role;
        bool congratulated;
    };
    // Three roles count as won. The others get the closing lines without the congratulation.
    const Case cases[] = {{"Emperor", true},   {"Ally", true},        {"President", true},
                          {"Majority", false}, {"Opposition", false}, {"Barbarian", false}};
    for (const Case& c : cases) {
        Build("bv");
        G().Completed = true;
        R(1).role = c.role;
        // The closing part does not depend on the layout: it follows even a single section.
        const std::string text = Report(1, "v");
        EXPECT_EQ(Has(text,
                      "\t<<< Congratulations! You WON this game! >>>\n\t<<<     Your name will live forever     >>>\n"
                      "\t<<<     in annals of  FERUND VORLAX     >>>\n"),
                  c.congratulated)
            << c.role;
        EXPECT_TRUE(text.ends_with("\n\n\t<<<       WELCOME TO FUTURE GAME!       >>>\n")) << c.role;
        // The turn is set in three places, so 5 gets two more blanks and a value such as 123 fills
        // the space.
        EXPECT_TRUE(Has(text, "\t<<<      AFTER   5 INCREDIBLE YEARS     >>>\n")) << c.role;
    }
    Build("bv");
    EXPECT_FALSE(Has(Report(1, "Z"), "GAME IS OVER")) << "nothing follows the sections of a running game";
}

TEST_F(ReportSections, FinalStatesPutWinnersFirstThenTheLivingThenNames) {
    Game game;
    for (const char* name : {"Zed", "Amy", "Bob", "Cat", "Dan", "Eve"}) reporttest::AddRace(game, name);
    game.Turn = 123;
    // The races get their roles by index: Zed is Barbarian, Amy Ally, Bob Emperor, Cat Opposition,
    // Dan President and Eve Lost in time.
    const char* roles[] = {"Barbarian", "Ally", "Emperor", "Opposition", "President", "Lost in time"};
    for (int i = 0; i < 6; ++i) game.Races[i].role = roles[i];
    game.Races[5].isOut = true;
    game.Races[0].isOut = true;
    std::ostringstream out;
    // Bob, Dan and Amy lead by rank of role: Emperor, President, Ally. Cat follows as the living
    // race without a winning role. Eve and Zed are out of the game and stand in order of name,
    // although Zed was added first.
    EXPECT_TRUE(WriteGameOver(game, out));
    EXPECT_EQ(out.str(),
              "\n\t<<<           PLEASE ATTENTION!         >>>\n"
              "\t<<<      AFTER 123 INCREDIBLE YEARS     >>>\n"
              "\t<<<           THE GAME IS OVER!         >>>\n\n"
              "\t<<<      THE FINAL RACES STATES ARE:    >>>\n\n\n"
              "\tBob                     \tEmperor\n"
              "\tDan                     \tPresident\n"
              "\tAmy                     \tAlly\n"
              "\tCat                     \tOpposition\n"
              "\tEve_RIP                 \tLost in time\n"
              "\tZed_RIP                 \tBarbarian\n");
}

TEST_F(ReportSections, StatusTablesOfTeamsAndFinishedGames) {
    EXPECT_EQ(Sec(&TurnReportWriter::WriteRaceTeamsStatus, 0), "") << "no team mode, no table";
    Build("bvt");
    G().Teams.emplace_back("Red");
    G().Teams.back().members = {2};
    G().Teams.emplace_back("Blue");
    G().Teams.back().members = {0, 1};
    G().Teams.emplace_back("Blue");  // a second team of that name is left out
    G().Teams.back().members = {2};
    G().Teams.emplace_back("Empty");
    // The index refers to the order in which teams were added: 0 is Red and 1 the first Blue.
    R(0).team = R(1).team = 1;
    R(2).team = 0;
    R(1).isOut = true;
    // Blue joins Alpha and Beta. Technologies are averaged, as in D (1.50 + 2.00) / 2 = 1.75,
    // while population, industry, planets and votes are added up: 1350 + 900 = 2250 and 0.90 +
    // 1.35 = 2.25. Column R shows 1, since Beta is out, yet Beta's figures still count. The team
    // without members gets no row.
    EXPECT_EQ(Sec(&TurnReportWriter::WriteRaceTeamsStatus, 0),
              "\n\t\tStatus of Teams\n\n"
              "N     R     D     W     S     C     P     I  #     V\n"
              "Blue  1  1.75  1.35  1.05  1.00  2250  1250  4  2.25\n"
              "Red   1  1.00  1.00  1.00  1.25   540   300  1  0.54\n");
    // A finished game adds the role column, which stays blank for races without a role. The total
    // of 2.79 is 0.90 + 0.54 + 1.35, so the votes of Beta, which is out, are included.
    G().Completed = true;
    R(0).role = "Emperor";
    // Twelve columns: team and role; out-of-game races stand last.
    EXPECT_EQ(Gm(&TurnReportWriter::WriteGmPlayersStatus),
              "\n\t\tStatus of Players (total 2.79 votes)\n\n"
              "N            D     W     S     C     P    I  #  R     V               \n"
              "Alpha     1.50  1.20  1.10  1.00  1350  750  2  -  0.90  Blue  Emperor\n"
              "Gamma     1.00  1.00  1.00  1.25   540  300  1  -  0.54  Red          \n"
              "Beta_RIP  2.00  1.50  1.00  1.00   900  500  2  -  1.35  Blue         \n");
}

TEST_F(ReportSections, StatisticsStatusIsTheGameMastersTableWithItsOwnTitleAndColumns) {
    Build("bvt");
    G().Teams.emplace_back("Blue");
    G().Teams.back().members = {0, 1, 2};
    for (Race& r : G().Races) r.team = 0;
    // 2.70 votes in all: the reports drop the trailing zero, the statistics file keeps two decimals.
    for (int32_t n : R(2).ownedPlanets) G().PlanetAt(n)->population = 450;
    // Brings the races' totals in line with the changed planet: Gamma's population falls from 540
    // to 450, and the votes become 0.90 + 1.35 + 0.45 = 2.70.
    for (Race& r : G().Races) r.RecalculateTotals();
    const std::string report = Gm(&TurnReportWriter::WriteGmPlayersStatus);
    EXPECT_TRUE(Has(report, "\t\tStatus of Players (total 2.7 votes)\n")) << report;
    std::ostringstream statistics;
    EXPECT_TRUE(WriteStatisticsStatus(G(), statistics));
    // No relation and no team column; the figures are the game master's.
    EXPECT_EQ(statistics.str(),
              "\n\t\tStatus of Players (total 2.70 votes)\n\n"
              "N         D     W     S     C     P    I  #     V\n"
              "Alpha  1.50  1.20  1.10  1.00  1350  750  2  0.90\n"
              "Beta   2.00  1.50  1.00  1.00   900  500  2  1.35\n"
              "Gamma  1.00  1.00  1.00  1.25   450  300  1  0.45\n");
    G().Completed = true;
    R(0).role = "Emperor";
    std::ostringstream finished;
    WriteStatisticsStatus(G(), finished);
    // The role follows the votes as the last column, with no team column between them although the
    // game is in team mode.
    EXPECT_TRUE(Has(finished.str(), "2  0.90  Emperor\n")) << finished.str();
}

TEST_F(ReportSections, HiddenProductionShowsStrangersTheEarlierOne) {
    // Betelgeuse (Beta) makes capital now and made Fighters before the last order.
    for (bool trusting : {true, false}) {
        Build("bvU");
        // Beta's trust in Alpha is what decides here: a trusted reader sees the real production, a
        // stranger the earlier one.
        if (!trusting) R(1).trust.clear();
        // This and the next lines take away the other ways in which Alpha could know the Fighter:
        // the battle it attended, the designs recorded at that planet and the group in sight. What
        // is left is the production shown for Betelgeuse.
        R(0).battlesRound1.clear();
        G().Planets[3].battleShipTypes.clear();
        R(1).groups[0].ships = 0;  // no Fighter in sight
        // Betelgeuse itself has to stay in sight, or it would not be in the table of foreign
        // planets.
        G().Planets[2].visibleTo[0] = 1;
        const std::string planets = Sec(&TurnReportWriter::WriteForeignPlanets, 0);
        EXPECT_EQ(Has(planets, "Betelgeuse  800  720  400  1.25  Capital"), trusting) << planets;
        EXPECT_EQ(Has(planets, "Betelgeuse  800  720  400  1.25  Fighter"), !trusting) << planets;
        // The design table follows what the reader is shown: the Fighter is listed when the planet
        // seems to build it and is absent when the planet shows Capital.
        EXPECT_EQ(Has(Sec(&TurnReportWriter::WriteForeignShipTypes, 0), "\nFighter "), !trusting);
    }
    // The game is still the one of the last pass, without trust, and the game master sees the real
    // production all the same.
    EXPECT_TRUE(Has(Gm(&TurnReportWriter::WriteGmPlanets), "Betelgeuse  800  720  400  1.25  Capital"));
}

TEST_F(ReportSections, RivalDesignsAreKnownOnlyFromWhatWasSeen) {
    const std::string types = Sec(&TurnReportWriter::WriteForeignShipTypes, 0);
    EXPECT_TRUE(Has(types, "\nSecret ")) << "met only in a battle: " << types;
    EXPECT_FALSE(Has(types, "\nHauler ")) << "only in space: " << types;
    EXPECT_FALSE(Has(types, "Gamma Ship Types")) << "nothing of Gamma seen";
    // The designs met in a battle are recorded with the planet. Without that record Secret is
    // unknown again.
    G().Planets[3].battleShipTypes.clear();
    EXPECT_FALSE(Has(Sec(&TurnReportWriter::WriteForeignShipTypes, 0), "\nSecret "));
    // A design wiped out with the planet that built it, in a bombing Alpha made.
    G().Planets[4].bombings[0].attacker = 0;
    EXPECT_TRUE(Has(Sec(&TurnReportWriter::WriteForeignShipTypes, 0),
                    "Gamma Ship Types\n\nN       D  A     W  S  C     M\nLancer"));
    // Deleted designs stand nowhere.
    EXPECT_FALSE(Has(Sec(&TurnReportWriter::WriteRaceShipTypes, 0), "Old"));
    EXPECT_FALSE(Has(Gm(&TurnReportWriter::WriteGmShipTypes), "Old"));
    R(2).shipTypes.clear();
    std::ostringstream none;
    // Without a design there is no table: the section returns false and leaves the stream empty.
    EXPECT_FALSE(Writer().WriteRaceShipTypes(R(2), none));
    EXPECT_EQ(none.str(), "");
}

TEST_F(ReportSections, SciencesOfRivalsFromPlanetsInSight) {
    const std::string sciences = Sec(&TurnReportWriter::WriteRaceSciences, 0);
    EXPECT_TRUE(Has(sciences, "Beta Sciences\n\nN         D     W     S  C\nWarcraft  0  0.50  0.50  0\n")) << sciences;
    EXPECT_FALSE(Has(sciences, "Hidden"));
    // Warcraft was known through Bellatrix. Once that planet is out of sight, the whole Beta block
    // goes, title included.
    G().Planets[3].visibleTo[0] = 0;
    EXPECT_FALSE(Has(Sec(&TurnReportWriter::WriteRaceSciences, 0), "Beta Sciences"));
    // The game master's tables do not ask what is in sight, so the science kept from Alpha is
    // there.
    EXPECT_TRUE(Has(Gm(&TurnReportWriter::WriteGmSciences), "Hidden"));
}

TEST_F(ReportSections, PlanetsOfARaceWithoutPlanets) {
    R(2).ownedPlanets.clear();
    G().Planets[4].owner = -1;
    // Both tables start from the race's own planets. With none, not even a title is written.
    for (auto method : {&TurnReportWriter::WriteRacePlanets, &TurnReportWriter::WriteRaceProduction})
        EXPECT_EQ(Sec(method, 2), "");
    // A planet building a design that no longer exists is no ship in production.
    G().Planets[0].productionSubject = "Gone";
    EXPECT_EQ(Sec(&TurnReportWriter::WriteRaceProduction, 0), "");
}

TEST_F(ReportSections, SuperBlindListsOnlyUnseenPlanetsWithAReason) {
    Build("bvS");
    // Without explosions, the Scout's goal and the reach of the drive decide what is listed below.
    G().Explosions.clear();
    // Reach is 40 x drive. At 0.5 it is 20, less than the 28 to Gammahome; at 1 it is 40, and
    // Gammahome is listed.
    R(0).drive = 0.5;
    const std::string unseen = Sec(&TurnReportWriter::WriteUnidentifiedPlanets, 0);
    // Mintaka is the goal of Alpha's Scout; Gammahome and Saiph lie beyond 40 x drive, untouched and named nowhere.
    EXPECT_EQ(unseen, "\n\t\tUnidentified Planets\n\n#    X    Y\n7  100  100\n");
    R(0).drive = 1;  // Gammahome, 28 away across the map's edge, comes within reach
    EXPECT_TRUE(Has(Sec(&TurnReportWriter::WriteUnidentifiedPlanets, 0), "\n4   40   40\n"));
    // Without S the reason is not asked for: Saiph is listed although the drive is again 0.5.
    Build("bv");
    R(0).drive = 0.5;
    EXPECT_TRUE(Has(Sec(&TurnReportWriter::WriteUnidentifiedPlanets, 0), "\n6  80  20\n"))
        << "other games list every unseen planet";
}

TEST_F(ReportSections, MovingRivalsIncomingOrUnidentified) {
    // The group flies from Betelgeuse to Alpha's own Alphaprime, so its origin and goal are shown.
    // A group that is merely unidentified gives away its position and no more.
    const std::string incoming = Sec(&TurnReportWriter::WriteIncomingGroups, 0);
    EXPECT_EQ(
        incoming,
        "\n\t\tIncoming Groups\n\nO           D            R      S   M\nBetelgeuse  Alphaprime  30  12.31  26\n");
    // The stray Hauler bound for free Saiph, 36 from Alphaprime, within 30 x 1.5.
    EXPECT_EQ(Sec(&TurnReportWriter::WriteUnidentifiedGroups, 0), "\n\t\tUnidentified Groups\n\n X   Y\n40  30\n");
    // The reach is now 30 x 0.5 = 15, less than the 36 from Alphaprime to the planet the Hauler is
    // bound for.
    R(0).drive = 0.5;
    EXPECT_EQ(Sec(&TurnReportWriter::WriteUnidentifiedGroups, 0), "") << "out of reach";
    // Bound for a planet of a race that trusts the reader: incoming, not unidentified.
    R(0).drive = 1.5;
    // Saiph passes to Beta, which trusts Alpha. The Hauler moves from one table to the other, and
    // the goal is written as #6 because the planet is not in Alpha's sight.
    G().Planets[6].owner = 1;
    R(1).ownedPlanets.insert(6);
    EXPECT_EQ(Sec(&TurnReportWriter::WriteUnidentifiedGroups, 0), "");
    EXPECT_TRUE(Has(Sec(&TurnReportWriter::WriteIncomingGroups, 0), "\nBetelgeuse  #6"));
    // Without the trust, Saiph is a stranger's planet and the group no longer counts as incoming.
    R(1).trust.clear();
    EXPECT_FALSE(Has(Sec(&TurnReportWriter::WriteIncomingGroups, 0), "#6"));
}

TEST_F(ReportSections, GroupsAndFleets) {
    const std::string own = Sec(&TurnReportWriter::WriteRaceGroups, 0);
    EXPECT_TRUE(Has(
        own,
        "\n0  5  Cruiser    1.50  1.20  1.10  1  -    0  Alphaprime  -            0.00  13.04  23  -       In_Orbit\n"))
        << own;
    EXPECT_TRUE(Has(own, "  8.33  23  Armada  In_Space\n")) << "a fleet's member moves at the fleet's speed";
    // The fleet loses its groups: it is dropped and the others are numbered again.
    Fleet spare;
    spare.name = "Spare";
    R(0).JoinFleet(spare, 0);
    // A number that does not fit the position, so that the new numbering of the remaining fleet
    // can be seen.
    R(0).fleets[0].number = 7;
    // Groups 1 and 2 are the members of the first fleet. Without ships they count as gone, so the
    // fleet is dropped and Spare moves up from its place behind it to number 0. Its speed of 13.04
    // is that of its one group, the Cruisers shown above.
    R(0).groups[1].ships = R(0).groups[2].ships = 0;
    EXPECT_EQ(Sec(&TurnReportWriter::WriteRaceFleets, 0),
              "\n\t\tYour Fleets\n\n#  N      G  D           F  R      P          \n"
              "0  Spare  1  Alphaprime  -  0  13.04  In_Orbit\n");
    // A rival's group shows its own speed, even in a fleet.
    Fleet pair;
    pair.name = "Pair";
    // Two Beta groups form a fleet. The reader still gets the Fighter's own speed of 20, in
    // contrast to the reader's own fleet above, where the member shows the speed of the fleet.
    R(1).JoinFleet(pair, 0);
    R(1).JoinFleet(pair, 3);
    EXPECT_TRUE(
        Has(Sec(&TurnReportWriter::WriteForeignGroups, 0), "\n4  Fighter  2  1.50  1  1  -  0  Bellatrix   20  4\n"));
}

TEST_F(ReportSections, BattleBlocksComeFromTheirFiles) {
    // Alpha took part, so it reads the whole battle: the title, the groups and the protocol, taken
    // over from the two files.
    const std::string battles = Sec(&TurnReportWriter::WriteRaceBattles, 0);
    EXPECT_TRUE(battles.starts_with("\n\n\t\tBattle at (#3) Bellatrix\n\n\t\tAlpha Groups\n")) << battles;
    EXPECT_TRUE(battles.ends_with(
        "\t\tBattle Protocol\n\nAlpha Scout fires on Beta Fighter : Shields\n"
        "Beta Fighter fires on Alpha Scout : Destroyed\nBeta Fighter fires on Alpha Scout : Destroyed\n"));
    EXPECT_EQ(Sec(&TurnReportWriter::WriteRaceBattles, 2), "") << "Gamma was not there";
    // The fixture has this one battle, so the game master's section holds the same bytes as
    // Alpha's.
    EXPECT_EQ(Gm(&TurnReportWriter::WriteGmBattles), battles);

    // A missing file shortens the section and does not make it fail. Without the protocol the text
    // ends after the table of groups; without the header as well, nothing is written.
    std::filesystem::remove(m_folder / BattleProtocolFileName(4, 3, 1));
    const std::string headerOnly = Sec(&TurnReportWriter::WriteRaceBattles, 0);
    EXPECT_TRUE(headerOnly.ends_with("In_Battle\n")) << headerOnly;
    std::filesystem::remove(m_folder / BattleHeaderFileName(4, 3, 1));
    EXPECT_EQ(Sec(&TurnReportWriter::WriteRaceBattles, 0), "");
    std::ostringstream nothing;
    EXPECT_FALSE(CopyGzToStream(nullptr, nothing));
    // The first number is padded to three digits, the second to four, and the third is added as it
    // is: 007, 0012 and 2 give 00700122. Larger numbers are not cut, as the next name shows.
    EXPECT_EQ(BattleHeaderFileName(7, 12, 2), "00700122.bth");
    EXPECT_EQ(BattleProtocolFileName(1234, 56789, 1), "1234567891.btp");
}

// The battle texts the turn's battles keep give the reports the bytes the
// files give, line reading included: a header line longer than a file line
// read (4,095 characters) continues as the next one, and a zero byte ends
// what a line shows.
TEST_F(ReportSections, KeptBattleTextsGiveTheBytesOfTheFiles) {
    const std::string header = BattleHeaderFileName(4, 3, 1), protocol = BattleProtocolFileName(4, 3, 1);
    // Reads a fixture file through the same function that the reports use and returns its text.
    auto unpack = [&](const std::string& name) {
        std::ostringstream text;
        gzFile file = gzopen((m_folder / name).c_str(), "rb");
        EXPECT_TRUE(CopyGzToStream(file, text));
        gzclose(file);
        return text.str();
    };
    const std::string fixtureHeader = unpack(header), fixtureProtocol = unpack(protocol);
    // Longer than the 4,095 characters of one read, so a line made of it arrives in two pieces.
    const std::string longName(5000, 'x');
    // The case with the zero byte states its length of 30, because a string made from the bare
    // literal would end at that byte.
    const struct {
        const char* name;
        std::string header;
    } cases[] = {
        {"the fixture's battle", fixtureHeader},
        {"a title line longer than a line read", "\n\t\tBattle at (#3) " + longName + "\n" + fixtureHeader.substr(1)},
        {"a first line longer than a line read", longName + "\n\t\tBattle at (#3) B\n\ttail\n"},
        {"a zero byte in the first line", std::string("ab\0cd\n\t\tBattle at (#3) B\nrest\n", 30)},
        {"no line feed at all", "\n\t\tBattle at"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what the previous case kept; otherwise the first pass would take the old text
        // instead of the file written here.
        G().BattleFileTexts.Clear();
        gzFile file = gzopen((m_folder / header).c_str(), "wb");
        ASSERT_EQ(gzwrite(file, c.header.data(), unsigned(c.header.size())), int(c.header.size()));
        gzclose(file);
        const std::string fromFiles = Sec(&TurnReportWriter::WriteRaceBattles, 0);
        // Two empty sections would be equal as well, so this makes sure that the comparison has
        // something to compare.
        EXPECT_TRUE(Has(fromFiles, "Battle Protocol")) << fromFiles;

        // Texts are kept under the bare file name, without the folder.
        G().BattleFileTexts.Keep(header, std::make_shared<const BattleText>(c.header));
        G().BattleFileTexts.Keep(protocol, std::make_shared<const BattleText>(fixtureProtocol));
        // With the header file moved away, an equal result can come only from the kept text. Both
        // readers are checked, as each has a section of its own.
        std::filesystem::rename(m_folder / header, m_folder / "away.bth");
        EXPECT_EQ(Sec(&TurnReportWriter::WriteRaceBattles, 0), fromFiles);
        EXPECT_EQ(Gm(&TurnReportWriter::WriteGmBattles), fromFiles);
        // Put back, because the part after the loop and the folder's other users expect the name
        // to exist.
        std::filesystem::rename(m_folder / "away.bth", m_folder / header);
    }
    // A text kept for one file only: the other is read.
    G().BattleFileTexts.Clear();
    // Header and protocol are looked up separately: the kept header is joined by the protocol read
    // from its file.
    G().BattleFileTexts.Keep(header, std::make_shared<const BattleText>(fixtureHeader));
    EXPECT_TRUE(Has(Sec(&TurnReportWriter::WriteRaceBattles, 0), "Beta Fighter fires on Alpha Scout"));
}

TEST_F(ReportSections, BombingsOfPlanetsOutOfSightStayHidden) {
    const std::string alpha = Sec(&TurnReportWriter::WriteRaceBombings, 0);
    EXPECT_TRUE(Has(alpha, "Bellatrix")) << alpha;
    EXPECT_FALSE(Has(alpha, "Gammahome")) << "Beta's bombing of Gamma, out of Alpha's sight";
    // Gamma, whose planet was hit, reads about the same bombing that is kept from Alpha.
    EXPECT_TRUE(Has(Sec(&TurnReportWriter::WriteRaceBombings, 2), "Gammahome"));
    // The game master sees it with both races, the planet's number and what it was building.
    const std::string gm = Gm(&TurnReportWriter::WriteGmBombings);
    EXPECT_TRUE(Has(gm, "\nBeta   Gamma  4  Gammahome  540    0  Lancer    0.00  0.00  0.00  99.00  Wiped  \n")) << gm;
}

TEST_F(ReportSections, BroadcastNotices) {
    struct Case {
        const char* what;
        int favourable, unfavourable;
        std::vector<int> sleep;
        bool message, explosions;
        const char* expected;
    };
    // Idle time counts up to ten: the races at 7, 9 and 8 will quit after 3, 1 and 2 turns. The
    // first case stays silent although Gamma stands at 8, because it is out of the game there. In
    // the last case several notices share one title.
    const Case cases[] = {
        {"calm and quiet", 6, 14, {0, 0, 8}, false, false, ""},
        {"times deformation",
         6,
         9,
         {0, 0, 0},
         false,
         false,
         "\n\t\tBroadcast Message\n\n\t=== Unstable Universe Alert! ===\n\nTimes deformation is happened!\n\n"},
        {"nobody favoured",
         2,
         14,
         {0, 0, 0},
         false,
         false,
         "\n\t\tBroadcast Message\n\n\t=== Unstable Universe Alert! ===\n\nThe follow races have a \"Good quality of "
         "ships\":\n\n\t"
         "\nand the follow races have a \"\":\n\n\tAlpha\n\tBeta\n\tGamma\n\t\n"},
        {"idle races",
         6,
         14,
         {7, 9, 8},
         false,
         false,
         "\n\t\tBroadcast Message\n\n\t\t=== ATTENTION! ===\nRace Alpha will quit after 3 turn(s)\n"
         "Race Beta will quit after 1 turn(s)\n"},
        {"everything once under one heading",
         6,
         9,
         {0, 8, 0},
         true,
         true,
         "\n\t\tBroadcast Message\n\n\t=== Unstable Universe Alert! ===\n\nTimes deformation is happened!\n\n"
         "\t\t=== ATTENTION! ===\nRace Beta will quit after 2 turn(s)\n\t\t-- *** --\n\nThe ancient gates open.\n"
         "The bomb of race \"Gamma\" has been exploded on the planet #5, 3.00 mass lost.\n"
         "The planet #3 has been damaged by explosion in 12.50 range. Damage level is 58.33%, 0.00 mass lost.\n"},
    };
    for (const Case& c : cases) {
        Build("bv");
        G().FavourableEvent = c.favourable;
        G().UnfavourableEvent = c.unfavourable;
        for (int i = 0; i < 3; ++i) {
            R(i).sleepTime = c.sleep[i];
            // No race is marked as favoured, which is why the case "nobody favoured" has an empty
            // first list and the three names in the second.
            R(i).favoured = false;
        }
        R(2).isOut = c.sleep[2] == 8;  // an idle race out of the game gets no notice
        // The fixture brings a scenario message and explosions of its own, so each case removes
        // what it does not expect.
        if (!c.message) G().ScenarioMessages.clear();
        if (!c.explosions) G().Explosions.clear();
        EXPECT_EQ(Sec(&TurnReportWriter::WriteUnstableUniverseAlert, 0), c.expected) << c.what;
    }
}

TEST_F(ReportSections, ExplosionsReachEveryRace) {
    for (int reader = 0; reader < 3; ++reader) {
        const std::string text = Sec(&TurnReportWriter::WriteRaceExplosions, reader);
        // The same six line feeds for each of the three races: the notices do not depend on what
        // the reader sees.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;
    }
    // The flag changes the wording from "damaged" to "wiped"; the figures stay the same.
    G().Explosions[1].destroyed = true;
    std::ostringstream notice;
    WriteExplosionNotice(G().Explosions[1], R(0), notice);
    EXPECT_EQ(notice.str(),
              "The planet #3 has been wiped by explosion in 12.50 range. Damage level is 58.33%, 0.00 mass lost.\n");
}

TEST_F(ReportSections, RoutesOfTheReader) {
    EXPECT_EQ(Sec(&TurnReportWriter::WriteRaceRoutes, 2), "") << "no routes, no table";
    G().Planets[0].ClearRoutes();
    G().Planets[1].ClearRoutes();
    // Kind 3 is the last of the four columns $, M, C and E. The goal appears as #6 for want of
    // sight.
    G().Planets[0].SetRoute(3, 6);  // empty ships only, to a planet Alpha does not see
    EXPECT_EQ(Sec(&TurnReportWriter::WriteRaceRoutes, 0),
              "\n\t\tYour Routes\n\nN           $  M  C  E \nAlphaprime  -  -  -  #6\n");
    // The game master's table gives the starting planet by number as well, where its owner reads
    // the name.
    EXPECT_EQ(Gm(&TurnReportWriter::WriteGmRoutes), "\n\t\tAlpha Routes\n\nN   $  M  C  E \n#0  -  -  -  #6\n");
}

TEST_F(ReportSections, ScenarioStateTables) {
    // Not due this turn: the tables stay empty and print nothing.
    G().Actions[0].Ranges = {{1, 2}};
    G().PreActions[0].Ranges = {{1, 2}};
    G().Conditions[0].Ranges = {{1, 2}};
    const std::string text = Sec(&TurnReportWriter::WriteRaceExtras, 0);
    EXPECT_FALSE(Has(text, "Hyperchannels") || Has(text, "Fields") || Has(text, "Unreachable")) << text;
    // A one-sided vote puts only the reader into "Role state"; no role text, no table.
    R(1).voteFor = 1;
    // This text was written before the change, when the vote was mutual, and therefore still has
    // Beta's row.
    EXPECT_TRUE(Has(text, "Beta   Trader  -1  0"));
    // The blank line directly after Alpha's row shows that the table ends there and Beta is gone.
    EXPECT_TRUE(Has(Sec(&TurnReportWriter::WriteRaceExtras, 0), "\nAlpha  Pirate  3  2\n\n"));
    // Clearing the reader's own role text is enough to drop the table, whatever the others have.
    R(0).roleMode.clear();
    EXPECT_FALSE(Has(Sec(&TurnReportWriter::WriteRaceExtras, 0), "Role state"));
    // No scenario, no heroes: nothing at all.
    G().Actions.clear();
    G().PreActions.clear();
    G().Conditions.clear();
    for (Race& r : G().Races)
        for (Group& g : r.groups) g.isHero = 0;
    // Heroes are written by the same section as the scenario tables, so it stays empty only when
    // both are gone.
    EXPECT_EQ(Sec(&TurnReportWriter::WriteRaceExtras, 0), "");
    EXPECT_EQ(Gm(&TurnReportWriter::WriteGmExtras), "");
}

TEST_F(ReportSections, GameMasterHeroesShowEveryArtefactAndTheDead) {
    // A hero of kind 0 whose group has lost its ships. The game master reads "dead", while the
    // race report below still says "normal".
    R(1).groups[0].heroKind = 0;
    R(1).groups[0].ships = 0;
    const std::string gm = Gm(&TurnReportWriter::WriteGmExtras);
    EXPECT_TRUE(Has(gm, "\ndead      Fighter  Beta ")) << gm;
    // Two Orbs with different owners give the game master two rows. Alpha gets one, because its
    // table has one artefact row per design name.
    EXPECT_TRUE(Has(gm, "\nartefact  Orb      Beta ") && Has(gm, "\nartefact  Orb      Gamma")) << gm;
    const std::string race = Sec(&TurnReportWriter::WriteRaceExtras, 0);
    EXPECT_TRUE(Has(race, "\nnormal    Fighter  Beta ")) << race;
    EXPECT_EQ(race.find("artefact"), race.rfind("artefact")) << "one artefact row per design name";
}

TEST_F(ReportSections, PlayersTermsWritesItsTitleEvenWithoutRaces) {
    Game empty;
    std::ostringstream out;
    // The result is false for a game without races, yet the title has been written by then.
    // Sections built on tables stay empty in that case.
    EXPECT_FALSE(Writer().WritePlayersTerms(empty, out));
    EXPECT_EQ(out.str(), "\n\t\tPlayers Terms\n\n");
}

TEST_F(ReportSections, DamagedReferencesNeverBreakAReport) {
    // Numbers that point nowhere, as a damaged or hand-edited game may hold them.
    for (const char* options : {"bv", "bvH", "bvSt", "bvU"}) {
        Build(options);
        R(0).groups[0].shipType = 99;
        R(0).groups[1].destination = 999;
        // Negative and too large numbers are mixed on purpose: a check against the upper end alone
        // would let -7 through.
        R(0).groups[2].origin = -7;
        R(0).ownedPlanets.insert(555);
        R(0).voteFor = -5;
        R(0).team = 42;
        R(0).battlesRound1.insert(777);
        R(1).trust.insert(99);
        G().Planets[0].SetRoute(1, 4242);
        G().Planets[0].productionSubject.clear();
        G().Planets[3].bombings[0].attacker = 17;
        G().Planets[3].bombings[0].productionSubject.clear();
        G().Planets[5].name.clear();
        G().Explosions.emplace_back(888, 77, 0, 0, 0.5);
        G().Conditions[0].Planet = -3;
        G().Actions[0].Set1.insert(12345);
        G().Teams.emplace_back("Lonely");
        // The fixture has three races, numbered 0 to 2, so 3 lies just past the end and -1 before
        // the start.
        G().Teams.back().members = {3, -1};
        std::ostringstream race, gm;
        // Both reports must be completed, because they reach the damaged entries through different
        // sections.
        EXPECT_TRUE(Writer().WriteRaceReportText(R(0), "Z", race)) << options;
        EXPECT_TRUE(Writer().WriteGMReportText(G(), gm)) << options;
        // Every cell stays one word, so every row keeps its columns: a planet
        // without a name by its number, an empty production as "-".
        EXPECT_TRUE(Has(race.str(), "  #5  ")) << race.str();
        EXPECT_TRUE(Has(race.str(), "  -        ")) << race.str();
    }
}
