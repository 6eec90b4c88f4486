#pragma once
// The scenario events a game carries, evaluated at fixed points of a turn:
// actions (two lists), counters and messages, and the tournaments report a
// message may carry. Used on the turn thread with the game's lock held.
#include <string>

namespace VORLAX_KERNEL {
class Game;
struct ScenarioAction;
}  // namespace VORLAX_KERNEL

namespace VORLAX_TURN {

class ITurnHost;

// Does nothing unless the action is active in the game's turn; the second pass runs only the speed actions.
void ApplyAction(VORLAX_KERNEL::Game& game, const VORLAX_KERNEL::ScenarioAction& action, bool secondPass);
void ApplyActions(VORLAX_KERNEL::Game& game, bool firstList, bool secondPass);
void ApplyCounters(VORLAX_KERNEL::Game& game);
void SendMessages(VORLAX_KERNEL::Game& game, ITurnHost& host);
// Walls marked for the end of the game, when it has just ended.
void SendFinalMessages(VORLAX_KERNEL::Game& game, ITurnHost& host);

}  // namespace VORLAX_TURN
