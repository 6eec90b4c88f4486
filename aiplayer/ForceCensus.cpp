/*
 * Sums ship mass by class in two passes: first the ships that exist, then the whole ships each
 * yard can add in one turn. The first pass also gathers, planet by planet, which stations the
 * groups there have between them. Only when all groups have been seen can a planet be judged
 * fortified, so that test sits between the passes.
 */
#include "aiplayer/ForceCensus.h"

#include <map>

#include "aiplayer/ShipClasses.h"

namespace TELD {

namespace {
// What all groups at one planet have together; the two flags may come from different groups.
struct S_GARRISON {
    bool hasGunStation = false;
    bool hasBatteryStation = false;
    float shieldMass = 0;
    float producibleMass = 0;
};
}  // namespace

ForceCensus TakeForceCensus(const std::shared_ptr<IGroupList>& groupList,
                            const std::shared_ptr<IPlanetList>& planetList) {
    IGroupList& groups = Need(groupList);
    IPlanetList& planets = Need(planetList);
    ForceCensus census;
    std::map<int32_t, S_GARRISON> garrisons;
    for (int i = 1; i <= groups.Count(); ++i) {
        IGroup& g = Need(groups.Item(i));
        const std::shared_ptr<IShipType> type = g.ShipType();
        const std::shared_ptr<IPlanet> planet = g.Destination();
        const ShipClass k = ShipClassOf(type);
        census.classMass[k] = static_cast<float>(static_cast<long double>(census.classMass[k]) +
                                                 static_cast<long double>(g.Ships()) * type->Mass());
        // The first group with this destination creates a zeroed entry. No status is checked here,
        // so the caller's selection decides which groups count.
        S_GARRISON& garrison = garrisons[Need(planet).Number()];
        if (IsBatteryStation(type)) garrison.hasBatteryStation = true;
        if (IsGunStation(type)) garrison.hasGunStation = true;
        if (IsShieldStation(type))
            garrison.shieldMass = static_cast<float>(static_cast<long double>(garrison.shieldMass) +
                                                     static_cast<long double>(g.Ships()) * type->Mass());
        garrison.producibleMass = planet->ProducibleMass(1);
    }
    // Both station kinds are needed, and shield mass at least equal to one turn's production: 100
    // against 100 passes, 99 against 100 does not.
    for (const auto& [number, garrison] : garrisons)
        if (garrison.hasGunStation && garrison.hasBatteryStation && garrison.producibleMass <= garrison.shieldMass)
            census.fortified.insert(number);
    for (int i = 1; i <= planets.Count(); ++i) {
        IPlanet& planet = Need(planets.Item(i));
        const std::shared_ptr<IShipType> type = planet.Producing();
        if (!type) continue;
        const ShipClass k = ShipClassOf(type);
        const float mass = type->Mass();
        // A zero mass gives infinity or NaN here, which the test below drops before the conversion
        // to an integer.
        const long double q = static_cast<long double>(planet.ProducibleMass(1)) / mass;
        // A massless design or a planet that builds nothing adds nothing (and no undefined conversion).
        if (!(mass > 0) || !(q >= 1) || q > 2147483647.0L) continue;
        // Only whole ships count: 100 producible at mass 30 is 3 ships, adding 90.
        const auto n = static_cast<int32_t>(q);
        census.classMass[k] =
            static_cast<float>(static_cast<long double>(census.classMass[k]) + static_cast<long double>(n) * mass);
    }
    return census;
}

}  // namespace TELD
