#pragma once
// One turn of a game: the universe draw, the start-of-turn resets, two battle
// rounds around movement, bomb explosions, bombing, production, the races'
// end-of-turn bookkeeping, scenario events, visibility and elections, in a
// fixed order of phases. Runs on the turn thread with the game's lock held by
// the caller; each phase is logged with its duration in milliseconds.
#include <filesystem>
#include <set>
#include <string>

namespace VORLAX_KERNEL {
class Game;
}

namespace VORLAX_TURN {

// What the turn needs of the games manager.
class ITurnHost {
public:
    virtual ~ITurnHost() = default;
    // Where battle files go, and where orders for later turns wait.
    virtual std::filesystem::path DataFolder(const VORLAX_KERNEL::Game& game) = 0;
    virtual std::filesystem::path PendingFolder(const VORLAX_KERNEL::Game& game) = 0;
    // Scenario messages from the server: a wall to every race (second text may be empty),
    // a private message to one race, a hypercast between two planets.
    virtual void SendServerBroadcast(VORLAX_KERNEL::Game& game, const std::string& text, const std::string& text2) = 0;
    virtual void SendServerMessage(VORLAX_KERNEL::Game& game, const std::string& text, int race) = 0;
    virtual void SendServerHypercast(VORLAX_KERNEL::Game& game, const std::string& text, int fromPlanet,
                                     int toPlanet) = 0;
    // One log line ("* " information, "! " error) about this game's turn.
    virtual void Log(const VORLAX_KERNEL::Game& game, const std::string& line) = 0;
};

// Makes one turn; true when the turn number was advanced.
bool ProcessTurn(VORLAX_KERNEL::Game& game, ITurnHost& host);
// Every group's hero modifier from the heroes and artefacts where it stands.
void UpdateHeroModifiers(VORLAX_KERNEL::Game& game);
// The lower-cased race names with order files for one of the next three turns.
std::set<std::string> RacesWithPendingOrders(const std::filesystem::path& pendingFolder, int turn);
// Loading along cargo routes and sending loaded groups on their way.
void RunCargoRoutes(VORLAX_KERNEL::Game& game);

}  // namespace VORLAX_TURN
