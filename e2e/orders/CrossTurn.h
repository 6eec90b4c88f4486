#pragma once
// The same turn on both sides for the order cross-checks: the client's tool turn
// (client/turndata/tools/tests/ToolTurn.h) and the server's copy of it, the
// client's order import and the server's order parser run on them, and the
// groups of both compared figure by figure.
#include <gtest/gtest.h>

#include <QString>
#include <cmath>
#include <map>
#include <sstream>
#include <string>

#include "client/turndata/orders/OrderImporter.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/tools/tests/ToolTurn.h"
#include "server/kernel/Game.h"
#include "server/kernel/SecureFile.h"
#include "server/kernel/tests/KernelFixture.h"
#include "server/turn/OrderParser.h"

namespace crossturn {

using namespace VORLAX_KERNEL;

// The client's game option flags for a game of this server: its reports list
// the game's options, and reading that list sets 0x4A (the turns here switch no
// game option on).
constexpr uint32_t kServerReportOptions = 0x4Au;

// The server's copy of the client's tool turn: planet numbers and group
// numbers as the report shows them (index 0 of each list is a placeholder).
inline void BuildServerTurn(Game& game) {
    game.Name = "Cross";
    game.Size = 100;
    game.Turn = 5;
    kerneltest::AddRace(game, "Alpha", "apw");
    kerneltest::AddRace(game, "Rigel", "rpw");
    kerneltest::AddRace(game, "Vega", "vpw");
    const double techs[] = {2.0, 1.0, 1.5};
    for (Race& r : game.Races) r.drive = r.weapons = r.shields = r.cargo = techs[r.number];
    Race& alpha = game.Races[0];
    alpha.relations = {1, 1, 0};
    kerneltest::AddPlanet(game, "Placeholder", 0, 0, -1, 1);
    struct P {
        const char* name;
        double x, y;
        int owner;
        double size, pop, ind;
    };
    const P planets[] = {{"Mars", 10, 10, 0, 1000, 500, 300}, {"Venus", 95, 10, 0, 500, 100, 100},
                         {"Terra", 50, 50, -1, 1000, 0, 0},   {"Rigelia", 20, 80, 1, 800, 200, 100},
                         {"Vegan", 5, 10, 2, 300, 50, 50},    {"", 30, 30, -1, 1000, 0, 0}};
    for (const P& p : planets) {
        Planet& planet = kerneltest::AddPlanet(game, p.name, p.x, p.y, p.owner, p.size);
        planet.population = p.pop;
        planet.industry = p.ind;
        planet.L = planet.GetProductionPower();
    }
    for (Planet& p : game.Planets) p.battleShipTypes.resize(3);
    kerneltest::AddShipType(alpha, "Cruiser", 10, 3, 2, 5, 0);
    kerneltest::AddShipType(alpha, "Hauler", 5, 0, 0, 0, 10);
    kerneltest::AddShipType(game.Races[1], "Scout", 1, 1, 1, 1, 1);
    kerneltest::AddShipType(game.Races[2], "Brick", 2, 0, 0, 0, 0);
    auto group = [&](int race, int type, int ships, int planet) -> Group& {
        Group& g = kerneltest::AddGroupAt(game.Races[race], type, ships, planet);
        g.drive = g.weapons = g.shields = g.cargo = race == 0 ? 2.0 : techs[race];
        g.initialShips = ships;
        return g;
    };
    group(0, 0, 0, 1);  // placeholder: report numbers start at 1
    group(0, 0, 2, 1);
    Group& hauler = group(0, 1, 3, 1);
    hauler.cargoType = 1;
    hauler.cargoLoad = 8;  // per ship, as the client's copy carries it
    group(0, 0, 1, 1).SendTo(3);
    Group& inSpace = group(0, 1, 4, 2);
    inSpace.destination = 1;
    inSpace.state = In_Space;
    inSpace.distanceLeft = 10;
    group(1, 0, 0, 1);
    group(1, 0, 5, 1);
    group(2, 0, 0, 2);
    group(2, 0, 10, 2);
}

// Imports one text into the client's turn; every line so far must be accepted.
inline void ClientAccepts(CToolTurn& turn, const QString& text) {
    CObjectLock<CGameDB> lock(&turn.DB());
    ASSERT_TRUE(COrderImporter::ImportOrders(turn.DB(), text.toStdU16String()));
    std::vector<S_ORDERLINE> lines;
    ASSERT_TRUE(turn.DB().GetOrders(lines));
    for (const S_ORDERLINE& l : lines)
        EXPECT_EQ(l.status, 255) << "client refused " << QString::fromStdU16String(l.line).toStdString() << ": "
                                 << QString::fromStdU16String(l.message).toStdString();
}

// Runs each line of the text through the server's handlers for Alpha; every verdict must be " - OK".
inline void ServerAccepts(Game& game, const QString& text) {
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        std::vector<std::string> words = SplitWords(line.trimmed().toStdString());
        VORLAX_TURN::NormalizeOrderWords(game.Races[0], words);
        bool report = false;
        const std::string result = VORLAX_TURN::ExecuteOrder(game, nullptr, game.Races[0], words, "", "", report);
        EXPECT_EQ(result, " - OK") << "server refused " << line.toStdString();
    }
}

inline void BothAccept(CToolTurn& client, Game& server, const QString& text) {
    ClientAccepts(client, text);
    ServerAccepts(server, text);
}

// A group of the client's turn as the tables hand it to the dialogs.
inline DROP::S_DROPGROUP ClientGroup(CToolTurn& t, const char16_t* name) {
    CObjectLock<CGameDB> lock(&t.DB());
    DROP::S_DROPGROUP group;
    EXPECT_TRUE(CTurnReader(t.DB()).GetGroup(t.groups.at(name), group));
    return group;
}

