#pragma once
// The server's clock. Every time the games manager reads ("now", the local
// date of a schedule, the time in a log line) comes from the installed clock,
// so that tests and the harness can run the server at any date. The system
// clock is installed by default. SetServerClock is meant for start-up (and
// tests): the clock installed must outlive every call that reads it.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>

namespace VORLAX_KERNEL {

class IClock {
public:
    virtual ~IClock() = default;
    // Seconds since 1970-01-01 UTC.
    virtual int64_t Now() const = 0;
};

class SystemClock final : public IClock {
public:
    int64_t Now() const override;
};

// A clock that stands still until it is set or advanced; thread-safe.
class FakeClock final : public IClock {
public:
    explicit FakeClock(int64_t now = 0) : m_now(now) {}
    int64_t Now() const override { return m_now.load(); }
    void Set(int64_t now) { m_now.store(now); }
    void Advance(int64_t seconds) { m_now.fetch_add(seconds); }

private:
    std::atomic<int64_t> m_now;
};

// Installs a clock (null: the system clock again).
void SetServerClock(const IClock* clock);
int64_t ServerNow();

// Local broken-down time of a time (the process's time zone).
std::tm LocalTime(int64_t t);
// mktime: normalises the fields and gives the time they name (-1 when they name none).
int64_t MakeLocalTime(std::tm& fields);
// The run-time library's ctime text of a time without its line feed,
// e.g. "Wed Jun 30 21:49:08 1993".
std::string CTimeText(int64_t t);

}  // namespace VORLAX_KERNEL
