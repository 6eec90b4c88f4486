#pragma once
// When a game's turns are made: per weekday either clock times or a period
// between turns (optionally inside a window of the day), a hold until a date,
// the time of the last turn and of the last mail command. A plain value: the
// game keeps it beside its own lock (BasicGameSlot::schedule) and every user
// copies it out, works on the copy and copies it back under that lock.
// "Now" is the server clock (Clock.h); dates are local time.
#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "server/kernel/GameScheduleRecord.h"

namespace SCENARIO {
class CScenario;
}

namespace VORLAX_KERNEL {

struct TurnTime {
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t bound = 0;
    // Only when all three numbers were given ("9:05/3").
    bool hasBound = false;

    int32_t SecondsOfDay() const { return hour * 3600 + minute * 60; }
    bool operator==(const TurnTime&) const = default;
};

struct DayPeriod {
    // 0: the day has no period rule.
    int32_t seconds = 0;
    TurnTime from;
    TurnTime to;
    bool hasFrom = false;
    bool hasTo = false;
    bool operator==(const DayPeriod&) const = default;
};

class GameSchedule {
public:
    // Empty days, last turn never, last access and hold-until now, not on hold.
    GameSchedule();
    // The days, hold and start of a scenario's scheduler.
    explicit GameSchedule(const SCENARIO::CScenario& scenario);

    // Sets one weekday (0 Sunday .. 6) from its two texts; either may be null
    // or empty. A weekday outside 0..6 is ignored.
    void SetDay(int weekday, const char* timesText, const char* periodText);
    // "9:05/3 12:30 18:00 " (each time followed by a blank); "" for no times.
    std::string GetDayTimesText(int weekday) const;
    // "1h 30m 0s from 8:00 to 22:00 "; "" for no period.
    std::string GetDayRecordText(int weekday) const;

    // Seconds until the next turn on that weekday: 0 for now, -1 for none to
    // come that day. A due time that is held or missed by more than an hour is
    // dropped (the last turn time becomes now).
    int32_t SecondsToNextTurn(int weekday);

    bool IsOnHold() const;
    // Holds until 23:59:59 seven days from today; returns that time.
    int64_t HoldForWeek();
    // "month/day/year hour:minute" (missing parts: today, 0:00); a time not in
    // the future changes nothing; an empty text ends the hold.
    void SetHoldUntil(const std::string& text);
    std::string GetHoldUntilText() const;
    std::string GetNextTurnNotice() const;

    void SetLastTurnTime(int64_t offsetSeconds);
    void UpdateLastAccess();
    bool IsIdle() const;
    bool IsWeekSinceLastTurn() const;
    std::string GetGameName() const { return gameName; }

    // The stored part, as the game database keeps it, and back. FromRecord
    // rebuilds the days from their texts and sets the last access to now.
    SGameScheduleRecord ToRecord() const;
    void FromRecord(const SGameScheduleRecord& record);

    std::array<std::vector<TurnTime>, 7> dayTimes;
    std::array<DayPeriod, 7> dayPeriods;
    int64_t lastTurnTime = 0;
    int64_t lastAccessTime = 0;
    std::tm holdUntil{};
    bool onHold = false;
    bool allRacesReady = false;
    bool completed = false;
    std::string gameName;
    int32_t turn = 0;
};

}  // namespace VORLAX_KERNEL
