/*
 * Carries out the orders that move cargo between a group and a planet. Both resolve the group,
 * check the planet and the cargo, and settle the quantity from copies of the records; then they
 * write the group, or split off the ships concerned, then the planet, then the fleet's figures.
 * Some failures end the order before anything is written, while others only report a corrected
 * count or quantity and let it go on. Colonists unloaded on a planet not yet in state 2 settle it
 * for the race, which also brings the planets' nearest distances up to date.
 */
#include "client/turndata/orders/CargoOrders.h"

#include <QStringBuilder>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "client/foundation/Text.h"
#include "client/turndata/ShipFormulas.h"
#include "client/turndata/orders/GroupOrders.h"

namespace {

QString N(int64_t v) { return QString::number(v); }
QString Sp() { return QStringLiteral(" "); }

// The position is the cargo kind kept in a group's record; kind 3, which has no name here, means
// an empty hold.
const char* const kCargoNames[] = {"CAP", "MAT", "COL"};

// Record fields are packed: they are read and written by value, never bound to references.
float Stock(const S_PLANETSTATE& p, int kind) { return kind == 0 ? p.capital : kind == 1 ? p.materials : p.colonists; }
// A negative quantity takes from the stock, as Load does. The sum is made in double and rounded
// once.
void AddToStock(S_PLANETSTATE& p, int kind, double quantity) {
    if (kind == 0)
        p.capital = float(p.capital + quantity);
    else if (kind == 1)
        p.materials = float(p.materials + quantity);
    else
        p.colonists = float(p.colonists + quantity);
}

}  // namespace

