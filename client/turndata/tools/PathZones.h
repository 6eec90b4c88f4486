#pragma once
// Path zone factors and covering arcs: the factor that scales a move between
// two points (a factor stored for the pair of planets at its ends, times the
// factor of every zone whose boundary the move crosses or, for a closed zone,
// that holds the whole move), and the shortest arc covering positions on a
// wrapping coordinate. Pure functions over values; any thread.
#include "client/turndata/GameDBRecords.h"

#include <set>
#include <utility>
#include <vector>

class CGameDBView;

// One planet pair of the star map with its factor.
struct S_ZONEPAIR {
    float firstX = 0, firstY = 0;
    S_STORAGELINK first;
    float secondX = 0, secondY = 0;
    S_STORAGELINK second;
    float value = 1;
};

struct S_ZONEPOINT {
    float x = 0, y = 0;
};

// A zone: the polygon of its points when closed, else the line through them in order.
struct S_ZONE {
    std::vector<S_ZONEPOINT> points;
    float value = 1;
    uint8_t closed = 0;
};

struct S_ZONESET {
    std::vector<S_ZONEPAIR> pairs;
    std::vector<S_ZONE> zones;
};

float CalcPathZoneFactor(const S_STORAGELINK& startLink, const S_ZONESET& zones, const S_ZONEPOINT& start,
                         const S_STORAGELINK& endLink, const S_ZONEPOINT& end);

// (first, last) of the shortest arc holding every position; last may exceed
// the circumference when the arc runs through the wrap. An empty set gives (0, 0).
std::pair<float, float> CalcCoveringArc(const std::set<float>& positions, float circumference);

// The planet pairs (kind 20) and planet lists (kinds 21 and 22) of a mapped
// view, each planet at its newest copy, in chain order.
void ReadZoneSet(const CGameDBView& view, S_ZONESET& zones);
