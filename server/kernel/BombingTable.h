#pragma once
// The bombing table of one turn: filled by the groups in orbit
// (Group::AddBombing), read by the planets (Planet::SufferBombing). Keyed by
// planet number, then by the bombing race's number.
#include <map>

namespace VORLAX_KERNEL {

struct BombingEntry {
    double power = 0;
    // A new entry is skipped until an ordinary bomber (not a plain hero) joins it.
    bool skip = true;
    bool annihilate = false;
};

using BombingTable = std::map<int, std::map<int, BombingEntry>>;

}  // namespace VORLAX_KERNEL
