#include "client/turndata/report/PlanetDistances.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "client/turndata/report/RowWorkers.h"

namespace {

// MapDistanceSquared, compiled into the searches: they measure a distance
// for every point they compare, and a call into another unit for each (the
// wrapped distance is WrappedDistanceSquared's arithmetic, step by step, so
// the same double comes out) costs more than the distance itself.
inline double Squared(float x1, float y1, float x2, float y2, float mapSize, bool noWrap) {
    if (noWrap) {
        const double dx = double(x2) - x1, dy = double(y2) - y1;
        return dx * dx + dy * dy;
    }
    double a = std::fabs(double(x2 - x1)), b = std::fabs(double(y2 - y1));
    if (a > mapSize * 0.5) a -= mapSize;
    if (b > mapSize * 0.5) b -= mapSize;
    return float(a * a + b * b);
}

}  // namespace

double MapDistanceSquared(float x1, float y1, float x2, float y2, float mapSize, bool noWrap) {
    return Squared(x1, y1, x2, y2, mapSize, noWrap);
}

namespace {

// What comparing every point found: the smallest squared distance (not yet
// rounded to a float on a wrapping map) and the index of its point, -1 for none.
struct S_SCANNED {
    double raw = std::numeric_limits<double>::infinity();
    int64_t point = -1;
};

#if defined(__x86_64__) && defined(__GNUC__)
#define ZELK_SCAN_LANES 1
// Four points at a time in the processor's registers of four doubles, each
// lane's arithmetic that of one point (as Squared, before the rounding to a
// float, which the caller does once: rounding keeps the order of distances,
// two may become equal but none change places). A lane's index is kept as a
// double, exact far beyond any count of points, so that choosing it takes
// the same mask as choosing its distance. A point at no number is never
// nearer. n is a multiple of four.
__attribute__((target("avx2"))) S_SCANNED ScanLanes(const float* xs, const float* ys, size_t n, float x, float y,
                                                    float mapSize, bool noWrap) {
    using Floats = float __attribute__((vector_size(4 * sizeof(float))));
    using Doubles = double __attribute__((vector_size(4 * sizeof(double))));
    using Masks = int64_t __attribute__((vector_size(4 * sizeof(int64_t))));
    constexpr double kNone = std::numeric_limits<double>::infinity();
    Doubles smallest = {kNone, kNone, kNone, kNone};
    Doubles which = {-1, -1, -1, -1};
    Doubles index = {0, 1, 2, 3};
    const Doubles step = {4, 4, 4, 4};
    const Floats fx = {x, x, x, x}, fy = {y, y, y, y};
    const Doubles dx = {x, x, x, x}, dy = {y, y, y, y};
    const double s = mapSize, h = mapSize * 0.5;
    const Doubles size = {s, s, s, s}, half = {h, h, h, h};
    const int64_t m = std::numeric_limits<int64_t>::max();
    const Masks magnitude = {m, m, m, m};
    for (size_t i = 0; i < n; i += 4) {
        Floats px, py;
        std::memcpy(&px, xs + i, sizeof px);
        std::memcpy(&py, ys + i, sizeof py);
        Doubles q;
        if (noWrap) {
            const Doubles a = __builtin_convertvector(px, Doubles) - dx;
            const Doubles b = __builtin_convertvector(py, Doubles) - dy;
            q = a * a + b * b;
        } else {
            // The difference as a float, its size, shortened across the edge.
            Doubles a = Doubles(Masks(__builtin_convertvector(px - fx, Doubles)) & magnitude);
            Doubles b = Doubles(Masks(__builtin_convertvector(py - fy, Doubles)) & magnitude);
            a = a > half ? a - size : a;
            b = b > half ? b - size : b;
            q = a * a + b * b;
        }
        const Masks nearer = q < smallest;
        smallest = nearer ? q : smallest;
        which = nearer ? index : which;
        index += step;
    }
    S_SCANNED out;
    for (int lane = 0; lane < 4; ++lane)
        if (which[lane] >= 0 && (out.point < 0 || smallest[lane] < out.raw))
            out = {smallest[lane], int64_t(which[lane])};
    return out;
}

// The squared distances from (x, y) to the n points (a multiple of four)
// into out, the shortest way round a wrapping map (each coordinate on the
// map), four at once; answers the smallest (a place at no number gives no
// number, which is never the smallest).
__attribute__((target("avx2"))) double DistancesFrom(const float* xs, const float* ys, size_t n, double x, double y,
                                                     double mapSize, bool noWrap, double* out) {
    using Doubles = double __attribute__((vector_size(4 * sizeof(double))));
    using Floats = float __attribute__((vector_size(4 * sizeof(float))));
    using Masks = int64_t __attribute__((vector_size(4 * sizeof(int64_t))));
    constexpr double kNone = std::numeric_limits<double>::infinity();
    const int64_t m = std::numeric_limits<int64_t>::max();
    const Masks magnitude = {m, m, m, m};
    const Doubles dx = {x, x, x, x}, dy = {y, y, y, y}, size = {mapSize, mapSize, mapSize, mapSize};
    Doubles smallest = {kNone, kNone, kNone, kNone};
    for (size_t i = 0; i < n; i += 4) {
        Floats px, py;
        std::memcpy(&px, xs + i, sizeof px);
        std::memcpy(&py, ys + i, sizeof py);
        Doubles a = Doubles(Masks(__builtin_convertvector(px, Doubles) - dx) & magnitude);
        Doubles b = Doubles(Masks(__builtin_convertvector(py, Doubles) - dy) & magnitude);
        if (!noWrap) {
            const Doubles aRound = size - a, bRound = size - b;
            a = aRound < a ? aRound : a;
            b = bRound < b ? bRound : b;
        }
        const Doubles q = a * a + b * b;
        std::memcpy(out + i, &q, sizeof q);
        smallest = q < smallest ? q : smallest;
    }
    return std::min(std::min(smallest[0], smallest[1]), std::min(smallest[2], smallest[3]));
}

bool CanScanLanes() {
    static const bool can = __builtin_cpu_supports("avx2");
    return can;
}
#else
#define ZELK_SCAN_LANES 0
#endif

// The points apart by coordinate, filled up to whole groups of four with
// places at no number (which no comparison takes as nearest).
void PointsInLanes(const std::vector<S_MAPPOINT>& points, std::vector<float>& xs, std::vector<float>& ys) {
    const size_t lanes = (points.size() + 3) / 4 * 4;
    xs.assign(lanes, std::numeric_limits<float>::quiet_NaN());
    ys.assign(lanes, std::numeric_limits<float>::quiet_NaN());
    for (size_t i = 0; i < points.size(); ++i) {
        xs[i] = points[i].x;
        ys[i] = points[i].y;
    }
}

}  // namespace

