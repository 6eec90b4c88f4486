#pragma once
// Moves listed groups to other races: each group goes, with its initial ships,
// to the first race of a shuffled candidate list that has no design of its
// name or the very same design (both predefined or both not); the group's old
// owner keeps an empty group. The shuffle draws from the game's generator.
#include <set>
#include <utility>
#include <vector>

namespace VORLAX_KERNEL {

class Game;

class GroupMigration {
public:
    GroupMigration(Game& game, std::set<std::pair<int, int>> groups, std::vector<int> candidates)
        : m_game(game), m_groups(std::move(groups)), m_candidates(std::move(candidates)) {}
    void Run();

private:
    Game& m_game;
    std::set<std::pair<int, int>> m_groups;  // (race, group)
    std::vector<int> m_candidates;
};

}  // namespace VORLAX_KERNEL
