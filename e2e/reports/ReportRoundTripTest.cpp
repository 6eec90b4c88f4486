// The server writes every race's turn report and the game master's report;
// the client's parser imports each into a fresh turn database; everything the
// server knows the reader may see is found there with the same figures, and
// no row is refused.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "client/foundation/Log.h"
#include "client/foundation/SmartPtr.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/report/ReportParser.h"
#include "e2e/support/ReportDatabase.h"
#include "server/kernel/KernelRandom.h"
#include "server/reports/ReportSectionHelpers.h"
#include "server/reports/TurnReportWriter.h"
#include "server/reports/tests/RandomReportGame.h"
#include "server/reports/tests/ReportFixture.h"
#include "server/turn/TurnEngine.h"

using namespace VORLAX_KERNEL;

namespace {

// Copies unit by unit without decoding, here and in U8 below, so both sides agree on a name only
// while its text is plain ASCII.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string U8(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Printed with two decimals (or as a whole number) and read back as a float.
::testing::AssertionResult Near(double expected, float actual) {
    // Rounding to two decimals moves a figure by at most 0.005; the 0.0001 on top and the relative
    // part absorb the error of a float. An expected 12.345 accepts 12.35 (off by 0.005) but not
    // 12.36 (off by 0.015), while an expected 100000 tolerates about 0.105.
    if (std::fabs(expected - actual) <= 0.0051 + std::fabs(expected) * 1e-6) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", read " << actual;
}

// Expects bare newlines: a carriage return already in the text would be doubled. The reserve
// allows for one line end in every twenty characters; a text with shorter lines merely
// reallocates.
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 20);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// One imported report: the database of the reader and readers of its records.
class ImportedReport : public e2esupport::CReportDatabase {
public:
    ImportedReport(const std::string& race, int turn) : CReportDatabase(U16(race), turn) {}

    std::string Text(const S_STORAGELINK& link) { return U8(TextOf(link)); }
    // The name is the key, so of two records with one name only the later would remain. The link
    // is kept beside the record because the record itself does not hold it.
    std::map<std::string, std::pair<S_STORAGELINK, S_RACESTATE>> Races() {
        std::map<std::string, std::pair<S_STORAGELINK, S_RACESTATE>> out;
        for (auto& [link, r] : All<RK_RACE>()) out[Text(r.name)] = {link, r};
        return out;
    }
    std::string RaceName(const S_STORAGELINK& link) { return U8(NameOf<RK_RACE>(link)); }
    // Planets by the number the reader sees.
    std::map<int, std::pair<S_STORAGELINK, S_PLANETSTATE>> Planets() {
        // Two records with one number would fold into the later one here; the comparison of map
        // size with the game's planet count in the game master tests would then show it.
        std::map<int, std::pair<S_STORAGELINK, S_PLANETSTATE>> out;
        for (auto& [link, p] : All<RK_PLANET>()) out[p.number] = {link, p};
        return out;
    }
    std::string ShipTypeName(const S_STORAGELINK& link) { return U8(NameOf<RK_SHIPTYPE>(link)); }
};

std::vector<std::string> RefusedRows() {
    // The log is shared by the whole process, so this reports on one import only if ClearRecentLog
    // ran just before it. Other log lines are passed over by their opening words.
    std::vector<std::string> refused;
    for (const QString& line : RecentLogLines())
        if (line.startsWith(QStringLiteral("Report section"))) refused.push_back(line.toStdString());
    return refused;
}

class ReportRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        // Test name and process id keep test programs running side by side out of each other's
        // folders. The name of a parameterized test contains a slash, so this can be a nested
        // path.
        m_folder = std::filesystem::temp_directory_path() /
                   ("roundtrip_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                    std::to_string(::getpid()));
        // Makes the parent levels too, which the slash in a parameterized test's name requires.
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    TurnReportWriter Writer() {
        ReportWriterHooks hooks;
        // Every game gets the fixture's folder, the same one ShotLines reads. The hook captures
        // this, so a writer must not outlive the test that made it.
        hooks.dataFolder = [this](const Game&) { return m_folder; };
        return TurnReportWriter(hooks);
    }

    // The shot lines of a battle's protocol file.
    int ShotLines(const Game& game, int planet, int round) {
        // The protocol is filed under the turn in which the battle was fought, and the turn
        // counter has moved on by the time reports are checked: in a game at turn 8 the file of
        // turn 7 is opened.
        gzFile f = gzopen((m_folder / BattleProtocolFileName(game.Turn - 1, planet, round)).c_str(), "rb");
        // A battle without a protocol file counts as zero shot lines, and its report is then
        // expected to show none.
        if (!f) return 0;
        std::ostringstream text;
        CopyGzToStream(f, text);
        gzclose(f);
        int lines = 0;
        std::istringstream in(text.str());
        // The comparison adds 1 or 0, so headings and other lines of the protocol do not count.
        for (std::string line; std::getline(in, line);) lines += line.find(" fires on ") != std::string::npos;
        return lines;
    }

    // Writes the reader's report, imports it, and checks every section against the game.
    void CheckRaceReport(Game& game, Race& reader, bool crlf);

    std::filesystem::path m_folder;
};

