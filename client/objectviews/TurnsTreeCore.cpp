/*
 * Turns a list of turn keys into a tree of turns, races and revisions, and answers questions about
 * it. Build makes both halves of the state: the nodes refer by id to a flat map of entries, and
 * the entries carry key, orders and mail, so the lookups find something only after a Build. The
 * blink check looks at the first race of each turn, while the neighbour search walks the flat
 * entries and leaves the tree aside.
 */
#include "client/objectviews/TurnsTreeCore.h"

#include <algorithm>
#include <set>

namespace {

bool KeyLess(const S_GAMEKEY& a, const S_GAMEKEY& b) {
    if (a.turn != b.turn) return a.turn < b.turn;
    if (a.revision != b.revision) return a.revision < b.revision;
    return QString::fromStdU16String(a.raceName).compare(QString::fromStdU16String(b.raceName), Qt::CaseInsensitive) <
           0;
}

}  // namespace

int CTurnsTreeCore::Add(const S_TURNITEMENTRY& entry) {
    // The counter is raised before use, so ids start at 1 and 0 stays free to mean no entry.
    m_entries[++m_lastId] = entry;
    return m_lastId;
}

const S_TURNITEMENTRY* CTurnsTreeCore::Entry(int id) const {
    auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : &it->second;
}

// The pointer survives the adding of other entries, but the next Build clears the map and ends it.
S_TURNITEMENTRY* CTurnsTreeCore::Entry(int id) {
    auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : &it->second;
}

int CTurnsTreeCore::Build(const std::vector<S_GAMEKEY>& keys, const S_GAMEKEY& current,
                          const std::function<int(const S_GAMEKEY&)>& ordersState, int mailState) {
    m_turns.clear();
    m_entries.clear();
    // turn -> race -> revisions, all ascending.
    std::map<uint16_t, std::map<std::u16string, std::set<uint16_t>>> tree;
    for (const S_GAMEKEY& k : keys) tree[k.turn][k.raceName].insert(k.revision);
    const uint16_t newest = tree.empty() ? 0 : tree.rbegin()->first;
    int selected = 0;
    for (auto t = tree.rbegin(); t != tree.rend(); ++t) {
        S_TURNNODE turn;
        turn.turn = t->first;
        for (const auto& [race, revisions] : t->second) {
            S_RACENODE node;
            node.race = race;
            S_TURNITEMENTRY entry;
            entry.key = S_GAMEKEY(turn.turn, *revisions.begin(), race);
            entry.mail = turn.turn == newest ? mailState : 0;
            entry.orders = ordersState ? ordersState(entry.key) : 0;
            node.entry = Add(entry);
            // Revisions {0, 1} of one race make three entries: the race item, which carries the
            // key of revision 0, then an item for each revision. A current key of revision 0
            // selects its revision item here, while FindEntry answers the race item, which it
            // tests first.
            if (revisions.size() >= 2) {
                for (uint16_t r : revisions) {
                    S_TURNITEMENTRY rev;
                    rev.key = S_GAMEKEY(turn.turn, r, race);
                    const int id = Add(rev);
                    node.revisions.push_back(id);
                    if (rev.key == current) selected = id;
                }
            } else if (entry.key == current) {
                selected = node.entry;
            }
            turn.races.push_back(std::move(node));
        }
        m_turns.push_back(std::move(turn));
    }
    return selected;
}

int CTurnsTreeCore::FindEntry(const S_GAMEKEY& key) const {
    // In tree order: turns newest first, races, then revisions.
    for (const S_TURNNODE& t : m_turns)
        for (const S_RACENODE& r : t.races) {
            if (m_entries.at(r.entry).key == key) return r.entry;
            for (int id : r.revisions)
                if (m_entries.at(id).key == key) return id;
        }
    return 0;
}

// Mail outranks orders: with mail 2 and orders 0 the new mail pair is shown. Orders count only
// when mail is neither 1 nor 2.
int CTurnsTreeCore::TurnIcon(const S_TURNITEMENTRY& first, bool phase) {
    switch (first.mail) {
        case 1:
            return phase ? ICON_MAIL_RECEIVED_B : ICON_MAIL_RECEIVED_A;
        case 2:
            return phase ? ICON_MAIL_NEW_B : ICON_MAIL_NEW_A;
        default:
            break;
    }
    switch (first.orders) {
        case 0:
            return ICON_ORDERS_SENT;
        case 2:
            return phase ? ICON_ORDERS_WAITING_B : ICON_ORDERS_WAITING_A;
        default:
            return ICON_NO_ORDERS;
    }
}

bool CTurnsTreeCore::AnyBlinks() const {
    for (const S_TURNNODE& t : m_turns)
        if (!t.races.empty() && Blinks(m_entries.at(t.races.front().entry))) return true;
    return false;
}

std::optional<S_GAMEKEY> CTurnsTreeCore::PickNeighbourTurn(const S_GAMEKEY& key, int direction) const {
    std::optional<S_GAMEKEY> best;
    for (const auto& [id, entry] : m_entries) {
        const S_GAMEKEY& k = entry.key;
        if (k.raceName != key.raceName) continue;
        // Strict in both directions, so the given turn and its other revisions do not qualify.
        if (direction == 0 ? k.turn <= key.turn : k.turn >= key.turn) continue;
        if (!best) {
            best = k;
            continue;
        }
        // With 3/0, 5/0, 5/1 and 8/0 as turn/revision, direction 0 from turn 3 gives 5/1: the
        // smallest turn wins first, then the highest revision. Direction 1 from turn 8 gives 5/1
        // as well, simply the greatest key below.
        const bool better =
            direction == 0 ? (k.turn < best->turn || (k.turn == best->turn && KeyLess(*best, k))) : KeyLess(*best, k);
        if (better) best = k;
    }
    if (best && (best->turn == 0xFFFF || best->revision == 0xFFFF || best->raceName.empty())) return std::nullopt;
    return best;
}
