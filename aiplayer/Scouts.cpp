/*
 * Hands out ships one by one to a list of planets, in the order the caller gives. SendScouts picks
 * the groups and leaves out those whose planet has ScoutHold set; the shared walk below does the
 * sending.
 */
#include "aiplayer/Generators.h"

namespace TELD {

void SendScouts(IRaceSection&, IRace& race, const std::vector<PlanetEntry>& candidates) {
    if (candidates.empty()) return;
    auto list = race.SelectGroups(
        QStringLiteral("{DrivesTech}>0 &&              {Status}==\"InOrbit\" &&              {Count}>0 &&             "
                       "{WeaponsTech}<1 &&             {ShieldsTech}<1 &&             {CargoTech}<1 &&             "
                       "{Fleet}==\"-\""));
    IGroupList& groups = Need(list);
    SendOneShipEach(groups, candidates, 0, [](IGroup& g) { return !Need(g.Destination()).ScoutHold(); });
}

void SendOneShipEach(IGroupList& groups, const std::vector<PlanetEntry>& candidates, int32_t keep,
                     const std::function<bool(IGroup&)>& usable) {
    size_t next = 0;
    for (int i = 1; i <= groups.Count() && next < candidates.size(); ++i) {
        auto g = groups.Item(i);
        IGroup& group = Need(g);
        if (!usable(group)) continue;
        // The count is taken once and kept here. Groups of 3 and 2 ships with keep 1 serve three
        // candidates: two, then one.
        for (int32_t left = group.Ships(); left > keep && next < candidates.size(); --left)
            group.Send(Need(candidates[next++].planet), 1);
    }
}

}  // namespace TELD
