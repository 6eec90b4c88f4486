#pragma once
// Small function objects that the turn engine, the report writers and the
// games manager apply to a game's races, planets and groups with the standard
// algorithms. Each is copied into its loop; read a result from the copy the
// algorithm returns.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "server/kernel/Game.h"

namespace VORLAX_KERNEL {

// Runs the battle of one round at each planet and keeps its result in the
// planet. Battle: bool(Planet&, int round, const std::u16string& dataFolder).
template <class Battle>
class BattleRoundStep {
public:
    BattleRoundStep(int32_t round, std::u16string dataFolder, Battle battle)
        : m_round(round), m_folder(std::move(dataFolder)), m_battle(std::move(battle)) {}
    bool operator()(Planet& planet) {
        const bool fought = m_battle(planet, m_round, m_folder);
        (m_round == 1 ? planet.battleInRound1 : planet.battleInRound2) = fought ? 1 : 0;
        return true;
    }

private:
    int32_t m_round;
    std::u16string m_folder;
    Battle m_battle;
};

class PlanetBattleReset {
public:
    explicit PlanetBattleReset(int32_t raceCount) : m_count(raceCount) {}
    bool operator()(Planet& planet) const;

private:
    int32_t m_count;
};

class RaceByIndustry {
public:
    explicit RaceByIndustry(std::multimap<double, Race*>& target) : m_target(target) {}
    void operator()(Race& race) { m_target.emplace(race.totalIndustry, &race); }

private:
    std::multimap<double, Race*>& m_target;
};

// Alternates the favoured flag along the races, starting with "not favoured".
class LuckAlternator {
public:
    void operator()(Race& race) {
        race.favoured = m_flag;
        m_flag = !m_flag;
    }
    bool Flag() const { return m_flag; }

private:
    bool m_flag = false;
};

// The bombing contributions of every group of a race still in the game.
class LiveRaceGroupStep {
public:
    explicit LiveRaceGroupStep(BombingTable& table) : m_table(table) {}
    void operator()(const Race& race) const;

private:
    BombingTable& m_table;
};

// A design retired by renaming becomes active again while a group of it has ships.
class ShipTypeUnmark {
public:
    explicit ShipTypeUnmark(Race& race) : m_race(race) {}
    void operator()(const Group& group) const;

private:
    Race& m_race;
};

class GroupShipTypeReplacer {
public:
    GroupShipTypeReplacer(int32_t oldType, int32_t newType) : m_old(oldType), m_new(newType) {}
    void operator()(Group& group) const {
        if (group.shipType == m_old) group.shipType = m_new;
    }

private:
    int32_t m_old;
    int32_t m_new;
};

// The groups with ships of a race, by destination: `Sorted` holds runs of
// groups with the same destination, each run in group order and the runs by
// ascending destination. Destinations that are planets of the game are
// counted into place in one pass over the groups; other numbers are sorted.
class GroupsByDestination {
public:
    GroupsByDestination(std::vector<Group>& groups, int32_t planetCount);
    const std::vector<Group*>& Sorted() const { return m_sorted; }

private:
    std::vector<Group*> m_sorted;
};

// The votes a race receives: the population of every race voting for it with
// which it was at peace last turn, in thousands.
class VoteCounter {
public:
    VoteCounter(const Game& game, int32_t receiver) : m_game(game), m_receiver(receiver) {}
    void operator()(const Race& race);
    double Sum() const { return m_sum; }

private:
    const Game& m_game;
    int32_t m_receiver;
    int32_t m_index = 0;
    double m_sum = 0;
};

class VoteSum {
public:
    void operator()(const Race& race) { m_sum += race.totalPopulation; }
    double Sum() const { return m_sum; }

private:
    double m_sum = 0;
};

// The smallest defence among a race's groups that are not being upgraded.
class MinDefenceFinder {
public:
    explicit MinDefenceFinder(int32_t race, double minimum = 0) : m_race(race), m_minimum(minimum) {}
    void operator()(const Group& group);
    double Minimum() const { return m_minimum; }
    bool First() const { return m_first; }

private:
    int32_t m_race;
    double m_minimum;
    bool m_first = true;
};

// Orders planet numbers by the size of the planets, smallest first.
class PlanetSizeLess {
public:
    explicit PlanetSizeLess(const Race& race) : m_race(race) {}
    bool operator()(int32_t a, int32_t b) const;

private:
    const Race& m_race;
};

// "S" for kind 6, "R" for kind 7, else empty: the column of the "Unreachable" table.
std::string RoleLetter(uint8_t kind);
inline std::string TeamNameOf(const STeam& team) { return team.name; }

// The "Unstable Universe." draw at the start of a turn: the events of the turn,
// and which races are favoured (alternately, by total industry from the lowest).
void DrawUniverseEvents(Game& game);

}  // namespace VORLAX_KERNEL
