#include "client/turndata/report/RouteCandidates.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBView.h"

namespace {

constexpr uint32_t kRouteCandidatesComputed = 0x1;
constexpr size_t kMaxCandidates = 5;

float Distance(float x1, float y1, float x2, float y2, const S_MAPLINE& line) {
    if (line.noWrap) return float(std::hypot(double(x2) - x1, double(y2) - y1));
    return std::sqrt(WrappedDistanceSquared(x2 - x1, y2 - y1, line.size));
}

}  // namespace

bool CollectRouteInputs(CGameDB& db, std::vector<S_ROUTEPLANET>& planets, std::vector<S_ROUTEPOINT>& points) {
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return false;
    planets.clear();
    view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& link, S_PLANETSTATE*) {
        if (const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link)) planets.push_back({p->x, p->y, link});
        return true;
    });
    points.clear();
    view.ForEachOfKind<RK_UNIDENTIFIED>(kKeyReport, [&](const S_STORAGELINK& link, S_UNIDENTIFIEDRECORD* r) {
        points.push_back({r->x, r->y, link, {}});
        return true;
    });
    return true;
}

bool StoreRouteCandidates(CGameDB& db, std::vector<S_ROUTEPOINT>& points) {
    CGameDBView view(db, CGameDBView::AllAccess);
    if (!view) return false;
    const int32_t headerPage = view.EntryPage(view.FindDirEntry(kKeyReport, RK_HEADER));
    if (headerPage < 0 || !view.RecordAt<RK_HEADER>(S_STORAGELINK(headerPage, 0))) return false;
    for (S_ROUTEPOINT& point : points) {
        S_UNIDENTIFIEDRECORD* record = view.RecordAt<RK_UNIDENTIFIED>(point.link);
        if (!record) continue;
        std::stable_sort(point.candidates.begin(), point.candidates.end(),
                         [](const S_MAPLINE& a, const S_MAPLINE& b) { return a.distance < b.distance; });
        const size_t n = std::min(point.candidates.size(), kMaxCandidates);
        for (size_t j = 0; j < n; ++j) {
            const S_MAPLINE& line = point.candidates[j];
            S_ROUTECANDIDATE slot;
            slot.first = line.a.planet;
            slot.second = line.b.planet;
            slot.distanceFirst = Distance(point.x, point.y, line.a.x, line.a.y, line);
            slot.distanceSecond = Distance(point.x, point.y, line.b.x, line.b.y, line);
            record->candidate[j] = slot;
        }
        record->candidates = uint8_t(n);
    }
    if (S_GAMEDBHEADER* header = view.RecordAt<RK_HEADER>(S_STORAGELINK(headerPage, 0)))
        header->flags |= kRouteCandidatesComputed;
    return true;
}

// ---- the search for candidate lines --------------------------------------------------------

bool FindRouteCandidatesByPairs(const std::vector<S_ROUTEPLANET>& planets, std::vector<S_ROUTEPOINT>& points,
                                bool noWrap, float size, const RouteProgress& progress) {
    int64_t tested = 0;
    for (size_t i = 0; i < planets.size(); ++i) {
        for (size_t j = i + 1; j < planets.size(); ++j, ++tested) {
            if (progress && !progress(tested)) return false;
            S_MAPLINE line;
            MakeMapLine(S_MAPLINEEND(planets[i].x, planets[i].y, planets[i].link),
                        S_MAPLINEEND(planets[j].x, planets[j].y, planets[j].link), noWrap, size, line);
            for (S_ROUTEPOINT& point : points) {
                S_POINT p;
                p.x = point.x;
                p.y = point.y;
                if (IsPointOnMapLine(line, p)) point.candidates.push_back(line);
            }
        }
    }
    return true;
}

namespace {

// A planet as seen from one point: one of its positions a whole map away
// (or the planet itself on a map that does not wrap).
struct S_PLANETIMAGE {
    double turn = 0;  // direction from the point as a pseudo-angle, 0..4
    double r = 0;     // distance from the point
    double dx = 0, dy = 0;
    int32_t planet = 0;
};

// A measure of direction that grows with the angle (counter-clockwise from
// the x axis, 0 up to 4 for a full turn) and needs no trigonometry.
double PseudoAngle(double dx, double dy) {
    if (dx == 0 && dy == 0) return 0;
    if (dy >= 0) return dx >= 0 ? dy / (dx + dy) : 1 - dx / (dy - dx);
    return dx < 0 ? 2 - dy / (-dx - dy) : 3 + dx / (dx - dy);
}

bool OnMap(float v, float size) { return std::isfinite(v) && v >= 0 && v <= size; }

}  // namespace

