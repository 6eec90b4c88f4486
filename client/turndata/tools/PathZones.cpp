/*
 * Scales a move between two points by stored factors and finds the shortest arc over positions on
 * a wrapping axis. ReadZoneSet copies planet pairs and zones out of a mapped view into plain
 * vectors, so the later calculation needs no view. CalcPathZoneFactor starts from the value of a
 * matching pair and multiplies in what ZoneFactor gives for each zone, which rests on the polygon
 * and segment tests. CalcCoveringArc shares nothing with the zones.
 */
#include "client/turndata/tools/PathZones.h"

#include "client/turndata/GameDBView.h"

#include <cmath>

namespace {

// Even-odd test: every edge that meets the horizontal line through p to the left of p flips the
// result, so an odd count means inside.
bool InsidePolygon(const std::vector<S_ZONEPOINT>& pts, const S_ZONEPOINT& p) {
    bool inside = false;
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
        const S_ZONEPOINT& a = pts[i];
        const S_ZONEPOINT& b = pts[(i + 1) % n];
        // A horizontal edge would divide by zero in the crossing below.
        if (a.y == b.y)
            continue;
        const float lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
        if (p.y < lo || p.y > hi)
            continue;
        // X where the edge reaches the height of p. For a (0,0), b (4,2) and p.y 1 it is 4 + (-4 *
        // -1) / -2 = 2.
        const double cross = double(b.x) + double(a.x - b.x) * double(p.y - b.y) / double(a.y - b.y);
        if (cross < double(p.x))
            inside = !inside;
    }
    return inside;
}

// Sign of the side of c relative to the line through a and b.
int Side(const S_ZONEPOINT& a, const S_ZONEPOINT& b, const S_ZONEPOINT& c) {
    const double v = double(b.x - a.x) * double(c.y - a.y) - double(b.y - a.y) * double(c.x - a.x);
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// A point on the line has side 0 and so never counts as strictly on a side.
bool StrictlySameSide(const S_ZONEPOINT& a, const S_ZONEPOINT& b, const S_ZONEPOINT& c, const S_ZONEPOINT& d) {
    const int sc = Side(a, b, c), sd = Side(a, b, d);
    return sc != 0 && sc == sd;
}

// The segments meet unless both ends of one lie strictly on the same side of the other's line; a
// mere touch therefore counts.
bool SegmentsIntersect(const S_ZONEPOINT& a, const S_ZONEPOINT& b, const S_ZONEPOINT& c, const S_ZONEPOINT& d) {
    return !StrictlySameSide(a, b, c, d) && !StrictlySameSide(c, d, a, b);
}

float ZoneFactor(const S_ZONE& zone, const S_ZONEPOINT& s, const S_ZONEPOINT& e) {
    const auto& pts = zone.points;
    if (pts.empty())
        return 1;
    // Tested before the edges because a move wholly inside may cross none of them.
    if (zone.closed && InsidePolygon(pts, s) && InsidePolygon(pts, e))
        return zone.value;
    // An open line of 4 points has 3 edges; a closed one has 4, the modulo joining last to first.
    // The empty case has already returned, so the subtraction cannot wrap.
    const size_t edges = zone.closed ? pts.size() : pts.size() - 1;
    for (size_t i = 0; i < edges; ++i)
        if (SegmentsIntersect(s, e, pts[i], pts[(i + 1) % pts.size()]))
            return zone.value;
    return 1;
}

double RoundHundredths(double v) { return std::round(v * 100.0) / 100.0; }

}  // namespace

float CalcPathZoneFactor(const S_STORAGELINK& startLink, const S_ZONESET& zones, const S_ZONEPOINT& start,
                         const S_STORAGELINK& endLink, const S_ZONEPOINT& end) {
    float factor = 1;
    // The pair matches in either direction and the first match wins; without one the factor stays
    // 1.
    for (const S_ZONEPAIR& pair : zones.pairs)
        if ((pair.first == startLink && pair.second == endLink) ||
            (pair.first == endLink && pair.second == startLink)) {
            factor = pair.value;
            break;
        }
    for (const S_ZONE& zone : zones.zones)
        factor *= ZoneFactor(zone, start, end);
    return factor;
}

