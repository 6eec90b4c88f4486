#pragma once
// The lower bounds the new-game dialog asks for: the fewest planets the random
// map layouts need for a number of races, and the smallest map that leaves
// them room. Pure functions of their arguments; any thread.
#include <cstdint>
#include <string_view>

namespace VORLAX_KERNEL {

// Option letters that matter: '6' hexagonal, '3' three planets, 'K' clustered.
int32_t GetMinimumPlanets(std::string_view options, int32_t races);
// 0 when there are too few planets for the races (or no races to lay out).
int32_t GetMinimumMapSize(std::string_view options, int32_t planets, int32_t races);

// The hexagonal layout's figures: columns C (even), rows and the step between
// neighbours; C is 0 for fewer than 7 races (no hexagonal layout then).
struct HexLayout {
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t step = 0;
};
HexLayout HexFigures(int32_t races);

}  // namespace VORLAX_KERNEL