// Items of the game are looked up among the imported records, and record counts are compared as
// well, so a surplus record fails as surely as a lost one. The game is not left untouched: empty
// fleets of the reader are removed on the way. A failed ASSERT ends only this call, so a test that
// loops over turns has to ask HasFatalFailure itself.
void ReportRoundTrip::CheckRaceReport(Game& game, Race& reader, bool crlf) {
    SCOPED_TRACE(game.Name + " options \"" + game.Options + "\" reader " + reader.name);
    std::ostringstream out;
    ASSERT_TRUE(Writer().WriteRaceReportText(reader, "Z", out));
    // The parser has to take both line endings; callers alternate the flag so that both are
    // covered.
    const std::string text = crlf ? WithCrLf(out.str()) : out.str();
    ImportedReport db(reader.name, game.Turn);
    // Must stay directly before the import, or rows refused by an earlier import would be charged
    // to this one.
    ClearRecentLog();
    QString error;
    ASSERT_TRUE(ImportReport(db.DB(), text, &error)) << error.toStdString();
    // No row is refused: rivals' heroes of designs the reader does not see are kept by their type's name.
    std::vector<std::string> refused = RefusedRows();
    // Section title and reason must both match. An unknown race in another section, or another
    // reason in this section, still fails the test.
    std::erase_if(refused, [&](const std::string& line) {
        // The closing lines after the final states of a finished game are no rows.
        return line.find("THE FINAL RACES STATES ARE:") != std::string::npos &&
               line.find("row skipped (unknown race): \t<<< ") != std::string::npos;
    });
    // Comparing with an empty list, instead of asking for emptiness, prints the refused rows when
    // it fails.
    EXPECT_EQ(refused, std::vector<std::string>()) << text;

    // Header and map figures.
    const auto headers = db.All<RK_HEADER>();
    // Fatal, because the first header is read without a further check below.
    ASSERT_EQ(headers.size(), 1u);
    const S_GAMEDBHEADER& h = headers[0].second;
    EXPECT_EQ(h.turn, game.Turn);
    EXPECT_EQ(db.Text(h.gameName), game.Name);
    EXPECT_TRUE(Near(game.Size, h.mapSize));
    EXPECT_EQ(h.planets, game.GetPlanetCount());
    EXPECT_EQ(h.players, game.GetRaceCount());
    EXPECT_FLOAT_EQ(h.version1, 3.17f);
    EXPECT_TRUE(Near(game.RulesVersion, h.version2));
    EXPECT_TRUE(Near(RoundTo2(game.GetTotalVotes()), h.totalVotes));

    // Races: every race, its relation, and true figures where the reader is told them.
    auto races = db.Races();
    for (const Race& r : game.Races) {
        // The report name is looked up, not the plain one, since a race out of the game is listed
        // under a different name. The rivals' checks further down skip such races and can
        // therefore use the plain name.
        auto it = races.find(r.GetReportName());
        ASSERT_NE(it, races.end()) << r.GetReportName();
        const S_RACESTATE& rs = it->second.second;
        // The reader has no relation to itself worth comparing, so its own row is exempt.
        if (r.number != reader.number) {
            EXPECT_EQ(rs.relation, game.IsAtPeace(reader.number, r.number) ? 1 : 0);
        }
        // In a blind game a rival's figures are withheld, unless that race is out of the game; the
        // reader's own are always compared. Index 0 of the tech array is the drive and index 3 the
        // cargo.
        if (!game.IsBlind() || r.number == reader.number || r.isOut) {
            EXPECT_TRUE(Near(r.drive, rs.tech[0])) << r.name;
            EXPECT_TRUE(Near(r.cargo, rs.tech[3])) << r.name;
            EXPECT_TRUE(Near(r.totalPopulation, rs.population)) << r.name;
            EXPECT_EQ(rs.planets, r.ownedPlanets.size()) << r.name;
            EXPECT_TRUE(Near(r.votes, rs.votes)) << r.name;
        }
        // Checks only that a team was linked, not which one.
        if (game.IsTeamMode() && game.GetTeam(r.team)) {
            EXPECT_FALSE(rs.team.IsNone()) << r.name;
        }
    }
    const Race* voted = game.RaceAt(reader.voteFor);
    ASSERT_NE(voted, nullptr);
    // Indexing the map with an absent name would quietly add a blank record. The loop above has
    // already insisted that every race is present, so this reads the imported one.
    EXPECT_EQ(db.RaceName(races[reader.name].second.votedFor), voted->GetReportName());
    // One vote goes with each thousand of population: a total of 3000 gives 3 votes.
    EXPECT_TRUE(Near(reader.totalPopulation / 1000, races[reader.name].second.votesGiven));

    // Planets: the seen ones with their figures, the unseen ones by position.
    auto planets = db.Planets();
    for (const Planet& p : game.Planets) {
        // A reader may know a planet under another number than the game's own index. Everything
        // imported uses the reader's number, so every comparison has to translate first.
        const int shown = reader.GetVisiblePlanetNumber(p.number);
        auto it = planets.find(shown);
        if (!reader.SeesPlanet(p.number)) {
            // Absence is allowed only in this mode. If the planet is listed after all, its
            // position is still checked below.
            if (game.IsSuperBlind() && it == planets.end()) continue;  // only planets it has reason to know
            ASSERT_NE(it, planets.end()) << "unseen planet " << p.number;
            EXPECT_TRUE(Near(reader.ToRelativeX(p.x), it->second.second.x)) << p.number;
            continue;
        }
        ASSERT_NE(it, planets.end()) << "planet " << p.name;
        const S_PLANETSTATE& ps = it->second.second;
        EXPECT_EQ(db.Text(ps.name), p.name);
        // A planet in sight is stored as 2 when it has an owner and 1 when it is free; RaceAt
        // yields null for the free one.
        EXPECT_EQ(ps.state, game.RaceAt(p.owner) ? 2 : 1) << p.name;
        EXPECT_TRUE(Near(reader.ToRelativeX(p.x), ps.x)) << p.name;
        EXPECT_TRUE(Near(reader.ToRelativeY(p.y), ps.y)) << p.name;
        EXPECT_TRUE(Near(p.size, ps.size)) << p.name;
        EXPECT_TRUE(Near(p.resources, ps.resources)) << p.name;
        EXPECT_TRUE(Near(p.capital, ps.capital)) << p.name;
        if (const Race* owner = game.RaceAt(p.owner)) {
            EXPECT_EQ(db.RaceName(ps.owner), owner->number == reader.number ? reader.name : owner->name) << p.name;
            EXPECT_TRUE(Near(p.population, ps.population)) << p.name;
            EXPECT_TRUE(Near(p.industry, ps.industry)) << p.name;
            EXPECT_TRUE(Near(p.L, ps.freeProduction)) << p.name;
        }
        if (p.owner == reader.number) {
            for (int kind = 0; kind < 4; ++kind) {
                // Negative means no route of this kind. Zero is a real planet number, so the test
                // must not treat it as missing.
                const int to = p.GetRoute(kind);
                if (to < 0) {
                    EXPECT_TRUE(ps.routes[kind].IsNone()) << p.name;
                } else {
                    EXPECT_EQ(db.PlanetNumber(ps.routes[kind]), reader.GetVisiblePlanetNumber(to))
                        << p.name << " route " << kind;
                }
            }
            // Null when the planet builds no ships, in which case cost and progress are not
            // compared.
            const ShipType* building = p.productionKind == ProduceShips
                                           ? reader.GetShipType(reader.FindShipType(p.productionSubject))
                                           : nullptr;
            if (building) {
                // A ship costs ten times its mass, and progress is reported on the same scale: a
                // mass of 12.5 is a cost of 125, and a stored progress of 3 appears as 30.
                EXPECT_TRUE(Near(building->GetMass() * 10, ps.productionCost)) << p.name;
                EXPECT_TRUE(Near(p.shipProgress * 10, ps.productionProgress)) << p.name;
            }
        }
    }

    // Designs and sciences of the reader itself.
    const auto& own = races[reader.name].second;
    // A race record holds only the link to its first design; Chain follows the links from there to
    // collect the rest.
    const auto types = db.Chain<RK_SHIPTYPE>(own.shipTypes);
    size_t active = 0;
    for (const ShipType& t : reader.shipTypes) {
        // Deleted designs stay in the race's list, where groups refer to designs by index, but the
        // report must not show them.
        if (t.IsDeleted()) continue;
        ++active;
        bool found = false;
        for (auto& [link, rec] : types)
            if (db.Text(rec.name) == t.name) {
                found = true;
                EXPECT_TRUE(Near(t.drive, rec.drive)) << t.name;
                EXPECT_EQ(rec.armament, t.armament) << t.name;
                EXPECT_TRUE(Near(t.cargo, rec.cargo)) << t.name;
            }
        EXPECT_TRUE(found) << t.name;
    }
    // The loop above proves no design was lost; equal counts prove that no deleted or duplicate
    // one came in.
    EXPECT_EQ(types.size(), active);
    EXPECT_EQ(db.Chain<RK_SCIENCE>(own.sciences).size(), reader.sciences.size());

    // The reader's fleets and groups.
    reader.RemoveEmptyFleets();
    // The reader's empty fleets are removed from the game just before this, as the report is
    // expected to list none; the counts would differ otherwise.
    const auto fleets = db.Chain<RK_FLEET>(own.fleets);
    EXPECT_EQ(fleets.size(), reader.fleets.size());
    for (auto& [link, f] : fleets) {
        const int k = reader.FindFleet(db.Text(f.name));
        // Fatal, because the index is used on the fleet list right after; a name unknown to the
        // game gives a negative one.
        ASSERT_GE(k, 0) << db.Text(f.name);
        // A group that has lost all its ships can still carry its fleet's name, so only groups
        // with ships count towards the fleet's size.
        EXPECT_EQ(f.groups,
                  static_cast<int>(std::count_if(reader.groups.begin(), reader.groups.end(), [&](const Group& g) {
                      return g.ships > 0 && g.fleetName == reader.fleets[k].name;
                  })));
        EXPECT_TRUE(Near(reader.fleets[k].distanceLeft, f.range));
    }
    const auto groups = db.Chain<RK_GROUP>(own.groups);
    size_t withShips = 0;
    for (const Group& g : reader.groups) {
        // Used-up groups remain in the race's list with no ships and have no row in the report.
        if (g.ships <= 0) continue;
        ++withShips;
        // Points into the local list of records, which outlives every use of it here.
        const S_GROUPTECHSTATE* found = nullptr;
        for (auto& [link, rec] : groups)
            if (rec.number == g.number) found = &rec;
        ASSERT_NE(found, nullptr) << "group " << g.number;
        EXPECT_EQ(found->ships, g.ships);
        EXPECT_EQ(db.ShipTypeName(found->shipType), reader.shipTypes[g.shipType].name);
        EXPECT_EQ(db.PlanetNumber(found->destination), reader.GetVisiblePlanetNumber(g.destination));
        // An orbiting group has no origin to show, so there is nothing of the game's to compare
        // with in that state.
        if (g.state != In_Orbit) {
            EXPECT_EQ(db.PlanetNumber(found->origin), reader.GetVisiblePlanetNumber(g.origin)) << g.number;
        }
        // Transferred has its own code, 10, on the client's side; the other states keep the number
        // the kernel gives them.
        EXPECT_EQ(found->state, g.state == Transferred ? 10 : g.state) << g.number;
        // A negative distance left in the game counts as arrived and is reported as 0.
        EXPECT_TRUE(Near(g.distanceLeft > 0 ? g.distanceLeft : 0, found->range)) << g.number;
        EXPECT_TRUE(Near(g.GetDrive(), found->tech[0])) << g.number;
        EXPECT_TRUE(Near(g.cargoLoad, found->load)) << g.number;
        // An empty hold is stored as cargo 3 whatever type the group last carried, so the kernel's
        // type matters only when the load is above zero.
        EXPECT_EQ(found->cargo, g.cargoLoad > 0 ? g.cargoType : 3) << g.number;
        // Only being in a fleet or not is compared; the fleet's name is not.
        EXPECT_EQ(found->fleet.IsNone(), g.fleetName.empty()) << g.number;
    }
    EXPECT_EQ(groups.size(), withShips);

    // Rivals: their groups in sight, their designs seen in them.
    for (const Race& r : game.Races) {
        if (r.number == reader.number || r.isOut) continue;
        // Groups in space are left out even if bound for a planet in sight. They belong to the
        // incoming and unidentified tables, which are counted further down.
        size_t inSight = 0;
        for (const Group& g : r.groups)
            if (g.ships > 0 && g.state != In_Space && reader.SeesPlanet(GroupPlanet(g))) ++inSight;
        const auto theirs = db.Chain<RK_GROUP>(races[r.name].second.groups);
        EXPECT_EQ(theirs.size(), inSight) << r.name;
        // Ensures each rival's group has a link that leads to a named design.
        for (auto& [link, rec] : theirs) EXPECT_NE(db.ShipTypeName(rec.shipType), "<none>") << r.name;
    }

    // Rivals' sciences researched on planets in sight.
    for (const Race& r : game.Races) {
        if (r.number == reader.number || r.isOut) continue;
        // A set, since several planets may research one science while the report names it once.
        std::set<std::string> seen;
        for (int32_t n : r.ownedPlanets) {
            const Planet& p = game.GetPlanet(n);
            // Asks what the reader knows of the planet's production, not what the planet does now.
            // Research whose subject is not in the race's own list of sciences is not expected in
            // the report's science table.
            if (reader.SeesPlanet(n) && KnownProductionKind(game, reader, p) == ProduceResearch &&
                r.FindScience(KnownProductionSubject(game, reader, p)) >= 0)
                seen.insert(KnownProductionSubject(game, reader, p));
        }
        std::set<std::string> found;
        for (auto& [link, sc] : db.Chain<RK_SCIENCE>(races[r.name].second.sciences)) found.insert(db.Text(sc.name));
        EXPECT_EQ(found, seen) << r.name;
    }

    // Battles, with their groups and shots.
    // Battles, each with its groups and as many shot lines as its protocol file holds.
    std::multiset<std::pair<int, int>> battlesExpected;  // shown planet, shot lines
    // The collection is a multiset because one planet can see a battle in both rounds; with equal
    // shot counts the two entries would be identical, and a plain set would lose one.
    for (int round = 1; round <= 2; ++round)
        for (int32_t n : round == 1 ? reader.battlesRound1 : reader.battlesRound2) {
            // A planet on the reader's list counts only if its own mark for that round is set too.
            const Planet& p = game.GetPlanet(n);
            if (round == 1 ? p.battleInRound1 : p.battleInRound2)
                battlesExpected.emplace(reader.GetVisiblePlanetNumber(n), ShotLines(game, n, round));
        }
    std::multiset<std::pair<int, int>> battlesFound;
    for (auto& [link, b] : db.All<RK_BATTLE>()) {
        battlesFound.emplace(db.PlanetNumber(b.planet), b.shotLines);
        // A battle needs at least two sides, each with at least one group.
        EXPECT_GE(db.Chain<RK_BATTLEGROUP>(b.groups).size(), 2u);
        // Shot records and the count of shot lines must be absent together or present together.
        EXPECT_EQ(db.Chain<RK_SHOT>(b.shots).empty(), b.shotLines == 0);
    }
    EXPECT_EQ(battlesFound, battlesExpected);

    // Bombings the reader is told of.
    size_t bombingsExpected = 0;
    for (const Planet& p : game.Planets) {
        if (p.bombings.empty()) continue;
        bool shown = reader.SeesPlanet(p.number) || reader.bombedPlanets.count(p.number);
        // Taking part in one bombing reveals all of them at that planet: with three bombings and
        // the reader the victim of just one, all three are expected.
        for (const PlanetBombing& b : p.bombings)
            if (b.attacker == reader.number || b.victim == reader.number) shown = true;
        if (shown) bombingsExpected += p.bombings.size();
    }
    const auto bombings = db.All<RK_BOMBING>();
    EXPECT_EQ(bombings.size(), bombingsExpected);
    for (auto& [link, b] : bombings) {
        // There is no lookup from the reader's number back to a planet, so each planet's shown
        // number is tried in turn.
        const Planet* p = nullptr;
        for (const Planet& q : game.Planets)
            if (reader.GetVisiblePlanetNumber(q.number) == db.PlanetNumber(b.planet)) p = &q;
        ASSERT_NE(p, nullptr);
        // Any bombing of the planet with the same attacker and power will do, as the records carry
        // no number to pair them by. The total count above guards against lost ones.
        bool matched = false;
        for (const PlanetBombing& pb : p->bombings)
            if (db.RaceName(b.attacker) == game.GetRace(pb.attacker).GetReportName() && Near(pb.power, b.attack))
                matched = true;
        EXPECT_TRUE(matched) << p->name;
    }

    // Explosions, every one in every report; incoming and unidentified groups.
    EXPECT_EQ(db.All<RK_DAMAGE>().size(), game.Explosions.size());
    // A rival's group in space is incoming when its destination's owner is one CoversForReader
    // accepts for this reader. PlanetAt is asked first, so GetPlanet never gets a destination that
    // is no planet.
    size_t incoming = 0;
    for (const Race& r : game.Races)
        if (r.number != reader.number && !r.isOut)
            for (const Group& g : r.groups)
                if (g.ships > 0 && g.state == In_Space && game.PlanetAt(g.destination) &&
                    CoversForReader(game, reader, game.GetPlanet(g.destination).owner))
                    ++incoming;
    EXPECT_EQ(db.All<RK_INCOMING>().size(), incoming);
    // One record can stand for several groups, so the group counts are added up instead of the
    // records.
    size_t unidentified = 0;
    for (auto& [link, u] : db.All<RK_UNIDENTIFIED>()) unidentified += static_cast<size_t>(u.groups);
    // Counts the groups in space that the incoming table left out, so no group is in both. Such a
    // group shows up if it is within 30 times the reader's drive of one of its planets: a drive of
    // 2.5 reaches 75.
    size_t near = 0;
    for (const Race& r : game.Races)
        if (r.number != reader.number && !r.isOut)
            for (const Group& g : r.groups) {
                const Planet* to = game.PlanetAt(g.destination);
                if (g.ships <= 0 || g.state != In_Space || (to && CoversForReader(game, reader, to->owner))) continue;
                for (int32_t n : reader.ownedPlanets)
                    if (game.GetDistance(g, game.GetPlanet(n)) <= 30 * reader.drive) {
                        ++near;
                        // A group near several of the reader's planets is still one group.
                        break;
                    }
            }
    EXPECT_EQ(unidentified, near);

    // The broadcast notices, with the quit warnings set on the races.
    const std::string broadcast = db.Text(h.broadcast);
    for (const Explosion& x : game.Explosions) {
        std::ostringstream notice;
        WriteExplosionNotice(x, reader, notice);
        // The expected text comes from the server's own notice writer, so the wording is not
        // repeated here. Its closing newline is cut off below so that line endings in the stored
        // broadcast do not matter.
        std::string line = notice.str();
        line.pop_back();
        EXPECT_NE(broadcast.find(line), std::string::npos) << line;
    }
    races = db.Races();
    for (const Race& r : game.Races)
        if (!r.isOut && r.sleepTime >= 7) {
            // The warning starts at seven idle turns and counts down to the tenth: 7 gives 3, 9
            // gives 1.
            EXPECT_EQ(races[r.name].second.quitAfter, 10 - r.sleepTime) << r.name;
        }
}

}  // namespace