// A planet of the client's turn as the map reads it (an unnamed one named by its number).
inline DROP::S_DROPPLANET ClientPlanet(CToolTurn& t, const S_STORAGELINK& link) {
    CObjectLock<CGameDB> lock(&t.DB());
    DROP::S_DROPPLANET planet;
    EXPECT_TRUE(CTurnReader(t.DB()).GetPlanet(link, planet));
    planet.MakeNameFromNumber();
    return planet;
}

// What both sides tell of a group that is still there.
struct S_GROUPFIGURES {
    int ships = 0;
    int destination = -1;
    int state = 0;
    std::string fleet;
    int cargo = 3;
    double load = 0;
    double tech[4] = {0, 0, 0, 0};
    bool block[4] = {true, true, true, true};  // the ship type has that block
};

inline std::string Describe(const S_GROUPFIGURES& g) {
    std::ostringstream s;
    s << g.ships << " ships to #" << g.destination << " state " << g.state << " fleet '" << g.fleet << "' cargo "
      << g.cargo << " x " << g.load << " techs " << g.tech[0] << "/" << g.tech[1] << "/" << g.tech[2] << "/"
      << g.tech[3];
    return s.str();
}

// The client's groups of a race by number: newest copies, gone ones left out.
inline std::map<int, S_GROUPFIGURES> ClientGroups(CToolTurn& t, const char16_t* race) {
    std::map<int, S_GROUPFIGURES> out;
    CObjectLock<CGameDB> lock(&t.DB());
    CGameDBView view(t.DB(), CGameDBView::ReadOnly);
    const S_RACESTATE* r = view.RecordAt<RK_RACE>(t.races.at(race));
    view.ForEach<RK_GROUP>(r->groups, [&](const S_STORAGELINK& link, S_GROUPTECHSTATE*) {
        const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(link);
        if (!g || g->state == GS_GONE || g->ships <= 0) return true;
        S_GROUPFIGURES f;
        f.ships = g->ships;
        const S_PLANETSTATE* p = view.Newest<RK_PLANET>(g->destination);
        f.destination = p ? p->number : -1;
        f.state = g->state == GS_TRANSFERRED ? 4 : g->state;
        if (const S_FLEETRECORD* fleet = view.Newest<RK_FLEET>(g->fleet))
            f.fleet = QString::fromStdU16String(view.ReadString(fleet->name)).toStdString();
        f.cargo = g->cargo;
        f.load = g->load;
        for (int i = 0; i < 4; ++i) f.tech[i] = g->tech[i];
        if (const S_SHIPTYPERECORD* type = view.Newest<RK_SHIPTYPE>(g->shipType)) {
            const double blocks[4] = {type->drive, type->weapons * type->armament, type->shields, type->cargo};
            for (int i = 0; i < 4; ++i) f.block[i] = blocks[i] != 0;
        }
        out[g->number] = f;
        return true;
    });
    return out;
}

inline std::map<int, S_GROUPFIGURES> ServerGroups(const Race& race) {
    std::map<int, S_GROUPFIGURES> out;
    for (size_t i = 0; i < race.groups.size(); ++i) {
        const Group& g = race.groups[i];
        if (g.ships <= 0) continue;
        S_GROUPFIGURES f;
        f.ships = g.ships;
        f.destination = g.destination;
        f.state = g.state;
        f.fleet = g.fleetName;
        f.cargo = g.cargoType;
        f.load = g.cargoLoad;
        f.tech[0] = g.drive;
        f.tech[1] = g.weapons;
        f.tech[2] = g.shields;
        f.tech[3] = g.cargo;
        out[int(i)] = f;
    }
    return out;
}

// The groups of the race on both sides: the same numbers, each with the same ships,
// destination, state, fleet, cargo and technologies (of the blocks its type has).
inline void ExpectSameGroups(CToolTurn& client, const Game& server, const char16_t* race) {
    const std::map<int, S_GROUPFIGURES> mine = ClientGroups(client, race);
    const Race* r = nullptr;
    for (const Race& candidate : server.Races)
        if (QString::fromStdString(candidate.name).toStdU16String() == race) r = &candidate;
    ASSERT_NE(r, nullptr);
    const std::map<int, S_GROUPFIGURES> theirs = ServerGroups(*r);
    const std::string who = QString::fromStdU16String(race).toStdString();
    for (const auto& [number, s] : theirs) {
        auto it = mine.find(number);
        if (it == mine.end()) {
            ADD_FAILURE() << who << " group " << number << " only on the server: " << Describe(s);
            continue;
        }
        const S_GROUPFIGURES& c = it->second;
        const std::string both =
            who + " group " + std::to_string(number) + "\n  client " + Describe(c) + "\n  server " + Describe(s);
        EXPECT_EQ(c.ships, s.ships) << both;
        EXPECT_EQ(c.destination, s.destination) << both;
        EXPECT_EQ(c.state, s.state) << both;
        EXPECT_EQ(c.fleet, s.fleet) << both;
        const bool clientCarries = c.cargo != 3 && c.load > 0.005;
        const bool serverCarries = s.cargo != 3 && s.load > 0.005;
        EXPECT_EQ(clientCarries, serverCarries) << both;
        if (clientCarries && serverCarries) {
            EXPECT_EQ(c.cargo, s.cargo) << both;
            EXPECT_NEAR(c.load, s.load, 0.01) << both;
        }
        for (int i = 0; i < 4; ++i) {
            if (c.block[i]) {
                EXPECT_NEAR(c.tech[i], s.tech[i], 0.01) << both << " technology " << i;
            }
        }
    }
    for (const auto& [number, c] : mine)
        if (!theirs.count(number))
            ADD_FAILURE() << who << " group " << number << " only in the client: " << Describe(c);
}

}  // namespace crossturn
