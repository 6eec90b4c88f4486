/*
 * Turns typed day texts into schedule entries, entries into local date-times, and both into
 * archive data. A day's text is split into tokens, each parsed to minutes since midnight with an
 * optional turn bound, and the entries stay in typed order. GetDayTimes filters and sorts a copy
 * of them for one turn and date. Date-times are day counts worked out in UTC, where a day has
 * exactly 86400000 ms.
 */
#include "client/foundation/TurnSchedule.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "client/foundation/TextScan.h"
#include "platform/Archive.h"

namespace {
const QDateTime kEpoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
}

COleDateTime COleDateTime::FromLocal(const QDateTime& local) {
    if (!local.isValid()) return {invalid, 0};
    // The day count of the wall-clock date and time, whatever the time zone.
    const QDateTime wall(local.date(), local.time(), Qt::UTC);
    // 1 January 1900, 06:00 gives 2.25: two whole days after the epoch and a quarter of a day.
    return {valid, double(kEpoch.msecsTo(wall)) / 86400000.0};
}

COleDateTime COleDateTime::Null() { return {null, 0}; }

QDateTime COleDateTime::ToLocal() const {
    if (status != valid || !std::isfinite(days)) return {};
    // Rounding to the nearest millisecond absorbs the error of the binary fraction; truncating
    // could land one millisecond early.
    const QDateTime wall = kEpoch.addMSecs(qint64(std::llround(days * 86400000.0)));
    return QDateTime(wall.date(), wall.time(), Qt::LocalTime);
}

void COleDateTime::Serialize(CArchive& ar) {
    ar.Serialize(status);
    ar.Serialize(days);
}

bool S_SCHEDULETIME::AppliesTo(int turn) const {
    if (!valid) return false;
    // Bound 5 applies at turn 5 and later; bound -5 applies up to turn 4.
    if (bound > 0) return turn >= bound;
    if (bound < 0) return turn < -bound;
    return true;
}

S_SCHEDULETIME ParseScheduleTime(const QString& text) {
    std::vector<S_SCANFIELD> f;
    const int n = CTextScan::Scan(text.toStdU16String(), "%d:%d/%d", f);
    S_SCHEDULETIME t;
    if (n < 2 || f[0].integer < 0 || f[1].integer < 0) return t;
    // Surplus minutes do not carry into the hour: "7:75" gives 15 + 420 = 435, which is 07:15.
    t.minutes = uint16_t(f[1].integer % 60 + f[0].integer * 60);
    t.valid = true;
    if (n >= 3) t.bound = int32_t(f[2].integer);
    return t;
}

QString FormatScheduleTime(const S_SCHEDULETIME& t) {
    if (!t.valid) return {};
    QString text = QStringLiteral("%1:%2")
                       .arg(t.minutes / 60, 2, 10, QLatin1Char('0'))
                       .arg(t.minutes % 60, 2, 10, QLatin1Char('0'));
    if (t.bound != 0) text += QStringLiteral("/%1").arg(t.bound);
    return text;
}

S_SCHEDULE::S_SCHEDULE() : date(COleDateTime::FromLocal(QDateTime::currentDateTime())) {
    // Only the status marks the date as absent; the day count still holds the moment of
    // construction.
    date.status = COleDateTime::null;
}

QString S_SCHEDULE::GetDayText(int day) const {
    QStringList parts;
    // An invalid entry adds an empty part, so it shows only as an extra blank, and parsing that
    // text again drops it.
    for (const S_SCHEDULETIME& t : days.at(size_t(day))) parts << FormatScheduleTime(t);
    return parts.join(QLatin1Char(' '));
}

QString S_SCHEDULE::SetDayText(int day, const QString& text) {
    std::vector<S_SCHEDULETIME>& entries = days.at(size_t(day));
    entries.clear();
    static const QRegularExpression separators(QStringLiteral("[\\r\\n\\t ]"));
    for (const QString& token : text.split(separators, Qt::SkipEmptyParts)) entries.push_back(ParseScheduleTime(token));
    return GetDayText(day);
}

void S_SCHEDULE::GetDayTimes(int day, int turn, const COleDateTime& on, std::vector<COleDateTime>& out) const {
    std::vector<S_SCHEDULETIME> entries;
    for (const S_SCHEDULETIME& t : days.at(size_t(day)))
        if (t.AppliesTo(turn)) entries.push_back(t);
    // The stable sort keeps entries of the same minute in the order they were typed.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const S_SCHEDULETIME& a, const S_SCHEDULETIME& b) { return a.minutes < b.minutes; });
    const QDate date = on.IsValid() ? on.ToLocal().date() : QDate();
    for (const S_SCHEDULETIME& t : entries) {
        const QTime time(t.minutes / 60, t.minutes % 60);
        // An hour past 23 makes no QTime: "25:00" is held as 1500 minutes and gives hour 25. Such
        // an entry still yields an invalid element, so out grows by one for each entry that
        // applies.
        if (!date.isValid() || !time.isValid()) {
            out.push_back({COleDateTime::invalid, 0});
            continue;
        }
        // Times in GMT are converted for the date itself, so daylight saving counts only when it is in force.
        const QDateTime local =
            gmt ? QDateTime(date, time, Qt::UTC).toLocalTime() : QDateTime(date, time, Qt::LocalTime);
        out.push_back(COleDateTime::FromLocal(local));
    }
}

void S_SCHEDULE::Serialize(CArchive& ar) {
    uint8_t version = 2;
    if (ar.IsStoring()) {
        ar << version;
        ar.WriteBool(gmt);
    } else {
        version = ar.ReadValue<uint8_t>();
        if (version != 1 && version != 2) throw CArchiveException(CArchiveException::badSchema, "schedule");
        // Version 1 has no flag to read, so gmt keeps the value it had before loading.
        if (version == 2) gmt = ar.ReadBool();
    }
    date.Serialize(ar);
    for (std::vector<S_SCHEDULETIME>& day : days) {
        if (ar.IsStoring()) {
            ar << int32_t(day.size());
            for (const S_SCHEDULETIME& t : day) {
                ar << uint8_t(1) << t.minutes << t.bound;
                ar.WriteBool(t.valid);
            }
            continue;
        }
        const int32_t count = ar.ReadValue<int32_t>();
        if (count < 0) throw CArchiveException(CArchiveException::badIndex, "schedule entries");
        // Entries are collected aside, so an exception midway leaves this day's list as it was;
        // the date and the days read before it are already replaced.
        std::vector<S_SCHEDULETIME> read;
        for (int32_t i = 0; i < count; ++i) {
            if (ar.ReadValue<uint8_t>() != 1) throw CArchiveException(CArchiveException::badSchema, "schedule entry");
            S_SCHEDULETIME t;
            ar >> t.minutes >> t.bound;
            t.valid = ar.ReadBool();
            read.push_back(t);
        }
        day = std::move(read);
    }
}
