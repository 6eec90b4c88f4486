/*
 * Checks that a host log gives the same lines to its file and to a notice sink, whether they are
 * logged one by one or streamed as the manager's entry. The first two tests set the sink, open a
 * file in a temporary folder, write, and compare the file with the notices collected in order. The
 * last one opens no file and exercises the sink alone.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/net/tests/RealServers.h"
#include "server/host/HostLog.h"
#include "server/manager/Clock.h"
#include "server/manager/tests/ManagerTestSupport.h"

using namespace KORBAST_HOST;

namespace {

// The sink keeps a pointer to this object, so it must stay in place while the log can still call
// it.
struct Notices {
    std::vector<std::pair<uint32_t, std::string>> got;
    IKorbastHost::NoticeSink Sink() {
        return [this](uint32_t code, const std::string& text) { got.emplace_back(code, text); };
    }
};

TEST(HostLog, LinesEndInTheFileWithTheirTimeAndReachTheOwnerWithTheirLineEnd) {
    managertest::TempFolder tmp;
    const std::string path = tmp.Str() + "/korbast.log";
    // Every line carries the time, in the form of the games manager's entries.
    managertest::ClockFixture clock(managertest::Utc(2024, 3, 5, 10, 0));
    // One stamp is expected on both lines, so the clock must stand still until the last Log call.
    const std::string stamp = "[" + VORLAX_KERNEL::CTimeText(VORLAX_KERNEL::ServerNow()) + "] ";
    HostLog log;
    Notices notices;
    log.SetNoticeSink(notices.Sink());
    log.Open(path);
    log.Log("* first");
    log.Log("! second\n");
    // A missing line end is added and one already there is not doubled.
    EXPECT_EQ(realservers::ReadAll(path), stamp + "* first\n" + stamp + "! second\n");
    // The owner's program tells a failure by its first characters.
    const std::vector<std::pair<uint32_t, std::string>> expected{{0, "* first\n"}, {0, "! second\n"}};
    EXPECT_EQ(notices.got, expected);
}

TEST(HostLog, TheManagersEntryGoesWholeOnItsFlush) {
    managertest::TempFolder tmp;
    const std::string path = tmp.Str() + "/korbast.log";
    HostLog log;
    Notices notices;
    log.SetNoticeSink(notices.Sink());
    log.Open(path);
    std::ostream& out = log.ManagerStream();
    out << "alpha: "
        << "[time] "
        << "Turn 3 is made.\n";
    EXPECT_TRUE(notices.got.empty()) << "an entry is told only whole";
    out.flush();
    ASSERT_EQ(notices.got.size(), 1u);
    EXPECT_EQ(notices.got[0].second, "alpha: [time] Turn 3 is made.\n");
    // The streamed entry gets no stamp from the log, as it brings its own time.
    EXPECT_EQ(realservers::ReadAll(path), "alpha: [time] Turn 3 is made.\n");
}

TEST(HostLog, NothingIsToldWithoutASinkOrAText) {
    HostLog log;
    log.Notify(1, "alpha");  // no sink yet: nothing to call
    Notices notices;
    log.SetNoticeSink(notices.Sink());
    log.Notify(3, "");
    log.Notify(2, "beta");
    // A null sink switches the notices off again.
    log.SetNoticeSink(nullptr);
    log.Notify(2, "gamma");
    const std::vector<std::pair<uint32_t, std::string>> expected{{2, "beta"}};
    EXPECT_EQ(notices.got, expected);
}

}  // namespace
