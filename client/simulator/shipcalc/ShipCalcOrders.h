#pragma once
// What the ship calculator writes and checks without a window: the design
// rules a new ship type's name and parts must meet, the order lines that
// design a type (and set a planet to produce it), the group it puts into a
// simulator side, and the side numbers its side menu offers.
#include <QString>
#include <cstdint>
#include <set>
#include <vector>

#include "client/simulator/shipcalc/ShipCalcModel.h"
#include "client/turndata/DropRecords.h"

// Drive, shields and cargo each 0 or at least 1; guns at least 1 with
// weapons at least 1, or no guns and no weapons; a mass above 0.
bool IsValidShipDesign(const S_SHIPTYPERECORD& design);

// The design order can be given: a name without blanks that does not end
// in "_research", begins with "_" only when the game allows it (option bit
// 0x2), is not one of the race's types (ownNames in lower case), and a valid design.
bool CanOrderDesign(const QString& name, const S_SHIPTYPERECORD& design, uint32_t options,
                    const std::set<QString>& ownNames);

// "D name D A W S C".
QString DesignOrder(const QString& name, const S_SHIPTYPERECORD& design);
// The design order, then "P planet SHIP name" on a line of its own.
QString DesignAndProduceOrder(const QString& name, const S_SHIPTYPERECORD& design, const QString& planet);

// The group the calculator adds to a simulator side: its race, technologies,
// planet, design and name, as many ships as the planet builds in a turn (at least 1).
DROP::S_DROPGROUP CalculatorGroup(const CShipCalcModel& model, const QString& name, const std::u16string& race);

// The sides of the side menu: the existing numbers in order and one more
// (the last + 1, or 0 with none; none when the last is 255).
std::vector<uint8_t> CalculatorSideNumbers(std::vector<uint8_t> existing);
