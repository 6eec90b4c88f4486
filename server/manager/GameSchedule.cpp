/*
 * Decides how many seconds remain until a game's next turn, from weekday rules, a hold date and
 * the time of the last turn. SetDay parses each day's texts into sorted clock times and a period,
 * and SecondsToNextTurn reads them, clock times first. The day texts written by GetDayTimesText
 * and GetDayRecordText are in the form SetDay reads, which is how ToRecord and FromRecord carry
 * the rules through storage. The last turn time is shared state: it marks which times are used up
 * and where a period starts counting.
 */
#include "server/manager/GameSchedule.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "server/kernel/KernelText.h"
#include "server/manager/Clock.h"
#include "server/scenario/Scenario.h"

namespace VORLAX_KERNEL {

namespace {

// In seconds: a clock time up to one hour past still makes its turn, an older one is dropped.
constexpr int64_t kMissedTurnSlack = 3600;

bool IsWeekday(int d) { return d >= 0 && d <= 6; }

// Numbers that are missing stay 0: "9" is 9:00. The bound counts only if all three are read, so
// "9:05/" has none.
TurnTime ReadTurnTime(const char* text) {
    TurnTime t;
    int h = 0, m = 0, b = 0;
    const int n = std::sscanf(text, "%d:%d/%d", &h, &m, &b);
    if (n >= 1) t.hour = h;
    if (n >= 2) t.minute = m;
    if (n == 3) {
        t.bound = b;
        t.hasBound = true;
    }
    return t;
}

// Writes the form ReadTurnTime reads, with the bound only where one was given.
std::string TurnTimeText(const TurnTime& t) {
    char text[64];
    if (t.hasBound)
        std::snprintf(text, sizeof text, "%d:%02d/%d", t.hour, t.minute, t.bound);
    else
        std::snprintf(text, sizeof text, "%d:%02d", t.hour, t.minute);
    return text;
}

// A turn-bound entry applies to the coming turn when no bound was given, the
// bound is 0, the coming turn has reached a positive bound, or lies before
// the turn a negative bound names.
bool AppliesToTurn(const TurnTime& t, int32_t comingTurn) {
    if (!t.hasBound || t.bound == 0) return true;
    if (t.bound > 0) return comingTurn >= t.bound;
    // Widened to 64 bits because the lowest 32-bit value can't be negated in its own type. A bound
    // of -5 applies to coming turn 4 but not to 5.
    return static_cast<int64_t>(comingTurn) < -static_cast<int64_t>(t.bound);
}

// Puts the clock time on the local date of now. The daylight flag is set to -1 so that it is
// worked out for that hour instead of copied from the present moment.
int64_t TodayAt(int64_t now, int hour, int minute) {
    std::tm f = LocalTime(now);
    f.tm_hour = hour;
    f.tm_min = minute;
    f.tm_sec = 0;
    f.tm_isdst = -1;
    return MakeLocalTime(f);
}

// Works on a copy, so that asking about the hold leaves the stored fields as they are.
int64_t HoldUntilTime(const std::tm& fields) {
    std::tm copy = fields;
    copy.tm_isdst = -1;
    return MakeLocalTime(copy);
}

}  // namespace

GameSchedule::GameSchedule() {
    const int64_t now = ServerNow();
    lastAccessTime = now;
    holdUntil = LocalTime(now);
}

GameSchedule::GameSchedule(const SCENARIO::CScenario& scenario) : GameSchedule() {
    for (const auto& entry : scenario.schedule) {
        // Day 7 wraps to 0, Sunday. A negative day stays negative or becomes 0; SetDay ignores the
        // negative ones.
        const int day = entry.day % 7;
        // SetDay replaces the whole day, so with several entries for one day the last one wins.
        if (entry.mode == 1)
            SetDay(day, entry.time.c_str(), nullptr);
        else
            SetDay(day, nullptr, entry.time.c_str());
    }
    // A scenario without a start date gathers its players for a week.
    if (scenario.not_on_hold)
        HoldForWeek();
    else
        SetHoldUntil(scenario.on_hold);
}

// Both rules of the day are cleared first, so a null or empty text removes that rule.
void GameSchedule::SetDay(int d, const char* timesText, const char* periodText) {
    if (!IsWeekday(d)) return;
    std::vector<TurnTime>& times = dayTimes[d];
    times.clear();
    dayPeriods[d] = DayPeriod();

    std::string text = timesText ? timesText : "";
    // Semicolons and blanks become commas and empty pieces are skipped, so "9:00; 12:30" gives two
    // times.
    std::replace(text.begin(), text.end(), ';', ',');
    std::replace(text.begin(), text.end(), ' ', ',');
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string piece = text.substr(start, comma - start);
        if (!piece.empty()) times.push_back(ReadTurnTime(piece.c_str()));
        start = comma + 1;
    }
    // SecondsToNextTurn takes the first entry that fits, so the times must be in ascending order.
    // Equal times keep the order of the text.
    std::stable_sort(times.begin(), times.end(),
                     [](const TurnTime& a, const TurnTime& b) { return a.SecondsOfDay() < b.SecondsOfDay(); });

