#pragma once
// CTurnsTreeCore: the turns tree of one game without a window: from the keys
// of the open turn databases it builds the turns (newest first), their races
// and, for a turn imported more than once, the revisions; it keeps one entry
// per race and revision item (its key, the state of its orders and of the
// game's mail box), picks the icon of each turn, finds the same race's turn
// next to a given one, and says whether anything blinks. Entry ids keep
// rising over rebuilds, so an id never names an entry of an earlier build.
// Plain values; the caller reads the states under the databases' locks.
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/script/GameKey.h"

struct S_TURNITEMENTRY {
    S_GAMEKEY key;
    int orders = 0;  // 0 sent, 1 no orders, 2 orders waiting
    int mail = 0;    // 0 nothing, 1 a received message, 2 a new message
};

class CTurnsTreeCore {
public:
    // Icons of the items, by their index in the tree's image list.
    enum EIcon : int {
        ICON_PLAIN = 0,
        ICON_ORDERS_WAITING_B = 1,
        ICON_ORDERS_WAITING_A = 2,
        ICON_NO_ORDERS = 3,
        ICON_ORDERS_SENT = 4,
        ICON_MAIL_RECEIVED_A = 5,
        ICON_MAIL_RECEIVED_B = 6,
        ICON_MAIL_NEW_A = 7,
        ICON_MAIL_NEW_B = 8,
        ICONS = 9,
    };

    struct S_RACENODE {
        std::u16string race;
        int entry = 0;               // the entry of its smallest revision
        std::vector<int> revisions;  // one entry per revision, only when there are two or more
    };
    struct S_TURNNODE {
        uint16_t turn = 0;
        std::vector<S_RACENODE> races;
    };

    // Rebuilds from the keys. ordersState(key): the orders state of that
    // turn database (0 when it is not open); mailState: the game's mail
    // state, given to the newest turn only. Answers the entry to select (0: none).
    int Build(const std::vector<S_GAMEKEY>& keys, const S_GAMEKEY& current,
              const std::function<int(const S_GAMEKEY&)>& ordersState, int mailState);

    const std::vector<S_TURNNODE>& Turns() const { return m_turns; }  // newest first
    const S_TURNITEMENTRY* Entry(int id) const;
    S_TURNITEMENTRY* Entry(int id);
    const std::map<int, S_TURNITEMENTRY>& Entries() const { return m_entries; }
    // The first entry whose key is this one (numbers equal, race ignoring case), 0 when none.
    int FindEntry(const S_GAMEKEY& key) const;

    // The icon of a turn from its first race's entry, in this blink phase.
    static int TurnIcon(const S_TURNITEMENTRY& first, bool phase);
    static bool Blinks(const S_TURNITEMENTRY& first) { return first.mail != 0 || first.orders == 2; }
    // Whether any turn's icon blinks.
    bool AnyBlinks() const;

    // The same race's entry in the nearest later (direction 0) or earlier (1)
    // turn, the highest revision there; nothing when there is none.
    std::optional<S_GAMEKEY> PickNeighbourTurn(const S_GAMEKEY& key, int direction) const;

private:
    int Add(const S_TURNITEMENTRY& entry);

    std::vector<S_TURNNODE> m_turns;
    std::map<int, S_TURNITEMENTRY> m_entries;
    int m_lastId = 0;
};
