// The two panels' logic without windows: completion, the games of one race
// with the tally, the criteria from the right panel's controls, the
// remembered server and type, and the lists of races.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/Profile.h"
#include "racebrowser/LeftPanelCore.h"
#include "racebrowser/RightPanelCore.h"

namespace {

// Builds a race whose games are named g1, g2 and so on in the order of the pairs. A pair is the
// race's state and the number of races in that game, so {RS_LOST, 2} is a lost duel; the game's
// win count is fixed at 1.
S_RACE Race(const char* name, long id, std::vector<std::pair<int, int>> games, bool alias = false, bool main = false) {
    S_RACE r;
    r.name = QString::fromUtf8(name);
    r.id = id;
    r.isAlias = alias;
    r.main = main;
    int n = 0;
    for (const auto& [state, races] : games) {
        S_RACE_STATE g;
        g.game = QStringLiteral("g%1").arg(++n);
        g.state = state;
        g.counts = {1, races};
        r.games.push_back(g);
    }
    return r;
}

TEST(LeftPanelCore, CompletionOnlyExtendsATextTypedToItsEnd) {
    struct S_CASE {
        const char* typed;
        int caret;
        bool selection;
        const char* proposed;
        bool apply;
    };
    // A proposal is applied only with the caret at the end, nothing selected, and a proposal that
    // is longer than the typed text and begins with it regardless of case. So "nemo" and "nx" fail
    // because nothing is left to add, and "nex" because "Nemo" does not begin with it.
    const S_CASE cases[] = {
        {"ne", 2, false, "Nemo", true},   {"NE", 2, false, "Nemo", true},    {"ne", 1, false, "Nemo", false},
        {"ne", 2, true, "Nemo", false},   {"nemo", 4, false, "Nemo", false}, {"nx", 2, false, "NX", false},
        {"nex", 3, false, "Nemo", false},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto r =
            CLeftPanelCore::Complete(QString::fromUtf8(c.typed), c.caret, c.selection, QString::fromUtf8(c.proposed));
        EXPECT_EQ(r.apply, c.apply);
        if (r.apply) {
            // The proposal's own spelling replaces the typed one, "NE" becoming "Nemo", and the
            // selection starts right after the typed part, so that typing on overwrites the rest.
            // The byte length serves as a character count because the typed texts are ASCII.
            EXPECT_EQ(r.text, QString::fromUtf8(c.proposed));
            EXPECT_EQ(r.selectFrom, int(std::strlen(c.typed)));
        }
    }
}

TEST(LeftPanelCore, RowsOfOneRaceWithAliasesAndDuelsHidden) {
    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.path() + QStringLiteral("/px.ini"));
    CLeftPanelCore core(profile.get());
    EXPECT_TRUE(core.Strict()) << "strict by default";
    S_RACE_LIST_RESULT result;
    result.single = true;
    result.races = {Race("Nemo", 1, {{RS_WON, 5}, {RS_LOST, 2}}), Race("Neon", 2, {{RS_SURVIVED, 8}}, true)};
    std::vector<CLeftPanelCore::S_ROW> rows;
    QString name, tally;
    ASSERT_TRUE(core.Rows(result, rows, name, tally));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].image, RS_WON);
    // Images of alias entries lie 5 places after those of the same state in the race itself.
    EXPECT_EQ(rows[2].image, RS_SURVIVED + 5) << "an alias entry's image";
    EXPECT_EQ(rows[2].race, QStringLiteral("Neon"));
    EXPECT_EQ(name, QStringLiteral("Nemo"));
    EXPECT_EQ(tally, QStringLiteral("1/1/1"));
    core.SetHideDuels(true);
    ASSERT_TRUE(core.Rows(result, rows, name, tally));
    // Only Nemo's lost game has two races, so its row disappears and the last figure of the tally,
    // the losses, falls from 1 to 0.
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(tally, QStringLiteral("1/1/0"));
    // Games of two races and of one are both hidden. The call still succeeds and gives the name
    // with an empty tally, since the race was found even if no row is left.
    result.races = {Race("Duellist", 3, {{RS_WON, 2}, {RS_LOST, 1}})};
    ASSERT_TRUE(core.Rows(result, rows, name, tally));
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(name, QStringLiteral("Duellist"));
    EXPECT_EQ(tally, QStringLiteral("0/0/0"));
    // A list of several races is not for this panel, and Rows says so by returning false.
    result.single = false;
    EXPECT_FALSE(core.Rows(result, rows, name, tally));
    // A second core on the same profile shows that the switch was stored when it was set.
    CLeftPanelCore again(profile.get());
    EXPECT_TRUE(again.HideDuels()) << "kept in the profile";
}

