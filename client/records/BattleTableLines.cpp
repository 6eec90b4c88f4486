/*
 * Reads text lines of a battle table into groups of a simulator side. The three group parsers scan
 * a line into numbered fields, check the values, fill a local group and pass it to Append last, so
 * a refused line leaves the side and the counter untouched. The plain and ship-type forms give
 * only a total mass, from which the drive is worked out, while the two-line form names drive and
 * cargo itself. ParseBattleTableRace only reads a race name, for the caller to use.
 */
#include "client/records/BattleTableLines.h"

#include <limits>

#include "client/foundation/Text.h"
#include "client/foundation/TextScan.h"

// NaN fails the first comparison and infinity the second, so the later casts to float stay finite.
bool BattleTableMeasure(double value) { return value >= 0 && value <= double(std::numeric_limits<float>::max()); }

// Keeps the casts to int32_t from overflowing: 2147483647 passes, 2147483648 does not.
bool BattleTableCount(int64_t value) { return value >= 0 && value <= std::numeric_limits<int32_t>::max(); }

namespace {

constexpr const char16_t* kNameTrim = u"\" \t";

std::u16string Trimmed(std::u16string text) {
    TrimChars(kNameTrim, text);
    return text;
}

// Guns, weapons and shields of a line's "guns wm:wt sm:st" part; false for a
// value no ship can have (a negative count, mass or technology).
bool SetArmament(S_GROUPINSIMULATOR& g, const std::vector<S_SCANFIELD>& f, size_t at) {
    // From position at, "3 2.5:1.2 4:1.1" gives 3 guns, weapons 2.5 with tech[1] 1.2, and shields
    // 4 with tech[2] 1.1.
    const int64_t guns = f[at].integer;
    const double values[] = {f[at + 1].real, f[at + 2].real, f[at + 3].real, f[at + 4].real};
    if (!BattleTableCount(guns)) return false;
    for (double v : values)
        if (!BattleTableMeasure(v)) return false;
    g.data.shipType.armament = int32_t(guns);
    g.data.shipType.weapons = float(values[0]);
    g.data.group.tech[1] = float(values[1]);
    g.data.shipType.shields = float(values[2]);
    g.data.group.tech[2] = float(values[3]);
    return true;
}

// Shared by the plain and ship-type lines: fields 0..6.
bool FillFromMassLine(S_GROUPINSIMULATOR& g, const std::vector<S_SCANFIELD>& f) {
    // Must run before ShipMass below, which weighs the parts set here.
    if (!SetArmament(g, f, 0)) return false;
    const double shipMass = f[5].real;
    if (!BattleTableMeasure(shipMass) || !BattleTableCount(f[6].integer)) return false;
    g.data.group.ships = int32_t(f[6].integer);
    // The drive is what the ship weighs beyond its other parts (the new group has no cargo and no load).
    const float drive = float(shipMass) - g.ShipMass();
    // With a line mass of 50 and other parts weighing 30, the drive becomes 20 at technology 1. If
    // nothing is left over, the drive stays as the new group had it and the line is still
    // accepted.
    if (drive > 0) {
        g.data.shipType.drive = drive;
        g.data.group.tech[0] = 1;
    }
    return true;
}

bool Append(CSimulatorSide& side, const S_GROUPINSIMULATOR& g, int32_t& counter) {
    S_GROUPINSIMULATOR& added = side.AppendGroup(g.data, counter);
    // AppendGroup takes only the data, so these two are copied onto the added group.
    added.enabled = g.enabled;
    added.description = g.description;
    return true;
}

}  // namespace

bool ParsePlainBattleLine(CSimulatorSide& side, const std::u16string& line, int32_t& counter) {
    std::vector<S_SCANFIELD> f;
    if (CTextScan::Scan(line, "%d %f:%f %f:%f %f %d", f) != 7) return false;
    S_GROUPINSIMULATOR g;
    if (!FillFromMassLine(g, f)) return false;
    return Append(side, g, counter);
}

bool ParseShipTypeBattleLine(CSimulatorSide& side, const std::u16string& line, const std::u16string& owner,
                             int32_t& counter) {
    std::vector<S_SCANFIELD> f;
    if (CTextScan::Scan(line, "%d %f:%f %f:%f %f %d ; Shiptype: %s", f) != 8) return false;
    S_GROUPINSIMULATOR g;
    if (!FillFromMassLine(g, f)) return false;
    g.data.shipTypeName = Trimmed(f[7].text);
    g.data.owner.raceName = owner;
    return Append(side, g, counter);
}

bool ParseTwoLineBattleEntry(CSimulatorSide& side, const std::u16string& first, const std::u16string& second,
                             int32_t& counter) {
    std::vector<S_SCANFIELD> a, b;
    const int n = CTextScan::Scan(first, "* Own=%s Nm=%s %*s Dr=%f:%f Cr=%f:%f GC=%f St=%s Descr=%s", a);
    // The first seven fields are required; state and description may be missing from the end. The
    // skipped %*s takes no place in the numbering.
    if (n < 7 || n > 9) return false;
    // The ship mass is skipped because the first line gives the drive directly, which makes the
    // ship count field 5 here, not 6.
    if (CTextScan::Scan(second, "%d %f:%f %f:%f %*f %d", b) != 6) return false;
    S_GROUPINSIMULATOR g;
    if (!SetArmament(g, b, 0) || !BattleTableCount(b[5].integer)) return false;
    for (int i = 2; i <= 6; ++i)
        if (!BattleTableMeasure(a[size_t(i)].real)) return false;
    g.data.group.ships = int32_t(b[5].integer);
    g.data.owner.raceName = Trimmed(a[0].text);
    g.data.shipTypeName = Trimmed(a[1].text);
    g.data.shipType.drive = float(a[2].real);
    g.data.group.tech[0] = float(a[3].real);
    g.data.shipType.cargo = float(a[4].real);
    g.data.group.tech[3] = float(a[5].real);
    g.data.group.load = float(a[6].real);
    // A line without a state counts as enabled; any state text other than "enabled" switches the
    // group off.
    g.enabled = n < 8 || Trimmed(a[7].text) == u"enabled";
    if (n >= 9) g.description = QString::fromStdU16String(Trimmed(a[8].text));
    return Append(side, g, counter);
}

bool ParseBattleTableRace(const std::u16string& line, std::u16string& race) {
    std::vector<S_SCANFIELD> f;
    if (CTextScan::Scan(line, "; Race: %255s", f) != 1) return false;
    race = f[0].text;
    return true;
}
