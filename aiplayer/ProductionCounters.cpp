#include <cmath>
#include <functional>

#include "aiplayer/Filters.h"
#include "aiplayer/Generators.h"

namespace TELD {

namespace {

using TypeTest = std::function<bool(IShipType&)>;

int32_t Count(IRaceSection& section, IRace& race, const char* groupFilter, const TypeTest& test) {
    int32_t count = 0;
    if (groupFilter) {
        auto list = race.SelectGroups(QString::fromLatin1(groupFilter));
        IGroupList& groups = Need(list);
        for (int i = 1; i <= groups.Count(); ++i) count += Need(groups.Item(i)).Ships();
    }
    auto list = section.SelectPlanets(FormatFilter("{Owner}==\"%s\"", race.Name()));
    IPlanetList& planets = Need(list);
    for (int i = 1; i <= planets.Count(); ++i) {
        IPlanet& planet = Need(planets.Item(i));
        auto type = planet.Producing();
        if (!type || !test(*type)) continue;
        const double perTurn = std::trunc(static_cast<double>(planet.ProducibleMass(1)) / type->Mass());
        if (perTurn >= 1 && perTurn < 2147483647.0) count += static_cast<int32_t>(perTurn);
    }
    return count;
}

}  // namespace

int32_t CountArmedSmallShips(IRaceSection& section, IRace& race) {
    return Count(section, race, nullptr,
                 [](IShipType& t) { return t.Drives() > 0 && t.Mass() <= 10 && t.Arm() != 0 && t.Cargo() < 1; });
}

int32_t CountDrones(IRaceSection& section, IRace& race) {
    return Count(section, race,
                 "{DrivesTech}>=1 &&                      {WeaponsTech}<1 &&                      {ShieldsTech}<1 &&  "
                 "                    {CargoTech}<1 &&                      {Mass}/{Count}==1",
                 [](IShipType& t) {
                     return t.Arm() < 1 && t.Drives() > 0 && t.Weapons() < 1 && t.Shields() < 1 && t.Cargo() < 1 &&
                            t.Mass() == 1;
                 });
}

// The outposts: ships of one unit of cargo, at most one gun of strength 1 and no shields, as the outpost design
// makes them (and as the colonizer dispatch takes them). Those that still carry colonists count, with the yards'
// output; an outpost that delivered its colonists has done its work, so a race keeps building outposts while there
// are planets to take instead of stopping at its first few.
int32_t CountOneCargoShips(IRaceSection& section, IRace& race) {
    return Count(section, race,
                 "{DrivesTech}>=1 &&                      {ShieldsTech}<1 &&                      {Capacity}==1 && "
                 "{Quantity}>0 && GetShipType({Owner},{Name},\"Arm\")<=1 && "
                 "GetShipType({Owner},{Name},\"Weapons\")<=1",
                 [](IShipType& t) {
                     return t.Arm() <= 1 && t.Drives() > 0 && t.Weapons() <= 1 && t.Shields() < 1 && t.Cargo() == 1;
                 });
}

}  // namespace TELD