TEST_F(ReportRoundTrip, FixtureGameInEveryVisibilityMode) {
    for (const char* options : {"bv", "bvt", "bvH", "bvS"}) {
        for (int reader = 0; reader < 3; ++reader) {
            // Each reader gets a newly built game, because checking a report changes the game it
            // is given.
            Game game;
            reporttest::BuildReportGame(game, options, m_folder);
            if (game.IsTeamMode()) {
                // Membership is held twice, in the team's member list and as a team index in each
                // race, and the two must agree.
                game.Teams.emplace_back("Blue");
                game.Teams.back().members = {0, 1};
                game.Teams.emplace_back("Red");
                game.Teams.back().members = {2};
                for (int i = 0; i < 3; ++i) game.Races[i].team = i < 2 ? 0 : 1;
            }
            CheckRaceReport(game, game.Races[reader], reader % 2 == 0);
        }
    }
}

// Inherits the folder and the checks of the plain fixture and adds the seed as parameter.
class SeededRoundTrip : public ReportRoundTrip, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(SeededRoundTrip, GameOfSixRaces) {
    const uint32_t seed = GetParam();
    {
        for (const char* options : {"b", "bH", "bS"}) {
            reporttest::RandomGameShape shape;
            shape.options = options;
            // Building again from the same seed gives every reader the same starting game, free of
            // changes made by the check before.
            for (int reader = 0; reader < shape.races; ++reader) {
                Game game;
                reporttest::BuildRandomGame(game, seed, shape, m_folder);
                // The line ending depends on seed and reader together, so the same reader meets
                // both endings over consecutive seeds.
                CheckRaceReport(game, game.Races[reader], (seed + reader) % 2 == 0);
            }
        }
    }
}

