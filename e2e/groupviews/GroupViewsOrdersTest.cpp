// The same turn on both sides: the lines the groups table's commands write
// (unload, token unload, kill, cheapest upgrade) and the lines of the planet
// production dialog must be accepted by the client's order import and by the
// server's order parser, with the same effect.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "client/objectviews/GroupCommands.h"
#include "client/objectviews/PlanetProductionCore.h"
#include "client/turndata/orders/OrderImporter.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/tools/tests/ToolTurn.h"
#include "server/kernel/Game.h"
#include "server/kernel/tests/KernelFixture.h"
#include "server/turn/OrderParser.h"

namespace {

using namespace VORLAX_KERNEL;

// The server's copy of the client's tool turn: Alpha's planets Mars and Venus,
// its Cruiser and Hauler, and its groups 1 (2 Cruisers at Mars) and 2 (3
// Haulers at Mars with 8 materials aboard); group 0 stands in for numbering.
void BuildServerTurn(Game& game) {
    game.Name = "Cross";
    game.Size = 100;
    game.Turn = 5;
    kerneltest::AddRace(game, "Alpha", "apw");
    kerneltest::AddRace(game, "Rigel", "rpw");
    kerneltest::AddRace(game, "Vega", "vpw");
    for (Race& r : game.Races) r.drive = r.weapons = r.shields = r.cargo = 2.0;
    // Takes index 0 of the planet list, so Mars is planet 1 and Venus planet 2. The group calls
    // below pass 1 for Mars, and the last test reads Planets[1] and Planets[2].
    kerneltest::AddPlanet(game, "Placeholder", 0, 0, -1, 1);
    Planet& mars = kerneltest::AddPlanet(game, "Mars", 10, 10, 0, 1000);
    mars.population = 500;
    mars.industry = 300;
    mars.L = mars.GetProductionPower();
    Planet& venus = kerneltest::AddPlanet(game, "Venus", 95, 10, 0, 500);
    venus.population = venus.industry = 100;
    venus.L = venus.GetProductionPower();
    // Three entries, as many as the races added above.
    for (Planet& p : game.Planets) p.battleShipTypes.resize(3);
    kerneltest::AddShipType(game.Races[0], "Cruiser", 10, 3, 2, 5, 0);
    kerneltest::AddShipType(game.Races[0], "Hauler", 5, 0, 0, 0, 10);
    Race& alpha = game.Races[0];
    kerneltest::AddGroupAt(alpha, 0, 1, 1);
    kerneltest::AddGroupAt(alpha, 0, 2, 1);
    Group& hauler = kerneltest::AddGroupAt(alpha, 1, 3, 1);
    hauler.cargoType = 1;
    // The load is held per ship: 3 Haulers at 8/3 each carry the 8 materials.
    hauler.cargoLoad = 8.0 / 3;
    // Group levels stay at 1.0 while the race has 2.0, which leaves the upgrade order something to
    // raise.
    for (Group& g : alpha.groups) g.drive = g.weapons = g.shields = g.cargo = 1.0;
}

void ClientAccepts(CToolTurn& turn, const std::u16string& text) {
    CObjectLock<CGameDB> lock(&turn.DB());
    ASSERT_TRUE(COrderImporter::ImportOrders(turn.DB(), text));
    std::vector<S_ORDERLINE> lines;
    ASSERT_TRUE(turn.DB().GetOrders(lines));
    // Status 255 is what counts here as an accepted line; the message is shown for the others.
    for (const S_ORDERLINE& l : lines)
        EXPECT_EQ(l.status, 255) << "client refused " << QString::fromStdU16String(l.line).toStdString() << ": "
                                 << QString::fromStdU16String(l.message).toStdString();
}

void ServerAccepts(Game& game, const std::u16string& text) {
    // The command lines end in "\r\n" or in "\n" alone, so the split is on "\n" and trimming drops
    // the "\r".
    for (QString line : QString::fromStdU16String(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line = line.trimmed();
        std::vector<std::string> words;
        for (const QString& w : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) words.push_back(w.toStdString());
        VORLAX_TURN::NormalizeOrderWords(game.Races[0], words);
        bool report = false;
        // Each line runs on the same game, so a later order meets the effects of the earlier ones.
        EXPECT_EQ(VORLAX_TURN::ExecuteOrder(game, nullptr, game.Races[0], words, "", "", report), " - OK")
            << "server refused " << line.toStdString();
    }
}

class GroupViewsOrders : public ::testing::Test {
protected:
    void SetUp() override { BuildServerTurn(server); }
    std::vector<DROP::S_DROPGROUP> Groups(std::initializer_list<const char16_t*> names) {
        std::vector<DROP::S_DROPGROUP> out;
        CObjectLock<CGameDB> lock(&client.DB());
        CTurnReader reader(client.DB());
        for (const char16_t* name : names) {
            DROP::S_DROPGROUP g;
            // A fatal assertion would need a function returning void, so a failed read is recorded
            // and the test goes on.
            EXPECT_TRUE(reader.GetGroup(client.groups.at(name), g));
            out.push_back(g);
        }
        return out;
    }
    DROP::S_DROPPLANET PlanetOf(const char16_t* name) {
        DROP::S_DROPPLANET p;
        CObjectLock<CGameDB> lock(&client.DB());
        EXPECT_TRUE(CTurnReader(client.DB()).GetPlanet(client.planets.at(name), p));
        return p;
    }
    void BothAccept(const std::u16string& text) {
        // With no lines, the loop over the server's orders would pass without checking anything.
        ASSERT_FALSE(text.empty());
        // A fatal failure in here leaves only ClientAccepts, so the server still gets its turn and
        // both results are reported.
        ClientAccepts(client, text);
        ServerAccepts(server, text);
    }

    CToolTurn client;
    Game server;
};

}  // namespace

TEST_F(GroupViewsOrders, UnloadsUpgradeAndKill) {
    const auto groups = Groups({u"A1", u"A2"});
    const std::u16string unload = CGroupCommands::UnloadTokenLines(groups);
    // Group 2, one ship, amount 0.01. Group 1 gets no line.
    EXPECT_EQ(unload, u"U 2 1 0.01\r\n") << "only the hauler carries anything";
    BothAccept(unload);
    // The server began with three groups, numbers 0 to 2; splitting one ship off group 2 adds the
    // fourth.
    EXPECT_EQ(server.Races[0].groups.size(), 4u) << "one hauler split off and unloaded";

    const auto upgrade = CGroupCommands::UpgradeCheapestLines(Groups({u"A1"}), false, {});
    ASSERT_TRUE(upgrade);
    // Only the order and group number are compared; the rest of the line is left to the two
    // parsers.
    EXPECT_EQ(upgrade->substr(0, 4), u"X 1 ");
    BothAccept(*upgrade);

    // Comes last because the upgrade above needs group 1 alive on the server.
    const std::u16string kill = CGroupCommands::KillLines(Groups({u"A1"}));
    EXPECT_EQ(kill, u"K 1\n");
    BothAccept(kill);
}

TEST_F(GroupViewsOrders, ProductionLines) {
    S_PRODUCTIONINPUT input;
    // The order of the marked planets sets the order of the lines, Mars before Venus for each
    // choice.
    input.marked = {PlanetOf(u"Mars"), PlanetOf(u"Venus")};
    {
        CObjectLock<CGameDB> lock(&client.DB());
        CTurnReader reader(client.DB());
        DROP::S_DROPSHIPTYPE hauler;
        ASSERT_TRUE(reader.GetShipType(client.types.at(u"Hauler"), hauler));
        // Hauler is the only type offered, so entry 0 of the SHIP choice can only be it.
        input.shipTypes = {hauler};
    }
    DROP::S_DROPSCIENCE drive;
    drive.name = u"Drive";
    drive.science.shares[0] = 1;
    input.sciences = {drive};
    CPlanetProductionCore core(input);
    core.Init({});
    std::u16string text, all;
    for (int choice : {CPlanetProductionCore::CAPITAL, CPlanetProductionCore::MATERIALS,
                       CPlanetProductionCore::RESEARCH, CPlanetProductionCore::SHIP}) {
        core.SetChoice(choice);
        // Capital and materials lines carry no subject, so no entry is picked for them. The
        // comparison relies on both values lying below RESEARCH.
        if (choice >= CPlanetProductionCore::RESEARCH) core.SelectEntry(0);
        ASSERT_TRUE(core.Orders(text));
        // Orders replaces the text on each round; were it to append, the CAP lines would show up
        // again in the expected string.
        all += text;
    }
    EXPECT_EQ(all,
              u"P Mars CAP\nP Venus CAP\nP Mars MAT\nP Venus MAT\nP Mars Drive\nP Venus Drive\n"
              u"P Mars SHIP Hauler\nP Venus SHIP Hauler\n");
    BothAccept(all);
    // Every planet received four production orders and the last one stands. The kind is checked on
    // Mars and the subject on Venus, so both lines of the final pair are covered.
    EXPECT_EQ(server.Planets[1].productionKind, ProduceShips);
    EXPECT_EQ(server.Planets[2].productionSubject, "Hauler");
}
