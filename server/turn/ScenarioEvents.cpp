/*
 * Applies a game's scenario actions and counters and sends its messages at the points of the turn
 * that ProcessTurn chooses. ApplyActions picks one of two lists and hands each entry to
 * ApplyAction, which drops those not active this turn and sorts the rest by kind; group actions go
 * on to GroupAction. A second pass repeats only the two speed operations. These multiply the
 * groups' speed factors, so the factors must be reset to 1 before each pass. Messages go out
 * through the host and change nothing in the game here.
 */
#include "server/turn/ScenarioEvents.h"

#include <algorithm>
#include <locale>
#include <sstream>
#include <vector>

#include "server/kernel/Game.h"
#include "server/kernel/TournamentEntry.h"
#include "server/turn/Elections.h"
#include "server/turn/TurnEngine.h"

namespace VORLAX_TURN {

using namespace VORLAX_KERNEL;

namespace {

// Code 10 is the union of the other two: 8 takes groups in space, 9 those launched or transferred.
bool StateMatches(int code, int state) {
    switch (code) {
        case 8:
            return state == In_Space;
        case 9:
            return state == Launched || state == Transferred;
        case 10:
            return state == Launched || state == In_Space || state == Transferred;
        default:
            return false;
    }
}

// Runs one operation over all races still in the game. The second pass stops at once for anything
// but 9 and 10, so landings, kills and clones do not happen twice in a turn.
void GroupAction(Game& game, const ScenarioAction& a, bool secondPass) {
    const int subject = a.Operation;
    if (secondPass && subject != 9 && subject != 10) return;
    for (Race& race : game.Races) {
        if (race.isOut) continue;
        switch (subject) {
            case 1:
                for (Group& g : race.groups)
                    if (g.ships > 0) g.LandInSpace();
                break;
            case 2:
                race.CancelLaunches({a.Set1.begin(), a.Set1.end()}, {a.Set2.begin(), a.Set2.end()});
                break;
            case 5:
                for (Group& g : race.groups) g.KillAt(a.Target);
                break;
            case 7:
                if (!a.Set2.empty()) race.CloneGroups({a.Set1.begin(), a.Set1.end()}, {a.Set2.begin(), a.Set2.end()});
                break;
            case 9: {
                if (a.SubKind < 8 || a.SubKind > 10) break;
                // Both ends of the flight must be in the union of the two sets, in either
                // direction: with {3} and {7} a flight from 7 to 3 counts like one from 3 to 7. If
                // either set is empty, planets are not tested at all.
                auto listed = [&](int planet) { return a.Set1.count(planet) || a.Set2.count(planet); };
                for (Group& g : race.groups)
                    if (g.ships > 0 && StateMatches(a.SubKind, g.state) &&
                        (a.Set1.empty() || a.Set2.empty() || (listed(g.destination) && listed(g.origin))))
                        g.speedFactor *= a.Factor;
                break;
            }
            case 10: {
                // A vertex whose planet name was unknown is no vertex at all.
                std::vector<int> region;
                for (int v : a.Values)
                    if (game.PlanetAt(v)) region.push_back(v);
                // Fewer than two known planets make no region, and the action is skipped.
                if (region.size() >= 2) race.ModifySpeedInRegion(region, a.Flag != 0, a.Factor, a.SubKind);
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace

void ApplyAction(Game& game, const ScenarioAction& a, bool secondPass) {
    if (!a.IsActiveAt(game.Turn)) return;
    switch (a.Kind) {
        case 1:
            if (!secondPass && a.Operation == 8) ApplyVictoryRule(game, a.SubKind, a.Amount / 100);
            return;
        case 2:
            if (!secondPass && a.Operation == 6)
                for (Planet& p : game.Planets) p.EraseColonists();
            return;
        case 3:
            if (!secondPass && a.Operation >= 3 && a.Operation <= 15) a.Run(game);
            return;
        case 4:
            GroupAction(game, a, secondPass);
            return;
        default:
            return;
    }
}

void ApplyActions(Game& game, bool firstList, bool secondPass) {
    const std::vector<ScenarioAction>& list = firstList ? game.PreActions : game.Actions;
    for (size_t i = 0; i < list.size(); ++i) ApplyAction(game, list[i], secondPass);
}

void ApplyCounters(Game& game) {
    for (const ScenarioCounter& c : game.Counters) c.RunCounter(game, false);
}

namespace {
// A message to an unknown race or planet is dropped without a word. A broadcast carries the
// tournaments report only with SubKind 1.
void SendMessage(Game& game, ITurnHost& host, const ScenarioMessage& m) {
    switch (m.Kind) {
        case 2:
            host.SendServerBroadcast(game, m.Text,
                                     m.SubKind == 1 ? VORLAX_KERNEL::TournamentsReport(game) : std::string());
            break;
        case 3:
            if (game.RaceAt(m.Target)) host.SendServerMessage(game, m.Text, m.Target);
            break;
        case 4:
            if (game.PlanetAt(m.Planet1) && game.PlanetAt(m.Planet2))
                host.SendServerHypercast(game, m.Text, m.Planet1, m.Planet2);
            break;
        default:
            break;  // broadcasts are printed by the race reports
    }
}
}  // namespace

void SendMessages(Game& game, ITurnHost& host) {
    for (const ScenarioMessage& m : game.ScenarioMessages)
        if (m.IsActiveAt(game.Turn)) SendMessage(game, host, m);
}

// Looks at the Suspended mark and not at the turn, so the caller must make sure that the game is
// over.
void SendFinalMessages(Game& game, ITurnHost& host) {
    for (const ScenarioMessage& m : game.ScenarioMessages)
        if (m.Suspended && m.Kind == 2) SendMessage(game, host, m);
}

}  // namespace VORLAX_TURN
