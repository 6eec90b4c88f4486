/*
 * Checks the queue that writes order texts on its own thread, and the list that maps races to
 * passwords and back. The writer is given two callbacks, one that stores a text and one that is
 * told of a failure; the tests steer it by blocking or throwing inside the first. Post adds a
 * text, Flush waits for the queue up to a limit, and Stop refuses new texts but still has the
 * queued ones written. The race list is tested by plain calls without a thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

#include "client/document/DocumentOrderWriter.h"
#include "client/document/DocumentRaces.h"

namespace {

const S_GAMEKEY kKey(4, 0, u"Zorgons");

TEST(OrderWriterTest, WritesInPostedOrderAndAStopLosesNothingQueued) {
    std::mutex lock;
    std::vector<std::u16string> written;
    std::promise<void> release;
    // The callback waits on this future in the writer's thread, so the test decides when the first
    // text is finished.
    std::shared_future<void> released = release.get_future().share();
    COrderWriter writer(
        [&](const S_GAMEKEY& key, const std::u16string& text) {
            EXPECT_EQ(key, kKey);
            if (text == u"first") released.wait();  // the thread is held while the rest is queued
            std::lock_guard g(lock);
            written.push_back(text);
        },
        [](const char*) { ADD_FAILURE() << "no write fails here"; });
    for (const char16_t* t : {u"first", u"second", u"third"}) ASSERT_TRUE(writer.Post(kKey, t));
    EXPECT_FALSE(writer.Flush(20)) << "the first text is still being written";
    // Stop waits for the held thread, so calling it here directly would never reach
    // release.set_value(); it runs on a second thread instead.
    auto stopping = std::async(std::launch::async, [&] { writer.Stop(); });
    // A text posted once the stop began is refused, not lost silently.
    for (int i = 0; i < 5000 && writer.Post(kKey, u"late"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop ends either on a refusal or after 5000 tries of about 1 ms; this check tells the
    // two apart.
    EXPECT_FALSE(writer.Post(kKey, u"late"));
    release.set_value();
    stopping.get();
    std::vector<std::u16string> expected{u"first", u"second", u"third"};
    // Any "late" text that got in before the stop was written after the others.
    std::vector<std::u16string> head(written.begin(), written.begin() + 3);
    EXPECT_EQ(head, expected);
    // Posts that beat the stop were accepted, so they must be written too; how many there are
    // depends on timing.
    for (size_t i = 3; i < written.size(); ++i) EXPECT_EQ(written[i], u"late");
}

TEST(OrderWriterTest, AWriteThatThrowsIsReportedAndTheNextTextIsWritten) {
    std::atomic<int> good{0};
    std::string failure;
    COrderWriter writer(
        [&](const S_GAMEKEY&, const std::u16string& text) {
            if (text == u"bad") throw std::runtime_error("disk full");
            ++good;
        },
        [&](const char* what) { failure = what; });
    writer.Post(kKey, u"bad");
    writer.Post(kKey, u"good");
    // A true result means both texts were dealt with, so failure can be read here although the
    // writer's thread set it.
    ASSERT_TRUE(writer.Flush(5000));
    EXPECT_EQ(failure, "disk full");
    EXPECT_EQ(good, 1);
}

TEST(DocumentRacesTest, PasswordsByRaceAndRaceByPassword) {
    CDocumentRaces races;
    S_RACEENTRY a, b, again;
    a.info.race = u"Zorgons";
    a.info.password = u"one";
    b.info.race = u"Krell";
    again.info.race = u"Zorgons";
    again.info.password = u"two";
    // The third entry repeats Zorgons with another password, and the look-up below must still give
    // "one", not "two".
    races.SetAll({a, b, again});
    EXPECT_EQ(races.PasswordOf(u"Zorgons"), u"one") << "of two entries of a race the first counts";
    // An empty string means listed without a password, while a missing value means not listed;
    // callers must keep the two apart.
    EXPECT_EQ(races.PasswordOf(u"Krell"), u"") << "listed without a password";
    EXPECT_FALSE(races.PasswordOf(u"Orcs").has_value()) << "not listed";
    EXPECT_EQ(races.RaceByPassword(u"one"), u"Zorgons");
    EXPECT_TRUE(races.RaceByPassword(u"none").empty());
    EXPECT_FALSE(races.Add(a));
    S_RACEENTRY unnamed;
    // An entry without a race name is refused, just as one whose race is already listed.
    EXPECT_FALSE(races.Add(unnamed));
    EXPECT_TRUE(races.SetPassword(u"Krell", u"k"));
    EXPECT_FALSE(races.SetPassword(u"Orcs", u"o"));
    EXPECT_EQ(races.RaceByPassword(u"k"), u"Krell");
}

}  // namespace
