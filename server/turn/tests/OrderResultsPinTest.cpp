// Long generated order files whose outcome is pinned: the translation listing
// and the whole game stream after the file must stay byte for byte what they
// were when the fleet bookkeeping rescanned every group for each order. The
// files mix every order that touches fleets (both forms of J, S of groups and
// fleets, B, G, X, U, L, K, "max") with refused ones, on a race whose groups
// are spread over planets, fleets and flights.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "server/kernel/GameDatabase.h"
#include "server/turn/OrderHandlers.h"
#include "server/turn/OrderParser.h"
#include "server/turn/tests/OrderFixture.h"

namespace {

using namespace ordertest;

struct Lcg {
    uint64_t state;
    uint32_t Next(uint32_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33) % bound;
    }
};

uint64_t Fnv(const std::string& text) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

void BuildGame(Game& game, int groups, uint64_t seed) {
    Lcg rnd{seed};
    game.Name = "Pinned";
    game.Size = 300;
    game.Turn = 5;
    for (int r = 0; r < 3; ++r) kerneltest::AddRace(game, "Race" + std::to_string(r), "pw" + std::to_string(r));
    for (Race& r : game.Races) {
        r.idText = std::to_string(r.number);
        r.drive = r.weapons = r.shields = r.cargo = 2.5;
    }
    constexpr int kPlanets = 40;
    for (int i = 0; i < kPlanets; ++i) {
        const int owner = i < 24 ? 0 : i < 30 ? 1 : -1;
        Planet& p = kerneltest::AddPlanet(game, "P" + std::to_string(i), rnd.Next(300), rnd.Next(300), owner,
                                          200 + rnd.Next(800));
        p.population = p.industry = owner < 0 ? 0 : p.size;
        p.L = p.GetProductionPower();
        p.colonists = rnd.Next(50);
        p.capital = rnd.Next(50);
        p.materials = rnd.Next(50);
    }
    for (Planet& p : game.Planets) p.battleShipTypes.resize(game.Races.size());
    Race& race = game.Races[0];
    kerneltest::AddShipType(race, "Hauler", 5, 0, 0, 1, 10);
    kerneltest::AddShipType(race, "Gun", 8, 2, 3, 4, 0);
    kerneltest::AddShipType(race, "Slow", 0, 1, 1, 1, 1);
    for (int i = 0; i < groups; ++i) {
        const int at = static_cast<int>(rnd.Next(kPlanets));
        Group& g = kerneltest::AddGroupAt(race, static_cast<int>(rnd.Next(3)), 1 + static_cast<int>(rnd.Next(12)), at);
        g.drive = g.weapons = g.shields = g.cargo = 1 + rnd.Next(3) * 0.5;
        g.initialShips = g.ships;
        if (g.shipType == 0 && rnd.Next(2)) {
            g.cargoType = static_cast<int32_t>(rnd.Next(3));
            g.cargoLoad = 1 + rnd.Next(4);
        }
        const uint32_t kind = rnd.Next(10);
        if (kind < 2) {
            g.destination = static_cast<int>(rnd.Next(kPlanets));
            g.state = In_Space;
            g.distanceLeft = 5 + rnd.Next(50);
        } else if (kind < 5) {
            g.fleetName = "F" + std::to_string(at);
        }
    }
    race.RemoveEmptyFleets();
    for (int f = 0; f < kPlanets; ++f) {
        Fleet fleet;
        fleet.name = "F" + std::to_string(f);
        fleet.owner = race.number;
        fleet.SetParent(&game);
        fleet.number = static_cast<int32_t>(race.fleets.size());
        race.fleets.push_back(fleet);
    }
    race.RemoveEmptyFleets();
}

// Most joins name the fleet of the group's planet, so that many of them
// succeed. The words of a line are drawn one after another, in writing order.
std::string OrderText(int lines, const Game& game, uint64_t seed) {
    Lcg rnd{seed};
    const std::vector<Group>& groups = game.Races[0].groups;
    const int count = static_cast<int>(groups.size());
    std::string text = "#order Pinned pw0\n";
    std::string line;
    int last = 0;
    auto word = [&](const std::string& w) { line += " " + w; };
    auto group = [&] {
        last = static_cast<int>(rnd.Next(count + count / 10));
        word(std::to_string(last));
    };
    auto fleet = [&] { word("F" + std::to_string(rnd.Next(44))); };
    auto fleetHere = [&] {
        if (last < count && rnd.Next(5) != 0)
            word("F" + std::to_string(groups[last].destination));
        else
            fleet();
    };
    auto planet = [&] { word("P" + std::to_string(rnd.Next(42))); };
    auto ships = [&] { word(std::to_string(rnd.Next(8))); };
    auto maybeShips = [&] {
        if (rnd.Next(2)) ships();
    };
    for (int i = 0; i < lines; ++i) {
        const uint32_t kind = rnd.Next(16);
        switch (kind) {
            case 0:
            case 1:
            case 2:
            case 3:
                line = "J";
                group();
                fleetHere();
                if (kind == 3) ships();
                break;
            case 4:
                line = "J";
                fleet();
                fleet();
                break;
            case 5:
                line = "J";
                if (rnd.Next(8) != 0) {
                    word("max");
                    fleet();
                }
                break;
            case 6:
                line = "S";
                group();
                planet();
                maybeShips();
                break;
            case 7:
                line = "S";
                fleet();
                planet();
                break;
            case 8:
                line = "B";
                group();
                maybeShips();
                break;
            case 9:
                line = "G";
                group();
                word("Race" + std::to_string(1 + rnd.Next(2)));
                maybeShips();
                break;
            case 10:
                line = "X";
                group();
                if (rnd.Next(2)) {
                    word("DRIVE");
                    word("1");
                } else {
                    word("ALL");
                }
                break;
            case 11:
                line = "U";
                group();
                maybeShips();
                break;
            case 12:
                line = "L";
                group();
                word(rnd.Next(2) ? "COL" : "CAP");
                maybeShips();
                break;
            case 13:
                line = "K";
                group();
                maybeShips();
                break;
            case 14:
                line = "B max";
                break;
            default:
                line = "J";
                group();
                word("7bad");
                break;
        }
        text += line + "\n";
    }
    return text;
}

