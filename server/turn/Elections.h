#pragma once
// The end of a game by votes: the standard election of every turn and the
// victory rules a scenario may call with its own threshold. Each sets the
// races' roles and the game's completed flag when it decides; none does
// anything once the game is completed. Used on the turn thread with the
// game's lock held.

namespace VORLAX_KERNEL {
class Game;
}

namespace VORLAX_TURN {

void RunElections(VORLAX_KERNEL::Game& game);

// Scenario rules; x is the scenario's value in percent / 100.
void EmperorByWeight(VORLAX_KERNEL::Game& game, double x);
void PresidentByAllies(VORLAX_KERNEL::Game& game, double x);
void AllianceByChain(VORLAX_KERNEL::Game& game, double x);
void PairAlliance(VORLAX_KERNEL::Game& game, double x);
void AllianceByChainKarma(VORLAX_KERNEL::Game& game, double x);
void EmperorByPlanets(VORLAX_KERNEL::Game& game, double x);
void EmperorByVotes(VORLAX_KERNEL::Game& game, double x);
void PresidentOrAllianceByVotes(VORLAX_KERNEL::Game& game, double x);

// The rule a game action of a scenario selects by its sub-kind (1 ends the
// game at once); other sub-kinds do nothing.
void ApplyVictoryRule(VORLAX_KERNEL::Game& game, int subKind, double x);

}  // namespace VORLAX_TURN
