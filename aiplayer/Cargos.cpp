#include <algorithm>
#include <cmath>
#include <set>

#include "aiplayer/Generators.h"

namespace TELD {

namespace {

struct CargoDispatch {
    std::shared_ptr<IGroup> group;
    int32_t ships = 0;
    float quantity = 0;
};

std::set<int32_t> BombedPlanets(IRaceSection& section) {
    std::set<int32_t> out;
    auto list = section.SelectBombings(QString());
    IBombingList& bombings = Need(list);
    for (int i = 1; i <= bombings.Count(); ++i) out.insert(Need(Need(bombings.Item(i)).Planet()).Number());
    return out;
}

// Sends whole ships of the group towards the candidate's need (in units of `perUnit` each unit of cargo fills);
// returns nothing, lowering the need and the dispatch.
void Step(CargoDispatch& d, PlanetEntry& entry, float& need, float perUnit) {
    if (d.ships == 0) return;
    if (need > d.quantity * perUnit) {
        d.group->Send(Need(entry.planet), 0);
        need -= d.quantity * perUnit;
        d.ships = 0;
        d.quantity = 0;
        return;
    }
    const float perShip = d.quantity / static_cast<float>(d.ships);
    const double n = std::trunc(static_cast<double>(need) / (static_cast<double>(perShip) * perUnit));
    if (!(n >= 1)) return;
    const auto sent = static_cast<int32_t>(std::min(n, static_cast<double>(d.ships)));
    d.group->Send(Need(entry.planet), sent);
    need -= static_cast<float>(sent) * perShip * perUnit;
    d.quantity = d.quantity * static_cast<float>(d.ships - sent) / static_cast<float>(d.ships);
    d.ships -= sent;
}

// Loaded colonist ships over one of the race's planets. The outposts that carry colonists to new planets have no
// shields (their shields technology reads 0), so shields are not asked for; a ship that already stands at a foreign
// planet waits there for the route that unloads it instead of being sent on.
const char* const kColonizers =
    "{Status}==\"InOrbit\" &&                    {Count}>0 &&                    {Load}==\"COL\" &&                    "
    "{DrivesTech}>0 &&                    {Quantity}>0 &&                    "
    "GetPlanet({#Destination},\"Owner\")=={Owner}";
// Colonists already on their way to, or waiting at, a planet the race does not hold.
const char* const kColonistsAbroad =
    "{Count}>0 && {Load}==\"COL\" && {Quantity}>0 && GetPlanet({#Destination},\"Owner\")!={Owner}";
const char* const kCapital =
    "{Status}==\"InOrbit\" &&                    {Count}>0 &&                    {Load}==\"CAP\" &&                    "
    "{DrivesTech}>0 &&                    {Quantity}>0";
const char* const kColonists =
    "{Status}==\"InOrbit\" &&                    {Count}>0 &&                    {Load}==\"COL\" &&                    "
    "{DrivesTech}>0 &&                    {Quantity}>0";

}  // namespace

void SendColonizers(IRace& race, const TargetTable& table) {
    auto list = race.SelectGroups(QString::fromLatin1(kColonizers));
    IGroupList& groups = Need(list);
    // Colonists land only on a planet nobody holds, and one planet needs one ship.
    std::set<int32_t> served;
    {
        auto abroad = race.SelectGroups(QString::fromLatin1(kColonistsAbroad));
        for (int i = 1; i <= Need(abroad).Count(); ++i)
            served.insert(Need(Need(abroad->Item(i)).Destination()).Number());
    }
    std::vector<PlanetEntry> candidates;
    for (const auto& [number, entry] : table)
        if (entry.range != 0 && !served.count(number) && Need(entry.planet).Vacant()) candidates.push_back(entry);
    std::sort(candidates.begin(), candidates.end());
    // Only unarmed ships of one cargo unit are sent.
    SendOneShipEach(groups, candidates, 0, [](IGroup& g) {
        IShipType& type = Need(g.ShipType());
        return type.Weapons() <= 1.0f && type.Arm() <= 1 && type.Cargo() == 1.0f;
    });
}

void DeliverCapital(IRaceSection& section, IRace& race, const TargetTable& table) {
    auto list = race.SelectGroups(QString::fromLatin1(kCapital));
    IGroupList& groups = Need(list);
    const std::set<int32_t> bombed = BombedPlanets(section);
    std::vector<PlanetEntry> candidates;
    for (const auto& [number, entry] : table)
        if (entry.range == 0 && entry.size >= 10 && entry.sparePopulation >= 10 && !bombed.count(number))
            candidates.push_back(entry);
    std::sort(candidates.begin(), candidates.end(), [](const PlanetEntry& a, const PlanetEntry& b) {
        return a.size * a.sparePopulation > b.size * b.sparePopulation;
    });
    for (int i = 1; i <= groups.Count(); ++i) {
        CargoDispatch d{groups.Item(i), 0, 0};
        d.ships = Need(d.group).Ships();
        d.quantity = d.group->Quantity();
        for (PlanetEntry& c : candidates) Step(d, c, c.sparePopulation, 1);
        if (d.ships > 0) d.group->Unload(0, 0);
    }
}

void DeliverColonists(IRaceSection& section, IRace& race, const TargetTable& table) {
    auto list = race.SelectGroups(QString::fromLatin1(kColonists));
    IGroupList& groups = Need(list);
    const std::set<int32_t> bombed = BombedPlanets(section);
    std::vector<PlanetEntry> candidates;
    for (const auto& [number, entry] : table)
        if (entry.range == 0 && entry.size >= 10 && entry.freeRoom >= entry.size * 0.125f && !bombed.count(number))
            candidates.push_back(entry);
    std::sort(candidates.begin(), candidates.end(),
              [](const PlanetEntry& a, const PlanetEntry& b) { return a.size * a.freeRoom > b.size * b.freeRoom; });
    for (int i = 1; i <= groups.Count(); ++i) {
        CargoDispatch d{groups.Item(i), 0, 0};
        d.ships = Need(d.group).Ships();
        d.quantity = d.group->Quantity();
        for (PlanetEntry& c : candidates) Step(d, c, c.freeRoom, 8);
    }
}

void PlanCargos(IRaceSection& section, IRace& race, int32_t turn, const TargetTable& table) {
    UnloadCargo(race);
    LoadCargo(section, race, turn);
    SendColonizers(race, table);
    DeliverCapital(section, race, table);
    DeliverColonists(section, race, table);
}

}  // namespace TELD
