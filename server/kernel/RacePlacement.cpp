/*
 * Puts a race's existing groups on planets as scenario entries say, pairing entries with groups by
 * position. Group entries are used first, and hero entries carry on with the groups that are left.
 * The result is empty on success, or else describes the first bad entry; groups placed before it
 * stay changed.
 */
#include <algorithm>
#include <map>

#include "server/kernel/Game.h"
#include "server/kernel/KernelFunctors.h"
#include "server/kernel/ScenarioPlacement.h"

namespace VORLAX_KERNEL {

std::string Race::PlaceGroups(const std::vector<ScenarioPlacementEntry>& groupEntries,
                              const std::vector<ScenarioPlacementEntry>& heroEntries, bool relative) {
    Game* game = GetParent();
    if (!game) return "Invalid group location 0 in \"" + name + "\" description.";
    std::map<std::string, int> typeIndex;  // a later design of the same name replaces an earlier one
    for (size_t i = 0; i < shipTypes.size(); ++i) typeIndex[shipTypes[i].name] = static_cast<int>(i);
    std::vector<int> planets(ownedPlanets.begin(), ownedPlanets.end());
    // A relative location is a rank in this order, not a planet number.
    if (relative) std::stable_sort(planets.begin(), planets.end(), PlanetSizeLess(*this));

    size_t next = 0;
    int32_t counter = 0;
    auto place = [&](const std::vector<ScenarioPlacementEntry>& entries, const char* locationText,
                     const char* typeText) -> std::string {
        // The position is shared by both calls: after 3 group entries, the first hero entry takes
        // groups[3]. Entries beyond the last group are not even checked.
        for (size_t e = 0; e < entries.size() && next < groups.size(); ++e, ++next) {
            const ScenarioPlacementEntry& s = entries[e];
            Group& g = groups[next];
            g.builder = g.owner = number;
            g.SetParent(game);
            // As unsigned, a negative location becomes huge (-1 gives 4294967295), so the single
            // bound check rejects it too.
            const uint32_t w = static_cast<uint32_t>(s.location);
            const uint32_t bound = relative ? planets.size() : static_cast<uint32_t>(game->GetPlanetCount());
            if (w >= bound)
                return std::string(locationText) + std::to_string(s.location) + " in \"" + name + "\" description.";
            g.destination = relative ? planets[w] : game->Planets[w].number;
            g.origin = g.destination;
            g.x = game->Planets[g.destination].x;
            g.y = game->Planets[g.destination].y;
            auto type = typeIndex.find(s.typeName);
            if (type == typeIndex.end())
                return std::string(typeText) + "\"" + s.typeName + "\" in \"" + name + "\" description.";
            g.shipType = type->second;
            g.number = counter++;
            // Type 3 carries no load; for others the load is only ever lowered, so 5 with a
            // capacity of 3 becomes 3.
            if (g.cargoType == 3)
                g.cargoLoad = 0;
            else
                g.cargoLoad = std::min(g.cargoLoad, g.GetCargoCapacity());
        }
        return std::string();
    };
    std::string fault = place(groupEntries, "Invalid group location ", "Unspecified ship type ");
    if (fault.empty()) fault = place(heroEntries, "Invalid heroes location ", "Unspecified heroes type ");
    return fault;
}

}  // namespace VORLAX_KERNEL
