#include "client/turndata/orders/RelationOrders.h"

#include <QStringBuilder>
#include <vector>

#include "client/foundation/Text.h"
#include "client/turndata/OrderHelpers.h"

namespace {}  // namespace

void CRelationOrders::SetRelation(const S_STORAGELINK& race, bool peace) {
    const S_RACESTATE* r = m_Ctx.Newest<RK_RACE>(race);
    const int32_t wanted = peace ? 1 : 0;
    // Masses move only when the relation really changes: a repeated "W" must not
    // count the race's groups in the war totals twice.
    if (!r || r->relation == wanted) return;
    if (!m_Ctx.Change<RK_RACE>(race, [&](S_RACESTATE& w) { w.relation = wanted; })) return;
    m_Ctx.ShiftGroupMasses(m_Ctx.RaceChain(race, RC_GROUPS), !peace);
}

void CRelationOrders::Relation(const std::u16string& raceWord, bool peace, S_ORDEROUTCOME& out) {
    const std::u16string& own = m_Ctx.RaceName();
    std::vector<S_STORAGELINK> targets;
    for (const auto& [link, name] : m_Ctx.Races()) {
        if (raceWord == own) {
            if (name != own) targets.push_back(link);
        } else if (name == raceWord) {
            targets.push_back(link);
            break;
        }
    }
    out.normalized = QString(QChar(peace ? u'A' : u'W')) % QLatin1Char(' ') % WStringToCString(raceWord);
    if (raceWord != own && targets.empty()) {
        out.Fail(OM_RACE_NOT_FOUND, {WStringToCString(raceWord)}, 1);
        return;
    }
    for (const S_STORAGELINK& race : targets) SetRelation(race, peace);
}

void CRelationOrders::Vote(const std::u16string& raceWord, S_ORDEROUTCOME& out) {
    const S_STORAGELINK own = m_Ctx.OwnRace();
    if (own.IsNone()) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return;
    }
    const S_STORAGELINK target = m_Ctx.FindRace(raceWord);
    if (target.IsNone()) {
        out.Fail(OM_RACE_NOT_FOUND, {WStringToCString(raceWord)}, 1);
        return;
    }
    // The votes the race gives, as its report's own vote gives them (its
    // received votes are 0 when it votes for another race, and a vote for
    // itself must not grow what a later vote gives), moved between the
    // received totals the views show.
    const float votes = m_Ctx.InChain<RK_RACE>(own)->votesGiven;
    const S_STORAGELINK previous = m_Ctx.Newest<RK_RACE>(own)->votedFor;
    if (!previous.IsNone()) m_Ctx.Change<RK_RACE>(previous, [&](S_RACESTATE& w) { w.votes -= votes; });
    m_Ctx.Change<RK_RACE>(target, [&](S_RACESTATE& w) { w.votes += votes; });
    m_Ctx.Change<RK_RACE>(own, [&](S_RACESTATE& w) {
        w.votedFor = target;
        w.votesGiven = votes;
    });
    out.normalized = QStringLiteral("V ") % WStringToCString(raceWord);
}
