#pragma once
// String ids of the simulator's windows (texts in loc/ZELK_eng.xml). Menu
// texts share the id of their command.
#include "client/foundation/StringTable.h"

namespace SIMTEXT {
// The groups table's editor titles and the split's prompt.
constexpr int kNewGroupTitle = 41656;
constexpr int kEditGroupsTitle = 41657;
constexpr int kSplitPrompt = 41658;
}  // namespace SIMTEXT
