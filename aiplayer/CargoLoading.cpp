/*
 * Gives a turn's cargo orders for groups in orbit over the race's own planets: loaded groups
 * unload, then empty ones take capital or colonists. UnloadCargo has to run before LoadCargo, as
 * PlanCargos does, because LoadCargo selects groups whose {Quantity} is 0 and so picks up those
 * just emptied.
 */
#include "aiplayer/Filters.h"
#include "aiplayer/Generators.h"

namespace TELD {

void UnloadCargo(IRace& race) {
    auto list = race.SelectGroups(
        QStringLiteral("{Status}==\"InOrbit\" &&                    {Count}>0 &&                    {Quantity}>0 &&   "
                       "                 GetPlanet({#Destination},\"Owner\")=={Owner}"));
    IGroupList& groups = Need(list);
    for (int i = 1; i <= groups.Count(); ++i) {
        IGroup& g = Need(groups.Item(i));
        g.Unload(0, Need(g.ShipType()).Cargo() > 1 ? 0.0f : 0.01f);
    }
}

void LoadCargo(IRaceSection& section, IRace& race, int32_t turn) {
    float room = 0;
    {
        auto list = section.SelectPlanets(FormatFilter("{Owner}==\"%s\" && {Size}>{Population}", race.Name()));
        IPlanetList& planets = Need(list);
        for (int i = 1; i <= planets.Count(); ++i) {
            IPlanet& p = Need(planets.Item(i));
            room += p.Size() - p.Population();
        }
    }
    auto list = race.SelectGroups(
        QStringLiteral("{Status}==\"InOrbit\" &&                    {Count}>0 &&                    {Quantity}==0 &&  "
                       "                  {Capacity}>0 &&                    "
                       "GetPlanet({#Destination},\"Owner\")=={Owner}"));
    IGroupList& groups = Need(list);
    for (int i = 1; i <= groups.Count(); ++i) {
        IGroup& g = Need(groups.Item(i));
        const float capacity = g.Capacity();
        IPlanet& p = Need(g.Destination());
        // The branches are tried in order. A group of capacity 4 over 12 capital takes colonists
        // (kind 2) if there are any, since 4 < 5; without colonists it takes capital (kind 0), as
        // 4 > 2 and 12 >= 10.
        if (capacity > 90 && p.CapitalStock() >= 25)
            g.LoadCargo(0, 0, 0.0f);
        else if (p.ColonistStock() > 0 && (turn < 5 || room > 300 || capacity < 5))
            g.LoadCargo(2, 0, 0.0f);
        else if (capacity > 2 && p.CapitalStock() >= 10)
            g.LoadCargo(0, 0, 0.0f);
    }
}

}  // namespace TELD
