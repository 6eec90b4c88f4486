// The race and planet phases of a turn on generated games, pinned: the game
// stream after the phases must stay byte for byte what it was when every race
// searched the map for its own nearest planets and fleets were rebuilt by
// rescanning all groups. Games of several sizes, on maps whose planets lie
// along the wrapped edges as well as inside.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "server/kernel/Explosion.h"
#include "server/kernel/Game.h"
#include "server/kernel/GameDatabase.h"
#include "server/kernel/ModifierContext.h"

namespace {

using namespace VORLAX_KERNEL;

struct Lcg {
    uint64_t state;
    uint32_t Next(uint32_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33) % bound;
    }
};

uint64_t Fnv(const std::vector<uint8_t>& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

struct Shape {
    int races;
    int planets;
    int groupsPerRace;
    double size;
    uint64_t seed;
    const char* options = "bMFu_";
};

void BuildGame(Game& g, const Shape& s) {
    Lcg rnd{s.seed};
    g.Size = s.size;
    g.Options = s.options;
    g.Turn = 10;
    g.Random.Seed(static_cast<uint32_t>(s.seed));
    g.Races.reserve(s.races);
    for (int i = 0; i < s.races; ++i) {
        g.Races.emplace_back(&g, i, "Race" + std::to_string(i), "pw" + std::to_string(i), "", "-", "", i);
        Race& r = g.Races.back();
        r.relations.assign(s.races, 0);
        r.previousRelations.assign(s.races, 0);
        r.engagedBy.assign(s.races, 0);
        r.relations[i] = r.previousRelations[i] = 1;
        r.shipTypes.emplace_back("Gun", 10, 2, 3, 4, 0);
        r.shipTypes.emplace_back("Freighter", 8, 0, 0, 1, 6);
        r.sciences.emplace_back("MoveOut", 200, 200, 0, 0);
        r.sciences.emplace_back("Mix", 1, 1, 1, 1);
        r.cargo = 2;
    }
    g.Planets.reserve(s.planets);
    const int cells = static_cast<int>(s.size);
    for (int i = 0; i < s.planets; ++i) {
        Planet p;
        p.SetParent(&g);
        p.number = i;
        // A share of the planets on the map's edges, where distances wrap round; some share a place.
        if (i % 9 == 0) {
            p.x = rnd.Next(2) ? 0 : s.size - 0.5;
            p.y = rnd.Next(cells);
        } else if (i % 13 == 0 && i > 0) {
            p.x = g.Planets[i - 1].x;
            p.y = g.Planets[i - 1].y;
        } else {
            p.x = rnd.Next(cells * 4) / 4.0;
            p.y = rnd.Next(cells * 4) / 4.0;
        }
        p.size = 100 + rnd.Next(900);
        p.resources = 0.5 + rnd.Next(10) / 5.0;
        p.owner = i % 5 == 4 ? -1 : static_cast<int>(rnd.Next(s.races));
        p.population = p.owner < 0 ? 0 : p.size * 0.9;
        p.industry = p.population * 0.6;
        p.materials = 20;
        p.L = p.GetProductionPower();
        static const char* const subjects[] = {"Drive", "Mix", "_Weapons", "MoveOut", "+Gun"};
        p.productionKind = i % 5 == 4 ? ProduceShips : i % 3 == 0 ? ProduceCapital : ProduceResearch;
        p.productionSubject =
            p.productionKind == ProduceShips ? "+Gun" : subjects[i % 5 == 3 && i % 40 != 3 ? 1 : i % 5];
        if (p.productionKind == ProduceCapital) p.productionSubject = "Capital";
        if (i % 7 == 0) p.routes[2] = static_cast<int>(rnd.Next(s.planets));
        g.Planets.push_back(p);
        if (p.owner >= 0) g.Races[p.owner].ownedPlanets.insert(i);
    }
    for (Race& r : g.Races) {
        r.groups.reserve(s.groupsPerRace);
        for (int k = 0; k < s.groupsPerRace; ++k) {
            Group grp;
            grp.SetParent(&g);
            grp.owner = grp.builder = r.number;
            grp.shipType = static_cast<int>(rnd.Next(2));
            grp.ships = 1 + static_cast<int>(rnd.Next(9));
            const int at = static_cast<int>(rnd.Next(s.planets));
            grp.origin = grp.destination = at;
            grp.x = g.Planets[at].x;
            grp.y = g.Planets[at].y;
            if (grp.shipType == 1) {
                grp.cargoType = static_cast<int>(rnd.Next(3));
                grp.cargoLoad = 3;
            }
            if (rnd.Next(4) == 0) grp.fleetName = "Fleet" + std::to_string(rnd.Next(12));
            r.AddGroup(grp);
            if (rnd.Next(3) == 1) r.groups.back().SendTo(static_cast<int>(rnd.Next(s.planets)));
        }
        for (int f = 0; f < 12; ++f) {
            Fleet fleet;
            fleet.name = "Fleet" + std::to_string(f);
            fleet.owner = r.number;
            fleet.SetParent(&g);
            r.fleets.push_back(fleet);
        }
        r.RemoveEmptyFleets();
    }
}

// The phases in the order the turn runs them, the navigators' disaster included.
void RunPhases(Game& g) {
    for (Race& r : g.Races) r.StartTurn(true);
    for (Race& r : g.Races) r.DeathOfSpies();
    for (Race& r : g.Races) r.MetalFatigue();
    for (Race& r : g.Races) r.DrankNavigators();
    for (Race& r : g.Races) r.TidyGroups({});
    ModifierContext context;
    for (Race& r : g.Races) r.ApplyGroupModifiers(context);
    BombingTable table;
    for (Race& r : g.Races)
        if (!r.isOut)
            for (const Group& grp : r.groups) grp.AddBombing(table);
    for (Planet& p : g.Planets) p.SufferBombing(table);
    for (Planet& p : g.Planets) p.ResearchTurbo();
    for (Planet& p : g.Planets) p.BuildShips();
    for (Planet& p : g.Planets)
        if (p.IsMoveSubject()) p.Move();
    for (Planet& p : g.Planets) p.Produce();
    for (Race& r : g.Races) r.MoveGroups();
    // The navigators again after planets moved: the nearest planets are those of the new map.
    for (Race& r : g.Races) r.DrankNavigators();
    for (int e = 0; e < 3; ++e) {
        Explosion x(e * 17 % g.GetPlanetCount(), 0, 0, 0, 0.3);
        g.Planets[e * 17 % g.GetPlanetCount()].ApplyExplosion(x);
        for (Race& r : g.Races) r.SufferExplosion(x);
    }
    for (Race& r : g.Races) r.UnloadAtRouteDestinations();
    for (Race& r : g.Races) r.DropGoods();
    for (Race& r : g.Races) r.RemoveEmptyFleets();
}

struct PinCase {
    Shape shape;
    uint64_t expected;
};

class PhasesPin : public ::testing::TestWithParam<PinCase> {};

TEST_P(PhasesPin, GameAfterThePhasesStaysAsBefore) {
    const PinCase& c = GetParam();
    Game game;
    BuildGame(game, c.shape);
    RunPhases(game);
    GameDbWriter out;
    GameDatabase::WriteGameStream(out, game, {});
    const uint64_t got = Fnv(out.Bytes());
    EXPECT_EQ(got, c.expected) << std::hex << "0x" << got;
}

INSTANTIATE_TEST_SUITE_P(GeneratedGames, PhasesPin,
                         ::testing::Values(PinCase{{3, 12, 40, 50, 11}, 0x8c3b1170bbd931f1ull},
                                           PinCase{{8, 150, 120, 200, 12}, 0xeae52bb4cfa95b4ull},
                                           PinCase{{20, 600, 300, 400, 13}, 0xd820f4ac2ebc3b69ull},
                                           PinCase{{5, 300, 200, 37.5, 14}, 0xc0ff024acc7896c8ull},
                                           // Dozens of groups of a race at each planet: alike groups merge by key.
                                           PinCase{{4, 10, 600, 60, 15}, 0xa10206bc8c51afc5ull},
                                           // Fleets fly at their members' combined pull on their combined mass.
                                           PinCase{{6, 80, 300, 150, 16, "bMFuT_"}, 0xcd3224f41bcb8bc1ull},
                                           PinCase{{3, 6, 400, 40, 17, "bMFuT_"}, 0xf4f47d16e93f6d4bull}));

}  // namespace
