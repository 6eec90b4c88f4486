#pragma once
// The weekday text of a turn schedule, kept apart from the game document's
// records: the program's schedule helpers and the document's schedule record
// share their names, so this file reaches the helpers through plain values.
// Stateless; any thread.
#include <QString>
#include <cstdint>
#include <vector>

struct S_OPTSCHEDULETIME {
    uint16_t minutes = 0;
    int32_t bound = 0;
    bool valid = false;
};

// Entries separated by one blank, each "HH:MM" or "HH:MM/n".
QString FormatScheduleDay(const std::vector<S_OPTSCHEDULETIME>& times);
// Tokens separated by line ends, tabs or blanks, each read as hours, colon,
// minutes and an optional slash and number (unreadable ones kept invalid).
std::vector<S_OPTSCHEDULETIME> ParseScheduleDayTimes(const QString& text);
