#pragma once
// Geometry of the star map used by the reach and area queries: the factor by
// which planet pairs and planet zones slow or speed a move, and the shortest
// arc that covers positions on an axis that wraps. Pure functions, any thread.
#include <vector>

#include "client/turndata/readers/ReaderRecords.h"

// What a move is measured against: pair factors (either direction) and zones.
struct S_ZONESET {
    std::vector<S_PLANETPAIR> pairs;
    std::vector<S_PLANETLIST> zones;
};

// The pair's factor (1 without one) times the factor of every zone the move
// from start to end crosses (or, for a closed zone, lies wholly inside).
float CalcPathZoneFactor(const S_STORAGELINK& start, const S_ZONESET& zones, const S_MAPPOINT& startPoint,
                         const S_STORAGELINK& end, const S_MAPPOINT& endPoint);

// The shortest arc covering the ascending positions on a circle of that
// circumference: first and last, last above first (by up to one circumference)
// when the arc runs through the wrap. An empty list gives (0, 0).
void CalcCoveringArc(const std::vector<float>& positions, float circumference, float& first, float& last);
