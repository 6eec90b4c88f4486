/*
 * Feeds text requests to the game creator and checks the games, folders, mails and log lines that
 * follow. Blocks and Body build the common tail of a request, a test puts the keyword and the
 * lines special to that kind in front, and Create stores the text and returns the id of the new
 * game. An id of 0 means that no game was made. The last test sends a request through the command
 * line harness instead, on the same root folder.
 */
#include <sstream>

#include "server/manager/tests/ManagerFixture.h"
#include "server/manager/tools/HarnessApp.h"

using namespace VORLAX_KERNEL;
using namespace managertest;
namespace fs = std::filesystem;

namespace {

// Writes seven lines for each race, starting with a number, a name and a password. Without
// checkNumbers the leading numbers run down from 9, so three races get 9, 8 and 7 instead of 1, 2
// and 3. Names have a capital here, while the tests look them up in lower case.
std::string Blocks(int count, bool checkNumbers = true) {
    std::string text;
    for (int b = 1; b <= count; ++b)
        text += std::to_string(checkNumbers ? b : 10 - b) + "\nRace" + std::to_string(b) + "\nPw" + std::to_string(b) +
                "\nr" + std::to_string(b) + "@example.org\nKOI8\nZIP\n-\n";
    return text;
}

// The lines are read by position: races, size, planets, options, a dash, then the blocks. Empty
// options still need their blank line, or everything after it would move up.
std::string Body(int races, int planets = 40, const std::string& options = "") {
    return std::to_string(races) + "\n300\n" + std::to_string(planets) + "\n" + options + "\n-\n" + Blocks(races);
}

class Requests : public ManagerFixture {
protected:
    int32_t Create(const std::string& text, const std::string& map = "") {
        // The counter gives each request its own file, so several can be made in one test. The map
        // file keeps one name and is overwritten; without a map the path stays empty.
        const fs::path file = m_tmp.Path() / ("req" + std::to_string(m_requests++) + ".txt");
        WriteFile(file, text);
        std::string mapPath;
        if (!map.empty()) {
            mapPath = (m_tmp.Path() / "map.txt").string();
            WriteFile(mapPath, map);
        }
        return m_manager->Creator().CreateGameFromFiles(file.string(), mapPath);
    }
    int m_requests = 0;
};

TEST_F(Requests, EveryKindOfRequestMakesItsGame) {
    const int32_t plain = Create("#NEWGAME extra words\n  Plain One  \n" + Body(3));
    EXPECT_EQ(plain, 0);  // a name with a blank inside is no game's name
    // The blanks around the name are dropped and it is stored in lower case.
    const int32_t regular = Create("#newgame\n  Regular  \n" + Body(3));
    ASSERT_NE(regular, 0) << Log();
    EXPECT_EQ(m_manager->Queries().GetGameName(regular), "regular");
    EXPECT_TRUE(m_manager->Table().IsRegularGame(regular));
    for (int r = 0; r < 3; ++r) {
        EXPECT_TRUE(fs::exists(RaceFolder("regular", r))) << r;
        EXPECT_EQ(MailsAbout("{regular} Turn 0 report for").size(), 3u);
    }
    EXPECT_EQ(MailsAbout("Welcome to new regular game!!!").size(), 3u);
    EXPECT_EQ(MailsAbout("{regular} Games start notification.").size(), 1u);

    const int32_t charter = Create("#charter-party\ncharter\ngm@charter.org\nsecret word\n" + Body(2));
    ASSERT_NE(charter, 0) << Log();
    EXPECT_TRUE(m_manager->Table().IsCharterGame(charter));
    EXPECT_TRUE(m_manager->Queries().GMAuthenticate(charter, "secret word"));

    const int32_t enmity = Create("#randomenmity\nenmity\n" + Body(4));
    ASSERT_NE(enmity, 0);
    WithGame(enmity, [](Game& g) {
        for (const Race& r : g.Races) {
            EXPECT_LE(r.hatred.size(), 4u);
            // Enmity is mutual: whoever a race hates must hate it back.
            for (int32_t e : r.hatred) EXPECT_TRUE(g.Races[e].hatred.count(r.number));
        }
    });

    const int32_t team = Create("#teamgame\nteams\n2\nred race1 race3\nblue race2 race4\n" + Body(4, 60, "t"));
    ASSERT_NE(team, 0) << Log();
    WithGame(team, [](Game& g) {
        EXPECT_EQ(g.GetTeamCount(), 2);
        EXPECT_EQ(g.Races[g.FindRaceId("race3")].team, 0);
    });

    // The first name on a line is the captain. The unknown ghost is passed over and race1 leads
    // itself and race2; the line of the unknown captain has no effect, so race3 leads no one.
    const int32_t captains = Create("#captains\ncaptains\n2\nrace1 race2 ghost\nnobody race3\n" + Body(3));
    ASSERT_NE(captains, 0);
    WithGame(captains, [](Game& g) {
        const Race& one = g.Races[g.FindRaceId("race1")];
        EXPECT_EQ(one.captainOf, (std::set<int32_t>{one.number, g.FindRaceId("race2")}));
        EXPECT_TRUE(g.Races[g.FindRaceId("race3")].captainOf.empty());
    });

    // This kind has no size, planet or options lines. The blocks are numbered 9, 8 and 7, yet the
    // races must end up with the description ids 1 to 3.
    const int32_t anonymizer = Create("#anonymizer\nmasks\ngm@masks.org\nmaskpw\n3\n-\n" + Blocks(3, false));
    ASSERT_NE(anonymizer, 0) << Log();
    WithGame(anonymizer, [](Game& g) {
        EXPECT_TRUE(g.Anonymizer);
        EXPECT_EQ(g.GetRaceCount(), 3);
        EXPECT_EQ(g.GetPlanetCount(), 0);
        std::set<int32_t> ids;
        for (const Race& r : g.Races) ids.insert(r.descriptionId);
        EXPECT_EQ(ids, (std::set<int32_t>{1, 2, 3}));
    });
    EXPECT_TRUE(MailsAbout("{masks} Turn 0 report").empty());
    EXPECT_EQ(MailsAbout("Welcome to new masks game!!!").size(), 3u);
    EXPECT_TRUE(fs::exists(RaceFolder("masks", 2)));
}

TEST_F(Requests, RequestsThatCannotMakeAGameMakeNothing) {
    ASSERT_NE(Create("#newgame\ntaken\n" + Body(2)), 0);
    // Names are compared without regard to case, so this is the game made above.
    EXPECT_EQ(Create("#newgame\nTAKEN\n" + Body(2)), 0);
    // The keyword must match as a whole, not just by its beginning.
    EXPECT_EQ(Create("#newgamex\nother\n" + Body(2)), 0);
    EXPECT_FALSE(fs::exists(GameFolder("other")));
    EXPECT_EQ(Create("#newgame\n../evil\n" + Body(2)), 0);
    EXPECT_EQ(Create("#teamgame\nbadcount\nmany\n" + Body(2)), 0);
    EXPECT_EQ(Create("#teamgame\ndouble\n2\nred race1 race2\nblue race2\n" + Body(2, 40, "t")), 0);
    // Three races are announced but two blocks follow.
    EXPECT_EQ(Create("#anonymizer\nnoone\ngm\npw\n3\n-\n" + Blocks(2)), 0);
    EXPECT_TRUE(Logged("noone: [Tue Mar  5 10:00:00 2024] Invalid MKG-file.\n"));
    EXPECT_EQ(m_manager->Creator().CreateGameFromFiles((m_tmp.Path() / "missing").string(), ""), 0);
}

TEST_F(Requests, TheHarnessCreatesGamesFromRequestFiles) {
    WriteFile(m_tmp.Path() / "request.txt", "#newgame\nharnessed\n" + Body(2));
    std::ostringstream out, err;
    const int status =
        HarnessApp().Run({"--root", Root().string(), "--now", "1709632800", "--log", (m_tmp.Path() / "log").string(),
                          "create", (m_tmp.Path() / "request.txt").string()},
                         out, err);
    EXPECT_EQ(status, 0) << out.str() << ReadFile(m_tmp.Path() / "log");
    // The size of 300 and the 40 planets are those Body writes by default.
    EXPECT_EQ(out.str().rfind("harnessed 1\nharnessed?size=300&turn=0&planets=40&races=2&", 0), 0u) << out.str();
    // Races are placed in a drawn order: the letter is in whichever folder race1 got.
    EXPECT_TRUE(fs::exists(RaceFolder("harnessed", 0) / "race1.inv") ||
                fs::exists(RaceFolder("harnessed", 1) / "race1.inv"));
    EXPECT_TRUE(fs::exists(GameFolder("harnessed") / "statistics" / "harnessed.stn"));
}

}  // namespace
