#pragma once
// The runs of columns every table of groups shows alike (the groups table and
// the groups of a battle), each entry: id, group, keeps its width, hidden,
// alignment (0 left, 1 right, 2 centred), aggregate, width. A table joins
// them with its own columns in between.
#include <initializer_list>
#include <span>
#include <vector>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/script/TableHeader.h"

// The ship of the group: its mass, technologies and cargo.
inline constexpr S_BUILTINCOLUMN kGroupShipColumns[] = {
    {COLUMNID::Mass, 0, 0, 0, 1, 1, 60},
    {COLUMNID::DriveTech, STRID::GroupsTechnologies, 0, 0, 1, 0, 40},
    {COLUMNID::WeaponsTech, STRID::GroupsTechnologies, 0, 0, 1, 0, 40},
    {COLUMNID::ShieldsTech, STRID::GroupsTechnologies, 0, 0, 1, 0, 40},
    {COLUMNID::CargoTech, STRID::GroupsTechnologies, 0, 0, 1, 0, 40},
    {COLUMNID::Capacity, COLUMNID::TypeCargo, 0, 0, 1, 0, 70},
    {COLUMNID::CargoType, COLUMNID::TypeCargo, 0, 0, 2, 0, 40},
    {COLUMNID::Load, COLUMNID::TypeCargo, 0, 0, 1, 0, 60},
};

// Its strength in a fight.
inline constexpr S_BUILTINCOLUMN kGroupCombatColumns[] = {
    {COLUMNID::Armament, STRID::GroupsArmament, 0, 0, 1, 0, 30},
    {COLUMNID::Attack, STRID::GroupsArmament, 0, 0, 1, 0, 60},
    {COLUMNID::Defence, STRID::GroupsArmament, 0, 0, 1, 0, 60},
    {COLUMNID::EffectiveAttack, STRID::GroupsArmament, 0, 1, 1, 0, 60},
};

// The last columns: the group's status and what upgrading it costs.
inline constexpr S_BUILTINCOLUMN kGroupClosingColumns[] = {
    {COLUMNID::Status, 0, 0, 0, 2, 0, 80},
    {COLUMNID::UpgradeCost, 0, 0, 1, 1, 0, 60},
};

// The runs one after the other.
std::vector<S_BUILTINCOLUMN> JoinColumns(std::initializer_list<std::span<const S_BUILTINCOLUMN>> runs);
