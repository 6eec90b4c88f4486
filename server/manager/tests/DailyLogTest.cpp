/*
 * Checks the daily log as a pair of copies, one in memory and one on disk, that must stay in step.
 * Lines are written, read back by a fresh open, handed over to a new file by rotation and finally
 * written from several threads at once. Each test gets its own temporary folder and a clock set by
 * hand, because both the names of rotated files and the change of day depend on the time.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "server/manager/DailyLog.h"
#include "server/manager/tests/ManagerTestSupport.h"

using namespace VORLAX_KERNEL;
using namespace managertest;
namespace fs = std::filesystem;

namespace {

class DailyLogTest : public ::testing::Test {
protected:
    std::string LogPath() const { return (m_tmp.Path() / "turns.log").string(); }
    TempFolder m_tmp;
    ClockFixture m_clock{Utc(2024, 3, 5, 12, 0)};
};

// One trailing line end is taken off what the caller passes, while a break inside the text stays.
// On output every entry ends with CR LF, both in the file and through WriteLines.
TEST_F(DailyLogTest, LinesGoToMemoryAndFileWithoutTheirLineEnds) {
    DailyLog log;
    log.Open(LogPath());
    log.Write("first\r\n");
    log.Write("inner\nbreak");
    log.Write("plain");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"first", "inner\nbreak", "plain"}));
    EXPECT_EQ(ReadFile(LogPath()), "first\r\ninner\nbreak\r\nplain\r\n");
    std::ostringstream out;
    log.WriteLines(out);
    EXPECT_EQ(out.str(), "first\r\ninner\nbreak\r\nplain\r\n");
}

TEST_F(DailyLogTest, OpenReadsBackLinesUpToTheFirstEmptyOneAndDropsAnUnfinishedLastLine) {
    // Line ends are mixed on purpose: CR LF and a bare LF both end a line. "four" is lost because
    // it follows the empty line.
    WriteFile(LogPath(), "one\r\ntwo\n\nfour\n");
    DailyLog log;
    log.Open(LogPath());
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"one", "two"}));

    WriteFile(LogPath(), "one\ntwo\nhalf");
    // Opening again replaces the lines held so far and does not add to them, as the next open with
    // a missing file shows too.
    log.Open(LogPath());
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"one", "two"}));

    log.Open((m_tmp.Path() / "missing.log").string());
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(DailyLogTest, RotateHandsTheLinesOverInANewFileAndStartsAfresh) {
    DailyLog log;
    log.Open(LogPath());
    log.Write("a");
    log.Write("b");
    const std::string rotated = log.Rotate();
    // The rotated name is the log's name without its extension, then the clock's time in seconds,
    // then ".ulg".
    EXPECT_EQ(rotated, (m_tmp.Path() / ("turns" + std::to_string(Utc(2024, 3, 5, 12, 0)) + ".ulg")).string());
    EXPECT_EQ(ReadFile(rotated), "a\r\nb\r\n");
    EXPECT_FALSE(fs::exists(LogPath()));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(log.LastRotation(), Utc(2024, 3, 5, 12, 0));

    // Rotation took the old file away, so this write has to create the log anew.
    log.Write("c");
    EXPECT_EQ(ReadFile(LogPath()), "c\r\n");
    // A second rotation in the same second keeps the first file.
    const std::string again = log.Rotate();
    // The clock has not moved, so the time alone would give the same name again; a different one
    // must be chosen.
    EXPECT_NE(again, rotated);
    EXPECT_EQ(ReadFile(rotated), "a\r\nb\r\n");
    EXPECT_EQ(ReadFile(again), "c\r\n");
}

// Without a file or an extension Rotate returns an empty name and must keep the lines, since they
// have been handed to nobody.
TEST_F(DailyLogTest, ALogWithoutAnExtensionOrInMemoryDoesNotRotate) {
    DailyLog memory;
    memory.Write("kept");
    EXPECT_EQ(memory.Rotate(), "");
    EXPECT_EQ(memory.Lines(), std::vector<std::string>{"kept"});

    DailyLog bare;
    bare.Open((m_tmp.Path() / "noext").string());
    bare.Write("kept");
    EXPECT_EQ(bare.Rotate(), "");
    EXPECT_EQ(bare.Lines(), std::vector<std::string>{"kept"});
}

TEST_F(DailyLogTest, ANewDayComesWithTheLocalDate) {
    DailyLog log;  // last rotation: now
    EXPECT_FALSE(log.IsNewDay());
    m_clock.Clock().Set(Utc(2024, 3, 5, 23, 59, 59));
    EXPECT_FALSE(log.IsNewDay());
    m_clock.Clock().Set(Utc(2024, 3, 6, 0, 0, 1));
    EXPECT_TRUE(log.IsNewDay());
    // The same day of the year a year later is another day.
    m_clock.Clock().Set(Utc(2025, 3, 5, 12, 0));
    EXPECT_TRUE(log.IsNewDay());
}

// Four threads write 50 lines each. The 200 are counted in memory and again through a second log
// that reads the file, so a line lost or torn on just one side shows up.
TEST_F(DailyLogTest, ConcurrentWritersLoseNoLine) {
    DailyLog log;
    log.Open(LogPath());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&log, t] {
            for (int i = 0; i < 50; ++i) log.Write("w" + std::to_string(t) + "-" + std::to_string(i));
        });
    for (auto& w : writers) w.join();
    EXPECT_EQ(log.Lines().size(), 200u);
    DailyLog reread;
    reread.Open(LogPath());
    EXPECT_EQ(reread.Lines().size(), 200u);
}

}  // namespace