// The end of the range is not included: seeds 1 to 5 run.
INSTANTIATE_TEST_SUITE_P(Seeds, SeededRoundTrip, ::testing::Range(1u, 6u));

TEST_F(ReportRoundTrip, GameMasterReportsOfSeededGames) {
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Game game;
        reporttest::BuildRandomGame(game, seed, reporttest::RandomGameShape(), m_folder);
        std::ostringstream out;
        ASSERT_TRUE(Writer().WriteGMReportText(game, out));
        ImportedReport db("GMs", game.Turn);
        ClearRecentLog();
        ASSERT_TRUE(ImportReport(db.DB(), out.str()));
        EXPECT_EQ(RefusedRows(), std::vector<std::string>());
        auto planets = db.Planets();
        ASSERT_EQ(planets.size(), game.Planets.size());
        for (const Planet& p : game.Planets) {
            // The game master's report uses the game's own planet numbers and absolute positions,
            // so nothing is translated here, unlike in a race's report.
            const S_PLANETSTATE& ps = planets[p.number].second;
            EXPECT_EQ(db.Text(ps.name), p.name);
            EXPECT_TRUE(Near(p.x, ps.x)) << p.name;
            EXPECT_TRUE(Near(p.size, ps.size)) << p.name;
            EXPECT_TRUE(Near(p.population, ps.population)) << p.name;
        }
        auto races = db.Races();
        size_t battles = 0;
        // Only first-round battles are counted, each adding 1 however the mark is stored.
        for (const Planet& p : game.Planets) battles += p.battleInRound1 != 0;
        EXPECT_EQ(db.All<RK_BATTLE>().size(), battles);
        for (const Race& r : game.Races) {
            size_t groups = 0;
            for (const Group& g : r.groups) groups += g.ships > 0;
            EXPECT_EQ(db.Chain<RK_GROUP>(races[r.name].second.groups).size(), groups) << r.name;
            EXPECT_EQ(db.Chain<RK_FLEET>(races[r.name].second.fleets).size(), r.fleets.size()) << r.name;
            EXPECT_EQ(db.Chain<RK_SCIENCE>(races[r.name].second.sciences).size(), r.sciences.size()) << r.name;
            // The generated games give each race three designs. A race missing from the import
            // would read as a blank record with none, so this also catches that.
            EXPECT_EQ(db.Chain<RK_SHIPTYPE>(races[r.name].second.shipTypes).size(), 3u) << r.name;
        }
    }
}

