// The lines the program's dialogs and tables write, on the same turn on both
// sides: each text is written by the dialog's core (or the table's command) from
// the groups, fleets and planets as the client's turn hands them over, then read
// by the client's order import and by the server's order parser. Both must
// accept every line, and the groups of both sides must come out the same.
#include <QString>
#include <functional>

#include "client/mapview/MapCommands.h"
#include "client/objectviews/PlanetProductionCore.h"
#include "client/objectviews/windows/FleetsView.h"
#include "client/objectviews/windows/SciencesTable.h"
#include "client/objectviews/windows/ShipTypesTable.h"
#include "client/orders/CargoOrderCores.h"
#include "client/orders/FleetManipulationsCore.h"
#include "client/orders/GroupOrderCores.h"
#include "client/orders/GroupUpgradeCore.h"
#include "client/orders/GroupsDistributorCore.h"
#include "client/simulator/shipcalc/ShipCalcOrders.h"
#include "e2e/orders/CrossTurn.h"

namespace {

using namespace crossturn;

struct DialogCase {
    const char* name;
    // Lines both sides take first (a fleet to work on, stocks to load, a higher technology).
    std::function<void(CToolTurn&, Game&)> prepare;
    // What the dialog or table writes from the client's turn.
    std::function<QString(CToolTurn&)> text;
    // The line forms it must write.
    const char* lines;
    // Effects beyond the groups, which are compared in every case.
    std::function<void(CToolTurn&, Game&)> sameEffect = {};
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

void Nothing(CToolTurn&, Game&) {}

// Stocks at Mars to load from, on both sides: capital and colonists to fill the
// haulers (30 a ship), materials to fill them only in part.
void Stocks(CToolTurn& t, Game& g) {
    t.EditPlanet(u"Mars", [](S_PLANETSTATE& p) {
        p.capital = 200;
        p.materials = 100;
        p.colonists = 200;
    });
    g.Planets[1].capital = 200;
    g.Planets[1].materials = 100;
    g.Planets[1].colonists = 200;
}

// Empty haulers (group 2) and stocks to load. (Unloaded by an order, the cargo would
// start the client's forecast of the planet's growth, which uses up its capital.)
void EmptyHaulers(CToolTurn& t, Game& g) {
    Stocks(t, g);
    t.Edit<RK_GROUP>(t.groups.at(u"A2"), [](S_GROUPTECHSTATE& h) {
        h.cargo = 3;
        h.load = 0;
    });
    g.Races[0].groups[2].cargoType = 3;
    g.Races[0].groups[2].cargoLoad = 0;
}

// Technologies of 3 and production to pay for them at Mars.
void HigherTechnology(CToolTurn& t, Game& g) {
    t.Edit<RK_RACE>(t.races.at(u"Alpha"), [](S_RACESTATE& r) {
        for (float& level : r.tech) level = 3;
    });
    Race& alpha = g.Races[0];
    alpha.drive = alpha.weapons = alpha.shields = alpha.cargo = 3;
    t.EditPlanet(u"Mars", [](S_PLANETSTATE& p) { p.freeProduction = 1000; });
    g.Planets[1].L = 1000;
}

void Armada(CToolTurn& t, Game& g) { BothAccept(t, g, QStringLiteral("J 1 Armada\nJ 2 Armada\n")); }

// Every group of Armada out of it on both sides; the client's fleets table no longer shows it.
void NoGroupInAFleet(CToolTurn& t, Game& g) {
    for (const Group& group : g.Races[0].groups) EXPECT_EQ(group.fleetName, "") << group.number;
    CObjectLock<CGameDB> lock(&t.DB());
    DROP::S_DROPFLEET fleet;
    ASSERT_TRUE(CTurnReader(t.DB()).GetFleetByName(u"Alpha", u"Armada", fleet));
    EXPECT_TRUE(fleet.groups.empty());
    EXPECT_EQ(fleet.fleet.state, GS_GONE);
}

std::vector<DROP::S_DROPFLEET> ClientFleets(CToolTurn& t, std::initializer_list<const char16_t*> names) {
    CObjectLock<CGameDB> lock(&t.DB());
    CTurnReader reader(t.DB());
    std::vector<DROP::S_DROPFLEET> out;
    for (const char16_t* name : names) {
        DROP::S_DROPFLEET fleet;
        EXPECT_TRUE(reader.GetFleetByName(u"Alpha", name, fleet));
        out.push_back(fleet);
    }
    return out;
}

DROP::S_DROPRACE ClientRace(CToolTurn& t, const char16_t* name) {
    DROP::S_DROPRACE race;
    race.raceName = name;
    race.raceLink = t.races.at(name);
    return race;
}

QString Break(CToolTurn& t, const char16_t* group, int ships, bool kill) {
    CGroupBreakCore core(ClientGroup(t, group), kill);
    core.LeaveShips(ships);
    return core.OrderText() + QStringLiteral("\n");
}

QString Gift(CToolTurn& t, const char* ships) {
    CGroupGiftCore core({ClientGroup(t, u"A1")}, {ClientRace(t, u"Rigel"), ClientRace(t, u"Vega")}, u"Alpha");
    core.SetRecipient({0}, QStringLiteral("Rigel"));
    if (ships) core.SetShipsText(0, QLatin1String(ships));
    return core.OrderText();
}

QString Send(CToolTurn& t, const S_STORAGELINK& planet, const char* firstShips) {
    CGroupSendCore core(5, {ClientGroup(t, u"A1"), ClientGroup(t, u"A2")}, ClientPlanet(t, planet), 0, 100);
    if (firstShips) core.SetShipsText(0, QLatin1String(firstShips));
    return core.OrderText();
}

QString Load(CToolTurn& t, int kind, int ships, float amount) {
    CGroupLoadCore core({ClientGroup(t, u"A2")}, 0);
    core.ChooseKind(kind);
    if (ships) core.EditShips(ships);
    if (amount > 0) core.LeaveAmount(amount);
    core.Ok();
    return core.OrderText();
}

QString Unload(CToolTurn& t, int ships, float amount) {
    CGroupUnloadCore core(ClientGroup(t, u"A2"), 0);
    if (ships) core.LeaveShips(ships);
    if (amount >= 0) core.LeaveAmount(amount);
    return core.OrderText() + QStringLiteral("\n");
}

QString Upgrade(CToolTurn& t, int ships, float drive, bool weapons) {
    CGroupUpgradeCore core({ClientGroup(t, u"A1")}, 0);
    core.LeaveShips(ships);
    core.LeaveTarget(0, drive);
    core.Switch(1, weapons);
    core.Switch(2, false);
    core.Switch(3, false);
    return core.OrderText();
}

// The fleet manipulations dialog on the groups of Armada (or on A1 alone when there is none).
QString Regroup(CToolTurn& t, const QString& fleet, const char* ships, bool fromArmada) {
    std::list<DROP::S_DROPGROUP> groups;
    std::vector<DROP::S_DROPFLEET> fleets;
    if (fromArmada) {
        fleets = ClientFleets(t, {u"Armada"});
        groups.assign(fleets[0].groups.begin(), fleets[0].groups.end());
    } else {
        groups = {ClientGroup(t, u"A1")};
    }
    CFleetManipulationsCore core(groups, fleets, 0);
    int row = 0;
    for (size_t i = 0; i < core.Rows().size(); ++i)
        if (core.Rows()[i].group.group.number == 1) row = int(i);
    if (ships) core.SetShipsText(row, QLatin1String(ships));
    core.SetFleet({row}, fleet);
    return core.OrderText();
}

// The groups distributor spreading the cruisers of group 1: each step's lines go
// into the client's turn before the next step reads it, as in the program.
QString Distribute(CToolTurn& t) {
    QString written;
    CGroupsDistributorCore core(ClientGroup(t, u"A1"), t.game.db, u"Alpha", [&](const std::u16string& text) {
        written += QString::fromStdU16String(text);
        ClientAccepts(t, QString::fromStdU16String(text));
    });
    EXPECT_TRUE(core.Start());
    for (int steps = 0; steps < 100 && core.Step(); ++steps) {
    }
    EXPECT_EQ(written.toStdU16String(), core.Written());
    return written;
}

// The production dialog over Mars, as the planets table hands it the marked planet,
// the race's types and sciences (and the four pure technologies): the choice, and
// the entry of the list the player picks for research or ships.
QString Production(CToolTurn& t, int choice, const char16_t* entry) {
    S_PRODUCTIONINPUT input;
    input.marked = {ClientPlanet(t, t.planets.at(u"Mars"))};
    {
        CObjectLock<CGameDB> lock(&t.DB());
        CTurnReader reader(t.DB());
        reader.GetRaceByName(u"Alpha", input.race);
        std::list<S_STORAGELINK> links;
        reader.GetRaceShipTypeLinks(u"Alpha", links);
        for (const S_STORAGELINK& link : links) {
            DROP::S_DROPSHIPTYPE type;
            if (reader.GetShipType(link, type)) input.shipTypes.push_back(std::move(type));
        }
        t.DB().GetHeader(input.header);
    }
    const char16_t* pure[4] = {u"Drive", u"Weapons", u"Shields", u"Cargo"};
    for (int i = 0; i < 4; ++i) {
        DROP::S_DROPSCIENCE science;
        science.name = pure[i];
        science.owner = input.race;
        science.science.shares[i] = 1.0f;
        input.sciences.push_back(std::move(science));
    }
    input.options = kServerReportOptions;
    CPlanetProductionCore core(std::move(input));
    core.Init({});
    core.SetChoice(choice);
    if (entry) {
        EXPECT_TRUE(core.SelectByPrefix(entry)) << QString::fromStdU16String(entry).toStdString();
    }
    std::u16string text;
    EXPECT_TRUE(core.Orders(text));
    return QString::fromStdU16String(text);
}

S_SHIPTYPERECORD Design(float drive, int32_t armament, float weapons, float shields, float cargo) {
    S_SHIPTYPERECORD d;
    d.drive = drive;
    d.armament = armament;
    d.weapons = weapons;
    d.shields = shields;
    d.cargo = cargo;
    return d;
}

int ServerType(const Game& g, const char* name) { return g.Races[0].FindShipType(name); }

const DialogCase kCases[] = {
    // The break and kill dialog.
    {"BreakPart", Nothing, [](CToolTurn& t) { return Break(t, u"A1", 1, false); }, "B 1 1\n"},
    {"KillPart", Nothing, [](CToolTurn& t) { return Break(t, u"A1", 1, true); }, "K 1 1\n"},
    {"KillWhole", Nothing, [](CToolTurn& t) { return Break(t, u"A1", 2, true); }, "K 1\n"},
    // The gift dialog.
    {"GiftWhole", Nothing, [](CToolTurn& t) { return Gift(t, nullptr); }, "G 1 Rigel\n",
     [](CToolTurn& t, Game& g) { ExpectSameGroups(t, g, u"Rigel"); }},
    {"GiftPart", Nothing, [](CToolTurn& t) { return Gift(t, "1"); }, "G 1 Rigel 1\n",
     [](CToolTurn& t, Game& g) { ExpectSameGroups(t, g, u"Rigel"); }},
    // The send dialog, from the groups table or the map's drop.
    {"SendPartAndWhole", Nothing, [](CToolTurn& t) { return Send(t, t.planets.at(u"Terra"), "1"); },
     "S 1 Terra 1\nS 2 Terra\n"},
    {"SendToUnnamedPlanet", Nothing, [](CToolTurn& t) { return Send(t, t.planets.at(u"#6"), nullptr); },
     "S 1 #6\nS 2 #6\n"},
    // The load and unload dialogs.
    {"LoadMoreOfTheCargoAboard", Stocks, [](CToolTurn& t) { return Load(t, 2, 0, 0); }, "L 2 MAT 3 66.00\n"},
    {"LoadCapitalFull", EmptyHaulers, [](CToolTurn& t) { return Load(t, 0, 0, 0); }, "L 2 CAP\n"},
    {"LoadColonistsPartFull", EmptyHaulers, [](CToolTurn& t) { return Load(t, 1, 1, 0); }, "L 2 COL 1\n"},
    {"LoadAnAmount", EmptyHaulers, [](CToolTurn& t) { return Load(t, 0, 2, 10); }, "L 2 CAP 2 10.00\n",
     [](CToolTurn& t, Game& g) {
         EXPECT_NEAR(t.Newest<RK_PLANET>(t.planets.at(u"Mars")).capital, 190, 0.01);
         EXPECT_NEAR(g.Planets[1].capital, 190, 0.01);
     }},
    {"UnloadWhole", Nothing, [](CToolTurn& t) { return Unload(t, 0, -1); }, "U 2 3 24.00\n",
     [](CToolTurn& t, Game& g) {
         EXPECT_NEAR(t.Newest<RK_PLANET>(t.planets.at(u"Mars")).materials, 24, 0.01);
         EXPECT_NEAR(g.Planets[1].materials, 24, 0.01);
     }},
    {"UnloadAnAmount", Nothing, [](CToolTurn& t) { return Unload(t, 2, 1.5f); }, "U 2 2 1.50\n",
     [](CToolTurn& t, Game& g) {
         EXPECT_NEAR(t.Newest<RK_PLANET>(t.planets.at(u"Mars")).materials, 1.5, 0.01);
         EXPECT_NEAR(g.Planets[1].materials, 1.5, 0.01);
     }},
    // The upgrade dialog: the whole group, and some ships to a level with the rest of its line as "MAX".
    {"UpgradeWhole", HigherTechnology, [](CToolTurn& t) { return Upgrade(t, 2, 3, true); }, "X 1 DRIVE\nX 1 WEAPONS\n"},
    {"UpgradeSomeShipsToALevel", HigherTechnology, [](CToolTurn& t) { return Upgrade(t, 1, 2.5f, true); },
     "X 1 DRIVE 1 2.50\nX MAX WEAPONS 1\n"},
    // The fleet manipulations dialog: into a new fleet (all or some ships), out of one.
    {"JoinWhole", Nothing, [](CToolTurn& t) { return Regroup(t, QStringLiteral("Red"), nullptr, false); }, "J 1 Red\n"},
    {"JoinPart", Nothing, [](CToolTurn& t) { return Regroup(t, QStringLiteral("Red"), "1", false); }, "J 1 Red 1\n"},
    {"LeaveTheFleet", Armada, [](CToolTurn& t) { return Regroup(t, QString(), nullptr, true); }, "B 1\n"},
    {"MoveToAnotherFleet", Armada, [](CToolTurn& t) { return Regroup(t, QStringLiteral("Blue"), nullptr, true); },
     "J 1 Blue\n"},
    // The fleets table: take every group out, and raise every group one step (which takes it out too).
    {"DissolveFleet", Armada,
     [](CToolTurn& t) {
         return QString::fromStdU16String(
             CFleetsView::TakeOutLines(CFleetsView::CMD_DISSOLVE, ClientFleets(t, {u"Armada"})));
     },
     "B 1\nB 2\n", NoGroupInAFleet},
    {"FleetUpgradeStep",
     [](CToolTurn& t, Game& g) {
         HigherTechnology(t, g);
         Armada(t, g);
     },
     [](CToolTurn& t) {
         return QString::fromStdU16String(CFleetsView::UpgradeStepLines(ClientFleets(t, {u"Armada"})));
     },
     "X 1 WEAPONS 2 2.01\nX 2 DRIVE 3 2.01\n", NoGroupInAFleet},
    // The groups distributor: one ship to each planet within a turn's reach.
    {"Distributor", Nothing, Distribute, "S 1 #2 1\nS 1 #5\n"},
    // The map: a route dragged from Mars to Venus.
    {"MapRoute", Nothing,
     [](CToolTurn& t) {
         return QString::fromStdU16String(RouteOrderLine(ClientPlanet(t, t.planets.at(u"Mars")), 1, 2));
     },
     "R Mars MAT #2\n",
     [](CToolTurn& t, Game& g) {
         EXPECT_EQ(t.Newest<RK_PLANET>(t.planets.at(u"Mars")).routes[1], t.planets.at(u"Venus"));
         EXPECT_EQ(g.Planets[1].GetRoute(1), 2);
     }},
    // The production dialog: capital, research of one technology, a ship type.
    {"ProductionCapital", Nothing, [](CToolTurn& t) { return Production(t, CPlanetProductionCore::CAPITAL, nullptr); },
     "P Mars CAP\n",
     [](CToolTurn& t, Game& g) {
         EXPECT_EQ(t.Newest<RK_PLANET>(t.planets.at(u"Mars")).production, 0);
         EXPECT_EQ(g.Planets[1].productionKind, ProduceCapital);
     }},
    {"ProductionResearch", Nothing,
     [](CToolTurn& t) { return Production(t, CPlanetProductionCore::RESEARCH, u"Drive"); }, "P Mars Drive\n",
     [](CToolTurn&, Game& g) { EXPECT_EQ(g.Planets[1].productionSubject, "Drive"); }},
    {"ProductionShip", Nothing, [](CToolTurn& t) { return Production(t, CPlanetProductionCore::SHIP, u"Cruiser"); },
     "P Mars SHIP Cruiser\n",
     [](CToolTurn& t, Game& g) {
         EXPECT_EQ(t.Newest<RK_PLANET>(t.planets.at(u"Mars")).production, 4);
         EXPECT_EQ(g.Planets[1].productionKind, ProduceShips);
         EXPECT_EQ(g.Planets[1].productionSubject, "Cruiser");
     }},
    // The ship calculator: a design, built at once.
    {"ShipCalculatorDesignAndProduce", Nothing,
     [](CToolTurn&) {
         return DesignAndProduceOrder(QStringLiteral("Lancer"), Design(2, 1, 1, 1, 0), QStringLiteral("Mars")) +
                QStringLiteral("\n");
     },
     "D Lancer 2.00 1 1.00 1.00 0.00\nP Mars SHIP Lancer\n",
     [](CToolTurn& t, Game& g) {
         EXPECT_EQ(t.Newest<RK_PLANET>(t.planets.at(u"Mars")).production, 4);
         EXPECT_EQ(g.Planets[1].productionSubject, "Lancer");
         ASSERT_GE(ServerType(g, "Lancer"), 0);
         EXPECT_EQ(g.Races[0].shipTypes[size_t(ServerType(g, "Lancer"))].armament, 1);
     }},
    // The ship types table: a design nothing uses, deleted.
    {"ShipTypeDeleted", [](CToolTurn& t, Game& g) { BothAccept(t, g, QStringLiteral("D Probe 1 0 0 0 0\n")); },
     [](CToolTurn&) {
         DROP::S_DROPSHIPTYPE probe;
         probe.name = u"Probe";
         return QString::fromStdU16String(CShipTypesTable::DeleteMarked({probe}).orders);
     },
     "D Probe\n",
     [](CToolTurn&, Game& g) {
         const int type = ServerType(g, "Probe");
         EXPECT_TRUE(type < 0 || g.Races[0].shipTypes[size_t(type)].IsDeleted());
     }},
    // The sciences table: a mix of the four technologies, then deleted.
    {"ScienceMix", Nothing,
     [](CToolTurn&) {
         CScienceMix mix;
         mix.Set(0, 40);
         return QString::fromStdU16String(mix.Order(QStringLiteral("Deep Drive"))) + QStringLiteral("\n");
     },
     "H Deep_Drive 40.00 20.00 20.00 20.00\n"},
    {"ScienceDeleted",
     [](CToolTurn& t, Game& g) { BothAccept(t, g, QStringLiteral("H Fast 40.00 20.00 20.00 20.00\n")); },
     [](CToolTurn&) {
         DROP::S_DROPSCIENCE fast;
         fast.name = u"Fast";
         return QString::fromStdU16String(CSciencesTable::DeleteMarked({fast}).orders);
     },
     "H Fast\n"},
};

class DialogForm : public ::testing::TestWithParam<DialogCase> {};

TEST_P(DialogForm, IsAcceptedByBothSidesWithTheSameEffect) {
    CToolTurn client(kServerReportOptions);
    Game server;
    BuildServerTurn(server);
    GetParam().prepare(client, server);
    const QString text = GetParam().text(client);
    EXPECT_EQ(text.toStdString(), GetParam().lines);
    ASSERT_FALSE(text.isEmpty());
    // The distributor imported its lines step by step already.
    if (std::string(GetParam().name) != "Distributor") ClientAccepts(client, text);
    ServerAccepts(server, text);
    ExpectSameGroups(client, server, u"Alpha");
    if (GetParam().sameEffect) GetParam().sameEffect(client, server);
}

INSTANTIATE_TEST_SUITE_P(DialogForms, DialogForm, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
