// The same turn on both sides: the order lines of the planets, ship types and
// races tables (rename planets, rename ship types, production, diplomacy)
// must be accepted by the client's order import and by the server's order
// parser, with the same effect.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "client/objectviews/RenamePlanetCore.h"
#include "client/objectviews/TypeRenameCore.h"
#include "client/objectviews/windows/RacesTable.h"
#include "client/objectviews/windows/ShipTypesTable.h"
#include "client/turndata/orders/OrderImporter.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/tools/tests/ToolTurn.h"
#include "server/kernel/Game.h"
#include "server/kernel/tests/KernelFixture.h"
#include "server/turn/OrderParser.h"

namespace {

using namespace VORLAX_KERNEL;

// The server's copy of the client's tool turn: Alpha at peace with Rigel and
// at war with Vega, the planets by their report numbers (0 a placeholder),
// Alpha's Cruiser and Hauler.
void BuildServerTurn(Game& game) {
    game.Name = "Cross";
    game.Size = 100;
    game.Turn = 5;
    // The order of these calls fixes the race numbers used below and in the tests: Alpha 0, Rigel
    // 1, Vega 2.
    kerneltest::AddRace(game, "Alpha", "apw");
    kerneltest::AddRace(game, "Rigel", "rpw");
    kerneltest::AddRace(game, "Vega", "vpw");
    for (Race& r : game.Races) r.drive = r.weapons = r.shields = r.cargo = 2.0;
    // Indexed by race number, 1 for peace and 0 for war: Alpha with itself 1, with Rigel 1, with
    // Vega 0. The diplomacy test expects the last two to change places.
    game.Races[0].relations = {1, 1, 0};
    // Takes index 0, so that Mars is Planets[1] and Venus Planets[2], as the tests below address
    // them.
    kerneltest::AddPlanet(game, "Placeholder", 0, 0, -1, 1);
    // The owner is an index into game.Races, or -1 for a planet that belongs to nobody, such as
    // Terra.
    struct P {
        const char* name;
        double x, y;
        int owner;
        double size, pop, ind;
    };
    const P planets[] = {{"Mars", 10, 10, 0, 1000, 500, 300},
                         {"Venus", 95, 10, 0, 500, 100, 100},
                         {"Terra", 50, 50, -1, 1000, 0, 0},
                         {"Rigelia", 20, 80, 1, 800, 200, 100},
                         {"Vegan", 5, 10, 2, 300, 50, 50}};
    for (const P& p : planets) {
        Planet& planet = kerneltest::AddPlanet(game, p.name, p.x, p.y, p.owner, p.size);
        planet.population = p.pop;
        planet.industry = p.ind;
        planet.L = planet.GetProductionPower();
    }
    // Done after the last planet is added, so that the placeholder gets its three entries too, as
    // many as there are races.
    for (Planet& p : game.Planets) p.battleShipTypes.resize(3);
    // The order matters here as well: Cruiser is shipTypes[0] and Hauler shipTypes[1], which is
    // the one the rename test checks.
    kerneltest::AddShipType(game.Races[0], "Cruiser", 10, 3, 2, 5, 0);
    kerneltest::AddShipType(game.Races[0], "Hauler", 5, 0, 0, 0, 10);
}

// A successful import does not mean that the orders were good: the verdict is stored with each
// line, so the lines are read back and their status compared with 255. The caller must hold the
// database lock, as BothAccept does.
void ClientAccepts(CToolTurn& turn, const std::u16string& text) {
    ASSERT_TRUE(COrderImporter::ImportOrders(turn.DB(), text));
    std::vector<S_ORDERLINE> lines;
    ASSERT_TRUE(turn.DB().GetOrders(lines));
    for (const S_ORDERLINE& l : lines)
        EXPECT_EQ(l.status, 255) << "client refused " << QString::fromStdU16String(l.line).toStdString() << ": "
                                 << QString::fromStdU16String(l.message).toStdString();
}

// Feeds the text line by line to the parser as orders of Alpha, race 0. Each order is carried out
// at once on the game passed in, so a later line meets the effect of an earlier one. Trimming also
// removes the carriage return that the production orders end with.
void ServerAccepts(Game& game, const std::u16string& text) {
    for (QString line : QString::fromStdU16String(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line = line.trimmed();
        std::vector<std::string> words;
        for (const QString& w : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) words.push_back(w.toStdString());
        // Changes the words in place and must come before ExecuteOrder, which gets the normalized
        // form.
        VORLAX_TURN::NormalizeOrderWords(game.Races[0], words);
        bool report = false;
        // The reply is compared as a whole, leading blank included, so any other answer fails and
        // names the line.
        EXPECT_EQ(VORLAX_TURN::ExecuteOrder(game, nullptr, game.Races[0], words, "", "", report), " - OK")
            << "server refused " << line.toStdString();
    }
}

// Holds the same turn twice, as the client's database and as the server's game. A test lets the
// code behind a table write its order text, compares that text literally, passes it to BothAccept
// and then looks at the state it left behind. The client's records are found by name through the
// maps of the tool turn, the server's by the indexes that BuildServerTurn fixed.
class ObjectViewOrders : public ::testing::Test {
protected:
    void SetUp() override { BuildServerTurn(server); }
    CGameDBRegistry* Registry() { return client.game.registry.get(); }
    const S_GAMEKEY& Key() { return client.game.key; }
    // Makes a table row that points at a stored record, in place of a row marked by the user; only
    // page and slot are set over what CreateNew gives.
    static TableRow RowAt(const S_STORAGELINK& link) {
        TableRow row;
        row.CreateNew();
        row->page = link.page;
        row->slot = link.slot;
        return row;
    }
    // Empty text is refused first, because the server's loop would have no line to check and would
    // pass. The inner block gives up the client's lock before the server's turn begins.
    void BothAccept(const std::u16string& text) {
        ASSERT_FALSE(text.empty());
        {
            CObjectLock<CGameDB> lock(&client.DB());
            ClientAccepts(client, text);
        }
        ServerAccepts(server, text);
    }

    CToolTurn client;
    Game server;
};

TEST_F(ObjectViewOrders, RenamedPlanets) {
    PlanetNameMap marked, all;
    {
        // The lock is needed just for collecting: the core afterwards works from the two maps and
        // not from the database.
        CObjectLock<CGameDB> lock(&client.DB());
        CRenamePlanetCore::CollectPlanets(client.DB(), {client.planets.at(u"Mars"), client.planets.at(u"Venus")},
                                          marked, all);
    }
    CRenamePlanetCore core(marked, all);
    // The blank in "New Base" must become an underscore, since an order line is split into words
    // at blanks. The numbers follow the planets, so Mars gets New_Base_1 and Venus New_Base_2.
    core.Propose(QStringLiteral("New Base"), CRenamePlanetCore::NAME_AND_NUMBER);
    const std::u16string text = core.Orders();
    EXPECT_EQ(text, u"N Mars New_Base_1\nN Venus New_Base_2\n");
    BothAccept(text);
    EXPECT_EQ(server.Planets[1].name, "New_Base_1");
    EXPECT_EQ(server.Planets[2].name, "New_Base_2");
    // Reads the planet back to show that the client's import also carried the rename out, not
    // merely accepted it.
    DROP::S_DROPPLANET mars;
    {
        CObjectLock<CGameDB> lock(&client.DB());
        ASSERT_TRUE(CTurnReader(client.DB()).GetPlanet(client.planets.at(u"Mars"), mars));
    }
    EXPECT_EQ(mars.name, u"New_Base_1");
}

TEST_F(ObjectViewOrders, RenamedShipTypeAndProduction) {
    const auto types = CShipTypesTable::RaceTypes(Registry(), Key(), u"Alpha");
    ASSERT_EQ(types.size(), 2u);
    CTypeRenameCore rename({types[1]}, types);
    // Index 0 counts within the list of types to rename, which holds just Hauler; in the full list
    // Hauler is number 1.
    rename.SetNewName(0, u"Big Barge");
    std::u16string text = rename.Orders();
    EXPECT_EQ(text, u"T Hauler Big_Barge\n");

    S_MARKEDROWS planets;
    planets.key = Key();
    planets.rows = {S_NAMEDLINK{client.planets.at(u"Mars"), u"Mars"}, S_NAMEDLINK{client.planets.at(u"Rigelia"), u""}};
    const std::u16string production =
        CShipTypesTable::ProductionOrders(Registry(), Key(), planets, {RowAt(client.types.at(u"Cruiser"))});
    // This text ends its line with \r\n, the rename orders with \n alone; both sides have to cope
    // with either.
    EXPECT_EQ(production, u"P Mars ship Cruiser\r\n");  // Rigelia is not ours
    // Handed on one text at a time, as the views do.
    BothAccept(text);
    BothAccept(production);
    EXPECT_EQ(server.Races[0].shipTypes[1].name, "Big_Barge");
    EXPECT_EQ(server.Planets[1].productionKind, ProduceShips);
    EXPECT_EQ(server.Planets[1].productionSubject, "Cruiser");
}

TEST_F(ObjectViewOrders, Diplomacy) {
    const auto races = CRacesTable::MarkedRaces(Registry(), Key(),
                                                {RowAt(client.races.at(u"Rigel")), RowAt(client.races.at(u"Vega"))});
    ASSERT_EQ(races.size(), 2u);
    std::u16string text;
    // Both commands get the same two races, and each writes a line only where the relation would
    // change. Rigel is already at peace, so the peace command yields "A Vega"; Vega is already at
    // war, so the war command yields "W Rigel".
    for (int command : {CRacesTable::CMD_PEACE, CRacesTable::CMD_WAR})
        text += CRacesTable::Orders(command, races, u"Alpha");
    EXPECT_EQ(text, u"A Vega\nW Rigel\n");
    const std::u16string vote = CRacesTable::Orders(CRacesTable::CMD_VOTE, {races[0]}, u"Alpha");
    EXPECT_EQ(vote, u"V Rigel");
    // The vote has no line end of its own, so one is added; the text before it already ends with
    // one.
    BothAccept(text + vote + u"\n");
    // Alpha's relations began as 1 with Rigel and 0 with Vega; the two orders have swapped them.
    EXPECT_EQ(server.Races[0].relations[1], 0);
    EXPECT_EQ(server.Races[0].relations[2], 1);
}

}  // namespace
