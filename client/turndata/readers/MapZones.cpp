/*
 * Works out how planet pairs and zones change a straight move, and which stretch of a wrapping
 * axis covers a list of positions. CalcPathZoneFactor starts from the pair's factor and multiplies
 * in each zone that InsidePolygon or SegmentsIntersect finds the move to touch. CalcCoveringArc
 * stands apart and finds its arc as the complement of the widest gap.
 */
#include "client/turndata/readers/MapZones.h"

#include "client/foundation/Text.h"

namespace {

bool InsidePolygon(const std::vector<S_MAPPOINT>& poly, const S_MAPPOINT& p) {
    const size_t n = poly.size();
    int crossings = 0;
    for (size_t i = 0; i < n; ++i) {
        const S_MAPPOINT& a = poly[i];
        const S_MAPPOINT& b = poly[(i + 1) % n];
        if (a.y == b.y) continue;  // a horizontal edge has no crossing
        const bool between = (p.y >= a.y && p.y <= b.y) || (p.y >= b.y && p.y <= a.y);
        if (!between) continue;
        // The edge's x at the height of p; a horizontal edge would divide by zero here. From (0,0)
        // to (4,4) with p.y 2 it gives 2.
        const double cx = double(b.x) + (double(a.x) - b.x) * (double(p.y) - b.y) / (double(a.y) - b.y);
        if (cx < p.x) ++crossings;
    }
    return (crossings & 1) != 0;
}

// >0 left of the line a-b, <0 right, 0 on it.
double Side(const S_MAPPOINT& a, const S_MAPPOINT& b, const S_MAPPOINT& p) {
    return (double(b.x) - a.x) * (double(p.y) - a.y) - (double(b.y) - a.y) * (double(p.x) - a.x);
}

// A point on the line counts for neither side, so SegmentsIntersect takes a mere touch as an
// intersection.
bool StrictlySameSide(const S_MAPPOINT& a, const S_MAPPOINT& b, const S_MAPPOINT& p, const S_MAPPOINT& q) {
    const double s1 = Side(a, b, p), s2 = Side(a, b, q);
    return (s1 > 0 && s2 > 0) || (s1 < 0 && s2 < 0);
}

bool SegmentsIntersect(const S_MAPPOINT& a, const S_MAPPOINT& b, const S_MAPPOINT& c, const S_MAPPOINT& d) {
    return !StrictlySameSide(a, b, c, d) && !StrictlySameSide(c, d, a, b);
}

}  // namespace

float CalcPathZoneFactor(const S_STORAGELINK& start, const S_ZONESET& zones, const S_MAPPOINT& startPoint,
                         const S_STORAGELINK& end, const S_MAPPOINT& endPoint) {
    double factor = 1;
    for (const S_PLANETPAIR& pair : zones.pairs) {
        const S_STORAGELINK first = pair.first, second = pair.second;
        if ((first == start && second == end) || (first == end && second == start)) {
            factor = pair.value;
            break;
        }
    }
    for (const S_PLANETLIST& zone : zones.zones) {
        const std::vector<S_MAPPOINT>& pts = zone.points;
        if (pts.empty()) continue;
        const bool closed = zone.flag == 1;
        bool applies = closed && InsidePolygon(pts, startPoint) && InsidePolygon(pts, endPoint);
        // An open line has no edge from its last point back to its first; the empty check above
        // keeps size() - 1 from wrapping round.
        const size_t edges = closed ? pts.size() : pts.size() - 1;
        for (size_t i = 0; !applies && i < edges; ++i)
            applies = SegmentsIntersect(startPoint, endPoint, pts[i], pts[(i + 1) % pts.size()]);
        if (applies) factor *= zone.value;
    }
    return float(factor);
}

void CalcCoveringArc(const std::vector<float>& p, float c, float& first, float& last) {
    first = last = 0;
    if (p.empty()) return;
    double gapStart = p[0], gapEnd = p[0];
    for (size_t i = 0; i < p.size(); ++i) {
        const double from = p[i];
        const double to = i + 1 < p.size() ? double(p[i + 1]) : double(p[0]) + c;
        // The arc runs from the end of the widest gap to its start. For 10, 20, 90 on a
        // circumference of 100 the gap 20 to 90 wins: first is 90, last is 20 and is raised to 120
        // below.
        if (to - from > gapEnd - gapStart) {
            gapStart = from;
            gapEnd = to;
        }
    }
    double a = gapEnd, b = gapStart;
    if (c > 0 && a >= c) a -= c;
    if (c > 0 && b >= c) b -= c;
    first = float(a);
    last = float(b);
    if (RoundToHundredths(last) < RoundToHundredths(first)) last = float(double(last) + c);
}