CPointGrid::CPointGrid(const std::vector<S_MAPPOINT>& points, float mapSize, bool noWrap)
    : m_Points(points), m_MapSize(mapSize), m_NoWrap(noWrap) {
#if ZELK_SCAN_LANES
    if (!points.empty() && points.size() <= kScanUpTo && CanScanLanes()) {
        PointsInLanes(points, m_ScanX, m_ScanY);
    }
#endif
    if (points.empty() || (!noWrap && !(mapSize > 0 && std::isfinite(mapSize)))) return;
    double extent = noWrap ? 0.0 : double(mapSize);
    for (const S_MAPPOINT& p : points) {
        if (!OnGrid(p.x, p.y)) return;
        extent = std::max({extent, std::fabs(double(p.x)), std::fabs(double(p.y))});
    }
    // The rounding of the distance function.
    m_Margin = 1e-5 * (extent + 1);
    m_Order.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) m_Order[i] = i;
    m_Nodes.reserve(2 * points.size() / kLeafSize + 2);
    Build(0, points.size());
    m_Usable = true;
}

size_t CPointGrid::Build(size_t begin, size_t end) {
    const size_t index = m_Nodes.size();
    m_Nodes.emplace_back();
    S_NODE node;
    node.begin = begin;
    node.end = end;
    node.minX = node.maxX = m_Points[m_Order[begin]].x;
    node.minY = node.maxY = m_Points[m_Order[begin]].y;
    for (size_t k = begin; k < end; ++k) {
        const S_MAPPOINT& p = m_Points[m_Order[k]];
        node.minX = std::min(node.minX, p.x);
        node.maxX = std::max(node.maxX, p.x);
        node.minY = std::min(node.minY, p.y);
        node.maxY = std::max(node.maxY, p.y);
    }
    if (end - begin > kLeafSize) {
        // Halved across the wider side of the box.
        const bool alongX = double(node.maxX) - node.minX >= double(node.maxY) - node.minY;
        const size_t middle = begin + (end - begin) / 2;
        std::nth_element(m_Order.begin() + std::ptrdiff_t(begin), m_Order.begin() + std::ptrdiff_t(middle),
                         m_Order.begin() + std::ptrdiff_t(end), [&](size_t a, size_t b) {
                             const S_MAPPOINT &pa = m_Points[a], &pb = m_Points[b];
                             return alongX ? (pa.x != pb.x ? pa.x < pb.x : a < b)
                                           : (pa.y != pb.y ? pa.y < pb.y : a < b);
                         });
        node.low = Build(begin, middle);
        node.high = Build(middle, end);
    }
    m_Nodes[index] = node;
    return index;
}

