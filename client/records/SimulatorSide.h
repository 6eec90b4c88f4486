#pragma once
// CSimulatorSide: one side of the battle simulator, its groups and, at the same
// positions, their batch totals (the two vectors always have the same length
// and order). Group ids come from one counter the simulator owns and passes
// in: every added group gets the counter's next value; ids only grow, a
// deleted id is never reused. Callers hold the side's lock (the simulator
// keeps one per side); nothing here locks.
//
// As a script object a side answers "side" (letters), "groups" (an array
// accessor over its groups, made on first use) and "description".
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "client/records/SimulatorRecords.h"
#include "client/script/SimulatorAccess.h"
#include "platform/Rand250.h"

// Four technology levels: drive, weapons, shields, cargo.
using SimulatorTechLevels = std::array<float, 4>;

class CSimulatorSide : public IObjectsAccess {
public:
    using Groups = std::vector<S_GROUPINSIMULATOR>;
    using GroupsAccess = CArrayWithObjectsAccess<Groups, 3>;

    CSimulatorSide() = default;
    explicit CSimulatorSide(uint8_t side) : side(side) {}
    // Copies everything but the script accessor, which points at its own side's groups.
    CSimulatorSide(const CSimulatorSide& other);
    CSimulatorSide& operator=(const CSimulatorSide& other);

    // The counter's next value.
    static int32_t NextId(int32_t& counter) { return ++counter; }

    // One group with the game data of the record, a new id and otherwise the fields of a new group.
    S_GROUPINSIMULATOR& AppendGroup(const DROP::S_DROPGROUP& data, int32_t& counter);
    // One group per technology state, each with the template's data and that state.
    void AppendDesignGroups(const DROP::S_DROPGROUP& design, const std::vector<SimulatorTechLevels>& states,
                            int32_t& counter);
    // Splits n ships off the group of that id into a new group at the end; n is
    // clamped to 1 .. ships - 1, so no ships are made or lost. False when no group
    // has the id or it has fewer than two ships.
    bool SplitGroup(int32_t id, int32_t n, int32_t& counter);
    // A copy of every group whose id is listed, each with a new id.
    void DuplicateGroups(const std::vector<int32_t>& ids, int32_t& counter);
    // Removes the listed groups and their totals; answers the number left.
    size_t DeleteGroups(const std::vector<int32_t>& ids);
    // Moves the group and its total to the other side, keeping the id. False when no group has the id.
    bool MoveGroup(int32_t id, CSimulatorSide& other);
    // Enabled groups whose ship type has at least one gun.
    int CountArmedGroups() const;
    // Position of the group with the id, -1 when none.
    int FindGroup(int32_t id) const;

    // Batch statistics: totals back to 0 (ids kept); after each battle; after the last of R battles.
    void ResetBatchTotals();
    void AccumulateBattle();
    void FinishBatch(int32_t battles);

    void GetMembers(S_VARIABLE& result) override;
    // An unknown name answers the number 0.
    void GetMember(S_VARIABLE& result, const std::u16string& name) override;

    Groups groups;
    uint8_t side = 0;
    rand250 generators[2];
    std::vector<S_SIMULATOR_GROUP_RESULT> totals;
    AUTO::CSmartPtr<GroupsAccess> groupsAccess;
    QString description;

private:
    S_GROUPINSIMULATOR& AddCopy(const S_GROUPINSIMULATOR& source, int32_t id);
};
