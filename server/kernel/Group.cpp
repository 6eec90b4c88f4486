/*
 * Gives a group its derived values (mass, capacity, speed, names) and its saved form. A group
 * stores only the numbers of its owner and ship type, so every calculation goes through GetOwner
 * and GetShipType, which look them up in the parent game on each call. The parent link must
 * therefore be set before those values mean anything, and Read sets it first. Speed builds on
 * mass, mass on the load and the effective cargo level, and a group in a fleet hands the question
 * to the fleet.
 */
#include "server/kernel/Group.h"

#include "server/kernel/Game.h"
#include "server/kernel/KernelRandom.h"

namespace VORLAX_KERNEL {

Group::Group() : TechState(1, 1, 1, 1) {}

Race* Group::GetOwner() const {
    Game* g = GetParent();
    return g ? g->RaceAt(owner) : nullptr;
}

const ShipType* Group::GetShipType() const {
    const Race* r = GetOwner();
    return r ? r->GetShipType(shipType) : nullptr;
}

// The load weighs less as the cargo technology rises: a load of 10 at level 2 adds 5. An own cargo
// level below 1 has an effective level of 0, and skipping the load then also avoids a division by
// zero.
double Group::GetMass() const {
    const ShipType* t = GetShipType();
    double mass = t ? t->GetMass() : 0.0;
    double cargoTech = RoundTo2(GetCargo());
    if (cargoTech != 0.0) mass += cargoLoad / cargoTech;
    return mass;
}

// Capacity grows faster than the cargo size of the design: size 10 gives 10 + 100 / 20 = 15, and
// at level 2 the ship holds 30.
double Group::GetCargoCapacity() const {
    const ShipType* t = GetShipType();
    double c = t ? t->cargo : 0.0;
    return RoundTo2(GetCargo()) * (c + c * c / 20.0);
}

// Drive 10 at level 1.5 with a mass of 20 and a speed factor of 1 gives 20 x 10 x 1.5 / 20 = 15.
// The mass includes the load, so loading slows the ship.
double Group::GetOwnSpeed() const {
    const ShipType* t = GetShipType();
    double mass = GetMass();
    if (!t || mass <= 0.0) return 0.0;
    return speedFactor * 20.0 * t->drive * RoundTo2(GetDrive()) / mass;
}

double Group::GetSpeed() const {
    if (IsInFleet())
        if (Race* r = GetOwner()) {
            int f = r->FindFleet(fleetName);
            if (f >= 0) return r->fleets[f].GetSpeed();
        }
    return GetOwnSpeed();
}

double Group::GetSpeed(FleetSpeeds& known) const {
    if (IsInFleet())
        if (Race* r = GetOwner()) {
            const int f = r->FindFleet(fleetName);
            if (f < 0) return GetOwnSpeed();
            // The noted speeds are indexed by the fleets of one race, so a group of another race
            // must bypass them or it would read a stranger's fleet.
            if (known.race != r) return r->fleets[f].GetSpeed();
            if (known.speeds.size() < r->fleets.size()) known.speeds.resize(r->fleets.size());
            std::optional<double>& speed = known.speeds[f];
            if (!speed) speed = r->fleets[f].GetSpeed();
            return *speed;
        }
    return GetOwnSpeed();
}

std::string StateName(int32_t state) {
    static const char* const names[] = {"In_Orbit", "Launched", "In_Space", "Upgrade", "Transferred"};
    return state >= 0 && state <= 4 ? names[state] : "";
}

std::string Group::GetStateName() const { return StateName(state); }

std::string Group::GetCargoTypeName() const {
    static const char* const names[] = {"CAP", "MAT", "COL"};
    if (cargoLoad > 0 && cargoType >= 0 && cargoType <= 2) return names[cargoType];
    return "-";
}

// With bombs in the game a bomb never equals anything, not even an identical bomb. The levels
// compared are the effective ones, so modifiers in force count too; the number of ships does not.
bool Group::IsSameAs(const Group& o) const {
    const Game* g = GetParent();
    const ShipType* a = GetShipType();
    const ShipType* b = o.GetShipType();
    if (g && g->HasBombs() && ((a && a->IsBomb()) || (b && b->IsBomb()))) return false;
    if (shipType != o.shipType) return false;
    return GetDrive() == o.GetDrive() && GetWeapons() == o.GetWeapons() && GetShields() == o.GetShields() &&
           GetCargo() == o.GetCargo() && cargoType == o.cargoType && cargoLoad == o.cargoLoad && origin == o.origin &&
           destination == o.destination && state == o.state && fleetName == o.fleetName &&
           distanceLeft == o.distanceLeft;
}

// A level is kept only for a component the design has. The last step lifts an armed design to
// weapons level 1, since a lower own level counts as 0 and the guns would not fire.
void Group::NormaliseTech() {
    const ShipType* t = GetShipType();
    if (!t) return;
    if (t->drive < 1) drive = 0;
    if (t->weapons < 1) weapons = 0;
    if (t->shields < 1) shields = 0;
    if (t->cargo < 1) cargo = 0;
    if (t->armament >= 1 && t->weapons >= 1 && weapons < 1) weapons = 1;
}

void Group::RemoveIfStrayDrone() {
    const ShipType* t = GetShipType();
    if (state != In_Orbit || !t) return;
    // The rule covers designs with a drive and nothing else. They survive only in orbit of a
    // planet of their own race; otherwise the ships go to 0 while the group keeps its place and
    // number.
    if (!(t->drive > 0 && t->weapons < 1 && t->shields < 1 && t->cargo < 1)) return;
    const Game* g = GetParent();
    const Planet* p = g ? g->PlanetAt(destination) : nullptr;
    if (!p || p->owner == -1 || p->owner != owner) ships = 0;
}

// The planet is checked before anything is changed. Sending a group to its own origin puts it back
// in orbit, which also undoes an earlier launch.
bool Group::SendTo(int planet) {
    Game* g = GetParent();
    const Planet* p = g ? g->PlanetAt(planet) : nullptr;
    if (!p) return false;
    destination = planet;
    state = planet != origin ? Launched : In_Orbit;
    distanceLeft = g->GetDistance(*this, *p);
    return true;
}

// The order and width of these fields are the stored format, so Read must mirror each change.
// Fields added later need a format check like the one for 28, or older games would be read out of
// step.
void Group::Write(GameDbWriter& out, const Game& game) const {
    WritePoint(out);
    WriteTech(out);
    out.WriteInt32(shipType);
    out.WriteString(fleetName);
    out.WriteInt32(number);
    out.WriteInt32(ships);
    out.WriteInt32(cargoType);
    out.WriteInt32(origin);
    out.WriteInt32(destination);
    out.WriteDouble(distanceLeft);
    out.WriteDouble(cargoLoad);
    out.WriteInt32(owner);
    out.WriteInt32(state);
    out.WriteInt32(builder);
    if (game.IsFormatAtLeast(28)) {
        out.WriteByte(isHero);
        out.WriteByte(heroKind);
        out.WriteInt32(initialShips);
        friendsModifier.multiplier.WriteTech(out);
        friendsModifier.addend.WriteTech(out);
        enemiesModifier.multiplier.WriteTech(out);
        enemiesModifier.addend.WriteTech(out);
    }
}

void Group::Read(GameDbReader& in, Game& game) {
    SetParent(&game);
    ReadPoint(in);
    ReadTech(in);
    shipType = in.ReadInt32();
    fleetName = in.ReadString();
    number = in.ReadInt32();
    ships = in.ReadInt32();
    cargoType = in.ReadInt32();
    origin = in.ReadInt32();
    destination = in.ReadInt32();
    distanceLeft = in.ReadDouble();
    cargoLoad = in.ReadDouble();
    owner = in.ReadInt32();
    state = in.ReadInt32();
    builder = in.ReadInt32();
    // For an older format the hero fields keep the values the group already had, which are the
    // defaults for a new one.
    if (game.IsFormatAtLeast(28)) {
        isHero = in.ReadByte();
        heroKind = in.ReadByte();
        initialShips = in.ReadInt32();
        friendsModifier.multiplier.ReadTech(in);
        friendsModifier.addend.ReadTech(in);
        enemiesModifier.multiplier.ReadTech(in);
        enemiesModifier.addend.ReadTech(in);
    }
}

}  // namespace VORLAX_KERNEL
