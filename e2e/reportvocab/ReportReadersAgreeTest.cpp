// The server writes each race's report of a six-race game; the client's parser
// imports it into a turn database and the automated player reads it into its
// model. Every figure the player reads must be the one the client stored:
// races, ship types, planets, the reader's groups and fleets, battles,
// bombings and routes.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cctype>
#include <map>
#include <memory>
#include <sstream>

#include "aiplayer/FileTurnStore.h"
#include "aiplayer/ReportModel.h"
#include "client/foundation/SmartPtr.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/report/ReportParser.h"
#include "e2e/support/ReportDatabase.h"
#include "server/reports/TurnReportWriter.h"
#include "server/reports/tests/RandomReportGame.h"

namespace {

using namespace VORLAX_KERNEL;

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A stored report file: lines end with CR LF.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The client's database of one report, read back record by record, its texts as the model holds them.
class ClientReport : public e2esupport::CReportDatabase {
public:
    ClientReport(const std::string& race, int turn) : CReportDatabase(U16(race), turn) {}
    QString Text(const S_STORAGELINK& link) { return Q(TextOf(link)); }
    template <ERecordKind K>
    QString NameOf(const S_STORAGELINK& link) {
        return Q(CReportDatabase::NameOf<K>(link));
    }
};

// The word a planets table shows for what the client stored as the planet's production.
QString ProductionWord(ClientReport& db, const S_PLANETSTATE& p) {
    static const char* const kTechs[] = {"Drive", "Weapons", "Shields", "Cargo"};
    switch (p.production) {
        case 0:
            return QStringLiteral("Capital");
        case 1:
            return QStringLiteral("Materials");
        case 2:
            return db.NameOf<RK_SCIENCE>(p.productionTarget) + QStringLiteral("_Research");
        case 3:
            return QString::fromLatin1(kTechs[p.productionTech & 3]) + QStringLiteral("_Research");
        case 4:
            return db.NameOf<RK_SHIPTYPE>(p.productionTarget);
        default:
            return QStringLiteral("-");
    }
}

// The client's code of a group's or fleet's state word; -1 for a word no state has.
int StateCode(const QString& word) {
    static const std::map<QString, int> codes = {{QStringLiteral("In_Orbit"), 0},
                                                 {QStringLiteral("Launched"), 1},
                                                 {QStringLiteral("In_Space"), 2},
                                                 {QStringLiteral("Upgrade"), 3},
                                                 {QStringLiteral("Transferred"), 10}};
    const auto it = codes.find(word);
    return it == codes.end() ? -1 : it->second;
}

class ReportReaders : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() /
                   ("reportreaders_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                    "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    void Compare(Game& game, Race& reader);

    std::filesystem::path m_folder;
    // What the comparisons covered, so a reader that drops a table in both programs cannot pass unseen.
    std::map<std::string, int> m_seen;
};

void ReportReaders::Compare(Game& game, Race& reader) {
    SCOPED_TRACE("options \"" + game.Options + "\" reader " + reader.name);
    ReportWriterHooks hooks;
    hooks.dataFolder = [this](const Game&) { return m_folder; };
    std::ostringstream out;
    ASSERT_TRUE(TurnReportWriter(hooks).WriteRaceReportText(reader, "Z", out));
    const std::string text = WithCrLf(out.str());

    ClientReport db(reader.name, game.Turn);
    QString error;
    ASSERT_TRUE(ImportReport(db.DB(), text, &error)) << error.toStdString();
    TELD::S_REPORTMODEL model;
    ASSERT_TRUE(TELD::ReadReport(TELD::CFileTurnStore::DecodeReport(QByteArray::fromStdString(text)), model, error))
        << error.toStdString();

    // Heading and map.
    const auto headers = db.All<RK_HEADER>();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(model.race, Q(db.DB().GetRaceName()));
    EXPECT_EQ(model.game, db.Text(headers[0].second.gameName));
    EXPECT_EQ(model.turn, headers[0].second.turn);
    EXPECT_FLOAT_EQ(model.gameSize, headers[0].second.mapSize);

    // Races.
    std::map<QString, std::pair<S_STORAGELINK, S_RACESTATE>> races;
    for (auto& [link, r] : db.All<RK_RACE>()) races[db.Text(r.name)] = {link, r};
    ASSERT_EQ(model.races.size(), races.size());
    for (const TELD::S_MRACE& r : model.races) {
        SCOPED_TRACE(r.name.toStdString());
        ASSERT_TRUE(races.count(r.name));
        const S_RACESTATE& c = races[r.name].second;
        EXPECT_FLOAT_EQ(r.drives, c.tech[0]);
        EXPECT_FLOAT_EQ(r.weapons, c.tech[1]);
        EXPECT_FLOAT_EQ(r.shields, c.tech[2]);
        EXPECT_FLOAT_EQ(r.cargo, c.tech[3]);
        EXPECT_FLOAT_EQ(r.population, c.population);
        EXPECT_FLOAT_EQ(r.industry, c.industry);
        EXPECT_EQ(r.planets, c.planets);
        EXPECT_EQ(r.relation == QStringLiteral("War") ? 0 : r.relation == QStringLiteral("Peace") ? 1 : 2, c.relation);
    }

    // Ship types of every race, the reader's named by its name.
    size_t clientTypes = 0;
    for (auto& [name, race] : races) {
        for (auto& [link, t] : db.Chain<RK_SHIPTYPE>(race.second.shipTypes)) {
            ++clientTypes;
            const QString typeName = db.Text(t.name);
            SCOPED_TRACE((name + u' ' + typeName).toStdString());
            const TELD::S_MSHIPTYPE* m = model.ShipType(name, typeName);
            ASSERT_NE(m, nullptr);
            EXPECT_FLOAT_EQ(m->drives, t.drive);
            EXPECT_EQ(m->arm, t.armament);
            EXPECT_FLOAT_EQ(m->weapons, t.weapons);
            EXPECT_FLOAT_EQ(m->shields, t.shields);
            EXPECT_FLOAT_EQ(m->cargo, t.cargo);
            // The table prints the mass with two decimals; the client works it out from the design.
            EXPECT_NEAR(m->mass, EmptyShipMass(t), 0.0051);
        }
    }
    EXPECT_EQ(model.shipTypes.size(), clientTypes);
    m_seen["races"] += static_cast<int>(races.size());
    m_seen["ship types"] += static_cast<int>(clientTypes);

    // Planets: owned, free and unidentified, with every figure of their tables.
    const auto planets = db.All<RK_PLANET>();
    ASSERT_EQ(model.planets.size(), planets.size());
    for (const auto& [link, p] : planets) {
        SCOPED_TRACE("planet #" + std::to_string(p.number));
        const TELD::S_MPLANET* m = model.Planet(p.number);
        ASSERT_NE(m, nullptr);
        EXPECT_FLOAT_EQ(m->x, p.x);
        EXPECT_FLOAT_EQ(m->y, p.y);
        EXPECT_EQ(m->identified, p.state != 0);
        EXPECT_EQ(m->owner, p.state == 2 ? db.NameOf<RK_RACE>(p.owner) : QString());
        ++m_seen[p.state == 0 ? "unidentified planets" : p.state == 1 ? "free planets" : "owned planets"];
        // An unidentified planet is named only by a battle fought there.
        EXPECT_EQ(m->name, db.Text(p.name));
        if (p.state == 0) continue;
        EXPECT_FLOAT_EQ(m->size, p.size);
        EXPECT_FLOAT_EQ(m->resources, p.resources);
        EXPECT_FLOAT_EQ(m->capital, p.capital);
        EXPECT_FLOAT_EQ(m->materials, p.materials);
        if (p.state != 2) continue;
        EXPECT_FLOAT_EQ(m->population, p.population);
        EXPECT_FLOAT_EQ(m->industry, p.industry);
        EXPECT_FLOAT_EQ(m->colonists, p.colonists);
        EXPECT_FLOAT_EQ(m->power, p.freeProduction);
        EXPECT_EQ(Lower(m->producing.toStdString()), Lower(ProductionWord(db, p).toStdString()));
        // Routes from the reader's planets.
        for (int kind = 0; kind < 4; ++kind) {
            int theirs = -1;
            for (const TELD::S_MROUTE& r : model.routes)
                if (r.from == p.number && r.kind == kind) theirs = r.to;
            EXPECT_EQ(theirs, db.PlanetNumber(p.routes[kind])) << "route " << kind;
            if (theirs >= 0) ++m_seen["routes"];
        }
    }

    // The reader's groups, in the report's order.
    const S_RACESTATE& own = races[model.race].second;
    const auto groups = db.Chain<RK_GROUP>(own.groups);
    ASSERT_EQ(model.groups.size(), groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
        const TELD::S_MGROUP& m = model.groups[i];
        const S_GROUPTECHSTATE& g = groups[i].second;
        SCOPED_TRACE("group " + std::to_string(g.number));
        EXPECT_EQ(m.number, g.number);
        EXPECT_EQ(m.ships, g.ships);
        EXPECT_EQ(m.type, db.NameOf<RK_SHIPTYPE>(g.shipType));
        EXPECT_FLOAT_EQ(m.drives, g.tech[0]);
        EXPECT_FLOAT_EQ(m.weapons, g.tech[1]);
        EXPECT_FLOAT_EQ(m.shields, g.tech[2]);
        EXPECT_FLOAT_EQ(m.cargo, g.tech[3]);
        const char* const cargo[] = {"CAP", "MAT", "COL", "-"};
        EXPECT_EQ(m.load, QString::fromLatin1(cargo[g.cargo & 3]));
        EXPECT_FLOAT_EQ(m.loadPerShip, g.load);
        EXPECT_EQ(m.destination, db.PlanetNumber(g.destination));
        // A group at a planet shows no origin: the client keeps its destination there.
        EXPECT_EQ(m.origin < 0 ? m.destination : m.origin, db.PlanetNumber(g.origin));
        EXPECT_FLOAT_EQ(m.range, g.range);
        EXPECT_FLOAT_EQ(m.speed, g.speed);
        EXPECT_EQ(m.fleet, g.fleet.IsNone() ? QStringLiteral("-") : db.NameOf<RK_FLEET>(g.fleet));
        EXPECT_EQ(StateCode(m.state), g.state) << m.state.toStdString();
        ++m_seen["groups " + m.state.toStdString()];
        if (m.fleet != QStringLiteral("-")) ++m_seen["groups in fleets"];
    }

    // The reader's fleets.
    const auto fleets = db.Chain<RK_FLEET>(own.fleets);
    ASSERT_EQ(model.fleets.size(), fleets.size());
    for (size_t i = 0; i < fleets.size(); ++i) {
        EXPECT_EQ(model.fleets[i].name, db.Text(fleets[i].second.name));
        EXPECT_EQ(StateCode(model.fleets[i].state), fleets[i].second.state) << model.fleets[i].state.toStdString();
    }

    // Battles: the planet and each side's ships at the start and left.
    const auto battles = db.All<RK_BATTLE>();
    ASSERT_EQ(model.battles.size(), battles.size());
    for (size_t i = 0; i < battles.size(); ++i) {
        const S_BATTLERECORD& b = battles[i].second;
        SCOPED_TRACE("battle at #" + std::to_string(db.PlanetNumber(b.planet)));
        EXPECT_EQ(model.battles[i].planet, db.PlanetNumber(b.planet));
        std::map<QString, std::pair<int, int>> sides;
        for (auto& [link, g] : db.Chain<RK_BATTLEGROUP>(b.groups)) {
            auto& [start, left] = sides[db.NameOf<RK_RACE>(g.owner)];
            start += g.ships;
            left += g.shipsLeft;
        }
        EXPECT_EQ(model.battles[i].ships, sides);
        ++m_seen["battles"];
    }

    // Bombings.
    const auto bombings = db.All<RK_BOMBING>();
    ASSERT_EQ(model.bombings.size(), bombings.size());
    for (size_t i = 0; i < bombings.size(); ++i) {
        const S_BOMBINGRECORD& b = bombings[i].second;
        EXPECT_EQ(model.bombings[i].attacker, db.NameOf<RK_RACE>(b.attacker));
        EXPECT_EQ(model.bombings[i].victim, db.NameOf<RK_RACE>(b.owner));
        EXPECT_EQ(model.bombings[i].planet, db.PlanetNumber(b.planet));
        EXPECT_FLOAT_EQ(model.bombings[i].amount, b.attack);
        ++m_seen["bombings"];
    }
}

}  // namespace

TEST_F(ReportReaders, EveryRaceOfASixRaceGameReadsTheSameThroughBothReaders) {
    struct Case {
        const char* options;
        uint32_t seed;
    };
    // Open, team and blind games, each with battles, bombings, fleets and routes.
    const Case cases[] = {{"bv", 21}, {"bvt", 22}, {"bvH", 23}};
    for (const Case& c : cases) {
        Game game;
        reporttest::RandomGameShape shape;
        shape.races = 6;
        shape.options = c.options;
        reporttest::BuildRandomGame(game, c.seed, shape, m_folder);
        if (game.IsTeamMode()) {
            game.Teams.emplace_back("Blue");
            game.Teams.back().members = {0, 2, 4};
            game.Teams.emplace_back("Red");
            game.Teams.back().members = {1, 3, 5};
            for (Race& r : game.Races) r.team = r.number % 2;
        }
        for (Race& reader : game.Races) Compare(game, reader);
    }
    for (const char* what : {"races", "ship types", "unidentified planets", "free planets", "owned planets", "routes",
                             "groups In_Orbit", "groups Launched", "groups In_Space", "groups Upgrade",
                             "groups Transferred", "groups in fleets", "battles", "bombings"})
        EXPECT_GT(m_seen[what], 0) << what;
}
