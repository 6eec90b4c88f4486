/*
 * Works a ship design backwards from one target figure of the calculator's form. SolveTarget takes
 * the form into the model, fills in absent technologies, lets the form's mode choose a solver and
 * then recomputes the figures. The solvers write straight into the model's design and correct some
 * form figures that a possible design cannot meet. Harder equations go through FindRootBySteps,
 * and the speed solver calls LockedPartsMass first, because the drive depends on the mass of the
 * other parts. The two optimisers divide the present weapons mass anew between gun count and size,
 * then run SolveTarget on the result.
 */
#include "client/simulator/shipcalc/ShipCalcSolver.h"

#include <cmath>
#include <cstring>

#include "client/foundation/Text.h"
#include "client/turndata/ShipFigures.h"

namespace {

float Round(double value) { return RoundToHundredths(float(value)); }

int Sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// The mass of the guns: (A + 1) x W / 2.
double GunsMass(const S_SHIPTYPERECORD& d) { return 0.5 * (d.armament + 1) * d.weapons; }

// Capacity of a cargo part at a cargo technology.
double Capacity(double cargo, double tech) { return tech * (cargo + 0.05 * cargo * cargo); }

// The cargo part whose capacity is K at technology Tc.
float CargoForCapacity(double capacity, double tech) {
    if (!(capacity > 0) || !(tech > 0)) return 0;
    // Multiplying out K = Tc x (y + y x y / 20) gives y x (y + 20) = 20 K / Tc. Capacity 15 at
    // technology 1 gives k = 300, and 10 x 30 = 300, so the cargo part is 10.
    const double k = 20 * capacity / tech;
    return Round(FindRootBySteps([k](double y) { return y * (y + 20) - k; }));
}

// The drive that keeps speed V for a mass m at drive technology Td (r = V / 20 Td).
double DriveFor(double mass, double r) { return mass * r / (1 - r); }

// A speed target a drive cannot reach (20 x Td or more) is lowered below it;
// at 20 x Td exactly the drive would have to be infinite.
void LimitSpeed(float& speed, float driveTech) {
    // At drive technology 1 a target of 25 becomes 19. The reference carries the lowered figure
    // back into the form.
    if (speed >= 20 * driveTech) speed = 20 * driveTech - 1;
}

void SolveSpeed(CShipCalcModel& m, bool loaded, double hold) {
    S_SHIPCALCFORM& f = m.form;
    S_SHIPTYPERECORD& d = m.design;
    const double td = f.tech[0], tc = f.tech[3];
    float& target = loaded ? f.loadedSpeed : f.speed;
    // Must come before LockedPartsMass: for the empty speed that function divides by 20 x Td minus
    // the speed.
    LimitSpeed(target, f.tech[0]);
    const double v = target;
    double p = LockedPartsMass(m);
    // Speed is 20 x Td x drive / total mass, so r is the share of the mass the drive must have.
    // With r = 0.5 and other mass of 10, DriveFor answers 10.
    const double r = v / (20 * td);
    double h = 0;
    if (loaded) {
        if (p < 1) {
            // A loaded speed needs a hold: one cargo unit, full.
            d.cargo = 1;
            hold = 1.05 * tc;
            p = LockedPartsMass(m);
        }
        // A load weighs its amount divided by the cargo technology.
        h = tc > 0 ? hold / tc : 0;
    }
    d.drive = p + h > 0 ? Round(DriveFor(p + h, r)) : (loaded ? 1 : Round(1));
    if (d.drive > 0 && d.drive < 1) {
        // The drive cannot be smaller than 1: the shields take up the rest.
        d.drive = 1;
        // A drive of 1 reaches v at a total mass of 20 x Td / v, and the shields fill the gap to
        // it. For Td = 1 and v = 4 the total is 5; with guns of mass 1, no cargo part and no load
        // the shields become 5 - (1 + 0 + 1 + 0) = 3.
        d.shields = v > 0 ? Round(20 * td / v - (GunsMass(d) + d.cargo + 1 + h)) : 0;
        if (d.shields < 1) {
            d.shields = 1;
            const double n = GunsMass(d) + d.shields + d.cargo;
            d.drive = n + h > 0 ? Round(DriveFor(n + h, r)) : 0;
        }
    }
}

// Bombing is guns x u x (1 + 0.1 x sqrt(u)), with u the weapon size times its technology. A
// changed weapon size first picks a whole gun count; the size is then fitted to that count so the
// target is met.
void SolveBombing(CShipCalcModel& m, int field) {
    S_SHIPCALCFORM& f = m.form;
    S_SHIPTYPERECORD& d = m.design;
    const double tw = f.tech[1];
    const double b = f.bombing;
    if (field == SHIPCALC::kWeaponsField || field == SHIPCALC::kWeaponsSpin) {
        if (d.armament < 1) {
            d.weapons = 1;
            d.armament = 1;
        }
        f.attack = float(d.weapons * tw);
        const double u = d.weapons * tw;
        // One gun of u = 4 bombs 4 x 1.2 = 4.8, so a target of 20 gives int(4.17) = 4 guns. The
        // equation below then lifts the size slightly above 4 to make up the difference.
        d.armament = std::max(1, int(b / (u * (1 + 0.1 * std::sqrt(u)))));
    }
    if (b > 0) {
        // Bombing needs a gun; without one the equation has no root.
        if (d.armament < 1) d.armament = 1;
        const double a = d.armament;
        d.weapons = Round(FindRootBySteps([=](double y) { return a * tw * y * (1 + 0.1 * std::sqrt(tw * y)) - b; }));
        if (d.weapons < 1) {
            d.weapons = 1;
            f.attack = float(tw);
            d.armament = std::max(1, int(b / (tw * (1 + 0.1 * std::sqrt(tw)))));
        }
    } else {
        d.weapons = 0;
        d.armament = 0;
    }
}

enum class Part { Drive, Weapons, Shields, Cargo, Guns, None };

Part PartOf(int field) {
    switch (field) {
        case SHIPCALC::kShieldsField:
        case SHIPCALC::kShieldsSpin:
            return Part::Shields;
        case SHIPCALC::kCargoField:
        case SHIPCALC::kCargoSpin:
            return Part::Cargo;
        case SHIPCALC::kDriveField:
        case SHIPCALC::kDriveSpin:
            return Part::Drive;
        case SHIPCALC::kWeaponsField:
        case SHIPCALC::kWeaponsSpin:
            return Part::Weapons;
        case SHIPCALC::kGunsField:
        case SHIPCALC::kGunsSpin:
            return Part::Guns;
        default:
            // Other ids, such as the 0 the optimisers pass, belong to no part. ShrinkTo may then
            // add mass to the weapons but does not make the design lighter.
            return Part::None;
    }
}

// The mass field itself changed: the design is scaled to the new mass,
// keeping its empty speed; an empty design gets a first split.
void MassFromField(CShipCalcModel& m) {
    S_SHIPCALCFORM& f = m.form;
    S_SHIPTYPERECORD& d = m.design;
    double t = f.mass;
    if (CalcTypeMass(d) > 0) {
        // V / (20 x Td) is the drive's share of the mass, so the same share of the new mass keeps
        // the speed.
        const double drive = f.tech[0] > 0 ? t * f.speed / (20 * f.tech[0]) : 0;
        double w = d.weapons, s = d.shields;
        if (d.weapons > 0) {
            const int k = (d.armament - 1) / 2;  // whole guns beyond the first pair: integer division
            // The divisor is the mass without the drive in units of the weapon size. Three guns of
            // size 2, shields 4 and cargo 2 give 2 + 1 + 1 + 1 = 5; with 20 to share, weapons
            // become 4, shields 8 and cargo the remaining 4.
            w = (t - drive) / (d.shields / d.weapons + d.cargo / d.weapons + 1 + k);
            s = d.shields > 0 ? w * d.shields / d.weapons : 0;
        } else if (d.shields > 0) {
            s = (t - drive) / (d.cargo / d.shields + 1);
        }
        d.drive = float(drive);
        d.weapons = float(w);
        d.shields = float(s);
        d.cargo = float(t - drive - s - 0.5 * (d.armament + 1) * w);
        return;
    }
    if (t > 0 && t < 1) t = 1;
    // Halves are used unless they would fall below 1. Mass 10 becomes drive 5, weapons 2.5 and
    // shields 2.5; mass 3 becomes drive 1.5 and weapons 1.5.
    d.drive = float(t < 2 ? t : t / 2);
    const double rest = t - d.drive;
    d.weapons = float(rest < 2 ? rest : rest / 2);
    d.shields = float(rest - d.weapons);
    d.armament = d.weapons >= 1 ? 1 : 0;
}

void ShrinkTo(CShipCalcModel& m, Part changed, double mass) {
    S_SHIPTYPERECORD& d = m.design;
    const double t = mass;
    // The design with every other part at 1: when even that is heavier than
    // the target, the changed part takes what the target leaves.
    S_SHIPTYPERECORD test = d;
    auto one = [](float v) { return v < 0 ? 0.0f : 1.0f; };
    if (changed != Part::Drive) test.drive = one(d.drive);
    if (changed != Part::Weapons) test.weapons = one(d.weapons);
    if (changed != Part::Shields) test.shields = one(d.shields);
    if (changed != Part::Cargo) test.cargo = one(d.cargo);
    if (CalcTypeMass(test) > t) {
        switch (changed) {
            case Part::Shields:
                d.shields = float(t - d.drive - d.cargo - GunsMass(d));
                break;
            case Part::Cargo:
                d.cargo = float(t - d.drive - d.shields - GunsMass(d));
                break;
            case Part::Drive:
                d.drive = float(t - (GunsMass(d) + d.shields + d.cargo));
                break;
            case Part::Weapons:
                d.weapons = float((t - d.shields - d.cargo - d.drive) / (0.5 * (d.armament - 1) + 1));
                break;
            case Part::Guns:
                // The guns' mass formula solved for the count. With 10 left and a weapon size of 3
                // this is 10 / 1.5 - 1 = 5.67, cut to 5 guns of mass 9, so the design can end
                // below the target.
                if (d.weapons > 0) d.armament = int((t - d.drive - d.cargo - d.shields) / (0.5 * d.weapons) - 1);
                break;
            case Part::None:
                break;
        }
        return;
    }
    double rest = t - CalcTypeMass(d);
    const double perWeapon = 0.5 * (d.armament - 1) + 1;
    if (rest > 0) {
        // Extra mass goes to the weapons, unless they are the edited part or the guns were just
        // set to 0.
        if (changed == Part::Weapons || (changed == Part::Guns && d.armament == 0))
            d.shields = float(d.shields + rest);
        else
            d.weapons = float(d.weapons + rest / perWeapon);
        return;
    }
    // Lighter: parts shrink in turn, each down to 1; the last takes the rest.
    const char* order = "";
    switch (changed) {
        case Part::Shields:
            order = "WCD";
            break;
        case Part::Cargo:
            order = "WSD";
            break;
        case Part::Drive:
            order = "WSC";
            break;
        case Part::Weapons:
            order = "SCD";
            break;
        case Part::Guns:
            order = "WSCD";
            break;
        case Part::None:
            return;
    }
    auto partRef = [&](char p) -> float& {
        switch (p) {
            case 'W':
                return d.weapons;
            case 'S':
                return d.shields;
            case 'C':
                return d.cargo;
            default:
                return d.drive;
        }
    };
    const size_t n = std::strlen(order);
    for (size_t i = 0; i < n; ++i) {
        const char p = order[i];
        if (i + 1 == n) {
            // The check at the top made sure there is room for the parts at 1, so this last part
            // can give what is still to be removed.
            partRef(p) = float(partRef(p) + rest);
            return;
        }
        if (p == 'W') {
            if (!(d.weapons > 1)) continue;
            // The mass the weapons can give before their size reaches 1. Three guns of size 4
            // weigh 8, and 2 at size 1, so g is 6: removing 4 lowers the size to 2, while removing
            // 9 sets it to 1 and passes 3 on.
            const double g = GunsMass(d) - 1 - 0.5 * (d.armament - 1);
            if (-rest < g) {
                d.weapons = float(d.weapons + rest / perWeapon);
                return;
            }
            d.weapons = 1;
            rest += g;
        } else {
            float& v = partRef(p);
            if (!(v > 1)) continue;
            if (-rest < v - 1) {
                v = float(v + rest);
                return;
            }
            rest += v - 1;
            v = 1;
        }
    }
}

}  // namespace

