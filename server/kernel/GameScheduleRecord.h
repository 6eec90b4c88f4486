#pragma once
// The part of a game's turn schedule that is kept in the game's database.
// The schedule itself belongs to the games manager: before a save it copies
// the weekday texts, the time stamp and the start time into this record;
// after a successful load it sets each weekday from the two texts (SetDay),
// takes the time stamp and the start time, and copies the game name, turn,
// all-ready and completed flags the loader filled in.
#include <array>
#include <cstdint>
#include <ctime>
#include <string>

namespace VORLAX_KERNEL {

// The nine fields of a C `struct tm`, in their standard order, as the
// database stores them: nine 32-bit values whatever the platform's struct holds.
struct SScheduleTime {
    int32_t sec = 0;
    int32_t min = 0;
    int32_t hour = 0;
    int32_t mday = 0;
    int32_t mon = 0;   // 0 to 11
    int32_t year = 0;  // years since 1900
    int32_t wday = 0;
    int32_t yday = 0;
    int32_t isdst = 0;

    static constexpr size_t kBytes = 36;

    bool operator==(const SScheduleTime&) const = default;

    static SScheduleTime FromTm(const std::tm& t) {
        return {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
    }
    std::tm ToTm() const {
        std::tm t{};
        t.tm_sec = sec;
        t.tm_min = min;
        t.tm_hour = hour;
        t.tm_mday = mday;
        t.tm_mon = mon;
        t.tm_year = year;
        t.tm_wday = wday;
        t.tm_yday = yday;
        t.tm_isdst = isdst;
        return t;
    }
    // The fields in storage order.
    std::array<int32_t, 9> Fields() const { return {sec, min, hour, mday, mon, year, wday, yday, isdst}; }
    static SScheduleTime FromFields(const std::array<int32_t, 9>& f) {
        return {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]};
    }
};

struct SGameScheduleRecord {
    // Weekday 0 to 6: the day-times text and the day-record text.
    std::array<std::string, 7> dayTimes;
    std::array<std::string, 7> dayRecords;
    int64_t TimeStamp = 0;
    SScheduleTime StartTime;
    bool StartTimeSet = false;
    // Filled in by a load from the game read.
    std::string gameName;
    int32_t turn = 0;
    bool allReady = false;
    bool completed = false;

    bool operator==(const SGameScheduleRecord&) const = default;
};

}  // namespace VORLAX_KERNEL
