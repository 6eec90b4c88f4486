#pragma once
// The battle at one planet in one battle round of a turn: hostility between
// the races present, shots until nobody can fire, the shot protocol and the
// table of the groups that took part as two gzip files in the game's data
// folder, and the records that tell each race's report where it fought.
//
// Groups being upgraded never fire but are targets while their race is in
// battle. Hostility follows the kernel's one test of war: a relation entry of 0 is
// war, any other value peace (Game::AreAtWar). Battles draw from the game's
// generator. Used on the turn thread with the game's lock held.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace VORLAX_KERNEL {
class Game;
class Group;
class Planet;
}  // namespace VORLAX_KERNEL

namespace VORLAX_TURN {

// Shield lines stop once a round has counted this many shots, so protocols stay bounded.
inline constexpr int kMaxProtocolShotsPerRound = 100000;
// A battle whose shots no longer destroy anything ends: after this many shots
// in a row without a kill, or this many shots in all. A target just under four
// times the attack is hit with a chance near zero, and nothing else would end it.
inline constexpr int64_t kMaxShotsWithoutKill = 200000;
inline constexpr int64_t kMaxShotsPerBattle = 10000000;

// Fights the battle of a round (1 before movement, 2 after) at the planet.
// True when at least one shot was fired. Files that cannot be written are
// logged in the game's turn log; the battle and its bookkeeping happen all the same.
bool FightBattle(VORLAX_KERNEL::Game& game, VORLAX_KERNEL::Planet& planet, int round,
                 const std::filesystem::path& dataFolder);

// The groups that can take part in a battle, by planet (in race order, then group
// order), so that the battles of a round need one walk over all groups.
std::vector<std::vector<VORLAX_KERNEL::Group*>> GroupsInBattlePosition(VORLAX_KERNEL::Game& game);
// The battle at a planet with its groups taken from that list.
bool FightBattle(VORLAX_KERNEL::Game& game, VORLAX_KERNEL::Planet& planet, int round,
                 const std::filesystem::path& dataFolder, const std::vector<VORLAX_KERNEL::Group*>& present);

}  // namespace VORLAX_TURN
