// The race database: loading, the game figures, every query and the
// criteria search, on a small database file with the cases that matter.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <ctime>

#include "racebrowser/RaceDatabase.h"

namespace {

QString DataFile(const char* name) { return QString::fromUtf8(ZELK_TEST_DATA) + u'/' + QString::fromUtf8(name); }

// Each test gets its own database, freshly loaded from races.xml. If the load fails, SetUp ends
// with a fatal failure and the test body is not run.
class RaceDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(db.Load(DataFile("races.xml"))); }
    std::vector<QString> Names(const std::vector<S_RACE>& list) {
        std::vector<QString> names;
        for (const S_RACE& r : list) names.push_back(r.name);
        return names;
    }
    CRaceDatabase db;
};

// A database file with the given text in a folder of its own.
struct CDatabaseFile {
    // The QFile closes when the constructor ends, so the whole text is on disk before a database
    // loads it. The file goes away with the folder when the object is destroyed. EXPECT is used
    // because ASSERT returns from the function, which a constructor does not allow.
    explicit CDatabaseFile(const QByteArray& text) {
        path = dir.path() + QStringLiteral("/db.xml");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(RaceDatabaseTest, LoadReadsTheDateAsLocalMidnightAndCountsEveryGame) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so this is March 15, 2004. With tm_isdst
    // at -1, mktime finds out itself whether summer time applies.
    t.tm_year = 104;
    t.tm_mon = 2;
    t.tm_mday = 15;
    t.tm_isdst = -1;
    EXPECT_EQ(db.Date(), int64_t(std::mktime(&t)));
    EXPECT_EQ(db.CountRaces(), 7);
    // "* " and "+ " are no states of their own: only an exact "+" is a win.
    const auto& counts = db.GameCounts();
    // The key is a game's name with its server, the value its wins and its races: two of the three
    // races in Duel112 won.
    EXPECT_EQ(counts.at(S_GAMES_TYPE{QStringLiteral("Duel112"), QStringLiteral("s1")}), (S_GAMES_NUM{2, 3}));
    EXPECT_EQ(counts.at(S_GAMES_TYPE{QStringLiteral("game6"), QStringLiteral("s1")}), (S_GAMES_NUM{0, 2}));
    // One game name on two servers is two games.
    EXPECT_EQ(counts.at(S_GAMES_TYPE{QStringLiteral("game17"), QStringLiteral("s2")}), (S_GAMES_NUM{0, 2}));
    EXPECT_EQ(counts.at(S_GAMES_TYPE{QStringLiteral("game17"), QStringLiteral("s1")}), (S_GAMES_NUM{0, 1}));
}

TEST(RaceDatabaseLoad, RefusedFilesLeaveNothingLoaded) {
    struct S_CASE {
        const char* what;
        QByteArray text;
    };
    // Dates must be written month/day/year, exist in the calendar and not lie before 1900. A date
    // that fails this is treated like a file that is no XML: Load returns false and the database
    // stays empty.
    const S_CASE cases[] = {
        {"date with dashes", R"(<list date="2004-03-15"><races/></list>)"},
        {"month 13", R"(<list date="13/1/2004"><races/></list>)"},
        {"31 April", R"(<list date="4/31/2004"><races/></list>)"},
        {"year before 1900", R"(<list date="1/1/1899"><races/></list>)"},
        {"not XML", "<list date="},
        {"empty file", ""},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        CDatabaseFile file(c.text);
        CRaceDatabase db;
        EXPECT_FALSE(db.Load(file.path));
        EXPECT_FALSE(db.IsLoaded());
        EXPECT_EQ(db.CountRaces(), 0);
    }
    CRaceDatabase db;
    EXPECT_FALSE(db.Load(QStringLiteral("/nonexistent/db.xml")));
}

// Both texts are well-formed XML, so this is not the refusal with false: a date that is there but
// unreadable makes Load return false, while a missing list or date attribute throws. Callers have
// to handle both.
TEST(RaceDatabaseLoad, AFileWithoutListOrDateThrowsAfterLoading) {
    for (const QByteArray& text : {QByteArray("<other/>"), QByteArray("<list><races/></list>")}) {
        CDatabaseFile file(text);
        CRaceDatabase db;
        EXPECT_THROW(db.Load(file.path), CRaceDatabaseError);
    }
}

TEST(RaceDatabaseLoad, AGameWithoutStateIsNotCountedAndItsRaceCannotBeRead) {
    // Both races are in g1, but Alpha's entry has no state. The file still loads; the fault comes
    // out only when a query reads Alpha.
    CDatabaseFile file(R"(<list date="1/2/2005"><races>
        <race id="1" name="Alpha"><game game="g1" server="s" type="t"/></race>
        <race id="2" name="Beta"><game game="g1" server="s" type="t" state="+"/></race>
        </races></list>)");
    CRaceDatabase db;
    ASSERT_TRUE(db.Load(file.path));
    // Only Beta's entry is counted: one win, one race.
    EXPECT_EQ(db.GameCounts().at(S_GAMES_TYPE{QStringLiteral("g1"), QStringLiteral("s")}), (S_GAMES_NUM{1, 1}));
    std::vector<S_RACE> list(1);
    EXPECT_THROW(db.FindById(list, 1), CRaceDatabaseError);
    // "a" is searched as a part of the name and without case, so Alpha is among the hits and its
    // incomplete game is read.
    EXPECT_THROW(db.FindByName(list, QStringLiteral("a"), false, false), CRaceDatabaseError);
    CSearchProgress progress;
    EXPECT_THROW(db.SearchByCriteria(list, S_SEARCH_CRITERIA(), progress), CRaceDatabaseError);
    EXPECT_FALSE(progress.done.IsSet()) << "a failed search delivers nothing";
    EXPECT_TRUE(db.FindById(list, 2)) << "the complete race is still found";
}

TEST(RaceDatabaseLoad, ADeclaredWindowsCodePageIsReadAsSuch) {
    // "Нептун" in Windows-1251.
    const QByteArray text =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?><list date=\"1/2/2005\"><races>"
        "<race id=\"1\" name=\"\xCD\xE5\xEF\xF2\xF3\xED\"/></races></list>";
    CDatabaseFile file(text);
    CRaceDatabase db;
    ASSERT_TRUE(db.Load(file.path));
    std::vector<S_RACE> list;
    // In the file each letter of the name is a single byte, and the bytes are not valid UTF-8, so
    // the name can come out right only if the declared code page is respected.
    EXPECT_TRUE(db.FindById(list, 1));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, QString::fromUtf8("Нептун"));
}

