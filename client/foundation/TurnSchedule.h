#pragma once
// The weekly turn schedule of a game (and the application's default for new
// games): per day of the week the times at which turns are due, each for all
// turns, from a turn on, or below a turn; optionally written in GMT. The
// options page edits a day as a line of text; the document asks for a day's
// times on a date for its current turn. Plain values; any thread.
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

class CArchive;

// The class library's date-time: a day count since 30 December 1899 (the time
// of day as its fraction) and a status.
struct COleDateTime {
    enum Status : int32_t { valid = 0, invalid = 1, null = 2 };
    int32_t status = valid;
    double days = 0;

    static COleDateTime FromLocal(const QDateTime& local);
    static COleDateTime Null();
    // Invalid when the status is not valid.
    QDateTime ToLocal() const;
    bool IsValid() const { return status == valid; }
    // The archive form: status (int32), then the day count (8-byte float).
    void Serialize(CArchive& ar);
    bool operator==(const COleDateTime&) const = default;
};

struct S_SCHEDULETIME {
    uint16_t minutes = 0;  // hour x 60 + minute
    int32_t bound = 0;     // 0 every turn; n > 0 from turn n on; -n only below turn n
    bool valid = false;
    bool AppliesTo(int turn) const;
    bool operator==(const S_SCHEDULETIME&) const = default;
};

// "%d:%d/%d": hour, minute and an optional bound; fewer than two numbers or a
// negative one give an invalid entry. The minute is taken modulo 60, the hour as it is.
S_SCHEDULETIME ParseScheduleTime(const QString& text);
// "HH:MM" or "HH:MM/bound"; empty for an invalid entry.
QString FormatScheduleTime(const S_SCHEDULETIME& time);

struct S_SCHEDULE {
    S_SCHEDULE();  // no date, empty days, local times

    COleDateTime date;
    std::array<std::vector<S_SCHEDULETIME>, 7> days;
    bool gmt = false;  // the times are written in GMT

    QString GetDayText(int day) const;
    // Replaces the day's entries with the tokens of the text (invalid ones kept)
    // and answers the day's text made again from them.
    QString SetDayText(int day, const QString& text);
    // The entries that apply at the turn, by time, as local date-times on the date.
    void GetDayTimes(int day, int turn, const COleDateTime& on, std::vector<COleDateTime>& out) const;
    // Version 2 (reads 1, which has no GMT flag).
    void Serialize(CArchive& ar);
};
