#pragma once
// The game's arithmetic as the client repeats it: ship masses, defence and
// speeds, the wrapping star map, planet production and growth, upgrades, ship
// templates and fleet totals. Pure functions over copied values: no file, no
// lock, any thread. Figures are 32-bit floats computed in double precision;
// the ship and production rules themselves are FORMULA's (ShipFormulas.h).
// A division by a zero quantity yields 0 (or the function's stated rule),
// never NaN or infinity.
#include <array>
#include <list>
#include <string>
#include <vector>

#include "client/turndata/DropRecords.h"
#include "client/turndata/GameDBRecords.h"
#include "client/turndata/ShipFormulas.h"

using FourBlocks = std::array<float, 4>;  // drive, weapons, shields, cargo

// ---- Ships -----------------------------------------------------------------------------
// D + (A + 1) × W × 0.5 + S + C: one gun weighs W, every further gun W / 2.
float EmptyShipMass(const S_SHIPTYPERECORD& type);
// Mass of one ship: the empty mass plus load / cargo technology (when above 0).
float CalcShipMass(const S_SHIPTYPERECORD& type, const S_GROUPTECHSTATE& group);
// S × tS × (30 / mass)^(1/3 as a float); 0 for a mass that is not positive.
float CalcShipDefence(const S_SHIPTYPERECORD& type, const S_GROUPTECHSTATE& group);
// 20 × tD × D / mass; 0 for a mass that is not positive.
float CalcShipSpeed(const S_SHIPTYPERECORD& type, const S_GROUPTECHSTATE& group);
// 20 × D × t / empty mass.
float ShipSpeedWithTech(const S_SHIPTYPERECORD& type, float driveTech);
// Speed with a full hold (C + 0.05 × C² when the cargo technology is above 0).
float ShipSpeedFullyLoaded(const S_SHIPTYPERECORD& type, const S_GROUPTECHSTATE& group);
// Speeds loaded to capacity, at the present load and empty.
std::array<float, 3>& ComputeGroupSpeeds(const S_SHIPTYPERECORD& type, const S_GROUPTECHSTATE& group,
                                         std::array<float, 3>& speeds);
// Attack of one ship: a × A × (1 + 0.1 × √a) with a = W × tW.
float ShipAttack(const S_SHIPTYPERECORD& type, const S_GROUPTECHSTATE& group);
bool ShipTypeBlocksEqual(const S_SHIPTYPERECORD& a, const S_SHIPTYPERECORD& b);
bool IsValidShipType(const S_SHIPTYPERECORD& type);
void NormalizeShipType(S_SHIPTYPERECORD& type);

// ---- Record helpers ---------------------------------------------------------------------
void InitShotKey(S_SHOTRECORD& shot);
void InitHeroRecord(S_HERORECORD& hero);
void InitDamageRecord(S_DAMAGERECORD& damage);
// Flag 1 for the final states emperor (4) and president (5), else 0.
void SetRaceStateFlag(S_RACEMARKRECORD& mark);
bool TechLevelsEqual(const float a[4], const float b[4]);
// True when a has a lower technology, population, industry or planet count than b.
bool RaceFiguresBelow(const S_RACESTATE& a, const S_RACESTATE& b);
// Appends the link unless the list holds it already.
void AddUniqueLink(std::list<S_STORAGELINK>& links, const S_STORAGELINK& link);
void AddUniqueLink(std::vector<S_STORAGELINK>& links, const S_STORAGELINK& link);
// Signature, version 1 and the current time: the 14 bytes the header check compares.
std::array<uint8_t, 14> MakeHeaderStamp();

// ---- Map geometry -----------------------------------------------------------------------
struct S_POINT {
    float x = 0, y = 0;
};
// dx² + dy² after each component larger than half the map has been reduced by its size.
float WrappedDistanceSquared(float dx, float dy, float size);
// Brings a point into the map; a map of size 0 leaves it as it is.
void WrapPoint(S_POINT& p, float size);
// The point at that distance from start toward target the shorter way round.
S_POINT& MoveTowardsWrapped(const S_POINT& target, const S_POINT& start, float distance, float size, S_POINT& out);

struct S_MAPLINEEND {
    float x = 0, y = 0;
    S_STORAGELINK planet;

    S_MAPLINEEND() = default;
    S_MAPLINEEND(float px, float py, const S_STORAGELINK& link = S_STORAGELINK()) : x(px), y(py), planet(link) {}
};

// A straight line between two planets, in the normal form m·x + n·y = c
// (c = 1 unless the line passes through the origin of the map).
struct S_MAPLINE {
    S_MAPLINEEND a, b;
    float distance = 0;
    float m = 0, n = 0;
    float length = 0;
    float size = 0;
    int32_t noWrap = 0;
    float c = 1;
};
S_MAPLINE& MakeMapLine(const S_MAPLINEEND& a, const S_MAPLINEEND& b, bool noWrap, float size, S_MAPLINE& line);
// True when the point lies within 0.1 of the segment (trying the wrapped
// positions of the point unless the line does not wrap); writes the distance.
bool IsPointOnMapLine(S_MAPLINE& line, const S_POINT& p);

