#include "client/turndata/report/RouteCandidates.h"

#include <algorithm>
#include <cmath>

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
