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

// The points in a tree of boxes, each halved across its wider side down to a
// few points. Points off the map, or at no number, leave the tree out: every
// search then compares every point. A search opens only the boxes that may
// hold a nearer point, so it stays short however the points are spread (a
// grid of cells is not, when the points crowd into a few of them).
class CPointGrid {
public:
    // The points are referred to, not copied: they must outlive the grid.
    CPointGrid(const std::vector<S_MAPPOINT>& points, float mapSize, bool noWrap);

    // min(start, the squared distance from (x, y) to every point), the
    // distance from the point itself given as MapDistanceSquared(x, y, point).
    // With positiveOnly, distances of 0 do not count; the point at index skip
    // (when given) does not count either.
    double Nearest(float x, float y, double start, bool positiveOnly = false, size_t skip = size_t(-1)) const;

    // The same as Nearest(x, y, start) from the distance to the point at
    // index hint on (a point near the one searched for before, say), which
    // cuts the search short; *at receives the index of the nearest point
    // (size_t(-1) when no point is nearer than start). A few points are
    // compared all, four at once, sooner than the tree is searched (where
    // the processor compares four at once).
    double NearestFrom(float x, float y, double start, size_t hint, size_t* at) const;
    // Whether NearestFrom gains by a hint (false when it compares every point).
    bool TakesHints() const { return m_ScanX.empty(); }
    // NearestFrom(x, y, start) of every point of the list, into out (in the
    // list's order). The list is gone through by cells of the map, each
    // cell's points compared (four at once) only with the points that may
    // be nearest to some place in the cell, where the processor compares
    // four at once and the points suit cells (on the map, at numbers);
    // else the points are searched one by one, by cells of the map, each
    // from the answer of the one before (neighbours mostly share it). The
    // answers are the same.
    void NearestOfEach(const std::vector<S_MAPPOINT>& queries, double start, std::vector<double>& out) const;

    // The search itself: a distance counts when it is the first that counts
    // (found false) or below best; best and found are brought up to date, and
    // *at (when given) to the index of the point that gave best.
    void Search(float x, float y, double& best, bool& found, bool positiveOnly, size_t skip,
                size_t* at = nullptr) const;

private:
    static constexpr size_t kLeafSize = 8;
    // Up to this many points NearestFrom compares every point: a search from
    // far off (most of a map lies far from a player's planets) opens most of
    // the boxes of a small tree anyway, one point at a time.
    static constexpr size_t kScanUpTo = 128;
    struct S_NODE {
        float minX = 0, maxX = 0, minY = 0, maxY = 0;  // the box of the points m_Order[begin .. end)
        size_t begin = 0, end = 0;
        size_t low = 0, high = 0;  // the halves; 0 for a box that is not halved
    };

    bool OnGrid(float x, float y) const;
    size_t Build(size_t begin, size_t end);
    // The smallest squared distance from (x, y) to the node's box.
    double GapSquared(const S_NODE& node, double x, double y) const;
    // NearestFrom by comparing every point; the same among the n points of
    // xs and ys (a multiple of four, indices *at into them).
    double Scan(float x, float y, double start, size_t* at) const;
    double Scan(const float* xs, const float* ys, size_t n, float x, float y, double start, size_t* at) const;
    // NearestOfEach by cells, for a grid that compares every point; false
    // (nothing done) when the points do not suit cells.
    bool NearestOfEachByCells(const std::vector<S_MAPPOINT>& queries, double start, std::vector<double>& out) const;

    const std::vector<S_MAPPOINT>& m_Points;
    float m_MapSize;
    bool m_NoWrap;
    bool m_Usable = false;
    double m_Margin = 0;
    std::vector<S_NODE> m_Nodes;
    std::vector<size_t> m_Order;
    // For Scan (empty when the points are searched in the tree): the
    // coordinates apart, filled up to whole groups of four with points at no
    // number, which are never nearer.
    std::vector<float> m_ScanX, m_ScanY;
};

// The smallest squared distance above 0 between two of the points (as
// MapDistanceSquared gives it for the pair in the order of the list); 0 when
// there is none.
double SmallestPairDistanceSquared(const std::vector<S_MAPPOINT>& points, float mapSize, bool noWrap);
