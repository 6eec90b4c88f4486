#include "client/mapview/MapObject.h"

#include <algorithm>
#include <cmath>

namespace {
double OrderWidth(const S_MAPOBJECT& o) {
    const double w = o.shapeRect.width();
    return std::isnan(w) ? 0.0 : w;
}
}  // namespace

bool MapObjectComesBefore(const S_MAPOBJECT& a, const S_MAPOBJECT& b) {
    if (a.kind != b.kind) return a.kind > b.kind;
    if (a.kind == MAPOBJ_PLANET && a.selected != b.selected) return a.selected < b.selected;
    return OrderWidth(a) > OrderWidth(b);
}

void SortMapObjects(std::vector<S_MAPOBJECT>& objects) {
    std::sort(objects.begin(), objects.end(), MapObjectComesBefore);
}
