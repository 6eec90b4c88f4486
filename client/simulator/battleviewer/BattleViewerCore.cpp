/*
 * Plays a battle's shot protocol as a series of salvos over its own copy of the battle. SetBattle
 * filters the shots, resets playback and rates improbable kills; after that the position in the
 * protocol drives everything. Step gathers shots into a salvo for as long as the volley accepts
 * them, then ApplySalvo takes the losses from the groups' current ships. PlaybackTick paces Step
 * with a countdown, while SingleStep and ToEnd advance the same position without it. Going back
 * always means restoring the initial ships, as losses are not undone one by one.
 */
#include "client/simulator/battleviewer/BattleViewerCore.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "client/turndata/GameFormulas.h"

void CBattleViewerCore::SetBattle(S_BATTLEDATA data) {
    Stop();
    m_data = std::move(data);
    // A shot that names no group, or stands for no line, would only corrupt the counts.
    std::erase_if(m_data.shots, [this](const S_VIEWERSHOT& s) {
        return !Group(s.attackerSide, s.attackerGroup) || !Group(s.targetSide, s.targetGroup) || s.count <= 0;
    });
    m_position = 0;
    m_salvo = {};
    m_selected = -1;
    m_hidden = true;
    m_scale = -1.0f;
    m_places.clear();
    // Must come after the filtering above: the entries it makes keep shot indexes, which a later
    // erase would shift.
    FindIncredibleShots();
    m_progress = QStringLiteral("%1/%2").arg(0).arg(m_data.shots.size());
}

const S_VIEWERGROUP* CBattleViewerCore::Group(int32_t side, int32_t group) const {
    if (side < 0 || size_t(side) >= m_data.sides.size()) return nullptr;
    const auto& groups = m_data.sides[size_t(side)].groups;
    if (group < 0 || size_t(group) >= groups.size()) return nullptr;
    return &groups[size_t(group)];
}

void CBattleViewerCore::FindIncredibleShots() {
    m_incredible.clear();
    const size_t n = m_data.sides.size();
    // Sets, so that a side fired on many times is counted once in the sums below.
    std::vector<std::set<int32_t>> targets(n), attackers(n);
    for (const S_VIEWERSHOT& s : m_data.shots) {
        if (!Group(s.attackerSide, s.attackerGroup) || !Group(s.targetSide, s.targetGroup)) continue;
        targets[size_t(s.attackerSide)].insert(s.targetSide);
        attackers[size_t(s.targetSide)].insert(s.attackerSide);
    }
    // For each side, the ships of all sides it fires on at some point in the battle, its own
    // included should it hit itself. The number shrinks as the protocol is walked in order.
    std::vector<int64_t> enemies(n, 0);
    for (size_t s = 0; s < n; ++s)
        for (int32_t t : targets[s])
            for (const S_VIEWERGROUP& g : m_data.sides[size_t(t)].groups) enemies[s] += g.initialShips;
    const double threshold = kChanceThreshold / 100.0;
    for (size_t i = 0; i < m_data.shots.size(); ++i) {
        S_VIEWERSHOT& shot = m_data.shots[i];
        shot.incredible = false;
        const S_VIEWERGROUP* attacker = Group(shot.attackerSide, shot.attackerGroup);
        const S_VIEWERGROUP* target = Group(shot.targetSide, shot.targetGroup);
        if (!shot.Kills() || !attacker || !target) continue;
        const int64_t e = enemies[size_t(shot.attackerSide)];
        // With no enemies left to count the pick chance means nothing: such a shot is not incredible.
        if (target->largestMass >= kMassThreshold && e > 0 && 1.0 / double(e) < threshold) {
            // The chance of picking one given ship among the enemies still left: with 200 of them
            // 0.005, listed as 0.5 percent.
            const double pick = 1.0 / double(e);
            double attack = 0;
            for (const S_GROUPTECHSTATE& st : attacker->states)
                attack = std::max(attack, double(attacker->design.weapons) * double(st.tech[1]));
            double defence = 0;
            bool first = true;
            // The weakest defence is set against the strongest attack, so the hit chance is the
            // highest that any pairing of the two groups' states allows.
            for (const S_GROUPTECHSTATE& st : target->states) {
                const double d = CalcShipDefence(target->design, st);
                defence = first ? d : std::min(defence, d);
                first = false;
            }
            double hit = 1.0;
            // The chance rises with the logarithm of attack over defence: a ratio of 1/4 or less
            // gives 0, 1 gives 0.5, 2 gives 0.75, and 4 or more keeps the 1.0 set above. An attack
            // of 0 is handled apart because its logarithm is not finite.
            if (defence > 0 && attack / defence < 4)
                hit = attack > 0 ? std::max(0.0, (std::log(attack / defence) / std::log(4.0) + 1) / 2) : 0.0;
            shot.incredible = true;
            shot.pickChance = float(pick);
            shot.hitProbability = float(hit);
            m_incredible.push_back({i, attacker->typeName, attacker->race, target->typeName, target->race, pick * 100,
                                    hit * 100, pick * hit * 100});
        }
        // Done after the rating, so a shot is judged by the ships present before it. The loss
        // lowers the count of every side that fires on the target's side, not just the attacker's.
        for (int32_t j : attackers[size_t(shot.targetSide)]) enemies[size_t(j)] -= shot.count;
    }
}

