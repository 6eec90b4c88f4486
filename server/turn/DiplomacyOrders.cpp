/*
 * Carries out the war, peace and vote orders by changing the ordering race alone and answering
 * with a text for the player. Each order checks its words and whether it is allowed, finds the
 * named race and then writes the relation, the vote or the role. Naming oneself addresses
 * everybody in the war and peace orders.
 */
#include "server/turn/DiplomacyOrders.h"

#include "server/kernel/Game.h"

namespace VORLAX_TURN {

using namespace VORLAX_KERNEL;

namespace {
// Entries missing on the way are filled with 0, which is war: setting race 4 in a vector of two
// makes five entries, with 2 and 3 at war.
void SetRelation(Race& race, int other, int32_t value) {
    if (other < 0) return;
    if (race.relations.size() <= static_cast<size_t>(other)) race.relations.resize(other + 1, 0);
    race.relations[other] = value;
}
}  // namespace

std::string WarOrder(Race& race, OrderWords& w) {
    if (w.size() != 2) return " - Invalid number of parameters";
    Game* game = race.GetParent();
    const int other = game ? game->FindRaceId(w[1]) : -1;
    if (other < 0) return " - Race " + w[1] + " unknown";
    if (other == race.number) {
        // War on everybody replaces the whole vector, so the race's own entry has to be set back
        // to peace.
        race.relations.assign(game->Races.size(), 0);
        SetRelation(race, race.number, 1);
    } else {
        SetRelation(race, other, 0);
    }
    return " - OK";
}

std::string PeaceOrder(Race& race, OrderWords& w) {
    Game* game = race.GetParent();
    if (!game || game->IsACommandDisabled()) return " - A command disabled";
    if (w.size() != 2) return " - Invalid number of parameters";
    const int other = game->FindRaceId(w[1]);
    if (other < 0) return " - Race " + w[1] + " unknown";
    if (other == race.number) {
        // Races in hatred are passed over and keep the relation they had.
        for (const Race& r : game->Races)
            if (!race.hatred.count(r.number)) SetRelation(race, r.number, 1);
        return " - OK";
    }
    if (race.hatred.count(other)) return " - A command disabled";
    SetRelation(race, other, 1);
    return " - OK";
}

std::string VoteOrder(Race& race, OrderWords& w) {
    Game* game = race.GetParent();
    if (!game || game->IsVCommandDisabled()) return " - V command disabled";
    if (w.size() != 2) return " - Invalid number of parameters";
    // Conditions come before race names, so a word that matches both changes the role and leaves
    // the vote as it was.
    for (const ScenarioCondition& c : game->Conditions) {
        if (!c.MatchesName(game->Turn, w[1])) continue;
        if (c.Kind == SpecialVoteIfPlanetExists && race.ownedPlanets.empty())
            return " - You must have some planets to change you state to " + c.Comment;
        race.roleMode = c.Comment;
        return " - OK (you're " + c.Comment + " now.)";
    }
    const int other = game->FindRaceId(w[1]);
    if (other < 0) return " - Race " + w[1] + " unknown";
    if (game->IsTeamMode() && other != race.number) return " - V command disabled by team-mode";
    if (race.hatred.count(other)) return " - V command disabled";
    race.voteFor = other;
    return " - OK";
}

}  // namespace VORLAX_TURN
