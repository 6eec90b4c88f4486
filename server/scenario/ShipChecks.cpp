// The checks a scenario race must pass before it is accepted. Besides the
// rules of the format, negative, not-a-number or infinite parts, levels,
// counts and cargo are refused: they would give negative speeds and defences
// in battle, or figures no report can show.
#include <cmath>

#include "server/scenario/ScenarioException.h"
#include "server/scenario/ScenarioRecords.h"

namespace SCENARIO {
namespace {

using Race = ScenarioRecords::Race;

// Never returns, and callers rely on it: after a failed find, the next statement dereferences the
// iterator.
[[noreturn]] void Refuse(const std::string& before, const std::string& name, const std::string& after) {
    throw CScenarioException(before + name + after);
}

// Below 0, NaN or infinite: no level, part or cargo can be any of them.
bool Negative(double v) { return !(v >= 0) || !std::isfinite(v); }

// The part shared by groups and heroes; the opening tells them apart in the message. A count of 0
// passes.
void CheckGroupNumbers(const Race::Group& g, const char* opening) {
    if (g.num < 0) Refuse(opening, g.name, "\" has got an invalid number of ships.");
    if (Negative(g.cargo_weight)) Refuse(opening, g.name, "\" has got an invalid cargo.");
}

}  // namespace

void CheckShipTypeDesign(const Race::ShipType& d, const std::string& n) {
    // Guns and weapon mass go together: arm 2 needs weapons of at least 1, and arm 0 needs weapons
    // of 0. A NaN weapons slips through these comparisons and is caught by the loop below.
    if ((d.arm != 0 && d.weapons < 1) || (d.arm == 0 && d.weapons > 0) || d.arm < 0)
        Refuse("Shiptype \"", n, "\" has got an incorrect design of weapons module.");
    double sum = 0;
    for (double part : {d.drive, d.weapons, d.shields, d.cargo}) {
        sum += part;
        // A part is either absent (0) or at least 1, so 0.5 is refused while 0 and 1 pass.
        if ((part > 0 && part < 1) || Negative(part)) Refuse("Shiptype \"", n, "\" has got an incorrect design.");
    }
    // Each part is now 0 or at least 1, so a sum below 1 means that all four are 0.
    if (sum < 1) Refuse("Shiptype \"", n, "\" has got zero mass.");
}

// Ship types get the full design rules. Heroes types may have parts between 0 and 1, guns without
// weapons, or no mass at all.
void CheckShipTypes(const Race& race) {
    for (const auto& [name, design] : race.shiptypes) CheckShipTypeDesign(design, name);
    // A heroes type's design is free, but never negative.
    for (const auto& [name, design] : race.heroestypes)
        for (double part : {design.drive, design.weapons, design.shields, design.cargo})
            if (Negative(part) || design.arm < 0) Refuse("Heroes type \"", name, "\" has got an incorrect design.");
}

// Compares the group's own levels, inherited from TechLevel, with the parts of the design its name
// refers to.
void Race::Group::CheckShipType(const std::map<std::string, ShipType>& shipTypes) const {
    auto it = shipTypes.find(name);
    if (it == shipTypes.end()) Refuse("\"", name, "\" ships type is not defined.");
    const ShipType& t = it->second;
    struct Pair {
        double part;
        double level;
        const char* ending;
    } pairs[] = {
        {t.drive, drive, "\" has got an invalid drives definition."},
        {t.weapons, weapons, "\" has got an invalid weapons definition."},
        {t.shields, shields, "\" has got an invalid shields definition."},
        {t.cargo, cargo, "\" has got an invalid cargos definition."},
    };
    // A part in the design needs a level of at least 1; without the part the level may be 0, but
    // still not between 0 and 1. With a drive part of 2, level 0.5 is refused; with part 0, levels
    // 0 and 1.2 pass. Negative is needed for NaN, which fails each of the other comparisons.
    for (const auto& p : pairs)
        if ((p.part > 0 && p.level < 1) || (p.level > 0 && p.level < 1) || Negative(p.level))
            Refuse("One group of ship type \"", name, p.ending);
    // Reached with four zero levels only if the design has no positive part, which
    // CheckShipTypeDesign refuses; this covers a design that was not checked first.
    if (drive + weapons + shields + cargo < 1) Refuse("One group of ship type \"", name, "\" has got an invalid mass.");
    CheckGroupNumbers(*this, "One group of ship type \"");
}

// The heroes type only has to exist; its parts are not compared with the levels. A hero may
// therefore have a level of 0 or 0.5 where a group would be refused.
void Race::Group::CheckHeroesType(const std::map<std::string, HeroesType>& heroesTypes) const {
    if (heroesTypes.find(name) == heroesTypes.end()) Refuse("\"", name, "\" heroes type is not defined.");
    struct Level {
        double level;
        const char* ending;
    } levels[] = {
        {drive, "\" has got an invalid drives definition."},
        {weapons, "\" has got an invalid weapons definition."},
        {shields, "\" has got an invalid shields definition."},
        {cargo, "\" has got an invalid cargos definition."},
    };
    for (const auto& l : levels)
        if (Negative(l.level)) Refuse("One hero of heroes type \"", name, l.ending);
    CheckGroupNumbers(*this, "One hero of heroes type \"");
}

// Levels below 1, including 0, pass here; the stricter bound applies to groups only.
void CheckRaceLevels(const Race& race) {
    for (double level : {race.drive, race.weapons, race.shields, race.cargo})
        if (Negative(level)) Refuse("Race \"", race.name, "\" has got an invalid technology level.");
    for (const auto& [name, science] : race.sciences)
        for (double part : {science.drive, science.weapons, science.shields, science.cargo})
            if (Negative(part))
                Refuse("Science \"", name, "\" of race \"" + race.name + "\" has got an invalid level.");
}

// A name may not stand in both design maps. That is tested before the groups and heroes, so it is
// the fault reported when there are several. The designs themselves are left to CheckShipTypes.
void CheckRaceGroups(const Race& race) {
    for (const auto& [name, design] : race.shiptypes)
        if (race.heroestypes.count(name) != 0)
            Refuse("Heroes types and ships types lists have got an intersection for the race with name \"", race.name,
                   "\".");
    for (const auto& group : race.groups) group.CheckShipType(race.shiptypes);
    for (const auto& hero : race.heroes) hero.CheckHeroesType(race.heroestypes);
}

}  // namespace SCENARIO
