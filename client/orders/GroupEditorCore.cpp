/*
 * Edits one or more simulator groups in place through text fields. Text formats a field of the
 * groups and compares the results; Apply parses an entry, writes it to the groups and then adjusts
 * the values that depend on it, such as technology, armament and load. Step reads the shown text,
 * moves the number and passes it on to Apply, so both kinds of input follow the same rules. The
 * groups live in the caller's vector, which must outlive the editor.
 */
#include "client/orders/GroupEditorCore.h"

#include <algorithm>
#include <cmath>

#include "client/turndata/GameFormulas.h"

namespace {

// Block and technology of the four blocks (drive, weapons, shields, cargo).
float& Block(S_GROUPINSIMULATOR& g, int b) {
    // The order here must match tech[] in the group, BlockIndex, TechIndex and kTechField, because
    // one index is used for all of them.
    S_SHIPTYPERECORD& t = g.data.shipType;
    return b == 0 ? t.drive : b == 1 ? t.weapons : b == 2 ? t.shields : t.cargo;
}
// The cast only lets Block serve const groups too; the value is read, not written.
float BlockOf(const S_GROUPINSIMULATOR& g, int b) { return Block(const_cast<S_GROUPINSIMULATOR&>(g), b); }
// The hold of one ship, not of the group: cargo 10 at technology 1.5 gives (10 + 5) * 1.5 = 22.5.
float Capacity(const S_GROUPINSIMULATOR& g) {
    const float c = g.data.shipType.cargo;
    return (c + 0.05f * c * c) * g.data.group.tech[3];
}
float GroupMass(const S_GROUPINSIMULATOR& g) { return g.ShipMass() * float(g.data.group.ships); }

// The block of a block field, the technology index of a technology field; -1 for others.
int BlockIndex(CGroupEditorCore::EField f) {
    switch (f) {
        case CGroupEditorCore::F_DRIVE:
            return 0;
        case CGroupEditorCore::F_WEAPONS:
            return 1;
        case CGroupEditorCore::F_SHIELDS:
            return 2;
        case CGroupEditorCore::F_CARGO:
            return 3;
        default:
            return -1;
    }
}
int TechIndex(CGroupEditorCore::EField f) {
    switch (f) {
        case CGroupEditorCore::F_DRIVE_TECH:
            return 0;
        case CGroupEditorCore::F_WEAPONS_TECH:
            return 1;
        case CGroupEditorCore::F_SHIELDS_TECH:
            return 2;
        case CGroupEditorCore::F_CARGO_TECH:
            return 3;
        default:
            return -1;
    }
}
constexpr CGroupEditorCore::EField kTechField[4] = {CGroupEditorCore::F_DRIVE_TECH, CGroupEditorCore::F_WEAPONS_TECH,
                                                    CGroupEditorCore::F_SHIELDS_TECH, CGroupEditorCore::F_CARGO_TECH};

QString Number(float v) { return QString::asprintf("%.2f", double(v)); }

// Groups are compared by this text, so values that differ only beyond the second decimal count as
// equal.
QString ValueText(const S_GROUPINSIMULATOR& g, CGroupEditorCore::EField f) {
    using C = CGroupEditorCore;
    if (const int b = BlockIndex(f); b >= 0) return Number(BlockOf(g, b));
    if (const int t = TechIndex(f); t >= 0) return Number(g.data.group.tech[t]);
    switch (f) {
        case C::F_ARMAMENT:
            return QString::number(g.data.shipType.armament);
        case C::F_SHIPS:
            return QString::number(g.data.group.ships);
        case C::F_CARRIED:
            // load is kept per ship, the field shows the total: 4 ships with 2.5 each show 10.00.
            return Number(g.data.group.load * float(g.data.group.ships));
        case C::F_MASS:
            return Number(std::round(GroupMass(g) * 100) / 100);
        case C::F_TYPE:
            return QString::fromStdU16String(g.data.shipTypeName);
        case C::F_COMMENT:
            return g.description;
        case C::F_OWNER:
            return QString::fromStdU16String(g.data.owner.raceName);
        default:
            return {};
    }
}

}  // namespace

CGroupEditorCore::CGroupEditorCore(std::vector<S_GROUPINSIMULATOR>& set, std::u16string defaultOwner,
                                   OwnerLevels levels)
    : m_Set(set), m_Levels(std::move(levels)) {
    if (m_Set.empty()) {
        S_GROUPINSIMULATOR g;
        g.data.group.ships = 1;
        g.result.id = -1;  // not yet in the simulator: it takes an id when it joins a side
        for (float& t : g.data.group.tech) t = 0;
        g.data.owner.raceName = std::move(defaultOwner);
        m_Set.push_back(g);
    }
}

// Asks the callback when there is one and the group has a race name.
std::array<float, 4> CGroupEditorCore::Levels(const S_GROUPINSIMULATOR& g) const {
    if (m_Levels && !g.data.owner.raceName.empty()) return m_Levels(g.data.owner.raceName);
    // Without a race every block may be raised to a first level.
    FourBlocks levels{};
    TechLevelsToMask(levels);
    return levels;
}

QString CGroupEditorCore::Text(EField field) const {
    if (m_Set.empty()) return {};
    const QString first = ValueText(m_Set.front(), field);
    // The carried cargo is the one field never emptied.
    if (field == F_CARRIED) return first;
    for (size_t i = 1; i < m_Set.size(); ++i)
        if (ValueText(m_Set[i], field) != first) return {};
    return first;
}

// Empty text reads as 0, so a field on which the groups differ counts as 0 here.
float CGroupEditorCore::Shown(EField field) const { return Text(field).toFloat(); }