// The literal counts of battles, bombings and groups below belong to the fixture game; whoever
// changes that game has to adjust them.
TEST_F(ReportRoundTrip, GameMasterReportIsReadAsACompleteReport) {
    Game game;
    reporttest::BuildReportGame(game, "bv", m_folder);
    std::ostringstream out;
    ASSERT_TRUE(Writer().WriteGMReportText(game, out));
    ImportedReport db("GMs", game.Turn);
    ClearRecentLog();
    ASSERT_TRUE(ImportReport(db.DB(), WithCrLf(out.str())));
    const auto headers = db.All<RK_HEADER>();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].second.turn, game.Turn);
    EXPECT_EQ(db.Text(headers[0].second.gameName), game.Name);
    EXPECT_EQ(db.Races().size(), game.Races.size());
    EXPECT_EQ(db.Planets().size(), game.Planets.size());
    EXPECT_EQ(db.All<RK_BATTLE>().size(), 1u);
    EXPECT_EQ(db.All<RK_BOMBING>().size(), 2u);
    size_t groups = 0;
    for (auto& [name, race] : db.Races()) groups += db.Chain<RK_GROUP>(race.second.groups).size();
    EXPECT_EQ(groups, 12u);
    EXPECT_EQ(RefusedRows(), std::vector<std::string>());
}

