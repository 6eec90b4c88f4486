#pragma once
// Turns a loaded scenario into the kernel objects of a game: races in the
// order of their scenario ids (a race's number is its id, which planet
// owners, team members and private messages refer to) with their designs,
// sciences and still unplaced groups; teams; the scenario's own planets; and
// the five event lists bound to the game's map. A scenario that the kernel
// cannot hold (counts over the server's limits, a reference to an unknown
// race or design, a race in two teams, two races or planets of one name) is
// refused by Check with a CScenarioException naming the fault.
//
// Used on the thread that makes the game, before the game is visible to any
// other thread (or with its lock held); it keeps a reference to the scenario,
// which must outlive it.
#include <cstdint>
#include <string>

#include "server/kernel/Game.h"
#include "server/scenario/Scenario.h"

namespace VORLAX_KERNEL {

// What one race of a scenario may bring: designs (ship and hero types
// together), sciences, and groups with heroes.
inline constexpr size_t kMaxScenarioDesigns = 1000;
inline constexpr size_t kMaxScenarioSciences = 1000;
inline constexpr size_t kMaxScenarioGroups = 10000;
// Records of each of the five event lists.
inline constexpr size_t kMaxScenarioEvents = 10000;

class ScenarioConverter {
public:
    explicit ScenarioConverter(const SCENARIO::CScenario& scenario) : m_scenario(scenario) {}

    // Raises CScenarioException for the first fault that the kernel cannot hold.
    void Check() const;
    // True when the scenario's own planets are the map (as many as it declares).
    bool HasOwnMap() const;

    // The game's races (one per scenario race, number = scenario id, linked to
    // the game) and teams, each member's team set.
    void MakeRaces(Game& game) const;
    // The scenario's planets, numbered in list order and entered in their
    // owners' planet sets; in super-blind games home worlds set their owners' view.
    void MakePlanets(Game& game) const;
    // Places every race's groups and heroes on the map; raises CScenarioException on a bad location or design.
    void PlaceGroups(Game& game) const;
    // The conditions, counters, both action lists and the messages, with their
    // planet names resolved against the game's planets; the election shares
    // and the karma finish follow from the actions.
    void MakeEvents(Game& game) const;

    // One scenario race as a kernel race (no game, groups unplaced).
    static Race ToKernelRace(const SCENARIO::CScenario::Race& race);
    static Planet ToKernelPlanet(const SCENARIO::CScenario::Planet& planet);

private:
    const SCENARIO::CScenario& m_scenario;
};

}  // namespace VORLAX_KERNEL