// Cuts the load per ship down to the hold and never raises it. With technology 1.5, going from
// cargo 10 to 4 shrinks the hold from 22.5 to (4 + 0.8) * 1.5 = 7.2, and a fuller ship is cut to
// that.
void CGroupEditorCore::LoadRule() {
    for (auto& g : m_Set) g.data.group.load = std::min(g.data.group.load, Capacity(g));
}

void CGroupEditorCore::Apply(EField field, const QString& text) {
    const float value = text.toFloat();  // not a number: 0
    if (const int b = BlockIndex(field); b >= 0) {
        // No block lies between 0 and 1: an entry of 0.7 becomes 0.
        const float v = value < 1 ? 0 : value;
        // Read before the loop, because the writes below change what the technology field shows.
        const float techShown = Shown(kTechField[b]);
        for (auto& g : m_Set) {
            Block(g, b) = v;
            if (v > 0 && techShown < 1) {
                g.data.group.tech[b] = Levels(g)[size_t(b)];
                // Weapons come with at least one gun; an armament already set is kept.
                if (b == 1 && g.data.shipType.armament == 0) g.data.shipType.armament = 1;
            } else if (v == 0 && techShown > 0) {
                g.data.group.tech[b] = 0;
                if (b == 1) g.data.shipType.armament = 0;
                if (b == 3) g.data.group.load = 0;
            }
        }
        if (b == 3) LoadRule();
        return;
    }
    if (const int t = TechIndex(field); t >= 0) {
        const float v = value < 1 ? 0 : value;
        for (auto& g : m_Set) {
            g.data.group.tech[t] = v;
            // The technology leads here and the block follows: 0 clears the block, anything else
            // lifts a block below 1 to 1. Unlike the block branch, this looks at each group's own
            // values instead of the shown ones.
            if (v == 0) {
                Block(g, t) = 0;
                if (t == 1) g.data.shipType.armament = 0;
            } else {
                if (Block(g, t) < 1) Block(g, t) = 1;
                if (t == 1 && g.data.shipType.armament == 0) g.data.shipType.armament = 1;
            }
        }
        // Must come after the loop, since the hold depends on both the cargo block and its
        // technology. Technology 0 leaves a hold of 0 and so empties the load.
        if (t == 3) LoadRule();
        return;
    }
    switch (field) {
        case F_SHIPS:
            // Fractions are cut off and negative numbers become 0. The load per ship stays, so the
            // group's total cargo grows or shrinks with the ships.
            for (auto& g : m_Set) g.data.group.ships = std::max(0, int(value));
            LoadRule();
            break;
        case F_ARMAMENT: {
            const int armament = std::max(0, int(value));
            const bool weaponsShown = Shown(F_WEAPONS) > 0 || Shown(F_WEAPONS_TECH) > 0;
            for (auto& g : m_Set) {
                g.data.shipType.armament = armament;
                if (armament > 0) {
                    // Guns need weapons: a technology below 1 is replaced by the owner's level and
                    // a block below 1 by 1, while higher values stay.
                    if (g.data.group.tech[1] < 1) g.data.group.tech[1] = Levels(g)[1];
                    if (g.data.shipType.weapons < 1) g.data.shipType.weapons = 1;
                } else if (weaponsShown) {
                    g.data.group.tech[1] = 0;
                    g.data.shipType.weapons = 0;
                }
            }
            break;
        }
        case F_CARRIED: {
            // The group's whole cargo: every group carries it spread over its ships,
            // never more per ship than the smallest hold among the groups.
            float smallest = -1;
            // -1 marks that no hold has been seen yet.
            for (const auto& g : m_Set) smallest = smallest < 0 ? Capacity(g) : std::min(smallest, Capacity(g));
            for (auto& g : m_Set) {
                // With 30 entered for 4 ships and a smallest hold of 5, the share of 7.5 is cut to
                // 5 and the group carries 20. A group without ships gets 0, which also avoids
                // dividing by zero.
                const float perShip = g.data.group.ships > 0 ? std::max(0.0f, value) / float(g.data.group.ships) : 0;
                g.data.group.load = std::min(perShip, std::max(0.0f, smallest));
            }
            break;
        }
        case F_TYPE:
            for (auto& g : m_Set) g.data.shipTypeName = text.toStdU16String();
            break;
        case F_COMMENT:
            for (auto& g : m_Set) g.description = text;
            break;
        case F_OWNER:
            // Only the name changes; technologies stay until a later entry asks Levels for the new
            // race.
            for (auto& g : m_Set) g.data.owner.raceName = text.toStdU16String();
            break;
        default:
            break;
    }
}

void CGroupEditorCore::Step(EField field, int direction, bool ctrl, bool shift) {
    if (field == F_SHIPS || field == F_ARMAMENT) {
        Apply(field, QString::number(std::max(0, int(Shown(field)) + direction)));
        return;
    }
    const float scale = ctrl && shift ? 0.001f : ctrl ? 0.01f : shift ? 0.1f : 1.0f;
    float v = Shown(field) + float(direction) * scale;
    // Steps jump over the gap between 0 and 1: down from 1.00 with Shift gives 0.9 and so 0, up
    // from 0 with Ctrl gives 0.01 and so 1. Carried cargo may lie in that gap and is left out.
    if (field != F_CARRIED && v < 1) v = direction < 0 ? 0 : 1;
    Apply(field, QString::number(double(v), 'f', 3));
}

// Written as "not above 0" so that a mass that is not a number fails as well. A group of 0 ships
// has mass 0 and is refused, as is an empty set.
bool CGroupEditorCore::CanAccept() const {
    for (const auto& g : m_Set)
        if (!(GroupMass(g) > 0)) return false;
    return !m_Set.empty();
}
