#pragma once
// The four cargo routes of a planet: the target planet number for cargo kind
// 0 CAP, 1 MAT, 2 COL, 3 EMP (empty ships); -1 = no route.
#include <cstdint>

namespace VORLAX_KERNEL {

class Route {
public:
    static constexpr int kKinds = 4;

    // -1 for a kind outside 0..3.
    int32_t GetRoute(int kind) const { return kind >= 0 && kind < kKinds ? routes[kind] : -1; }
    void SetRoute(int kind, int32_t planet) {
        if (kind >= 0 && kind < kKinds) routes[kind] = planet;
    }
    void ClearRoutes() {
        for (auto& r : routes) r = -1;
    }

    int32_t routes[kKinds] = {-1, -1, -1, -1};
};

}  // namespace VORLAX_KERNEL
