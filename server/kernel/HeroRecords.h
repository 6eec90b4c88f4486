#pragma once
// What the turn engine collects from heroes: which artefacts wait for their
// owner to regain them. (Where heroes are is collected in a ModifierContext.)
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "server/kernel/KernelRecords.h"

namespace VORLAX_KERNEL {

// In: the races whose artefacts are restored. Out: artefacts of other races that lost ships (race, group).
struct HeroRegeneration {
    std::set<int> races;
    std::vector<std::pair<int, int>> waiting;
};

}  // namespace VORLAX_KERNEL
