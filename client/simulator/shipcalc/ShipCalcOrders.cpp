/*
 * Checks whether a design may be ordered and turns the calculator's state into order text, a
 * simulator group and side numbers. The functions keep no state; CanOrderDesign is the check to
 * make before building an order, since the order functions format whatever they are given.
 */
#include "client/simulator/shipcalc/ShipCalcOrders.h"

#include <algorithm>

#include "client/turndata/ShipFigures.h"

namespace {
// Fractions above 1 pass: 1.5 is valid, while 0.5, negative values and NaN are not.
bool NoneOrWhole(float v) { return v == 0 || v >= 1; }
QString Fixed(float v) { return QString::number(double(v), 'f', 2); }
}  // namespace

bool IsValidShipDesign(const S_SHIPTYPERECORD& d) {
    if (!NoneOrWhole(d.drive) || !NoneOrWhole(d.shields) || !NoneOrWhole(d.cargo)) return false;
    const bool armed = d.armament >= 1 && d.weapons >= 1;
    const bool unarmed = d.armament == 0 && d.weapons == 0;
    return (armed || unarmed) && CalcTypeMass(d) > 0;
}

bool CanOrderDesign(const QString& name, const S_SHIPTYPERECORD& design, uint32_t options,
                    const std::set<QString>& ownNames) {
    // Blanks separate the fields of an order line, so a name containing one would shift the fields
    // after it.
    if (name.isEmpty() || name.contains(QLatin1Char(' ')) || name.contains(QLatin1Char('\t'))) return false;
    if (name.endsWith(QStringLiteral("_research"), Qt::CaseInsensitive)) return false;
    if (!IsValidShipDesign(design)) return false;
    if (name.startsWith(QLatin1Char('_')) && !(options & 0x2)) return false;
    return !ownNames.contains(name.toLower());
}

// All values go into one arg call, so a "%2" inside the name is not replaced by a later value.
QString DesignOrder(const QString& name, const S_SHIPTYPERECORD& d) {
    return QStringLiteral("D %1 %2 %3 %4 %5 %6")
        .arg(name, Fixed(d.drive), QString::number(d.armament), Fixed(d.weapons), Fixed(d.shields), Fixed(d.cargo));
}

QString DesignAndProduceOrder(const QString& name, const S_SHIPTYPERECORD& design, const QString& planet) {
    return DesignOrder(name, design) + QStringLiteral("\nP %1 SHIP %2").arg(planet, name);
}

DROP::S_DROPGROUP CalculatorGroup(const CShipCalcModel& model, const QString& name, const std::u16string& race) {
    DROP::S_DROPGROUP g;
    g.owner.race = model.race;
    g.owner.raceName = race;
    g.group = model.tech;
    // The form's technologies include the race's level where the model has 0, so Recompute must
    // have run.
    for (int i = 0; i < 4; ++i) g.group.tech[i] = model.form.tech[i];
    g.planet = model.planet;
    g.shipType = model.design;
    g.shipTypeName = name.toStdU16String();
    // Cut to whole ships: 2.7 gives 2, and 0.4 gives 0, raised to 1.
    g.group.ships = std::max(1, int(model.form.shipsPerTurn));
    return g;
}

// Sorting puts the highest number last: 3, 1, 1 becomes 1, 3, 4. At 255 nothing is added, as the
// next number would wrap to 0.
std::vector<uint8_t> CalculatorSideNumbers(std::vector<uint8_t> existing) {
    std::sort(existing.begin(), existing.end());
    existing.erase(std::unique(existing.begin(), existing.end()), existing.end());
    if (existing.empty())
        existing.push_back(0);
    else if (existing.back() < 255)
        existing.push_back(uint8_t(existing.back() + 1));
    return existing;
}