TEST_F(RaceDatabaseTest, NameSearchesWithAndWithoutCase) {
    struct S_CASE {
        const char* text;
        bool strict, caseSensitive;
        std::vector<QString> names;  // with the alias races that follow a found race
    };
    // Strict compares the whole name, otherwise a part is enough. "bC" with case fits only xAbCx,
    // since aBc has the letters the other way round in case. Ignoring case works for Cyrillic too,
    // and a double quote in a name is matched like any other character.
    const S_CASE cases[] = {
        {"abc", false, false, {"xAbCx", "ABC", "aBc"}},
        {"abc", true, false, {"ABC", "aBc"}},
        {"ABC", true, true, {"ABC"}},
        {"bC", false, true, {"xAbCx"}},
        {"нептун", true, false, {"Нептун"}},
        {"O\"Brien", true, true, {"O\"Brien"}},
        {"zz", false, false, {}},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<S_RACE> list;
        // The result is true only if exactly one race was found; no hit and several hits both give
        // false.
        const bool single = db.FindByName(list, QString::fromUtf8(c.text), c.strict, c.caseSensitive);
        std::vector<QString> want;
        for (const QString& n : c.names) want.push_back(n);
        EXPECT_EQ(Names(list), want);
        EXPECT_EQ(single, c.names.size() == 1);
    }
}

TEST_F(RaceDatabaseTest, ARaceFoundIsFollowedByItsAliasesOnly) {
    std::vector<S_RACE> list;
    // The list holds the race itself and, right after it, its aliases marked as such. They come
    // along whatever their names, so xAbCx appears in a strict search for "Nemo".
    EXPECT_TRUE(db.FindByName(list, QStringLiteral("Nemo"), true, true)) << "aliases do not count against single";
    ASSERT_EQ(Names(list), (std::vector<QString>{"Nemo", "Neon", "xAbCx"}));
    EXPECT_FALSE(list[0].isAlias);
    EXPECT_TRUE(list[1].isAlias);
    EXPECT_TRUE(list[2].isAlias);
    EXPECT_TRUE(list[0].aliases.empty()) << "filled by the criteria search only";
    ASSERT_EQ(list[0].games.size(), 3u);
    // The counts describe the whole game, not this race's part in it: three races took part and
    // two won.
    EXPECT_EQ(list[0].games[0].counts, (S_GAMES_NUM{2, 3}));
    EXPECT_EQ(list[0].games[0].state, RS_WON);
    EXPECT_EQ(list[0].games[1].state, RS_SURVIVED);
    EXPECT_EQ(list[0].games[2].state, RS_LOST);
    EXPECT_EQ(list[2].games[0].state, RS_OTHER) << "\"* \" is no known state";
    EXPECT_EQ(list[2].games[1].state, RS_SPECIAL);
    // Two races contain "Ne", so the result is not single. Neon is listed twice, once as Nemo's
    // alias and once as a hit of its own; the list is not cleared of repeats.
    EXPECT_FALSE(db.FindByName(list, QStringLiteral("Ne"), false, true));
    EXPECT_EQ(Names(list), (std::vector<QString>{"Nemo", "Neon", "xAbCx", "Neon"}));
}

