#include "server/kernel/PlanetRanking.h"

#include "server/kernel/Game.h"

namespace VORLAX_KERNEL {

PlanetRanking::PlanetRanking(const Game& game, int planetNumber) : planet(planetNumber) {
    if (const Planet* p = game.PlanetAt(planetNumber))
        for (int32_t r : p->GetBattleRaces()) candidates.insert(r);
    for (const Race& race : game.Races) race.RankByMassAtPlanet(planetNumber, ranking, candidates);
}

std::multimap<double, int>& PlanetRanking::FinishRanking() {
    // A multimap puts a new key before greater ones and after equal ones:
    // every score already in is above 0, so these come first, in race order.
    for (int race : candidates) ranking.emplace(0.0, race);
    return ranking;
}

}  // namespace VORLAX_KERNEL
