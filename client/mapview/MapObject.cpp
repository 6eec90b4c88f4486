#include "client/mapview/MapObject.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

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

std::vector<uint32_t> DrawingOrder(const std::vector<S_MAPOBJECT>& objects,
                                   const std::function<uint8_t(const S_MAPOBJECT&)>& selectedOf) {
    // The records are large: the order is found on small keys.
    struct S_KEY {
        int32_t kind;
        uint8_t selected;
        double width;
        uint32_t index;
    };
    std::vector<S_KEY> keys(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        const S_MAPOBJECT& o = objects[i];
        const uint8_t selected = o.kind != MAPOBJ_PLANET ? uint8_t(0) : selectedOf ? selectedOf(o) : o.selected;
        keys[i] = S_KEY{o.kind, selected, OrderWidth(o), uint32_t(i)};
    }
    std::sort(keys.begin(), keys.end(), [](const S_KEY& a, const S_KEY& b) {
        if (a.kind != b.kind) return a.kind > b.kind;
        if (a.selected != b.selected) return a.selected < b.selected;
        return a.width > b.width;
    });
    std::vector<uint32_t> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].index;
    return order;
}

void SortMapObjects(std::vector<S_MAPOBJECT>& objects) {
    // Each record moves once, to the place the order gives it.
    const std::vector<uint32_t> order = DrawingOrder(objects);
    // Position i takes the record at order[i]: each cycle of that permutation
    // is walked with one record held aside, in place (no second vector to fault in).
    std::vector<uint8_t> placed(objects.size(), 0);
    for (size_t start = 0; start < order.size(); ++start) {
        if (placed[start] || order[start] == start) continue;
        S_MAPOBJECT held = std::move(objects[start]);
        size_t at = start;
        while (order[at] != start) {
            objects[at] = std::move(objects[order[at]]);
            placed[at] = 1;
            at = order[at];
        }
        objects[at] = std::move(held);
        placed[at] = 1;
    }
}

// The records live in vectors that grow while a build runs: they must move, not copy.
static_assert(std::is_nothrow_move_constructible_v<S_MAPOBJECT>);
