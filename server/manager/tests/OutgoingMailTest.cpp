/*
 * Checks the outgoing mail queue, which copies each accepted file into an outbox folder and adds a
 * tab-separated line to queue.txt there. The tests queue a small report and compare the recorded
 * entries, the copies and the log. Mail that can't be sent has to be refused with one log line and
 * leave no trace in the queue. Coding names and address lists, which the queue's arguments depend
 * on, are tested first.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "server/manager/OutgoingMail.h"
#include "server/manager/tests/ManagerTestSupport.h"

using namespace VORLAX_KERNEL;
using namespace managertest;
namespace fs = std::filesystem;

namespace {

class OutgoingMailTest : public ::testing::Test {
protected:
    OutgoingMailTest()
        : m_queue((m_tmp.Path() / "outbox").string(), [this](const std::string& line) { m_log.push_back(line); }) {
        WriteFile(m_tmp.Path() / "report.rep", "turn report\r\n");
    }
    std::string Report() const { return (m_tmp.Path() / "report.rep").string(); }

    // Order matters: the queue's constructor uses the folder's path, and its callback writes to
    // m_log, so both are declared before it and outlive it.
    TempFolder m_tmp;
    std::vector<std::string> m_log;
    RecordingMailQueue m_queue;
};

TEST_F(OutgoingMailTest, TheServerKnowsItsFifteenCodingsByNameInAnyCase) {
    for (const char* name : {"KOI8", "koi8", "ansi", "Win", "alt", "DOS", "mac", "iso", "koi", "koi8r", "utf8"})
        EXPECT_NE(FindServerCoding(name), nullptr) << name;
    // The lookup ignores case but not spelling: common aliases with a hyphen, such as "koi8-r",
    // are unknown and give null.
    for (const char* name : {"", "koi8-r", "cp1251", "latin1", "utf-8"})
        EXPECT_EQ(FindServerCoding(name), nullptr) << name;
    EXPECT_EQ(FindServerCoding("KOI8")->codePage, 20866);
    EXPECT_EQ(FindServerCoding("alt")->codePage, 866);
    EXPECT_EQ(FindServerCoding("mac")->codePage, 855);
    // Runs of blanks and tabs count as one separator, and those at the ends produce no empty
    // addresses.
    EXPECT_EQ(SplitMailAddresses("  a@x.org\tb@y.org  c@z.org "),
              (std::vector<std::string>{"a@x.org", "b@y.org", "c@z.org"}));
    EXPECT_TRUE(SplitMailAddresses(" \t ").empty());
}

TEST_F(OutgoingMailTest, AQueuedMailIsACopyInTheOutboxWithItsLine) {
    ASSERT_TRUE(m_queue.QueueOutgoingMail("[QMR] {alpha} Turn 1", Report(), "a@x.org b@y.org", "koi8", "ZIP"));
    // Tab, CR and LF in a subject each become a space, so "\r\n" leaves two. Left alone they would
    // split the record, as queue.txt keeps one mail per line with tabs between fields.
    ASSERT_TRUE(m_queue.QueueOutgoingMail("line\tbreak\r\nsubject", Report(), "a@x.org", "ANSI", ""));
    fs::remove(Report());  // the queue keeps its own copy
    const auto entries = m_queue.Entries();
    ASSERT_EQ(entries.size(), 2u);
    // Files are numbered in six digits. A packed mail ends in .zip, an unpacked one keeps the
    // extension of its source, here .rep.
    EXPECT_EQ(entries[0].file, "ml000001.zip");
    EXPECT_EQ(entries[0].subject, "[QMR] {alpha} Turn 1");
    EXPECT_EQ(entries[0].addresses, "a@x.org b@y.org");
    EXPECT_EQ(entries[0].codePage, "koi8");
    EXPECT_EQ(entries[0].archiver, "ZIP");
    EXPECT_EQ(entries[1].file, "ml000002.rep");
    EXPECT_EQ(ReadFile(m_tmp.Path() / "outbox" / "ml000002.rep"), "turn report\r\n");
    // An empty archiver still gets its tab, so both lines have five fields.
    EXPECT_EQ(ReadFile(m_tmp.Path() / "outbox" / "queue.txt"),
              "ml000001.zip\t[QMR] {alpha} Turn 1\ta@x.org b@y.org\tkoi8\tZIP\r\n"
              "ml000002.rep\tline break  subject\ta@x.org\tANSI\t\r\n");
    EXPECT_TRUE(m_log.empty());
}

// Output of a shell command and its exit status.
std::pair<std::string, int> Shell(const std::string& command) {
    // Error output is merged into the result so that a failed check can print it.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    std::string out;
    if (!pipe) return {out, -1};
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // pclose returns the wait status, which is 0 when the command exits normally with code 0.
    return {out, ::pclose(pipe)};
}

TEST_F(OutgoingMailTest, PackedMailIsAZipArchiveHoldingTheFile) {
    ASSERT_TRUE(m_queue.QueueOutgoingMail("s", Report(), "a@x.org", "koi8", "zip"));
    const std::string zip = (m_tmp.Path() / "outbox" / "ml000001.zip").string();
    // The archive is checked with an outside tool; where it is absent the test is skipped after
    // the queueing itself has been checked.
    if (::system("command -v unzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip is not installed";
    const auto [test, status] = Shell("unzip -t '" + zip + "'");
    EXPECT_EQ(status, 0) << test;
    EXPECT_NE(test.find("report.rep"), std::string::npos) << test;
    // With -p unzip writes just the file's contents, so the comparison is byte for byte, CRLF
    // included. The entry is named "report.rep", without its folder.
    const auto [content, read] = Shell("unzip -p '" + zip + "' report.rep");
    EXPECT_EQ(read, 0);
    EXPECT_EQ(content, "turn report\r\n");
}

TEST_F(OutgoingMailTest, MailThatCannotGoIsRefusedAndSaidSo) {
    fs::create_directories(m_tmp.Path() / "folder");
    struct Case {
        std::string file;
        std::string addresses;
        std::string codePage;
        std::string logStart;
    };
    // The last two cases differ: one path doesn't exist, while the other exists but is a folder
    // and has no contents to copy.
    const Case cases[] = {
        {Report(), "", "koi8", "Message without addresses"},
        {Report(), " \t", "koi8", "Message without addresses"},
        {Report(), "a@x.org", "latin1", "Invalid codepage in message to \"a@x.org\""},
        {Report(), "a@x.org", "", "Invalid codepage in message to \""},
        {(m_tmp.Path() / "missing.rep").string(), "a@x.org", "koi8", "Can't queue the message to \"a@x.org\""},
        {(m_tmp.Path() / "folder").string(), "a@x.org", "koi8", "Can't queue the message to \"a@x.org\""},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the size of 1 proves that this refusal was logged exactly
        // once.
        m_log.clear();
        EXPECT_FALSE(m_queue.QueueOutgoingMail("subject", c.file, c.addresses, c.codePage, "")) << c.logStart;
        ASSERT_EQ(m_log.size(), 1u) << c.logStart;
        EXPECT_EQ(m_log[0].rfind(c.logStart, 0), 0u) << m_log[0];
    }
    EXPECT_TRUE(m_queue.Entries().empty());
    EXPECT_FALSE(fs::exists(m_tmp.Path() / "outbox" / "queue.txt"));
}

TEST_F(OutgoingMailTest, ConcurrentMailsGetDistinctFiles) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < 25; ++i) m_queue.QueueOutgoingMail("s", Report(), "a@x.org", "koi8", "");
        });
    // All writers must be finished before the entries are read.
    for (auto& t : threads) t.join();
    std::set<std::string> files;
    for (const auto& e : m_queue.Entries()) files.insert(e.file);
    // Four threads queue 25 mails each; a number handed out twice would make the set smaller than
    // 100.
    EXPECT_EQ(files.size(), 100u);
}

}  // namespace
