#pragma once
// Rules the report sections share: where a group is considered to be, how a
// reader names a planet, what it may know of a rival planet's production, and
// the columns of the planet tables.
#include <string>
#include <vector>

#include "server/kernel/Game.h"
#include "server/reports/ReportTable.h"

namespace VORLAX_KERNEL {

// Section titles and column orders shared with the report's readers.
namespace Vocabulary = ReportVocabulary;

// A group launched or transferred this turn is still at the planet it left;
// any other at its destination.
inline int GroupPlanet(const Group& g) {
    return g.state == Launched || g.state == Transferred ? g.origin : g.destination;
}

// The planet's name when the reader sees it, else "#" and the number it sees;
// a planet without a name is written by its number, so every cell is one word.
std::string KnownPlanetName(const Race& reader, int planet);
// "#" and the true number (the game master's tables).
inline std::string TruePlanetName(int planet) { return PlanetNumberText(planet); }

// The production of a rival's planet as the reader may know it: with "Hide
// changing of production." the current one only for a race that trusts the
// reader or, in team mode, a team mate; else the production before the last
// order. Without the option, the current one.
bool KnowsCurrentProduction(const Game& game, const Race& reader, const Race& owner);
std::string KnownProductionName(const Game& game, const Race& reader, const Planet& p);
// Kind and subject of that production.
int KnownProductionKind(const Game& game, const Race& reader, const Planet& p);
const std::string& KnownProductionSubject(const Game& game, const Race& reader, const Planet& p);

// The owner of a destination covers a moving group for the reader: the reader
// itself, a race that trusts it, or a team mate in team mode.
bool CoversForReader(const Game& game, const Race& reader, int owner);

// Whether the reader's bombings table lists the bombings of this planet: it
// sees the planet, bombed there, or is the attacker or the owner of a record.
bool BombingsShownTo(const Game& game, const Race& reader, const Planet& p);
// The planets that this turn's hyperchannels, fields and unreachable marks name.
std::vector<int> ScenarioPlanetsOfTurn(const Game& game);
bool IsHyperchannel(const ScenarioAction& a);
bool IsField(const ScenarioAction& a);
bool IsUnreachableMark(const ScenarioCondition& c);

// The columns of a race's planets table.
void AddFullPlanetColumns(ReportTable& t);
// A text for a cell that must hold one word.
inline std::string WordOrDash(const std::string& text) { return text.empty() ? std::string("-") : text; }
// The name of a group's ship type ("-" for a type that is gone).
inline std::string TypeName(const Group& g) {
    const ShipType* type = g.GetShipType();
    return WordOrDash(type ? type->name : std::string());
}

}  // namespace VORLAX_KERNEL
