/*
 * Orders upgrades for groups whose summed technology is behind the race's, where the planet's
 * outlay is still under half of what it can produce. Chance thins the orders out. The draws stand
 * last in their conditions, so a group that fails an earlier test takes nothing from the shared
 * generator; moving a test changes every later draw of the turn.
 */
#include "aiplayer/Generators.h"
#include "aiplayer/ProcessorRandom.h"

namespace TELD {

void UpgradeCargoShips(IRaceSection&, IRace& race, CProcessorRandom& random) {
    const float r = race.DrivesTech() + race.CargoTech();
    auto list = race.SelectGroups(QStringLiteral("{DrivesTech}>0 && {Status}==\"InOrbit\" && {Count}>0"));
    IGroupList& groups = Need(list);
    for (int i = 1; i <= groups.Count(); ++i) {
        IGroup& g = Need(groups.Item(i));
        if (!(Need(g.ShipType()).Cargo() > 1)) continue;
        auto planet = g.Destination();
        if (!Need(planet).IsOwnedBy(race) || !planet->UpgradeAllowed()) continue;
        const float p1 = planet->ProducibleMass(1);
        // Drives and cargo are judged by their sum: a race at 2.0 and 1.5 against a group at 1.4
        // and 1.0 gives 1.1, a certain upgrade if the budget allows. Between 0.5 and 1 the chance
        // is one in three.
        const float lag = r - (g.DrivesTech() + g.CargoTech());
        const bool budget = p1 * 0.5f > planet->Outlay();
        if (lag > 1 && budget)
            g.Upgrade(4, 0, 0.0f);
        else if (lag > 0.5f && budget && random.Integer(3) == 0)
            g.Upgrade(4, 0, 0.0f);
    }
}

void UpgradeBattleships(IRaceSection&, IRace& race, CProcessorRandom& random) {
    const float rw = race.WeaponsTech(), rd = race.DrivesTech(), rs = race.ShieldsTech(), rc = race.CargoTech();
    const float r = rw + rd + rs + rc;
    auto list =
        race.SelectGroups(QStringLiteral("{Status}==\"InOrbit\" &&                    {Count}>0 &&                    "
                                         "GetPlanet({#Destination},\"Owner\")=={Owner}"));
    IGroupList& groups = Need(list);
    // A technology of zero counts as the race's own level, so a part the ships do not have adds no
    // lag.
    auto level = [](float own, float raceLevel) { return own <= 0 ? raceLevel : own; };
    for (int i = 1; i <= groups.Count(); ++i) {
        IGroup& g = Need(groups.Item(i));
        auto planet = g.Destination();
        if (!Need(planet).UpgradeAllowed()) continue;
        const float drives = g.DrivesTech();
        const float sum =
            level(drives, rd) + level(g.WeaponsTech(), rw) + level(g.ShieldsTech(), rs) + level(g.CargoTech(), rc);
        const float p1 = planet->ProducibleMass(1);
        const float lag = r - sum;
        const bool go = lag > 0.5f && p1 * 0.5f > planet->Outlay();
        if (go && drives > 0) {
            // Groups with drives are upgraded one time in two.
            if (random.Integer(2) == 1) g.Upgrade(4, 0, 0.0f);
            continue;
        }
        // Groups without drives get one chance in six, and from 10 ships up the call passes half
        // of them, rounded down: 11 gives 5.
        if (go && drives == 0 && random.Integer(6) == 0) {
            const int32_t ships = g.Ships();
            g.Upgrade(4, ships >= 10 ? ships / 2 : 0, 0.0f);
        }
    }
}

}  // namespace TELD
