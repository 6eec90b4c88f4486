#include "client/turndata/report/PlanetDistances.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "client/turndata/GameFormulas.h"

double MapDistanceSquared(float x1, float y1, float x2, float y2, float mapSize, bool noWrap) {
    if (noWrap) {
        const double dx = double(x2) - x1, dy = double(y2) - y1;
        return dx * dx + dy * dy;
    }
    return WrappedDistanceSquared(x2 - x1, y2 - y1, mapSize);
}

CPointGrid::CPointGrid(const std::vector<S_MAPPOINT>& points, float mapSize, bool noWrap)
    : m_Points(points), m_MapSize(mapSize), m_NoWrap(noWrap) {
    if (points.empty() || (!noWrap && !(mapSize > 0 && std::isfinite(mapSize)))) return;
    double maxX = 0, maxY = 0, extent = noWrap ? 0.0 : double(mapSize);
    if (noWrap) {
        m_MinX = m_MinY = std::numeric_limits<double>::infinity();
        maxX = maxY = -std::numeric_limits<double>::infinity();
    } else {
        maxX = maxY = mapSize;
    }
    for (const S_MAPPOINT& p : points) {
        if (!OnGrid(p.x, p.y)) return;
        if (noWrap) {
            m_MinX = std::min(m_MinX, double(p.x));
            m_MinY = std::min(m_MinY, double(p.y));
            maxX = std::max(maxX, double(p.x));
            maxY = std::max(maxY, double(p.y));
        }
        extent = std::max({extent, std::fabs(double(p.x)), std::fabs(double(p.y))});
    }
    // About two points a cell; on a wrapping map the cells tile it exactly.
    const double width = std::max(maxX - m_MinX, maxY - m_MinY);
    const long long cells = std::max<long long>(1, std::llround(std::sqrt(double(points.size()) / 2)));
    m_Cell = width > 0 ? width / double(cells) : 1.0;
    m_Nx = noWrap ? std::min<long long>(cells, (long long)((maxX - m_MinX) / m_Cell) + 1) : cells;
    m_Ny = noWrap ? std::min<long long>(cells, (long long)((maxY - m_MinY) / m_Cell) + 1) : cells;
    // The rounding of the distance function and of the cell arithmetic.
    m_Margin = 1e-5 * (extent + 1);
    std::vector<size_t> cellOf(points.size());
    m_CellStart.assign(size_t(m_Nx * m_Ny) + 1, 0);
    for (size_t i = 0; i < points.size(); ++i) {
        cellOf[i] = size_t(CellY(points[i].y) * m_Nx + CellX(points[i].x));
        ++m_CellStart[cellOf[i] + 1];
    }
    for (size_t k = 1; k < m_CellStart.size(); ++k) m_CellStart[k] += m_CellStart[k - 1];
    m_Order.resize(points.size());
    std::vector<size_t> next(m_CellStart.begin(), m_CellStart.end() - 1);
    for (size_t i = 0; i < points.size(); ++i) m_Order[next[cellOf[i]]++] = i;
    m_Usable = true;
}

bool CPointGrid::OnGrid(float x, float y) const {
    return std::isfinite(x) && std::isfinite(y) && (m_NoWrap || (x >= 0 && x <= m_MapSize && y >= 0 && y <= m_MapSize));
}

long long CPointGrid::CellX(double x) const {
    return std::clamp<long long>((long long)std::floor((x - m_MinX) / m_Cell), 0, m_Nx - 1);
}

long long CPointGrid::CellY(double y) const {
    return std::clamp<long long>((long long)std::floor((y - m_MinY) / m_Cell), 0, m_Ny - 1);
}

double CPointGrid::Nearest(float x, float y, double start, bool positiveOnly, size_t skip) const {
    double best = start;
    bool found = true;
    Search(x, y, best, found, positiveOnly, skip);
    return best;
}

void CPointGrid::Search(float x, float y, double& best, bool& found, bool positiveOnly, size_t skip) const {
    auto consider = [&](size_t i) {
        if (i == skip) return;
        const double q = MapDistanceSquared(x, y, m_Points[i].x, m_Points[i].y, m_MapSize, m_NoWrap);
        if ((!positiveOnly || q > 0) && (!found || q < best)) {
            best = q;
            found = true;
        }
    };
    // The point's cell; off the points' box (a plain map) it lies outside the grid.
    const double fx = std::floor((double(x) - m_MinX) / m_Cell), fy = std::floor((double(y) - m_MinY) / m_Cell);
    if (!m_Usable || !OnGrid(x, y) || !(std::fabs(fx) < 1e12) || !(std::fabs(fy) < 1e12)) {
        for (size_t i = 0; i < m_Points.size(); ++i) consider(i);
        return;
    }
    const long long qx = (long long)fx, qy = (long long)fy;
    // Offsets that reach each cell once: on a wrapping map the shorter way round.
    const long long loX = m_NoWrap ? -qx : -((m_Nx - 1) / 2), hiX = m_NoWrap ? m_Nx - 1 - qx : m_Nx / 2;
    const long long loY = m_NoWrap ? -qy : -((m_Ny - 1) / 2), hiY = m_NoWrap ? m_Ny - 1 - qy : m_Ny / 2;
    const long long last = std::max({std::llabs(loX), std::llabs(hiX), std::llabs(loY), std::llabs(hiY)});
    const long long first = std::max({0LL, loX, -hiX, loY, -hiY});  // nearer rings hold no cell
    auto visit = [&](long long ox, long long oy) {
        long long cx = qx + ox, cy = qy + oy;
        if (!m_NoWrap) {
            cx = ((cx % m_Nx) + m_Nx) % m_Nx;
            cy = ((cy % m_Ny) + m_Ny) % m_Ny;
        }
        const size_t k = size_t(cy * m_Nx + cx);
        for (size_t n = m_CellStart[k]; n < m_CellStart[k + 1]; ++n) consider(m_Order[n]);
    };
    for (long long r = first; r <= last; ++r) {
        // Every point not seen yet lies r cells or more away along x or y, so
        // at least (r - 1) cell widths off the point.
        if (r >= 1 && found && std::isfinite(best) && double(r - 1) * m_Cell > std::sqrt(best) + m_Margin) break;
        // The ring's cells inside the offsets' bounds: its top and bottom rows, then its sides.
        const long long x0 = std::max(-r, loX), x1 = std::min(r, hiX);
        for (const long long oy : {-r, r}) {
            if (oy < loY || oy > hiY || (r == 0 && oy > 0)) continue;
            for (long long ox = x0; ox <= x1; ++ox) visit(ox, oy);
        }
        const long long y0 = std::max(-r + 1, loY), y1 = std::min(r - 1, hiY);
        for (const long long ox : {-r, r}) {
            if (r == 0 || ox < loX || ox > hiX) continue;
            for (long long oy = y0; oy <= y1; ++oy) visit(ox, oy);
        }
    }
}

double SmallestPairDistanceSquared(const std::vector<S_MAPPOINT>& points, float mapSize, bool noWrap) {
    const CPointGrid grid(points, mapSize, noWrap);
    double best = 0;
    bool found = false;
    // A point is never paired with itself (on a map of no size it would not lie at 0 from itself).
    for (size_t i = 0; i < points.size(); ++i) grid.Search(points[i].x, points[i].y, best, found, true, i);
    return found ? best : 0.0;
}
