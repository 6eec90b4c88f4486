/*
 * Writes order text for a list of selected planets: relations, cargo routes and ship production.
 * Each maker empties the text, opens a read-only view, looks up the newest record of each planet
 * and appends lines. Names pass IsOrderWord before they enter a line, and refused ones go to the
 * log instead. Production also remembers the designs it has declared during the call, so that
 * later planets can refer to them.
 */
#include "client/turndata/tools/OrderLines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "client/foundation/Log.h"
#include "client/foundation/Text.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/ShipFormulas.h"

namespace {

// Two decimals with a point whatever the user's locale, so 2.5 gives "2.50".
QString Fixed2(float v) { return QString::number(double(v), 'f', 2); }

// The planet as an order word: its name, or "#" and its number when it has
// none and numbers are accepted; empty when it cannot be written.
std::u16string PlanetWord(const CGameDBView& view, const S_PLANETSTATE& p) {
    std::u16string name = view.ReadString(p.name);
    // With the option bit clear, an unnamed planet numbered 17 becomes "#17". With it set the name
    // stays empty, and the check below turns that into the empty result callers skip on.
    if (name.empty() && !(view.Options() & GO_HASHNUMBERSARENAMES))
        name = u"#" + QString::number(p.number).toStdU16String();
    return IsOrderWord(name) ? name : std::u16string();
}

// Characters below 0x20 are shown as hex, a line feed as \x0a, so a refused name cannot break the
// log line apart.
void LogRefused(const std::u16string& name) {
    QString shown;
    for (char16_t c : name)
        shown += c < 0x20 ? QStringLiteral("\\x%1").arg(int(c), 2, 16, QChar(u'0')) : QString(QChar(c));
    WriteLog(QStringLiteral("! No order line for the name \"") + shown +
             QStringLiteral("\": it cannot be one word of an order"));
}

// A design declared earlier in the same call. It exists only in the text being built, so a
// database lookup cannot find it.
struct S_MADEDESIGN {
    float drive, weapons, shields, cargo;
    int32_t armament;
    std::u16string name;
};

}  // namespace

// "New Rome" fails at its blank, "New_Rome" passes. The test runs on UTF-16 units; surrogate
// halves match none of the excluded values, so characters outside the basic plane are accepted.
bool IsOrderWord(const std::u16string& word) {
    if (word.empty()) return false;
    for (char16_t c : word)
        if (c <= 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF ||
            c == 0x00A0 || c == 0x3000)
            return false;
    return true;
}

