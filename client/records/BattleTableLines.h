#pragma once
// Parsers of the lines of a battle table file, which the simulator's import
// command reads line by line and hands over (it also keeps the race named by
// the last "; Race:" line and decides which parser a file's lines go to).
// Each parser appends at most one group, with a new id, to the side, and
// ignores a line that does not match its form; they answer whether a group
// was added. Words are read bounded: an overlong word in a user's file is
// only a long name, never a fault. The caller holds the side's lock.
#include <cstdint>
#include <string>

#include "client/records/SimulatorSide.h"

// A mass, technology or load a battle table may give: at least 0 and finite
// as the float that keeps it (a number past the float's range, NaN or an
// infinity is refused, as the scenario readers refuse them).
bool BattleTableMeasure(double value);
// A count of guns or ships: 0 up to the largest int32.
bool BattleTableCount(int64_t value);

// "guns wm:wt sm:st mass ships": guns, weapons mass and technology, shields
// mass and technology, the mass of one ship and the number of ships. The
// drive takes the mass that the other parts leave (drive technology 1 when
// that is above 0, none when the parts already weigh as much or more).
bool ParsePlainBattleLine(CSimulatorSide& side, const std::u16string& line, int32_t& counter);
// The plain line followed by "; Shiptype: name"; owner is the race of the last "; Race:" line.
bool ParseShipTypeBattleLine(CSimulatorSide& side, const std::u16string& line, const std::u16string& owner,
                             int32_t& counter);
// "* Own=race Nm=type word Dr=mass:tech Cr=mass:tech GC=load [St=state [Descr=text]]"
// and the next line "guns wm:wt sm:st mass ships". The group is enabled when
// there is no state or the state is exactly "enabled".
bool ParseTwoLineBattleEntry(CSimulatorSide& side, const std::u16string& first, const std::u16string& second,
                             int32_t& counter);
// "; Race: name": true with the race's name.
bool ParseBattleTableRace(const std::u16string& line, std::u16string& race);
