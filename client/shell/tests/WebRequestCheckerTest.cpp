/*
 * Tests the checker that polls access points about pending join requests, using a fake access
 * point and a clock the test sets. Each test fills the store with requests of a chosen state and
 * age, runs a pass, then compares the store with the calls the fake recorded. All but the last
 * test call RunPass directly, so answers and ages alone decide the outcome. The last one starts
 * the worker and waits on the fake's event.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "client/shell/gamesearch/WebRequestChecker.h"

namespace {

class CFakeAccessPoints : public IWebRequestAccess {
public:
    bool web = true;
    std::map<QString, QString> checkAnswers;  // by game; missing: "waiting"
    // Any non-empty text counts as an answer here; a test empties it to play an access point that
    // stays silent.
    QString removeAnswer = QStringLiteral("removed");
    std::vector<QString> checked, removed;
    CEvent asked = CEvent::AutoReset();

    bool WebModeActive() override { return web; }
    QString CheckRequest(const S_WEBJOINREQUEST& r) override {
        std::lock_guard lock(m_Mutex);
        checked.push_back(r.Game);
        // Set comes after the push_back and under the lock, so a test woken by the event finds
        // this check already counted.
        asked.Set();
        auto it = checkAnswers.find(r.Game);
        return it == checkAnswers.end() ? QStringLiteral("waiting") : it->second;
    }
    QString RemoveRequest(const S_WEBJOINREQUEST& r) override {
        std::lock_guard lock(m_Mutex);
        removed.push_back(r.Game);
        return removeAnswer;
    }
    size_t Checked() {
        std::lock_guard lock(m_Mutex);
        return checked.size();
    }

private:
    std::mutex m_Mutex;
};

class WebRequestCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock reads the fixture's field, so ages are exact to the second. TearDown has to
        // clear it again because the lambda holds this fixture, which is gone after the test.
        SetAccountsClock([this] { return now; });
    }
    void TearDown() override { SetAccountsClock({}); }
    // Requests differ only in the game part of their key, so adding the same game twice overwrites
    // the first. They all share one access point address.
    void AddRequest(const char16_t* game, int32_t state, int64_t changed) {
        CRequestItem item;
        item.state = state;
        item.changed = changed;
        item.race = u"Zorgons";
        item.accessPoint = u"http://127.0.0.1/ap";
        store.requests[CRequestKey(u"sig", game)] = item;
    }
    const CRequestItem* Find(const char16_t* game) {
        auto it = store.requests.find(CRequestKey(u"sig", game));
        return it == store.requests.end() ? nullptr : &it->second;
    }

    int64_t now = 1'700'000'000;
    CAccountsStorage store;
    CFakeAccessPoints access;
    int accepted = 0;
    // Declared last because it refers to the members above: it is built after them and destroyed
    // before them.
    CWebRequestChecker checker{store, access, [this] { ++accepted; }};
};

TEST_F(WebRequestCheckerTest, AnswersOfTheAccessPointsMoveRequestsOn) {
    struct Case {
        const char16_t* game;
        int32_t state;
        const char* answer;
        int expect;  // -1: removed from the store
    };
    const Case cases[] = {
        {u"Signs", CRequestItem::Sent, "signed", CRequestItem::Signed},
        {u"SignsAgain", CRequestItem::Signed, "signed", CRequestItem::Signed},
        {u"Accepts", CRequestItem::Sent, "ok", CRequestItem::Accepted},
        {u"Rejects", CRequestItem::Signed, "rejected", -1},
        {u"Waits", CRequestItem::Sent, "waiting", CRequestItem::Sent},
        {u"Unknown", CRequestItem::Sent, "unknown", CRequestItem::Sent},
    };
    for (const Case& c : cases) {
        AddRequest(c.game, c.state, now - 10);
        access.checkAnswers[QString::fromUtf16(c.game)] = QString::fromLatin1(c.answer);
    }
    // An accepted request needs no further question, so it must not raise the count of checks
    // compared below.
    AddRequest(u"NotAsked", CRequestItem::Accepted, now - 10);
    checker.RunPass();
    for (const Case& c : cases) {
        const CRequestItem* item = Find(c.game);
        if (c.expect < 0) {
            EXPECT_EQ(item, nullptr) << QString::fromUtf16(c.game).toStdString();
            continue;
        }
        ASSERT_NE(item, nullptr) << QString::fromUtf16(c.game).toStdString();
        EXPECT_EQ(item->state, c.expect) << QString::fromUtf16(c.game).toStdString();
    }
    // The ASSERT_NE in the loop has already ended the test if one of these is missing, so the
    // pointers can be used. Only a real change of state renews the time: the request that was
    // already signed keeps now - 10, and its ageing goes on.
    EXPECT_EQ(Find(u"Signs")->changed, now);
    EXPECT_EQ(Find(u"SignsAgain")->changed, now - 10);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(access.checked.size(), std::size(cases));
    // A rejected request leaves the store without RemoveRequest being called for it.
    EXPECT_TRUE(access.removed.empty());
}

// The limits are inclusive: a new request is stale at 3600 seconds but not at 3599, a sent one at
// a full day, a signed one at 90 days. Accepted requests do not age out, and Withdraw needs no age
// at all.
TEST_F(WebRequestCheckerTest, StaleRequestsAreWithdrawnAndLeaveTheStoreOnlyWhenTheAccessPointAnswers) {
    const int64_t day = 86400;
    struct Case {
        const char16_t* game;
        int32_t state;
        int64_t age;
        bool withdrawn;
    };
    const Case cases[] = {
        {u"NewHour", CRequestItem::New, 3600, true},
        {u"NewYoung", CRequestItem::New, 3599, false},
        {u"SentDay", CRequestItem::Sent, day, true},
        {u"SentYoung", CRequestItem::Sent, day - 1, false},
        {u"Signed90", CRequestItem::Signed, 90 * day, true},
        {u"Signed89", CRequestItem::Signed, 89 * day, false},
        {u"Accepted", CRequestItem::Accepted, 900 * day, false},
        {u"Withdraw", CRequestItem::Withdraw, 0, true},
    };
    for (const Case& c : cases) AddRequest(c.game, c.state, now - c.age);
    checker.RunPass();
    for (const Case& c : cases) {
        const bool asked =
            std::find(access.removed.begin(), access.removed.end(), QString::fromUtf16(c.game)) != access.removed.end();
        EXPECT_EQ(asked, c.withdrawn) << QString::fromUtf16(c.game).toStdString();
        EXPECT_EQ(Find(c.game) == nullptr, c.withdrawn) << QString::fromUtf16(c.game).toStdString();
    }

    // Without an answer a stale request stays to be tried again.
    access.removed.clear();
    access.removeAnswer.clear();
    AddRequest(u"Silent", CRequestItem::Withdraw, now);
    checker.RunPass();
    // The young requests left from the first pass are still young, as the clock has not moved, so
    // only Silent is asked for.
    EXPECT_EQ(access.removed, std::vector<QString>{QStringLiteral("Silent")});
    EXPECT_NE(Find(u"Silent"), nullptr);
}

TEST_F(WebRequestCheckerTest, AnAccessPointThatDoesNotAnswerEndsTheChecksButNotTheWithdrawals) {
    AddRequest(u"A", CRequestItem::Sent, now);
    AddRequest(u"B", CRequestItem::Sent, now);
    AddRequest(u"Old", CRequestItem::Withdraw, now);
    access.checkAnswers[QStringLiteral("A")] = QString();
    // B would turn Accepted if it were asked, so its staying Sent shows that the checks ended at
    // A's null answer.
    access.checkAnswers[QStringLiteral("B")] = QStringLiteral("ok");
    checker.RunPass();
    EXPECT_EQ(access.checked, std::vector<QString>{QStringLiteral("A")});
    EXPECT_EQ(Find(u"B")->state, CRequestItem::Sent);
    EXPECT_EQ(Find(u"Old"), nullptr);
}

TEST_F(WebRequestCheckerTest, NothingIsAskedOutsideTheWebMode) {
    AddRequest(u"A", CRequestItem::Sent, now);
    AddRequest(u"Old", CRequestItem::Withdraw, now);
    access.web = false;
    checker.RunPass();
    EXPECT_TRUE(access.checked.empty());
    EXPECT_TRUE(access.removed.empty());
}

TEST_F(WebRequestCheckerTest, TheWorkerChecksAtOnceAndAgainWhenWoken) {
    AddRequest(u"A", CRequestItem::Sent, now);
    checker.Start();
    ASSERT_TRUE(access.asked.Wait(5000));
    checker.Wake();
    // The first wait used up its signal, so this one succeeds only if Wake brought a second check.
    // The fake's default "waiting" leaves A in Sent, which keeps it due for asking.
    ASSERT_TRUE(access.asked.Wait(5000));
    checker.Stop();
    EXPECT_EQ(access.Checked(), 2u);
}

}  // namespace
