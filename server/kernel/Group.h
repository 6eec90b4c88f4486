#pragma once
// A group of ships of one ship type, owned by one race, at one place (in
// orbit, on the way, being upgraded). Its number is its index in the owner's
// group vector. Used under the game's lock. The owner and ship type are
// reached through the parent game and checked: a group whose owner or ship
// type is out of range has no ship type (mass 0, speed 0).
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/kernel/BombingTable.h"
#include "server/kernel/HeroRecords.h"
#include "server/kernel/ParentLink.h"
#include "server/kernel/PointT.h"
#include "server/kernel/TechState.h"

namespace VORLAX_KERNEL {

class Game;
class Race;
class ShipType;
class ModifierContext;

enum GroupState : int32_t { In_Orbit = 0, Launched = 1, In_Space = 2, Upgrade = 3, Transferred = 4 };

// The speeds of one race's fleets, by fleet index, as far as the groups moved
// so far have asked for them. Moving leaves every member's speed as it was, so
// a fleet's speed is worked out for its first member that moves, not again
// for each of the others.
struct FleetSpeeds {
    const Race* race = nullptr;
    std::vector<std::optional<double>> speeds;
};

// Whether each race is at war with each other one (Game::AreAtWar), asked once
// a pair for a battle: relations and engagements hold still while it is
// fought, and the choice of a target asks it of every candidate of every shot.
// A pair is worked out when it is first asked (a battle meets few of the races).
class WarTable {
public:
    explicit WarTable(const Game& game);
    bool AtWar(int a, int b) const {
        if (static_cast<size_t>(a) >= m_races || static_cast<size_t>(b) >= m_races) return false;
        uint8_t& known = m_war[a * m_races + b];
        if (known == kUnknown) known = Ask(a, b);
        return known == kWar;
    }

private:
    enum : uint8_t { kUnknown, kPeace, kWar };
    uint8_t Ask(int a, int b) const;

    const Game& m_game;
    size_t m_races = 0;
    mutable std::vector<uint8_t> m_war;
};

class Group : public TechState, public PointT<double>, public ParentLink {
public:
    Group();
    Group(const Group&) = default;
    Group& operator=(const Group&) = default;
    Group(Group&&) noexcept = default;
    Group& operator=(Group&&) noexcept = default;

    void Write(GameDbWriter& out, const Game& game) const override;
    void Read(GameDbReader& in, Game& game) override;

    // Effective levels: 0 below an own level of 1, else multiplier x level + addend, at least 1.
    double GetDrive() const override { return Effective(0); }
    double GetWeapons() const override { return Effective(1); }
    double GetShields() const override { return Effective(2); }
    double GetCargo() const override { return Effective(3); }

    Race* GetOwner() const;
    const ShipType* GetShipType() const;
    bool IsInFleet() const { return !fleetName.empty(); }
    bool IsHero() const { return isHero && heroKind != 2; }
    bool IsArtefact() const { return isHero && heroKind == 2; }
    bool IsEmpty() const { return ships <= 0; }

    // Mass of one ship with its load; the load counts only with cargo technology.
    double GetMass() const;
    double GetCargoCapacity() const;
    // 0 for a group without mass.
    double GetOwnSpeed() const;
    // The fleet's speed when the group is in a fleet its owner has, else its own.
    double GetSpeed() const;
    // The same, taking a fleet's speed from (or noting it in) `known` when the fleet belongs to its race.
    double GetSpeed(FleetSpeeds& known) const;
    std::string GetStateName() const;
    std::string GetCargoTypeName() const;
    bool IsSameAs(const Group& other) const;

    void NormaliseTech();
    void RemoveIfStrayDrone();
    // Sends the group to a planet of the game; false (nothing changed) for a bad number.
    bool SendTo(int planet);
    void ClearFleetName() { fleetName.clear(); }

    // Movement of a turn. A race moving its groups one after another passes
    // `fleetSpeeds` so that each fleet's speed is worked out once.
    void MoveStep(FleetSpeeds* fleetSpeeds = nullptr);
    void RecomputeDistance();
    void LandInSpace();
    // A launched or transferred group leaving from (or bound for) the listed planets stays at its origin; an empty set
    // lists all.
    void CancelLaunch(const std::set<int>& from, const std::set<int>& to);
    void KillAt(int planet);
    bool IsBombAt(int planet) const;
    void RegisterBomb() const;
    void ReportHeroPlace(ModifierContext& collector) const;

    // Battle rules; the battle passes the groups at one planet of all races.
    void AddOwnerIfInOrbit(std::set<int>& owners) const;
    void SetInBattle();
    double GetAttack() const;
    // 0 for a group without mass, so such a group is always hit.
    double GetDefence() const;
    // `defences`, when given, holds each group's GetDefence() in the order of
    // `groups`, and `war` the game's relations: a battle works them out once
    // instead of once per shot.
    int CountTargets(const std::vector<Group*>& groups, const double* defences = nullptr,
                     const WarTable* war = nullptr) const;
    int ChooseTarget(const std::vector<Group*>& groups, const double* defences = nullptr,
                     const WarTable* war = nullptr) const;
    // Chance that one shot of this group destroys a ship of the target: 1 against no
    // (or a negative) defence, 0 without attack, never NaN.
    double KillProbability(const Group& target) const;
    static double KillProbability(double attack, double defence);
    bool TryKill(Group& target) const;
    // The same with the chance known (a battle's attack and defence do not change while it is fought).
    bool TryKill(Group& target, double probability) const;
    void ComputeBattleStrength();
    void ApplyExperience();
    double GetBombPower() const;
    void AddBombing(BombingTable& table) const;

    // Heroes.
    ModifierPair GetFriendsEffect() const;
    ModifierPair GetEnemiesEffect() const;
    void RegenerateHero(HeroRegeneration& data);

    int32_t number = 0;
    int32_t ships = 0;
    int32_t unfiredShips = 0;
    int32_t inBattle = 0;
    int32_t shipType = 0;
    int32_t cargoType = 3;
    int32_t origin = -1;
    int32_t destination = -1;
    int32_t owner = -1;
    int32_t builder = -1;
    double distanceLeft = 0;
    double cargoLoad = 0;  // the load of each ship ("cargo"; the name is taken by the cargo technology)
    double speedFactor = 1.0;
    std::string fleetName;
    int32_t state = In_Orbit;
    uint8_t isHero = 0;
    uint8_t heroKind = 0;
    int32_t initialShips = 0;
    ModifierPair friendsModifier{TechState(1, 1, 1, 1), TechState(1, 1, 1, 1)};
    ModifierPair enemiesModifier{TechState(1, 1, 1, 1), TechState(1, 1, 1, 1)};
    TechState battleStrength{1, 1, 1, 1};
    TechState battleStrengthTotal{1, 1, 1, 1};
    TechState battleDamage{1, 1, 1, 1};
    ModifierPair modifierInForce;

private:
    double Effective(int k) const {
        const double t = TechState::GetLevel(k);
        if (t < 1.0) return 0.0;
        const double v = modifierInForce.multiplier.GetLevel(k) * t + modifierInForce.addend.GetLevel(k);
        return v < 1.0 ? 1.0 : v;
    }
};

// "In_Orbit", "Launched", "In_Space", "Upgrade" or "Transferred" for the states 0 to 4; empty otherwise.
// Groups and fleets share the names.
std::string StateName(int32_t state);

}  // namespace VORLAX_KERNEL
