/*
 * Imports a sample report into a fresh test game and checks the records that come out, from the
 * header through teams, races, planets and groups to battles and heroes. The first group of tests
 * runs on one import of the whole sample, done once with CR LF and once with LF line ends. Later
 * tests either edit the sample's text before a whole import or feed single sections into a
 * database that already holds it. Order matters in those: planets must be stored before a battle
 * can name them, and the battle must be read before a groups table can use that name. Several
 * tests also compare the database's quick lookups with a fresh search, and others check that
 * refused reports leave nothing behind.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <functional>

#include "client/foundation/Log.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/Text.h"
#include "client/foundation/TextScan.h"
#include "client/turndata/report/ReportParser.h"
#include "client/turndata/report/ReportSections.h"
#include "client/turndata/report/tests/ReportTestSupport.h"
#include "platform/CodePage.h"

namespace {

// Turns UTF-16 text into UTF-8, so that a failed check prints a readable name.
std::string U8(const std::u16string& s) { return QString::fromStdU16String(s).toStdString(); }

// Every table test runs on the sample as written (CR LF) and with LF line ends.
class ReportImport : public ::testing::TestWithParam<bool> {
protected:
    // The parameter picks the line ends: true strips the sample to LF, false leaves CR LF. The log
    // is cleared just before the import, so the test that counts skipped rows sees only this
    // one's.
    void SetUp() override {
        text = GetParam() ? ToLf(ReadReportFixture()) : ReadReportFixture();
        ASSERT_FALSE(text.empty());
        ClearRecentLog();
        ASSERT_TRUE(ImportReport(game.DB(), text));
    }
    std::string text;
    CTestGame game;
};

TEST_P(ReportImport, HeaderHoldsTheTitleDateVersionsAndMapFigures) {
    const S_GAMEDBHEADER h = game.Header();
    // The length is given because the signature is compared as four bytes, with no reliance on a
    // terminator after them.
    EXPECT_EQ(std::string(h.signature, 4), "BDKZ");
    EXPECT_EQ(+h.turn, 12);
    EXPECT_EQ(game.Text(h.gameName), u"Galaxy7");
    EXPECT_EQ(+h.reportKind, 0);
    EXPECT_EQ(+h.reportTime, QDateTime(QDate(2026, 12, 13), QTime(10, 20, 30)).toSecsSinceEpoch());
    EXPECT_FLOAT_EQ(h.version1, 2.51f);
    EXPECT_FLOAT_EQ(h.version2, 7.5f);
    EXPECT_FLOAT_EQ(h.mapSize, 200.f);
    EXPECT_EQ(+h.planets, 12);
    EXPECT_EQ(+h.players, 4);
    EXPECT_FLOAT_EQ(h.totalVotes, 45.f) << "map figures and votes survive the header, which is parsed first";
}

TEST_P(ReportImport, BroadcastIsReadInItsOwnCodePage) {
    std::u16string message = game.Text(game.Header().broadcast);
    // Carriage returns are dropped so that one expected text serves both kinds of line ends.
    std::erase(message, u'\r');
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the message and lets more text follow. The wording also shows that the message
    // was decoded separately, as other sections use another code page.
    EXPECT_EQ(message.rfind(u"Привет всем от сервера!\nRace Krell will quit after 3\n", 0), 0u) << U8(message);
}

// Alpha's row reads "2  3.00  2.00  1.50  1.00  3000.00  2500.00  6  20.00": two races, four
// technologies of which tech[2] is the 1.50, then population 3000, a figure not checked here, 6
// planets and 20 votes.
TEST_P(ReportImport, TeamsRowsBecomeTeamRecords) {
    const auto teams = game.All<RK_TEAM>();
    ASSERT_EQ(teams.size(), 2u);
    EXPECT_EQ(game.Text(teams[0].second.name), u"Alpha");
    EXPECT_EQ(+teams[0].second.races, 2);
    EXPECT_FLOAT_EQ(teams[0].second.tech[2], 1.5f);
    EXPECT_FLOAT_EQ(teams[0].second.population, 3000.f);
    EXPECT_EQ(teams[0].second.planets, 6);
    EXPECT_FLOAT_EQ(teams[0].second.votes, 20.f);
    EXPECT_EQ(game.Text(teams[1].second.name), u"Beta");
    // Storing teams also switches on an option of the game, outside the records themselves.
    EXPECT_TRUE(game.Registry().GetOptions() & GO_TEAMS);
}

// One record is put together from several parts of the report: the races table gives the figures
// and the team, the terms table overrides the relation, and the quit line in the server's message
// sets quitAfter.
TEST_P(ReportImport, RacesRowsLandWithRelationsVotesTeamsAndQuitTurns) {
    struct Row {
        std::u16string name;
        float drive, population;
        uint16_t planets;
        int32_t relation;  // after the relations table
        float votes;
        const char16_t* team;
        // 0xFFFF stands for a race with no quit line. Only Krell has one, with 3 turns.
        uint16_t quitAfter;
        // 1 for the race the report was written for, whose own relation reads 2 rather than war
        // (0) or peace (1).
        int32_t own;
    };
    const Row rows[] = {
        {u"Zorgons", 3.5f, 2500.5f, 6, 2, 12.f, u"Alpha", 0xFFFF, 1},
        {u"Krell", 2.f, 900.f, 3, 0, 8.f, u"Beta", 3, 0},         // "peace" in the races table, "war" in the terms
        {u"Вэйны", 1.6f, 500.f, 2, 1, 5.f, u"Alpha", 0xFFFF, 0},  // "war" in the races table, "peace" in the terms
        {u"Mordax_RIP", 1.f, 0.f, 0, 0, 0.f, u"Beta", 0xFFFF, 0},
    };
    const auto races = game.All<RK_RACE>();
    ASSERT_EQ(races.size(), 4u);
    const auto teams = game.All<RK_TEAM>();
    for (size_t i = 0; i < 4; ++i) {
        const Row& row = rows[i];
        const S_RACESTATE& r = races[i].second;
        SCOPED_TRACE(U8(row.name));
        EXPECT_EQ(game.Text(r.name), row.name);
        EXPECT_FLOAT_EQ(r.tech[0], row.drive);
        EXPECT_FLOAT_EQ(r.population, row.population);
        EXPECT_EQ(r.planets, row.planets);
        EXPECT_EQ(+r.relation, row.relation);
        EXPECT_FLOAT_EQ(r.votes, row.votes);
        // The race holds a link to its team and not a name, so the team is found by comparing
        // links. If none matches, the text stays empty and differs from each expected name.
        std::u16string team;
        for (const auto& [link, t] : teams)
            if (link == r.team) team = game.Text(t.name);
        EXPECT_EQ(team, row.team);
        EXPECT_EQ(r.quitAfter, row.quitAfter);
        EXPECT_EQ(r.ownReport, row.own);
    }
    const S_RACESTATE& own = races[0].second;
    // The vote is stored as a link to the race voted for, here Krell, and the 12 votes given equal
    // the votes Zorgons has.
    EXPECT_EQ(own.votedFor, races[1].first);
    EXPECT_FLOAT_EQ(own.votesGiven, 12.f);
}

TEST_P(ReportImport, ShipTypesAndSciencesBelongToTheirRace) {
    struct Type {
        std::u16string race, name;
        float drive;
        int32_t armament;
        float weapons, shields, cargo;
    };
    // Listed in the order the loops below meet them: race by race as the races are stored, and
    // within a race in the order of its chain.
    const Type types[] = {
        {u"Zorgons", u"Scout", 1, 0, 0, 0, 0},      {u"Zorgons", u"Cruiser", 10, 3, 2, 5, 4},
        {u"Zorgons", u"Freighter", 5, 0, 0, 1, 10}, {u"Krell", u"Fighter", 2, 1, 1, 1, 0},
        {u"Krell", u"Hauler", 4, 0, 0, 0, 6},       {u"Вэйны", u"Lancer", 3, 2, 1.5f, 2, 0},
        {u"Mordax_RIP", u"Wreck", 1, 0, 0, 0, 0},  // titled with the plain name of the race out of the game
    };
    // Runs on across both loops, so the types of all races are checked against one list.
    size_t seen = 0;
    for (const auto& [raceLink, race] : game.All<RK_RACE>()) {
        for (const auto& [link, t] : game.Chain<RK_SHIPTYPE>(race.shipTypes)) {
            // Stops before reading past the list when more types were stored than expected; the
            // check after the loops catches the opposite case.
            ASSERT_LT(seen, std::size(types));
            const Type& want = types[seen++];
            EXPECT_EQ(game.Text(race.name), want.race);
            EXPECT_EQ(game.Text(t.name), want.name);
            // The type must point back to the very race whose chain it was found in.
            EXPECT_EQ(t.owner, raceLink);
            EXPECT_FLOAT_EQ(t.drive, want.drive);
            EXPECT_EQ(t.armament, want.armament);
            EXPECT_FLOAT_EQ(t.weapons, want.weapons);
            EXPECT_FLOAT_EQ(t.shields, want.shields);
            EXPECT_FLOAT_EQ(t.cargo, want.cargo);
            EXPECT_EQ(t.status, 0);
        }
    }
    EXPECT_EQ(seen, std::size(types));

    const auto own = game.Race(u"Zorgons");
    const auto sciences = game.Chain<RK_SCIENCE>(own.second.sciences);
    ASSERT_EQ(sciences.size(), 2u);
    EXPECT_EQ(game.Text(sciences[0].second.name), u"Drive");
    // shares[0] is the first of a science's four shares, here 0.4.
    EXPECT_FLOAT_EQ(sciences[0].second.shares[0], 0.4f);
    EXPECT_EQ(sciences[0].second.owner, own.first);
    EXPECT_EQ(game.Text(sciences[1].second.name), u"Balanced");
    EXPECT_TRUE(game.Race(u"Krell").second.sciences.IsNone()) << "a race without sciences keeps no chain";
}

// All four planet tables feed one chain, compared here in the order of the planet numbers. A row
// expects the owner's name, the figures and what the planet's product word was resolved to.
TEST_P(ReportImport, PlanetsOfEveryKindWithTheirProduction) {
    struct Row {
        int32_t number;
        const char16_t* name;
        // 2 for a planet with an owner, 1 for an uninhabited one and 0 for one known only by its
        // place. A battle can give a name to the last kind without changing this value, as planet
        // 11 shows.
        int32_t kind;
        const char16_t* owner;
        float x, size, population;
        // 0 is capital, 1 materials, 2 a science, 3 a technology, 4 a ship type and 5 anything
        // else, which includes a planet without production.
        int32_t production;
        const char16_t* target;
        // Counts only with production 3, where it is the index of the technology: 1 for weapons at
        // Edge. Otherwise it stays 0.
        int32_t tech;
    };
    const Row rows[] = {
        {1, u"Zorgonia", 2, u"Zorgons", 10, 1000, 900, 4, u"Cruiser", 0},
        {2, u"Кассиопея", 2, u"Zorgons", 30, 500, 300, 2, u"Drive", 0},  // the race has a science "Drive"
        {3, u"Edge", 2, u"Zorgons", 195, 200, 100, 3, nullptr, 1},
        {4, u"Forge", 2, u"Zorgons", 50, 300, 200, 0, nullptr, 0},
        {5, u"Mine", 2, u"Zorgons", 70, 100, 50, 1, nullptr, 0},
        {6, u"Teleport", 2, u"Zorgons", 40, 100, 50, 5, nullptr, 0},
        {7, u"Krellhome", 2, u"Krell", 100, 800, 700, 4, u"Fighter", 0},
        {8, u"Outpost", 2, u"Krell", 120, 100, 50, 0, nullptr, 0},
        {9, u"Rock", 1, nullptr, 60, 150, 0, 5, nullptr, 0},
        {10, u"Ice", 1, nullptr, 5, 80, 0, 5, nullptr, 0},
        {11, u"Mystery", 0, nullptr, 150, 0, 0, 5, nullptr, 0},  // named by its battle
        {12, u"", 0, nullptr, 180, 0, 0, 5, nullptr, 0},
    };
    const auto planets = game.All<RK_PLANET>();
    ASSERT_EQ(planets.size(), std::size(rows));
    for (size_t i = 0; i < planets.size(); ++i) {
        const Row& row = rows[i];
        const S_PLANETSTATE& p = planets[i].second;
        SCOPED_TRACE(row.number);
        EXPECT_EQ(+p.number, row.number);
        EXPECT_EQ(game.Text(p.name), row.name);
        EXPECT_EQ(+p.state, row.kind);
        EXPECT_EQ(row.owner ? game.RaceName(p.owner) : u"<none>", row.owner ? row.owner : u"<none>");
        EXPECT_FLOAT_EQ(p.x, row.x);
        EXPECT_FLOAT_EQ(p.size, row.size);
        EXPECT_FLOAT_EQ(p.population, row.population);
        EXPECT_EQ(+p.production, row.production);
        EXPECT_EQ(+p.productionTech, row.tech);
        EXPECT_EQ(+p.olderTurn, -1);
        // For a ship type the link is followed to its name. A science is left to the link
        // comparison after the loop, and the other kinds must carry no link at all.
        if (row.production == 4) {
            EXPECT_EQ(game.ShipTypeName(p.productionTarget), row.target);
        } else if (row.production != 2) {
            EXPECT_TRUE(p.productionTarget.IsNone());
        }
    }
    const auto own = game.Race(u"Zorgons");
    const auto sciences = game.Chain<RK_SCIENCE>(own.second.sciences);
    // "Drive_Research" names a technology too, but Zorgons has a science called Drive, and the
    // science wins.
    EXPECT_EQ(planets[1].second.productionTarget, sciences[0].first);
    EXPECT_FLOAT_EQ(planets[0].second.freeProduction, 100.f);
    EXPECT_FLOAT_EQ(planets[0].second.colonists, 5.f);
    // Index 8 is planet 9, Rock: an uninhabited planet still has its resources and materials
    // stored.
    EXPECT_FLOAT_EQ(planets[8].second.resources, 4.f);
    EXPECT_FLOAT_EQ(planets[8].second.materials, 2.f);
}

// Both tables add to planets that are stored already, so the planets have to come first. Planet 2
// has no row among the ships in production, and its cost stays 0.
TEST_P(ReportImport, ProductionProgressAndRoutesFillTheirPlanets) {
    EXPECT_FLOAT_EQ(game.Planet(1).second.productionCost, 230.f);
    EXPECT_FLOAT_EQ(game.Planet(1).second.productionProgress, 115.f);
    EXPECT_FLOAT_EQ(game.Planet(7).second.productionProgress, 10.f);
    EXPECT_FLOAT_EQ(game.Planet(2).second.productionCost, 0.f);

    struct Route {
        int32_t planet;
        // The destination in each of the four route slots. A slot without a route and a slot whose
        // planet is unknown both read as no planet.
        const char16_t* to[4];
    };
    const Route routes[] = {
        {1, {u"Кассиопея", u"<none>", u"Forge", u"<none>"}},  // "#4" by number, "Unknownia" unknown
        {2, {u"<none>", u"<none>", u"<none>", u"Zorgonia"}},
        {3, {u"<none>", u"<none>", u"<none>", u"<none>"}},
    };
    for (const Route& r : routes) {
        const S_PLANETSTATE p = game.Planet(r.planet).second;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(game.PlanetName(p.routes[k]), r.to[k]) << r.planet << " route " << k;
    }
}

TEST_P(ReportImport, HyperchannelsFieldsAndUnreachableMarks) {
    const auto channels = game.All<RK_HYPERCHANNEL>();
    ASSERT_EQ(channels.size(), 2u);
    // The two ends are links, so a planet written as a number, like "#2", and one written by name
    // are stored in the same way.
    EXPECT_EQ(game.PlanetName(channels[0].second.first), u"Zorgonia");
    EXPECT_EQ(game.PlanetName(channels[0].second.second), u"Krellhome");
    EXPECT_FLOAT_EQ(channels[0].second.value, 2.5f);
    EXPECT_EQ(game.PlanetName(channels[1].second.first), u"Кассиопея");

    const auto fields = game.All<RK_FIELD>();
    const auto items = game.All<RK_FIELDITEM>();
    ASSERT_EQ(fields.size(), 2u);
    // The items of all fields lie in one list, and a field marks its share by its first item and a
    // count: items 0 to 2 belong to the first field, 3 and 4 to the second, five in all.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(fields[0].second.flag, 1);
    EXPECT_FLOAT_EQ(fields[0].second.value, 0.5f);
    EXPECT_EQ(+fields[0].second.items, 3);
    EXPECT_EQ(fields[0].second.firstItem, items[0].first);
    EXPECT_EQ(game.PlanetName(items[2].second.planet), u"Rock");
    EXPECT_EQ(fields[1].second.flag, 0);
    EXPECT_EQ(+fields[1].second.items, 2);
    EXPECT_EQ(fields[1].second.firstItem, items[3].first);
    // The row reads "Nowhere,Forge". If the unknown planet were left out, the count of 2 would
    // reach past the field's own items.
    EXPECT_TRUE(items[3].second.planet.IsNone()) << "an unknown planet still counts as an item";

    const auto marks = game.All<RK_PLANETMARK>();
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].second.mark, 1);
    EXPECT_EQ(game.PlanetName(marks[0].second.planet), u"Rock");
    EXPECT_EQ(marks[1].second.mark, 2);
    EXPECT_EQ(marks[2].second.mark, 0);
}

TEST_P(ReportImport, BombingsAndDamages) {
    const auto bombings = game.All<RK_BOMBING>();
    ASSERT_EQ(bombings.size(), 2u);
    EXPECT_EQ(game.RaceName(bombings[0].second.attacker), u"Zorgons");
    EXPECT_EQ(game.RaceName(bombings[0].second.owner), u"Krell");
    EXPECT_EQ(game.PlanetName(bombings[0].second.planet), u"Outpost");
    EXPECT_EQ(game.Text(bombings[0].second.production), u"Capital");
    EXPECT_FLOAT_EQ(bombings[0].second.attack, 12.5f);
    EXPECT_EQ(+bombings[0].second.wiped, 0);
    // The report names the bombed race without the suffix its record carries. When the plain name
    // finds no race, the name with _RIP is tried.
    EXPECT_EQ(game.RaceName(bombings[1].second.owner), u"Mordax_RIP") << "bombings retry with _RIP";
    EXPECT_EQ(bombings[1].second.wiped, 1);

    const auto damages = game.All<RK_DAMAGE>();
    // A second damage row names the same departed race and is refused, because this table looks
    // only for the exact name.
    ASSERT_EQ(damages.size(), 1u) << "damages do not retry with _RIP";
    EXPECT_EQ(game.RaceName(damages[0].second.owner), u"Krell");
    EXPECT_FLOAT_EQ(damages[0].second.r, 5.f);
    EXPECT_FLOAT_EQ(damages[0].second.percent, 50.f);
    EXPECT_FLOAT_EQ(damages[0].second.size, 100.f);
    EXPECT_FLOAT_EQ(damages[0].second.industry, 30.f);
    EXPECT_FLOAT_EQ(damages[0].second.attack, 12.f);
    // The word "damaged" is stored as 1; a word that is not known refuses the row.
    EXPECT_EQ(damages[0].second.result, 1);
}

TEST_P(ReportImport, FinalStatesAndHeroes) {
    const auto marks = game.All<RK_RACEMARK>();
    struct Row {
        const char16_t* race;
        int32_t state, flag;
    };
    const Row rows[] = {{u"Zorgons", 4, 1}, {u"Krell", 1, 0}, {u"Вэйны", 2, 1}, {u"Mordax_RIP", 3, 0}};
    ASSERT_EQ(marks.size(), std::size(rows)) << "a race that is not found is passed over";
    for (size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(game.RaceName(marks[i].second.race), rows[i].race);
        EXPECT_EQ(marks[i].second.state, rows[i].state);
        EXPECT_EQ(marks[i].second.flag, rows[i].flag);
    }

    const auto heroes = game.All<RK_HERO>();
    // The three kinds are normal (0), immortal (1) and one without a race (2), which is kept under
    // a name of its own.
    ASSERT_EQ(heroes.size(), 3u) << "an unknown hero kind is skipped";
    EXPECT_EQ(heroes[0].second.kind, 0);
    EXPECT_EQ(game.RaceName(heroes[0].second.race), u"Zorgons");
    EXPECT_EQ(game.ShipTypeName(heroes[0].second.shipType), u"Cruiser");
    // Index 15 is the last of sixteen numbers, so the value 16 shows that the whole row was read
    // and not only its start.
    EXPECT_FLOAT_EQ(heroes[0].second.numbers[15], 16.f);
    EXPECT_EQ(heroes[1].second.kind, 1);
    EXPECT_EQ(game.ShipTypeName(heroes[1].second.shipType), u"Fighter");
    EXPECT_FLOAT_EQ(heroes[1].second.numbers[0], 0.5f);
    EXPECT_EQ(heroes[2].second.kind, 2);
    EXPECT_EQ(game.Text(heroes[2].second.name), u"Orb");
    EXPECT_TRUE(heroes[2].second.race.IsNone());
}

// Groups arrive in three shapes: own groups with their full flight data, groups of other races
// seen at a planet with only place and speed, and groups in a battle. All are stored in the same
// state record, and the fields a shape lacks must hold fixed values.
TEST_P(ReportImport, GroupRowsOfBothLayoutsAndGroupsInBattle) {
    const auto own = game.Chain<RK_GROUP>(game.Race(u"Zorgons").second.groups);
    ASSERT_EQ(own.size(), 7u);
    const S_GROUPTECHSTATE first = own[0].second;
    EXPECT_EQ(+first.number, 1);
    EXPECT_EQ(+first.ships, 5);
    EXPECT_EQ(game.ShipTypeName(first.shipType), u"Cruiser");
    EXPECT_FLOAT_EQ(first.tech[0], 3.5f);
    EXPECT_EQ(+first.cargo, 0);
    EXPECT_FLOAT_EQ(first.load, 2.f);
    EXPECT_EQ(game.PlanetName(first.destination), u"Krellhome");
    EXPECT_EQ(game.PlanetName(first.origin), u"Zorgonia");
    EXPECT_FLOAT_EQ(first.speed, 12.f);
    EXPECT_EQ(+first.state, GS_INSPACE);
    EXPECT_EQ(game.Text(game.Chain<RK_FLEET>(game.Race(u"Zorgons").second.fleets)[0].second.name), u"Armada");
    // The group's fleet is a link found by the fleet's name, so the fleets must be stored before
    // the groups.
    EXPECT_FALSE(first.fleet.IsNone());
    EXPECT_EQ(+own[1].second.cargo, 2);
    EXPECT_FLOAT_EQ(own[2].second.range, 0.f) << "\"-\" is no range";
    EXPECT_TRUE(own[3].second.fleet.IsNone());

    // Groups seen at planets: planet and speed only.
    const auto krell = game.Chain<RK_GROUP>(game.Race(u"Krell").second.groups);
    ASSERT_EQ(krell.size(), 2u) << "the Phantom row names no ship type of the race";
    const S_GROUPTECHSTATE seen = krell[0].second;
    // These rows carry no group number, and -1 marks that. Their first column is the number of
    // ships.
    EXPECT_EQ(+seen.number, -1);
    EXPECT_TRUE(seen.fleet.IsNone());
    EXPECT_EQ(+seen.state, 0);
    // A group seen at a planet is not travelling, so the one planet in its row fills both ends.
    EXPECT_EQ(seen.origin, seen.destination);
    EXPECT_EQ(game.PlanetName(seen.destination), u"Krellhome");
    EXPECT_FLOAT_EQ(seen.speed, 10.f);
    EXPECT_EQ(+krell[1].second.cargo, 1);

    const auto battles = game.All<RK_BATTLE>();
    ASSERT_EQ(battles.size(), 2u);
    const auto inBattle = game.Chain<RK_BATTLEGROUP>(battles[0].second.groups);
    ASSERT_EQ(inBattle.size(), 3u);
    const S_GROUPTECHSTATE cruisers = inBattle[0].second;
    EXPECT_EQ(game.RaceName(cruisers.owner), u"Zorgons");
    EXPECT_EQ(+cruisers.ships, 5);
    // Five ships entered the battle and four were left, so the row's two counts must go to
    // separate fields.
    EXPECT_EQ(+cruisers.shipsLeft, 4);
    EXPECT_EQ(+cruisers.number, -1);
    EXPECT_EQ(+cruisers.state, GS_INBATTLE);
    // A battle group's row names no planet; both ends come from the battle it belongs to.
    EXPECT_EQ(cruisers.origin, battles[0].second.planet);
    EXPECT_EQ(cruisers.destination, battles[0].second.planet);
    // A battle row has no speed column, so the speed is calculated: 20 times the drive technology
    // 3.5 times the Cruiser's drive 10, divided by 23, which is about 30.43. The tolerance allows
    // for rounding in float.
    EXPECT_NEAR(cruisers.speed, 20 * 3.5 * 10 / 23.0, 1e-4);
    EXPECT_EQ(+inBattle[2].second.state, GS_OUTOFBATTLE);
    EXPECT_EQ(+inBattle[2].second.cargo, 1);
}

// The number is exact in both directions: a good row that is refused raises it, and a bad row that
// is accepted or dropped without a word lowers it. An unknown planet in a route or a field is not
// counted, since that row is still stored.
TEST_P(ReportImport, TheSampleLogsOnlyItsDeliberatelyBadRows) {
    int skipped = 0;
    for (const QString& line : RecentLogLines())
        if (line.contains(QStringLiteral("row skipped"))) ++skipped;
    // Production of #99, group type Phantom, incoming rows are kept, hyperchannel to Nowhere,
    // hero "bogus", damage of Mordax, final state of Nobody.
    EXPECT_EQ(skipped, 6) << RecentLogLines().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(LineEnds, ReportImport, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "LF" : "CRLF"; });

// Rows name fleets by name: with two fleets of one name a group joins the
// first, a name no fleet has (names are compared exactly) joins none, and a
// long name (stored in several pieces) is found whole.
TEST(ReportFleets, AGroupJoinsTheFirstFleetOfItsName) {
    // The extra rows go in right behind this one, so the fleet chain becomes Armada, HomeGuard,
    // HomeGuard, HomeGuardNorth and HomeGuardOfTheOuterRim, with indexes 0 to 4.
    const std::string fleetRow = " 2  HomeGuard  1  Zorgonia   Nowhere    -      0.00   In_Orbit";
    // Group 3 of the sample. Its last word is the fleet's name, which each case replaces.
    const std::string groupRow =
        " 3  2  Scout      3.50  0.00  0.00  0.00  -    0.00  Zorgonia   Zorgonia   -      70.00  2.00    HomeGuard";
    const std::string withTwin =
        ReplaceOnce(ReadReportFixture(), fleetRow,
                    fleetRow + "\r\n 3  HomeGuard  1  Krellhome  Nowhere    -      0.00   In_Orbit" +
                        "\r\n 4  HomeGuardNorth  1  Krellhome  Nowhere    -      0.00   In_Orbit" +
                        "\r\n 5  HomeGuardOfTheOuterRim  1  Krellhome  Nowhere    -      0.00   In_Orbit");
    ASSERT_FALSE(withTwin.empty());
    struct Case {
        const char* fleetWord;
        int fleetIndex;  // in the race's fleet chain; -1: no fleet
    };
    // "Homeguard" differs from a fleet only in the case of one letter, and
    // "HomeGuardOfTheOuterRin" only in the last of its 22 letters, so neither may match, and a
    // comparison of the beginning alone would show up.
    for (const Case c : {Case{"HomeGuard", 1}, Case{"Homeguard", -1}, Case{"HomeGuardNorth", 3},
                         Case{"HomeGuardOfTheOuterRim", 4}, Case{"HomeGuardOfTheOuterRin", -1}}) {
        // Nine is the length of "HomeGuard" at the row's end; the case's word takes its place.
        const std::string text = ReplaceOnce(withTwin, groupRow, groupRow.substr(0, groupRow.size() - 9) + c.fleetWord);
        ASSERT_FALSE(text.empty());
        CTestGame game;
        ASSERT_TRUE(ImportReport(game.DB(), text));
        const auto fleets = game.Chain<RK_FLEET>(game.Race(u"Zorgons").second.fleets);
        ASSERT_EQ(fleets.size(), 5u);
        // Without this flag a row that was refused would pass, because the check inside the loop
        // would never run.
        bool seen = false;
        for (const auto& [link, group] : game.Chain<RK_GROUP>(game.Race(u"Zorgons").second.groups)) {
            if (group.number != 3) continue;
            seen = true;
            // A group whose fleet is unknown is still stored, with an empty link.
            EXPECT_EQ(group.fleet, c.fleetIndex < 0 ? S_STORAGELINK() : fleets[size_t(c.fleetIndex)].first)
                << c.fleetWord;
        }
        EXPECT_TRUE(seen) << c.fleetWord;
    }
}

// A groups table's rows: lines of blanks and tabs among them are passed over
// but count as rows, a line past the table's count is no row, and the last
// line of the text needs no newline.
TEST(ReportGroupRows, BlankLinesCountAndTheLastLineNeedsNoNewline) {
    const std::string title = "Krell Groups\r\n\r\n #  T        D     W     S     C     T    Q     D          P\r\n";
    // The row stops before its last column. Each use adds a different speed, which then tells the
    // stored groups apart.
    const std::string row = " 4  Fighter  2.00  1.50  1.20  1.10  -    0.00  Krellhome  ";
    struct Case {
        std::string rows;
        // The number of lines the table is said to have, blank ones included; it may be larger
        // than the text.
        int lineCount;
        std::vector<float> speeds;  // of the groups added, in their order
    };
    // In the second case the count is 3 and the blank line uses one of them, so the row with speed
    // 3.00 lies outside the table. In the fourth the count of 9 runs past the two rows there are,
    // and the end of the text decides.
    const Case cases[] = {
        {row + "1.00\r\n   \t \r\n" + row + "2.00\r\n\t\r\n" + row + "3.00\r\n", 5, {1, 2, 3}},
        {row + "1.00\n \n" + row + "2.00\n" + row + "3.00\n", 3, {1, 2}},
        {row + "1.00\r\n" + row + "2.00", 2, {1, 2}},
        {row + "1.00\r\n" + row + "2.00", 9, {1, 2}},
        {"  \r\n\r\n" + row + "1.00", 3, {1}},
    };
    for (const Case& c : cases) {
        const auto added = KrellSpeedsAdded(title + c.rows, c.lineCount);
        ASSERT_TRUE(added);
        // Must hold before the loop, which indexes the result by the expected length.
        ASSERT_EQ(added->size(), c.speeds.size()) << c.rows;
        for (size_t i = 0; i < c.speeds.size(); ++i) EXPECT_FLOAT_EQ((*added)[i], c.speeds[i]);
    }
}

// A battle at a planet known by its number alone gives the planet the
// battle's name, and a later row names the planet so: the row finds the
// planet a search of every planet's name finds, which for a name that
// several planets have is the last of them in the planet chain.
TEST(ReportGroupRows, ARowFindsAPlanetByTheNameItsBattleGave) {
    const std::string title = "Krell Groups\r\n\r\n #  T        D     W     S     C     T    Q     D          P\r\n";
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::string>> battles;  // planet number, name, in report order
        std::string word;                                  // the row's destination
        int planet;                                        // the planet it finds
    };
    // Planet 13 is added behind the sample's twelve, so it is the last in the chain. Naming 12
    // Krellhome makes it win over planet 7, which comes before it. In the third case 12 receives
    // the name Twin later than 13 does, yet 13 is found: the place in the chain decides, not the
    // order of naming.
    const Case cases[] = {
        {"a name no planet has", {{12, "Newhaven"}}, "Newhaven", 12},
        {"the name of a planet before it", {{12, "Krellhome"}}, "Krellhome", 12},
        {"a name a later planet took first", {{13, "Twin"}, {12, "Twin"}}, "Twin", 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTestGame game;
        ASSERT_TRUE(ImportReport(game.DB(), ReadReportFixture()));
        const size_t before = game.Chain<RK_GROUP>(game.Race(u"Krell").second.groups).size();
        {
            CObjectLock<CGameDB> lock(&game.DB());
            ImportReportSection(game.DB(), RS_PLANETS,
                                "Unidentified Planets\r\n\r\n #   X       Y\r\n13   190.00  70.00\r\n", 1);
            {
                // The names are found before the battles, as the groups tables of a report find them.
                CGameDBView view(game.DB(), CGameDBView::ReadOnly);
                S_STORAGELINK any;
                // The answer is not used. The search is made so that the name lookup exists before
                // the battles change names, which is when it could go out of date.
                view.FindPlanet(u"Krellhome", any);
            }
            for (const auto& [number, name] : c.battles)
                ImportReportSection(game.DB(), RS_BATTLE,
                                    "Battle at (#" + std::to_string(number) + ") " + name + "\r\n\r\n", 0);
            ImportReportSection(game.DB(), RS_GROUPS,
                                title + " 4  Fighter  2.00  1.50  1.20  1.10  -    0.00  " + c.word + "  10.00\r\n", 1);
        }
        const auto krell = game.Chain<RK_GROUP>(game.Race(u"Krell").second.groups);
        ASSERT_EQ(krell.size(), before + 1);
        // The new group is at the end of the chain, behind those the sample had.
        EXPECT_EQ(krell.back().second.destination, game.Planet(c.planet).first);
        S_STORAGELINK searched;
        {
            CObjectLock<CGameDB> lock(&game.DB());
            // Marking the names stale makes the next search work from the planets themselves, so
            // its answer does not rest on how the battles updated the lookup.
            game.DB().m_PlanetNamesStale = true;
            CGameDBView view(game.DB(), CGameDBView::ReadOnly);
            view.FindPlanet(QString::fromStdString(c.word).toStdU16String(), searched);
        }
        EXPECT_EQ(searched, game.Planet(c.planet).first);
    }
}

// A table's rows find the planets their words name, each word as often as it
// comes: names alike but for one byte (at their start, middle or end), of
// every length around eight and sixteen bytes, or a number.
TEST(ReportGroupRows, EveryRowFindsThePlanetItsWordNames) {
    const std::string title = "Krell Groups\r\n\r\n #  T        D     W     S     C     T    Q     D          P\r\n";
    // The lengths lie close around 8 and 16: 4 and 5, then 8 and 9, then 15 and 16, and 21 for the
    // long ones. A comparison that took in only part of a name would mix up at least one pair.
    const std::vector<std::string> names = {"Twin",
                                            "Twins",
                                            "Ab1xxxCd",
                                            "Ab2xxxCd",
                                            "Newhaven1",
                                            "Newhaven2",
                                            "Alpha-Centauri-A",
                                            "Alpha-Centauri-B",
                                            "Xlpha-Centauri-A",
                                            "Alpha-Centaur-A",
                                            "Outer-Rim-Station-One",
                                            "Outer-Rim-Station-Two"};
    CTestGame game;
    ASSERT_TRUE(ImportReport(game.DB(), ReadReportFixture()));
    const size_t before = game.Chain<RK_GROUP>(game.Race(u"Krell").second.groups).size();
    std::string planets = "Unidentified Planets\r\n\r\n #   X       Y\r\n";
    // The sample ends at planet 12, so names[i] belongs to planet 13 + i. This table gives only
    // coordinates; the names come from the battles further down.
    for (size_t i = 0; i < names.size(); ++i) planets += std::to_string(13 + i) + "   190.00  70.00\r\n";
    // Each name and each number twice, in an order of their own.
    std::vector<std::pair<std::string, int>> words;
    for (int round = 0; round < 2; ++round)
        for (size_t k = 0; k < names.size(); ++k) {
            // Steps of 5 through 12 names reach each of them once per round, because 5 and 12 have
            // no common divisor: 0, 5, 10, 3, 8 and so on. The second round begins at 3. If the
            // list grew to a multiple of 5, some names would be left out.
            const size_t i = (k * 5 + size_t(round) * 3) % names.size();
            words.push_back({names[i], int(13 + i)});
            words.push_back({"#" + std::to_string(13 + i), int(13 + i)});
        }
    std::string rows;
    for (const auto& [word, planet] : words)
        rows += " 4  Fighter  2.00  1.50  1.20  1.10  -    0.00  " + word + "  10.00\r\n";
    {
        CObjectLock<CGameDB> lock(&game.DB());
        ImportReportSection(game.DB(), RS_PLANETS, planets, int(names.size()));
        // Each battle title names one planet. This has to come before the groups table, whose rows
        // use those names.
        for (size_t i = 0; i < names.size(); ++i)
            ImportReportSection(game.DB(), RS_BATTLE,
                                "Battle at (#" + std::to_string(13 + i) + ") " + names[i] + "\r\n\r\n", 0);
        ImportReportSection(game.DB(), RS_GROUPS, title + rows, int(words.size()));
    }
    const auto krell = game.Chain<RK_GROUP>(game.Race(u"Krell").second.groups);
    // 12 names in two forms and two rounds make 48 rows, and none may be refused; otherwise the
    // indexes below would point to the wrong groups.
    ASSERT_EQ(krell.size(), before + words.size());
    for (size_t k = 0; k < words.size(); ++k)
        EXPECT_EQ(krell[before + k].second.destination, game.Planet(words[k].second).first) << words[k].first;
}

// The planet lookups are kept up to date planet by planet while planets
// tables are stored: every name and number must find what a walk of the whole
// chain finds, also where tables repeat a name (in another case too) or a
// number, within one table or across them, and for long and code-page names.
TEST(ReportPlanetLookups, KeptWhileTablesAreStoredTheyFindWhatAWalkFinds) {
    CTestGame game;
    ASSERT_TRUE(ImportReport(game.DB(), ReadReportFixture()));
    // The name as bytes of code page 1251, the form in which it stands in a report.
    const std::string cyrillic = WideToCp1251(QString::fromUtf8("Земля"));
    const std::string head = "Uninhabited Planets\r\n\r\n #   X       Y       N      S       R     $     M\r\n";
    auto row = [](int number, const std::string& name) {
        return std::to_string(number) + "   60.00   150.00  " + name + "   150.00  4.00  1.00  2.00\r\n";
    };
    // Several rows clash on purpose: "Rock" and number 9 are in the sample already, "Vega" comes
    // twice in one table and once more in small letters, and number 41 returns in the second table
    // under another name.
    const std::string tables[] = {
        row(40, "Vega") + row(41, "vega") + row(42, "Rock") + row(43, "Vega") + row(44, "Outer-Rim-Station-One") +
            row(9, "Nine"),
        row(45, "Outer-Rim-Station-One") + row(46, cyrillic) + row(47, "Fresh") + row(41, "Twice41") +
            row(48, cyrillic),
    };
    const std::string names[] = {"Vega", "vega",  "Rock",    "Ice",    "Outer-Rim-Station-One",
                                 "Nine", "Fresh", "Twice41", cyrillic, "Nowhere"};
    // Gives the answers for all names and then for the numbers 0 to 50, 61 in all, in an order
    // that two calls share. With walk set, the caches are dropped first, so the answers are worked
    // out from the stored planets.
    auto lookups = [&](bool walk) {
        CObjectLock<CGameDB> lock(&game.DB());
        if (walk) game.DB().DropCaches();
        CGameDBView view(game.DB(), CGameDBView::ReadOnly);
        std::vector<S_STORAGELINK> found;
        for (const std::string& name : names) {
            S_STORAGELINK link;
            view.FindPlanet(MultiByteToWString(name.size(), name.data(), 1251), link);
            found.push_back(link);
        }
        // Goes past the highest number used, 48, and starts at 0, so numbers that no planet has
        // are asked for as well.
        for (int number = 0; number <= 50; ++number) {
            S_STORAGELINK link;
            view.FindPlanetByNumber(number, link);
            found.push_back(link);
        }
        return found;
    };
    {
        CObjectLock<CGameDB> lock(&game.DB());
        CGameDBView view(game.DB(), CGameDBView::AllAccess);
        // The lookups are up to date before the tables, as an import leaves them.
        S_STORAGELINK any;
        // Both lookups, by name and by number, are asked once so that they exist before the tables
        // are stored. Otherwise they would be built afterwards, and keeping them up to date would
        // never be tried.
        view.FindPlanetByAsciiName("Rock", any);
        view.FindPlanetByNumber(1, any);
        // The same view serves both tables, and the number of line ends gives the row count each
        // needs.
        for (const std::string& table : tables)
            ImportReportSection(game.DB(), view, RS_PLANETS, head + table,
                                int(std::count(table.begin(), table.end(), '\n')));
    }
    // Must be taken before the walk, which drops the very lookups under test.
    const std::vector<S_STORAGELINK> kept = lookups(false);
    const std::vector<S_STORAGELINK> walked = lookups(true);
    ASSERT_EQ(kept.size(), walked.size());
    // The message names the failing question: the first ten results belong to names, and result i
    // after them to number i - 10.
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i], walked[i]) << (i < std::size(names) ? names[i] : std::to_string(i - std::size(names)));
    // Equal answers could both be empty, so one name that exists must be found and, below, one
    // that does not must be missing.
    EXPECT_FALSE(walked[0].IsNone());
    EXPECT_TRUE(walked[std::size(names) - 1].IsNone()) << "a name no planet has";
}

// A race's planets name their products by words looked up once each: a
// table naming more products than are kept close at hand still gives every
// planet its own, whichever word came first.
TEST(ReportPlanetProducts, EveryWordGivesItsProductHoweverManyTheTableNames) {
    struct Row {
        // Points into the strings of the list called unknown for the made-up words, so that list
        // must not change once the rows are built.
        const char* word;
        int32_t production;
        const char16_t* target;  // the ship type or science produced
        int32_t tech;
    };
    std::vector<Row> rows;
    std::vector<std::string> unknown;
    // All words are added before the next loop takes pointers to them. Adding and pointing in one
    // loop would leave dangling pointers whenever the vector grew and moved its strings.
    for (int i = 0; i < 20; ++i) unknown.push_back("Gizmo" + std::to_string(i));
    for (const std::string& word : unknown) rows.push_back({word.c_str(), 5, nullptr, 0});
    // These come after twenty words that name nothing, so earlier words already fill what is kept
    // at hand. "Cruiser", "Gizmo3" and "Gizmo19" return to check that a repeated word gives the
    // same answer. Capitals do not matter for "CAPITAL", but they do for a science:
    // "drive_research" misses the science Drive and falls back to the technology.
    const Row known[] = {
        {"Cruiser", 4, u"Cruiser", 0},     {"Drive_Research", 2, u"Drive", 0},  {"CAPITAL", 0, nullptr, 0},
        {"drive_research", 3, nullptr, 0},  // science names are exact: the drive technology
        {"Materials", 1, nullptr, 0},      {"Weapons_Research", 3, nullptr, 1}, {"Gizmo3", 5, nullptr, 0},
        {"Scout", 4, u"Scout", 0},         {"Cruiser", 4, u"Cruiser", 0},       {"Gizmo19", 5, nullptr, 0},
        {"Cargo_Research", 3, nullptr, 3}, {"Fighter", 5, nullptr, 0},  // another race's type
    };
    rows.insert(rows.end(), std::begin(known), std::end(known));
    std::string table = "Your Planets\r\n\r\n #   X   Y   N   S   P   I   R   P   $   M   C   L\r\n";
    // The numbers run from 200 to 231 for the 32 rows, clear of the sample's own planets 1 to 12.
    for (size_t i = 0; i < rows.size(); ++i)
        table += std::to_string(200 + i) + "  1.00  2.00  Made" + std::to_string(i) + "  10.00  9.00  8.00  7.00  " +
                 rows[i].word + "  1.00  2.00  3.00  4.00\r\n";
    // A second table of the race's own, before the report's: stored first.
    const std::string text = ReplaceOnce(ReadReportFixture(), "Your Planets", table + "\r\nYour Planets");
    ASSERT_FALSE(text.empty());
    CTestGame game;
    ASSERT_TRUE(ImportReport(game.DB(), text));
    const auto planets = game.All<RK_PLANET>();
    ASSERT_GE(planets.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // The added table is stored before the sample's, so its rows are the first in the chain
        // and index i is row i.
        const S_PLANETSTATE& p = planets[i].second;
        SCOPED_TRACE(std::string(rows[i].word) + " in row " + std::to_string(i));
        EXPECT_EQ(+p.number, int32_t(200 + i));
        EXPECT_EQ(+p.production, rows[i].production);
        EXPECT_EQ(+p.productionTech, rows[i].tech);
        // The kinds with a target are checked for the right link or for having one, and for the
        // rest a link left over from the row before would be noticed.
        if (rows[i].production == 4)
            EXPECT_EQ(game.ShipTypeName(p.productionTarget), rows[i].target);
        else if (rows[i].production == 2)
            EXPECT_FALSE(p.productionTarget.IsNone());
        else
            EXPECT_TRUE(p.productionTarget.IsNone());
    }
}

TEST(ReportReimport, AClearedDatabaseTakesTheSameReportAgain) {
    CTestGame game;
    const std::string text = ReadReportFixture();
    ASSERT_TRUE(ImportReport(game.DB(), text));
    const size_t planets = game.All<RK_PLANET>().size();
    {
        // The lock is held only for the clearing and is given up before the database is read
        // again.
        CObjectLock<CGameDB> lock(&game.DB());
        ASSERT_TRUE(game.DB().Clear());
    }
    // Shows that the second import starts from nothing, so that equal counts afterwards cannot
    // come from records that were left over.
    EXPECT_TRUE(game.All<RK_PLANET>().empty());
    ASSERT_TRUE(ImportReport(game.DB(), text));
    EXPECT_EQ(game.All<RK_PLANET>().size(), planets);
    EXPECT_EQ(game.All<RK_RACE>().size(), 4u);
    // The planet's product is found again by its word. A lookup kept from before the clearing
    // would give a link to a record that no longer exists.
    EXPECT_EQ(game.ShipTypeName(game.Planet(1).second.productionTarget), u"Cruiser")
        << "no lookup answers from the cleared file";
    EXPECT_EQ(game.Chain<RK_GROUP>(game.Race(u"Zorgons").second.groups).size(), 7u);
}

// The forms the game's own server writes: each case edits the sample the way
// that server writes a section and checks what lands.
TEST(ReportServerForms, EachFormIsReadAsTheSectionItStandsFor) {
    // Turns the UTF-8 of the source into the bytes a report holds, so that Cyrillic text in an
    // edit can be found in the sample.
    auto cp1251 = [](const char* utf8) { return WideToCp1251(QString::fromUtf8(utf8)); };
    // Returns the lines themselves and not only their number.
    auto skippedRows = [] {
        std::vector<std::string> rows;
        for (const QString& line : RecentLogLines())
            if (line.contains(QStringLiteral("row skipped"))) rows.push_back(line.toStdString());
        return rows;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> edits;  // UTF-8 text, written in the report's code page
        std::function<void(CTestGame&)> check;
        // A case that adds a bad row of its own raises this by one, as the hero of an unknown race
        // does with 7.
        size_t skipped = 6;  // rows refused: the sample's deliberately bad ones
        // Needed where one edit mixes code pages: the name written in 866 is not valid UTF-8 and
        // would be spoiled by the conversion to 1251.
        bool bytes = false;  // the edits are bytes as they stand, not UTF-8
    };
    const Case cases[] = {
        {"a quit line names a race in the report's code page",
         {{"Race Krell will quit after 3\r\n", "Race Krell will quit after 3\r\nRace Вэйны will quit after 2\r\n"}},
         [](CTestGame& g) {
             EXPECT_EQ(g.Race(u"Вэйны").second.quitAfter, 2);
             EXPECT_EQ(g.Race(u"Krell").second.quitAfter, 3);
             EXPECT_EQ(g.Race(u"Zorgons").second.quitAfter, 0xFFFF);
         }},
        {"a quit line in the message's own code page still finds its race",
         {{"Race Krell will quit after 3\r\n",
           "Race Krell will quit after 3\r\nRace " + CodePage::FromUtf16(u"Вэйны", 866) + " will quit after 4\r\n"}},
         [](CTestGame& g) { EXPECT_EQ(g.Race(u"Вэйны").second.quitAfter, 4); },
         6,
         true},
        {"a game master's routes table is titled with its race's name",
         {{"Your Routes", "\t\tZorgons Routes"}},
         [](CTestGame& g) {
             // With the title "Zorgons Routes", indented by tabs, the routes must land where "Your
             // Routes" puts them.
             const S_PLANETSTATE p = g.Planet(1).second;
             EXPECT_EQ(g.PlanetName(p.routes[0]), u"Кассиопея");
             EXPECT_EQ(g.PlanetName(p.routes[2]), u"Forge");
             EXPECT_EQ(g.PlanetName(g.Planet(2).second.routes[3]), u"Zorgonia");
         }},
        {"a game master's \"dead\" hero is a normal hero",
         {{" normal    Cruiser  Zorgons", " dead      Cruiser  Zorgons"}},
         [](CTestGame& g) {
             // The edit changes only the kind's word and pads it to the same width. "dead" must
             // give kind 0, as "normal" does, with the rest of the row read unchanged.
             const auto heroes = g.All<RK_HERO>();
             ASSERT_EQ(heroes.size(), 3u);
             EXPECT_EQ(heroes[0].second.kind, 0);
             EXPECT_EQ(g.ShipTypeName(heroes[0].second.shipType), u"Cruiser");
             EXPECT_FLOAT_EQ(heroes[0].second.numbers[15], 16.f);
             EXPECT_TRUE(g.DB().IsHeroShipType(u"Cruiser"));
         }},
        {"a rival's hero of a design the report does not show is kept by its type's name",
         {{" immortal  Fighter  Krell", " immortal  Dreadnought  Krell"}},
         [](CTestGame& g) {
             const auto heroes = g.All<RK_HERO>();
             ASSERT_EQ(heroes.size(), 3u);
             EXPECT_EQ(heroes[1].second.kind, 1);
             EXPECT_EQ(g.RaceName(heroes[1].second.race), u"Krell");
             // The design is unknown, so there is no ship type to link to. The row is kept all the
             // same, and its word goes into the hero's name.
             EXPECT_TRUE(heroes[1].second.shipType.IsNone());
             EXPECT_EQ(g.Text(heroes[1].second.name), u"Dreadnought");
             EXPECT_FLOAT_EQ(heroes[1].second.numbers[15], 2.f);
             EXPECT_TRUE(g.DB().IsHeroShipType(u"Dreadnought"));
             // Fighter was a hero's type only through the row that was edited, so the answer by
             // name must now be no.
             EXPECT_FALSE(g.DB().IsHeroShipType(u"Fighter"));
         }},
        {"a hero of a race the report does not know is still refused",
         {{" immortal  Fighter  Krell", " immortal  Fighter  Nobody"}},
         [](CTestGame& g) { EXPECT_EQ(g.All<RK_HERO>().size(), 2u); },
         7},
        {"a fleet named in the report's code page keeps its name, and its groups find it by that name",
         {{"Armada", "ФлотFleet"}, {"Armada", "ФлотFleet"}, {"Armada", "ФлотFleet"}},
         [](CTestGame& g) {
             // ReplaceOnce changes one occurrence at a time, so the edit is listed three times:
             // for the fleet's own row and for the two groups that belong to it.
             const auto fleets = g.Chain<RK_FLEET>(g.Race(u"Zorgons").second.fleets);
             ASSERT_EQ(fleets.size(), 2u);
             EXPECT_EQ(g.Text(fleets[0].second.name), u"ФлотFleet");
             const auto groups = g.Chain<RK_GROUP>(g.Race(u"Zorgons").second.groups);
             ASSERT_GE(groups.size(), 2u);
             EXPECT_EQ(groups[0].second.fleet, fleets[0].first);
             EXPECT_EQ(groups[1].second.fleet, fleets[0].first);
         }},
        {"players terms with the staircase header and the server's cells",
         {{"             |Zorgons\r\n             |Krell  \r\n             |Вэйны\r\n",
           "            | Zorgons\r\n            | \r\n            |     | Krell\r\n            |     | \r\n"
           "            |     |     | Вэйны\r\n            |     |     | \r\n"},
          {"Zorgons      -      war    peace", "Zorgons         -    War  Peace"}},
         [](CTestGame& g) {
             // Krell's relation has to come from the terms table, so a header that was not
             // understood would leave the 1 for peace here.
             EXPECT_EQ(g.Race(u"Krell").second.relation, 0) << "\"peace\" in the races table, \"War\" in the terms";
             EXPECT_EQ(g.Race(u"Вэйны").second.relation, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = ReadReportFixture();
        for (const auto& [from, to] : c.edits) {
            // Both the text searched for and its replacement must be in the report's code page, or
            // a Cyrillic name would not be found.
            text = c.bytes ? ReplaceOnce(text, from, to) : ReplaceOnce(text, cp1251(from.c_str()), cp1251(to.c_str()));
            ASSERT_FALSE(text.empty()) << from;
        }
        CTestGame game;
        ClearRecentLog();
        ASSERT_TRUE(ImportReport(game.DB(), text));
        c.check(game);
        // The exact number shows that the changed form was read and not quietly refused along with
        // the sample's bad rows.
        EXPECT_EQ(skippedRows().size(), c.skipped);
        // Looks for the complaint about a terms row whose words do not fit the columns; none of
        // the forms may cause it.
        for (const QString& line : RecentLogLines())
            EXPECT_FALSE(line.contains(QStringLiteral("one relation per column"))) << line.toStdString();
    }
}

// A refused report must give false, an error text and a log entry, and the database must hold
// neither a race nor a header. The check therefore has to come before anything is stored.
TEST(ReportImportRefusal, AReportOfAnotherRaceOrNoReportIsRefusedUntouched) {
    struct Case {
        const char* what;
        std::string text;
    };
    const std::string report = ReadReportFixture();
    // The last case differs from a single header section: there a title without a turn is stored
    // with an empty name, while a whole report with such a title is turned away.
    const Case cases[] = {
        {"another race", ReplaceOnce(report, "Zorgons Report for", "Krell Report for")},
        {"no header", report.substr(report.find("Status of Teams"))},
        {"empty", std::string()},
        {"header without a turn", ReplaceOnce(report, "Galaxy7 Turn 12", "Galaxy7 Turn")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTestGame game;
        ClearRecentLog();
        QString error;
        EXPECT_FALSE(ImportReport(game.DB(), c.text, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(RecentLogLines().isEmpty());
        EXPECT_TRUE(game.All<RK_RACE>().empty());
        EXPECT_TRUE(game.All<RK_HEADER>().empty());
    }
}

}  // namespace

namespace {

// A fleets table's rows are gathered a block at a time, the text searched
// for a NUL on the way rather than before: a NUL among its rows ends the
// table where it stands, one before them leaves it empty, and one after the
// last row's words leaves every row.
TEST(ReportParserFleets, ANulEndsTheTableWhereItStandsWhereverTheRowsAreGathered) {
    // Must be the sample's two fleet rows with the blank line that ends the table, exactly as
    // written, since the whole piece is replaced.
    const std::string rows =
        " 1  Armada     2  Krellhome  Zorgonia   40.50  12.00  In_Space\r\n"
        " 2  HomeGuard  1  Zorgonia   Nowhere    -      0.00   In_Orbit\r\n\r\n";
    // Splits the piece behind the first line end, so first keeps its CR LF and second holds the
    // other row and the blank line.
    const std::string first = rows.substr(0, rows.find('\n') + 1), second = rows.substr(first.size());
    const std::string nul(1, '\0');
    // The first 11 bytes of the first row are " 1  Armada ", so the NUL leaves it without its
    // other columns and no fleet is stored. Taking 3 bytes off the second part puts the NUL
    // between CR and LF, and taking 4 puts it right behind the last word; both rows are complete
    // by then.
    const struct {
        const char* what;
        std::string rows;
        size_t fleets;
    } cases[] = {
        {"no NUL", rows, 2},
        {"a NUL inside the first row", " 1  Armada " + nul + first.substr(11) + second, 0},
        {"a NUL at the first row's end", first.substr(0, first.size() - 2) + nul + "\r\n" + second, 1},
        {"a NUL in the last row's line end", first + second.substr(0, second.size() - 3) + nul + "\n\r\n", 2},
        {"a NUL at the last row's end", first + second.substr(0, second.size() - 4) + nul + "\r\n\r\n", 2},
    };
    const std::string sample = ReadReportFixture();
    for (const auto& c : cases) {
        const std::string report = ReplaceOnce(sample, rows, c.rows);
        ASSERT_FALSE(report.empty()) << c.what;
        CTestGame game;
        ASSERT_TRUE(ImportReport(game.DB(), report)) << c.what;
        EXPECT_EQ(game.Chain<RK_FLEET>(game.Race(u"Zorgons").second.fleets).size(), c.fleets) << c.what;
        // The NUL ends only its own section, so the seven groups of the next tables must still be
        // there.
        EXPECT_EQ(game.Chain<RK_GROUP>(game.Race(u"Zorgons").second.groups).size(), 7u)
            << c.what << ": the groups after it are whole";
    }
    // The title's lines before the rows.
    const std::string head = "Your Fleets\r\n\r\n #  N          G  D          F          R      P      \r\n";
    // The NUL sits among the blanks of the column headings. The title line is still read, so the
    // section is known as a fleets table, but its rows come after the NUL and none is stored.
    const std::string headWithNul =
        "Your Fleets\r\n\r\n #  N   " + nul + "       G  D          F          R      P      \r\n";
    CTestGame game;
    ASSERT_TRUE(ImportReport(game.DB(), ReplaceOnce(sample, head, headWithNul)));
    EXPECT_EQ(game.Chain<RK_FLEET>(game.Race(u"Zorgons").second.fleets).size(), 0u);
}

}  // namespace

namespace {

// The tables that skip a column read their rows in one pass: the skipped
// word is taken whatever its length, as the format's skip takes it, while a
// word a field keeps still ends the reading when it is longer than a field
// takes. Lines as long as the longest word a field takes and longer.
TEST(ReportParserSkippedColumns, ASkippedWordOfAnyLengthIsPassedOver) {
    // The limit on a word that a field keeps. The lengths below are worked out from it, so they
    // follow if it changes.
    const size_t longest = CTextScan::kMaxWord;
    const std::string production = "Ships In Production\r\n\r\n #   N  S  C  P\r\n";
    const std::string bombings = "Bombings\r\n\r\n W  O  #  N  P  I  P  $  M  C  A\r\n";
    // Without the skipped word this row is 30 bytes long when the type is "Cruiser": 28 for the
    // text and 2 for the line end. A word of longest - 30 bytes therefore makes the row exactly as
    // long as the limit.
    auto productionRow = [](const std::string& skipped, const std::string& type) {
        return " 1  " + skipped + "  " + type + "  321.00  99.00\r\n";
    };
    // The skipped column is the planet's name; the planet is found by the number 8 in front of it,
    // so any word can stand there. The product is a word the record keeps.
    auto bombingRow = [](const std::string& skipped, const std::string& product) {
        return " Zorgons  Krell  8  " + skipped + "  50.00  40.00  " + product +
               "  0.00  0.00  0.00  7.50  Damaged\r\n";
    };
    // A production row of the first is as long as the longest word a field
    // takes, one of the second a byte longer.
    const std::string within(longest - 30, 'x'), past(longest - 29, 'x'), beyond(longest + 10, 'x');
    const struct {
        const char* what;
        std::string skipped, kept;
        // False only where the kept word is too long, in which case neither table may take its
        // row.
        bool stored;
    } cases[] = {
        {"short words", "Zorgonia", "Cruiser", true},
        {"a skipped word that fills the line", within, "Cruiser", true},
        {"a skipped word in a line a byte longer", past, "Cruiser", true},
        {"a skipped word longer than a field takes", beyond, "Cruiser", true},
        {"a kept word longer than a field takes", "Zorgonia", beyond, false},
    };
    for (const auto& c : cases) {
        // A new game for each case, since a stored row would change the cost and the number of
        // bombings that the next one compares with.
        CTestGame game;
        ASSERT_TRUE(ImportReport(game.DB(), ReadReportFixture()));
        const size_t bombingsBefore = game.All<RK_BOMBING>().size();
        ImportReportSection(game.DB(), RS_PRODUCTION, production + productionRow(c.skipped, c.kept), 2);
        ImportReportSection(game.DB(), RS_BOMBINGS, bombings + bombingRow(c.skipped, c.kept), 2);
        // Planet 1 has a cost of 230 from the sample. It changes to 321 if the new row was read
        // and must stay as it was if the row was refused.
        EXPECT_FLOAT_EQ(game.Planet(1).second.productionCost, c.stored ? 321.f : 230.f) << c.what;
        const auto all = game.All<RK_BOMBING>();
        ASSERT_EQ(all.size(), bombingsBefore + (c.stored ? 1 : 0)) << c.what;
        if (c.stored) {
            // The attack comes after the long word and several other columns, so 7.5 here shows
            // that the reading went on at the right place.
            EXPECT_FLOAT_EQ(all.back().second.attack, 7.5f) << c.what;
        }
    }
}

}  // namespace