    const std::string period = AsciiLower(periodText ? periodText : "");
    if (period.empty()) return;
    int v[3] = {0, 0, 0};
    char u[3][10] = {{0}, {0}, {0}};
    // Numbers and units are counted in pairs: "1h 30m" gives 4 items and 3600 + 1800 = 5400
    // seconds. A lone number means hours, so "24" is 86400. Only the first letter of a unit
    // counts.
    const int items = std::sscanf(period.c_str(), "%d %9s %d %9s %d %9s", &v[0], u[0], &v[1], u[1], &v[2], u[2]);
    int64_t seconds = 0;
    if (items == 1) {
        seconds = static_cast<int64_t>(v[0]) * 3600;
    } else if (items == 2 || items == 4 || items == 6) {
        for (int i = 0; i < items / 2; ++i) {
            switch (u[i][0]) {
                case 'h':
                    seconds += static_cast<int64_t>(v[i]) * 3600;
                    break;
                case 'm':
                    seconds += static_cast<int64_t>(v[i]) * 60;
                    break;
                case 's':
                    seconds += v[i];
                    break;
                default:
                    break;
            }
        }
    }
    // A period that is not a positive span of time would make a turn at every
    // look: such a day has no period rule.
    if (seconds <= 0) return;
    DayPeriod& p = dayPeriods[d];
    p.seconds = static_cast<int32_t>(std::min<int64_t>(seconds, INT32_MAX));
    // The window is read only once the period has proved positive, so a day without a period never
    // has one.
    if (const char* from = std::strstr(period.c_str(), "from ")) {
        p.from = ReadTurnTime(from + 5);
        p.hasFrom = true;
    }
    if (const char* to = std::strstr(period.c_str(), "to ")) {
        p.to = ReadTurnTime(to + 3);
        p.hasTo = true;
    }
}

std::string GameSchedule::GetDayTimesText(int d) const {
    if (!IsWeekday(d)) return "";
    std::string text;
    for (const TurnTime& t : dayTimes[d]) text += TurnTimeText(t) + " ";
    return text;
}

// Smaller units are written even when they are 0: 7200 seconds give "2h 0m 0s ", while 45 give
// just "45s ".
std::string GameSchedule::GetDayRecordText(int d) const {
    if (!IsWeekday(d)) return "";
    const DayPeriod& p = dayPeriods[d];
    if (p.seconds == 0) return "";
    std::string text;
    if (p.seconds >= 3600) text += std::to_string(p.seconds / 3600) + "h ";
    if (p.seconds >= 60) text += std::to_string((p.seconds % 3600) / 60) + "m ";
    text += std::to_string(p.seconds % 60) + "s ";
    if (p.hasFrom) text += "from " + TurnTimeText(p.from) + " ";
    if (p.hasTo) text += "to " + TurnTimeText(p.to) + " ";
    return text;
}

// The weekday only picks the rules; clock times are placed on today's date, so pass today's
// weekday. The call may move lastTurnTime, so a caller working on a copy has to store it back.
int32_t GameSchedule::SecondsToNextTurn(int d) {
    if (completed) return -1;
    // Ready races bring the turn at once, before the hold or the day's rules are looked at.
    if (allRacesReady) return 0;
    if (!IsWeekday(d)) return -1;
    const int64_t now = ServerNow();
    for (const TurnTime& entry : dayTimes[d]) {
        if (!AppliesToTurn(entry, turn + 1)) continue;
        const int64_t t = TodayAt(now, entry.hour, entry.minute);
        // A time at or before the last turn is used up; without this check one clock time would
        // fire again on the next call.
        if (t <= lastTurnTime) continue;
        // With the last turn yesterday and now 10:30, an entry for 9:00 is 5400 seconds late and
        // dropped, while one for 9:45 is 2700 late and returns 0.
        if (IsOnHold() || now - t > kMissedTurnSlack) {
            lastTurnTime = now;
            return -1;
        }
        return t > now ? static_cast<int32_t>(std::min<int64_t>(t - now, INT32_MAX)) : 0;
    }
    // Reached only when no clock time of the day is left to wait for.
    const DayPeriod& p = dayPeriods[d];
    if (p.seconds == 0) return -1;
    const int64_t next = lastTurnTime + p.seconds;
    const std::tm local = LocalTime(now);
    const int32_t s = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    // Outside the window the wait runs to its opening, or after its close to midnight: 3600
    // seconds at 7:00 for "from 8:00", and 3600 at 23:00 for "to 22:00".
    if (p.hasFrom && s < p.from.SecondsOfDay()) return p.from.SecondsOfDay() - s;
    if (p.hasTo && s > p.to.SecondsOfDay()) return 86400 - s;
    if (IsOnHold()) {
        // Each call during a hold restarts the period, so turns missed while held don't fall due
        // the moment it ends.
        lastTurnTime = now;
        return -1;
    }
    return next > now ? static_cast<int32_t>(std::min<int64_t>(next - now, INT32_MAX)) : 0;
}

