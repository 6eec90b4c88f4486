/*
 * Does arithmetic, comparison and storage on sets of four technology values. The loops go through
 * GetLevel with 0 to 3, which returns references to the fields, so the virtual getters are
 * bypassed and a derived class's effective levels do not enter.
 */
#include "server/kernel/TechState.h"

#include <algorithm>

#include "server/kernel/GameDbReader.h"
#include "server/kernel/GameDbWriter.h"

namespace VORLAX_KERNEL {

TechState TechState::Scaled(double factor) const {
    return TechState(drive * factor, weapons * factor, shields * factor, cargo * factor);
}

void TechState::RaiseFractionalLevels() {
    for (int i = 0; i < 4; ++i) {
        double& v = GetLevel(i);
        // 0 stays 0 and 1.7 stays 1.7, while 0.4 becomes 1.
        if (v > 0.0 && v < 1.0) v = 1.0;
    }
}

bool TechState::SameValues(const TechState& o) const {
    return drive == o.drive && weapons == o.weapons && shields == o.shields && cargo == o.cargo;
}

void TechState::WriteTech(GameDbWriter& out) const {
    out.WriteDouble(drive);
    out.WriteDouble(weapons);
    out.WriteDouble(shields);
    out.WriteDouble(cargo);
}

// The order must match WriteTech, because the values carry no labels.
void TechState::ReadTech(GameDbReader& in) {
    drive = in.ReadDouble();
    weapons = in.ReadDouble();
    shields = in.ReadDouble();
    cargo = in.ReadDouble();
}

void ModifierPair::Combine(const ModifierPair& o) {
    for (int k = 0; k < 4; ++k) {
        // Multipliers 1.5 and 2 give 3, addends 0.5 and 1 give 1.5; combining with a default pair
        // (1 and 0) changes nothing.
        multiplier.GetLevel(k) *= o.multiplier.GetLevel(k);
        addend.GetLevel(k) += o.addend.GetLevel(k);
    }
}

void ModifierPair::Maximum(const ModifierPair& o) {
    for (int k = 0; k < 4; ++k) {
        multiplier.GetLevel(k) = std::max(multiplier.GetLevel(k), o.multiplier.GetLevel(k));
        addend.GetLevel(k) = std::max(addend.GetLevel(k), o.addend.GetLevel(k));
    }
}

void ModifierPair::Minimum(const ModifierPair& o) {
    for (int k = 0; k < 4; ++k) {
        multiplier.GetLevel(k) = std::min(multiplier.GetLevel(k), o.multiplier.GetLevel(k));
        addend.GetLevel(k) = std::min(addend.GetLevel(k), o.addend.GetLevel(k));
    }
}

}  // namespace VORLAX_KERNEL
