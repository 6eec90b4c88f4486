#pragma once
// The four technology values (drive, weapons, shields, cargo) of races, groups
// and sciences. The getters are virtual: a group answers with its effective
// levels, not its own ones.
#include <cstdint>

namespace VORLAX_KERNEL {

class GameDbReader;
class GameDbWriter;

class TechState {
public:
    TechState() = default;
    TechState(double drive, double weapons, double shields, double cargo)
        : drive(drive), weapons(weapons), shields(shields), cargo(cargo) {}
    TechState(const TechState&) = default;
    TechState& operator=(const TechState&) = default;
    TechState(TechState&&) noexcept = default;
    TechState& operator=(TechState&&) noexcept = default;
    virtual ~TechState() = default;

    virtual double GetDrive() const { return drive; }
    virtual double GetWeapons() const { return weapons; }
    virtual double GetShields() const { return shields; }
    virtual double GetCargo() const { return cargo; }

    // Value i: 0 drive, 1 weapons, 2 shields, 3 cargo (callers pass 0..3). Inline:
    // the turn's phases ask for levels of every group many times.
    double& GetLevel(int i) {
        switch (i) {
            case 0:
                return drive;
            case 1:
                return weapons;
            case 2:
                return shields;
            default:
                return cargo;
        }
    }
    double GetLevel(int i) const { return const_cast<TechState*>(this)->GetLevel(i); }
    TechState Scaled(double factor) const;
    // Each value strictly between 0 and 1 becomes 1.
    void RaiseFractionalLevels();
    bool SameValues(const TechState& other) const;

    void WriteTech(GameDbWriter& out) const;
    void ReadTech(GameDbReader& in);

    double drive = 1.0;
    double weapons = 1.0;
    double shields = 1.0;
    double cargo = 1.0;
};

// A hero modifier: multipliers and addends applied to the four values.
struct ModifierPair {
    TechState multiplier{1.0, 1.0, 1.0, 1.0};
    TechState addend{0.0, 0.0, 0.0, 0.0};

    // Multipliers multiplied, addends added, value by value.
    void Combine(const ModifierPair& other);
    // Element-wise maximum (or minimum) of multipliers and of addends.
    void Maximum(const ModifierPair& other);
    void Minimum(const ModifierPair& other);
};

}  // namespace VORLAX_KERNEL
