#pragma once
// The order lines of the map's send gestures and what a drag shows on its way:
// groups or fleets dragged from a table onto a planet are sent there directly,
// one ship at a time over several planets, or through the send dialog. Pure
// functions over records copied out of the turn; any thread.
#include <QPointF>
#include <QString>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "client/turndata/DropRecords.h"
#include "client/turndata/readers/MapZones.h"

// One thing dragged: a group (fleet empty) or a fleet (group empty), drawn from x, y.
struct S_MAPDRAGITEM {
    DROP::S_DROPGROUP group;
    DROP::S_DROPFLEET fleet;
    float x = 0, y = 0;
    float size = 5.0f;
    bool IsFleet() const { return !fleet.name.empty(); }
};

// What a drag carries: its items, the turn's planet pairs and zones the speeds are
// measured against, and whether planets out of the race's reach take a drop.
struct S_MAPDRAGLIST {
    std::vector<S_MAPDRAGITEM> items;
    S_ZONESET travel;
    bool anyTarget = false;
};

// The speeds, distances and turns of the dragged items to one planet.
struct S_DRAGREACH {
    float slowest = 0, slowestPlain = 0;  // the smallest effective speed and its plain speed
    float fastest = 0, fastestPlain = 0;
    float nearest = 0, farthest = 0;         // distances
    int32_t fewestTurns = 0, mostTurns = 0;  // 0: some item cannot move
    bool valid = false;
};

namespace MAPORDERS {

// A group item at its planet (launched groups from the planet they left).
S_MAPDRAGITEM GroupItem(const DROP::S_DROPGROUP& group);
// A fleet item at the fleet's position.
S_MAPDRAGITEM FleetItem(const DROP::S_DROPFLEET& fleet);

// The speeds and distances of the items to the target (its link and position);
// plainDistance: the game measures without wrapping the map (option bit 0x4).
S_DRAGREACH MeasureReach(const S_MAPDRAGLIST& list, const S_STORAGELINK& target, float targetX, float targetY,
                         float mapSize, bool plainDistance);
// What the map draws of one dragged item while it is carried (client pixels):
// the line from the item to the pointer and, along it, one circle of the
// item's marker size for each turn of travel that still falls short of the
// pointer. A turn shorter on screen than the marker shows no circles.
struct S_DRAGPATH {
    QPointF from, to;
    double radius = 0;
    std::vector<QPointF> circles;
};
// The paths of the items towards the pointer: an item standing where an
// earlier one stands (within 0.01 both ways) adds none. toScreen turns a map
// point into a client point; scale is pixels per map unit.
std::vector<S_DRAGPATH> DragPaths(const std::vector<S_MAPDRAGITEM>& items, QPointF pointer,
                                  const std::function<QPointF(QPointF)>& toScreen, double scale);

// The status bar's text while the items hover over a planet: its name, the distances, the
// slowest and fastest speed and what the routes add to them, the turns the items need and
// the turns they arrive in counted from `turn` (the turn on show; 0xFFFF counts as 0),
// ended by the out-of-reach note when the planet is out of reach.
QString DragStatusText(const std::u16string& planet, const S_DRAGREACH& reach, int turn, bool outOfReach);

// Why a drop on the planet sends nothing: the server's reason, the planet and the
// race's reach (40 x its drive technology).
QString OutOfReachText(const std::u16string& planet, float reach);

// "S %d %s\n" for every group item: the whole group goes to the planet.
std::u16string DirectSendLines(const std::vector<S_MAPDRAGITEM>& items, const std::u16string& planet);
// "S %s %s\n" for every fleet item.
std::u16string FleetSendLines(const std::vector<S_MAPDRAGITEM>& items, const std::u16string& planet);
// "S %d %s 1\n": the planets in the order they were picked each get one ship of the
// current item; items without ships left are passed over; the walk stops at the end of
// either list. The items' ship counts fall by the ships sent.
std::u16string DistributeLines(std::vector<S_MAPDRAGITEM>& items, const std::vector<std::u16string>& planets);
// The ships the items hold together.
int32_t ShipCount(const std::vector<S_MAPDRAGITEM>& items);

// Two groups of one make: the same ship count and a ship type with equal blocks and armament.
bool IsSameGroup(const DROP::S_DROPGROUP& a, const DROP::S_DROPGROUP& b);
// Neither in a fleet nor in a state other than standing at a planet.
bool IsFleetBound(const DROP::S_DROPGROUP& group);
// Of the groups standing at the planet a direct send reached, those that match a dragged
// group and are free to move on: the next drop sends them further.
std::vector<S_MAPDRAGITEM> GroupsToSendOn(const std::list<DROP::S_DROPGROUP>& atTarget,
                                          const std::vector<S_MAPDRAGITEM>& dragged, const std::u16string& race);

}  // namespace MAPORDERS