// ---- Four-block vectors -----------------------------------------------------------------
void AddTechLevels(FourBlocks& out, const FourBlocks& a, const FourBlocks& b);
void SubtractTechLevels(FourBlocks& out, const FourBlocks& a, const FourBlocks& b);
void RoundTechLevels(const FourBlocks& v, FourBlocks& out);
void TechLevelsToMask(FourBlocks& v);
void MaxTechLevels(FourBlocks& v, const FourBlocks& other);
// Index of the smallest positive cost (earlier block on a tie), -1 when none is positive.
int FindCheapestUpgradeBlock(const FourBlocks& costs);
// out[i] = w[i] × amount / Σw; all 0 when the weights add up to 0.
void SplitByWeights(const FourBlocks& weights, float amount, FourBlocks& out);

// ---- Planets ----------------------------------------------------------------------------
// FORMULA::Production of the planet's population and industry.
float ComputePlanetProduction(uint32_t options, const S_PLANETSTATE& planet);
float ComputePlanetProduction(uint32_t options, const DROP::S_DROPPLANET& planet);
void CopyPlanetState(const S_PLANETSTATE& source, S_PLANETSTATE& destination);
float ComputeProducibleMass(uint32_t options, const S_PLANETSTATE& planet, float turns);
void ReducePlanet(S_PLANETSTATE& planet, uint32_t options, float amount);
// Average ships of that mass completed per turn; 0.01 when one needs 100 turns or more.
float ComputeShipsPerTurn(const S_PLANETSTATE& planet, uint32_t options, float mass);
// Unloaded colonists and capital take effect: out = population added, industry
// added, production change (the caller zeroes it). True when anything grew.
bool ComputePlanetGrowth(uint32_t options, S_PLANETSTATE& planet, std::array<float, 3>& out);
void SimulatePlanetTurn(uint32_t options, S_PLANETSTATE& planet, bool useFreeProduction);
void MergeRaceMaxima(S_RACESTATE& race, const S_RACESTATE& other);

// ---- Upgrades ---------------------------------------------------------------------------
void ComputeUpgradeCosts(const FourBlocks& current, const FourBlocks& target, const S_SHIPTYPERECORD& type,
                         FourBlocks& costs);
void ComputePartialUpgrade(const S_SHIPTYPERECORD& type, FourBlocks& target, const FourBlocks& current, float amount);

// ---- Copied records ---------------------------------------------------------------------
// A planet and the planets that go with it (a list or a vector) named "#<number>" where they have no name.
template <class Planets>
void MakePlanetNamesFromNumbers(DROP::S_DROPPLANET& planet, Planets& planets) {
    planet.MakeNameFromNumber();
    for (DROP::S_DROPPLANET& p : planets) p.MakeNameFromNumber();
}
DROP::S_DROPSHIPTYPE& ShipTypeFromGroup(const DROP::S_DROPGROUP& group, DROP::S_DROPSHIPTYPE& out);
// Recomputes a fleet's totals from its groups; combined: the fleet moves as one body.
void ComputeFleetSummary(DROP::S_DROPFLEET& fleet, bool combined);
// A group of a fleet and its ship type, where they lie (no copies).
struct S_FLEETMEMBER {
    const S_GROUPTECHSTATE* group = nullptr;
    const S_SHIPTYPERECORD* shipType = nullptr;
};
// The same totals from groups read where they lie, in the order given, into
// fleet's figures (the other fields are left as they are).
void ComputeFleetFigures(S_FLEETRECORD& fleet, const std::vector<S_FLEETMEMBER>& groups, bool combined);

// ---- Ship templates ("types.dic") -------------------------------------------------------
enum ETemplateValueKind : int32_t { TV_FREE = 0, TV_ABSOLUTE = 1, TV_SHARE = 2 };
struct S_SHIPTEMPLATE {
    float drive = 0, weapons = 0, shields = 0, cargo = 0, armament = 0;
    std::u16string name;
    float turns = 0;
    int32_t kinds[5] = {};  // drive, armament, weapons, shields, cargo
};
bool ParseShipTemplate(S_SHIPTEMPLATE& tpl, const std::u16string& line);
bool BuildShipTypeFromTemplate(const S_SHIPTEMPLATE& tpl, S_SHIPTYPERECORD& type, float mass);
float WeaponSplit(float a, float b);

// ---- Table rows ---------------------------------------------------------------------------
class CTableItem;
class CTableHeader;
// Writes one group's figures into the row, each into the cell of its column id
// (a column the table lacks gets a new cell at the end).
void FillGroupRowCells(const DROP::S_DROPGROUP& group, CTableItem& row, const CTableHeader& header);
