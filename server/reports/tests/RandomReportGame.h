/*
 * Turns a seed and a shape into a full game state that the report code can print and tests can
 * compare. Races come first, then planets, then designs and relations, then production, groups,
 * fleets, bombings, explosions and battles, because later steps look up what earlier ones stored.
 * One generator feeds every choice in sequence, so adding or removing a draw changes everything
 * drawn after it for the same seed. Visibility, totals and votes are derived at the very end from
 * the finished state.
 */
#pragma once
// A seeded random game for the report round trip and the benchmark: any
// number of races, planets and groups, with groups in every state, fleets,
// routes, relations, trust, votes, bombings, explosions and battles with their
// files. Built with the kernel directly, the way a turn leaves a game.
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "server/reports/tests/ReportFixture.h"

namespace reporttest {

// Needs at least one race and at least as many planets as races, because planet i becomes the home
// of race i.
struct RandomGameShape {
    int races = 6;
    int planets = 60;
    int groupsPerRace = 12;
    // An upper limit: a battle also needs a planet where two races have groups, and a data folder
    // for its files.
    int battles = 4;
    std::string options;
};

// The table holds 30 names; from index 30 on the number makes the name unique, so 30 gives
// "Race30".
inline std::string RaceNameFor(int i) {
    static const char* const names[] = {"Andromedans", "Borgons",  "Cetians",   "Draconians", "Eridani",  "Fomalhauts",
                                        "Geminids",    "Hyadeans", "Ioxians",   "Jovians",    "Kraken",   "Lyrans",
                                        "Mizarians",   "Nebulans", "Orcs",      "Pleiadians", "Quasars",  "Rigellians",
                                        "Sirians",     "Taurids",  "Umbrans",   "Vegans",     "Wolfs",    "Xenons",
                                        "Ymirs",       "Zetans",   "Arcturans", "Bootes",     "Canopans", "Denebs"};
    return i < 30 ? names[i] : "Race" + std::to_string(i);
}

// Expects a game without races or planets, since numbers are taken from the current counts and
// used as indexes below. An empty dataFolder gives a game without battles.
inline void BuildRandomGame(Game& game, uint32_t seed, const RandomGameShape& shape,
                            const std::filesystem::path& dataFolder) {
    std::mt19937 rng(seed);
    auto real = [&](double lo, double hi) {
        // Two decimals, as a turn's figures usually are not: keeps comparisons of printed values exact.
        return std::round(std::uniform_real_distribution<double>(lo, hi)(rng) * 100) / 100;
    };
    // Uniform from 0 to n - 1, so n must be at least 1; pick(6) == 0 is a one in six chance.
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

    game.Name = "Random" + std::to_string(seed);
    game.Options = shape.options;
    // The side grows with the root of the planet count, which keeps the density steady: 60 planets
    // give 7.746 * 25, rounded to 194.
    game.Size = std::round(std::sqrt(shape.planets) * 25);
    game.Turn = 5;
    game.Races.reserve(shape.races);
    for (int i = 0; i < shape.races; ++i) {
        Race& r = AddRace(game, RaceNameFor(i));
        r.drive = real(1, 4);
        r.weapons = real(1, 3);
        r.shields = real(1, 3);
        r.cargo = real(1, 2);
    }
    for (int i = 0; i < shape.planets; ++i) {
        // The first planets go to the races in order, so that each race has a home; a later one is
        // owned with a chance of three in ten, and -1 means unowned.
        const int owner = i < shape.races ? i : (pick(10) < 3 ? pick(shape.races) : -1);
        // The upper bound stops 0.01 short of the map size, so that rounding to two decimals
        // cannot put a planet on the edge itself.
        Planet& p = AddPlanet(game, "P" + std::to_string(i), real(0, game.Size - 0.01), real(0, game.Size - 0.01),
                              owner, real(50, 2500));
        // Drawn in this order to keep industry <= population <= size; the smallest size, 50, lies
        // above the lower bound of 10.
        p.population = owner >= 0 ? real(10, p.size) : 0;
        p.industry = owner >= 0 ? real(0, p.population) : 0;
        p.resources = real(0.1, 10);
        // AddPlanet worked this out from its own population and industry, so it is computed again
        // for the figures just drawn.
        p.L = std::round(p.GetProductionPower() * 100) / 100;
    }
    for (Race& r : game.Races) {
        r.x = game.GetPlanet(r.number).x;
        r.y = game.GetPlanet(r.number).y;
        r.origin = r;
        r.homePlanet = r.number;
        for (int k = 0; k < 4; ++k)
            r.shipTypes.emplace_back(r.name.substr(0, 3) + "T" + std::to_string(k), real(1, 20), pick(4), real(0, 5),
                                     real(0, 5), real(0, 5));
        // The fourth design exists only as a deleted one: production and groups below choose with
        // pick(3), which stops at index 2.
        r.shipTypes[3].deleted = 1;
        r.sciences.emplace_back(r.name.substr(0, 3) + "Sci", real(0, 1), real(0, 1), real(0, 1), real(0, 1));
        for (int other = 0; other < shape.races; ++other)
            if (other != r.number) {
                // The race's relation to itself stays at the 1 that AddRace set. Previous
                // relations equal the current ones, so no relation has changed since last turn.
                r.relations[other] = pick(2);
                r.previousRelations[other] = r.relations[other];
                if (pick(5) == 0) r.trust.insert(other);
            }
        r.voteFor = pick(shape.races);
        r.sleepTime = pick(10);
    }
    for (Planet& p : game.Planets) {
        Race* owner = game.RaceAt(p.owner);
        // Unowned planets keep the capital production from AddPlanet and get no routes.
        if (!owner) continue;
        switch (pick(5)) {
            case 0:
                p.productionKind = ProduceShips;
                p.productionSubject = owner->shipTypes[pick(3)].name;
                p.shipProgress = real(0, 5);
                break;
            case 1:
                p.productionKind = ProduceResearch;
                p.productionSubject = owner->sciences[0].name;
                break;
            case 2:
                p.productionKind = ProduceResearch;
                p.productionSubject = "Weapons";
                break;
            case 3:
                p.productionKind = ProduceMaterials;
                p.productionSubject = "Materials";
                break;
            default:
                break;
        }
        // Half the planets are made to look unchanged, the rest as if they had produced capital
        // before. The subject follows the kind, so the two never disagree: research on "Weapons"
        // is paired with either the same or "Capital".
        p.previousProductionKind = pick(2) ? p.productionKind : ProduceCapital;
        p.previousProductionSubject = p.previousProductionKind == p.productionKind ? p.productionSubject : "Capital";
        for (int kind = 0; kind < 4; ++kind)
            if (pick(4) == 0) p.SetRoute(kind, pick(shape.planets));
    }
    for (Race& r : game.Races) {
        std::vector<int> own(r.ownedPlanets.begin(), r.ownedPlanets.end());
        for (int k = 0; k < shape.groupsPerRace; ++k) {
            // Copied to a vector above so that a random owned planet can be picked by index; a
            // race without planets starts from any planet.
            const int from = own.empty() ? pick(shape.planets) : own[pick(static_cast<int>(own.size()))];
            const int to = pick(shape.planets);
            // A group with equal ends can only be in orbit. Otherwise In_Space is listed twice and
            // comes up two times in six, the other states once each.
            const int state = to == from ? In_Orbit : std::vector<int>{In_Orbit, Launched,    In_Space,
                                                                       In_Space, Transferred, Upgrade}[pick(6)];
            const std::string type = r.shipTypes[pick(3)].name;
            // A group in orbit or upgrading has arrived, so both its ends become the target. With
            // from 3 and to 7, an orbiting group gets 7 and 7, a launched one 3 and 7.
            const int at = state == In_Orbit || state == Upgrade ? to : from;
            Group& g = AddGroup(r, type, 1 + pick(20), at, state == In_Orbit || state == Upgrade ? at : to, state);
            if (state == In_Space) {
                const Planet& a = game.GetPlanet(from);
                const Planet& b = game.GetPlanet(to);
                // The fraction of the way flown stays off both ends: from x 10 to x 60 with 0.3
                // gives 25. The distance left is then measured from the rounded position, so it
                // fits the printed coordinates.
                const double f = real(0.1, 0.9);
                g.x = std::round((a.x + (b.x - a.x) * f) * 100) / 100;
                g.y = std::round((a.y + (b.y - a.y) * f) * 100) / 100;
                g.distanceLeft = std::round(game.GetDistance(g, b) * 100) / 100;
            }
            // Only designs with cargo space are loaded.
            if (pick(3) == 0 && r.shipTypes[g.shipType].cargo > 0) {
                g.cargoType = pick(3);
                g.cargoLoad = real(0.1, 3);
            }
        }
        // Groups flying together share a fleet.
        for (size_t i = 0; i + 1 < r.groups.size(); ++i) {
            const Group& a = r.groups[i];
            const Group& b = r.groups[i + 1];
            if (a.state == In_Space && b.state == In_Space && pick(2) == 0) {
                // A fleet has one course and one position, so the second group takes over those of
                // the first before both join.
                Group& second = r.groups[i + 1];
                second.origin = a.origin;
                second.destination = a.destination;
                second.x = a.x;
                second.y = a.y;
                second.distanceLeft = a.distanceLeft;
                Fleet fleet;
                fleet.name = "Fleet" + std::to_string(i);
                r.JoinFleet(fleet, static_cast<int>(i));
                r.JoinFleet(fleet, static_cast<int>(i + 1));
                // Skips the partner, so that no group joins two fleets: after groups 0 and 1 pair
                // up, the next pair tried is 2 and 3.
                ++i;
            }
        }
    }
    // Bombings at a few owned planets.
    for (Planet& p : game.Planets) {
        // The owner test comes first, so unowned planets use up no draw.
        if (p.owner < 0 || pick(6) != 0) continue;
        PlanetBombing b;
        b.attacker = pick(shape.races);
        b.victim = p.owner;
        b.population = real(0, 500);
        b.industry = real(0, 300);
        b.capital = real(0, 5);
        b.materials = real(0, 5);
        b.colonists = real(0, 2);
        b.power = real(1, 100);
        b.productionSubject = p.productionSubject;
        b.wiped = pick(4) == 0;
        p.bombings.push_back(b);
        game.RaceAt(b.attacker)->bombedPlanets.insert(p.number);
    }
    for (int i = 0; i < 2; ++i) {
        // One explosion has the full factor at distance 0, the other a partial factor at a
        // distance of 1 to 30.
        Explosion x(pick(shape.planets), pick(shape.races), 0, 0, i == 0 ? 1.0 : real(0.1, 0.9));
        x.distance = i == 0 ? 0 : real(1, 30);
        x.shipMass = real(0, 50);
        x.sizeLost = real(0, 30);
        x.populationLost = real(0, 30);
        x.destroyed = pick(2) == 0;
        game.Explosions.push_back(x);
    }
    // Battles where two races have groups in orbit.
    int battles = 0;
    for (Planet& p : game.Planets) {
        if (battles >= shape.battles || dataFolder.empty()) break;
        std::vector<std::pair<int, std::vector<int>>> sides;
        // Collects the groups present at the planet, race by race in number order; groups still on
        // their way there do not count.
        for (Race& r : game.Races) {
            std::vector<int> groups;
            for (const Group& g : r.groups)
                if (g.ships > 0 && g.destination == p.number && (g.state == In_Orbit || g.state == Upgrade))
                    groups.push_back(g.number);
            if (!groups.empty()) sides.emplace_back(r.number, groups);
        }
        if (sides.size() < 2) continue;
        ++battles;
        // The flag, the design sets, each side's battle list and the two files describe the same
        // battle and must be set together.
        p.battleInRound1 = 1;
        p.battleShipTypes.assign(shape.races, {});
        std::vector<std::string> shots;
        for (const auto& [race, groups] : sides) {
            game.Races[race].battlesRound1.insert(p.number);
            for (int n : groups) p.battleShipTypes[race].insert(game.Races[race].groups[n].shipType);
        }
        // Every side is listed in the header file, but the shots are exchanged only between the
        // first groups of the first two sides.
        const Race& a = game.Races[sides[0].first];
        const Race& b = game.Races[sides[1].first];
        const std::string at = a.shipTypes[a.groups[sides[0].second[0]].shipType].name;
        const std::string bt = b.shipTypes[b.groups[sides[1].second[0]].shipType].name;
        for (int s = 0; s < 5; ++s)
            shots.push_back(a.name + " " + at + " fires on " + b.name + " " + bt +
                            (s % 2 ? " : Destroyed" : " : Shields"));
        // The owner gets the battle in its list even with no group in it; for an owner that
        // fought, the number is already there.
        if (p.owner >= 0) game.Races[p.owner].battlesRound1.insert(p.number);
        WriteBattleFiles(game, dataFolder, p.number, 1, sides, shots);
    }
    // These read the state built above, so they come last. Totals are finished for all races
    // before any votes are counted.
    game.UpdatePlanetVisibility();
    for (Race& r : game.Races) r.RecalculateTotals();
    for (Race& r : game.Races) r.CountVotes();
}

}  // namespace reporttest