TEST_F(RaceDatabaseTest, CompletionTakesTheFirstRaceInFileOrder) {
    // Both Nemo and Neon begin with "ne", and the one that comes first in the file is taken.
    EXPECT_EQ(db.CompleteName(QStringLiteral("ne")), QStringLiteral("Nemo"));
    // No race begins with "zz". The answer is then the typed text in capitals rather than an empty
    // string, so a caller cannot take a non-empty answer for a hit.
    EXPECT_EQ(db.CompleteName(QStringLiteral("zz")), QStringLiteral("ZZ"));
    EXPECT_EQ(db.CompleteName(QString::fromUtf8("неп")), QString::fromUtf8("Нептун"));
}

TEST_F(RaceDatabaseTest, FilteredLookupKeepsOnlyTheGamesThatMatch) {
    std::vector<S_RACE> list;
    S_SEARCH_CRITERIA filter;
    // The game number is looked for anywhere in a game's name, so "12" fits both Duel112 and
    // GAME12.
    filter.gameNumber = QStringLiteral("12");
    EXPECT_TRUE(db.FindByIdFiltered(list, 1, filter));
    ASSERT_EQ(list.size(), 3u);
    std::vector<QString> games;
    for (const S_RACE_STATE& g : list[0].games) games.push_back(g.game);
    EXPECT_EQ(games, (std::vector<QString>{"Duel112", "GAME12"}));
    // The number stays set, so a game must now fit both the number and the server; GAME12 drops
    // out.
    filter.server = QStringLiteral("s1");
    db.FindByIdFiltered(list, 1, filter);
    ASSERT_EQ(list[0].games.size(), 1u);
    EXPECT_EQ(list[0].games[0].game, QStringLiteral("Duel112"));
    EXPECT_TRUE(list[2].games.size() == 1) << "alias entries are filtered too";
    filter = S_SEARCH_CRITERIA();
    // No game has this type. Filtering takes games away but not the race, so the lookup still
    // gives one entry, with an empty game list.
    filter.type = QStringLiteral("none");
    db.FindByIdFiltered(list, 4, filter);
    ASSERT_EQ(list.size(), 1u) << "a race left without games stays";
    EXPECT_TRUE(list[0].games.empty());
    // An unknown id also empties the list, so results of an earlier call do not linger.
    EXPECT_FALSE(db.FindById(list, 99));
    EXPECT_TRUE(list.empty());
}

TEST_F(RaceDatabaseTest, GameRacesAndServers) {
    std::vector<S_RACE_INGAME> races;
    // The search goes by the game's name alone, so the two races of game17 on s2 and the one on s1
    // come together in one list.
    db.FindGameRaces(races, QStringLiteral("game17"));
    ASSERT_EQ(races.size(), 3u) << "both servers' game17";
    EXPECT_EQ(races[0].DisplayName(), QStringLiteral("xAbCx #"));
    EXPECT_EQ(races[1].DisplayName(), QStringLiteral("aBc *"));
    EXPECT_EQ(races[2].DisplayName(), QString::fromUtf8("Нептун -"));
    EXPECT_EQ(races[2].id, 6);
    std::vector<S_SERVER> servers;
    db.GetServers(servers);
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0].homepage, QStringLiteral("http://first.example/"));
    ASSERT_EQ(servers[0].types.size(), 2u);
    EXPECT_EQ(servers[0].types[1].name, QStringLiteral("classic"));
    EXPECT_EQ(servers[0].types[1].server, QStringLiteral("s1"));
    // A server without game types is still listed, with an empty type list.
    EXPECT_TRUE(servers[1].types.empty());
}

