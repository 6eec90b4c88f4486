#pragma once
// The battle simulator's engine: fights one battle after another between the
// sides of a copied simulator set-up and keeps the statistics of all battles
// since the last load. Plain and single-threaded: the simulation worker owns
// one and calls it from its thread only; tests drive it directly with a seed.
//
// Rules: every round each armed ship fires once, one ship at a time in random
// order, every gun at a ship drawn at random among those its side may fire
// at; a hit destroys one ship. Rocket groups fire all their ships at the start
// of a round and their kills take effect at a later round start. A battle ends
// when, at the start of a round, no ship can hurt any ship it may fire at.
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "client/simulator/SimulatorModel.h"
#include "platform/Rand250.h"

class CProfile;

// The run settings of the simulator's run control.
struct S_CALCULATION_MODE {
    int32_t mode = 0;      // 0 until stopped, 1 a fixed number of battles, 2 batch: that number, then the macro
    int32_t count = 1000;  // battles of a mode 1 or 2 run
    QString macro;         // the batch macro
    uint8_t flag = 0;
    bool operator==(const S_CALCULATION_MODE&) const = default;
};

// The raw record sums over every battle of a run that is left going for hours
// (tens of millions of battles): 64-bit counts and doubles, so the sums neither
// wrap nor stop growing when a float's precision runs out.
struct S_SIMULATOR_SIDE_FIGURES {
    int32_t wins = 0;
    int32_t undecided = 0;
    int32_t gunsAtStart = 0;
    int64_t survivingGuns = 0;  // raw: sum over all battles; shown: average, rounded
    double massAtStart = 0;
    double survivingMass = 0;  // raw: sum over all battles; shown: average
    // A side without survivors lost the battle.
    int32_t Losses(int32_t battles) const { return battles - wins - undecided; }
};

// One group's sums over all battles of a run (the side's stored totals keep
// their own narrower form; these are what the averages are taken from).
struct S_SIMULATOR_GROUP_SUMS {
    int64_t win = 0;   // surviving ships
    double alive = 0;  // surviving mass
    double dead = 0;   // destroyed mass
};

struct S_SIMULATOR_STATISTICS {
    int32_t battles = 0;
    int32_t undecided = 0;
    std::map<uint8_t, S_SIMULATOR_SIDE_FIGURES> sides;
};

// The chance that a shot of attack A destroys a ship of defence D: 1 for
// D = 0, (ln(A / D) / ln 4 + 1) / 2 otherwise; negative when D > 4 x A (the
// shot has no effect at all).
double SimulatorHitChance(double attack, double defence);
// Attack of one ship of the group: weapons x weapons technology.
double SimulatorAttack(const S_GROUPINSIMULATOR& group);
// Defence of one ship of the group (the game's defence formula).
double SimulatorDefence(const S_GROUPINSIMULATOR& group);
// The profile's "Settings" "RocketsWeapon" switch (default off).
bool ReadRocketsSetting(const CProfile& profile);

class CSimulationEngine {
public:
    // Asked between shots; true ends the battle at once.
    using StopCheck = std::function<bool()>;

    CSimulationEngine(uint32_t seed, bool rockets);

    // Takes a copy of the set-up, clears the statistics and builds the lists
    // of shooters and targets. A relation naming a side that is missing adds
    // an empty side, which never fires and is never hit.
    void Load(const SimulatorSides& sides, const SimulatorRelations& relations);
    // One more battle and its statistics. False when the stop check ended it
    // early (the statistics then count the battle as it stood).
    bool RunBattle(const StopCheck& stop = {});

    const S_SIMULATOR_STATISTICS& Shown() const { return m_shown; }
    const S_SIMULATOR_STATISTICS& Raw() const { return m_raw; }
    // The sides with their groups' averaged results.
    const SimulatorSides& Sides() const { return m_sides; }
    // A side is engaged when some relation lets it fire or be fired at.
    bool IsEngaged(uint8_t side) const;
    void SetProgress(std::function<void()> tick) { m_progress = std::move(tick); }

private:
    struct Shooter {
        S_GROUPINSIMULATOR* group;
        double attack;
        uint8_t side;
    };
    struct Target {
        S_GROUPINSIMULATOR* group;
        double defence;
    };
    struct Targets {
        std::vector<Target> groups;
        std::vector<uint8_t> sides;
    };

    void BuildLists();
    void AddTargets(uint8_t firingSide, const CSimulatorSide& targetSide);
    bool HasArmedGroup(uint8_t side) const;
    bool CanBattleContinue(bool& roundStart);
    void FireOneShip();
    void FireRockets();
    void ApplyPendingLosses();
    // The target drawn for one gun of the shooter, or null when nothing is left to fire at.
    Target* DrawTarget(Targets& targets);
    bool Hits(double attack, double defence);
    void UpdateStatistics();

    rand250 m_random;
    bool m_rockets;
    SimulatorSides m_sides;
    SimulatorRelations m_relations;
    std::vector<Shooter> m_shooters;
    std::map<uint8_t, Targets> m_targets;
    S_SIMULATOR_STATISTICS m_shown;
    S_SIMULATOR_STATISTICS m_raw;
    // Per side, one entry per group at the same position.
    std::map<uint8_t, std::vector<S_SIMULATOR_GROUP_SUMS>> m_groupSums;
    std::function<void()> m_progress;
    int64_t m_shotsWithoutKill = 0;

    // Tests put the sums of a very long run in place without fighting it.
    friend struct SimulationEngineProbe;
};
