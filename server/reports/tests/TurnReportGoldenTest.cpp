// Whole reports of the fixture game against stored texts. The stored texts
// were checked line by line against the report layout; ZELK_UPDATE_GOLDEN=1
// rewrites them after an intended change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "server/reports/TurnReportWriter.h"
#include "server/reports/tests/RandomReportGame.h"
#include "server/reports/tests/ReportFixture.h"

using namespace VORLAX_KERNEL;

namespace {

// 2026-12-13 10:20:30 UTC, printed in UTC.
constexpr std::time_t kReportTime = 1797157230;

// Gives each test its own folder, a fixed clock and zone, and a log kept in memory. A report
// prints the time and reads battle files, so without these its text would depend on the machine
// and the moment.
class GoldenReports : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the changed TZ.
        tzset();
        m_folder = std::filesystem::temp_directory_path() /
                   ("golden_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                    std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // The hooks hold a pointer to the fixture, so a writer must not outlive the test. The data
    // folder is the one the game builders receive.
    TurnReportWriter Writer() {
        ReportWriterHooks hooks;
        hooks.clock = [] { return kReportTime; };
        hooks.dataFolder = [this](const Game&) { return m_folder; };
        // Entries are added one after another, each as the game's name, a colon and the text.
        hooks.log = [this](const std::string& game, const std::string& text) { m_log += game + ": " + text; };
        return TurnReportWriter(hooks);
    }

    static void Compare(const std::string& text, const std::string& file) {
        const std::string path = std::string(ZELK_TEST_DATA) + "/" + file;
        // In update mode the text becomes the stored file and nothing is compared. Binary mode
        // keeps line ends as they are, here and when reading.
        if (std::getenv("ZELK_UPDATE_GOLDEN")) {
            std::ofstream(path, std::ios::binary) << text;
            return;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        // The extra parentheses keep this from being parsed as the declaration of a function.
        const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, expected) << file;
    }

    std::filesystem::path m_folder;
    std::string m_log;
};

}  // namespace

TEST_F(GoldenReports, RaceReportsInEveryVisibilityMode) {
    struct Case {
        const char* options;
        int race;
        const char* file;
    };
    const Case cases[] = {
        {"bv", 0, "orion_alpha_t5.rep"},
        {"bvt", 1, "orion_beta_team_t5.rep"},
        {"bvH", 0, "orion_alpha_blind_t5.rep"},
        {"bvS", 0, "orion_alpha_superblind_t5.rep"},
    };
    for (const Case& c : cases) {
        // A new game per case, because writing a report can change the game: it may mark a race as
        // out.
        Game game;
        reporttest::BuildReportGame(game, c.options, m_folder);
        // Membership is recorded twice, in the team's member list and in the race's team index,
        // and the two must agree. The letter t switches team mode on.
        if (std::string(c.options).find('t') != std::string::npos) {
            game.Teams.emplace_back("Blue");
            game.Teams.back().members = {0, 1};
            game.Teams.emplace_back("Red");
            game.Teams.back().members = {2};
            game.Races[0].team = 0;
            game.Races[1].team = 0;
            game.Races[2].team = 1;
        }
        std::ostringstream out;
        ASSERT_TRUE(Writer().WriteRaceReportText(game.Races[c.race], "Z", out)) << c.file;
        Compare(out.str(), c.file);
    }
    // A search, as the log holds the lines of four reports by now. The test below writes one
    // report and compares the whole log.
    EXPECT_NE(m_log.find("Orion: Generate report for Alpha.\n"), std::string::npos) << m_log;
}

TEST_F(GoldenReports, GameMasterReport) {
    Game game;
    reporttest::BuildReportGame(game, "bv", m_folder);
    std::ostringstream out;
    ASSERT_TRUE(Writer().WriteGMReportText(game, out));
    Compare(out.str(), "orion_gm_t5.rep");
    EXPECT_EQ(m_log, "Orion: Generate GMs report for \"Orion\" game.\n");
}

// A six-race game in team mode, then finished with roles: every race's report,
// the game master's and the statistics status table, byte for byte.
TEST_F(GoldenReports, SixRaceGameEveryReaderAndTheStatistics) {
    for (const bool finished : {false, true}) {
        Game game;
        reporttest::RandomGameShape shape;
        shape.races = 6;
        shape.planets = 40;
        shape.groupsPerRace = 8;
        shape.battles = 3;
        shape.options = "bvt";
        // Fixed arguments, because the stored text can match only if the random game is the same
        // in each run.
        reporttest::BuildRandomGame(game, 11, shape, m_folder);
        game.Teams.emplace_back("Blue");
        game.Teams.back().members = {0, 2, 4};
        game.Teams.emplace_back("Red");
        game.Teams.back().members = {1, 3, 5};
        // Even numbers go to team 0 and odd ones to team 1, matching the member lists above.
        for (Race& r : game.Races) r.team = r.number % 2;
        // Race 5 gets no report of its own in the loop below, but it stays in the game that the
        // game master's report and the statistics are written from.
        game.Races[5].isOut = true;
        if (finished) {
            game.Completed = true;
            // Indexed by race number, so the list needs as many entries as shape.races.
            const char* const roles[] = {"Emperor", "Lost", "Ally", "Opposition", "Majority", "Lost"};
            for (Race& r : game.Races) r.role = roles[r.number];
        }
        // One stream collects five race reports, the game master's report and the statistics, so
        // one stored file covers them in this order.
        std::ostringstream out;
        for (Race& r : game.Races) {
            if (r.isOut) continue;
            ASSERT_TRUE(Writer().WriteRaceReportText(r, "Z", out)) << r.name;
        }
        ASSERT_TRUE(Writer().WriteGMReportText(game, out));
        ASSERT_TRUE(WriteStatisticsStatus(game, out));
        Compare(out.str(), finished ? "random6_finished_t5.rep" : "random6_team_t5.rep");
    }
}
