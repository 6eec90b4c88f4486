/*
 * Walks a game's races, planets and groups to prepare or total up figures: it clears battle
 * records, gathers bombing, reactivates designs, orders groups by destination, counts votes and
 * finds the lowest defence. Some objects keep a running state between calls, so they depend on the
 * order or on the set of elements they are given. The draw of universe events reads last turn's
 * disaster before resetting it, then ranks the races by industry.
 */
#include "server/kernel/KernelFunctors.h"

#include <algorithm>

#include "server/kernel/KernelTables.h"

namespace VORLAX_KERNEL {

bool PlanetBattleReset::operator()(Planet& planet) const {
    planet.battleShipTypes.assign(m_count > 0 ? m_count : 0, {});
    planet.bombings.clear();
    return true;
}

void LiveRaceGroupStep::operator()(const Race& race) const {
    if (race.isOut) return;
    for (const Group& g : race.groups) g.AddBombing(m_table);
}

void ShipTypeUnmark::operator()(const Group& group) const {
    if (group.ships < 1) return;
    if (ShipType* t = m_race.GetShipType(group.shipType); t && t->IsRetired()) t->deleted = 0;
}

GroupsByDestination::GroupsByDestination(std::vector<Group>& groups, int32_t planetCount) {
    const auto live = [](const Group& g) { return g.ships > 0; };
    const auto onMap = [planetCount](const Group& g) { return g.destination >= 0 && g.destination < planetCount; };
    size_t count = 0;
    bool allOnMap = true;
    for (const Group& g : groups)
        if (live(g)) {
            ++count;
            allOnMap = allOnMap && onMap(g);
        }
    m_sorted.resize(count);
    if (count == 0) return;
    if (!allOnMap) {
        size_t k = 0;
        for (Group& g : groups)
            if (live(g)) m_sorted[k++] = &g;
        std::stable_sort(m_sorted.begin(), m_sorted.end(),
                         [](const Group* a, const Group* b) { return a->destination < b->destination; });
        return;
    }
    // Where each destination's run starts, then the groups dealt out in order.
    std::vector<uint32_t> start(static_cast<size_t>(planetCount) + 1, 0);
    for (const Group& g : groups)
        if (live(g)) ++start[static_cast<size_t>(g.destination) + 1];
    for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    for (Group& g : groups)
        if (live(g)) m_sorted[start[static_cast<size_t>(g.destination)]++] = &g;
}

void VoteCounter::operator()(const Race& race) {
    const Race* receiver = m_game.RaceAt(m_receiver);
    // The index advances before any return and must match the race's number, so races have to be
    // visited from the first, in order.
    const int index = m_index++;
    if (!receiver || index >= static_cast<int>(receiver->previousRelations.size())) return;
    if (receiver->previousRelations[index] != 0 && race.voteFor == m_receiver) m_sum += race.totalPopulation / 1000.0;
}

void MinDefenceFinder::operator()(const Group& group) {
    if (group.state == Upgrade || group.owner != m_race) return;
    const double defence = group.GetDefence();
    // The first eligible group replaces the starting minimum even when its defence is higher.
    if (m_first || defence <= m_minimum) m_minimum = defence;
    m_first = false;
}

bool PlanetSizeLess::operator()(int32_t a, int32_t b) const { return m_race.IsPlanetSmaller(a, b); }

std::string RoleLetter(uint8_t kind) { return kind == 6 ? "S" : kind == 7 ? "R" : ""; }

void DrawUniverseEvents(Game& game) {
    const int previousDisaster = game.UnfavourableEvent;
    game.UnfavourableEvent = kNoDisaster;
    game.FavourableEvent = kNoArtefact;
    if (!game.IsUnstableUniverse() || game.Turn <= 4) return;
    // A turn after the time deformation gets no events.
    if (game.Random.Int(3) != 1 || previousDisaster == kTimeDeformation) return;
    game.UnfavourableEvent = game.Random.Int(14);
    game.FavourableEvent = game.Random.Int(6);
    if (game.UnfavourableEvent == kTimeDeformation) game.FavourableEvent = kNoArtefact;
    std::multimap<double, Race*> byIndustry;
    RaceByIndustry collect(byIndustry);
    for (Race& r : game.Races) collect(r);
    LuckAlternator alternate;
    // Races of equal industry keep their order in the game, and the lowest starts as not favoured.
    for (auto& [industry, race] : byIndustry) alternate(*race);
}

}  // namespace VORLAX_KERNEL
