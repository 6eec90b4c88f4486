/*
 * Answers questions about the battles in a turn's report by walking their records afresh on each
 * call, with no results cached. Two queries pick or add up losses at a planet. The other two share
 * BuildTargets, a table from shooter to the races it fired at: the war query prints it as it is,
 * while the peace query uses it to rule out pairs among the races that met. Both print through
 * AppendPairs.
 */
#include "client/turndata/readers/BattleQueries.h"

#include <map>
#include <set>

#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBView.h"

namespace {

// Orders links by page, then slot, to make them usable as keys. Pages compare as unsigned, so page
// -1 sorts last. The order of the reported pairs follows from this, not from race names.
struct LinkOrder {
    bool operator()(const S_STORAGELINK& a, const S_STORAGELINK& b) const {
        if (a.page != b.page) return uint32_t(a.page) < uint32_t(b.page);
        return a.slot < b.slot;
    }
};
using LinkSet = std::set<S_STORAGELINK, LinkOrder>;
using TargetTable = std::map<S_STORAGELINK, LinkSet, LinkOrder>;

// Gathers shots over the whole report, not per battle. The set folds repeats, so ten shots of A at
// B leave one entry; a shot lacking either race is skipped.
TargetTable BuildTargets(const CGameDBView& view) {
    TargetTable targets;
    view.ForEachOfKind<RK_BATTLE>(kKeyReport, [&](const S_STORAGELINK&, S_BATTLERECORD* b) {
        view.ForEach<RK_SHOT>(S_STORAGELINK(b->shots), [&](const S_STORAGELINK&, S_SHOTRECORD* s) {
            const S_STORAGELINK a = s->attackerRace, t = s->targetRace;
            if (!a.IsNone() && !t.IsNone()) targets[a].insert(t);
            return true;
        });
        return true;
    });
    return targets;
}

// Pairs are directed: A/B and B/A are separate entries. New pairs go behind whatever the vector
// already holds.
void AppendPairs(const CGameDBView& view, const TargetTable& table, std::vector<std::u16string>& pairs) {
    for (const auto& [a, set] : table)
        for (const S_STORAGELINK& b : set) pairs.push_back(view.NameOfRace(a) + u"/" + view.NameOfRace(b));
}

}  // namespace

void CBattleQueries::GetPlanetBattles(const S_STORAGELINK& planet, S_STORAGELINK& out) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (!view) return;
    bool found = false;
    double best = 0;
    view.ForEachOfKind<RK_BATTLE>(kKeyReport, [&](const S_STORAGELINK& link, S_BATTLERECORD* b) {
        if (S_STORAGELINK(b->planet) != planet) return true;
        const double loss = double(b->sideALoss) + b->sideBLoss;
        // The found flag lets a battle without losses be chosen, which a bare comparison with the
        // initial 0 would reject.
        if (!found || loss > best) {
            found = true;
            best = loss;
            out = link;
        }
        return true;
    });
}

// Set allSingle to nonzero before the call. If the view cannot be opened, the result is 0 and the
// flag is untouched, just as for a planet without battles.
float CBattleQueries::GetBattleLossAt(const S_STORAGELINK& planet, int32_t& allSingle) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (!view) return 0;
    double total = 0;
    view.ForEachOfKind<RK_BATTLE>(kKeyReport, [&](const S_STORAGELINK&, S_BATTLERECORD* b) {
        if (S_STORAGELINK(b->planet) == planet) {
            total += double(b->sideALoss) + b->sideBLoss;
            if (b->shotLines != 1) allSingle = 0;
        }
        return true;
    });
    return float(total);
}

bool CBattleQueries::GetWarStateFromBattles(std::vector<std::u16string>& pairs) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (!view) return false;
    AppendPairs(view, BuildTargets(view), pairs);
    return true;
}

bool CBattleQueries::GetPeaceStateFromBattles(std::vector<std::u16string>& pairs) {
    CGameDBView view(m_DB, CGameDBView::ReadOnly);
    if (!view) return false;
    // Built before the battles are walked, because a shot in one battle also rules out peace for a
    // quiet meeting in another.
    const TargetTable targets = BuildTargets(view);
    TargetTable peace;
    view.ForEachOfKind<RK_BATTLE>(kKeyReport, [&](const S_STORAGELINK&, S_BATTLERECORD* b) {
        std::map<S_STORAGELINK, bool, LinkOrder> present;  // race -> armed (its last group decides)
        view.ForEach<RK_BATTLEGROUP>(S_STORAGELINK(b->groups), [&](const S_STORAGELINK& link, S_GROUPTECHSTATE*) {
            const S_GROUPTECHSTATE* g = view.Newest<RK_BATTLEGROUP>(link);
            if (g && g->state == GS_INBATTLE && !S_STORAGELINK(g->owner).IsNone())
                present[S_STORAGELINK(g->owner)] = g->tech[1] > 0;
            return true;
        });
        for (const auto& [x, armed] : present) {
            // Holding fire means nothing for a race without weapons, so it gets no pairs as X, yet
            // it can still appear as Y.
            if (!armed) continue;
            auto fired = targets.find(x);
            // A race missing from the table fired at nobody and is at peace with all it met; that
            // test must come before fired is dereferenced. Example: X and Y are armed, Z is not,
            // and X fired at Y alone. The result is X/Z, Y/X and Y/Z.
            for (const auto& [y, unused] : present)
                if (!(y == x) && (fired == targets.end() || !fired->second.count(y))) peace[x].insert(y);
        }
        return true;
    });
    AppendPairs(view, peace, pairs);
    return true;
}