void CCargoOrders::Load(const S_GROUPWORD& word, const std::u16string& cargoWord, int32_t count, double amount,
                        S_ORDEROUTCOME& out) {
    CGroupOrders::S_GROUPREF ref;
    if (!CGroupOrders::FindOwnGroup(m_Ctx, word, ref, out)) return;
    // A copy, because the load and fleet from before the order are still needed after the group
    // has been written.
    const S_GROUPTECHSTATE g = *m_Ctx.Newest<RK_GROUP>(ref.group);
    const S_PLANETSTATE* p = m_Ctx.Newest<RK_PLANET>(g.destination);
    if (!p || p->owner != ref.race) {
        out.Fail(OM_LOAD_NOT_OWN_PLANET, {WStringToCString(cargoWord)}, kNoWordAtFault);
        return;
    }
    const QString upper = WStringToCString(cargoWord).toUpper();
    int kind = -1;
    for (int i = 0; i < 3; ++i)
        if (upper == QLatin1String(kCargoNames[i])) kind = i;
    if (kind < 0) {
        out.Fail(OM_UNKNOWN_CARGO, {WStringToCString(cargoWord)}, 2);
        return;
    }
    // A hold carries one kind at a time: a group with MAT aboard can take more MAT but no COL.
    if (g.cargo != 3 && g.cargo != kind) {
        out.Fail(OM_OTHER_CARGO, {WStringToCString(cargoWord)}, 2);
        return;
    }
    S_PLANETSTATE planet = *p;
    const double stock = Stock(planet, kind);
    if (stock == 0) {
        out.Fail(OM_NO_STOCK, {WStringToCString(cargoWord)}, 2);
        return;
    }
    const S_SHIPTYPERECORD* t = m_Ctx.Newest<RK_SHIPTYPE>(g.shipType);
    const double perShip = t ? FORMULA::HoldCapacity(*t, g) : 0.0;
    // A count of 0, or one that reaches the group's ships, means the whole group and no split.
    const bool part = count > 0 && count < g.ships;
    const int32_t ships = part ? count : g.ships;
    const double capacity = ships * perShip;
    // An amount below 0.01 asks for a full hold. Four ships holding 30 each have a capacity of
    // 120, so 125 is cut to 120 and reported, yet the order goes on.
    if (amount < 0.01) {
        amount = capacity;
    } else if (amount >= capacity + 0.01) {
        amount = capacity;
        out.Fail(OM_ABOVE_CAPACITY, {WStringToCString(cargoWord)}, 4);
    }
    if (!part && count > g.ships) out.Fail(OM_COUNT_ABOVE_SHIPS, {N(ref.number)}, 3);
    double quantity = std::min(amount, stock);
    // What is already aboard takes up room: with 10 in each of four ships holding 30, only 120 -
    // 40 = 80 still fits.
    if (g.cargo != 3) quantity = std::min(quantity, capacity - ships * double(g.load));
    // Room can come out negative when the ships carry more than their capacity; without this the
    // load order would take cargo off them.
    quantity = std::max(0.0, quantity);
    // The stock loses the whole quantity, but the mass grows only by its weight: 80 at cargo
    // technology 2 adds 40.
    const double massGain = FORMULA::LoadMass(quantity, g.tech[3]);
    S_GROUPTECHSTATE loaded = g;
    loaded.cargo = kind;
    loaded.load = float(g.load + (ships > 0 ? quantity / ships : 0.0));
    loaded.speed = m_Ctx.ShipSpeed(loaded);
    const QString kindWord = QLatin1String(kCargoNames[kind]);
    // Compared in hundredths, so that a remainder from spreading the quantity over the ships does
    // not hide a full hold. The normalized order then leaves the quantity out.
    const bool full = RoundToHundredths(loaded.load) == RoundToHundredths(float(perShip));
    if (part) {
        // Taken once before the split, so that SplitOff and the group word in the normalized order
        // use the same highest number.
        const int32_t highest = m_Ctx.MaxGroupNumber(ref.chain);
        if (CGroupOrders::SplitOff(m_Ctx, ref, loaded, count, highest).IsNone()) {
            out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
            return;
        }
        out.normalized = QStringLiteral("L ") % m_Ctx.GroupWord(ref.group, ref.number, highest) % Sp() % kindWord %
                         Sp() % N(count) % (full ? QString() : Sp() + FormatFloat2(quantity));
    } else {
        // Only the three fields that loading changes are written; the rest of the record stays as
        // it is.
        m_Ctx.Change<RK_GROUP>(ref.group, [&](S_GROUPTECHSTATE& w) {
            w.cargo = loaded.cargo;
            w.load = loaded.load;
            w.speed = loaded.speed;
        });
        const QString groupWord = m_Ctx.GroupWord(ref.group, ref.number, m_Ctx.MaxGroupNumber(ref.chain));
        out.normalized = QStringLiteral("L ") % groupWord % Sp() % kindWord %
                         (full ? QString() : Sp() + N(g.ships) + Sp() + FormatFloat2(quantity));
    }
    // Reached by both branches, and only once the group is written: a failed split returns earlier
    // and leaves the stock untouched.
    m_Ctx.Change<RK_PLANET>(g.destination, [&](S_PLANETSTATE& w) {
        AddToStock(w, kind, -quantity);
        w.ownMass = float(w.ownMass + massGain);
    });
    m_Ctx.RecomputeFleet(g.fleet, ref.chain);
}

