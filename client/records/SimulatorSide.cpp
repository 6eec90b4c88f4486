/*
 * Edits one side's list of simulator groups and turns the outcomes of many simulated battles into
 * average results per group. Edits change groups and totals together, because the batch methods
 * pair them by position alone. A batch runs ResetBatchTotals, then AccumulateBattle after each
 * battle, then FinishBatch, which writes averages and percentages into the groups' own results.
 * Scripts read the side through GetMember, whose groups accessor points at the member vector
 * itself.
 */
#include "client/records/SimulatorSide.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {
// The codes are the case labels of GetMember's switch, so a new name needs a case there too.
const NameTables::NameToCode kSideMembers{{u"side", 0}, {u"groups", 1}, {u"description", 2}};
}

CSimulatorSide::CSimulatorSide(const CSimulatorSide& o)
    : IObjectsAccess(o), groups(o.groups), side(o.side), totals(o.totals), description(o.description) {
    generators[0] = o.generators[0];
    generators[1] = o.generators[1];
}

CSimulatorSide& CSimulatorSide::operator=(const CSimulatorSide& o) {
    if (this == &o) return *this;
    groups = o.groups;
    side = o.side;
    generators[0] = o.generators[0];
    generators[1] = o.generators[1];
    totals = o.totals;
    // The next script that asks for "groups" gets a new accessor over the assigned content.
    groupsAccess.Release();
    description = o.description;
    return *this;
}

// The copy keeps the source's result, description and enabled flag; only side and id are replaced,
// and its batch total starts at zero. The returned reference lasts only until groups grows again.
S_GROUPINSIMULATOR& CSimulatorSide::AddCopy(const S_GROUPINSIMULATOR& source, int32_t id) {
    groups.push_back(source);
    S_GROUPINSIMULATOR& g = groups.back();
    g.side = side;
    g.result.id = id;
    totals.emplace_back(id, 0, 0.0f, 0.0f);
    return g;
}

S_GROUPINSIMULATOR& CSimulatorSide::AppendGroup(const DROP::S_DROPGROUP& data, int32_t& counter) {
    S_GROUPINSIMULATOR fresh;
    fresh.data = data;
    return AddCopy(fresh, NextId(counter));
}

void CSimulatorSide::AppendDesignGroups(const DROP::S_DROPGROUP& design, const std::vector<SimulatorTechLevels>& states,
                                        int32_t& counter) {
    for (const SimulatorTechLevels& state : states) {
        S_GROUPINSIMULATOR fresh;
        fresh.data = design;
        std::copy(state.begin(), state.end(), fresh.data.group.tech);
        AddCopy(fresh, NextId(counter));
    }
}

int CSimulatorSide::FindGroup(int32_t id) const {
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i].Id() == id) return int(i);
    return -1;
}

bool CSimulatorSide::SplitGroup(int32_t id, int32_t n, int32_t& counter) {
    const int at = FindGroup(id);
    if (at < 0) return false;
    const int32_t ships = groups[size_t(at)].Ships();
    if (ships < 2) return false;
    // With 5 ships, a request for 9 becomes 4 and one for 0 becomes 1, so both parts keep at least
    // one ship.
    n = std::clamp(n, 1, ships - 1);
    const S_GROUPINSIMULATOR source = groups[size_t(at)];  // the vector may grow below
    S_GROUPINSIMULATOR& part = AddCopy(source, NextId(counter));
    part.data.group.ships = n;
    groups[size_t(at)].data.group.ships = ships - n;
    return true;
}

void CSimulatorSide::DuplicateGroups(const std::vector<int32_t>& ids, int32_t& counter) {
    const std::set<int32_t> wanted(ids.begin(), ids.end());
    // The count is taken before the loop, so the copies appended at the end are not visited
    // themselves. An id listed twice still gives one copy, as the ids go through a set.
    const size_t count = groups.size();
    for (size_t i = 0; i < count; ++i) {
        if (!wanted.count(groups[i].Id())) continue;
        const S_GROUPINSIMULATOR source = groups[i];
        AddCopy(source, NextId(counter));
    }
}