// The base moves only while the sign holds, so the answer lies just short of the root. For y x (y
// + 20) - 21 it ends slightly under 1, which the caller's Round makes 1. Without the limit on kept
// steps an equation with no root would loop on; 1000 steps of 10000 reach about 10 million.
double FindRootBySteps(const std::function<double(double)>& f) {
    double base = 0.01, step = 10000;
    const int s0 = Sign(f(base));
    int kept = 0;
    while (true) {
        if (kept >= 1000) return base;
        const double x = base + step;
        if (Sign(f(x)) == s0) {
            base = x;
            ++kept;
        } else {
            step /= 2;
            kept = 0;
        }
        if (!(step > 0.00001)) return base;
    }
}

float LockedPartsMass(CShipCalcModel& m) {
    S_SHIPCALCFORM& f = m.form;
    S_SHIPTYPERECORD& d = m.design;
    const double td = f.tech[0], tw = f.tech[1], ts = f.tech[2], tc = f.tech[3];
    // Cargo and weapons are settled before the shields, whose equation needs the mass of both.
    if (f.cargoLock) d.cargo = CargoForCapacity(f.capacity, tc);
    if (f.attackLock) {
        d.weapons = tw > 0 ? float(f.attack / tw) : 0;
        if (d.weapons < 1) {
            d.weapons = 1;
            f.attack = float(tw);
        }
    }
    if (f.defenceLock) {
        const double df = f.defence;
        if (df > 0) {
            const double v = f.speed;
            // The drive for speed V weighs q times the other parts. Putting that into the defence
            // equation leaves the shields as the one unknown, in a total mass of (q + 1) x (y + p)
            // + l.
            const double q = v / (20 * td - v);
            const double p = GunsMass(d) + d.cargo;
            const double l = tc > 0 ? f.load / tc : 0;
            const double df3 = df * df * df, ts3 = ts * ts * ts;
            d.shields = Round(FindRootBySteps(
                [=](double y) { return 30 * ts3 * y * y * y - df3 * (q + 1) * y - df3 * ((q + 1) * p + l); }));
        } else {
            d.shields = 0;
        }
    }
    return float(GunsMass(d) + d.shields + d.cargo);
}

