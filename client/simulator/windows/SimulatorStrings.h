#pragma once
// String ids of the simulator's windows (texts in loc/ZELK_eng.xml). Menu
// texts share the id of their command.
#include "client/foundation/StringTable.h"

namespace SIMTEXT {
// The groups table's editor titles and the split's prompt.
constexpr int kNewGroupTitle = 41656;
constexpr int kEditGroupsTitle = 41657;
constexpr int kSplitPrompt = 41658;
// The dialog of one design at several technology levels.
constexpr int kTechLevelsTitle = 41671;
constexpr int kTechLevelsFirst = 41672;
constexpr int kTechLevelsStep = 41673;
constexpr int kTechLevelsCount = 41674;
constexpr int kDrive = 40014;
constexpr int kWeapons = 40015;
constexpr int kShields = 40016;
constexpr int kCargo = 40017;
}  // namespace SIMTEXT
