#pragma once
#include <cstdint>

namespace SCENARIO {
// The reset seed of the mask generator of masked binary files.
constexpr uint32_t kMaskedFileSeed = 0x5A454C4B;
}  // namespace SCENARIO