void SolveTarget(CShipCalcModel& m, int field) {
    m.ApplyFields();
    S_SHIPCALCFORM& f = m.form;
    S_SHIPTYPERECORD& d = m.design;
    // The technologies the form shows: the block's own, or the race's where the block has none.
    for (int i = 0; i < 4; ++i)
        if (!(f.tech[i] > 0)) f.tech[i] = m.race.tech[i];
    const double tw = f.tech[1], ts = f.tech[2], tc = f.tech[3];
    const double hold = m.tech.load > 0 ? double(m.tech.load) : Capacity(d.cargo, tc);
    switch (f.mode) {
        case 1:
            SolveSpeed(m, false, hold);
            break;
        case 2:
            SolveSpeed(m, true, hold);
            break;
        case 3:
            // Attack 3 at technology 1.5 needs weapons of 2. Size and count are kept possible
            // together: no weapons means no guns, and weapons without guns get one.
            d.weapons = tw > 0 ? Round(f.attack / tw) : 0;
            if (d.weapons > 0 && d.weapons < 1) {
                d.weapons = 1;
                f.attack = float(tw);
            }
            if (d.weapons == 0) {
                f.attack = 0;
                d.armament = 0;
            }
            if (d.weapons > 0 && d.armament == 0) d.armament = 1;
            break;
        case 4:
            SolveBombing(m, field);
            break;
        case 5: {
            const double df = f.defence;
            if (df > 0) {
                const double rest = d.drive + d.cargo + GunsMass(d) + (tc > 0 ? hold / tc : 0);
                const double df3 = df * df * df, ts3 = ts * ts * ts;
                // Defence cubed x mass = 30 x (Ts x shields) cubed. Shields of 10 at technology 1
                // in a ship of mass 30 give defence 10, as 1000 x 30 = 30 x 1000.
                d.shields = Round(FindRootBySteps([=](double y) { return 30 * ts3 * y * y * y - df3 * (y + rest); }));
            } else {
                d.shields = 0;
            }
            break;
        }
        case 6:
            if (field == SHIPCALC::kMassField || field == SHIPCALC::kMassSpin)
                MassFromField(m);
            else
                ShrinkTo(m, PartOf(field), f.mass);
            break;
        case 7:
            d.cargo = CargoForCapacity(f.capacity, tc);
            break;
        default:
            break;
    }
    m.Recompute();
}

