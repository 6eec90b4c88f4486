#pragma once
// One line of the tournaments report, copied from a race; and the report
// itself: races in the game by total score, then races out of the game by the
// turn a scenario wiped them (those wiped by the game's rules last).
#include <cstdint>
#include <ostream>
#include <string>

namespace VORLAX_KERNEL {

class Game;
class Race;

class TournamentEntry {
public:
    explicit TournamentEntry(const Race& race);

    double GetTotalScore() const { return winScore + punishScore; }
    // Out races sort below races in the game; among out races by wipe turn, else by total score.
    bool operator<(const TournamentEntry& o) const;
    void PrintScore(std::ostream& out) const;
    void PrintDeadRace(std::ostream& out) const;

    // Matches entries whose out flag equals the flag.
    struct IsOut {
        bool flag;
        bool operator()(const TournamentEntry& e) const { return e.out == flag; }
    };

    int32_t number = 0;
    std::string name;
    bool out = false;
    int32_t wipeTurn = -1;
    double winScore = 0;
    double punishScore = 0;
};

// The text a "tournaments_state" wall message posts.
std::string TournamentsReport(const Game& game);

// One line of the races' final states when a game ends.
struct FinalRaceState {
    explicit FinalRaceState(const Race& race);
    std::string name;
    std::string role;
    bool out = false;
};

}  // namespace VORLAX_KERNEL
