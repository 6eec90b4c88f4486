#include "aiplayer/Generators.h"

namespace TELD {

void SendScouts(IRaceSection&, IRace& race, const std::vector<PlanetEntry>& candidates) {
    if (candidates.empty()) return;
    auto list = race.SelectGroups(
        QStringLiteral("{DrivesTech}>0 &&              {Status}==\"InOrbit\" &&              {Count}>0 &&             "
                       "{WeaponsTech}<1 &&             {ShieldsTech}<1 &&             {CargoTech}<1 &&             "
                       "{Fleet}==\"-\""));
    IGroupList& groups = Need(list);
    size_t next = 0;
    int i = 1;
    std::shared_ptr<IGroup> current;
    int32_t left = 0;
    while (i <= groups.Count() && next < candidates.size()) {
        if (!current) {
            auto g = groups.Item(i);
            if (Need(Need(g).Destination()).ScoutHold()) {
                ++i;
                continue;
            }
            current = g;
            left = g->Ships();
        }
        current->Send(Need(candidates[next].planet), 1);
        if (--left < 1) {
            current.reset();
            ++i;
        }
        ++next;
    }
}

}  // namespace TELD