bool OptimiseGunsForBombing(CShipCalcModel& m) {
    m.ApplyFields();
    S_SHIPTYPERECORD& d = m.design;
    if (!(d.armament > 0) || !(d.weapons > 0)) return false;
    const double mass = GunsMass(d);
    const double tw = m.form.tech[1] > 0 ? m.form.tech[1] : m.race.tech[1];
    // With the gun count written as 2 x mass / y - 1, bombing depends on the size y alone. The
    // equation below is its derivative divided by 4 x mass, positive while a bigger gun still
    // pays.
    const double tw15 = std::pow(tw, 1.5);
    // Where the bombing of the fixed weapons mass no longer grows with the gun size.
    const double w = FindRootBySteps(
        [=](double y) { return tw15 / (40 * std::sqrt(y)) - 3 * tw15 * std::sqrt(y) / (80 * mass) - tw / (4 * mass); });
    // Rounded to the nearest whole gun, after which the size is worked out again so the mass stays
    // the same. Mass 50 at technology 1 gives w = 11.11, hence 8 guns of size 50 / 4.5 = 11.11.
    const int guns = int((mass - 0.5 * w) / (0.5 * w) + 0.5);
    const double size = mass / (0.5 * (guns - 1) + 1);
    if (guns < 1 || size < 1) return false;
    d.armament = guns;
    d.weapons = float(size);
    m.Recompute();
    // Field 0 is no weapons edit, so in the bombing mode SolveBombing keeps the count just chosen
    // and fits the size, as long as that size is 1 or more.
    SolveTarget(m, 0);
    return true;
}