void MakeRelationOrders(CGameDB& db, bool war, const std::list<S_STORAGELINK>& planets, QString& text) {
    text.clear();
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return;
    // Owners are collected before anything is written, so a race owning several selected planets
    // gets one line, in order of first appearance.
    std::vector<std::u16string> names;
    for (const S_STORAGELINK& link : planets) {
        const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
        if (!p || p->state != 2 || S_STORAGELINK(p->owner).IsNone()) continue;
        std::u16string name = view.NameOfRace(p->owner);
        // The own name in a relation order stands for every other race: the
        // own planets in a selection must not turn every relation.
        if (name == db.GetRaceName()) continue;
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    for (const std::u16string& name : names) {
        // "your" in any case is read back as the own race: the line would turn on every race.
        if (!IsOrderWord(name) ||
            QString::fromStdU16String(name).compare(QLatin1String("your"), Qt::CaseInsensitive) == 0) {
            LogRefused(name);
            continue;
        }
        text += QChar(war ? u'W' : u'A');
        text += QChar(u' ');
        text += WStringToCString(name);
        text += QChar(u'\n');
    }
}

void MakeRouteOrders(CGameDB& db, int cargoKind, const std::list<S_STORAGELINK>& planets, QString& text) {
    text.clear();
    static const char* const kinds[] = {"CAP", "MAT", "COL"};
    // Guards the index into kinds; the text is already empty at this point.
    if (cargoKind < 0 || cargoKind > 2) return;
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return;
    for (const S_STORAGELINK& link : planets) {
        const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
        if (!p) continue;
        const std::u16string name = PlanetWord(view, *p);
        if (name.empty()) {
            LogRefused(view.ReadString(p->name));
            continue;
        }
        // Passing both values to one arg call replaces the markers in a single pass, so a name
        // that itself contains "%2" is written unchanged. Planet Rome with kind 2 gives "R Rome
        // COL Rome".
        text += QStringLiteral("R %1 %2 %1\n").arg(WStringToCString(name), QLatin1String(kinds[cargoKind]));
    }
}

// For each planet a design is fitted to its producible mass, then a name is sought in order: an
// existing ship type of the own race, a design declared earlier in this call, and last a new
// declaration.
void MakeProductionOrders(CGameDB& db, const S_SHIPTEMPLATE& tpl, const std::list<S_STORAGELINK>& planets,
                          QString& text) {
    text.clear();
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return;
    const uint32_t options = view.Options();
    const std::u16string ownRace = db.GetRaceName();
    S_STORAGELINK raceLink;
    S_STORAGELINK typeChain;
    // Without a record of the own race the chain stays none, and the search for an existing type
    // is skipped.
    if (const S_RACESTATE* race = view.FindRace(ownRace, raceLink)) typeChain = race->shipTypes;
    std::vector<S_MADEDESIGN> made;

    for (const S_STORAGELINK& link : planets) {
        const S_PLANETSTATE* found = view.Newest<RK_PLANET>(link);
        if (!found) continue;
        // Copied by value, so the steps below do not depend on the pointer into the view through
        // further lookups.
        const S_PLANETSTATE planet = *found;
        const std::u16string planetWord = PlanetWord(view, planet);
        if (planetWord.empty()) {
            LogRefused(view.ReadString(planet.name));
            continue;
        }
        const float mass = ComputeProducibleMass(options, planet, tpl.turns);
        S_SHIPTYPERECORD design;
        if (!BuildShipTypeFromTemplate(tpl, design, mass)) continue;

        S_STORAGELINK existingLink;
        if (!typeChain.IsNone() && view.FindShipTypeByDesign(typeChain, design, existingLink)) {
            const std::u16string name = view.NameOfShipType(existingLink);
            if (IsOrderWord(name))
                text += QStringLiteral("P %1 SHIP %2\n").arg(WStringToCString(planetWord), WStringToCString(name));
            else
                LogRefused(name);
            // Also reached when the existing type's name was refused: the planet then gets no
            // line, rather than a second type with the same figures.
            continue;
        }
        const S_MADEDESIGN* earlier = nullptr;
        // The figures are compared exactly; two planets that lead to identical designs share one
        // declaration.
        for (const S_MADEDESIGN& d : made)
            if (d.armament == design.armament && d.drive == design.drive && d.weapons == design.weapons &&
                d.shields == design.shields && d.cargo == design.cargo) {
                earlier = &d;
                break;
            }
        if (earlier) {
            text += QStringLiteral("P %1 SHIP %2\n").arg(WStringToCString(planetWord), WStringToCString(earlier->name));
            continue;
        }

        const double m = FORMULA::EmptyMass(design);
        // The fraction is cut off and a mass not above 0 becomes 0. Template "Hauler" with empty
        // mass 49.5 and armament 1 gives the base "Hauler_49x1".
        const unsigned long massWord = m > 0 ? (unsigned long)m : 0ul;
        const QString base = WStringToCString(tpl.name) + QChar(u'_') + QString::number(massWord) + QChar(u'x') +
                             QString::number(int32_t(design.armament));
        std::u16string name = base.toStdU16String();
        // Tries the base, then base_1, base_2 and so on. Both the names made in this call and the
        // race's stored types are checked, as neither source knows the other's names.
        for (int suffix = 1;; ++suffix) {
            bool taken = false;
            for (const S_MADEDESIGN& d : made) taken = taken || d.name == name;
            S_STORAGELINK other;
            if (!taken && !view.FindShipTypeOfRace(ownRace, name, other)) break;
            name = (base + QChar(u'_') + QString::number(suffix)).toStdU16String();
        }
        // A template name holding a blank is caught here, before the design is remembered, so no
        // later planet can refer to an undeclared type.
        if (!IsOrderWord(name)) {
            LogRefused(name);
            continue;
        }
        made.push_back(
            S_MADEDESIGN{design.drive, design.weapons, design.shields, design.cargo, int32_t(design.armament), name});
        // The declaration precedes the production line that uses it, for example "D Hauler_49x1
        // 20.00 1 5.00 10.00 14.50" and then "P Rome SHIP Hauler_49x1". Armament is written as a
        // whole number between drive and weapons.
        text += QStringLiteral("D %1 %2 %3 %4 %5 %6\nP %7 SHIP %1\n")
                    .arg(WStringToCString(name), Fixed2(design.drive), QString::number(int32_t(design.armament)),
                         Fixed2(design.weapons), Fixed2(design.shields), Fixed2(design.cargo),
                         WStringToCString(planetWord));
    }
}
