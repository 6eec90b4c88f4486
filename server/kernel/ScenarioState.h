#pragma once
// The scenario rules a game keeps during play: conditions, counters,
// start-of-turn and end-of-turn actions, and messages. Copied out of the
// scenario when the game is made; from then on kept and stored with the game.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace VORLAX_KERNEL {

class Game;
class GameDbReader;
class GameDbWriter;

struct ScenarioEntry {
    std::vector<std::pair<int32_t, int32_t>> Ranges;  // first, last turn (both inclusive)
    uint8_t Suspended = 0;
    uint8_t EvenTurns = 0;
    uint8_t OddTurns = 0;

    bool IsActiveAt(int32_t turn) const;

protected:
    void WriteCommon(GameDbWriter& out, const Game& game) const;
    void ReadCommon(GameDbReader& in, const Game& game);
};

enum ConditionKind : uint8_t {
    FlightLimit = 1,
    LowerBoundSpeedToProduce = 2,
    UpperBoundSpeedToProduce = 3,
    LowerBoundSpeedToSend = 4,
    UpperBoundSpeedToSend = 5,
    DisallowToSend = 6,
    DisallowToSetRoute = 7,
    DisableMovement = 8,
    SpecialVote = 9,
    SpecialVoteIfPlanetExists = 10,
};

struct ScenarioCondition : ScenarioEntry {
    std::string Comment;
    std::string Name;
    uint8_t Kind = 0;
    double Value = 0;
    int32_t Planet = -1;
    std::string PlanetName;

    void Resolve(const Game& game);
    bool TestKind1(int32_t turn, double x) const;
    bool TestKinds2And3(int32_t turn, double x) const;
    bool TestKinds4And5(int32_t turn, double x) const;
    bool IsKind6Or7(int32_t turn) const;
    bool MatchesKind6(int32_t turn, int32_t planet) const;
    bool MatchesKind7(int32_t turn, int32_t planet) const;
    bool MatchesKind8(int32_t turn, int32_t planet) const;
    bool MatchesName(int32_t turn, const std::string& name) const;

    void Write(GameDbWriter& out, const Game& game) const;
    void Read(GameDbReader& in, const Game& game);
};

struct ScenarioCounter : ScenarioEntry {
    uint8_t Kind = 0;     // destination: 1 game, 2 planet, 3 race, 4 group
    uint8_t SubKind = 0;  // counter type
    double Value = 1.0;
    int32_t Planet = -1;
    std::string PlanetName;

    void Resolve(const Game& game);
    // Gives the turn's scores (race counters only); nothing when stopped.
    void RunCounter(Game& game, bool stop = false) const;

    void Write(GameDbWriter& out, const Game& game) const;
    void Read(GameDbReader& in, const Game& game);
};

struct ScenarioAction : ScenarioEntry {
    uint8_t Kind = 0;       // destination: 1 game, 2 planet, 3 race, 4 group
    uint8_t SubKind = 0;    // trigger
    uint8_t Operation = 0;  // what it does
    int32_t Target = -1;
    std::set<int32_t> Set1;
    std::set<int32_t> Set2;
    double Amount = 0;
    double Factor = 0;
    std::vector<int32_t> Values;
    uint8_t Flag = 0;
    std::string Text;
    // Kept in memory only.
    std::u16string WideText;
    std::vector<int32_t> Work1;
    std::vector<int32_t> Work2;

    bool DecidesWinnerA() const;
    bool DecidesWinnerB() const;
    bool AllowsA(int32_t turn) const;
    bool AllowsB(int32_t turn) const;
    bool AllowsC(int32_t turn) const;
    // The effects the kernel applies itself (operations 3, 4, 6, 11-15);
    // true when this operation is one of them.
    bool Run(Game& game) const;

    void Write(GameDbWriter& out, const Game& game) const;
    void Read(GameDbReader& in, const Game& game);
};

struct ScenarioMessage : ScenarioEntry {
    uint8_t Kind = 0;  // 1 broadcast, 2 wall, 3 private, 4 hypercast
    uint8_t SubKind = 0;
    std::string Text;
    int32_t Target = -1;
    int32_t Planet1 = -1;
    int32_t Planet2 = -1;
    std::string PlanetName1;
    std::string PlanetName2;

    void Resolve(const Game& game);

    void Write(GameDbWriter& out, const Game& game) const;
    void Read(GameDbReader& in, const Game& game);
};

// Races that fought at a planet with a positive mass in orbit there, in
// ascending order of mass (equal masses in race order): (race, mass).
std::vector<std::pair<int32_t, double>> RankByMassAtPlanet(const Game& game, int32_t planet);

}  // namespace VORLAX_KERNEL
