#pragma once
// Distances between planets for the post-import figures: the squared distance
// on the map (wrapping at its edges unless told not to), the nearest of a set
// of planets to a point and the closest pair of a set. The searches give
// exactly what comparing every planet gives, in time that grows with the
// number of planets, not with its square.
#include <cstddef>
#include <vector>

struct S_MAPPOINT {
    float x, y;
};

// The squared distance from (x1, y1) to (x2, y2): plain when noWrap, else the
// shortest way across the map's edges (rounded to float).
double MapDistanceSquared(float x1, float y1, float x2, float y2, float mapSize, bool noWrap);

// The points in square cells of about two points each. Points off the map, or
// at no number, leave the grid out: every search then compares every point.
class CPointGrid {
public:
    // The points are referred to, not copied: they must outlive the grid.
    CPointGrid(const std::vector<S_MAPPOINT>& points, float mapSize, bool noWrap);

    // min(start, the squared distance from (x, y) to every point), the
    // distance from the point itself given as MapDistanceSquared(x, y, point).
    // With positiveOnly, distances of 0 do not count; the point at index skip
    // (when given) does not count either.
    double Nearest(float x, float y, double start, bool positiveOnly = false, size_t skip = size_t(-1)) const;

    // The search itself: a distance counts when it is the first that counts
    // (found false) or below best; best and found are brought up to date.
    void Search(float x, float y, double& best, bool& found, bool positiveOnly, size_t skip) const;

private:
    bool OnGrid(float x, float y) const;
    long long CellX(double x) const;
    long long CellY(double y) const;

    const std::vector<S_MAPPOINT>& m_Points;
    float m_MapSize;
    bool m_NoWrap;
    bool m_Usable = false;
    double m_MinX = 0, m_MinY = 0, m_Cell = 1, m_Margin = 0;
    long long m_Nx = 1, m_Ny = 1;
    std::vector<size_t> m_CellStart;  // points of cell k: m_Order[m_CellStart[k] .. m_CellStart[k + 1])
    std::vector<size_t> m_Order;
};

// The smallest squared distance above 0 between two of the points (as
// MapDistanceSquared gives it for the pair in the order of the list); 0 when
// there is none.
double SmallestPairDistanceSquared(const std::vector<S_MAPPOINT>& points, float mapSize, bool noWrap);