TEST(RaceDatabaseText, IntegersAndStateCodes) {
    // Leading spaces and a sign are accepted, and reading stops at the first character that is no
    // digit. Without any digit the value is 0, and a number too large for long is held at the
    // greatest long.
    EXPECT_EQ(CRaceDatabase::ReadInteger(QStringLiteral("  -12x")), -12);
    EXPECT_EQ(CRaceDatabase::ReadInteger(QStringLiteral("+7")), 7);
    EXPECT_EQ(CRaceDatabase::ReadInteger(QStringLiteral("x1")), 0);
    EXPECT_EQ(CRaceDatabase::ReadInteger(QStringLiteral("99999999999999999999999")), std::numeric_limits<long>::max());
    EXPECT_EQ(RaceStateCode(QStringLiteral("+")), RS_WON);
    // The code must match exactly; a trailing space already makes it an unknown state, which has
    // no suffix when shown.
    EXPECT_EQ(RaceStateCode(QStringLiteral("+ ")), RS_OTHER);
    EXPECT_EQ(RaceStateSuffix(RS_OTHER), QString());
    EXPECT_EQ(CRaceDatabase::LowerAlphabet().size(), 59);
    EXPECT_EQ(CRaceDatabase::UpperAlphabet().size(), 59);
    // Folding reaches the Latin letters and ё here but leaves ä as it is.
    EXPECT_EQ(CRaceDatabase::FoldUpper(QString::fromUtf8("abcёä")), QString::fromUtf8("ABCЁä"));
}

// The criteria search: names of the races returned, sorted (the result order is not defined).
class CriteriaSearchTest : public RaceDatabaseTest {
protected:
    // Returns the names sorted, for comparing, while out receives the races in the order the
    // search gave them. The progress object belongs to the fixture, so several searches in one
    // test use the same one.
    std::vector<QString> Search(const S_SEARCH_CRITERIA& criteria, std::vector<S_RACE>* out = nullptr) {
        std::vector<S_RACE> list;
        EXPECT_TRUE(db.SearchByCriteria(list, criteria, progress));
        std::vector<QString> names = Names(list);
        std::sort(names.begin(), names.end());
        if (out) *out = list;
        return names;
    }
    CSearchProgress progress;
};

TEST_F(CriteriaSearchTest, CriteriaCases) {
    struct S_CASE {
        const char* what;
        S_SEARCH_CRITERIA criteria;
        std::vector<QString> names;
    };
    // The last four arguments are wins, survivals, losses and games; -1 leaves a criterion out,
    // while 0 is a real value, as in "no win, exactly".
    auto make = [](const char* server, const char* type, const char* number, bool exact, int w, int s, int l, int g) {
        S_SEARCH_CRITERIA c;
        c.server = QString::fromUtf8(server);
        c.type = QString::fromUtf8(type);
        c.gameNumber = QString::fromUtf8(number);
        c.exact = exact;
        c.winners = w;
        c.survived = s;
        c.losers = l;
        c.games = g;
        return c;
    };
    // In the order Search sorts by, character code: capitals first, then small letters, then
    // Cyrillic.
    const QString all[] = {"ABC", "Nemo", "Neon", "O\"Brien", "aBc", "xAbCx", "Нептун"};
    // Without exact a count is a minimum, with it the very number. Wins, survivals and losses
    // include those of the aliases, while the game count takes the race's own games. A game number
    // alone does not drop a race without a matching game; asking for at least one game as well
    // does, which removes ABC and Nemo for number 7.
    const S_CASE cases[] = {
        {"no criteria: every race with a game",
         make("", "", "", false, -1, -1, -1, -1),
         {std::begin(all), std::end(all)}},
        {"server s2", make("s2", "", "", false, -1, -1, -1, -1), {"Nemo", "O\"Brien", "xAbCx", "Нептун"}},
        {"server and type", make("s1", "duel", "", false, -1, -1, -1, -1), {"Nemo", "Neon", "xAbCx"}},
        {"type", make("", "duel", "", false, -1, -1, -1, -1), {"Nemo", "Neon", "xAbCx"}},
        {"number 7 keeps races without games",
         make("", "", "7", false, -1, -1, -1, -1),
         {std::begin(all), std::end(all)}},
        {"number 7 and one game",
         make("", "", "7", false, -1, -1, -1, 1),
         {"Neon", "O\"Brien", "aBc", "xAbCx", "Нептун"}},
        {"no win, exactly", make("", "", "", true, 0, -1, -1, -1), {"ABC", "O\"Brien", "aBc", "xAbCx", "Нептун"}},
        // Nemo won once, its aliases Neon twice: three wins, but Nemo's own games are three.
        {"wins through aliases", make("", "", "", true, 3, -1, -1, -1), {"Nemo"}},
        {"games count only its own", make("", "", "", true, 3, -1, -1, 3), {"Nemo"}},
        {"at least two wins", make("", "", "", false, 2, -1, -1, -1), {"Nemo", "Neon"}},
        {"lost and survived", make("", "", "", false, -1, 1, 1, -1), {"Nemo"}},
        {"unknown server", make("none", "", "", false, -1, -1, -1, -1), {}},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Search(c.criteria), c.names);
    }
}