TEST(RightPanelCore, CriteriaFromTheControls) {
    CRightPanelCore core(nullptr);
    S_SERVER first{
        QStringLiteral("s1"), QStringLiteral("First"), QString(), {{QStringLiteral("duel"), QStringLiteral("s1")}}};
    int selected = -1;
    core.SetServers({first}, selected);
    // The four counts differ, 10 to 13, so that one ending up in the wrong criterion shows.
    for (int k = 0; k < 4; ++k) core.SetCount(k, 10 + k);
    struct S_CASE {
        int mode;
        int winners, survived, losers, games;
    };
    // A criterion of -1 is not applied. In mode 0 all four edits are open, yet none of the counts
    // is passed on; in mode 2, for example, only the survived count goes through, as 11.
    for (const S_CASE& c : {S_CASE{0, -1, -1, -1, -1}, S_CASE{1, 10, -1, -1, -1}, S_CASE{2, -1, 11, -1, -1},
                            S_CASE{3, -1, -1, 12, -1}, S_CASE{4, -1, -1, -1, 13}}) {
        core.SetMode(c.mode);
        QString caption;
        const S_SEARCH_CRITERIA criteria = core.Criteria(0, 0, QString(), caption);
        EXPECT_EQ(criteria.winners, c.winners);
        EXPECT_EQ(criteria.survived, c.survived);
        EXPECT_EQ(criteria.losers, c.losers);
        EXPECT_EQ(criteria.games, c.games);
        EXPECT_EQ(caption, QStringLiteral("< all >"));
        for (int k = 0; k < 4; ++k) EXPECT_EQ(core.CountEnabled(k), c.mode == 0 || c.mode == k + 1);
    }
    core.SetGameNumber(QStringLiteral("7"));
    QString caption;
    // Entry 0 is "< all >", so entry 1 is the first real server and the first real type.
    S_SEARCH_CRITERIA criteria = core.Criteria(1, 1, QStringLiteral("duel"), caption);
    EXPECT_EQ(criteria.server, QStringLiteral("s1")) << "the server's id, not its name";
    EXPECT_EQ(criteria.type, QStringLiteral("duel"));
    EXPECT_EQ(criteria.gameNumber, QStringLiteral("7"));
    EXPECT_EQ(caption, QStringLiteral("duel"));
    // With all games on, the criteria carry no game number although one was set before.
    core.SetAllGames(true);
    EXPECT_TRUE(core.Criteria(1, 1, QStringLiteral("duel"), caption).gameNumber.isEmpty());
}

