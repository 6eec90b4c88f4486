#include "server/turn/KernelHelpers.h"

#include <cstdint>

#include "server/kernel/Game.h"

namespace VORLAX_TURN {

using namespace VORLAX_KERNEL;

bool HasInvalidNumber(const Race& race) {
    const Game* game = race.GetParent();
    if (!game) return true;
    return static_cast<uint32_t>(race.number) >= game->Races.size();
}

bool IsPlanetSmaller(const Game& game, int first, int second) {
    return game.GetPlanet(second).size > game.GetPlanet(first).size;
}

PlanetRanking::PlanetRanking(const Game& game, int planetNumber) : planet(planetNumber) {
    if (const Planet* p = game.PlanetAt(planetNumber))
        for (size_t r = 0; r < p->battleShipTypes.size(); ++r)
            if (!p->battleShipTypes[r].empty()) candidates.insert(static_cast<int>(r));
    for (const Race& race : game.Races) race.RankByMassAtPlanet(planetNumber, ranking, candidates);
}

std::multimap<double, int>& PlanetRanking::FinishRanking() {
    // Inserted before the scored entries: a multimap keeps equal keys in insertion order,
    // and every score here is above 0.
    for (int race : candidates) ranking.emplace(0.0, race);
    return ranking;
}

}  // namespace VORLAX_TURN
