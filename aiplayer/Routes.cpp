/*
 * Replans the race's cargo routes from the cargo now under way. Arriving capital and colonists are
 * summed per destination planet, the selected old routes are removed, and the sums are then ranked
 * twice, by colonists and by capital, to pair own planets with destinations. Groups are read
 * first, so a missing object among them raises before a route is touched.
 */
#include <algorithm>
#include <map>

#include "aiplayer/Filters.h"
#include "aiplayer/Generators.h"

namespace TELD {

namespace {
struct DeliveryTotals {
    float colonists = 0;
    float capital = 0;
    std::shared_ptr<IPlanet> planet;
};
// A route from a planet to itself would only unload the cargo where it was loaded: when the entry at `at` is
// the source planet itself, the next entry takes its place and it waits for the next source.
void SkipItself(std::vector<DeliveryTotals>& totals, size_t at, int32_t source) {
    if (at + 1 < totals.size() && totals[at].planet->Number() == source) std::swap(totals[at], totals[at + 1]);
}

}  // namespace

void PlanRoutes(IRaceSection& section, IRace& race, uint32_t turn) {
    auto ownList = section.SelectPlanets(FormatFilter("{Owner}==\"%s\"", race.Name()));
    auto routeList = section.SelectRoutes(QString());
    auto cargoList = race.SelectGroups(QStringLiteral("({Load}==\"CAP\" || {Load}==\"COL\") && {Arrival}<=%1")
                                           .arg(static_cast<qulonglong>(static_cast<uint32_t>(turn + 1))));
    auto flyingList = race.SelectGroups(QStringLiteral("{DrivesTech}>0 && {Status}!=\"InOrbit\" && {Count}>0"));
    IPlanetList& own = Need(ownList);
    IRouteList& routes = Need(routeList);
    IGroupList& cargo = Need(cargoList);
    IGroupList& flying = Need(flyingList);

    std::map<int32_t, DeliveryTotals> byPlanet;
    for (int i = 1; i <= cargo.Count(); ++i) {
        IGroup& g = Need(cargo.Item(i));
        const int32_t number = Need(g.Destination()).Number();
        DeliveryTotals& t = byPlanet[number];
        const auto quantity = static_cast<float>(g.GetNumber(QStringLiteral("Quantity")));
        // The filter lets only CAP and COL through, so the other branch is COL.
        if (g.GetText(QStringLiteral("Load")) == QStringLiteral("CAP"))
            t.capital += quantity;
        else
            t.colonists += quantity;
        if (!t.planet) t.planet = g.Destination();
    }
    std::vector<DeliveryTotals> totals;
    for (const auto& [number, t] : byPlanet) totals.push_back(t);

    std::map<int32_t, std::shared_ptr<IPlanet>> escorts;
    for (int i = 1; i <= flying.Count(); ++i) {
        IGroup& g = Need(flying.Item(i));
        const int32_t number = Need(g.Destination()).Number();
        if (escorts.count(number)) continue;
        IShipType& type = Need(g.ShipType());
        // An arm of 3 or weapons of 5 rules this group out, but a later group bound for the same
        // planet may still enter it.
        if (type.Arm() >= 3 || type.Weapons() >= 5.0f) continue;
        auto planet = g.Destination();
        Need(planet);
        escorts[number] = planet;
    }

    for (int i = 1; i <= routes.Count(); ++i) Need(routes.Item(i)).Remove();

    std::sort(totals.begin(), totals.end(),
              [](const DeliveryTotals& a, const DeliveryTotals& b) { return a.colonists > b.colonists; });
    // Planet i is paired with rank i whether or not a route results: with sums of 30, 20 and 10
    // and two own planets that are not destinations themselves, the first gets 30 and the second
    // 20.
    for (int i = 1; i <= own.Count() && static_cast<size_t>(i - 1) < totals.size(); ++i) {
        IPlanet& planet = Need(own.Item(i));
        SkipItself(totals, static_cast<size_t>(i - 1), planet.Number());
        const DeliveryTotals& t = totals[static_cast<size_t>(i - 1)];
        // The last entry has no successor to swap with, so the planet itself can still turn up
        // here.
        if (t.colonists > 0 && t.planet->Number() != planet.Number()) planet.SetRoute(2, t.planet);
    }

    std::sort(totals.begin(), totals.end(),
              [](const DeliveryTotals& a, const DeliveryTotals& b) { return a.capital > b.capital; });
    // Unlike the index above, the cursor moves on only when a route is set, so a planet without an
    // entry in escorts uses up no destination.
    size_t cursor = 0;
    for (int i = 1; i <= own.Count() && cursor < totals.size(); ++i) {
        IPlanet& planet = Need(own.Item(i));
        if (!escorts.count(planet.Number())) continue;
        SkipItself(totals, cursor, planet.Number());
        if (totals[cursor].capital > 0 && totals[cursor].planet->Number() != planet.Number()) {
            planet.SetRoute(0, totals[cursor].planet);
            ++cursor;
        }
    }
}

}  // namespace TELD
