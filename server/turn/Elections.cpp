/*
 * Decides whether the game is over and gives the races their final roles. RunElections is the
 * standard election and tries its outcomes in a fixed order, while ApplyVictoryRule picks one
 * scenario rule by number. The first outcome that holds sets the roles and marks the game
 * completed, and later rules then return at once. Thresholds are shares of the total votes, with a
 * thousand inhabitants weighing one vote.
 */
#include "server/turn/Elections.h"

#include <algorithm>
#include <vector>

#include "server/kernel/Game.h"

namespace VORLAX_TURN {

using namespace VORLAX_KERNEL;

namespace {

// A population of 250000 weighs 250, the unit the vote thresholds are in.
double Weight(const Race& r) { return r.totalPopulation / 1000.0; }

// Looks at one side only; a race beyond the end of the vector counts as at war.
bool Peace(const Race& from, int to) {
    return to >= 0 && to < static_cast<int>(from.relations.size()) && from.relations[to] != 0;
}

void AllDefeated(Game& game) {
    for (Race& r : game.Races) r.SetRoleBarbarian();
}

void Finish(Game& game) { game.Completed = true; }

// The races of the vote cycle from e back to e ("Ally"), everyone else defeated.
void AllyCycle(Game& game, const std::vector<int>& cycle) {
    // Defeat comes first because it overwrites the role of every race, including those of the
    // cycle.
    AllDefeated(game);
    for (int n : cycle) game.Races[n].role = "Ally";
    Finish(game);
}

// The standard chain: from e's vote target, summing populations, until e comes round again.
bool StandardChain(const Game& game, const Race& e, double& sum, std::vector<int>& cycle) {
    // The sum is in inhabitants, not votes, so callers divide it by 1000. The starting race is
    // added last: if 1 votes for 2, 2 for 3 and 3 for 1, starting at 1 gives the cycle 2, 3, 1.
    sum = 0;
    cycle.clear();
    int a = e.voteFor;
    // The step limit ends chains that run into a loop without e, such as 1 to 2 to 3 to 2.
    for (int step = 0; step <= game.GetRaceCount(); ++step) {
        const Race* g = game.RaceAt(a);
        // A race voting for itself breaks the chain, so a cycle has at least two members.
        if (!g || g->voteFor == g->number) return false;
        sum += g->totalPopulation;
        cycle.push_back(a);
        if (a == e.number) return true;
        a = g->voteFor;
    }
    return false;
}

// A chain of races that do not vote for themselves, each admitted by `allowed`, closing at e.
template <class Allowed>
bool KarmaChain(const Game& game, const Race& e, Allowed allowed, double& total, std::vector<int>& cycle) {
    // Starts with e already counted, in votes. The caller must rule out an e that votes for
    // itself, as that would pass as a cycle of one.
    cycle = {e.number};
    total = Weight(e);
    int a = e.voteFor;
    while (a != e.number) {
        const Race* g = game.RaceAt(a);
        if (!g || g->isOut || !allowed(*g) || g->voteFor == g->number) return false;
        // Meeting a race twice means the votes circle without coming back to e; without this test
        // the loop would not end.
        for (int c : cycle)
            if (c == a) return false;
        cycle.push_back(a);
        total += Weight(*g);
        a = g->voteFor;
    }
    return true;
}

}  // namespace

void RunElections(Game& game) {
    if (game.IsCompleted() || game.FinishByScenario) return;
    const double total = game.GetTotalVotes();
    // With no votes the thresholds would be 0 and any race voting for itself would reach them.
    if (total == 0) {
        for (Race& r : game.Races) r.SetRoleLostInTime();
        Finish(game);
        return;
    }
    const double emperorShare = total * game.ElectionShare1;
    const double presidentShare = total * game.ElectionShare2;
    bool living = false;
    int emperor = -1;
    for (Race& r : game.Races) {
        // Totals are refreshed before Weight uses the population further down.
        r.RecalculateTotals();
        r.CountVotes();
        if (r.isOut) {
            r.SetRoleLostInTime();
            continue;
        }
        living = true;
        // An emperor needs the share by its own population; votes from others do not help at this
        // point.
        if (Weight(r) >= emperorShare && r.voteFor == r.number) {
            r.role = "Emperor";
            emperor = r.number;
        }
    }
    // A team is judged before single races, by the summed weight of its living members, and wins
    // or loses as a whole.
    if (game.IsTeamMode())
        for (int t = 0; t < game.GetTeamCount(); ++t) {
            double weight = 0;
            for (int m : game.GetTeam(t)->members)
                if (const Race* r = game.RaceAt(m); r && !r->isOut) weight += Weight(*r);
            if (weight < emperorShare) continue;
            for (Race& r : game.Races)
                if (!r.isOut) r.role = r.team == t ? "Ally" : "Barbarian";
            Finish(game);
            return;
        }
    if (!living) {
        Finish(game);
        return;
    }
    if (emperor >= 0) {
        Finish(game);
        for (Race& r : game.Races) {
            if (r.isOut) continue;
            // Once one race has qualified by weight, the roles go by votes received, so more than
            // one race can end as emperor.
            r.CountVotes();
            r.role = r.votes >= emperorShare ? "Emperor" : "Barbarian";
        }
        return;
    }
    // Here the votes of others count, but the candidate must still vote for itself.
    auto isPresident = [&](const Race& r) { return !r.isOut && r.votes >= presidentShare && r.voteFor == r.number; };
    for (const Race& p : game.Races) {
        if (!isPresident(p)) continue;
        const int president = p.number;
        Finish(game);
        for (Race& r : game.Races) {
            if (r.isOut) continue;
            if (isPresident(r))
                r.role = "President";
            else if (r.voteFor == president && Peace(game.Races[president], r.number))
                r.role = "Majority";
            else
                r.role = "Opposition";
        }
        return;
    }
    for (const Race& e : game.Races) {
        if (e.isOut) continue;
        double sum = 0;
        std::vector<int> cycle;
        if (StandardChain(game, e, sum, cycle) && sum / 1000 >= presidentShare) {
            for (Race& r : game.Races)
                if (!r.isOut) r.role = "Barbarian";
            for (int n : cycle) game.Races[n].role = "Ally";
            Finish(game);
            return;
        }
    }
    // The draw comes last in the condition, so the generator moves only in novice games from turn
    // 50 on.
    if (game.Turn >= 50 && game.IsNoviceMode() && game.Random.Int(100) < 25) {
        AllDefeated(game);
        Finish(game);
    }
}

// Takes the first race in order that votes for itself, has karma 0 and reaches the share x by its
// own weight.
void EmperorByWeight(Game& game, double x) {
    if (game.IsCompleted()) return;
    const double t = x * game.GetTotalVotes();
    for (const Race& r : game.Races)
        if (!r.isOut && r.karma == 0 && r.voteFor == r.number && Weight(r) >= t) {
            const int winner = r.number;
            for (Race& o : game.Races) o.SetRoleEmperor(winner);
            Finish(game);
            return;
        }
}

void PresidentByAllies(Game& game, double x) {
    if (game.IsCompleted()) return;
    const double t = x * game.GetTotalVotes();
    for (const Race& p : game.Races) {
        if (p.isOut || p.karma != 0 || p.voteFor != p.number) continue;
        double sum = Weight(p);
        // Supporters add their weight if they vote for the candidate and the candidate is at peace
        // with them.
        for (const Race& r : game.Races)
            if (!r.isOut && r.number != p.number && r.voteFor == p.number && Peace(p, r.number)) sum += Weight(r);
        if (sum < t) continue;
        const int president = p.number;
        // Also settles the races that are out, which the next loop skips.
        AllDefeated(game);
        for (Race& r : game.Races) {
            if (r.isOut) continue;
            if (r.number == president)
                r.role = "President";
            else
                r.role = r.voteFor == president && Peace(r, president) ? "Majority" : "Opposition";
        }
        Finish(game);
        return;
    }
}

void AllianceByChain(Game& game, double x) {
    if (game.IsCompleted()) return;
    const double t = x * game.GetTotalVotes();
    for (const Race& e : game.Races) {
        // Both the starting race and those the chain passes through must have karma 0.
        if (e.isOut || e.karma != 0 || e.voteFor == e.number) continue;
        double total = 0;
        std::vector<int> cycle;
        if (KarmaChain(
                game, e, [](const Race& g) { return g.karma == 0; }, total, cycle) &&
            total >= t) {
            AllyCycle(game, cycle);
            return;
        }
    }
}

void PairAlliance(Game& game, double x) {
    if (game.IsCompleted()) return;
    const double t = x * game.GetTotalVotes();
    for (const Race& p : game.Races) {
        // Both partners need karma below -10, so -10 itself is not enough, and must vote for each
        // other.
        if (p.isOut || p.karma >= -10 || p.voteFor == p.number) continue;
        const Race* q = game.RaceAt(p.voteFor);
        if (!q || q->isOut || q->voteFor != p.number || q->karma >= -10) continue;
        if (Weight(p) + Weight(*q) >= t) {
            AllyCycle(game, {p.number, q->number});
            return;
        }
    }
}

void AllianceByChainKarma(Game& game, double x) {
    if (game.IsCompleted()) return;
    const double t = x * game.GetTotalVotes();
    for (const Race& e : game.Races) {
        if (e.isOut || e.karma <= 10 || e.voteFor == e.number) continue;
        double total = 0;
        std::vector<int> cycle;
        // Neutral races may link the chain, but the one it starts from has karma above 10.
        const auto allowed = [](const Race& g) { return g.karma == 0 || g.karma > 10; };
        if (!KarmaChain(game, e, allowed, total, cycle) || total < t) continue;
        // The alliance fails if a living race with karma above 10 stands outside it: a cycle with
        // karma 12 and 0 does not win while another race has 15.
        bool everyHighKarma = true;
        for (const Race& r : game.Races)
            if (!r.isOut && r.karma > 10 && std::find(cycle.begin(), cycle.end(), r.number) == cycle.end())
                everyHighKarma = false;
        if (!everyHighKarma) continue;
        AllyCycle(game, cycle);
        return;
    }
}

void EmperorByPlanets(Game& game, double x) {
    if (game.IsCompleted()) return;
    // The fraction is cut off and the count must exceed it: 25 planets at 0.5 give 12, so 13 are
    // needed.
    const int t = static_cast<int>(game.GetPlanetCount() * x);
    for (const Race& r : game.Races)
        if (!r.isOut && static_cast<int>(r.ownedPlanets.size()) > t) {
            const int winner = r.number;
            for (Race& o : game.Races) o.SetRoleEmperor(winner);
            Finish(game);
            return;
        }
}

void EmperorByVotes(Game& game, double x) {
    if (game.IsCompleted()) return;
    const double t = x * game.GetTotalVotes();
    // Without votes the threshold is 0, and nobody should win by it.
    if (t == 0) return;
    for (Race& r : game.Races)
        if (r.IsCandidate(t)) {
            const int winner = r.number;
            for (Race& o : game.Races) o.SetRoleEmperor(winner);
            Finish(game);
            return;
        }
}

void PresidentOrAllianceByVotes(Game& game, double x) {
    if (game.IsCompleted()) return;
    const double t = x * game.GetTotalVotes();
    if (t == 0) return;
    // Votes of all races are counted before any is compared, and a single president is sought
    // before any chain.
    for (Race& r : game.Races) r.CountVotes();
    for (const Race& p : game.Races)
        if (!p.isOut && p.voteFor == p.number && p.votes >= t) {
            const int president = p.number;
            for (Race& r : game.Races) r.SetRolePresident(president);
            Finish(game);
            return;
        }
    for (const Race& e : game.Races) {
        if (e.isOut) continue;
        double sum = 0;
        std::vector<int> cycle;
        if (StandardChain(game, e, sum, cycle) && sum / 1000 >= t) {
            AllyCycle(game, cycle);
            return;
        }
    }
}

// The numbers not listed do nothing. Kind 1 ends the game with everyone defeated and does not use
// x.
void ApplyVictoryRule(Game& game, int subKind, double x) {
    switch (subKind) {
        case 1:
            if (game.IsCompleted()) return;
            AllDefeated(game);
            Finish(game);
            return;
        case 5:
            return PresidentOrAllianceByVotes(game, x);
        case 6:
            return EmperorByVotes(game, x);
        case 7:
            return EmperorByPlanets(game, x);
        case 11:
            return EmperorByWeight(game, x);
        case 12:
            return PresidentByAllies(game, x);
        case 13:
            return AllianceByChain(game, x);
        case 14:
            return PairAlliance(game, x);
        case 15:
            return AllianceByChainKarma(game, x);
        default:
            return;
    }
}

}  // namespace VORLAX_TURN
