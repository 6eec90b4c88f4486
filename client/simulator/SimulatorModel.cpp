/*
 * Names and numbers sides and fills them with groups copied from drops or from a battle. Both
 * filling functions go through AppendGroup, which draws ids from the caller's counter.
 */
#include "client/simulator/SimulatorModel.h"

#include "client/simulator/battleviewer/BattleData.h"

std::wstring GetSideLetters(uint8_t side) {
    if (side < 26) return std::wstring(1, wchar_t(L'A' + side));
    // For 52 the first letter is 52 / 26 + 64 = 66, "B", and the second 52 % 26 + 65 = 65, "A".
    return std::wstring{wchar_t(side / 26 + 64), wchar_t(side % 26 + 65)};
}

void AddGroupsToSimulatorSide(CSimulatorSide& side, const std::list<DROP::S_DROPGROUP>& groups, int32_t& counter) {
    side.groups.reserve(side.groups.size() + groups.size());
    side.totals.reserve(side.totals.size() + groups.size());
    for (const DROP::S_DROPGROUP& group : groups) side.AppendGroup(group, counter);
}

std::optional<uint8_t> FreeSideNumber(const SimulatorSides& sides) {
    int expected = 0;
    for (const auto& entry : sides) {
        // The map runs in ascending order, so the first mismatch is the lowest gap: sides 0, 1 and
        // 3 stop at 3 and give 2.
        if (entry.first != expected) break;
        ++expected;
    }
    if (expected > 255) return std::nullopt;
    return uint8_t(expected);
}

void AddBattleSideToSimulatorSide(const S_VIEWERSIDE& battleSide, CSimulatorSide& side, int32_t& counter) {
    for (const S_VIEWERGROUP& g : battleSide.groups)
        for (const S_GROUPTECHSTATE& state : g.states) {
            DROP::S_DROPGROUP group;
            group.owner.raceName = g.race;
            group.shipTypeName = g.typeName;
            group.shipType = g.design;
            group.shipTypeLink = g.shipTypeLink;
            group.group = state;
            side.AppendGroup(group, counter);
        }
}