TEST_F(ReportRoundTrip, FinishedTeamGameWithScenarioTablesAndFinalStates) {
    Game game;
    reporttest::BuildReportGame(game, "bvt", m_folder);
    game.Teams.emplace_back("Blue");
    game.Teams.back().members = {0, 1};
    game.Teams.emplace_back("Red");
    game.Teams.back().members = {2};
    for (int i = 0; i < 3; ++i) game.Races[i].team = i < 2 ? 0 : 1;
    game.Completed = true;
    game.Races[0].role = "Emperor";
    game.Races[1].role = "Ally";
    game.Races[2].role = "Barbarian";
    // Runs after teams and completion are set, so the writer and the checks both work from sight
    // that fits the final setup.
    game.UpdatePlanetVisibility();
    CheckRaceReport(game, game.Races[1], true);

    std::ostringstream out;
    // A second game is built for the other reader, since the check above may have altered the
    // first; teams and roles are copied over so that both describe the same situation.
    Game again;
    reporttest::BuildReportGame(again, "bvt", m_folder);
    again.Teams = game.Teams;
    for (int i = 0; i < 3; ++i) {
        again.Races[i].team = game.Races[i].team;
        again.Races[i].role = game.Races[i].role;
    }
    again.Completed = true;
    again.UpdatePlanetVisibility();
    ASSERT_TRUE(Writer().WriteRaceReportText(again.Races[0], "Z", out));
    ImportedReport db("Alpha", again.Turn);
    ClearRecentLog();
    ASSERT_TRUE(ImportReport(db.DB(), WithCrLf(out.str())));

    // The final states of the game-over block, winners first.
    std::map<std::string, int> states;
    // Keyed by race, so the order of the rows is not part of what is compared.
    for (auto& [link, mark] : db.All<RK_RACEMARK>()) states[db.RaceName(mark.race)] = mark.state;
    EXPECT_EQ(states, (std::map<std::string, int>{{"Alpha", 4}, {"Beta", 2}, {"Gamma", 3}}));
    // Twelve status columns: the team is read, the role after it does not disturb it.
    for (auto& [name, race] : db.Races()) EXPECT_FALSE(race.second.team.IsNone()) << name;
    EXPECT_EQ(db.All<RK_TEAM>().size(), 2u);

    // Hyperchannel #0 to #2, the field over #0,#1,#5 and the unreachable #7.
    const auto channels = db.All<RK_HYPERCHANNEL>();
    ASSERT_EQ(channels.size(), 1u);
    // The client's record names the ends in the reverse order: planet 2 first, then planet 0.
    EXPECT_EQ(db.PlanetNumber(channels[0].second.first), 2);
    EXPECT_EQ(db.PlanetNumber(channels[0].second.second), 0);
    EXPECT_FLOAT_EQ(channels[0].second.value, 2.5f);
    const auto fields = db.All<RK_FIELD>();
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].second.items, 3);
    EXPECT_EQ(fields[0].second.flag, 1);
    const auto marks = db.All<RK_PLANETMARK>();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].second.mark, 1);
    EXPECT_EQ(db.PlanetNumber(marks[0].second.planet), 7);
    EXPECT_EQ(db.All<RK_HERO>().size(), 2u);
}

