#pragma once
// Small rules over the kernel's objects that the turn's scenario steps and
// the game readers rely on. No state of their own; used under the game's lock.
#include <map>
#include <set>

namespace VORLAX_KERNEL {
class Game;
class Race;
}  // namespace VORLAX_KERNEL

namespace VORLAX_TURN {

// True when the race's number, taken unsigned, is not below the number of races of its game
// (a race without a game has no valid number).
bool HasInvalidNumber(const VORLAX_KERNEL::Race& race);
// Smaller planet first; equal sizes compare false both ways. Numbers must be planets of the game.
bool IsPlanetSmaller(const VORLAX_KERNEL::Game& game, int first, int second);

// The races at one planet ranked by the mass they have in orbit there,
// ascending; races that fought there this turn without anything in orbit
// come first with 0, in race order. Finish exactly once.
class PlanetRanking {
public:
    PlanetRanking(const VORLAX_KERNEL::Game& game, int planet);
    std::multimap<double, int>& FinishRanking();

    std::set<int> candidates;
    int planet;
    std::multimap<double, int> ranking;
};

}  // namespace VORLAX_TURN
