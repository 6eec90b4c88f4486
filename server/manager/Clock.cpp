/*
 * Supplies the server's time through one replaceable clock and converts times to local fields and
 * text. The installed clock is an atomic pointer that is not owned here, so ServerNow needs no
 * lock.
 */
#include "server/manager/Clock.h"

#include <cstdio>

namespace VORLAX_KERNEL {

namespace {

const SystemClock g_systemClock;
std::atomic<const IClock*> g_clock{&g_systemClock};

}  // namespace

int64_t SystemClock::Now() const { return static_cast<int64_t>(std::time(nullptr)); }

void SetServerClock(const IClock* clock) { g_clock.store(clock ? clock : &g_systemClock); }

int64_t ServerNow() { return g_clock.load()->Now(); }

std::tm LocalTime(int64_t t) {
    std::tm fields{};
    const std::time_t value = static_cast<std::time_t>(t);
    localtime_r(&value, &fields);
    return fields;
}

// The caller's fields are changed too: mktime carries overflow, so day 32 of January becomes 1
// February.
int64_t MakeLocalTime(std::tm& fields) { return static_cast<int64_t>(std::mktime(&fields)); }

std::string CTimeText(int64_t t) {
    // asctime's fixed form, written out so that no shared static buffer is used.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm f = LocalTime(t);
    char text[64];
    // The double remainder keeps an index in range even for a negative field: -1 becomes 6 for a
    // day.
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[(f.tm_wday % 7 + 7) % 7],
                  kMonths[(f.tm_mon % 12 + 12) % 12], f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec, 1900 + f.tm_year);
    return text;
}

}  // namespace VORLAX_KERNEL
