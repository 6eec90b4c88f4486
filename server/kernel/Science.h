#pragma once
// A race's named science: four technology proportions and a name.
#include <string>

#include "server/kernel/TechState.h"

namespace VORLAX_KERNEL {

class Science : public TechState {
public:
    Science() = default;
    Science(std::string name, double drive, double weapons, double shields, double cargo)
        : TechState(drive, weapons, shields, cargo), name(std::move(name)) {}

    // A science whose name begins with "Move" (case-sensitive) moves planets.
    bool IsMovement() const;
    bool HasName(const std::string& text) const { return name == text; }

    void Write(GameDbWriter& out) const;
    void Read(GameDbReader& in);

    std::string name;
};

}  // namespace VORLAX_KERNEL
