#pragma once
// A race's ship design. A deleted slot (deleted = 1) may be reused by a new
// design unless `locked` is set; deleted = 2 marks a design retired by the
// rename order until no group uses it any more.
#include <cstdint>
#include <string>

#include "server/kernel/TechState.h"

namespace VORLAX_KERNEL {

class Game;

class ShipType {
public:
    ShipType() = default;
    ShipType(std::string name, double drive, int32_t armament, double weapons, double shields, double cargo);

    // (armament + 1) x weapons / 2: a design without guns still counts half a gun.
    double GetWeaponsMass() const { return (armament + 1) * weapons / 2.0; }
    // Empty mass of one ship.
    double GetMass() const { return drive + GetWeaponsMass() + shields + cargo; }
    // Speed of one empty ship for a race with the given drive technology; 0 for a massless design.
    double GetSpeedFor(double raceDrive) const;

    const std::string& GetName() const { return name; }
    bool HasName(const std::string& text) const { return name == text; }
    bool IsDeleted() const { return deleted == 1; }
    bool IsRetired() const { return deleted == 2; }
    bool IsActive() const { return deleted == 0; }
    void MarkRetired() { deleted = 2; }
    bool IsPredefined() const { return heroDesign == 1; }
    bool IsHeroType() const { return heroKind != 0; }
    // The name "_Bomb", compared without case.
    bool IsBomb() const;
    void MarkDeleted();
    void DeleteIfRetired();
    // Reuses a free slot (deleted and not locked) for another design's parts.
    void SetDesign(const ShipType& other);
    bool DesignDiffers(const ShipType& other) const;

    void Write(GameDbWriter& out, const Game& game) const;
    void Read(GameDbReader& in, const Game& game);

    double drive = 0;
    double weapons = 0;
    double shields = 0;
    double cargo = 0;
    int32_t armament = 0;
    std::string name;
    int32_t locked = 0;
    int32_t deleted = 0;
    int32_t heroDesign = 0;
    uint8_t heroKind = 0;
    ModifierPair friendsModifier;
    ModifierPair enemiesModifier;
};

// The lightest and the heaviest design of a race that is not deleted; the
// first design visited becomes both, later ones replace them only when
// strictly lighter or heavier.
class ShipTypeMassRange {
public:
    void operator()(const ShipType& type);
    bool Any() const { return m_any; }
    double LightestMass() const { return m_lightestMass; }
    double HeaviestMass() const { return m_heaviestMass; }
    const std::string& LightestName() const { return m_lightestName; }
    const std::string& HeaviestName() const { return m_heaviestName; }

private:
    bool m_any = false;
    double m_lightestMass = 0;
    double m_heaviestMass = 0;
    std::string m_lightestName;
    std::string m_heaviestName;
};

}  // namespace VORLAX_KERNEL
