#pragma once
// The unit the games manager keeps for one open game: the game with the lock
// that guards all of its state, then the game's turn schedule with its own
// lock. The schedule type belongs to the games manager, hence the parameter:
// the manager names its slot `using GameSlot = BasicGameSlot<GameSchedule>`.
//
// Protocol for reaching an open game: copy the slot pointer out of the game
// table under the table's lock (CopySlot), leave that lock, then lock the game
// (CriticalSectionGuard on `game`). The schedule lock is taken with no other
// game lock held. Lock order: name map, handle map, game.
#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "server/kernel/CriticalSectionGuard.h"
#include "server/kernel/Game.h"
#include "server/kernel/Locked.h"
#include "server/kernel/SmartPtr.h"

namespace VORLAX_KERNEL {

template <class Schedule>
struct BasicGameSlot {
    Locked<Game> game;
    Locked<Schedule> schedule;
};

template <class Slot>
using GameTableMap = std::map<int, SmartPtr<Slot>>;
using GameIdMap = std::map<std::string, int>;

// Game names are looked up lower-cased (bytes A-Z only, whatever the code page).
inline std::string LowerGameName(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return name;
}

// A copy of the slot pointer for a handle, taken under the table's lock; an
// empty pointer for the handle 0, an unknown handle or a slot still opening.
// No game lock is touched.
template <class Slot>
SmartPtr<Slot> CopySlot(Locked<GameTableMap<Slot>>& table, int handle) {
    SmartPtr<Slot> copy;
    if (handle == 0) return copy;
    CriticalSectionGuard<GameTableMap<Slot>> guard(&table);
    auto it = guard->find(handle);
    if (it != guard->end()) copy = it->second;
    return copy;
}

// The handle of an open game by name (lower-cased), 0 when it is not open.
template <class Slot>
int FindGameHandle(Locked<GameIdMap>& ids, Locked<GameTableMap<Slot>>& table, const std::string& name) {
    int handle = 0;
    {
        CriticalSectionGuard<GameIdMap> guard(&ids);
        auto it = guard->find(LowerGameName(name));
        if (it == guard->end()) return 0;
        handle = it->second;
    }
    CriticalSectionGuard<GameTableMap<Slot>> guard(&table);
    return guard->count(handle) ? handle : 0;
}

}  // namespace VORLAX_KERNEL
