#pragma once
// One explosion of a bomb at a planet in a turn: where, how much of the planet
// it destroys, and what the planet and the races lost. Built by the turn
// engine's explosion phase, filled by Planet::ApplyExplosion and
// Race::SufferExplosion, printed by the explosions report.
#include <set>

#include "server/kernel/KernelRecords.h"

namespace VORLAX_KERNEL {

class Explosion {
public:
    Explosion(int planet, int race, int group, double shipMass, double fraction)
        : place(planet, race, group), fraction(fraction), shipMass(shipMass) {}

    // This explosion happened at the planet and hit the race.
    bool Hits(int planet, int race) const { return place.planet == planet && owners.count(race) != 0; }

    SLocation place;
    double fraction = 0;
    // 0 for the bomb's own planet; the distance of a blast record from the bomb (up to 30).
    double distance = 0;
    // Ship mass destroyed by the explosion (the races add theirs).
    double shipMass = 0;
    double sizeLost = 0;
    double resourcesGained = 0;
    double populationLost = 0;
    double colonistsLost = 0;
    double capitalLost = 0;
    double industryLost = 0;
    double materialsLost = 0;
    bool destroyed = false;
    std::set<int> owners;
};

}  // namespace VORLAX_KERNEL