// The flag stays set after the date has passed, so onHold alone doesn't mean the game is held now.
bool GameSchedule::IsOnHold() const { return onHold && HoldUntilTime(holdUntil) > ServerNow(); }

int64_t GameSchedule::HoldForWeek() {
    std::tm f = LocalTime(ServerNow());
    f.tm_mday += 7;
    f.tm_hour = 23;
    f.tm_min = 59;
    f.tm_sec = 59;
    f.tm_isdst = -1;
    const int64_t t = MakeLocalTime(f);
    holdUntil = f;
    onHold = true;
    return t;
}

void GameSchedule::SetHoldUntil(const std::string& text) {
    if (text.empty()) {
        onHold = false;
        return;
    }
    const int64_t now = ServerNow();
    std::tm f = LocalTime(now);
    // Parts the text lacks keep these defaults: "12/31" means that day of this year at 0:00.
    int month = f.tm_mon + 1, day = f.tm_mday, year = f.tm_year + 1900, hour = 0, minute = 0;
    std::sscanf(text.c_str(), "%d/%d/%d %d:%d", &month, &day, &year, &hour, &minute);
    // The field counts years from 1900, so 2030 becomes 130. A smaller number is taken as that
    // count already.
    if (year >= 1900) year -= 1900;
    f.tm_mon = month - 1;
    f.tm_mday = day;
    f.tm_year = year;
    f.tm_hour = hour;
    f.tm_min = minute;
    f.tm_sec = 0;
    f.tm_isdst = -1;
    const int64_t t = MakeLocalTime(f);
    // A failed conversion or a time not in the future leaves an existing hold untouched.
    if (t != -1 && t > now) {
        holdUntil = f;
        onHold = true;
    }
}

std::string GameSchedule::GetHoldUntilText() const {
    char text[96];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d", holdUntil.tm_mon + 1, holdUntil.tm_mday,
                  holdUntil.tm_year + 1900, holdUntil.tm_hour, holdUntil.tm_min);
    return text;
}

std::string GameSchedule::GetNextTurnNotice() const {
    char text[160];
    std::snprintf(text, sizeof text,
                  "The next turn will be generated after %02d/%02d/%04d according to the schedule.\n",
                  holdUntil.tm_mon + 1, holdUntil.tm_mday, holdUntil.tm_year + 1900);
    return text;
}

// A negative offset makes the last turn look older, so a period falls due sooner.
void GameSchedule::SetLastTurnTime(int64_t offsetSeconds) { lastTurnTime = ServerNow() + offsetSeconds; }

void GameSchedule::UpdateLastAccess() { lastAccessTime = ServerNow(); }

bool GameSchedule::IsIdle() const { return ServerNow() - lastAccessTime > 300; }

// 604800 is seven days of 86400 seconds. A last turn time of 0, meaning never, also counts as a
// week ago.
bool GameSchedule::IsWeekSinceLastTurn() const { return ServerNow() - lastTurnTime >= 604800; }

// The last access time is not stored; FromRecord starts it afresh. The start time is filled in
// only when the hold flag is set.
SGameScheduleRecord GameSchedule::ToRecord() const {
    SGameScheduleRecord record;
    for (int d = 0; d < 7; ++d) {
        record.dayTimes[d] = GetDayTimesText(d);
        record.dayRecords[d] = GetDayRecordText(d);
    }
    record.TimeStamp = lastTurnTime;
    record.StartTimeSet = onHold;
    if (onHold) record.StartTime = SScheduleTime::FromTm(holdUntil);
    record.gameName = gameName;
    record.turn = turn;
    record.allReady = allRacesReady;
    record.completed = completed;
    return record;
}

void GameSchedule::FromRecord(const SGameScheduleRecord& record) {
    for (int d = 0; d < 7; ++d) SetDay(d, record.dayTimes[d].c_str(), record.dayRecords[d].c_str());
    lastTurnTime = record.TimeStamp;
    // A stored start with year 0 is no date, so the hold is dropped and holdUntil falls back to
    // now.
    onHold = record.StartTimeSet && record.StartTime.year != 0;
    holdUntil = onHold ? record.StartTime.ToTm() : LocalTime(ServerNow());
    gameName = record.gameName;
    turn = record.turn;
    allRacesReady = record.allReady;
    completed = record.completed;
    lastAccessTime = ServerNow();
}

}  // namespace VORLAX_KERNEL
