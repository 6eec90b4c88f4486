#pragma once
// The order generators of one composition. None formats an order itself: each
// asks the objects of the turn data to make them. Every one raises the turn
// data's error (E_POINTER for a missing object) and leaves the orders it
// already made in place.
#include <functional>
#include <memory>
#include <vector>

#include "aiplayer/TargetTable.h"
#include "aiplayer/TurnData.h"

namespace TELD {

class CProcessorRandom;
class CRaceAIState;

// Every planet of the race is named "<race>_<number>".
void NamePlanets(IRaceSection& section, IRace& race);
// Selects the fleets in orbit or upgrading; nothing more is done with them.
void SelectFleets(IRaceSection& section, IRace& race);

void UpgradeCargoShips(IRaceSection& section, IRace& race, CProcessorRandom& random);
void UpgradeBattleships(IRaceSection& section, IRace& race, CProcessorRandom& random);

// One ship of each usable scout group to each candidate planet, in range order.
void SendScouts(IRaceSection& section, IRace& race, const std::vector<PlanetEntry>& candidates);
// Sends ships one at a time to the candidates in their order, taking the
// groups in theirs; a group takes part when usable says so and keeps `keep`
// ships where it is.
void SendOneShipEach(IGroupList& groups, const std::vector<PlanetEntry>& candidates, int32_t keep,
                     const std::function<bool(IGroup&)>& usable);

// Ship designs: each finds a fitting type of the race or designs one.
QString UniqueTypeName(IRace& race, const QString& proposed);
std::shared_ptr<IShipType> DroneType(IRaceSection& section, IPlanet& planet, IRace& race);
std::shared_ptr<IShipType> ColonizerType(IRaceSection& section, IPlanet& planet, IRace& race, float load,
                                         CProcessorRandom& random);
std::shared_ptr<IShipType> OutpostType(IRaceSection& section, IPlanet& planet, IRace& race, int32_t count);
// The search filter of a design: "{Drives}==%.2f && {Arm}==%d && ...".
QString DesignFilter(double drives, int32_t arm, double weapons, double shields, double cargo);

// Ships per turn (and ships owned) of three kinds.
int32_t CountArmedSmallShips(IRaceSection& section, IRace& race);
int32_t CountDrones(IRaceSection& section, IRace& race);
int32_t CountOneCargoShips(IRaceSection& section, IRace& race);

void UnloadCargo(IRace& race);
void LoadCargo(IRaceSection& section, IRace& race, int32_t turn);

void PlanTerrorists(IRaceSection& section, IRace& race, const TargetTable& table);
void PlanCargos(IRaceSection& section, IRace& race, int32_t turn, const TargetTable& table);
void SendColonizers(IRace& race, const TargetTable& table);
void DeliverCapital(IRaceSection& section, IRace& race, const TargetTable& table);
void DeliverColonists(IRaceSection& section, IRace& race, const TargetTable& table);
void PlanRoutes(IRaceSection& section, IRace& race, uint32_t turn);
void PlanProduction(IRaceSection& section, IRace& race, int32_t turn, CProcessorRandom& random, CRaceAIState& state);

}  // namespace TELD
