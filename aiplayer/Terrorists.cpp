/*
 * Spreads armed groups without a fleet over the planets of the table, nearest first, through
 * SendOneShipEach. Planets where one of the selected groups already stands are left out.
 */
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
    // Unlike CandidateList, this ignores the taken mark and range 0, so own planets can be
    // destinations as well.
    for (const auto& [number, entry] : table)
        if (!occupied.count(number)) candidates.push_back(entry);
    std::sort(candidates.begin(), candidates.end());

    // Each group keeps one ship where it is.
    SendOneShipEach(groups, candidates, 1, [](IGroup&) { return true; });
}

}  // namespace TELD
