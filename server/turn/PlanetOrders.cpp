// Orders on planets and designs: rename a planet (N), design or delete a ship
// type (D) or a science (H), set a production (P), rename or merge a ship type (T).
#include <algorithm>

#include "server/kernel/Game.h"
#include "server/kernel/KernelFunctors.h"
#include "server/kernel/KernelTables.h"
#include "server/kernel/KernelText.h"
#include "server/turn/OrderHandlers.h"
#include "server/turn/ShipTypeNames.h"

namespace VORLAX_TURN {

using namespace VORLAX_KERNEL;

namespace {

// The race's ship-type set of battles at a planet, null when it has none.
std::set<int32_t>* FoughtTypes(Planet& p, int race) {
    // The planet's vector is indexed by race number, so a number outside it counts as no battles
    // instead of reading past the end. The pointer leads into the planet itself and holds only
    // until that vector changes.
    if (race < 0 || race >= static_cast<int>(p.battleShipTypes.size())) return nullptr;
    return &p.battleShipTypes[race];
}

// Walks the planets the race's two battle lists name and asks each planet's set for the type's
// index. A listed number with no planet behind it is passed over. StartOfTurn clears both lists,
// so the answer covers the battles since then.
bool FoughtWithType(Game& game, const Race& race, int type) {
    for (const std::set<int32_t>* planets : {&race.battlesRound1, &race.battlesRound2})
        for (int n : *planets)
            if (Planet* p = game.PlanetAt(n))
                if (const std::set<int32_t>* s = FoughtTypes(*p, race.number); s && s->count(type)) return true;
    return false;
}

// The previous production counts as well as the current one, so switching a planet to something
// else does not at once free the type it was building.
bool ProducesShip(const Planet& p, const std::string& name) {
    return (p.productionKind == ProduceShips && p.productionSubject == name) ||
           (p.previousProductionKind == ProduceShips && p.previousProductionSubject == name);
}

// The same two-part test as ProducesShip, for a science: research now or in the previous
// production.
bool Researches(const Planet& p, const std::string& name) {
    return (p.productionKind == ProduceResearch && p.productionSubject == name) ||
           (p.previousProductionKind == ProduceResearch && p.previousProductionSubject == name);
}

// The slot a new design of that name takes: a deleted slot of the name, else a new one.
int PlaceDesign(Race& race, const ShipType& design) {
    // Groups and planets' battle sets refer to a type by its index, so a design never shifts the
    // others. With types A, B (deleted, not locked) and C, a new B goes back to slot 1; a new D is
    // appended as slot 3.
    const int slot =
        FirstShipTypeNamed(race, design.name, [](const ShipType& t) { return t.IsDeleted() && t.locked == 0; });
    if (slot >= 0) {
        race.shipTypes[slot].SetDesign(design);
        return slot;
    }
    race.shipTypes.push_back(design);
    return static_cast<int>(race.shipTypes.size() - 1);
}

// Serves orders that need a type in use now: deleting it or building it.
int ActiveShipType(const Race& race, const std::string& name) {
    return FirstShipTypeNamed(race, name, [](const ShipType& t) { return t.IsActive(); });
}

// A wider test than ActiveShipType: whatever is not marked deleted still holds its name. Checks on
// whether a name is free must use this one.
int ExistingShipType(const Race& race, const std::string& name) {
    return FirstShipTypeNamed(race, name, [](const ShipType& t) { return !t.IsDeleted(); });
}

}  // namespace

// The words are the order, the planet and the new name. FindPlanetNumber serves twice, first to
// find the planet and then to see that the new name leads to none; nothing is written before both
// tests pass.
std::string RenamePlanetOrder(Race& race, OrderWords& w) {
    if (w.size() != 3) return " - Invalid number of parameters.";
    Game* game = race.GetParent();
    const std::string& name = w[2];
    if (!IsAllowedName(name) || name.empty()) return " - Invalid planets name \"" + name + "\"";
    // A race without a game gets -1 as well, so the return below comes before the game is
    // dereferenced.
    const int n = game ? game->FindPlanetNumber(w[1], race) : -1;
    if (n < 0) return " - Planet " + w[1] + " unknown";
    if (game->GetPlanet(n).owner != race.number) return " - Planet " + w[1] + " isn't yours";
    // The test does not ask which planet was found, so a name that already leads to this same
    // planet is refused too.
    if (game->FindPlanetNumber(name, race) != -1) return " - Planet with such name (" + name + ") already exists";
    game->GetPlanet(n).name = name;
    return " - OK";
}

// Two words delete a type, seven design one. With turbo production each design is stored twice,
// once under its own name and once as a twin with "+" in front, and deletion has to deal with
// both.
std::string ShipTypeOrder(Race& race, OrderWords& w) {
    if (w.size() != 2 && w.size() != 7) return " - Invalid number of parameters";
    Game* game = race.GetParent();
    if (!game) return " - Invalid number of parameters";
    const std::string name = w[1];
    const bool turbo = game->IsTurboProduction();
    // The leading plus belongs to the twins: a player's own "+X" would clash with the twin of X.
    if (!Race::IsNotReservedName(name) || (turbo && !name.empty() && name[0] == '+'))
        return " - Illegal ship type name";
    const std::string twin = "+" + name;
    if (w.size() == 2) {
        const int t = ActiveShipType(race, name);
        if (t < 0) return " - You have no this (" + name + ") ship type";
        const ShipType& type = race.shipTypes[t];
        if (type.IsPredefined() || (game->HasBombs() && type.IsBomb()))
            return " - You can't delete predefined ship types";
        // The index stays -1 when there is no twin, and the group test below checks for that
        // before it compares.
        const int twinIndex = turbo ? ExistingShipType(race, twin) : -1;
        for (const Group& g : race.groups)
            if (g.ships > 0 && (g.shipType == t || (twinIndex >= 0 && g.shipType == twinIndex)))
                return " - Type " + name + " can't be deleted";
        // The owner is read from the planet again, so a planet in the list that now belongs to
        // another race does not hold the type back.
        for (int p : race.ownedPlanets)
            if (const Planet* planet = game->PlanetAt(p); planet && planet->owner == race.number)
                if (ProducesShip(*planet, name) || (turbo && ProducesShip(*planet, twin)))
                    return " - Type " + name + " cannot be deleted";
        if (FoughtWithType(*game, race, t)) return " - Type " + name + " cannot be deleted";
        // The entry is marked and not erased, because erasing would shift the later indexes that
        // groups hold. PlaceDesign can then take the slot again for the same name.
        race.shipTypes[t].MarkDeleted();
        if (twinIndex >= 0) race.shipTypes[twinIndex].MarkDeleted();
        return " - OK";
    }
    // With turbo production both names must be free, since the design is about to take both.
    if (ExistingShipType(race, name) >= 0 || (turbo && ExistingShipType(race, twin) >= 0))
        return " - This (" + name + ") ship type already designed";
    if (game->HasBombs() && EqualsNoCase(name, BombName)) return " - you can't create this ship type";
    // The words do not follow the order of these variables: drive, armament, weapons, shields,
    // cargo.
    const double drive = ParseReal(w[2]);
    const double weapons = ParseReal(w[4]);
    const double shields = ParseReal(w[5]);
    const double cargo = ParseReal(w[6]);
    const int armament = ParseUnsigned(w[3]);
    // Armament and weapons must both be zero or both be set: 0 with 5 and 3 with 0 are refused.
    if ((armament == 0 && weapons != 0) || (armament > 0 && weapons == 0))
        return " - Incompatible weapons and armament";
    // A negative armament slips through the test above, which looks at zero and positive values
    // only.
    if (armament < 0) return " - Invalid armament";
    // A weight is either 0 or at least 1, here and in the next three tests: 0 and 1.5 pass, 0.5
    // does not, nor does a negative number.
    if (drive != 0 && drive < 1) return " - Invalid drive weight";
    if (weapons != 0 && weapons < 1) return " - Invalid weapons weight";
    if (shields != 0 && shields < 1) return " - Invalid shields weight";
    if (cargo != 0 && cargo < 1) return " - Invalid cargo weight";
    // The caller's words are overwritten with the parsed values, so the order then reads as it was
    // understood.
    w[2] = FormatG(drive);
    w[3] = IntToString(armament);
    w[4] = FormatG(weapons);
    w[5] = FormatG(shields);
    w[6] = FormatG(cargo);
    // After the tests above each part that is not zero adds at least 1, so what fails here is the
    // design with all parts zero.
    if (static_cast<double>(armament) * weapons + drive + cargo + shields < 1)
        return " - Invalid ship type parameters (weight < 1)";
    ShipType design(name, drive, armament, weapons, shields, cargo);
    if (game->IsWithoutDrones()) {
        // At least two of the four masses must reach 1. Drive 1 with all else 0 counts one and is
        // refused; drive 1 with cargo 1 counts two and passes.
        const double masses[] = {drive, design.GetWeaponsMass(), shields, cargo};
        if (std::count_if(std::begin(masses), std::end(masses), [](double m) { return m >= 1; }) < 2)
            return " - Restricted by \"Without drones\" option";
    }
    PlaceDesign(race, design);
    if (turbo) {
        // Only the name changes, so the twin has the same values. It looks for its own slot, which
        // need not be next to the first.
        design.name = twin;
        PlaceDesign(race, design);
    }
    return " - OK";
}

// Two words delete a science, six define one with four parts. Turbo technologies add a twin with
// "_" in front and turbo production one with "+", both with the same parts.
std::string ScienceOrder(Race& race, OrderWords& w) {
    if (w.size() != 2 && w.size() != 6) return " - Invalid number of parameters";
    Game* game = race.GetParent();
    if (!game) return " - Invalid number of parameters";
    const std::string name = w[1];
    const bool underscoreTwins = game->IsTurboTechnologies();
    const bool plusTwins = game->IsTurboProduction();
    // Each prefix is closed to players only while the option that makes its twins is on.
    if (!IsAllowedName(name) || name.empty() || (underscoreTwins && name[0] == '_') || (plusTwins && name[0] == '+') ||
        (game->IsTerraformingVersion() && name == TerraFormingName))
        return " - Illegal science name";
    // The movement science is special when planets can move: its parts may all be zero, and it
    // gets no twins.
    const bool isMove = game->IsPlanetsMovement() && name == MovePrefix;
    if (w.size() == 6) {
        // ProductionOrder takes these words as keywords, in upper or lower case, before it looks
        // for a science, so a science so named could not be chosen there.
        const std::string upper = AsciiUpper(name);
        if (upper == "DRIVE" || upper == "SHIELDS" || upper == "WEAPONS" || upper == "CARGO")
            return " - Illegal science name";
        if (race.FindScience(name) >= 0) return " - This (" + name + ") science already designed";
        double v[4];
        for (int i = 0; i < 4; ++i) v[i] = ParseReal(w[2 + i]);
        if (!isMove && v[0] + v[1] + v[2] + v[3] == 0) return " - Invalid science parameters";
        for (int i = 0; i < 4; ++i) w[2 + i] = FormatG(v[i]);
        race.sciences.emplace_back(name, v[0], v[1], v[2], v[3]);
        if (!isMove) {
            if (underscoreTwins) race.sciences.emplace_back("_" + name, v[0], v[1], v[2], v[3]);
            if (plusTwins) race.sciences.emplace_back("+" + name, v[0], v[1], v[2], v[3]);
        }
        return " - OK";
    }
    if (race.FindScience(name) < 0) return " - You have no this (" + name + ") science";
    for (int p : race.ownedPlanets)
        if (const Planet* planet = game->PlanetAt(p); planet && planet->owner == race.number)
            if (Researches(*planet, name) || (underscoreTwins && planet->productionSubject == "_" + name) ||
                (plusTwins && planet->productionSubject == "+" + name))
                return " - Science " + name + " cannot be deleted";
    // Planets name their research by text, so the shift of indexes after an erase does not touch
    // them. The index is looked up anew for each name, as the erase before may have moved it.
    for (const std::string& n : {name, "_" + name, "+" + name}) {
        const int s = race.FindScience(n);
        if (s >= 0) race.sciences.erase(race.sciences.begin() + s);
    }
    return " - OK";
}

// The subject is first worked out into a kind and a text, and the planet's production is written
// only at the end, so a refused order leaves it as it was.
std::string ProductionOrder(Race& race, OrderWords& w) {
    if (w.size() != 3 && w.size() != 4) return " - Invalid number of parameters";
    Game* game = race.GetParent();
    const int n = game ? game->FindPlanetNumber(w[1], race) : -1;
    if (n < 0) return " - Planet " + w[1] + " unknown";
    Planet& planet = game->GetPlanet(n);
    if (planet.owner != race.number) return " - Planet " + w[1] + " isn't yours";
    // The upper-case form serves the keywords alone; names of sciences and types are looked up as
    // the player wrote them.
    const std::string subject = AsciiUpper(w[2]);
    int kind = -1;
    std::string text;
    bool keep = false;
    static const std::pair<const char*, std::string_view> kKeywords[] = {
        {"CAP", CapitalName},     {"MAT", MaterialsName},   {"DRIVE", DriveName},
        {"WEAPONS", WeaponsName}, {"SHIELDS", ShieldsName}, {"CARGO", CargoName}};
    for (const auto& [word, name] : kKeywords)
        if (subject == word) {
            if (w.size() != 3) return " - Invalid number of parameters";
            // The four technology words all become research and differ only in the text: "drive"
            // gives ProduceResearch with DriveName.
            kind = subject == "CAP" ? ProduceCapital : subject == "MAT" ? ProduceMaterials : ProduceResearch;
            text = name;
        }
    if (kind < 0) {
        int type = -1;
        int science = -1;
        // Without the word SHIP a science wins over a type of the same name. If both are called X,
        // "X" sets research and "SHIP X" builds the ship; a type named like a keyword is also
        // reached only this way.
        const bool shipForm = subject == "SHIP";
        if (shipForm) {
            if (w.size() != 4) return " - Invalid number of parameters";
            type = ActiveShipType(race, w[3]);
            if (type < 0) return " - You have no this (" + w[3] + ") ship type";
        } else {
            if (w.size() != 3) return " - Invalid number of parameters";
            science = race.FindScience(w[2]);
            if (science < 0) type = ActiveShipType(race, w[2]);
            if (science < 0 && type < 0) return " - You have no this (" + w[2] + ") science or ship type";
        }
        if (type >= 0) {
            const ShipType& t = race.shipTypes[type];
            if (game->IsMassLimitedByCargoTech() && t.GetMass() > race.cargo)
                return " - You can't produce type (" + t.name + ") ships";
            // The kernel keeps no "producible" mark for predefined designs, so none is built by an order.
            if (t.IsPredefined()) return " - You can't produce this (predefined) ships type.";
            // True when the planet would go on with the type it already has, so the work done on
            // it is not lost below.
            keep = !planet.ChangesShipType(t.name);
            const double speed = t.GetSpeedFor(race.drive);
            // The first condition that matches this turn and the type's speed at the race's drive
            // refuses the order, with its own comment as the answer.
            for (const ScenarioCondition& c : game->Conditions)
                if (c.TestKinds2And3(game->Turn, speed)) return c.Comment;
            kind = ProduceShips;
            text = t.name;
        } else {
            const Science& s = race.sciences[science];
            if (game->IsPlanetsMovement() && s.IsMovement())
                for (const ScenarioCondition& c : game->Conditions)
                    if (c.MatchesKind8(game->Turn, n)) return c.Comment;
            kind = ProduceResearch;
            text = s.name;
        }
    }
    planet.productionKind = kind;
    planet.productionSubject = text;
    // Work on a ship that will not be continued goes back to materials: progress 12.5 and
    // materials 3 give 15.5 and 0.
    if (planet.shipProgress != 0 && !keep) {
        planet.materials += planet.shipProgress;
        planet.shipProgress = 0;
    }
    return " - OK";
}

// If no type has the new name, the type is renamed in its slot. If a slot has it, the type is
// merged into that slot and everything that pointed to the old index is moved over.
std::string RenameShipTypeOrder(Race& race, OrderWords& w) {
    if (w.size() != 3) return " - Invalid number of parameters";
    Game* game = race.GetParent();
    if (!game) return " - Invalid number of parameters";
    const std::string oldName = w[1];
    const std::string newName = w[2];
    if (!Race::IsNotReservedName(newName) || newName.empty()) return " - Illegal new ship type name";
    if (oldName == newName) return " - Nothing to do";
    const int oldType = ExistingShipType(race, oldName);
    if (oldType < 0) return " - You have no shiptype with name (" + oldName + ")";
    if (race.shipTypes[oldType].IsPredefined() || (game->HasBombs() && race.shipTypes[oldType].IsBomb()))
        return " - You can't rename this (predefined) ships type";
    if (game->HasBombs() && EqualsNoCase(newName, BombName)) return " - Illegal new ship type name";
    int newType = race.FindShipType(newName);
    // An undeleted type of the new name takes precedence over what FindShipType gave. A deleted
    // slot is left in newType only when no undeleted type has the name.
    for (size_t i = 0; i < race.shipTypes.size(); ++i)
        if (race.shipTypes[i].name == newName && !race.shipTypes[i].IsDeleted()) newType = static_cast<int>(i);
    if (newType >= 0 && !race.shipTypes[newType].IsDeleted()) {
        // Merging joins the groups of both types, so it is allowed only between equal designs.
        if (race.shipTypes[newType].DesignDiffers(race.shipTypes[oldType])) return " - Ship types aren't equal";
        if (race.shipTypes[newType].IsRetired()) return " - You can use this name at the next turn only";
    }
    if (newType < 0) {
        bool fought = false;
        for (Planet& p : game->Planets)
            if (const std::set<int32_t>* s = FoughtTypes(p, race.number); s && s->count(oldType)) fought = true;
        if (game->FormatVersion > 20 && fought) {
            // The copy keeps the old name and design in the list as a retired type until
            // StartOfTurn calls DeleteIfRetired. The original keeps its index, so the groups need
            // no change.
            ShipType keep = race.shipTypes[oldType];
            keep.MarkRetired();
            race.shipTypes.push_back(keep);
        }
        race.shipTypes[oldType].name = newName;
        // The name was changed in place, so an active index has to be told, or later orders in the
        // same run would look under the old name.
        ShipTypeNames::NoteNameFor(race, oldType);
    } else {
        // The design is copied before the old slot is marked deleted, so the mark does not come
        // along with it.
        const ShipType design = race.shipTypes[oldType];
        race.shipTypes[oldType].MarkDeleted();
        race.shipTypes[newType].SetDesign(design);
        // Groups hold the type's index and planets hold it in their battle sets, so both have to
        // move to the new slot.
        std::for_each(race.groups.begin(), race.groups.end(), GroupShipTypeReplacer(oldType, newType));
        std::for_each(game->Planets.begin(), game->Planets.end(), ShipTypeRenumberer(oldType, newType, race.number));
    }
    // Only the race's own planets build its ships under that name.
    ShipTypeRenamer rename(*game, oldName, newName);
    // Planets name what they build by text and not by index, so a merge needs this step as much as
    // a plain rename.
    for (int p : race.ownedPlanets)
        if (Planet* planet = game->PlanetAt(p); planet && planet->owner == race.number) rename(*planet);
    return " - OK";
}

}  // namespace VORLAX_TURN