size_t CSimulatorSide::DeleteGroups(const std::vector<int32_t>& ids) {
    const std::set<int32_t> doomed(ids.begin(), ids.end());
    size_t kept = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (doomed.count(groups[i].Id())) continue;
        // Survivors slide down over the removed entries in both vectors, which keeps their order
        // and pairing. Before the first removal kept equals i and nothing needs copying.
        if (kept != i) {
            groups[kept] = groups[i];
            totals[kept] = totals[i];
        }
        ++kept;
    }
    groups.resize(kept);
    totals.resize(kept);
    return kept;
}

// Also false when both sides are the same object. Keeping the id causes no clash, since both sides
// draw ids from one counter.
bool CSimulatorSide::MoveGroup(int32_t id, CSimulatorSide& other) {
    const int at = FindGroup(id);
    if (at < 0 || &other == this) return false;
    other.groups.push_back(groups[size_t(at)]);
    other.groups.back().side = other.side;
    other.totals.push_back(totals[size_t(at)]);
    groups.erase(groups.begin() + at);
    totals.erase(totals.begin() + at);
    return true;
}

int CSimulatorSide::CountArmedGroups() const {
    return int(std::count_if(groups.begin(), groups.end(),
                             [](const S_GROUPINSIMULATOR& g) { return g.enabled && g.IsArmed(); }));
}

void CSimulatorSide::ResetBatchTotals() {
    for (size_t i = 0; i < totals.size(); ++i) totals[i] = S_SIMULATOR_GROUP_RESULT(groups[i].Id(), 0, 0.0f, 0.0f);
}

void CSimulatorSide::AccumulateBattle() {
    for (size_t i = 0; i < groups.size(); ++i) {
        const S_GROUPINSIMULATOR& g = groups[i];
        S_SIMULATOR_GROUP_RESULT& s = totals[i];
        const float mass = g.ShipMass();
        s.win += g.remaining;
        // With 4 ships of mass 10 and 3 left, the battle adds 3 to win, 30 to alive and 10 to
        // dead.
        s.alive += mass * float(g.remaining);
        s.dead += mass * float(g.Ships() - g.remaining);
    }
}

void CSimulatorSide::FinishBatch(int32_t battles) {
    if (battles <= 0) return;
    for (size_t i = 0; i < groups.size(); ++i) {
        S_GROUPINSIMULATOR& g = groups[i];
        const S_SIMULATOR_GROUP_RESULT& s = totals[i];
        // Rounds halves up: 7 survivors over 2 battles are 3.5 and show as 4. The division is done
        // in double, as integers would drop the fraction first.
        g.result.win = int32_t(std::floor(double(s.win) / battles + 0.5));
        // A group of no ships or no mass has no share to show.
        const double whole = double(battles) * g.Ships() * g.ShipMass();
        g.result.alive = whole > 0 ? float(s.alive * 100.0 / whole) : 0.0f;
        g.result.dead = whole > 0 ? float(s.dead * 100.0 / whole) : 0.0f;
    }
}

void CSimulatorSide::GetMembers(S_VARIABLE& r) { SimulatorAccessDetail::NamesArray(r, kSideMembers); }

void CSimulatorSide::GetMember(S_VARIABLE& r, const std::u16string& name) {
    auto it = kSideMembers.find(name);
    if (it == kSideMembers.end()) {
        r = S_VARIABLE(0.0f);
        return;
    }
    switch (it->second) {
        case 0:
            r = S_VARIABLE(CSimulatorSideConverter::ToText(side));
            return;
        case 1:
            if (!groupsAccess) groupsAccess.Attach(new GroupsAccess(&groups));
            r = S_VARIABLE(static_cast<IBasicAccess*>(groupsAccess.Get()));
            return;
        case 2:
            r = S_VARIABLE(description.toStdU16String());
            return;
        default:
            throw CPostfixProcException(ScriptErrors::kInternal);
    }
}