// Designs, deletions and renames of ship types from a small pool of names, so
// that names come back after a deletion or a rename, mixed with production
// orders that name the types and with designs refused for their weights.
std::string DesignOrderText(int lines, uint64_t seed) {
    Lcg rnd{seed};
    std::string text = "#order Pinned pw0\n";
    auto name = [&] {
        const uint32_t n = rnd.Next(40);
        return n == 0 ? std::string("Gun") : n == 1 ? std::string("+T3") : "T" + std::to_string(n % 24);
    };
    auto weight = [&] { return std::to_string(rnd.Next(4)); };
    for (int i = 0; i < lines; ++i) {
        switch (rnd.Next(8)) {
            case 0:
            case 1:
            case 2:
                text += "D " + name() + " " + weight() + " " + weight() + " " + weight() + " " + weight() + " " +
                        weight() + "\n";
                break;
            case 3:
            case 4:
                text += "D " + name() + "\n";
                break;
            case 5:
            case 6:
                text += "T " + name() + " " + name() + "\n";
                break;
            default:
                text += "P P" + std::to_string(rnd.Next(24)) + " " + name() + "\n";
                break;
        }
    }
    return text;
}

struct Pinned {
    uint64_t listing;
    uint64_t game;
};

Pinned RunPinned(int groups, int lines, uint64_t seed, bool designs, const char* options) {
    Game game;
    BuildGame(game, groups, seed);
    game.Options = options;
    RecordingHost host;
    std::filesystem::create_directories(host.root / game.Name / "0");
    const auto orders = WriteFile(host.root / "orders.txt", designs ? DesignOrderText(lines, seed * 31 + 7)
                                                                    : OrderText(lines, game, seed * 31 + 7));
    std::string error;
    std::filesystem::path listingPath;
    EXPECT_TRUE(VORLAX_TURN::ProcessOrderFileAt(game, host, orders, "me@example.org", error, &listingPath)) << error;
    std::string listing = ReadFile(listingPath);
    // The header's time is local time: it is left out so the figure does not depend on the time zone.
    const std::string stamp = VORLAX_TURN::AscTimeLine(host.now);
    if (const size_t at = listing.find(stamp); at != std::string::npos) listing.erase(at, stamp.size());
    VORLAX_KERNEL::GameDbWriter out;
    VORLAX_KERNEL::GameDatabase::WriteGameStream(out, game, {});
    const std::vector<uint8_t>& bytes = out.Bytes();
    return {Fnv(listing), Fnv(std::string(bytes.begin(), bytes.end()))};
}

struct PinCase {
    int groups;
    int lines;
    uint64_t seed;
    Pinned expected;
    bool designs = false;  // a file of ship type orders instead of group and fleet orders
    const char* options = "";
};

class OrderResultsPin : public ::testing::TestWithParam<PinCase> {};

TEST_P(OrderResultsPin, ListingAndGameStayAsBefore) {
    const PinCase& c = GetParam();
    const Pinned got = RunPinned(c.groups, c.lines, c.seed, c.designs, c.options);
    EXPECT_EQ(got.listing, c.expected.listing) << std::hex << "listing 0x" << got.listing;
    EXPECT_EQ(got.game, c.expected.game) << std::hex << "game 0x" << got.game;
}

INSTANTIATE_TEST_SUITE_P(
    GeneratedFiles, OrderResultsPin,
    ::testing::Values(PinCase{60, 400, 1, {0x9581a7814cb1299dull, 0x132bd26a6aa6f79full}},
                      PinCase{300, 1500, 2, {0xf35629518bcf8016ull, 0x2106a77b55ed1219ull}},
                      PinCase{900, 3000, 3, {0xe7621274faa0a333ull, 0x3ca63fe8b2c18401ull}},
                      PinCase{60, 600, 4, {0xb416162ef5663d5aull, 0x47d2b26f4e2a47ull}, true},
                      PinCase{60, 1500, 5, {0x5b4bb84b6e464d80ull, 0x45f0bfc4c8e3d3e6ull}, true, "u"},
                      PinCase{60, 1500, 6, {0xad8612cd3a0bb612ull, 0x56aa0ef620ef9197ull}, true, "b"}));

}  // namespace