bool CPointGrid::OnGrid(float x, float y) const {
    return std::isfinite(x) && std::isfinite(y) && (m_NoWrap || (x >= 0 && x <= m_MapSize && y >= 0 && y <= m_MapSize));
}

double CPointGrid::Nearest(float x, float y, double start, bool positiveOnly, size_t skip) const {
    double best = start;
    bool found = true;
    Search(x, y, best, found, positiveOnly, skip);
    return best;
}

// Asked twice for every box a search opens: compiled into the search.
inline double CPointGrid::GapSquared(const S_NODE& node, double x, double y) const {
    // How far the coordinate lies from the box's side, the shorter way round on a wrapping map.
    auto gap = [&](double v, double lo, double hi) {
        auto plain = [&](double w) { return w < lo ? lo - w : w > hi ? w - hi : 0.0; };
        double g = plain(v);
        if (!m_NoWrap) g = std::min(std::min(g, plain(v + m_MapSize)), plain(v - m_MapSize));
        return g;
    };
    const double gx = gap(x, node.minX, node.maxX), gy = gap(y, node.minY, node.maxY);
    return gx * gx + gy * gy;
}

double CPointGrid::Scan(float x, float y, double start, size_t* at) const {
    return Scan(m_ScanX.data(), m_ScanY.data(), m_ScanX.size(), x, y, start, at);
}

double CPointGrid::Scan(const float* xs, const float* ys, size_t n, float x, float y, double start, size_t* at) const {
    S_SCANNED found;
#if ZELK_SCAN_LANES
    found = ScanLanes(xs, ys, n, x, y, m_MapSize, m_NoWrap);
#endif
    const double q = m_NoWrap ? found.raw : double(float(found.raw));
    if (found.point >= 0 && q < start) {
        *at = size_t(found.point);
        return q;
    }
    *at = size_t(-1);
    return start;
}

