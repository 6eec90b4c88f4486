/*
 * Decides how much a reader may be told and which scenario entries concern the current turn, so
 * that the report sections apply the same rules. The questions about production come down to
 * KnowsCurrentProduction, which compares the reader with the planet's owner. The functions keep no
 * state and work on the game and race passed in.
 */
#include "server/reports/ReportSectionHelpers.h"

namespace VORLAX_KERNEL {

std::string KnownPlanetName(const Race& reader, int planet) {
    std::string name = reader.GetPlanetName(planet);
    return name.empty() ? PlanetNumberText(reader.GetVisiblePlanetNumber(planet)) : name;
}

bool KnowsCurrentProduction(const Game& game, const Race& reader, const Race& owner) {
    // Trust is read from the owner's side: the owner has to trust the reader, and the reader's own
    // trust does not count.
    if (!game.IsProductionChangeHidden() || owner.number == reader.number) return true;
    if (owner.trust.count(reader.number)) return true;
    // The reader's team has to exist, so two races that share a team number without a team are not
    // mates.
    return game.IsTeamMode() && game.GetTeam(reader.team) != nullptr && owner.team == reader.team;
}

namespace {
// A planet without an owner has nobody to hide its production from, so the current one is told.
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

// Returns a reference into the planet, so it must not be used after the planet is gone or its
// production has changed.
const std::string& KnownProductionSubject(const Game& game, const Race& reader, const Planet& p) {
    return KnowsCurrent(game, reader, p) ? p.productionSubject : p.previousProductionSubject;
}

bool CoversForReader(const Game& game, const Race& reader, int owner) {
    const Race* o = game.RaceAt(owner);
    if (!o) return false;
    if (o->number == reader.number || o->trust.count(reader.number)) return true;
    return game.IsTeamMode() && game.GetTeam(reader.team) != nullptr && o->team == reader.team;
}

// Sight or a bombing by the reader settles it at once; otherwise one record with the reader as
// attacker or victim is enough.
bool BombingsShownTo(const Game& /*game*/, const Race& reader, const Planet& p) {
    if (reader.SeesPlanet(p.number) || reader.bombedPlanets.count(p.number)) return true;
    for (const PlanetBombing& b : p.bombings)
        if (b.attacker == reader.number || b.victim == reader.number) return true;
    return false;
}

bool IsHyperchannel(const ScenarioAction& a) {
    return a.Kind == 4 && a.Operation == 9 && a.SubKind >= 8 && a.SubKind <= 10;
}
bool IsField(const ScenarioAction& a) { return a.Kind == 4 && a.Operation == 10 && a.SubKind >= 8 && a.SubKind <= 10; }
bool IsUnreachableMark(const ScenarioCondition& c) { return c.Kind == DisallowToSend || c.Kind == DisallowToSetRoute; }

std::vector<int> ScenarioPlanetsOfTurn(const Game& game) {
    std::vector<int> planets;
    for (const std::vector<ScenarioAction>* list : {&game.PreActions, &game.Actions})
        for (const ScenarioAction& a : *list) {
            // An action that passes as a channel is not tested as a field, so it adds its two sets
            // but not its Values. Repeated planets stay in the list; PlanetsNamedByNumber removes
            // them with its set.
            if (!a.AllowsB(game.Turn)) {
                planets.insert(planets.end(), a.Set1.begin(), a.Set1.end());
                planets.insert(planets.end(), a.Set2.begin(), a.Set2.end());
            } else if (!a.AllowsA(game.Turn)) {
                planets.insert(planets.end(), a.Values.begin(), a.Values.end());
            }
        }
    for (const ScenarioCondition& c : game.Conditions)
        if (c.IsKind6Or7(game.Turn)) planets.push_back(c.Planet);
    return planets;
}

void AddFullPlanetColumns(ReportTable& t) { t.AddColumns(ReportVocabulary::kPlanetColumns); }

}  // namespace VORLAX_KERNEL
