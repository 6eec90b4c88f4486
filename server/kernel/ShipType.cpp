/*
 * Handles one ship design slot: its speed, its life cycle and its stored form, plus a scan for the
 * lightest and heaviest design. DeleteIfRetired turns a retired slot (2) into a deleted one (1),
 * and SetDesign brings an unlocked deleted slot back to active (0). Write and Read must keep the
 * same field order and format tests.
 */
#include "server/kernel/ShipType.h"

#include "server/kernel/Game.h"
#include "server/kernel/KernelRandom.h"
#include "server/kernel/KernelTables.h"

namespace VORLAX_KERNEL {

ShipType::ShipType(std::string name, double drive, int32_t armament, double weapons, double shields, double cargo)
    : drive(drive), weapons(weapons), shields(shields), cargo(cargo), armament(armament), name(std::move(name)) {}

double ShipType::GetSpeedFor(double raceDrive) const {
    double mass = GetMass();
    if (mass <= 0.0) return 0.0;
    // With drive 10, armament 1, weapons 5, shields 3 and cargo 2 the mass is 10 + 5 + 3 + 2 = 20;
    // if RoundTo2 gives 1.5, the speed is 20 * 10 * 1.5 / 20 = 15.
    return 20.0 * drive * RoundTo2(raceDrive) / mass;
}

bool ShipType::IsBomb() const {
    if (name.size() != BombName.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        auto a = static_cast<unsigned char>(name[i]);
        auto b = static_cast<unsigned char>(BombName[i]);
        if ((a >= 'A' && a <= 'Z' ? a + 32 : a) != (b >= 'A' && b <= 'Z' ? b + 32 : b)) return false;
    }
    return true;
}

void ShipType::MarkDeleted() {
    // Clears the name of a locked slot, which SetDesign refuses to reuse; an unlocked slot keeps
    // its name.
    if (locked != 0) name.clear();
    deleted = 1;
}

void ShipType::DeleteIfRetired() {
    if (deleted == 2) deleted = 1;
}

// The name and the hero fields are not copied.
void ShipType::SetDesign(const ShipType& other) {
    if (deleted != 1 || locked != 0) return;
    deleted = 0;
    drive = other.drive;
    weapons = other.weapons;
    shields = other.shields;
    cargo = other.cargo;
    armament = other.armament;
}

bool ShipType::DesignDiffers(const ShipType& o) const {
    return drive != o.drive || weapons != o.weapons || shields != o.shields || cargo != o.cargo ||
           armament != o.armament;
}

void ShipType::Write(GameDbWriter& out, const Game& game) const {
    out.WriteDouble(drive);
    out.WriteDouble(weapons);
    out.WriteDouble(shields);
    out.WriteDouble(cargo);
    out.WriteInt32(armament);
    out.WriteString(name);
    out.WriteInt32(deleted);
    if (game.IsFormatAtLeast(28)) out.WriteInt32(heroDesign);
    if (game.IsFormatAtLeast(31)) {
        out.WriteByte(heroKind);
        friendsModifier.multiplier.WriteTech(out);
        friendsModifier.addend.WriteTech(out);
        enemiesModifier.multiplier.WriteTech(out);
        enemiesModifier.addend.WriteTech(out);
    }
}

void ShipType::Read(GameDbReader& in, const Game& game) {
    drive = in.ReadDouble();
    weapons = in.ReadDouble();
    shields = in.ReadDouble();
    cargo = in.ReadDouble();
    armament = in.ReadInt32();
    name = in.ReadString();
    deleted = in.ReadInt32();
    locked = 0;
    // Older formats lack the fields below, so the object keeps the values it had before the read.
    if (game.IsFormatAtLeast(28)) heroDesign = in.ReadInt32();
    if (game.IsFormatAtLeast(31)) {
        heroKind = in.ReadByte();
        friendsModifier.multiplier.ReadTech(in);
        friendsModifier.addend.ReadTech(in);
        enemiesModifier.multiplier.ReadTech(in);
        enemiesModifier.addend.ReadTech(in);
    }
}

void ShipTypeMassRange::operator()(const ShipType& type) {
    // Retired designs still count, since just deleted = 1 is skipped.
    if (type.IsDeleted()) return;
    double mass = type.GetMass();
    // The masses start at 0, so without this branch no positive mass could become the lightest.
    if (!m_any) {
        m_any = true;
        m_lightestMass = m_heaviestMass = mass;
        m_lightestName = m_heaviestName = type.name;
        return;
    }
    if (mass < m_lightestMass) {
        m_lightestMass = mass;
        m_lightestName = type.name;
    }
    if (mass > m_heaviestMass) {
        m_heaviestMass = mass;
        m_heaviestName = type.name;
    }
}

}  // namespace VORLAX_KERNEL
