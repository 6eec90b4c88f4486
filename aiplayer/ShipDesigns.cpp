/*
 * Finds or creates the ship types the player builds. Each search settles on design values, looks
 * for a type of the race that has them, and otherwise orders a new design under an unused name.
 * DesignShipType returns nothing, so the new type is read back by that name. Callers must expect a
 * null result.
 */
#include <cmath>

#include "aiplayer/Filters.h"
#include "aiplayer/Generators.h"
#include "aiplayer/ProcessorRandom.h"

namespace TELD {

namespace {
// The colonizer search stops after this many turns of production: a planet
// whose budget does not grow would otherwise be searched for ever.
constexpr int kColonizerTurns = 50;

std::shared_ptr<IShipTypeList> TypesNamed(IRace& race, const QString& name) {
    return race.SelectShipTypes(FormatFilter("{Name}==\"%s\"", name));
}
}  // namespace

QString DesignFilter(double drives, int32_t arm, double weapons, double shields, double cargo) {
    return QStringLiteral("{Drives}==%1 && {Arm}==%2 && {Weapons}==%3 && {Shields}==%4 && {Cargo}==%5")
        .arg(Fixed(drives, 2))
        .arg(arm)
        .arg(Fixed(weapons, 2), Fixed(shields, 2), Fixed(cargo, 2));
}

QString UniqueTypeName(IRace& race, const QString& proposed) {
    for (int n = 0;; ++n) {
        // With "Drone" and "Drone_1" in use the result is "Drone_2".
        const QString name = n == 0 ? proposed : proposed + u'_' + QString::number(n);
        if (Need(TypesNamed(race, name)).Count() == 0) return name;
    }
}

std::shared_ptr<IShipType> DroneType(IRaceSection& section, IPlanet&, IRace& race) {
    auto found = race.SelectShipTypes(QStringLiteral("{Drives}==1 && {Mass}==1"));
    if (Need(found).Count() > 1) return found->Item(1);
    const QString name = UniqueTypeName(race, QStringLiteral("Drone"));
    section.DesignShipType(name, 1.0f, 0, 0.0f, 0.0f, 0.0f);
    auto named = TypesNamed(race, name);
    return Need(named).Count() == 1 ? named->Item(1) : nullptr;
}

std::shared_ptr<IShipType> ColonizerType(IRaceSection& section, IPlanet& planet, IRace& race, float load,
                                         CProcessorRandom& random) {
    if (load < 1) load = 1;
    const float td = race.DrivesTech();
    const float tc = race.CargoTech();
    for (int k = 1; k <= kColonizerTurns; ++k) {
        const double v = planet.ProducibleMass(k);
        // The positive root of load = tc * (cargo + cargo * cargo / 20): a load of 15 at tc 1
        // gives (sqrt(4) - 1) * 10 = 10, and 10 + 100 / 20 is 15 again.
        double cargo = (std::sqrt(load / tc / 5.0 + 1) - 1) * 10;
        double weapons = 1 + 2 * random.Uniform();
        int32_t arm = 1;
        if (cargo < 1) {
            cargo = 1;
            weapons = 0;
            arm = 0;
        }
        const double shields = (v / 10) * (1 + random.Uniform());
        // Drives take what is left. With arm 1 or no weapons, the mass below comes to v - 0.1,
        // just under the budget.
        const double drives = v - cargo - shields - weapons - 0.1;
        // Written as a negation so that a value that is not a number is refused too.
        if (!(drives >= 1)) continue;
        const double mass = drives + shields + cargo + weapons * (arm + 1) / 2;
        // For a positive td it cancels out: cargo 10 and mass 49.9 need drives of at least 7 *
        // 64.9 / 20 = 22.7.
        if (20 * drives * td / (cargo + cargo * cargo / 20 + mass) < 7 * td) continue;
        auto found = race.SelectShipTypes(DesignFilter(drives, arm, weapons, shields, cargo));
        if (Need(found).Count() >= 1) return found->Item(1);
        const QString name = UniqueTypeName(race, QStringLiteral("Colonizer") + Fixed(mass, 2));
        section.DesignShipType(name, static_cast<float>(drives), arm, static_cast<float>(weapons),
                               static_cast<float>(shields), static_cast<float>(cargo));
        auto named = TypesNamed(race, name);
        if (Need(named).Count() >= 1) return named->Item(1);
    }
    return nullptr;
}

std::shared_ptr<IShipType> OutpostType(IRaceSection& section, IPlanet& planet, IRace& race, int32_t n) {
    if (n < 0) return nullptr;
    const double v = planet.ProducibleMass(1);
    // A planet that builds nothing has no outpost to offer (its budget divided by m is no number).
    if (!(v > 0)) return nullptr;
    const float td = race.DrivesTech();
    for (int64_t i = 0;; ++i) {
        // Tries n, n - 1, n - 4, n - 9 and so on as the number of ships the one-turn budget is
        // split into. With v 90 and n 20, the shares for 20, 19, 16 and 11 are too slow, and 4
        // gives mass 22.5, which passes.
        const int64_t m = n - i * i;
        if (m < 0) return nullptr;
        const double mass = v / static_cast<double>(m);
        // The other 2 are cargo 1 and one gun of weapons 1.
        const double drives = mass - 2;
        // Fewer than three ships ends the search; m = 0 makes the mass infinite and stops here
        // too.
        if (mass > v / 3) return nullptr;
        if (drives < 1) continue;
        if (20 * drives * td / (mass + 1.05) < 14 * td) continue;
        auto found = race.SelectShipTypes(DesignFilter(drives, 1, 1.0, 0.0, 1.0));
        if (Need(found).Count() == 1) return found->Item(1);
        const QString name = UniqueTypeName(race, QStringLiteral("Outpost") + Fixed(mass, 2));
        section.DesignShipType(name, static_cast<float>(drives), 1, 1.0f, 0.0f, 1.0f);
        auto named = TypesNamed(race, name);
        if (Need(named).Count() == 1) return named->Item(1);
    }
}

}  // namespace TELD