TEST(RightPanelCore, RememberedServerAndTypeFallBackWhenNoLongerListed) {
    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.path() + QStringLiteral("/px.ini"));
    const S_SERVER a{QStringLiteral("a"),
                     QStringLiteral("Alpha"),
                     QString(),
                     {{QStringLiteral("duel"), QStringLiteral("a")}, {QStringLiteral("team"), QStringLiteral("a")}}};
    const S_SERVER b{QStringLiteral("b"),
                     QStringLiteral("Beta"),
                     QString(),
                     {{QStringLiteral("team"), QStringLiteral("b")}, {QStringLiteral("solo"), QStringLiteral("b")}}};
    {
        CRightPanelCore core(profile.get());
        int selected = -1;
        EXPECT_EQ(core.SetServers({a, b}, selected), (QStringList{"< all >", "Alpha", "Beta"}));
        EXPECT_EQ(selected, 0);
        // Types are gathered server by server, and a repeated name is dropped: Alpha gives duel
        // and team, then Beta adds only solo. For Beta alone, team is listed again.
        EXPECT_EQ(core.Types(0, selected), (QStringList{"< all >", "duel", "team", "solo"}));
        EXPECT_EQ(core.Types(2, selected), (QStringList{"< all >", "team", "solo"}));
        core.ChooseServer(2);
        core.ChooseType(2, QStringLiteral("solo"));
    }
    // A new core knows the choices only from the profile. Beta is entry 2 among the servers, and
    // solo is entry 2 among Beta's types.
    CRightPanelCore core(profile.get());
    int selected = -1;
    core.SetServers({a, b}, selected);
    EXPECT_EQ(selected, 2);
    core.Types(2, selected);
    EXPECT_EQ(selected, 2);
    // A database without Beta: both fall back to "< all >" and are forgotten.
    core.SetServers({a}, selected);
    EXPECT_EQ(selected, 0);
    core.Types(0, selected);
    EXPECT_EQ(selected, 0);
    // Falling back also empties the stored entries, so the old choice does not return by itself
    // when a later database lists Beta again.
    EXPECT_TRUE(profile->GetString(CRightPanelCore::Section(), QStringLiteral("LastServer")).isEmpty());
    EXPECT_TRUE(profile->GetString(CRightPanelCore::Section(), QStringLiteral("LastType")).isEmpty());
}

TEST(RightPanelCore, ListsOfRacesByMainEntryModeAndName) {
    CRightPanelCore core(nullptr);
    S_RACE_LIST_RESULT result;
    result.fromCriteria = true;
    // "Alpha" is not marked as a main entry, so two of the three races remain.
    result.races = {Race("zeta", 1, {}, false, true), Race("Alpha", 2, {}, false, false),
                    Race("beta", 3, {}, false, true)};
    std::vector<CRightPanelCore::S_ROW> rows;
    ASSERT_TRUE(core.RaceRows(result, rows));
    ASSERT_EQ(rows.size(), 2u) << "a criteria search lists main entries only";
    EXPECT_EQ(rows[0].text, QStringLiteral("zeta")) << "unsorted: as they came";
    core.SetSortByName(true);
    core.RaceRows(result, rows);
    EXPECT_EQ(rows[0].text, QStringLiteral("beta"));
    EXPECT_TRUE(core.ListFromSearch());
    result.single = true;
    EXPECT_FALSE(core.RaceRows(result, rows)) << "one race is the left panel's";

    S_GAME_RACES_RESULT game;
    game.game = QStringLiteral("g1");
    // Each id is the list's size before the race is added, 0, 1 and 2, so every race has its own;
    // sorting finds the names by these ids.
    for (const auto& [name, state] : {std::pair{"Bob", int(RS_WON)}, {"al", int(RS_LOST)}, {"Cy", int(RS_WON)}}) {
        S_RACE_INGAME r;
        r.name = QString::fromUtf8(name);
        r.state = state;
        r.id = long(game.races.size());
        game.races.push_back(r);
    }
    core.SetMode(CRightPanelCore::kWinners);
    std::vector<CRightPanelCore::S_ROW> winners = core.GameRows(game);
    ASSERT_EQ(winners.size(), 2u);
    EXPECT_EQ(winners[0].text, QStringLiteral("Bob +"));
    // Showing a game's races replaces the search list, so the flag set by RaceRows is cleared.
    EXPECT_FALSE(core.ListFromSearch());
    core.SetMode(CRightPanelCore::kAll);
    // Sorting by name is still on from above. By character code "al" would come last, after the
    // capitals; without case it comes before "Bob".
    std::vector<CRightPanelCore::S_ROW> all = core.GameRows(game);
    EXPECT_EQ(all[0].text, QStringLiteral("al -")) << "sorted by plain name without case";
}

}  // namespace
