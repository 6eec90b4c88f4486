#include "client/mapview/MapObject.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <type_traits>

#include "client/mapview/MapParallel.h"

namespace {
double OrderWidth(const S_MAPOBJECT& o) {
    const double w = o.shapeRect.width();
    return std::isnan(w) ? 0.0 : w;
}
}  // namespace

const S_MAPOBJECTEXTRA& CMapObjectExtra::None() {
    static const S_MAPOBJECTEXTRA none;
    return none;
}

bool MapObjectComesBefore(const S_MAPOBJECT& a, const S_MAPOBJECT& b) {
    if (a.kind != b.kind) return a.kind > b.kind;
    if (a.kind == MAPOBJ_PLANET && a.selected != b.selected) return a.selected < b.selected;
    return OrderWidth(a) > OrderWidth(b);
}

namespace {
// The drawing order as one number per record, smaller first: the kind from
// the highest down, then the selected byte from 0 up, then the width from the
// largest down (its float's bits turned so that they count up as the value
// does; both zeros as one, a width that is no number as 0). Two records rank
// alike exactly when MapObjectComesBefore holds neither way, so the sort below
// meets the same answers in the same order as it did over the three figures
// one by one, and gives the same order, ties included. None when a kind lies
// outside the bits it is given (no layout makes one).
bool PackRank(int32_t kind, uint8_t selected, double width, uint64_t& rank) {
    constexpr int32_t kKinds = 1 << 23;
    if (kind < 0 || kind >= kKinds) return false;
    const float w = float(width);
    uint32_t bits = w == 0 ? 0u : std::bit_cast<uint32_t>(w);
    bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    rank = (uint64_t(uint32_t(kKinds - 1 - kind)) << 40) | (uint64_t(selected) << 32) | uint64_t(~bits);
    return true;
}
}  // namespace

std::vector<uint32_t> DrawingOrder(const std::vector<S_MAPOBJECT>& objects,
                                   const std::function<uint8_t(const S_MAPOBJECT&)>& selectedOf) {
    // The records are large: the order is found on small keys, read out of
    // the records by several threads (each record lies in cache lines of its own).
    struct S_KEY {
        uint64_t rank;
        uint32_t index;
    };
    std::vector<S_KEY> keys(objects.size());
    std::atomic<bool> packed{true};
    ForEachBlock(objects.size(), 4096, MapHelperThreads(), [&](size_t begin, size_t end) {
        bool all = true;
        for (size_t i = begin; i < end; ++i) {
            const S_MAPOBJECT& o = objects[i];
            const uint8_t selected = o.kind != MAPOBJ_PLANET ? uint8_t(0) : selectedOf ? selectedOf(o) : o.selected;
            all = PackRank(o.kind, selected, OrderWidth(o), keys[i].rank) && all;
            keys[i].index = uint32_t(i);
        }
        if (!all) packed.store(false, std::memory_order_relaxed);
    });
    if (packed.load(std::memory_order_relaxed)) {
        std::sort(keys.begin(), keys.end(), [](const S_KEY& a, const S_KEY& b) { return a.rank < b.rank; });
    } else {
        // A kind past the packed bits: the records are compared themselves.
        std::sort(keys.begin(), keys.end(), [&](const S_KEY& a, const S_KEY& b) {
            const S_MAPOBJECT &x = objects[a.index], &y = objects[b.index];
            if (x.kind != y.kind) return x.kind > y.kind;
            auto selected = [&](const S_MAPOBJECT& o) {
                return o.kind != MAPOBJ_PLANET ? uint8_t(0) : selectedOf ? selectedOf(o) : o.selected;
            };
            const uint8_t sx = selected(x), sy = selected(y);
            if (sx != sy) return sx < sy;
            return OrderWidth(x) > OrderWidth(y);
        });
    }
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
