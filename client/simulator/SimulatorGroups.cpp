/*
 * Edits the document's sides on behalf of the groups table, finding groups by id in the shared map
 * of sides. Calls that create groups take the lock, let CatchUpCounter raise the shared counter,
 * and only then append; the others leave the counter alone. TechLevelSteps works out the
 * technology states that AddAtTechLevels turns into groups. A missing sides pointer, or a missing
 * counter where one is needed, makes a call do nothing.
 */
#include "client/simulator/SimulatorGroups.h"

#include <algorithm>

std::vector<SimulatorTechLevels> TechLevelSteps(const SimulatorTechLevels& first, const SimulatorTechLevels& step,
                                                int count) {
    std::vector<SimulatorTechLevels> states;
    // A count of 0 or less still yields the first state. Each level is computed from the first
    // one, not from the previous state, so a level held at 0 does not shift later ones: first 1.5
    // with step -1 and count 3 gives 1.5, 0.5, 0.
    for (int k = 0; k < std::clamp(count, 1, kMaxTechSteps); ++k) {
        SimulatorTechLevels state;
        for (size_t i = 0; i < state.size(); ++i) state[i] = std::max(0.0f, first[i] + float(k) * step[i]);
        states.push_back(state);
    }
    return states;
}

size_t CSimulatorGroups::AddAtTechLevels(int32_t id, const std::vector<SimulatorTechLevels>& states) {
    if (!m_sides || !m_counter || states.empty()) return 0;
    CObjectLock lock(m_sides);
    // Runs under the same lock as the append, so no group with a higher id can come in between.
    CatchUpCounter();
    for (auto& [number, side] : m_sides->Value()) {
        const int at = side.FindGroup(id);
        if (at < 0) continue;
        // A copy, not a reference: appending to the same side can move its groups in memory and
        // would leave a reference dangling.
        const DROP::S_DROPGROUP design = side.groups[size_t(at)].data;
        side.AppendDesignGroups(design, states, *m_counter);
        return states.size();
    }
    return 0;
}

// The counter is only raised, never lowered: at 5 with groups 3 and 9 it becomes 9, while at 12 it
// stays 12, so ids of removed groups do not come back.
void CSimulatorGroups::CatchUpCounter() {
    // Callers hold the lock.
    for (const auto& [number, side] : m_sides->Value())
        for (const S_GROUPINSIMULATOR& g : side.groups) *m_counter = std::max(*m_counter, g.Id());
}

std::vector<S_GROUPINSIMULATOR> CSimulatorGroups::Copies(const std::set<int32_t>& ids) const {
    std::vector<S_GROUPINSIMULATOR> out;
    if (!m_sides || ids.empty()) return out;
    CObjectLock lock(m_sides);
    for (const auto& [number, side] : m_sides->Value())
        for (const S_GROUPINSIMULATOR& g : side.groups)
            if (ids.count(g.Id())) out.push_back(g);
    return out;
}

size_t CSimulatorGroups::ApplyEdited(const std::vector<S_GROUPINSIMULATOR>& edited, int shownSide) {
    if (!m_sides || !m_counter) return 0;
    size_t done = 0;
    CObjectLock lock(m_sides);
    CatchUpCounter();
    for (const S_GROUPINSIMULATOR& e : edited) {
        // The sign of the id decides: zero and above means an existing group, and if no side holds
        // it any more the edit is dropped without being counted.
        if (e.Id() >= 0) {
            for (auto& [number, side] : m_sides->Value())
                for (S_GROUPINSIMULATOR& g : side.groups)
                    if (g.Id() == e.Id()) {
                        g = e;
                        // The edited copy brings its own side number along, so it is set again to
                        // the side that really holds the group.
                        g.side = number;
                        ++done;
                    }
            continue;
        }
        // A new group needs a side to join.
        if (shownSide < 0 || shownSide > 255) continue;
        const uint8_t number = uint8_t(shownSide);
        // An existing side is used as it is; a missing one is created first, so the group always
        // has a place to go.
        CSimulatorSide& side = m_sides->Value().try_emplace(number, CSimulatorSide(number)).first->second;
        S_GROUPINSIMULATOR& added = side.AppendGroup(e.data, *m_counter);
        added.enabled = e.enabled;
        added.description = e.description;
        ++done;
    }
    return done;
}

void CSimulatorGroups::Duplicate(const std::set<int32_t>& ids) {
    if (!m_sides || !m_counter || ids.empty()) return;
    const std::vector<int32_t> list(ids.begin(), ids.end());
    CObjectLock lock(m_sides);
    CatchUpCounter();
    for (auto& [number, side] : m_sides->Value()) side.DuplicateGroups(list, *m_counter);
}

void CSimulatorGroups::Remove(const std::set<int32_t>& ids) {
    if (!m_sides || ids.empty()) return;
    const std::vector<int32_t> list(ids.begin(), ids.end());
    CObjectLock lock(m_sides);
    for (auto& [number, side] : m_sides->Value()) side.DeleteGroups(list);
}

void CSimulatorGroups::Clear(int shownSide) {
    if (!m_sides) return;
    CObjectLock lock(m_sides);
    auto clear = [](CSimulatorSide& side) {
        side.groups.clear();
        side.totals.clear();
    };
    if (shownSide == kAllSides) {
        for (auto& [number, side] : m_sides->Value()) clear(side);
    } else if (shownSide >= 0 && shownSide <= 255) {
        const uint8_t number = uint8_t(shownSide);
        clear(m_sides->Value().try_emplace(number, CSimulatorSide(number)).first->second);
    }
}

bool CSimulatorGroups::Split(int32_t id, int32_t k) {
    if (!m_sides || !m_counter || k < 1) return false;
    bool split = false;
    CObjectLock lock(m_sides);
    CatchUpCounter();
    // SplitGroup stands left of the || on purpose: the other way round, the first success would
    // skip the remaining sides.
    for (auto& [number, side] : m_sides->Value()) split = side.SplitGroup(id, k, *m_counter) || split;
    return split;
}

size_t CSimulatorGroups::Move(const std::set<int32_t>& ids, uint8_t target) {
    if (!m_sides || ids.empty()) return 0;
    size_t moved = 0;
    CObjectLock lock(m_sides);
    // Made before the loop, so the map does not grow while it is being walked.
    CSimulatorSide& to = m_sides->Value().try_emplace(target, CSimulatorSide(target)).first->second;
    for (auto& [number, side] : m_sides->Value()) {
        // Groups already on the target stay where they are and do not count as moved.
        if (number == target) continue;
        for (int32_t id : ids)
            while (side.MoveGroup(id, to)) ++moved;
    }
    return moved;
}

bool CSimulatorGroups::SetEnabled(uint8_t side, int32_t id, bool enabled) {
    if (!m_sides) return false;
    CObjectLock lock(m_sides);
    // Looked up with find, since switching a group must not create a side.
    auto it = m_sides->Value().find(side);
    if (it == m_sides->Value().end()) return false;
    const int at = it->second.FindGroup(id);
    if (at < 0) return false;
    it->second.groups[size_t(at)].enabled = enabled;
    return true;
}