// Mirrors Load with the signs turned round, but may end on a planet the race does not own. An
// amount of 0 or less unloads everything aboard the ships concerned.
void CCargoOrders::Unload(const S_GROUPWORD& word, int32_t count, double amount, S_ORDEROUTCOME& out) {
    CGroupOrders::S_GROUPREF ref;
    if (!CGroupOrders::FindOwnGroup(m_Ctx, word, ref, out)) return;
    const S_GROUPTECHSTATE g = *m_Ctx.Newest<RK_GROUP>(ref.group);
    if (g.state == GS_INSPACE || g.state == GS_GONE || g.state == GS_TRANSFERRED) {
        out.Fail(OM_CANNOT_UNLOAD, {N(ref.number)}, 1);
        return;
    }
    // A launched group still unloads at the planet it starts from; the other states let through
    // use the destination.
    const S_STORAGELINK planet = g.state == GS_LAUNCHED ? g.origin : g.destination;
    const S_PLANETSTATE* p = m_Ctx.Newest<RK_PLANET>(planet);
    if (!p) {
        out.Fail(OM_PLANET_NOT_FOUND, {QString()}, kNoWordAtFault);
        return;
    }
    // State 2 is what settling gives a planet along with its owner. Colonists may join such a
    // planet only if it is the race's own; CAP and MAT are not held back.
    if (g.cargo == 2 && p->state == 2 && p->owner != ref.race) {
        out.Fail(OM_COLONISTS_MAY_NOT_LAND, {}, kNoWordAtFault);
        return;
    }
    // Stops the empty hold's kind 3 too. AddToStock would count any kind other than 0 and 1 as
    // colonists, so nothing else may get past here.
    if (g.cargo < 0 || g.cargo > 2) {
        out.Fail(OM_NOTHING_TO_UNLOAD, {}, kNoWordAtFault);
        return;
    }
    if (count > g.ships) out.Fail(OM_COUNT_ABOVE_SHIPS, {N(ref.number)}, 2);
    const bool part = count > 0 && count < g.ships;
    const int32_t ships = part ? count : g.ships;
    const double aboard = double(ships) * g.load;
    double quantity = amount > 0 ? std::min(amount, aboard) : aboard;
    // At least a hundredth per ship is unloaded, or all there is if less: ten ships asked for 0.05
    // unload 0.1.
    if (quantity > 0 && quantity < 0.01 * ships) {
        quantity = std::min(0.01 * ships, aboard);
        out.Fail(OM_BELOW_HUNDREDTH, {N(ref.number)}, 3);
    }
    S_GROUPTECHSTATE unloading = g;
    unloading.ships = ships;
    unloading.load = float(g.load - (ships > 0 ? quantity / ships : 0.0));
    // A load that rounds to 0.00 counts as empty, and kind 3 lets the ships take any cargo next.
    if (RoundToHundredths(unloading.load) == 0.0f) {
        unloading.load = 0;
        unloading.cargo = 3;
    }
    unloading.speed = m_Ctx.ShipSpeed(unloading);
    const int kind = g.cargo;
    // Decided before the planet is written, since the write itself sets state 2; the race's planet
    // count and the distances below depend on the answer.
    const bool settles = kind == 2 && p->state != 2;
    if (part) {
        const int32_t highest = m_Ctx.MaxGroupNumber(ref.chain);
        if (CGroupOrders::SplitOff(m_Ctx, ref, unloading, count, highest).IsNone()) {
            out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
            return;
        }
        out.normalized = QStringLiteral("U ") % m_Ctx.GroupWord(ref.group, ref.number, highest) % Sp() % N(count) %
                         (unloading.cargo == 3 ? QString() : Sp() + FormatFloat2(quantity));
    } else {
        m_Ctx.Change<RK_GROUP>(ref.group, [&](S_GROUPTECHSTATE& w) {
            w.load = unloading.load;
            w.cargo = unloading.cargo;
            w.speed = unloading.speed;
        });
        const QString groupWord = m_Ctx.GroupWord(ref.group, ref.number, m_Ctx.MaxGroupNumber(ref.chain));
        out.normalized = QStringLiteral("U ") % groupWord %
                         (unloading.cargo == 3 ? QString() : Sp() + N(g.ships) + Sp() + FormatFloat2(quantity));
    }
    const double massLoss = FORMULA::LoadMass(quantity, g.tech[3]);
    m_Ctx.Change<RK_PLANET>(planet, [&](S_PLANETSTATE& w) {
        AddToStock(w, kind, quantity);
        if (settles) {
            w.state = 2;
            w.owner = ref.race;
            w.production = 0;
        }
        w.ownMass = float(w.ownMass - massLoss);
    });
    if (settles) m_Ctx.Change<RK_RACE>(ref.race, [](S_RACESTATE& w) { ++w.planets; });
    m_Ctx.RecomputeFleet(g.fleet, ref.chain);
    // Follows the planet's write, so that growth starts from the new stock and owner.
    m_Ctx.GrowPlanet(planet, ref.race, true);
    // Settling is the only step here that gives a planet a new owner, so other unloads can skip
    // this walk.
    if (settles) RecomputeNearestDistances(ref.race);
}

