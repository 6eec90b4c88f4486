// Orders on one group: split (B), unload (U), upgrade (X), dismount (K).
#include <algorithm>
#include <cmath>

#include "server/kernel/Game.h"
#include "server/kernel/KernelRandom.h"
#include "server/kernel/KernelText.h"
#include "server/turn/FleetRefresh.h"
#include "server/turn/OrderHandlers.h"

namespace VORLAX_TURN {

using namespace VORLAX_KERNEL;

// Moves count ships into a new group outside any fleet and returns its number, which callers use
// as an index. With 10 ships and a count of 3, the old group keeps 7. The count is not checked:
// callers pass 1 up to one less than the group's ships. AddGroup may move the list, so references
// to groups must be taken again afterwards.
int SplitGroup(Race& race, int index, int count) {
    Group copy = race.groups[index];
    copy.ships = count;
    copy.initialShips = count;
    copy.fleetName.clear();
    race.groups[index].ships -= count;
    race.groups[index].initialShips -= count;
    return race.AddGroup(copy).number;
}

namespace {

// The group named by a word, or -1 when the race has no such group.
int GroupArgument(const Race& race, const std::string& word) {
    const int n = ParseUnsigned(word);
    return race.GetGroup(n) ? n : -1;
}

// The ship count of a word for a group of `ships` ships: -1 when out of
// range; the whole group counts as 0 ("no split").
int ShipCountArgument(const std::string& word, int ships) {
    const int n = ParseUnsigned(word);
    if (n < 0 || n > ships) return -1;
    return n == ships ? 0 : n;
}

// Mass of one block in the order drive, weapons, shields, cargo, the same order as the first four
// entries of kBlocks. Only the weapons mass is computed; the other blocks weigh their design
// value.
double BlockMass(const ShipType& t, int block) {
    switch (block) {
        case 0:
            return t.drive;
        case 1:
            return t.GetWeaponsMass();
        case 2:
            return t.shields;
        default:
            return t.cargo;
    }
}

double BlockValue(const ShipType& t, int block) {
    switch (block) {
        case 0:
            return t.drive;
        case 1:
            return t.weapons;
        case 2:
            return t.shields;
        default:
            return t.cargo;
    }
}

}  // namespace

// With a real split the new group is outside the fleet and the rest stays in it. Without a count,
// or with the count of the whole group, nothing is split and the group itself leaves its fleet:
// for 5 ships a count of 5 becomes 0.
std::string SplitGroupOrder(Race& race, OrderWords& w) {
    if (w.size() != 2 && w.size() != 3) return " - Invalid number of parameters";
    const int n = GroupArgument(race, w[1]);
    if (n < 0 || race.groups[n].ships <= 0) return " - Invalid group";
    w[1] = IntToString(n);
    int count = 0;
    if (w.size() == 3) {
        count = ShipCountArgument(w[2], race.groups[n].ships);
        if (count < 0) return " - Invalid number of ships in new group";
        w[2] = IntToString(count);
    }
    // Copied because ClearFleetName would lose the name that RefreshFleet needs; for a group
    // without a fleet it is empty and the refresh does nothing.
    const std::string fleet = race.groups[n].fleetName;
    if (count > 0)
        SplitGroup(race, n, count);
    else
        race.groups[n].ClearFleetName();
    RefreshFleet(race, fleet);
    return " - OK";
}

std::string UnloadOrder(Race& race, OrderWords& w) {
    if (w.size() < 2 || w.size() > 4) return " - Invalid number of parameters";
    int n = GroupArgument(race, w[1]);
    if (n < 0) return " - Invalid group";
    w[1] = IntToString(n);
    Game* game = race.GetParent();
    {
        const Group& g = race.groups[n];
        if (g.ships < 1) return " - No ships in group";
        if (g.cargo == 0 || g.cargoLoad == 0) return " - No cargo on board";
        if (g.state != In_Orbit) return " - Can't unload cargo";
    }
    Planet* planet = game ? game->PlanetAt(race.groups[n].destination) : nullptr;
    if (!planet) return " - Can't unload cargo";
    if (race.groups[n].cargoType == 2 && planet->owner != -1 && planet->owner != race.groups[n].owner)
        return " - Can't unload colonists on alien planet";
    int count = 0;
    if (w.size() >= 3) {
        count = ShipCountArgument(w[2], race.groups[n].ships);
        if (count < 0) return " - Invalid number of ships for new group ";
        w[2] = IntToString(count);
    }
    double amount = 0;
    if (w.size() == 4) {
        const int k = count > 0 ? count : race.groups[n].ships;
        amount = ParseReal(w[3]);
        // The amount is a total for the k unloading ships: 4 ships with 2.5 each may give up to
        // 10, while 0.03 is refused as 0.0075 per ship. A given 0 fails here too, so below 0 can
        // only mean that no amount was named.
        if (amount > RoundTo2(k * race.groups[n].cargoLoad) || amount / k < 0.01) return " - Invalid cargo amount";
        w[3] = FormatG(amount);
    }
    if (count > 0) n = SplitGroup(race, n, count);
    Group& g = race.groups[n];
    const double all = g.ships * g.cargoLoad;
    // The limit above was rounded and may lie slightly over the real load, hence the cap.
    if (amount == 0 || amount > all) amount = all;
    race.UnloadCargo(*planet, g.cargoType, amount);
    planet->L = planet->GetProductionPower() - planet->spentProduction;
    // The load is kept per ship: 4 ships with 2.5 each that unload 5 keep 1.25 each. An emptied
    // group goes back to cargo type 3, which LoadOrder accepts with any cargo.
    g.cargoLoad = RoundTo2(g.cargoLoad - amount / g.ships);
    if (g.cargoLoad <= 0) {
        g.cargoLoad = 0;
        g.cargoType = 3;
    }
    return " - OK";
}

std::string UpgradeOrder(Race& race, OrderWords& w) {
    if (w.size() < 3 || w.size() > 5) return " - Invalid number of arguments";
    int n = GroupArgument(race, w[1]);
    if (n < 0) return " - Invalid group";
    w[1] = IntToString(n);
    Game* game = race.GetParent();
    if (race.groups[n].ships <= 0) return " - Nothing for upgrade";
    if (race.groups[n].origin != race.groups[n].destination) return " - Train has left, ship, see, has flown off";
    Planet* planet = game ? game->PlanetAt(race.groups[n].destination) : nullptr;
    if (!planet || planet->owner != race.number || planet->L <= 0) return " - There are no workmen for such tasks";
    w[2] = AsciiUpper(w[2]);
    static const char* const kBlocks[] = {"DRIVE", "WEAPONS", "SHIELDS", "CARGO", "ALL"};
    int block = -1;
    for (int i = 0; i < 5; ++i)
        if (w[2] == kBlocks[i]) block = i;
    if (block < 0) return " - Block for modernization is not identified";
    const ShipType* type = race.groups[n].GetShipType();
    if (!type) return " - Nothing for upgrade";
    // A block counts only if the design has it and the race's level is above the group's. For ALL
    // one such block is enough.
    auto upgradable = [&](int b) { return BlockValue(*type, b) != 0 && race.GetLevel(b) > race.groups[n].GetLevel(b); };
    if (block < 4 ? !upgradable(block) : !(upgradable(0) || upgradable(1) || upgradable(2) || upgradable(3)))
        return " - Nothing for upgrade";
    int count = 0;
    if (w.size() >= 4) {
        count = ShipCountArgument(w[3], race.groups[n].ships);
        if (count < 0) return " - Invalid number of ships";
    }
    double level = 0;
    const bool levelGiven = w.size() == 5;
    if (levelGiven) {
        if (block == 4) return " - Invalid upgrade command";
        level = ParseReal(w[4]);
        if (level < 0 || level > RoundTo2(race.GetLevel(block))) return " - Invalid target level to upgrade";
        if (race.groups[n].GetLevel(block) >= level) return " - Nothing to upgrade";
        w[4] = FormatG(level);
    }
    const ShipType copyOfType = *type;  // the split below may move the group list
    if (count > 0) n = SplitGroup(race, n, count);
    Group& g = race.groups[n];
    if (block < 4) {
        if (!levelGiven) level = race.GetLevel(block);
        race.UpgradeGroupTech(*planet, level, g.GetLevel(block), BlockMass(copyOfType, block), g);
        return " - OK";
    }
    double cost = 0;
    for (int b = 0; b < 4; ++b) {
        const double own = g.GetLevel(b);
        // The price of a block grows with the share of its target level still to gain. From level
        // 1 to 2 with block mass 5 and 3 ships it is (1 - 1/2) * 5 * 10 * 3 = 75.
        if (own > 0 && own < race.GetLevel(b))
            cost += (1 - RoundTo2(own) / RoundTo2(race.GetLevel(b))) * BlockMass(copyOfType, b) * 10 * g.ships;
    }
    if (!std::isfinite(cost) || cost < 0) cost = 0;
    if (planet->L >= cost) {
        for (int b = 0; b < 4; ++b)
            if (g.GetLevel(b) > 0) g.GetLevel(b) = std::max(g.GetLevel(b), race.GetLevel(b));
        planet->spentProduction += cost;
        planet->L -= cost;
    } else {
        // The cost is above L here and L was checked to be above 0, so k lies between 0 and 1 and
        // the division is defined.
        const double k = planet->L / cost;
        for (int b = 0; b < 4; ++b) {
            const double own = g.GetLevel(b);
            if (own > 0 && own < race.GetLevel(b)) {
                // The price is linear in 1/level, so the part paid for is interpolated in
                // reciprocals. With half the cost covered, going from 1 to 2 reaches 1 / (0.5/2 +
                // 0.5/1) = 1.33, not 1.5.
                const double reached = 1 / (k / RoundTo2(race.GetLevel(b)) + (1 - k) / RoundTo2(own));
                if (std::isfinite(reached)) g.GetLevel(b) = reached;
            }
        }
        planet->spentProduction += planet->L;
        planet->L = 0;
    }
    // SendOrder refuses a group in this state, and UnloadOrder and LoadOrder do so as well because
    // they ask for In_Orbit.
    g.state = Upgrade;
    return " - OK";
}

std::string DismountOrder(Race& race, OrderWords& w) {
    if (w.size() != 2 && w.size() != 3) return " - Invalid number of parameters";
    const int n = GroupArgument(race, w[1]);
    if (n < 0) return " - You have no such groups";
    w[1] = IntToString(n);
    Group& g = race.groups[n];
    if (g.IsHero()) return " - You can't dismount your hero";
    if (g.IsArtefact()) return " - You can't dismount an artefact";
    int count = 0;
    if (w.size() == 3) {
        count = ShipCountArgument(w[2], g.ships);
        if (count < 0) return " - Invalid ships number";
        w[2] = IntToString(count);
    }
    // 0 stands for the whole group.
    if (count == 0) count = std::max(g.ships, 0);
    g.ships -= count;
    Game* game = race.GetParent();
    // Only a group whose origin is its destination gives material back; from others the ships are
    // removed with no gain. The group stays in the list even with no ships left, so the numbers of
    // the other groups hold.
    Planet* planet = game && g.origin == g.destination ? game->PlanetAt(g.destination) : nullptr;
    const ShipType* type = g.GetShipType();
    if (planet && type) {
        const double m = type->GetMass() * count;
        const double t = race.cargo;
        if (game->IsKillProduceCapVersion() && t > 0) {
            if (g.cargoType != 2) planet->materials += count * g.cargoLoad;
            // The first factor equals 1/t, so the two lines share out the whole mass: with mass 40
            // and cargo level 4, 10 goes to materials and 30 to industry. At level 1 all of it
            // becomes materials.
            planet->materials += (1 - (t - 1) / t) * m;
            planet->industry += (t - 1) / t * m;
            // Industry may not exceed population here; the surplus turns into capital. Industry
            // 120 with population 100 leaves 100 and adds 20 to capital.
            if (planet->industry > planet->population) {
                planet->capital += planet->industry - planet->population;
                planet->industry = planet->population;
            }
            planet->L = planet->GetProductionPower() - planet->spentProduction;
        } else {
            planet->materials += m;
        }
    }
    return " - OK";
}

}  // namespace VORLAX_TURN
