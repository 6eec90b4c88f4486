/*
 * Keeps a planet's ownership, production order, people and industry consistent, and carries them
 * to and from the binary record and the property texts. Ownership lives in two places, the
 * planet's owner and the owner race's ownedPlanets, so a change of one needs the other; Read and
 * Reset touch the planet alone and leave the set to others. The function objects at the end work
 * on one planet per call, and those that number planets count from 0, so they must meet the
 * planets in vector order.
 */
#include "server/kernel/Planet.h"

#include <cmath>
#include <cstdio>

#include "server/kernel/Game.h"
#include "server/kernel/KernelRandom.h"
#include "server/kernel/KernelTables.h"
#include "server/kernel/KernelText.h"

namespace VORLAX_KERNEL {

std::string PlanetNumberText(int n) { return "#" + std::to_string(n); }

Planet::Planet() : productionSubject(DriveName), previousProductionSubject(DriveName) {}

Race* Planet::GetOwnerRace() const {
    Game* g = GetParent();
    return g && owner >= 0 ? g->RaceAt(owner) : nullptr;
}

// -1 marks a cargo kind without a route. Routes left on an uninhabited planet do not count.
bool Planet::HasRoutes() const {
    if (owner < 0) return false;
    for (int32_t r : routes)
        if (r != -1) return true;
    return false;
}

std::string Planet::GetProductionName() const {
    return productionKind == ProduceResearch ? productionSubject + "_Research" : productionSubject;
}

std::string Planet::GetPreviousProductionName() const {
    return previousProductionKind == ProduceResearch ? previousProductionSubject + "_Research"
                                                     : previousProductionSubject;
}

std::string Planet::GetNumberTextFor(const Race& race) const {
    return PlanetNumberText(race.GetVisiblePlanetNumber(number));
}

// Works backwards from the race: looks through the planets it owns for one whose route of this
// cargo kind ends here. The range check protects the index into routes.
bool Planet::IsRouteTargetOf(int cargoKind, int race) const {
    const Game* g = GetParent();
    if (cargoKind < 0 || cargoKind >= kKinds || !g) return false;
    const Race* r = g->RaceAt(race);
    if (!r) return false;
    for (int32_t n : r->ownedPlanets)
        if (const Planet* p = g->PlanetAt(n))
            if (p->routes[cargoKind] == number) return true;
    return false;
}

bool Planet::IsMoveSubject() const { return productionSubject.compare(0, MovePrefix.size(), MovePrefix) == 0; }

// Compares ship type numbers, not texts, so under turbo production going from "Scout" to "+Scout"
// is no change. A planet that builds no ships yet always reports a change; without an owner race
// both sides are -1 and nothing counts as changed.
bool Planet::ChangesShipType(const std::string& newSubject) const {
    if (productionKind != ProduceShips) return true;
    const Game* g = GetParent();
    const Race* r = GetOwnerRace();
    auto index = [&](const std::string& subject) {
        std::string name = subject;
        if (g && g->IsTurboProduction() && !name.empty() && name[0] == '+') name.erase(0, 1);
        return r ? r->FindShipType(name) : -1;
    };
    return index(productionSubject) != index(newSubject);
}

// battleShipTypes is indexed by race number; a race fought here when its set of ship types is not
// empty.
std::set<int32_t> Planet::GetBattleRaces() const {
    std::set<int32_t> races;
    for (size_t i = 0; i < battleShipTypes.size(); ++i)
        if (!battleShipTypes[i].empty()) races.insert(static_cast<int32_t>(i));
    return races;
}

bool Planet::IsNumberOutOfRange() const {
    const Game* g = GetParent();
    return !g || number < 0 || number >= g->GetPlanetCount();
}

// A multimap keeps planets at equal distance side by side, where a map would drop the second.
void Planet::AddDistanceEntry(const PointT<double>& point, std::multimap<double, SLocation>& collector) const {
    const Game* g = GetParent();
    if (g) collector.emplace(g->GetDistance2(point, *this), SLocation(number, -1, -1));
}

void Planet::Normalize(double size) {
    if (!(size > 0) || !std::isfinite(size)) return;
    for (double* c : {&x, &y}) {
        // One step whatever the distance; a coordinate that is no number has no place and goes to 0.
        if (!std::isfinite(*c)) {
            *c = 0;
            continue;
        }
        *c = std::fmod(*c, size);
        // fmod keeps the sign of its first argument: with size 100, -130 gives -30 and becomes 70
        // here.
        if (*c < 0) *c += size;
        if (*c >= size) *c = 0;  // a tiny negative remainder rounds up to the size itself
    }
}

// Unpacks colonists (8 people each) and capital, then packs again what does not fit. With size
// 100, population 90 and 5 colonists: 130 people, so 100 stay and 30 / 8 = 3.75 colonists remain.
// Population must be settled before industry because it is the limit for industry. A second call
// changes nothing beyond rounding.
void Planet::Settle() {
    population += colonists * 8;
    colonists = 0;
    if (size < population) {
        colonists = (population - size) / 8;
        population = size;
    }
    industry += capital;
    capital = 0;
    if (population < industry) {
        capital = industry - population;
        industry = population;
    }
}

void Planet::MakeFullyDeveloped() {
    population = size;
    industry = size;
    // With population and industry both at size, GetProductionPower also comes to size, so L
    // matches it.
    L = size;
}

// Makes the planet uninhabited but keeps its size, resources, materials and name, and its capital
// unless asked. The owner race's ownedPlanets is not touched: remove the planet there first, while
// owner still names the race.
bool Planet::Reset(bool clearCapital) {
    owner = -1;
    // The qualified name is needed: inside the class, plain ProduceCapital means the method.
    productionKind = VORLAX_KERNEL::ProduceCapital;
    previousProductionKind = VORLAX_KERNEL::ProduceCapital;
    productionSubject = CapitalName;
    previousProductionSubject = CapitalName;
    ClearRoutes();
    shipProgress = 0;
    colonists = 0;
    population = 0;
    industry = 0;
    L = 0;
    if (clearCapital) capital = 0;
    return clearCapital;
}

// races[0] receives, the others lose. With {2, 0, 5} a planet of race 0 or 5 goes to race 2, and a
// planet of race 3 stays as it is. Nothing changes when the receiver does not exist.
void Planet::TransferFrom(const std::vector<int>& races) {
    if (owner == -1 || races.empty()) return;
    bool fromLoser = false;
    for (size_t i = 1; i < races.size(); ++i)
        if (races[i] == owner) fromLoser = true;
    Game* g = GetParent();
    Race* receiver = g ? g->RaceAt(races[0]) : nullptr;
    if (!fromLoser || !receiver) return;
    // Must come before Reset, which clears the owner that GetOwnerRace looks up.
    if (Race* old = GetOwnerRace()) old->RemoveOwnedPlanet(number);
    Reset(true);
    materials = 0;
    MakeFullyDeveloped();
    owner = races[0];
    receiver->ownedPlanets.insert(number);
}

// ---- game database record ----

void Planet::Write(GameDbWriter& out, const Game&) const {
    // The order of the fields is the record format, and Read takes them in the same order; change
    // both together. kind and visibleTo are not stored.
    WritePoint(out);
    for (int32_t r : routes) out.WriteInt32(r);
    out.WriteInt32(number);
    out.WriteInt32(owner);
    out.WriteString(name);
    for (double v : {size, population, industry, resources, capital, materials, colonists}) out.WriteDouble(v);
    out.WriteDouble(L);
    out.WriteDouble(shipProgress);
    out.WriteInt32(productionKind);
    out.WriteString(productionSubject);
    out.WriteInt32(previousProductionKind);
    out.WriteString(previousProductionSubject);
    out.WriteDouble(spentProduction);
    out.WriteInt32(battleInRound1);
    out.WriteInt32(battleInRound2);
    out.WriteCount(battleShipTypes.size());
    for (const auto& set : battleShipTypes) out.WriteIntSet(set);
    out.WriteCount(bombings.size());
    for (const PlanetBombing& b : bombings) {
        out.WriteInt32(b.attacker);
        out.WriteInt32(b.victim);
        for (double v : {b.population, b.industry, b.capital, b.colonists, b.power, b.materials}) out.WriteDouble(v);
        out.WriteString(b.productionSubject);
        out.WriteByte(b.wiped);
    }
}

void Planet::Read(GameDbReader& in, Game& game) {
    // The owner read below is not entered in any race's ownedPlanets here; PlanetAttacher does
    // that for a planet whose owner is set.
    SetParent(&game);
    ReadPoint(in);
    for (int32_t& r : routes) r = in.ReadInt32();
    number = in.ReadInt32();
    owner = in.ReadInt32();
    name = in.ReadString();
    for (double* v : {&size, &population, &industry, &resources, &capital, &materials, &colonists})
        *v = in.ReadDouble();
    L = in.ReadDouble();
    shipProgress = in.ReadDouble();
    productionKind = in.ReadInt32();
    productionSubject = in.ReadString();
    previousProductionKind = in.ReadInt32();
    previousProductionSubject = in.ReadString();
    spentProduction = in.ReadDouble();
    battleInRound1 = in.ReadInt32();
    battleInRound2 = in.ReadInt32();
    battleShipTypes.assign(in.ReadCount(4), {});
    for (auto& set : battleShipTypes) set = in.ReadIntSet();
    // 61 is the size of the smallest bombing: two 4-byte numbers, six 8-byte doubles and one byte
    // make 57, and an empty string adds 4. A new field in the record changes this number.
    bombings.assign(in.ReadCount(61), PlanetBombing());
    for (PlanetBombing& b : bombings) {
        b.attacker = in.ReadInt32();
        b.victim = in.ReadInt32();
        for (double* v : {&b.population, &b.industry, &b.capital, &b.colonists, &b.power, &b.materials})
            *v = in.ReadDouble();
        b.productionSubject = in.ReadString();
        b.wiped = in.ReadByte();
    }
}

// ---- property text map ----

void Planet::WriteProperties(std::map<std::string, std::string>& props) const {
    const Race* r = GetOwnerRace();
    props["num"] = IntToString(number);
    props["name"] = name;
    props["owner"] = r ? r->name : std::string();
    props["size"] = FormatG(size);
    props["pop"] = FormatG(population);
    props["ind"] = FormatG(industry);
    props["res"] = FormatG(resources);
    props["cap"] = FormatG(capital);
    props["mat"] = FormatG(materials);
    props["col"] = FormatG(colonists);
    props["L"] = FormatG(L);
    props["coord_x"] = FormatG(x);
    props["coord_y"] = FormatG(y);
}

// "num" is written but not read back, since the number is the planet's index. An empty name is
// ignored.
void Planet::ReadProperties(const std::map<std::string, std::string>& props) {
    auto find = [&](const char* key) -> const std::string* {
        auto it = props.find(key);
        return it == props.end() ? nullptr : &it->second;
    };
    if (auto v = find("name"); v && !v->empty()) name = *v;
    if (auto v = find("owner")) {
        Game* g = GetParent();
        int newOwner = g ? g->FindRaceId(*v) : -1;
        // The old race gives the planet up while owner still points to it; only then is the new
        // owner set and the planet entered there.
        if (owner >= 0 && owner != newOwner)
            if (Race* old = GetOwnerRace()) old->RemoveOwnedPlanet(number);
        owner = newOwner;
        if (Race* r = GetOwnerRace()) r->ownedPlanets.insert(number);
    }
    const std::pair<const char*, double*> numbers[] = {
        {"size", &size},     {"pop", &population}, {"ind", &industry}, {"res", &resources}, {"cap", &capital},
        {"mat", &materials}, {"col", &colonists},  {"L", &L},          {"coord_x", &x},     {"coord_y", &y}};
    for (const auto& [key, field] : numbers)
        if (auto v = find(key)) ParseFiniteInto(*v, *field);
}

// ---- function objects ----

void PlanetAttacher::operator()(Planet& planet) {
    planet.SetParent(&m_game);
    // The counter gives the number, so one attacher must run over the whole vector from its start.
    // Sets of owned planets are only added to, not cleared.
    planet.number = m_counter++;
    if (Race* r = m_game.RaceAt(planet.owner)) r->ownedPlanets.insert(planet.number);
}

void PlanetNamer::operator()(Planet& planet) {
    planet.number = m_counter++;
    planet.SetParent(&m_game);
    planet.x = RoundTo2(planet.x);
    planet.y = RoundTo2(planet.y);
    planet.size = RoundTo2(planet.size);
    planet.resources = RoundTo2(planet.resources);
    const char* format = planet.kind == 1 ? "HW-%04i-%04i" : planet.kind == 2 ? "DW-%04i-%04i" : "Planet-%04i-%04i";
    std::string name;
    do {
        int a = m_game.Random.Int(10000);
        int b = m_game.Random.Int(10000);
        char buf[64];
        // The second number drawn is printed first. Swapping them would give other names for the
        // same random sequence.
        std::snprintf(buf, sizeof buf, format, b, a);
        name = buf;
    } while (m_names.count(name));
    m_names.insert(name);
    planet.name = name;
    // Replaces the constructor's default, drive research, which an uninhabited planet cannot carry
    // out.
    if (planet.owner == -1) {
        planet.productionKind = VORLAX_KERNEL::ProduceCapital;
        planet.productionSubject = CapitalName;
    } else if (Race* r = m_game.RaceAt(planet.owner)) {
        r->ownedPlanets.insert(planet.number);
    }
}

// Uses the planet's number, owner and position as they are, so it has to run after these are
// final.
void HomeWorldSetter::operator()(Planet& planet) {
    if (planet.kind != 1 || planet.owner == -1) return;
    Race* r = m_game.RaceAt(planet.owner);
    if (!r) return;
    r->homePlanet = planet.number;
    r->x = planet.x;
    r->y = planet.y;
    r->origin = PointT<double>(planet.x, planet.y);
}

void ShipTypeRenamer::operator()(Planet& planet) {
    // The kind is tested too, because a research subject may have the same text as a ship type.
    if (planet.productionKind == ProduceShips && planet.productionSubject == m_old) planet.productionSubject = m_new;
    if (planet.previousProductionKind == ProduceShips && planet.previousProductionSubject == m_old)
        planet.previousProductionSubject = m_new;
}

// A planet counts once however many ships of the type fought there. The range check covers planets
// with no record for the race.
void ShipTypeCounter::operator()(const Planet& planet) {
    if (m_race >= 0 && m_race < static_cast<int>(planet.battleShipTypes.size()) &&
        planet.battleShipTypes[m_race].count(m_shipType))
        ++m_count;
}

void ShipTypeRenumberer::operator()(Planet& planet) {
    // erase tells whether the old number was there, so the new one is entered only in its place.
    // If the new number is already in the set the two merge, so it must be free by then.
    if (m_race >= 0 && m_race < static_cast<int>(planet.battleShipTypes.size()) &&
        planet.battleShipTypes[m_race].erase(m_old))
        planet.battleShipTypes[m_race].insert(m_new);
}

}  // namespace VORLAX_KERNEL
