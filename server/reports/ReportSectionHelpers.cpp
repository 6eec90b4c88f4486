#include "server/reports/ReportSectionHelpers.h"

namespace VORLAX_KERNEL {

std::string KnownPlanetName(const Race& reader, int planet) {
    std::string name = reader.GetPlanetName(planet);
    return name.empty() ? PlanetNumberText(reader.GetVisiblePlanetNumber(planet)) : name;
}

bool KnowsCurrentProduction(const Game& game, const Race& reader, const Race& owner) {
    if (!game.IsProductionChangeHidden() || owner.number == reader.number) return true;
    if (owner.trust.count(reader.number)) return true;
    return game.IsTeamMode() && game.GetTeam(reader.team) != nullptr && owner.team == reader.team;
}

namespace {
bool KnowsCurrent(const Game& game, const Race& reader, const Planet& p) {
    const Race* owner = game.RaceAt(p.owner);
    return !owner || KnowsCurrentProduction(game, reader, *owner);
}
}  // namespace

std::string KnownProductionName(const Game& game, const Race& reader, const Planet& p) {
    return WordOrDash(KnowsCurrent(game, reader, p) ? p.GetProductionName() : p.GetPreviousProductionName());
}

int KnownProductionKind(const Game& game, const Race& reader, const Planet& p) {
    return KnowsCurrent(game, reader, p) ? p.productionKind : p.previousProductionKind;
}

const std::string& KnownProductionSubject(const Game& game, const Race& reader, const Planet& p) {
    return KnowsCurrent(game, reader, p) ? p.productionSubject : p.previousProductionSubject;
}

bool CoversForReader(const Game& game, const Race& reader, int owner) {
    const Race* o = game.RaceAt(owner);
    if (!o) return false;
    if (o->number == reader.number || o->trust.count(reader.number)) return true;
    return game.IsTeamMode() && game.GetTeam(reader.team) != nullptr && o->team == reader.team;
}

void AddFullPlanetColumns(ReportTable& t) {
    t.AddColumn('#', ReportTable::IntegerColumn)
        .AddColumn('X', ReportTable::RealColumn)
        .AddColumn('Y', ReportTable::RealColumn)
        .AddColumn('N', ReportTable::TextColumn);
    for (char c : {'S', 'P', 'I', 'R'}) t.AddColumn(c, ReportTable::RealColumn);
    t.AddColumn('P', ReportTable::TextColumn);
    for (char c : {'$', 'M', 'C', 'L'}) t.AddColumn(c, ReportTable::RealColumn);
}

}  // namespace VORLAX_KERNEL
