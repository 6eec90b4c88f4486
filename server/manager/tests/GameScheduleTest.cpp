/*
 * Checks the weekly schedule that decides when a game's next turn is due. Each day may hold fixed
 * times or a period, both given as text, and SecondsToNextTurn weighs them against the clock, the
 * last turn, the coming turn's number and a hold. Its answer is a count of seconds, 0 for a turn
 * that is due now and -1 for no turn today. Asking is not free of effects: a time that is dropped
 * moves lastTurnTime to now. Dates are built around Tuesday 5 March 2024.
 */
#include <gtest/gtest.h>

#include "server/manager/GameSchedule.h"
#include "server/manager/tests/ManagerTestSupport.h"
#include "server/scenario/Scenario.h"

using namespace VORLAX_KERNEL;
using namespace managertest;

namespace {

// Tuesday 5 March 2024 (weekday 2).
constexpr int kTuesday = 2;

class GameScheduleTest : public ::testing::Test {
protected:
    // Moves the clock within March 2024; the day stays the 5th unless given, so the weekday passed
    // to the schedule still fits.
    void At(int hour, int minute, int day = 5) { m_clock.Clock().Set(Utc(2024, 3, day, hour, minute)); }
    ClockFixture m_clock{Utc(2024, 3, 5, 10, 0)};
};

// Blanks and semicolons both separate times, and the order of the text does not matter. The number
// after the slash is a turn bound, kept with its time.
TEST_F(GameScheduleTest, TimesAreSortedByTimeOfDayAndPrintedWithABlankAfterEach) {
    GameSchedule s;
    s.SetDay(kTuesday, "18:00;12:30 9:05/3", nullptr);
    ASSERT_EQ(s.dayTimes[kTuesday].size(), 3u);
    EXPECT_TRUE(s.dayTimes[kTuesday][0].hasBound);
    EXPECT_EQ(s.dayTimes[kTuesday][0].bound, 3);
    EXPECT_FALSE(s.dayTimes[kTuesday][1].hasBound);
    EXPECT_EQ(s.GetDayTimesText(kTuesday), "9:05/3 12:30 18:00 ");
    EXPECT_EQ(s.GetDayTimesText(0), "");
    EXPECT_EQ(s.GetDayTimesText(7), "");
    // A piece that is no time reads as 0:00; a second SetDay replaces the day.
    s.SetDay(kTuesday, "noon,,", "");
    EXPECT_EQ(s.GetDayTimesText(kTuesday), "0:00 ");
    // Days outside 0 to 6 are ignored on writing and give an empty text on reading, so no other
    // day is changed.
    s.SetDay(-1, "1:00", nullptr);
    s.SetDay(7, "1:00", nullptr);
    for (int d = 0; d < 7; ++d) {
        if (d == kTuesday) continue;
        EXPECT_EQ(s.GetDayTimesText(d), "") << d;
    }
}

struct PeriodCase {
    const char* text;
    int32_t seconds;
    const char* printed;
};

// A lone number means hours, so "2" gives 7200. After another part a number needs its unit: "2h
// 30" is refused as a whole and gives 0, not two hours. Unknown units and negative numbers give 0
// too.
TEST_F(GameScheduleTest, PeriodTextsGiveSecondsAndAWindow) {
    const PeriodCase cases[] = {
        {"1H 30M", 5400, "1h 30m 0s "},
        {"2", 7200, "2h 0m 0s "},
        {"90m from 8:00 to 22:00", 5400, "1h 30m 0s from 8:00 to 22:00 "},
        {"1h", 3600, "1h 0m 0s "},
        {"1h 0m 0s", 3600, "1h 0m 0s "},
        {"2h 30", 0, ""},
        {"2h 30m 15", 0, ""},
        {"45 s", 45, "45s "},
        {"90 seconds", 90, "1m 30s "},
        {"3 days", 0, ""},
        {"-5h", 0, ""},
        {"words", 0, ""},
        {"30m to 18:00", 1800, "30m 0s to 18:00 "},
    };
    for (const PeriodCase& c : cases) {
        GameSchedule s;
        s.SetDay(kTuesday, nullptr, c.text);
        EXPECT_EQ(s.dayPeriods[kTuesday].seconds, c.seconds) << c.text;
        EXPECT_EQ(s.GetDayRecordText(kTuesday), c.printed) << c.text;
        // What is printed reads back as the same period.
        GameSchedule back;
        back.SetDay(kTuesday, nullptr, s.GetDayRecordText(kTuesday).c_str());
        EXPECT_EQ(back.dayPeriods[kTuesday], s.dayPeriods[kTuesday]) << c.text;
    }
}

TEST_F(GameScheduleTest, ATimeMissedByMoreThanAnHourIsDropped) {
    GameSchedule s;
    s.SetDay(kTuesday, "12:00 18:00", nullptr);
    s.lastTurnTime = Utc(2024, 3, 5, 12, 5);
    At(17, 0);
    EXPECT_EQ(s.SecondsToNextTurn(kTuesday), 3600);
    // Half an hour late is still due.
    At(18, 30);
    EXPECT_EQ(s.SecondsToNextTurn(kTuesday), 0);
    At(19, 30);
    // Now 18:00 is 90 minutes past. The answer is -1 and the last turn time moves to now, so the
    // missed time is not found again by the next call.
    EXPECT_EQ(s.SecondsToNextTurn(kTuesday), -1);
    EXPECT_EQ(s.lastTurnTime, Utc(2024, 3, 5, 19, 30));
    EXPECT_EQ(s.SecondsToNextTurn(kTuesday), -1);
}

// A time that falls due during a hold is used up and not saved for later: lastTurnTime moves to
// 12:00 although no turn was made.
TEST_F(GameScheduleTest, ADueTimeOfAHeldGameIsDropped) {
    GameSchedule s;
    s.SetDay(kTuesday, "12:00", nullptr);
    s.SetHoldUntil("03/06/2024 10:00");
    ASSERT_TRUE(s.IsOnHold());
    At(12, 0);
    EXPECT_EQ(s.SecondsToNextTurn(kTuesday), -1);
    EXPECT_EQ(s.lastTurnTime, Utc(2024, 3, 5, 12, 0));
}

// A positive bound opens a time from that turn on, a negative one closes it after that turn. The
// bound is compared with the coming turn, which is one more than the stored turn.
TEST_F(GameScheduleTest, TurnBoundsChooseTheTimesOfTheComingTurn) {
    GameSchedule s;
    s.SetDay(kTuesday, "11:00/5 12:00/-3 13:00/0", nullptr);
    At(10, 0);
    s.turn = 3;  // coming turn 4: 11:00 not yet, 12:00 no more
    EXPECT_EQ(s.SecondsToNextTurn(kTuesday), 3 * 3600);
    s.turn = 4;  // coming turn 5: 11:00 applies
    EXPECT_EQ(s.SecondsToNextTurn(kTuesday), 3600);
    s.turn = 1;  // coming turn 2: 12:00 applies, 11:00 not yet
    EXPECT_EQ(s.SecondsToNextTurn(kTuesday), 2 * 3600);
}

TEST_F(GameScheduleTest, CompletedReadyAndOtherDaysDecideFirst) {
    GameSchedule s;
    s.SetDay(kTuesday, "12:00", nullptr);
    // Readiness of all races makes the turn due at once, even for a day number that does not
    // exist; completion overrides readiness.
    s.allRacesReady = true;
    EXPECT_EQ(s.SecondsToNextTurn(kTuesday), 0);
    EXPECT_EQ(s.SecondsToNextTurn(9), 0);
    s.completed = true;
    EXPECT_EQ(s.SecondsToNextTurn(kTuesday), -1);
    s.completed = s.allRacesReady = false;
    EXPECT_EQ(s.SecondsToNextTurn(9), -1);
    EXPECT_EQ(s.SecondsToNextTurn(1), -1);  // no rule on Monday
}

TEST_F(GameScheduleTest, PeriodsCountFromTheLastTurnInsideTheirWindow) {
    GameSchedule s;
    s.SetDay(kTuesday, nullptr, "2h from 8:00 to 22:00");
    s.lastTurnTime = Utc(2024, 3, 5, 10, 0);
    // Two hours after 10:00 is 12:00, so one hour is left at 11:00 and the turn is due at 12:30.
    At(11, 0);
    EXPECT_EQ(s.SecondsToNextTurn(kTuesday), 3600);
    At(12, 30);
    EXPECT_EQ(s.SecondsToNextTurn(kTuesday), 0);
    At(7, 0);
    EXPECT_EQ(s.SecondsToNextTurn(kTuesday), 3600);  // until the window opens
    At(23, 0);
    EXPECT_EQ(s.SecondsToNextTurn(kTuesday), 3600);  // until midnight
    // Under a hold a due period is dropped like a due time, and the count starts again from 12:30.
    s.SetHoldUntil("03/07/2024");
    At(12, 30);
    EXPECT_EQ(s.SecondsToNextTurn(kTuesday), -1);
    EXPECT_EQ(s.lastTurnTime, Utc(2024, 3, 5, 12, 30));
}

TEST_F(GameScheduleTest, HoldsAreSetForAWeekOrADateAndEnd) {
    GameSchedule s;
    EXPECT_FALSE(s.IsOnHold());
    // A week's hold runs to the last second of the seventh day, so on the 12th the game is still
    // held and at 0:00 on the 13th it is free.
    EXPECT_EQ(s.HoldForWeek(), Utc(2024, 3, 12, 23, 59, 59));
    EXPECT_TRUE(s.IsOnHold());
    EXPECT_EQ(s.GetHoldUntilText(), "03/12/2024 23:59");
    EXPECT_EQ(s.GetNextTurnNotice(), "The next turn will be generated after 03/12/2024 according to the schedule.\n");
    m_clock.Clock().Set(Utc(2024, 3, 13));
    EXPECT_FALSE(s.IsOnHold());

    GameSchedule t;
    t.SetHoldUntil("4/1/2024 9:30");
    EXPECT_TRUE(t.IsOnHold());
    EXPECT_EQ(t.GetHoldUntilText(), "04/01/2024 09:30");
    t.SetHoldUntil("1/1/2020");  // the past changes nothing
    EXPECT_EQ(t.GetHoldUntilText(), "04/01/2024 09:30");
    // March has 31 days, so day 40 is nine days into April.
    t.SetHoldUntil("3/40/2024");  // normalised: 9 April
    EXPECT_EQ(t.GetHoldUntilText(), "04/09/2024 00:00");
    t.SetHoldUntil("");
    EXPECT_FALSE(t.IsOnHold());
}

// Exactly 300 seconds is not idle yet but 301 is, whereas exactly seven days already count as a
// week.
TEST_F(GameScheduleTest, IdleAndWeekTestsCountFromNow) {
    GameSchedule s;
    s.lastTurnTime = Utc(2024, 3, 5, 10, 0);
    m_clock.Clock().Advance(300);
    EXPECT_FALSE(s.IsIdle());
    m_clock.Clock().Advance(1);
    EXPECT_TRUE(s.IsIdle());
    s.UpdateLastAccess();
    EXPECT_FALSE(s.IsIdle());
    EXPECT_FALSE(s.IsWeekSinceLastTurn());
    m_clock.Clock().Set(Utc(2024, 3, 12, 10, 0));
    EXPECT_TRUE(s.IsWeekSinceLastTurn());
    // The argument is an offset from now in seconds, not a point in time.
    s.SetLastTurnTime(-60);
    EXPECT_EQ(s.lastTurnTime, Utc(2024, 3, 12, 9, 59));
}

TEST_F(GameScheduleTest, TheStoredRecordGivesBackTheSameSchedule) {
    GameSchedule s;
    s.SetDay(0, "9:00 21:00/4", nullptr);
    s.SetDay(3, nullptr, "6h from 6:00");
    s.SetHoldUntil("3/20/2024 18:00");
    s.lastTurnTime = 123456;
    s.turn = 7;
    s.gameName = "alpha";
    const SGameScheduleRecord record = s.ToRecord();
    EXPECT_EQ(record.dayTimes[0], "9:00 21:00/4 ");
    EXPECT_EQ(record.dayRecords[3], "6h 0m 0s from 6:00 ");
    EXPECT_TRUE(record.StartTimeSet);
    // The stored date counts as struct tm does, with years from 1900 and months from 0, so March
    // 2024 is 124 and 2.
    EXPECT_EQ(record.StartTime.year, 124);
    EXPECT_EQ(record.StartTime.mon, 2);
    EXPECT_EQ(record.StartTime.mday, 20);

    GameSchedule back;
    back.FromRecord(record);
    EXPECT_EQ(back.dayTimes, s.dayTimes);
    EXPECT_EQ(back.dayPeriods, s.dayPeriods);
    EXPECT_EQ(back.lastTurnTime, 123456);
    EXPECT_TRUE(back.IsOnHold());
    EXPECT_EQ(back.GetHoldUntilText(), "03/20/2024 18:00");
    EXPECT_EQ(back.turn, 7);
    EXPECT_EQ(back.gameName, "alpha");

    // Without a hold the flag is false and the date stays zero, so a reader must look at the flag
    // first.
    GameSchedule free;
    EXPECT_FALSE(free.ToRecord().StartTimeSet);
    EXPECT_EQ(free.ToRecord().StartTime.year, 0);
}

TEST_F(GameScheduleTest, AScenarioGivesItsDaysAndItsStart) {
    SCENARIO::CScenario scenario;
    // The first number chooses the kind of rule, 1 for times and 0 for a period. The second is the
    // day, and 9 wraps round the week to 2.
    scenario.schedule = {{1, 9, "12:00"}, {0, 3, "4h"}};  // day 9 is Tuesday
    scenario.not_on_hold = false;
    scenario.on_hold = "3/8/2024 12:00";
    GameSchedule s(scenario);
    EXPECT_EQ(s.GetDayTimesText(2), "12:00 ");
    EXPECT_EQ(s.GetDayRecordText(3), "4h 0m 0s ");
    EXPECT_EQ(s.GetHoldUntilText(), "03/08/2024 12:00");
    EXPECT_TRUE(s.IsOnHold());

    SCENARIO::CScenario waiting;  // no start date: a week to gather players
    GameSchedule w(waiting);
    EXPECT_TRUE(w.IsOnHold());
    EXPECT_EQ(w.GetHoldUntilText(), "03/12/2024 23:59");
}

}  // namespace
