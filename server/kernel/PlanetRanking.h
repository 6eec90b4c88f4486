#pragma once
// The races at one planet ranked by the mass they have in orbit there,
// ascending (equal masses in race order); races that fought there this turn
// with nothing left in orbit come first with 0, in race order. Scenario
// counters hand out scores by it and race actions pick races by it. Build,
// finish exactly once, copy the result; used under the game's lock.
#include <map>
#include <set>

namespace VORLAX_KERNEL {

class Game;

class PlanetRanking {
public:
    PlanetRanking(const Game& game, int planet);
    // Adds the races that fought without anything left in orbit; a second call would add them again.
    std::multimap<double, int>& FinishRanking();

    std::set<int> candidates;
    int planet;
    std::multimap<double, int> ranking;
};

}  // namespace VORLAX_KERNEL
