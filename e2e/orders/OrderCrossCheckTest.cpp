// The same turn on both sides: the client's order writers and order import,
// the server's order parser. Every line the client writes and accepts must be
// accepted by the server with the same effect.
#include <gtest/gtest.h>

#include <QString>
#include <functional>

#include "client/mapview/MapSendOrders.h"
#include "client/turndata/tools/OrderLines.h"
#include "e2e/orders/CrossTurn.h"

namespace {

using namespace crossturn;

// Feeds one order text to a client turn and to a server game and checks that both end in matching
// states. Each case supplies a function that makes the text from the client's turn and a function
// that checks the result, with an optional step that first adjusts the starting figures. The
// parameterized test builds fresh models for each case, lets the client import the text and then
// the server parse it, compares Alpha's groups and runs the case's own checks. The helpers read
// the client's database under a lock, so that the writers and the map functions get real links,
// groups and planet names.
struct CrossCase {
    const char* name;
    // The order text, written by the client's writers or by hand in a form the client's import accepts.
    std::function<QString(CToolTurn&)> text;
    // Runs last, after both sides have taken the text, so it sees the state the orders left
    // behind. An empty function is skipped.
    std::function<void(CToolTurn&, Game&)> sameEffect;
    // Figures both sides need beyond the shared turn.
    std::function<void(CToolTurn&, Game&)> prepare = {};
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages, instead of the raw bytes of a struct it cannot print.
void PrintTo(const CrossCase& c, std::ostream* os) { *os << c.name; }

// The links come out in the order the names are given.
std::list<S_STORAGELINK> Planets(CToolTurn& t, std::initializer_list<const char16_t*> names) {
    std::list<S_STORAGELINK> out;
    for (const char16_t* n : names) out.push_back(t.planets.at(n));
    return out;
}

// Holds the database lock for the whole call of the writer, which fills the text through its
// reference. The lock goes when the function returns, so the caller imports the text without it.
QString Written(CToolTurn& t, const std::function<void(CGameDB&, QString&)>& writer) {
    CObjectLock<CGameDB> lock(&t.DB());
    QString text;
    writer(t.DB(), text);
    return text;
}

QString Fixed(const char* text) { return QString::fromLatin1(text); }

// The map's sends: the groups dragged as the groups table hands them over, the planet
// dropped on as the map reads it (an unnamed one by its number).
std::vector<S_MAPDRAGITEM> MapItems(CToolTurn& t, std::initializer_list<const char16_t*> groups) {
    // The lock is declared before the reader, so it is taken first and released last, after the
    // reader is gone.
    CObjectLock<CGameDB> lock(&t.DB());
    CTurnReader reader(t.DB());
    std::vector<S_MAPDRAGITEM> items;
    for (const char16_t* g : groups) {
        DROP::S_DROPGROUP group;
        // An ASSERT needs a function that returns void, so a failed read is recorded here and the
        // loop goes on. The item is still added, but the test is already marked as failed.
        EXPECT_TRUE(reader.GetGroup(t.groups.at(g), group));
        items.push_back(MAPORDERS::GroupItem(group));
    }
    return items;
}

// Takes the lock itself for each planet, so callers can pass a link without holding one. The name
// is completed from the number before it is returned, which gives the "#6" that UnnamedPlanet
// looks for.
std::u16string MapPlanet(CToolTurn& t, const S_STORAGELINK& link) {
    CObjectLock<CGameDB> lock(&t.DB());
    DROP::S_DROPPLANET planet;
    EXPECT_TRUE(CTurnReader(t.DB()).GetPlanet(link, planet));
    planet.MakeNameFromNumber();
    return planet.name;
}

std::vector<std::u16string> MapPlanets(CToolTurn& t, std::initializer_list<const char16_t*> names) {
    std::vector<std::u16string> out;
    for (const S_STORAGELINK& l : Planets(t, names)) out.push_back(MapPlanet(t, l));
    return out;
}

// The unnamed free planet #6 (30, 30) of the tool turn.
S_STORAGELINK UnnamedPlanet(CToolTurn& t) {
    // The search compares the name as the map would write it, not the key in the test's table, so
    // it finds the planet whatever key it is stored under.
    for (const auto& [name, link] : t.planets)
        if (MapPlanet(t, link) == u"#6") return link;
    ADD_FAILURE() << "no planet #6";
    return {};
}

// The checks use fixed places in the server's game: race 0 is Alpha, 1 Rigel and 2 Vega; planet 1
// is Mars, 2 Venus and 3 Terra. The client's groups A1 and A2 are the server's groups 1 and 2. A
// change to the shared turn that moves one of these breaks the numbers below.
const CrossCase kCases[] = {
    {"WarFromWriter",
     [](CToolTurn& t) {
         // The writer is given a planet, Rigelia, while the checks look at the relation to a race,
         // Rigel. The flag chooses the order: true gives war, relation 0, and false gives peace,
         // relation 1, as in the next case.
         return Written(t, [&](CGameDB& db, QString& s) { MakeRelationOrders(db, true, Planets(t, {u"Rigelia"}), s); });
     },
     [](CToolTurn& t, Game& g) {
         EXPECT_EQ(t.Newest<RK_RACE>(t.races.at(u"Rigel")).relation, 0);
         EXPECT_EQ(g.Races[0].relations[1], 0);
     }},
    {"PeaceFromWriter",
     [](CToolTurn& t) {
         return Written(t, [&](CGameDB& db, QString& s) { MakeRelationOrders(db, false, Planets(t, {u"Vegan"}), s); });
     },
     [](CToolTurn& t, Game& g) {
         EXPECT_EQ(t.Newest<RK_RACE>(t.races.at(u"Vega")).relation, 1);
         EXPECT_EQ(g.Races[0].relations[2], 1);
     }},
    {"RoutesFromWriter",
     [](CToolTurn& t) {
         return Written(t, [&](CGameDB& db, QString& s) {
             MakeRouteOrders(db, 2, Planets(t, {u"Mars", u"Venus"}), s);
         });
     },
     [](CToolTurn& t, Game& g) {
         // Each planet in the list ends with a route of kind 2 to itself: on the server planet 1
         // leads to 1 and planet 2 to 2.
         EXPECT_EQ(t.Newest<RK_PLANET>(t.planets.at(u"Mars")).routes[2], t.planets.at(u"Mars"));
         EXPECT_EQ(g.Planets[1].GetRoute(2), 1);
         EXPECT_EQ(g.Planets[2].GetRoute(2), 2);
     }},
    {"ProductionFromWriter",
     [](CToolTurn& t) {
         S_SHIPTEMPLATE tpl;
         tpl.name = u"Fast";
         tpl.turns = 1;
         tpl.drive = 1;
         tpl.kinds[0] = TV_SHARE;
         return Written(t, [&](CGameDB& db, QString& s) { MakeProductionOrders(db, tpl, Planets(t, {u"Mars"}), s); });
     },
     [](CToolTurn& t, Game& g) {
         EXPECT_EQ(t.Newest<RK_PLANET>(t.planets.at(u"Mars")).production, 4);
         EXPECT_EQ(g.Planets[1].productionKind, ProduceShips);
         // The server's planet holds the name of what it builds, so the type is looked up by that
         // name among Alpha's types. A negative result means there is none, and the ASSERT leaves
         // the lambda before it is used as an index.
         const int type = g.Races[0].FindShipType(g.Planets[1].productionSubject);
         ASSERT_GE(type, 0);
         EXPECT_TRUE(g.Races[0].shipTypes[type].IsActive());
     },
     [](CToolTurn& t, Game&) {
         // A planet with something to build: 350 of production and materials in stock.
         t.EditPlanet(u"Mars", [](S_PLANETSTATE& p) {
             // Set on the client alone and before the text is made, because the writer works from
             // the client's database.
             p.freeProduction = 350;
             p.materials = 100;
             p.resources = 1;
         });
     }},
    {"SendGroup", [](CToolTurn&) { return Fixed("S 1 Terra\n"); },
     [](CToolTurn& t, Game& g) {
         EXPECT_EQ(t.Newest<RK_GROUP>(t.groups.at(u"A1")).destination, t.planets.at(u"Terra"));
         EXPECT_EQ(g.Races[0].groups[1].destination, 3);
         EXPECT_EQ(g.Races[0].groups[1].state, Launched);
     }},
    {"SendPartOfGroup", [](CToolTurn&) { return Fixed("S 1 Terra 1\n"); },
     [](CToolTurn& t, Game& g) {
         // Group 1 starts with two ships, so sending one leaves 2 - 1 = 1 under its number.
         EXPECT_EQ(t.Newest<RK_GROUP>(t.groups.at(u"A1")).ships, 1);
         EXPECT_EQ(g.Races[0].groups[1].ships, 1);
     }},
    {"SendByNumber", [](CToolTurn&) { return Fixed("S 1 #3\n"); },
     [](CToolTurn&, Game& g) { EXPECT_EQ(g.Races[0].groups[1].destination, 3); }},
    {"MapSendDirectly",
     [](CToolTurn& t) {
         // The items and the planet's name are read under separate locks, each released before the
         // lines are put together.
         return QString::fromStdU16String(
             MAPORDERS::DirectSendLines(MapItems(t, {u"A1", u"A2"}), MapPlanet(t, t.planets.at(u"Terra"))));
     },
     [](CToolTurn& t, Game& g) {
         EXPECT_EQ(t.Newest<RK_GROUP>(t.groups.at(u"A1")).destination, t.planets.at(u"Terra"));
         EXPECT_EQ(t.Newest<RK_GROUP>(t.groups.at(u"A2")).destination, t.planets.at(u"Terra"));
         EXPECT_EQ(g.Races[0].groups[1].destination, 3);
         EXPECT_EQ(g.Races[0].groups[2].destination, 3);
     }},
    {"MapSendToUnnamedPlanet",
     [](CToolTurn& t) {
         return QString::fromStdU16String(
             MAPORDERS::DirectSendLines(MapItems(t, {u"A1"}), MapPlanet(t, UnnamedPlanet(t))));
     },
     [](CToolTurn& t, Game& g) {
         // The client is searched again for its link, while the server is checked by number, so
         // "#6" must lead both to the same planet.
         EXPECT_EQ(t.Newest<RK_GROUP>(t.groups.at(u"A1")).destination, UnnamedPlanet(t));
         EXPECT_EQ(g.Races[0].groups[1].destination, 6);
     }},
    {"MapDistributeShips",
     [](CToolTurn& t) {
         std::vector<S_MAPDRAGITEM> items = MapItems(t, {u"A1"});
         return QString::fromStdU16String(MAPORDERS::DistributeLines(items, MapPlanets(t, {u"Terra", u"Venus"})));
     },
     [](CToolTurn&, Game& g) {
         // Each line splits one ship off and sends it: the group keeps none at Mars.
         // (Group 3, a cruiser already launched towards Terra, is not one of them.)
         int toTerra = 0, toVenus = 0;
         // Splitting adds groups, so the loop goes through all of them and picks the single
         // launched ships of type 0 instead of relying on an index. Two ships over two planets
         // give one for each.
         for (size_t i = 0; i < g.Races[0].groups.size(); ++i) {
             const Group& group = g.Races[0].groups[i];
             if (i == 3 || group.ships != 1 || group.shipType != 0 || group.state != Launched) continue;
             toTerra += group.destination == 3;
             toVenus += group.destination == 2;
         }
         EXPECT_EQ(toTerra, 1);
         EXPECT_EQ(toVenus, 1);
     }},
    {"MapSendFleet",
     [](CToolTurn& t) {
         // The fleet does not exist in the client's turn while the text is being made, so the
         // dragged item is filled in by hand with its name. The J line stands first because the
         // send line after it refers to Armada.
         DROP::S_DROPFLEET fleet;
         fleet.name = u"Armada";
         const std::vector<S_MAPDRAGITEM> items{MAPORDERS::FleetItem(fleet)};
         return QStringLiteral("J 1 Armada\n") +
                QString::fromStdU16String(MAPORDERS::FleetSendLines(items, MapPlanet(t, t.planets.at(u"Terra"))));
     },
     [](CToolTurn&, Game& g) {
         EXPECT_EQ(g.Races[0].groups[1].fleetName, "Armada");
         EXPECT_EQ(g.Races[0].groups[1].destination, 3);
     }},
    {"SplitGroup", [](CToolTurn&) { return Fixed("B 1 1\n"); },
     [](CToolTurn& t, Game& g) {
         EXPECT_EQ(t.Newest<RK_GROUP>(t.groups.at(u"A1")).ships, 1);
         EXPECT_EQ(g.Races[0].groups[1].ships, 1);
     }},
    {"Fleet", [](CToolTurn&) { return Fixed("J 1 Armada\n"); },
     [](CToolTurn&, Game& g) { EXPECT_EQ(g.Races[0].groups[1].fleetName, "Armada"); }},
    {"Unload", [](CToolTurn&) { return Fixed("U 2\n"); },
     [](CToolTurn&, Game& g) { EXPECT_EQ(g.Races[0].groups[2].cargoType, 3); }},
    {"DesignAndProduce", [](CToolTurn&) { return Fixed("D Probe 1 0 0 0 0\nP Mars Probe\n"); },
     [](CToolTurn& t, Game& g) {
         // The D line must come before the P line, which names the new type. On the client 4 means
         // a ship type is being built, as in ProductionFromWriter.
         EXPECT_EQ(t.Newest<RK_PLANET>(t.planets.at(u"Mars")).production, 4);
         EXPECT_EQ(g.Planets[1].productionSubject, "Probe");
     }},
    {"ProduceCapital", [](CToolTurn&) { return Fixed("P Mars CAP\n"); },
     [](CToolTurn& t, Game& g) {
         // The client keeps the kind of production as a plain number and the server as an
         // enumerator, so each side is compared with its own value.
         EXPECT_EQ(t.Newest<RK_PLANET>(t.planets.at(u"Mars")).production, 0);
         EXPECT_EQ(g.Planets[1].productionKind, ProduceCapital);
     }},
    {"ResearchTechnology", [](CToolTurn&) { return Fixed("P Venus DRIVE\n"); },
     [](CToolTurn&, Game& g) { EXPECT_EQ(g.Planets[2].productionSubject, "Drive"); }},
    {"Science", [](CToolTurn&) { return Fixed("H Fast 1 0 0 0\nP Venus Fast\n"); },
     [](CToolTurn&, Game& g) { EXPECT_EQ(g.Planets[2].productionSubject, "Fast"); }},
    {"RenamePlanet", [](CToolTurn&) { return Fixed("N Venus Aphrodite\n"); },
     [](CToolTurn&, Game& g) { EXPECT_EQ(g.Planets[2].name, "Aphrodite"); }},
    {"RenameShipType", [](CToolTurn&) { return Fixed("T Hauler Truck\n"); },
     [](CToolTurn&, Game& g) { EXPECT_EQ(g.Races[0].shipTypes[1].name, "Truck"); }},
    {"Route", [](CToolTurn&) { return Fixed("R Mars MAT Venus\n"); },
     [](CToolTurn& t, Game& g) {
         // MAT is cargo index 1 on both sides; the order names the source first and the
         // destination last.
         EXPECT_EQ(t.Newest<RK_PLANET>(t.planets.at(u"Mars")).routes[1], t.planets.at(u"Venus"));
         EXPECT_EQ(g.Planets[1].GetRoute(1), 2);
     }},
    {"Vote", [](CToolTurn&) { return Fixed("V Rigel\n"); },
     [](CToolTurn&, Game& g) { EXPECT_EQ(g.Races[0].voteFor, 1); }},
    {"Dismount", [](CToolTurn&) { return Fixed("K 1 1\n"); },
     [](CToolTurn&, Game& g) { EXPECT_EQ(g.Races[0].groups[1].ships, 1); }},
    {"Gift", [](CToolTurn&) { return Fixed("G 1 Rigel\n"); },
     [](CToolTurn&, Game& g) { EXPECT_EQ(g.Races[1].groups.back().ships, 2); }},
    {"Upgrade", [](CToolTurn&) { return Fixed("X 1 DRIVE\n"); },
     [](CToolTurn&, Game& g) { EXPECT_GT(g.Races[0].groups[1].drive, 2); },
     [](CToolTurn& t, Game& g) {
         // The race's drive is raised to 3 on both sides, as the two models share no data. That
         // leaves room for the upgraded group to end above 2, which the check asks for.
         t.Edit<RK_RACE>(t.races.at(u"Alpha"), [](S_RACESTATE& r) { r.tech[0] = 3; });
         g.Races[0].drive = 3;
         // The same production to pay with on both sides.
         t.EditPlanet(u"Mars", [](S_PLANETSTATE& p) { p.freeProduction = 1000; });
         g.Planets[1].L = 1000;
     }},
};

class ClientOrderLine : public ::testing::TestWithParam<CrossCase> {};

// The order of the steps matters: the figures are prepared before the text is made from them, and
// the text is finished before the import changes the groups it was read from.
TEST_P(ClientOrderLine, IsAcceptedByBothSidesWithTheSameEffect) {
    CToolTurn client(kServerReportOptions);
    Game server;
    BuildServerTurn(server);
    // Most cases leave this empty, and calling an empty std::function throws.
    if (GetParam().prepare) GetParam().prepare(client, server);
    const QString text = GetParam().text(client);
    // An empty text would give neither side anything to refuse, so the case stops here instead of
    // passing without an order.
    ASSERT_FALSE(text.isEmpty());
    ClientAccepts(client, text);
    ServerAccepts(server, text);
    // Compares Alpha's groups in every case, including those whose own checks look at the server
    // alone.
    ExpectSameGroups(client, server, u"Alpha");
    if (GetParam().sameEffect) GetParam().sameEffect(client, server);
}

// The case's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Orders, ClientOrderLine, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