// Finds the widest gap between neighbours and returns the rest of the circle, from the gap's end
// to its start. With 10, 20, 90 and c 100 the gaps are 10, 70 and 20, so the arc is (90, 120).
std::pair<float, float> CalcCoveringArc(const std::set<float>& positions, float c) {
    if (positions.empty())
        return {0.0f, 0.0f};
    const float p1 = *positions.begin();
    float gapStart = p1, gapEnd = p1;
    for (auto it = positions.begin(); it != positions.end(); ++it) {
        auto next = std::next(it);
        const float from = *it;
        // The last position's neighbour is the first one, a full turn on.
        const float to = next == positions.end() ? p1 + c : *next;
        if (to - from > gapEnd - gapStart) {
            gapStart = from;
            gapEnd = to;
        }
    }
    float first = gapEnd, last = gapStart;
    // When the widest gap spans the wrap, its end is p1 + c and must come back into range.
    if (first >= c)
        first -= c;
    if (last >= c)
        last -= c;
    // Compared in hundredths, so that rounding noise between equal ends does not add a whole turn.
    if (RoundHundredths(last) < RoundHundredths(first))
        last += c;
    return {first, last};
}

void ReadZoneSet(const CGameDBView& view, S_ZONESET& zones) {
    zones.pairs.clear();
    zones.zones.clear();
    view.ForEachOfKind<RK_HYPERCHANNEL>(kKeyReport, [&](const S_STORAGELINK&, S_HYPERCHANNELRECORD* r) {
        S_ZONEPAIR pair;
        pair.first = r->first;
        pair.second = r->second;
        pair.value = r->value;
        // Without a planet copy the coordinates stay 0, but the pair is still stored and can match
        // by link.
        if (const S_PLANETSTATE* p = view.Newest<RK_PLANET>(pair.first)) {
            pair.firstX = p->x;
            pair.firstY = p->y;
        }
        if (const S_PLANETSTATE* p = view.Newest<RK_PLANET>(pair.second)) {
            pair.secondX = p->x;
            pair.secondY = p->y;
        }
        zones.pairs.push_back(pair);
        return true;
    });
    view.ForEachOfKind<RK_FIELD>(kKeyReport, [&](const S_STORAGELINK&, S_FIELDRECORD* r) {
        S_ZONE zone;
        zone.value = r->value;
        zone.closed = r->flag;
        // Items run on from the first one through the slots of their page and
        // then the following pages of the item chain.
        S_STORAGELINK at = r->firstItem;
        const int32_t count = r->items;
        const S_RECORDKINDINFO* info = FindRecordKind(RK_FIELDITEM);
        // Ends at the stated count or at the end of the chain, whichever comes first.
        for (int32_t i = 0; i < count && !at.IsNone(); ++i) {
            const S_FIELDITEMRECORD* item = view.RecordAt<RK_FIELDITEM>(at);
            if (!item)
                break;
            // An item whose planet has no copy adds no point, and the walk goes on.
            if (const S_PLANETSTATE* p = view.Newest<RK_PLANET>(item->planet))
                zone.points.push_back(S_ZONEPOINT{p->x, p->y});
            if (at.slot + 1u < info->perPage && view.RecordAt<RK_FIELDITEM>(S_STORAGELINK(at.page, at.slot + 1))) {
                at.slot = uint16_t(at.slot + 1);
            } else {
                const S_PAGEHEADER* page = view.Page(at.page);
                at = page && page->next >= 0 ? S_STORAGELINK(page->next, 0) : S_STORAGELINK();
            }
        }
        zones.zones.push_back(std::move(zone));
        return true;
    });
}