bool OptimiseGunsAgainstDefence(CShipCalcModel& m, double defence) {
    m.ApplyFields();
    S_SHIPTYPERECORD& d = m.design;
    const int most = int((d.armament + 1) * d.weapons) - 1;
    if (most < 1 || !(defence > 0)) return false;
    const double mass = GunsMass(d);
    const double tr = m.race.tech[1] > 0 ? m.race.tech[1] : m.form.tech[1];
    int best = 1;
    double bestValue = 0;
    for (int n = 1; n <= most; ++n) {
        // Guns times the chance of one shot to destroy, (log4(attack / defence) + 1) / 2, which is
        // 0.5 when the two are equal. Mass 10 at technology 1 against defence 5 gives 1.77 for 5
        // guns, 1.79 for 6 and 1.75 for 7, so 6 is best.
        const double value = n * (std::log(2 * mass * tr / ((n + 1) * defence)) / std::log(4.0) + 1) / 2;
        // The first count is taken whatever its value, since that may be below 0. On a tie the
        // smaller count stays.
        if (n == 1 || value > bestValue) {
            best = n;
            bestValue = value;
        }
    }
    d.weapons = Round(2 * mass / (best + 1));
    d.armament = best;
    m.Recompute();
    SolveTarget(m, 0);
    return true;
}
