/*
 * Measures what dragged groups and fleets would need to reach a planet, lays out the lines and
 * circles drawn meanwhile, and writes the "S" order lines of the drop. GroupItem and FleetItem
 * make the items the other functions take; IsFleet decides which half of an item is read.
 * MeasureReach fills the S_DRAGREACH that DragStatusText prints. Nothing is kept between calls,
 * and only DistributeLines changes the items it is given.
 */
#include "client/mapview/MapSendOrders.h"

#include <algorithm>
#include <cmath>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/mapview/MapAngles.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/orders/OrderOutcome.h"

namespace MAPORDERS {
namespace {

// The digits and the minus sign are ASCII, so widening them one by one gives valid UTF-16.
std::u16string Number(int32_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// A map size of 0 or less cannot be wrapped round, so the straight distance is used then too.
float Distance(float x1, float y1, float x2, float y2, float mapSize, bool plain) {
    const float dx = x2 - x1, dy = y2 - y1;
    if (plain || mapSize <= 0) return std::sqrt(dx * dx + dy * dy);
    return std::sqrt(WrappedDistanceSquared(dx, dy, mapSize));
}

// 0 stands for "cannot move". Otherwise the cast cuts off the fraction: distance 25 at speed 10
// gives 3.5, so 3 turns.
int32_t Turns(float distance, float speed) {
    if (speed <= 0) return 0;
    return int32_t(distance / speed + 1.0f);
}

}  // namespace

S_MAPDRAGITEM GroupItem(const DROP::S_DROPGROUP& group) {
    S_MAPDRAGITEM item;
    item.group = group;
    item.x = group.planet.x;
    item.y = group.planet.y;
    return item;
}

// The item counts as a fleet only through its name; a fleet with an empty name would be handled as
// a group.
S_MAPDRAGITEM FleetItem(const DROP::S_DROPFLEET& fleet) {
    S_MAPDRAGITEM item;
    item.fleet = fleet;
    item.x = fleet.fleet.x;
    item.y = fleet.fleet.y;
    return item;
}

S_DRAGREACH MeasureReach(const S_MAPDRAGLIST& list, const S_STORAGELINK& target, float targetX, float targetY,
                         float mapSize, bool plainDistance) {
    S_DRAGREACH r;
    const S_MAPPOINT end{targetX, targetY};
    for (const S_MAPDRAGITEM& item : list.items) {
        float plain = 0, factor = 1;
        if (item.IsFleet()) {
            plain = item.fleet.fleet.speedCurrent;
            factor = CalcPathZoneFactor(item.fleet.planetLink, list.travel, S_MAPPOINT{item.x, item.y}, target, end);
        } else {
            plain = CalcShipSpeed(item.group.shipType, item.group.group);
            factor = CalcPathZoneFactor(item.group.planetLink, list.travel, S_MAPPOINT{item.x, item.y}, target, end);
        }
        const float speed = factor * plain;
        const float d = Distance(item.x, item.y, targetX, targetY, mapSize, plainDistance);
        // The turn count both ways round the distance (a rounding step either side).
        const int32_t t1 = Turns(d + 0.005f, speed), t2 = Turns(std::max(0.0f, d - 0.005f), speed);
        // The first item sets every range, as the struct's zeros would win each minimum. An empty
        // list leaves valid false.
        if (!r.valid) {
            r.slowest = r.fastest = speed;
            r.slowestPlain = r.fastestPlain = plain;
            r.nearest = r.farthest = d;
            r.fewestTurns = std::min(t1, t2);
            r.mostTurns = std::max(t1, t2);
            r.valid = true;
            continue;
        }
        // The plain speed follows the item that holds the extreme and is no minimum of its own.
        // With plain 10 at factor 1.5 and plain 12 at factor 1, the slowest is 12 with plain 12,
        // so the status text shows a gain of 0.
        if (speed < r.slowest) {
            r.slowest = speed;
            r.slowestPlain = plain;
        }
        if (speed > r.fastest) {
            r.fastest = speed;
            r.fastestPlain = plain;
        }
        r.nearest = std::min(r.nearest, d);
        r.farthest = std::max(r.farthest, d);
        r.fewestTurns = std::min({r.fewestTurns, t1, t2});
        r.mostTurns = std::max({r.mostTurns, t1, t2});
    }
    return r;
}

std::vector<S_DRAGPATH> DragPaths(const std::vector<S_MAPDRAGITEM>& items, QPointF pointer,
                                  const std::function<QPointF(QPointF)>& toScreen, double scale) {
    std::vector<S_DRAGPATH> paths;
    std::vector<QPointF> seen;
    const QPointF to = toScreen(pointer);
    for (const S_MAPDRAGITEM& item : items) {
        const QPointF at(item.x, item.y);
        // Compared in map units with the places already kept, so of several items at one spot only
        // the first supplies the speed for the circles.
        const bool repeated = std::any_of(seen.begin(), seen.end(), [&at](const QPointF& s) {
            return std::fabs(s.x() - at.x()) < 0.01 && std::fabs(s.y() - at.y()) < 0.01;
        });
        if (repeated) continue;
        seen.push_back(at);
        S_DRAGPATH path;
        path.from = toScreen(at);
        path.to = to;
        path.radius = item.size / 2.0;
        // A fleet moves at the speed it has; a group at its ships' speed.
        const float speed =
            item.IsFleet() ? item.fleet.fleet.speedCurrent : CalcShipSpeed(item.group.shipType, item.group.group);
        const double step = double(speed) * scale;
        const QPointF d = path.to - path.from;
        const double length = std::hypot(d.x(), d.y());
        // The step is one turn's travel in pixels. Unless it is above 0 the loop below would not
        // advance, and without length there is no direction.
        if (step > 0 && step >= item.size && length > 0) {
            const int angle = AngleIndex(d.x(), d.y());
            const QPointF unit(g_CosTable[size_t(angle)], g_SinTable[size_t(angle)]);
            // With length 100 and step 30 the circles stand at 30, 60 and 90. The cap bounds the
            // work when the view is zoomed far in.
            for (double along = step; along <= length && path.circles.size() < 10000; along += step)
                path.circles.push_back(path.from + unit * along);
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

// Fleets are skipped here and groups in FleetSendLines, so a mixed list can go through both
// without a doubled order.
std::u16string DirectSendLines(const std::vector<S_MAPDRAGITEM>& items, const std::u16string& planet) {
    std::u16string text;
    for (const S_MAPDRAGITEM& item : items)
        if (!item.IsFleet()) text += u"S " + Number(item.group.group.number) + u" " + planet + u"\n";
    return text;
}

std::u16string FleetSendLines(const std::vector<S_MAPDRAGITEM>& items, const std::u16string& planet) {
    std::u16string text;
    for (const S_MAPDRAGITEM& item : items)
        if (item.IsFleet()) text += u"S " + item.fleet.name + u" " + planet + u"\n";
    return text;
}

// The index stays on a group until its ships run out. Group 7 with 2 ships and group 9 with 1,
// over planets A to D, give "S 7 A 1", "S 7 B 1" and "S 9 C 1"; D gets nothing. The counts fall in
// the caller's list, so a second call goes on with what is left.
std::u16string DistributeLines(std::vector<S_MAPDRAGITEM>& items, const std::vector<std::u16string>& planets) {
    std::u16string text;
    size_t i = 0;
    for (const std::u16string& planet : planets) {
        while (i < items.size() && (items[i].IsFleet() || items[i].group.group.ships <= 0)) ++i;
        if (i >= items.size()) break;
        S_MAPDRAGITEM& item = items[i];
        --item.group.group.ships;
        text += u"S " + Number(item.group.group.number) + u" " + planet + u" 1\n";
    }
    return text;
}

// Negative counts add nothing, which matches the groups DistributeLines passes over.
int32_t ShipCount(const std::vector<S_MAPDRAGITEM>& items) {
    int32_t n = 0;
    for (const S_MAPDRAGITEM& item : items)
        if (!item.IsFleet()) n += std::max(0, item.group.group.ships);
    return n;
}

// Blocks are compared exactly, and group numbers and type names play no part.
bool IsSameGroup(const DROP::S_DROPGROUP& a, const DROP::S_DROPGROUP& b) {
    const S_SHIPTYPERECORD &s = a.shipType, &t = b.shipType;
    return a.group.ships == b.group.ships && s.drive == t.drive && s.weapons == t.weapons && s.shields == t.shields &&
           s.cargo == t.cargo && s.armament == t.armament;
}

// True for a group that is in a fleet or not in orbit; GroupsToSendOn leaves such groups out.
bool IsFleetBound(const DROP::S_DROPGROUP& group) {
    return !group.fleetName.empty() || group.group.state != GS_INORBIT;
}

std::vector<S_MAPDRAGITEM> GroupsToSendOn(const std::list<DROP::S_DROPGROUP>& atTarget,
                                          const std::vector<S_MAPDRAGITEM>& dragged, const std::u16string& race) {
    std::vector<S_MAPDRAGITEM> out;
    for (const DROP::S_DROPGROUP& g : atTarget) {
        if (g.owner.raceName != race || IsFleetBound(g)) continue;
        const bool matches = std::any_of(dragged.begin(), dragged.end(), [&](const S_MAPDRAGITEM& item) {
            return !item.IsFleet() && IsSameGroup(item.group, g);
        });
        // The item is built from the record at the target, so its number and position are the ones
        // found there.
        if (matches) out.push_back(GroupItem(g));
    }
    return out;
}

QString DragStatusText(const std::u16string& planet, const S_DRAGREACH& r, int turn, bool outOfReach) {
    auto figure = [](float v) { return QString::number(double(v), 'f', 2); };
    if (turn == 0xFFFF) turn = 0;
    // Each later arg call fills the lowest place still open, so the order counts: on turn 12 with
    // 2 to 3 turns needed, they supply 2, 3, 14 and 15.
    QString text = LoadResString(STRID::MapDragStatus)
                       .arg(QString::fromStdU16String(planet), figure(r.nearest), figure(r.farthest), figure(r.slowest),
                            figure(r.slowest - r.slowestPlain), figure(r.fastest), figure(r.fastest - r.fastestPlain))
                       .arg(r.fewestTurns)
                       .arg(r.mostTurns)
                       .arg(turn + r.fewestTurns)
                       .arg(turn + r.mostTurns);
    if (outOfReach) text += LoadResString(STRID::MapOutOfReach);
    return text;
}

QString OutOfReachText(const std::u16string& planet, float reach) {
    return CStringTable::Format(OM_BEYOND_DRIVE_RANGE,
                                {QString::fromStdU16String(planet), QString::number(double(reach), 'f', 2)});
}

}  // namespace MAPORDERS
