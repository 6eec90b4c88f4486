/*
 * Works out ship mass and speed, looks for a group at a planet, and measures and moves across a
 * map whose edges join when its size is positive.
 */
#include "client/turndata/report/ParserFormulas.h"

#include "client/turndata/GameDBView.h"

#include <cmath>

float CalcShipTypeMass(const S_SHIPTYPERECORD& type) {
    // An armament of 0 still counts half the weapons; armament 3 with weapons 2 adds 4.
    return float(double(type.drive) + (double(type.armament) + 1) * type.weapons * 0.5 + type.shields + type.cargo);
}

bool IsGroupAtPlanet(CGameDBView& view, const S_STORAGELINK& planet) {
    bool found = false;
    view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& raceLink, S_RACESTATE*) {
        const S_RACESTATE* race = view.Newest<RK_RACE>(raceLink);
        if (!race)
            return true;
        view.ForEach<RK_GROUP>(race->groups, [&](const S_STORAGELINK& link, S_GROUPTECHSTATE*) {
            const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(link);
            if (g && g->state != GS_LAUNCHED && g->state != GS_INSPACE && g->destination == planet)
                found = true;
            // False ends only this race's groups; the outer callback must return false too, to end
            // the races.
            return !found;
        });
        return !found;
    });
    return found;
}

float PendingShipSpeed(const S_SHIPTYPERECORD& type, const S_GROUPTECHSTATE& group) {
    // A tech of 0 or less would spoil the division, so the load then weighs nothing.
    const double load = group.tech[3] > 0 ? double(group.load) / group.tech[3] : 0.0;
    const double mass = load + CalcShipTypeMass(type);
    // Drive 10 at tech 1, empty mass 15 and load 10 at cargo tech 2 give 20 * 10 / 20 = 10.
    return mass > 0 ? float(20.0 * group.tech[0] * type.drive / mass) : 0.f;
}

namespace {
double Wrap(double d, float mapSize) {
    if (mapSize > 0) {
        // On a map of 100, 90 becomes -10; exactly 50 keeps its sign. One shift suffices for
        // coordinates on the map.
        if (d > mapSize / 2.0)
            d -= mapSize;
        else if (d < -mapSize / 2.0)
            d += mapSize;
    }
    return d;
}
}  // namespace

double PendingWrappedDistanceSquared(float x1, float y1, float x2, float y2, float mapSize) {
    const double dx = Wrap(double(x2) - x1, mapSize), dy = Wrap(double(y2) - y1, mapSize);
    return dx * dx + dy * dy;
}

void PendingMoveTowardsWrapped(float fromX, float fromY, float toX, float toY, float distance, float mapSize,
                               float& x, float& y) {
    const double dx = Wrap(double(toX) - fromX, mapSize), dy = Wrap(double(toY) - fromY, mapSize);
    const double length = std::sqrt(dx * dx + dy * dy);
    double px = fromX, py = fromY;
    // With both ends equal there is no direction, and dividing would give NaN. The distance isn't
    // capped, so a long step passes the target.
    if (length > 0) {
        px += dx * distance / length;
        py += dy * distance / length;
    }
    if (mapSize > 0) {
        // From 95 towards 5 on a map of 100, a step of 10 reaches 105, hence 5; fmod keeps the
        // sign, so negatives are lifted below.
        px = std::fmod(px, double(mapSize));
        py = std::fmod(py, double(mapSize));
        if (px < 0)
            px += mapSize;
        if (py < 0)
            py += mapSize;
    }
    x = float(px);
    y = float(py);
}