TEST_F(CriteriaSearchTest, GameNumberPrunesGamesAndRecordsAliasesAndMainOnce) {
    S_SEARCH_CRITERIA criteria;
    criteria.gameNumber = QStringLiteral("7");
    std::vector<S_RACE> list;
    Search(criteria, &list);
    for (const S_RACE& race : list) {
        if (race.name == QStringLiteral("aBc")) {
            // The number removes a race's other games from the result, so only game17 is left
            // here; ABC has no matching game and stays with an empty list.
            ASSERT_EQ(race.games.size(), 1u);
            EXPECT_EQ(race.games[0].game, QStringLiteral("game17"));
        }
        if (race.name == QStringLiteral("ABC")) {
            EXPECT_TRUE(race.games.empty());
        }
        if (race.name == QStringLiteral("Nemo")) {
            EXPECT_TRUE(race.aliases.empty()) << "no game of Nemo was found";
        }
        // Races in a criteria result stand for themselves; aliases appear as ids in the aliases
        // field instead of as entries after the race.
        EXPECT_FALSE(race.isAlias);
    }
    Search(S_SEARCH_CRITERIA(), &list);
    for (const S_RACE& race : list) {
        // The result has no defined order, so Nemo is looked up by name.
        if (race.name != QStringLiteral("Nemo")) continue;
        EXPECT_EQ(race.aliases, (std::vector<long>{2, 3}));
        EXPECT_TRUE(race.main);
        EXPECT_EQ(race.games.size(), 3u);
    }
}

TEST(CriteriaSearch, RacesOfOneNameMergeUnderTheFirstId) {
    // The two elements share a name but not an id, and only the second one names an alias.
    CDatabaseFile file(R"(<list date="1/2/2005"><races>
        <race id="8" name="Twin"><game game="g1" server="s" type="t" state="+"/></race>
        <race id="9" name="Twin"><game game="g2" server="s" type="t" state="+"/><alias id="42"/></race>
        </races></list>)");
    CRaceDatabase db;
    ASSERT_TRUE(db.Load(file.path));
    std::vector<S_RACE> list;
    CSearchProgress progress;
    ASSERT_TRUE(db.SearchByCriteria(list, S_SEARCH_CRITERIA(), progress));
    // One race is left, under id 8, the first one met, with g1 and g2 together. The id 9 does not
    // appear in the result.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, 8);
    EXPECT_EQ(list[0].games.size(), 2u);
    EXPECT_TRUE(list[0].aliases.empty()) << "aliases are read from the first element met only";
    // Progress counts game elements, not races: two here, although they end up in one race. Done
    // is set once the search has delivered.
    EXPECT_EQ(progress.Total(), 2);
    EXPECT_EQ(progress.Current(), 2);
    EXPECT_TRUE(progress.done.IsSet());
}

TEST_F(CriteriaSearchTest, ProgressCountsEveryGameElementAndSignalsSteps) {
    Search(S_SEARCH_CRITERIA());
    // The file's seven races have twelve game elements between them, and the search goes through
    // each of them.
    EXPECT_EQ(progress.Total(), 12);
    EXPECT_EQ(progress.Current(), 12);
    EXPECT_TRUE(progress.step.IsSet());
    EXPECT_TRUE(progress.done.IsSet());
    S_SEARCH_CRITERIA none;
    none.server = QStringLiteral("none");
    Search(none);
    // The total covers only game elements that the server criterion lets through, none in this
    // case. Both counters start again from 0, although the same progress object stood at 12 after
    // the first search.
    EXPECT_EQ(progress.Total(), 0);
    EXPECT_EQ(progress.Current(), 0) << "the next search starts its counts anew";
}

}  // namespace