TEST_F(ReportRoundTrip, RaceOutOfTheGameIsFoundUnderItsRipName) {
    // Only the two remaining races act as readers; race 2 is the one that leaves.
    for (int reader = 0; reader < 2; ++reader) {
        Game game;
        reporttest::BuildReportGame(game, "bv", m_folder);
        // Gamma leaves: its planet falls free, its ships are gone; its bombs still exploded this turn.
        game.Races[2].Quit();
        game.Races[2].isOut = true;
        // Sight and totals both depend on who owns which planet, so they are renewed only after
        // the race has given up its own.
        game.UpdatePlanetVisibility();
        for (Race& r : game.Races) r.RecalculateTotals();
        CheckRaceReport(game, game.Races[reader], reader == 0);
    }
}

// Five turns of a six-race game moved on by the kernel's own turn steps
// (orders that send groups, movement, ship building, production, tidying):
// after every turn each race's report is imported into a fresh database and
// checked against the game as the turn left it.
TEST_F(ReportRoundTrip, SixRacesOverFiveTurnsOfKernelSteps) {
    reporttest::RandomGameShape shape;
    shape.planets = 50;
    Game game;
    reporttest::BuildRandomGame(game, 2026, shape, m_folder);
    // This generator yields the same numbers on every platform for a given seed, and plain
    // remainders are used instead of library distributions, which may differ. The orders are
    // therefore repeatable.
    std::mt19937 orders(17);
    for (int turn = 1; turn <= 5; ++turn) {
        SCOPED_TRACE("turn " + std::to_string(turn));
        // The last turn's battles, bombings and explosions are over.
        for (Planet& p : game.Planets) {
            p.battleInRound1 = p.battleInRound2 = 0;
            p.bombings.clear();
            p.RememberProduction();
        }
        game.Explosions.clear();
        for (Race& r : game.Races) {
            r.battlesRound1.clear();
            r.battlesRound2.clear();
            r.bombedPlanets.clear();
            r.StartTurn(false);
            // A race idle for ten turns leaves; the others but one keep sending orders.
            if (r.sleepTime >= 10) {
                r.Quit();
                r.isOut = true;
                continue;
            }
            // Race 1 keeps its idle count while the others go back to 0, so it alone can carry the
            // quit warning that the check expects from seven turns up.
            if (r.number != 1) r.sleepTime = 0;
            // Orders: some groups in orbit set out for a planet.
            for (Group& g : r.groups)
                if (g.ships > 0 && g.state == In_Orbit && !g.IsInFleet() && orders() % 3 == 0)
                    g.SendTo(static_cast<int>(orders() % game.Planets.size()));
        }
        // Each step is finished for the whole game before the next begins, so no planet builds or
        // produces while some race has yet to move.
        for (Race& r : game.Races) r.MoveGroups();
        for (Planet& p : game.Planets) p.BuildShips();
        for (Planet& p : game.Planets) p.Produce();
        for (Race& r : game.Races) {
            r.TidyGroups({});
            r.RemoveEmptyFleets();
        }
        // The counter moves before any report is written: the header is compared with the new
        // turn, and battle protocols are looked up under the one before it.
        ++game.Turn;
        // Sight follows from where the groups now stand and totals from what the planets now hold,
        // so both come after the turn's steps. Votes are counted in a loop of their own once every
        // race's totals are fresh.
        game.UpdatePlanetVisibility();
        for (Race& r : game.Races) r.RecalculateTotals();
        for (Race& r : game.Races) r.CountVotes();
        for (Race& reader : game.Races)
            if (!reader.isOut) CheckRaceReport(game, reader, (turn + reader.number) % 2 == 0);
        // A fatal failure leaves only the check, not this loop; without this the remaining turns
        // would run on and bury the first error.
        if (HasFatalFailure()) return;
    }
}

