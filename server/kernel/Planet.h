#pragma once
// One planet of a game; its number is its index in the game's planet vector.
// Used under the game's lock. Operations that follow `owner` check it against
// the game's races first; an out-of-range owner is treated as no owner.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "server/kernel/BombingTable.h"
#include "server/kernel/KernelRecords.h"
#include "server/kernel/ParentLink.h"
#include "server/kernel/PointT.h"
#include "server/kernel/Route.h"

namespace VORLAX_KERNEL {

class Explosion;
class Race;

struct PlanetBombing {
    int32_t attacker = -1;
    int32_t victim = -1;
    double population = 0;
    double industry = 0;
    double capital = 0;
    double colonists = 0;
    double power = 0;
    double materials = 0;
    std::string productionSubject;
    uint8_t wiped = 0;
};

enum ProductionKind : int32_t { ProduceCapital = 0, ProduceMaterials = 1, ProduceResearch = 2, ProduceShips = 3 };

class Planet : public PointT<double>, public Route, public ParentLink {
public:
    Planet();
    Planet(const Planet&) = default;
    Planet& operator=(const Planet&) = default;
    Planet(Planet&&) noexcept = default;
    Planet& operator=(Planet&&) noexcept = default;

    void Write(GameDbWriter& out, const Game& game) const override;
    void Read(GameDbReader& in, Game& game) override;
    void WriteProperties(std::map<std::string, std::string>& props) const;
    // Applies the keys the map holds; a missing key leaves its field as it is.
    void ReadProperties(const std::map<std::string, std::string>& props);
    // The scenario form of the planet through a storage node. Defined in StorageSave.h.
    template <class Storage>
    void SaveToScenario(Storage& node) const;
    template <class Storage>
    void SavePosition(Storage& node) const;

    bool IsUninhabited() const { return owner == -1; }
    bool HasRoutes() const;
    double GetProductionPower() const { return population * 0.25 + industry * 0.75; }
    std::string GetProductionName() const;
    std::string GetPreviousProductionName() const;
    std::string GetNumberTextFor(const Race& race) const;
    bool IsRouteTargetOf(int cargoKind, int race) const;
    bool HasResearchSubject() const { return !productionSubject.empty() && productionSubject[0] == '_'; }
    bool IsMoveSubject() const;
    bool ChangesShipType(const std::string& newSubject) const;
    std::set<int32_t> GetBattleRaces() const;
    bool IsNumberOutOfRange() const;
    void AddDistanceEntry(const PointT<double>& point, std::multimap<double, SLocation>& collector) const;
    // Wraps the position into [0, size); nothing for size <= 0.
    void Normalize(double size);

    void Settle();
    void MakeFullyDeveloped();
    bool Reset(bool clearCapital);
    void TransferFrom(const std::vector<int>& races);

    // The owner race, null for an uninhabited planet or an owner out of range.
    Race* GetOwnerRace() const;

    // Production of a turn: growth, unpacking, then capital, materials or research
    // from L. Ships are built by BuildShips, earlier in the turn.
    void Produce();
    void BuildShips();
    void GrowPopulation();
    void ProduceCapital();
    void ProduceMaterials();
    void Terraform();
    // Gain of a technology at `level` from a research amount, under the game's
    // options and the owner's universe event; never NaN or infinite (0 instead).
    double ComputeTechGain(double level, double amount) const;

    // Applies the turn's bombing table; true when the planet was bombed.
    bool SufferBombing(const BombingTable& table);
    void ApplyExplosion(Explosion& x);
    // One step towards the destination named by the planet's "Move" science.
    void Move();
    // The research of a "_" subject under "Turbo-technologies.": raises the owner's techGain.
    void ResearchTurbo();
    static double ComputeTurboTechGain(double /*level*/, double amount) { return amount * 3 / 5000; }
    void RememberProduction() {
        previousProductionSubject = productionSubject;
        previousProductionKind = productionKind;
    }
    void EraseColonists() { colonists = 0.0; }
    // Random pushes a moving planet may take to leave a crowded place before it stays where it is.
    static constexpr int kMaxCollisionPushes = 1000;

    int32_t number = -1;
    int32_t owner = -1;
    int32_t kind = 0;
    std::string name;
    double size = 0;
    double population = 0;
    double industry = 0;
    double resources = 0;
    double capital = 0;
    double materials = 0;
    double colonists = 0;
    double L = 0;
    double shipProgress = 0;
    int32_t productionKind = ProduceResearch;
    int32_t previousProductionKind = ProduceResearch;
    std::string productionSubject;
    std::string previousProductionSubject;
    double spentProduction = 0;
    int32_t battleInRound1 = 0;
    int32_t battleInRound2 = 0;
    std::vector<std::set<int32_t>> battleShipTypes;
    std::vector<PlanetBombing> bombings;
    std::vector<int32_t> visibleTo;

private:
    void Research(const std::string& subject, double amount);
    void RaiseTechnology(int k, double amount);
};

// "#%d" of a planet number.
std::string PlanetNumberText(int n);

// Sets each planet's game and number (counting from 0) and enters it in its owner's owned planets.
class PlanetAttacher {
public:
    explicit PlanetAttacher(Game& game) : m_game(game) {}
    void operator()(Planet& planet);

private:
    Game& m_game;
    int m_counter = 0;
};

// Numbers, attaches, rounds and names the planets of a newly generated map.
class PlanetNamer {
public:
    explicit PlanetNamer(Game& game) : m_game(game) {}
    void operator()(Planet& planet);
    const std::set<std::string>& NamesInUse() const { return m_names; }

private:
    Game& m_game;
    std::set<std::string> m_names;
    int m_counter = 0;
};

// In super-blind games: a home world's owner takes the planet as home, position and origin.
class HomeWorldSetter {
public:
    explicit HomeWorldSetter(Game& game) : m_game(game) {}
    void operator()(Planet& planet);

private:
    Game& m_game;
};

// Renames the ship being built (now and before the last order) on one planet.
class ShipTypeRenamer {
public:
    ShipTypeRenamer(Game& game, std::string oldName, std::string newName)
        : m_game(game), m_old(std::move(oldName)), m_new(std::move(newName)) {}
    void operator()(Planet& planet);

private:
    Game& m_game;
    std::string m_old;
    std::string m_new;
};

// Counts the planets where a race's ship type fought this turn.
class ShipTypeCounter {
public:
    ShipTypeCounter(int shipType, int race) : m_shipType(shipType), m_race(race) {}
    void operator()(const Planet& planet);
    int Count() const { return m_count; }

private:
    int m_shipType;
    int m_race;
    int m_count = 0;
};

// Moves a race's ship type number in the battle records (after compaction).
class ShipTypeRenumberer {
public:
    ShipTypeRenumberer(int oldNumber, int newNumber, int race) : m_old(oldNumber), m_new(newNumber), m_race(race) {}
    void operator()(Planet& planet);

private:
    int m_old;
    int m_new;
    int m_race;
};

}  // namespace VORLAX_KERNEL
