#pragma once
// CGroupEditorCore: the battle simulator's group editor without its window:
// one new group or several existing ones edited at once. A field shows the
// value the groups share, or nothing where they differ; a value entered goes
// to every group. Blocks and technologies stay consistent as the game keeps
// them (a block is 0 or at least 1, a block of 0 has technology 0, a block
// above 0 a technology of at least 1) and no group carries more than it holds.
// Writes no orders. Any thread, one at a time.
#include <QString>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "client/records/SimulatorRecords.h"

class CGroupEditorCore {
public:
    enum EField {
        F_DRIVE,
        F_DRIVE_TECH,
        F_ARMAMENT,
        F_WEAPONS,
        F_WEAPONS_TECH,
        F_SHIELDS,
        F_SHIELDS_TECH,
        F_CARGO,
        F_CARGO_TECH,
        F_SHIPS,
        F_CARRIED,  // the group's whole cargo (ships x load per ship)
        F_MASS,     // shown only
        F_TYPE,
        F_COMMENT,
        F_OWNER,
        F_COUNT
    };
    // The owner's technology levels (drive, weapons, shields, cargo) by race name.
    using OwnerLevels = std::function<std::array<float, 4>(const std::u16string& race)>;

    // A new group (1 ship, the default owner) is added when the set is empty.
    CGroupEditorCore(std::vector<S_GROUPINSIMULATOR>& set, std::u16string defaultOwner, OwnerLevels levels);

    // The field as shown: the groups' common value, empty where they differ.
    QString Text(EField field) const;
    // Gives the entered text (numbers read as 0 when not numeric) to every group.
    void Apply(EField field, const QString& text);
    // A step button: ±1, times 0.01 with Ctrl, 0.1 with Shift, 0.001 with both
    // (ships and armament always by 1); a block or technology below 1 becomes 0
    // going down and 1 going up.
    void Step(EField field, int direction, bool ctrl, bool shift);
    // Every group has a mass above 0.
    bool CanAccept() const;

private:
    float Shown(EField field) const;
    void LoadRule();
    std::array<float, 4> Levels(const S_GROUPINSIMULATOR& g) const;

    std::vector<S_GROUPINSIMULATOR>& m_Set;
    OwnerLevels m_Levels;
};