void CBattleViewerCore::LayoutSides(const QRectF& client, const SideMeasure& measure) {
    // Reset first, so each early return leaves a scale of -1 and no places, the sign that nothing
    // was laid out.
    m_scale = -1.0f;
    m_places.clear();
    const size_t n = m_data.sides.size();
    if (n == 0) return;
    QRectF r = client.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (r.width() < kMinWidth) return;
    auto total = [&](double scale, bool byKind) {
        double sum = kGap * double(n - 1);
        for (size_t i = 0; i < n; ++i) sum += measure(i, scale, byKind);
        return sum;
    };
    double scale = 1.0;
    bool byKind = true;
    for (;;) {
        // At each scale the rows by kind are tried first and the other arrangement second; only
        // when both are too wide does the scale shrink by 5 percent. Full size in either form thus
        // wins over a smaller one by kind.
        if (total(scale, true) < r.width()) break;
        if (total(scale, false) < r.width()) {
            byKind = false;
            break;
        }
        scale *= 0.95;
        if (scale < kMinScale) return;  // the gaps alone fill the view
    }
    for (size_t i = 0; i < n; ++i) {
        const double extent = measure(i, scale, byKind);
        S_SIDEPLACE place;
        place.rowsByKind = byKind;
        // Even sides are taken from the left and odd ones from the right, each narrowing the space
        // that remains: side 0 is at the left edge, side 1 at the right edge, side 2 next to side
        // 0.
        if (i % 2 == 0) {
            place.strip = QRectF(r.left(), r.top(), extent, r.height());
            place.orientation = 0;
            r.setLeft(r.left() + extent + kGap);
        } else {
            place.strip = QRectF(r.right() - extent, r.top(), extent, r.height());
            place.orientation = 1;
            r.setRight(r.right() - extent - kGap);
        }
        m_data.sides[i].orientation = place.orientation;
        m_places.push_back(place);
    }
    m_scale = float(scale);
}

void CBattleViewerCore::ResetShips() {
    for (S_VIEWERSIDE& side : m_data.sides)
        for (S_VIEWERGROUP& g : side.groups) g.currentShips = g.initialShips;
}

namespace {
S_VOLLEYSHOT VolleyShot(const S_VIEWERSHOT& s) {
    return {s.attackerSide, s.attackerGroup, s.targetSide, s.targetGroup, s.result, s.count, s.incredible};
}

// The salvo follows the volley: its closed flag and its newest target.
void FollowVolley(const S_VOLLEY& volley, S_SALVO& salvo, bool taken) {
    salvo.incredible = volley.closed;
    // A refused shot adds no target, but the closed flag above is copied all the same.
    if (!taken) return;
    const S_VOLLEYTARGET& v = volley.targets.back();
    S_SALVOTARGET t;
    t.side = v.race;
    t.group = v.group;
    t.destroyed = v.first;
    t.shielded = v.second;
    salvo.targets.push_back(t);
}
}  // namespace

void CBattleViewerCore::StartSalvo(const S_VIEWERSHOT& shot) {
    // Emptied first, or the targets of the previous salvo would be applied a second time.
    m_salvo = {};
    m_salvo.attackerSide = shot.attackerSide;
    m_salvo.attackerGroup = shot.attackerGroup;
    StartVolley(m_volley, VolleyShot(shot));
    FollowVolley(m_volley, m_salvo, true);
}

// A refused shot is not consumed: the caller keeps it to open the next salvo.
bool CBattleViewerCore::Offer(const S_VIEWERSHOT& shot) {
    const bool taken = AddShotToVolley(m_volley, VolleyShot(shot));
    FollowVolley(m_volley, m_salvo, taken);
    return taken;
}

void CBattleViewerCore::ApplySalvo() {
    for (const S_SALVOTARGET& t : m_salvo.targets) {
        if (!Group(t.side, t.group)) continue;
        S_VIEWERGROUP& g = m_data.sides[size_t(t.side)].groups[size_t(t.group)];
        g.currentShips = std::max(0, g.currentShips - t.destroyed);
        // A group whose shields held throughout keeps the loss and the flash of an earlier salvo.
        if (t.destroyed != 0) {
            g.lost = t.destroyed;
            g.flash = kFlashTicks;
        }
    }
}

