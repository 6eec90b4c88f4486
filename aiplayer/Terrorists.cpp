#include <algorithm>
#include <set>

#include "aiplayer/Generators.h"

namespace TELD {

void PlanTerrorists(IRaceSection&, IRace& race, const TargetTable& table) {
    auto list = race.SelectGroups(
        QStringLiteral("{DrivesTech}>0 &&              {Status}==\"InOrbit\" &&              {Count}>0 &&             "
                       "{Arm}>0 &&             {Mass}<10 &&             {WeaponsTech}>0 &&             {CargoTech}<1 "
                       "&&             {Fleet}==\"-\""));
    IGroupList& groups = Need(list);
    std::set<int32_t> occupied;
    for (int i = 1; i <= groups.Count(); ++i) occupied.insert(Need(Need(groups.Item(i)).Destination()).Number());
    std::vector<PlanetEntry> candidates;
    for (const auto& [number, entry] : table)
        if (!occupied.count(number)) candidates.push_back(entry);
    std::sort(candidates.begin(), candidates.end());

    size_t next = 0;
    int i = 1;
    std::shared_ptr<IGroup> current;
    int32_t left = 0;
    while (i <= groups.Count() && next < candidates.size()) {
        if (!current) {
            auto g = groups.Item(i);
            const int32_t ships = Need(g).Ships();
            if (ships < 2) {
                ++i;
                continue;
            }
            current = g;
            left = ships;
        }
        current->Send(Need(candidates[next].planet), 1);
        if (--left < 2) {
            current.reset();
            ++i;
        }
        ++next;
    }
}

}  // namespace TELD