void CPointGrid::NearestOfEach(const std::vector<S_MAPPOINT>& queries, double start, std::vector<double>& out) const {
    out.assign(queries.size(), start);
    if (NearestOfEachByCells(queries, start, out)) return;
    // The points are taken cell by cell of the map (a row of cells to the
    // right, the next to the left), each search starting from the point
    // nearest to the one before: neighbours mostly share it, so the search
    // has little left to open. A grid that compares every point takes no
    // hint: the list's order serves then.
    std::vector<std::pair<uint32_t, uint32_t>> byCell;  // (cell, index in the list)
    byCell.reserve(queries.size());
    for (size_t i = 0; i < queries.size(); ++i) {
        const S_MAPPOINT& q = queries[i];
        uint32_t cell = 0;
        if (TakesHints() && m_MapSize > 0 && std::isfinite(q.x) && std::isfinite(q.y)) {
            const auto coarse = [&](float v) { return uint32_t(std::clamp(double(v) / m_MapSize * 64, 0.0, 63.0)); };
            const uint32_t row = coarse(q.y), column = coarse(q.x);
            cell = row * 64 + (row % 2 ? 63 - column : column);
        }
        byCell.emplace_back(cell, uint32_t(i));
    }
    if (TakesHints())
        std::stable_sort(byCell.begin(), byCell.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t hint = size_t(-1);
    for (const auto& [cell, i] : byCell) {
        size_t at = size_t(-1);
        out[i] = NearestFrom(queries[i].x, queries[i].y, start, hint, &at);
        if (at != size_t(-1)) hint = at;
    }
}

bool CPointGrid::NearestOfEachByCells(const std::vector<S_MAPPOINT>& queries, double start,
                                      std::vector<double>& out) const {
    // Fewer are compared with every point as soon as cells are made.
    constexpr size_t kFewest = 64;
    const size_t n = queries.size();
    if (n < kFewest || m_Points.empty()) return false;
#if ZELK_SCAN_LANES
    if (!CanScanLanes()) return false;
#else
    return false;
#endif
    // The distance computed is the shortest way (round the map when it
    // wraps) to within the rounding of the coordinates when every point is
    // a number and, on a wrapping map, on the map; the cells need that.
    const double size = m_MapSize;
    auto suits = [&](float x, float y) {
        return m_NoWrap ? std::isfinite(x) && std::isfinite(y) : x >= 0 && x <= size && y >= 0 && y <= size;
    };
    if (!m_NoWrap && !(size > 0 && std::isfinite(size))) return false;
    double extent = m_NoWrap ? 0.0 : size;
    for (const S_MAPPOINT& p : m_Points) {
        if (!suits(p.x, p.y)) return false;
        extent = std::max({extent, std::fabs(double(p.x)), std::fabs(double(p.y))});
    }
    // The cells cover the map, or on a plain map the box the points searched for lie in.
    double minX = 0, minY = 0, width = size, height = size;
    if (m_NoWrap) {
        double maxX = -std::numeric_limits<double>::infinity(), maxY = maxX;
        minX = minY = std::numeric_limits<double>::infinity();
        for (const S_MAPPOINT& q : queries)
            if (suits(q.x, q.y)) {
                minX = std::min(minX, double(q.x));
                maxX = std::max(maxX, double(q.x));
                minY = std::min(minY, double(q.y));
                maxY = std::max(maxY, double(q.y));
            }
        if (!(minX <= maxX)) return false;
        width = maxX - minX > 0 ? maxX - minX : 1.0;
        height = maxY - minY > 0 ? maxY - minY : 1.0;
        extent = std::max({extent, std::fabs(minX), std::fabs(maxX), std::fabs(minY), std::fabs(maxY)});
    }
    // About thirty-two points a cell: few enough cells that finding each one's
    // candidates costs little, small enough that they are few.
    const size_t side = std::clamp<size_t>(size_t(std::sqrt(double(n) / 32)), 1, 64);
    const double cellWidth = width / double(side), cellHeight = height / double(side);
    auto place = [&](double v, double origin, double cell) {
        const double at = (v - origin) / cell;
        return at <= 0 ? size_t(0) : std::min(side - 1, size_t(at));
    };
    // The points searched for, by cell; the few that do not suit are compared with every point.
    std::vector<uint32_t> first(side * side + 1, 0);
    std::vector<uint32_t> cellOf(n);
    constexpr uint32_t kNoCell = std::numeric_limits<uint32_t>::max();
    for (size_t i = 0; i < n; ++i) {
        if (!suits(queries[i].x, queries[i].y)) {
            cellOf[i] = kNoCell;
            size_t at = 0;
            out[i] = NearestFrom(queries[i].x, queries[i].y, start, size_t(-1), &at);
            continue;
        }
        cellOf[i] = uint32_t(place(queries[i].y, minY, cellHeight) * side + place(queries[i].x, minX, cellWidth));
        ++first[cellOf[i] + 1];
    }
    for (size_t c = 1; c < first.size(); ++c) first[c] += first[c - 1];
    std::vector<uint32_t> byCell(first.back());
    {
        std::vector<uint32_t> next(first.begin(), first.end() - 1);
        for (size_t i = 0; i < n; ++i)
            if (cellOf[i] != kNoCell) byCell[next[cellOf[i]]++] = uint32_t(i);
    }
    // A point farther from a cell's middle than the nearest point is, by
    // twice the reach from the middle to the cell's corners, is farther
    // from every place in the cell than that point; the margin covers the
    // rounding of the distances and of the cells' bounds. The candidates
    // are compared four at once, as every point would be.
    const double margin = 2e-5 * (extent + 1);
    const double reach = std::sqrt(cellWidth * cellWidth + cellHeight * cellHeight) / 2;
    std::vector<float> ownX, ownY;
    if (m_ScanX.empty()) PointsInLanes(m_Points, ownX, ownY);
    const std::vector<float>& xs = m_ScanX.empty() ? ownX : m_ScanX;
    const std::vector<float>& ys = m_ScanX.empty() ? ownY : m_ScanY;
    const size_t count = xs.size();
    std::vector<double> fromMiddle(count);
    std::vector<float> candidateX, candidateY;
    candidateX.reserve(count);
    candidateY.reserve(count);
    for (size_t c = 0; c + 1 < first.size(); ++c) {
        if (first[c] == first[c + 1]) continue;
        const double middleX = minX + (double(c % side) + 0.5) * cellWidth;
        const double middleY = minY + (double(c / side) + 0.5) * cellHeight;
        const double nearest =
            DistancesFrom(xs.data(), ys.data(), count, middleX, middleY, size, m_NoWrap, fromMiddle.data());
        const double bound = std::sqrt(nearest) + 2 * reach + margin;
        const double boundSquared = bound * bound;
        candidateX.clear();
        candidateY.clear();
        for (size_t k = 0; k < count; ++k)
            if (fromMiddle[k] <= boundSquared) {
                candidateX.push_back(xs[k]);
                candidateY.push_back(ys[k]);
            }
        while (candidateX.size() % 4) {
            candidateX.push_back(std::numeric_limits<float>::quiet_NaN());
            candidateY.push_back(std::numeric_limits<float>::quiet_NaN());
        }
        for (uint32_t k = first[c]; k < first[c + 1]; ++k) {
            const S_MAPPOINT& q = queries[byCell[k]];
            size_t at = 0;
            out[byCell[k]] = Scan(candidateX.data(), candidateY.data(), candidateX.size(), q.x, q.y, start, &at);
        }
    }
    return true;
}

double CPointGrid::NearestFrom(float x, float y, double start, size_t hint, size_t* at) const {
    if (!m_ScanX.empty()) return Scan(x, y, start, at);
    double best = start;
    *at = size_t(-1);
    if (hint < m_Points.size()) {
        // The hint is one of the points: starting from it leaves the minimum as it is.
        const double q = Squared(x, y, m_Points[hint].x, m_Points[hint].y, m_MapSize, m_NoWrap);
        if (q < best) {
            best = q;
            *at = hint;
        }
    }
    bool found = true;
    Search(x, y, best, found, false, size_t(-1), at);
    return best;
}

void CPointGrid::Search(float x, float y, double& best, bool& found, bool positiveOnly, size_t skip, size_t* at) const {
    // How far a box may lie and still hold a nearer point: the best distance
    // so far and the rounding of the distance function, squared (worked out
    // when the best changes, not for every box).
    auto reachOf = [&] {
        if (!found || !std::isfinite(best)) return std::numeric_limits<double>::infinity();
        const double reach = std::sqrt(best) + m_Margin;
        return reach * reach;
    };
    double reachSquared = reachOf();
    auto consider = [&](size_t i) {
        if (i == skip) return;
        const double q = Squared(x, y, m_Points[i].x, m_Points[i].y, m_MapSize, m_NoWrap);
        if ((!positiveOnly || q > 0) && (!found || q < best)) {
            best = q;
            found = true;
            if (at) *at = i;
            reachSquared = reachOf();
        }
    };
    if (!m_Usable || !OnGrid(x, y)) {
        for (size_t i = 0; i < m_Points.size(); ++i) consider(i);
        return;
    }
    // Every point of a box farther than the best distance so far (and the
    // rounding of the distance function) is passed over with its box. Boxes
    // wait with the squared gap to them, worked out once.
    auto beyond = [&](double gapSquared) { return gapSquared > reachSquared; };
    // At the same gap (the point inside both boxes, say) the box whose middle is nearer goes first.
    auto middleSquared = [&](const S_NODE& node) {
        return GapSquared(
            S_NODE{float((double(node.minX) + node.maxX) / 2), float((double(node.minX) + node.maxX) / 2),
                   float((double(node.minY) + node.maxY) / 2), float((double(node.minY) + node.maxY) / 2)},
            x, y);
    };
    struct S_WAITING {
        size_t node;
        double gapSquared;
    };
    S_WAITING stack[128];
    size_t depth = 0;
    stack[depth++] = {0, 0.0};
    while (depth > 0) {
        const S_WAITING waiting = stack[--depth];
        if (beyond(waiting.gapSquared)) continue;
        const S_NODE& node = m_Nodes[waiting.node];
        if (node.low == 0) {
            for (size_t k = node.begin; k < node.end; ++k) consider(m_Order[k]);
            continue;
        }
        // The nearer half first, so that the farther one is mostly passed over.
        const S_NODE &low = m_Nodes[node.low], &high = m_Nodes[node.high];
        const double lowGap = GapSquared(low, x, y), highGap = GapSquared(high, x, y);
        const bool lowFirst = lowGap != highGap ? lowGap < highGap : middleSquared(low) <= middleSquared(high);
        if (lowFirst) {
            stack[depth++] = {node.high, highGap};
            stack[depth++] = {node.low, lowGap};
        } else {
            stack[depth++] = {node.low, lowGap};
            stack[depth++] = {node.high, highGap};
        }
    }
}

namespace {

// The smallest distance one thread found, if it found any.
struct S_BEST {
    double best = 0;
    bool found = false;
};

// The smallest of the threads' smallest distances: the one a single search finds.
S_BEST Smallest(const std::vector<S_BEST>& bests) {
    S_BEST smallest;
    for (const S_BEST& b : bests)
        if (b.found && (!smallest.found || b.best < smallest.best)) smallest = b;
    return smallest;
}

// The closest pair found by cells: the map (or, on a plain map, the box the
// points lie in) is cut into square cells that hold about two points each,
// and every point is compared with the points of its own cell and of the
// cells around it, each pair once. A pair nearer than a cell's side lies in
// one cell or in two that touch, so when the smallest distance found is
// nearer than that (with the rounding of the distance function) it is the
// smallest of all. False, with nothing found, when that does not hold, or
// when the points do not suit cells (too few, off the map, at no number, or
// crowded into a few cells): the tree of boxes answers then.
//
// When the closest pair found lies farther apart than a cell is wide (the
// planets spread evenly, no two much nearer than the rest), the points are
// gone through once more in cells as wide as that distance (given as
// cellsASide), which hold every nearer pair in one cell or two that touch.
bool SmallestPairByCells(const std::vector<S_MAPPOINT>& points, float mapSize, bool noWrap, double& result,
                         size_t cellsASide = 0) {
    constexpr size_t kFewest = 32;  // fewer are compared as soon by the tree
    const size_t n = points.size();
    if (n < kFewest) return false;
    double minX = 0, minY = 0, width = 0, extent = 0;
    if (noWrap) {
        double maxX = -std::numeric_limits<double>::infinity(), maxY = maxX;
        minX = minY = std::numeric_limits<double>::infinity();
        for (const S_MAPPOINT& p : points) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
            minX = std::min(minX, double(p.x));
            maxX = std::max(maxX, double(p.x));
            minY = std::min(minY, double(p.y));
            maxY = std::max(maxY, double(p.y));
            extent = std::max({extent, std::fabs(double(p.x)), std::fabs(double(p.y))});
        }
        width = std::max(maxX - minX, maxY - minY);
    } else {
        if (!(mapSize > 0 && std::isfinite(mapSize))) return false;
        for (const S_MAPPOINT& p : points)
            if (!(p.x >= 0 && p.x <= mapSize && p.y >= 0 && p.y <= mapSize)) return false;  // no NaN passes either
        width = mapSize;
        extent = mapSize;
    }
    if (!(width > 0) || !std::isfinite(width)) return false;
    // About two points a cell on a map the points fill; a wrapping map has at
    // least three cells a side, so that the cells around a cell are eight others.
    const size_t side = cellsASide ? cellsASide : std::clamp<size_t>(size_t(std::sqrt(double(n) / 2)), 3, 2048);
    const double cell = width / double(side);
    const double perCell = double(side) / width;
    // A plain map's box may be narrower along one axis: fewer rows of cells then.
    size_t columns = side, rows = side;
    if (noWrap) {
        auto count = [&](double lo, double hi) {
            return std::min(side, size_t(std::max(0.0, (hi - lo) * perCell)) + 1);
        };
        double maxX = minX, maxY = minY;
        for (const S_MAPPOINT& p : points) {
            maxX = std::max(maxX, double(p.x));
            maxY = std::max(maxY, double(p.y));
        }
        columns = count(minX, maxX);
        rows = count(minY, maxY);
    }
    auto place = [&](double v, double origin, size_t cells) {
        const double at = (v - origin) * perCell;
        return at <= 0 ? size_t(0) : std::min(cells - 1, size_t(at));
    };
    // The points sorted by cell, row by row.
    std::vector<uint32_t> first(columns * rows + 1, 0);
    std::vector<uint32_t> cellOf(n);
    for (size_t i = 0; i < n; ++i) {
        cellOf[i] = uint32_t(place(points[i].y, minY, rows) * columns + place(points[i].x, minX, columns));
        ++first[cellOf[i] + 1];
    }
    // Points crowded into a few cells would be compared with each other nearly all.
    uint64_t pairs = 0;
    for (size_t c = 1; c < first.size(); ++c) pairs += uint64_t(first[c]) * first[c];
    if (pairs > 16 * uint64_t(n)) return false;
    for (size_t c = 1; c < first.size(); ++c) first[c] += first[c - 1];
    std::vector<S_MAPPOINT> sorted(n);
    {
        std::vector<uint32_t> next(first.begin(), first.end() - 1);
        for (size_t i = 0; i < n; ++i) sorted[next[cellOf[i]]++] = points[i];
    }
    // Of the cells around, those after the cell (right, and the row above from
    // left to right) are compared with it: each pair of touching cells once.
    // The cells lie in rows, so the cell and the one to its right are one
    // run of points, as are the three above it, except where the map wraps:
    // the runs are found once per cell, not per point. (A pair met twice,
    // or a point met with itself, changes nothing: a distance of 0 does not
    // count.) The rows of cells of a large map are compared on several
    // threads, each keeping the smallest distance it found: the smallest of
    // those is the one of all.
    const int threads = RowThreadsFor(n);
    std::vector<S_BEST> bests(static_cast<size_t>(threads));
    ReadRowsInRuns(rows, threads, [&](size_t firstRow, size_t endRow, int worker) {
        // A thread may read several pieces; no distance is above infinity,
        // where none found leaves it.
        S_BEST& mine = bests[size_t(worker)];
        double best = mine.found ? mine.best : std::numeric_limits<double>::infinity();
        auto compare = [&](float x, float y, uint32_t from, uint32_t to) {
            for (uint32_t k = from; k < to; ++k) {
                const double q = Squared(x, y, sorted[k].x, sorted[k].y, mapSize, noWrap);
                if (q > 0 && q < best) best = q;
            }
        };
        struct S_RUN {
            uint32_t from, to;
        };
        auto cells = [&](size_t row, size_t fromColumn, size_t endColumn) {
            return S_RUN{first[row * columns + fromColumn], first[row * columns + endColumn]};
        };
        for (size_t r = firstRow; r < endRow; ++r)
            for (size_t c = 0; c < columns; ++c) {
                const size_t here = r * columns + c;
                if (first[here] == first[here + 1]) continue;
                // The rest of the cell, and the cell to the right when it follows in the row.
                const uint32_t restEnd = c + 1 < columns ? first[here + 2] : first[here + 1];
                S_RUN runs[3];
                size_t count = 0;
                if (c + 1 == columns && !noWrap) runs[count++] = cells(r, 0, 1);
                if (r + 1 < rows || !noWrap) {
                    const size_t above = (r + 1) % rows;
                    if (noWrap) {
                        runs[count++] = cells(above, c > 0 ? c - 1 : 0, std::min(c + 2, columns));
                    } else if (c > 0 && c + 1 < columns) {
                        runs[count++] = cells(above, c - 1, c + 2);
                    } else if (c == 0) {
                        runs[count++] = cells(above, 0, std::min<size_t>(2, columns));
                        runs[count++] = cells(above, columns - 1, columns);
                    } else {
                        runs[count++] = cells(above, c - 1, columns);
                        runs[count++] = cells(above, 0, 1);
                    }
                }
                for (uint32_t i = first[here]; i < first[here + 1]; ++i) {
                    const float x = sorted[i].x, y = sorted[i].y;
                    compare(x, y, i + 1, restEnd);
                    for (size_t k = 0; k < count; ++k) compare(x, y, runs[k].from, runs[k].to);
                }
            }
        if (best < std::numeric_limits<double>::infinity()) mine = {best, true};
    });
    const auto [best, found] = Smallest(bests);
    // The rounding of the distance function, as the tree allows for it, and of the cells' places.
    const double margin = 1e-5 * (extent + 1);
    if (!found) return false;
    if (!(std::sqrt(best) + margin < cell * (1 - 1e-6))) {
        if (cellsASide) return false;
        const size_t wider = size_t(width / ((std::sqrt(best) + margin) / (1 - 1e-6) * (1 + 1e-9)));
        if (wider < 3 || wider >= side) return false;
        return SmallestPairByCells(points, mapSize, noWrap, result, wider);
    }
    result = best;
    return true;
}

}  // namespace

double SmallestPairDistanceSquared(const std::vector<S_MAPPOINT>& points, float mapSize, bool noWrap) {
    if (double cells = 0; SmallestPairByCells(points, mapSize, noWrap, cells)) return cells;
    const CPointGrid grid(points, mapSize, noWrap);
    // Each point is searched apart from the others: the points of a large map
    // are searched on several threads, each keeping the smallest distance it
    // found, and the smallest of those is the one a single search finds.
    const int threads = RowThreadsFor(points.size());
    std::vector<S_BEST> bests(static_cast<size_t>(threads));
    ReadRowsInRuns(points.size(), threads, [&](size_t first, size_t end, int worker) {
        S_BEST& mine = bests[size_t(worker)];
        // A point is never paired with itself (on a map of no size it would not lie at 0 from itself).
        for (size_t i = first; i < end; ++i) grid.Search(points[i].x, points[i].y, mine.best, mine.found, true, i);
    });
    const S_BEST smallest = Smallest(bests);
    return smallest.found ? smallest.best : 0.0;
}