void CBattleViewerCore::Step() {
    if (m_position >= m_data.shots.size()) {
        Stop();
        return;
    }
    // The first shot is taken without asking, so each step moves the position on by at least one.
    StartSalvo(m_data.shots[m_position++]);
    // A closed volley ends the salvo at once, which leaves the shot that closed it as the last one
    // taken.
    while (m_position < m_data.shots.size() && !m_salvo.incredible) {
        if (!Offer(m_data.shots[m_position])) break;
        ++m_position;
    }
    ApplySalvo();
    int64_t destroyed = 0, shielded = 0;
    for (const S_SALVOTARGET& t : m_salvo.targets) {
        destroyed += t.destroyed;
        shielded += t.shielded;
    }
    // Share of shots that destroyed, rounded down: 2 destroyed and 1 shielded give 66. The test
    // avoids dividing by zero.
    const int64_t percent = destroyed + shielded > 0 ? 100 * destroyed / (destroyed + shielded) : 0;
    m_progress = QStringLiteral("%1/%2 (%3%)").arg(m_position).arg(m_data.shots.size()).arg(percent);
}

void CBattleViewerCore::Stop() {
    m_playing = false;
    m_countdown = 0;
    m_hidden = true;
}

void CBattleViewerCore::PlayOrStop() {
    if (m_playing) {
        Stop();
        return;
    }
    // Play starts from the first shot with full groups, even if it was stopped halfway.
    m_position = 0;
    ResetShips();
    m_playing = true;
}

void CBattleViewerCore::Rewind() {
    m_position = 0;
    ResetShips();
    Stop();
}

bool CBattleViewerCore::SingleStep() {
    if (m_playing) Stop();
    // Checked here because Step at the end of the protocol would call Stop, and nothing new would
    // be shown.
    if (m_position >= m_data.shots.size()) return false;
    m_hidden = false;
    Step();
    return true;
}

// Unlike Rewind this leaves playing, countdown and visibility alone, so a running playback carries
// on from the first shot.
void CBattleViewerCore::Restart() {
    m_position = 0;
    ResetShips();
}

void CBattleViewerCore::ToEnd() {
    // Goes on from the current position, so losses already applied are kept and not counted twice.
    if (m_position < m_data.shots.size()) {
        StartSalvo(m_data.shots[m_position++]);
        for (; m_position < m_data.shots.size(); ++m_position) {
            // A refused shot completes the salvo before it and opens the next one; the loop's
            // increment then consumes it. If the third of three shots is refused, the first two
            // are applied there and the third after the loop.
            if (Offer(m_data.shots[m_position])) continue;
            ApplySalvo();
            StartSalvo(m_data.shots[m_position]);
        }
        ApplySalvo();
    }
    Stop();
}

bool CBattleViewerCore::PlaybackTick() {
    if (!m_playing) return false;
    if (m_countdown > 0) {
        --m_countdown;
        // The salvo disappears when the countdown reaches 0 and the next one is fired on the tick
        // after that. If HideTick has already hidden it, there is no change to report.
        if (m_countdown == 0 && !m_hidden) {
            m_hidden = true;
            return true;
        }
        return false;
    }
    m_hidden = false;
    m_selected = -1;
    Step();
    if (!m_playing) return true;  // the protocol was exhausted
    m_countdown = kSalvoTicks;
    if (m_salvo.incredible) {
        m_countdown = kIncredibleTicks;
        // The position already stands behind the salvo, so its last shot is one back; that index
        // is looked up among the entries from FindIncredibleShots.
        const size_t shot = m_position - 1;
        for (size_t i = 0; i < m_incredible.size(); ++i)
            if (m_incredible[i].shot == shot) m_selected = int(i);
    }
    return true;
}

bool CBattleViewerCore::FlashTick() {
    bool changed = false;
    for (S_VIEWERSIDE& side : m_data.sides)
        for (S_VIEWERGROUP& g : side.groups)
            if (g.flash > 0) {
                --g.flash;
                changed = true;
            }
    return changed;
}

bool CBattleViewerCore::HideTick() {
    if (m_hidden) return false;
    m_hidden = true;
    return true;
}

void CBattleViewerCore::MarkGroups(const std::vector<S_STORAGELINK>& shipTypes) {
    // Each mark is set anew, so groups not in the list lose theirs and an empty list clears them
    // all.
    for (S_VIEWERSIDE& side : m_data.sides)
        for (S_VIEWERGROUP& g : side.groups)
            g.marked = std::find(shipTypes.begin(), shipTypes.end(), g.shipTypeLink) != shipTypes.end();
}
