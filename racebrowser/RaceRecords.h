#pragma once
// The records that the race database's queries fill for the browser's
// panels. Plain values: a record owns its strings and lists, copying a
// record copies them.
#include <QString>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/Event.h"

// Figures of one game over the whole database.
struct S_GAMES_NUM {
    int winners = 0;  // game elements of the game whose state is exactly "+"
    int races = 0;    // game elements of the game
    bool operator==(const S_GAMES_NUM&) const = default;
};

// A (name, server) pair: a game name and its server's id as the key of the
// game figures, or a game type a server runs in a server's type list.
struct S_GAMES_TYPE {
    QString name;
    QString server;
    int reserved1 = 0;
    int reserved2 = 0;
    bool operator<(const S_GAMES_TYPE& o) const {
        const int c = QString::compare(name, o.name, Qt::CaseSensitive);
        return c != 0 ? c < 0 : QString::compare(server, o.server, Qt::CaseSensitive) < 0;
    }
};

// Outcome codes of a race in a game.
enum ERaceState { RS_LOST = 0, RS_OTHER = 1, RS_SURVIVED = 2, RS_WON = 3, RS_SPECIAL = 4 };

// Local midnight of a day (seconds since the epoch), 0 when the three numbers are no day.
int64_t LocalMidnight(int month, int day, int year);

// The code of a state text (compared without case; anything unknown is RS_OTHER).
int RaceStateCode(const QString& text);
// What a race's display name ends with for a state code (" -", " *", " +", " #" or nothing).
QString RaceStateSuffix(int code);

// One game of a race.
struct S_RACE_STATE {
    S_GAMES_NUM counts;
    QString type;
    QString server;
    QString game;
    int state = RS_OTHER;
};

// One race taking part in a given game.
struct S_RACE_INGAME {
    QString type;
    QString name;
    long id = -1;
    int state = RS_OTHER;
    int reserved1 = 0;
    int reserved2 = 0;
    QString reserved;
    QString DisplayName() const { return name + RaceStateSuffix(state); }
};

// One race.
struct S_RACE {
    QString name;
    long id = -1;
    std::vector<S_RACE_STATE> games;
    std::vector<long> aliases;  // filled by the criteria search only
    bool isAlias = false;       // in a result only as an alias of a found race
    bool aliasesRead = false;
    bool main = false;  // set by the criteria search only
};

// One game server with the game types it runs.
struct S_SERVER {
    QString id;
    QString name;
    QString homepage;
    std::vector<S_GAMES_TYPE> types;
};

// A criteria search request. Counts below 0 mean "any".
struct S_SEARCH_CRITERIA {
    QString server;
    QString type;
    QString gameNumber;  // the game name must end with it (without case)
    bool exact = false;  // counts must be met exactly, else they are minimums
    int winners = -1;
    int survived = -1;
    int losers = -1;
    int games = -1;
};

// Progress of a running criteria search: the interface thread reads the two
// counts while the worker writes them, each under its own lock.
class CSearchProgress {
public:
    CEvent step = CEvent::AutoReset();  // set each time the current count grows
    CEvent done = CEvent::AutoReset();  // set when a search ends

    void SetTotal(int total) {
        std::lock_guard<std::mutex> lock(m_totalLock);
        m_total = total;
    }
    int Total() const {
        std::lock_guard<std::mutex> lock(m_totalLock);
        return m_total;
    }
    void SetCurrent(int current) {
        std::lock_guard<std::mutex> lock(m_currentLock);
        m_current = current;
    }
    void Advance() {
        {
            std::lock_guard<std::mutex> lock(m_currentLock);
            ++m_current;
        }
        step.Set();
    }
    int Current() const {
        std::lock_guard<std::mutex> lock(m_currentLock);
        return m_current;
    }

private:
    mutable std::mutex m_totalLock;
    mutable std::mutex m_currentLock;
    int m_total = 0;
    int m_current = 0;
};