// Sets every planet's distance to the nearest planet of the race: 0 for the race's own, the map
// size when it has none. Squared distances are kept in the session's figures where it offers them,
// so that a later call only has to compare against newly gained planets.
void CCargoOrders::RecomputeNearestDistances(const S_STORAGELINK& race) {
    m_Ctx.DropRaceAreas();
    CGameDBView& view = m_Ctx.View();
    std::vector<S_STORAGELINK> links;
    view.CollectLinks(m_Ctx.PlanetChain(), links);
    using S_NEARESTOWN = S_ORDERSESSION::S_NEARESTOWN;
    std::vector<S_NEARESTOWN::S_PLACE> places(links.size());
    size_t ownCount = 0;
    for (size_t i = 0; i < links.size(); ++i)
        if (const S_PLANETSTATE* p = view.Newest<RK_PLANET>(links[i])) {
            // A link without a record keeps its default place, so that places and links share
            // their indexes.
            places[i] = {p->x, p->y, true, p->state == 2 && p->owner == race};
            ownCount += places[i].own;
        }
    const float mapSize = m_Ctx.MapSize();
    const bool noWrap = m_Ctx.HasOption(GO_ORIGINPOSITIONS);
    // A run of settling unloads only ever adds planets to the race: the figures
    // of the last one need only the planets added since. Anything else (a
    // planet moved or lost, another race, another map) starts them afresh.
    S_NEARESTOWN local;
    S_NEARESTOWN* kept = m_Ctx.NearestOwn();
    S_NEARESTOWN& figures = kept ? *kept : local;
    // Compares bits, not values: a NaN matches itself, and any difference in the bits starts the
    // figures afresh.
    const auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    bool current = figures.race == race && figures.links == links && same(figures.mapSize, mapSize) &&
                   figures.noWrap == noWrap && figures.places.size() == places.size();
    for (size_t i = 0; current && i < places.size(); ++i) {
        const S_NEARESTOWN::S_PLACE& was = figures.places[i];
        const S_NEARESTOWN::S_PLACE& now = places[i];
        // A planet may have become the race's but not ceased to be, because a minimum cannot be
        // undone when one of its sources goes.
        current = was.present == now.present && same(was.x, now.x) && same(was.y, now.y) && (!was.own || now.own);
    }
    if (!current) {
        figures.race = race;
        figures.links = links;
        figures.mapSize = mapSize;
        figures.noWrap = noWrap;
        figures.places = places;
        // With the flags cleared and each best at infinity, the loop below takes all the race's
        // planets as newly added.
        for (S_NEARESTOWN::S_PLACE& place : figures.places) place.own = false;
        figures.best.assign(places.size(), std::numeric_limits<double>::infinity());
    }
    for (size_t k = 0; k < places.size(); ++k) {
        // Skips planets whose distances are already in the minimums.
        if (!places[k].own || figures.places[k].own) continue;
        const S_NEARESTOWN::S_PLACE& o = places[k];
        // A planet of the race needs no figure of its own (its distance is 0) as long as it stays the race's.
        for (size_t i = 0; i < places.size(); ++i)
            if (places[i].present && !places[i].own)
                figures.best[i] =
                    std::min(figures.best[i], double(m_Ctx.DistanceSquared(o.x, o.y, places[i].x, places[i].y)));
        figures.places[k].own = true;
    }
    for (size_t i = 0; i < links.size(); ++i) {
        const S_PLANETSTATE* p = view.Newest<RK_PLANET>(links[i]);
        if (!p) continue;
        float distance = 0;
        // The root is taken only here: squared distances of 25 and 9 leave a best of 9 and a
        // distance of 3. Without a planet of the race the best would still be infinite, hence the
        // map size.
        if (!places[i].own) distance = ownCount == 0 ? mapSize : float(std::sqrt(figures.best[i]));
        // Only planets whose distance changes get a newer copy.
        if (p->nearestDistance != distance)
            m_Ctx.Change<RK_PLANET>(links[i], [&](S_PLANETSTATE& w) { w.nearestDistance = distance; });
    }
}