namespace {

// The games manager's part in a turn, for a game of this test.
class EngineHost : public VORLAX_TURN::ITurnHost {
public:
    explicit EngineHost(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    std::filesystem::path DataFolder(const Game&) override { return m_folder; }
    // Creating the folder again when it exists does no harm, so it can be asked for any number of
    // times.
    std::filesystem::path PendingFolder(const Game&) override {
        std::filesystem::create_directories(m_folder / "pending");
        return m_folder / "pending";
    }
    // Messages are dropped, as the checks here compare reports only.
    void SendServerBroadcast(Game&, const std::string&, const std::string&) override {}
    void SendServerMessage(Game&, const std::string&, int) override {}
    void SendServerHypercast(Game&, const std::string&, int, int) override {}
    void Log(const Game&, const std::string& line) override { log.push_back(line); }
    std::vector<std::string> log;

private:
    std::filesystem::path m_folder;
};

}  // namespace

// The proof of the report contract: a seeded game of six races runs five turns
// of the turn engine (battles, bombs, bombing, routes, fleets, production);
// after every turn each living race's report and the game master's are imported
// by the client's parser and checked against the game.
TEST_F(ReportRoundTrip, SixRacesOverFiveTurnsOfTheTurnEngine) {
    reporttest::RandomGameShape shape;
    shape.planets = 40;
    shape.battles = 0;  // the engine fights them
    shape.options = "b";
    Game game;
    // No folder is passed because the builder is told to make no battles; the engine's own go to
    // the host's folder.
    reporttest::BuildRandomGame(game, 4242, shape, {});
    // The game's generator drives the engine, while the separate one below draws the orders, so a
    // change in the orders does not shift the position of the engine's sequence by itself.
    game.Random.Seed(4242);
    // Nobody may win the elections within these five turns.
    game.ElectionShare1 = game.ElectionShare2 = 1.01;
    std::mt19937 orders(4242);
    // Every race has a bomb on its way to a rival's home world.
    for (Race& r : game.Races) {
        r.shipTypes.emplace_back("_Bomb", 1, 0, 0, 0, 0);
        // Race n's home world is planet n. The remainder closes the ring: of six races, number 5
        // aims at planet 0.
        const int target = (r.number + 1) % shape.races;
        // The bomb starts with the full distance between the two worlds still to go.
        reporttest::AddGroup(r, "_Bomb", 1, r.number, target, Launched,
                             game.GetDistance(game.GetPlanet(r.number), game.GetPlanet(target)));
    }
    // Host and report writer use the same folder, so the protocols of the engine's battles are
    // found when reports are written and shots counted.
    EngineHost host(m_folder);
    int battles = 0, bombings = 0, explosions = 0;
    for (int turn = 1; turn <= 5; ++turn) {
        SCOPED_TRACE("turn " + std::to_string(turn));
        for (Race& r : game.Races) {
            if (r.isOut) continue;
            if (r.number != 1) r.sleepTime = 0;  // orders came; race 1 stays idle
            // A random number is drawn only for groups that pass the earlier conditions, so
            // changing those conditions changes every later order as well. About one eligible
            // group in three sets out, possibly to the planet where it already is.
            for (Group& g : r.groups)
                if (g.ships > 0 && g.state == In_Orbit && !g.IsInFleet() && orders() % 3 == 0)
                    g.SendTo(static_cast<int>(orders() % game.Planets.size()));
        }
        // Orders must be in place before this call. The engine does the work of the single kernel
        // steps in the test above, so nothing is moved or recounted by hand. A refused turn is
        // fatal and prints the flags that may explain it.
        ASSERT_TRUE(VORLAX_TURN::ProcessTurn(game, host)) << "completed " << game.Completed << " early "
                                                          << game.EarlyTurnMade << " ready " << game.AreAllRacesReady();
        for (const Planet& p : game.Planets) {
            battles += p.battleInRound1 + p.battleInRound2;
            bombings += static_cast<int>(p.bombings.size());
        }
        explosions += static_cast<int>(game.Explosions.size());
        for (Race& reader : game.Races)
            if (!reader.isOut) CheckRaceReport(game, reader, (turn + reader.number) % 2 == 0);
        if (HasFatalFailure()) return;

        std::ostringstream gm;
        ASSERT_TRUE(Writer().WriteGMReportText(game, gm));
        ImportedReport db("GMs", game.Turn);
        ClearRecentLog();
        ASSERT_TRUE(ImportReport(db.DB(), WithCrLf(gm.str())));
        std::vector<std::string> refused = RefusedRows();
        // Refused rows that mention heroes are tolerated in the game master's report; a refusal
        // anywhere else fails.
        std::erase_if(refused, [](const std::string& line) { return line.find("Heroes") != std::string::npos; });
        EXPECT_EQ(refused, std::vector<std::string>());
        EXPECT_EQ(db.Planets().size(), game.Planets.size());
    }
    // The game did what the reports are meant to carry.
    RecordProperty("battles", battles);
    RecordProperty("bombings", bombings);
    RecordProperty("explosions", explosions);
    // In a quiet game the comparisons would pass with nothing to compare. These totals make sure
    // that all three kinds of event took place during the five turns.
    EXPECT_GT(battles, 0);
    EXPECT_GT(bombings, 0);
    EXPECT_GT(explosions, 0);
}