bool FindRouteCandidates(const std::vector<S_ROUTEPLANET>& planets, std::vector<S_ROUTEPOINT>& points, bool noWrap,
                         float size, const RouteProgress& progress) {
    const int64_t n = int64_t(planets.size());
    const int64_t pairs = n * (n - 1) / 2;
    const bool wrap = !noWrap && std::isfinite(size) && size > 0;
    // A line that wraps is never longer than half the map's diagonal only while every
    // position is on the map; anything else is searched pair by pair.
    if (wrap) {
        for (const S_ROUTEPLANET& p : planets)
            if (!OnMap(p.x, size) || !OnMap(p.y, size))
                return FindRouteCandidatesByPairs(planets, points, noWrap, size, progress);
        for (const S_ROUTEPOINT& p : points)
            if (!OnMap(p.x, size) || !OnMap(p.y, size))
                return FindRouteCandidatesByPairs(planets, points, noWrap, size, progress);
    }
    if (progress && !progress(0)) return false;
    // The exact test works on float coefficients: the search looks a little further
    // (the margin grows with the coordinates), so it never misses a line the test accepts.
    double extent = wrap ? double(size) : 0.0;
    if (!wrap) {
        for (const S_ROUTEPLANET& p : planets)
            extent = std::max({extent, std::fabs(double(p.x)), std::fabs(double(p.y))});
        for (const S_ROUTEPOINT& p : points)
            extent = std::max({extent, std::fabs(double(p.x)), std::fabs(double(p.y))});
        if (!std::isfinite(extent)) extent = 0;
    }
    const double delta = 0.1 + 1e-3 + 4e-6 * extent;
    // A line within delta of the point has an end within nearRadius of it, or
    // its ends lie in nearly opposite directions from the point: with r the
    // nearer end's distance, the angle misses the opposite by at most asin(2 delta / r).
    const double nearRadius = 4 * delta;
    const double reach =
        wrap ? double(size) * std::numbers::sqrt2 / 2 + 2 * delta : std::numeric_limits<double>::infinity();
    const double reach2 = reach * reach;
    const double mapSize = wrap ? double(size) : 0.0;

    std::vector<S_PLANETIMAGE> images;
    std::vector<std::pair<int32_t, int32_t>> found;
    for (size_t k = 0; k < points.size(); ++k) {
        S_ROUTEPOINT& point = points[k];
        const double px = point.x, py = point.y;
        images.clear();
        found.clear();
        if (std::isfinite(px) && std::isfinite(py)) {
            for (int32_t i = 0; i < int32_t(n); ++i) {
                const S_ROUTEPLANET& planet = planets[size_t(i)];
                if (!std::isfinite(planet.x) || !std::isfinite(planet.y)) continue;
                const double dx0 = double(planet.x) - px, dy0 = double(planet.y) - py;
                // The positions a whole map to either side that can lie within reach.
                double xs[3], ys[3];
                int nx = 0, ny = 0;
                for (int shift = wrap ? -1 : 0; shift <= (wrap ? 1 : 0); ++shift) {
                    const double x = dx0 + shift * mapSize, y = dy0 + shift * mapSize;
                    if (std::fabs(x) <= reach) xs[nx++] = x;
                    if (std::fabs(y) <= reach) ys[ny++] = y;
                }
                for (int ix = 0; ix < nx; ++ix)
                    for (int iy = 0; iy < ny; ++iy) {
                        const double d2 = xs[ix] * xs[ix] + ys[iy] * ys[iy];
                        if (d2 > reach2) continue;
                        images.push_back({PseudoAngle(xs[ix], ys[iy]), std::sqrt(d2), xs[ix], ys[iy], i});
                    }
            }
        }
        std::sort(images.begin(), images.end(),
                  [](const S_PLANETIMAGE& a, const S_PLANETIMAGE& b) { return a.turn < b.turn; });
        auto addPair = [&found](int32_t a, int32_t b) {
            if (a != b) found.emplace_back(std::min(a, b), std::max(a, b));
        };
        auto scan = [&](const S_PLANETIMAGE& u, double from, double to) {
            auto it = std::lower_bound(images.begin(), images.end(), from,
                                       [](const S_PLANETIMAGE& e, double a) { return e.turn < a; });
            for (; it != images.end() && it->turn <= to; ++it)
                if (it->r >= u.r) addPair(u.planet, it->planet);
        };
        for (const S_PLANETIMAGE& u : images) {
            if (u.r <= nearRadius) {
                for (int32_t j = 0; j < int32_t(n); ++j) addPair(u.planet, j);
                continue;
            }
            // The directions within the angle w of the opposite of u: its bounds are the
            // opposite turned by -w and +w (a little more, for rounding).
            const double sw = std::min(1.0, 2 * delta / u.r * (1 + 1e-9) + 1e-12);
            const double cw = std::sqrt(std::max(0.0, 1 - sw * sw));
            const double ox = -u.dx / u.r, oy = -u.dy / u.r;
            const double from = PseudoAngle(ox * cw + oy * sw, oy * cw - ox * sw);
            const double to = PseudoAngle(ox * cw - oy * sw, oy * cw + ox * sw);
            if (from <= to) {
                scan(u, from, to);
            } else {
                scan(u, from, 4);
                scan(u, 0, to);
            }
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        S_POINT p;
        p.x = point.x;
        p.y = point.y;
        for (const auto& [i, j] : found) {
            const S_ROUTEPLANET& a = planets[size_t(i)];
            const S_ROUTEPLANET& b = planets[size_t(j)];
            S_MAPLINE line;
            MakeMapLine(S_MAPLINEEND(a.x, a.y, a.link), S_MAPLINEEND(b.x, b.y, b.link), noWrap, size, line);
            if (IsPointOnMapLine(line, p)) point.candidates.push_back(line);
        }
        if (progress && !progress(pairs * int64_t(k + 1) / int64_t(points.size()))) return false;
    }
    if (points.empty() && progress && !progress(pairs)) return false;
    return true;
}
