/*
 * Formats and parses one weekday's times by passing them through day 0 of a temporary schedule,
 * which serves for any weekday because no other day is filled or read back.
 */
#include "client/shell/options/OptionsScheduleText.h"

#include "client/foundation/TurnSchedule.h"

QString FormatScheduleDay(const std::vector<S_OPTSCHEDULETIME>& times) {
    S_SCHEDULE schedule;
    for (const S_OPTSCHEDULETIME& t : times) schedule.days[0].push_back(S_SCHEDULETIME{t.minutes, t.bound, t.valid});
    return schedule.GetDayText(0);
}

std::vector<S_OPTSCHEDULETIME> ParseScheduleDayTimes(const QString& text) {
    S_SCHEDULE schedule;
    schedule.SetDayText(0, text);
    std::vector<S_OPTSCHEDULETIME> out;
    for (const S_SCHEDULETIME& t : schedule.days[0]) out.push_back(S_OPTSCHEDULETIME{t.minutes, t.bound, t.valid});
    return out;
}
