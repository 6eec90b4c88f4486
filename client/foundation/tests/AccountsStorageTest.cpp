/*
 * Checks saved accounts and join requests: their exact bytes, the round trip through the accounts
 * file, the naming of new accounts, and the states and ages at which requests are checked or
 * withdrawn. The fixture replaces the accounts clock with its own field now, so the times stamped
 * on requests are predictable and a test moves time by changing that field.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "client/foundation/AccountsStorage.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/SecureArchive.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"

namespace {

// The transport's web-game records as these templates see them.
struct WebGameBasic {
    QString Game, Race, Password, URL, Signature;
};
struct JoinRequest : WebGameBasic {
    QString Email, Encoding, AccPass;
};

class AccountsStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda reads the field at each call, so a test that changes now moves the clock at
        // once.
        SetAccountsClock([this] { return now; });
    }
    // The clock holds a pointer to this fixture, so it is taken out before the fixture is
    // destroyed.
    void TearDown() override { SetAccountsClock({}); }
    int64_t now = 1'700'000'000;
    QTemporaryDir dir;
};

// Runs the writer on an archive in memory and returns the bytes. They are copied while the archive
// is still open, so this relies on the archive not holding back what was written.
std::vector<uint8_t> Stored(const std::function<void(CArchive&)>& write) {
    CMemStream stream;
    CArchive ar(stream, CArchive::store);
    write(ar);
    return stream.Bytes();
}

TEST_F(AccountsStorageTest, AccountFormIsByteExact) {
    CAccountItem a;
    a.name = QStringLiteral("Zo");
    a.password = QStringLiteral("pw");
    a.email = QStringLiteral("e");
    a.accountPassword = QStringLiteral("ap");
    a.accountPasswordEnabled = 1;
    a.codePage = 2;
    const std::vector<uint8_t> bytes = Stored([&](CArchive& ar) { a.Serialize(ar); });
    // Each text is the mark FF FE FF, a length in characters and then two bytes per character, low
    // byte first. The code page stands between the e-mail and the account password, so a
    // reordering in Serialize fails here even if loading were changed to match.
    const std::vector<uint8_t> expected = {
        1,                                    // version
        0xFF, 0xFE, 0xFF, 2, 'Z', 0, 'o', 0,  // name
        0xFF, 0xFE, 0xFF, 2, 'p', 0, 'w', 0,  // password
        0xFF, 0xFE, 0xFF, 1, 'e', 0,          // e-mail
        2,    0,    0,    0,                  // code page
        0xFF, 0xFE, 0xFF, 2, 'a', 0, 'p', 0,  // account password
        1,    0,    0,    0,                  // enabled
    };
    EXPECT_EQ(bytes, expected);
}

TEST_F(AccountsStorageTest, RequestFormsStoreTheirTimesAsEightBytes) {
    CRequestKey key(u"sig", u"G");
    CRequestItem item;
    item.state = CRequestItem::Signed;
    const std::vector<uint8_t> bytes = Stored([&](CArchive& ar) {
        key.Serialize(ar);
        item.Serialize(ar);
    });
    // key: version, "sig" (4 + 6), "G" (4 + 2); item: version, four empty texts of 4 bytes, 8 + 8 + 4.
    ASSERT_EQ(bytes.size(), 17u + 1 + 16 + 20);
    int64_t created = 0, changed = 0;
    int32_t state = 0;
    // The key fills the first 17 bytes. Within the item, 1 version byte and 16 bytes of empty
    // texts put the first time at 17, the second at 17 + 8 = 25 and the state at 33. The offsets
    // are not aligned, hence memcpy.
    std::memcpy(&created, &bytes[17 + 17], 8);
    std::memcpy(&changed, &bytes[17 + 25], 8);
    std::memcpy(&state, &bytes[17 + 33], 4);
    EXPECT_EQ(created, now);
    EXPECT_EQ(changed, now);
    // Signed must stay 2, because the number itself is what the file holds.
    EXPECT_EQ(state, 2);
}

TEST_F(AccountsStorageTest, StorageRoundTripsThroughTheAccountsFile) {
    CAccountsStorage storage;
    storage.currentAccount = QStringLiteral("Alpha");
    CAccountItem& alpha = storage.AddAccount(QStringLiteral("Alpha"));
    alpha.password = QStringLiteral("secret1");
    alpha.email = QStringLiteral("a@b.cc");
    storage.AddAccount(QStringLiteral("Beta")).codePage = 0;
    CRequestItem request;
    request.accessPoint = u"http://127.0.0.1/join";
    request.race = u"Alpha";
    request.state = CRequestItem::Sent;
    storage.requests[CRequestKey(u"sig1", u"Game1")] = request;
    // Added second, but "sig0" sorts before "sig1", so after loading this request must come first.
    storage.requests[CRequestKey(u"sig0", u"Game2")] = CRequestItem();

    const QString path = dir.filePath(QStringLiteral("accounts.set"));
    ASSERT_TRUE(SaveSecureFile(path, [&](CArchive& ar) {
        CObjectLock lock(&storage);
        storage.Serialize(ar);
    }));
    CAccountsStorage back;
    // An account present before the load must be gone after it: loading replaces the contents and
    // does not merge.
    back.AddAccount(QStringLiteral("Stale"));
    ASSERT_EQ(LoadSecureFile(path, [&](CArchive& ar) { back.Serialize(ar); }), SecureFileLoad::Loaded);
    QStringList names;
    back.GetAccountNames(names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    EXPECT_EQ(back.currentAccount, QStringLiteral("Alpha"));
    EXPECT_EQ(back.accounts[QStringLiteral("Alpha")].email, QStringLiteral("a@b.cc"));
    EXPECT_EQ(back.accounts[QStringLiteral("Beta")].codePage, 0);
    ASSERT_EQ(back.requests.size(), 2u);
    EXPECT_EQ(back.requests.begin()->first.game, u"Game2") << "keys ordered by their first text";
    const CRequestItem& r = back.requests[CRequestKey(u"sig1", u"Game1")];
    EXPECT_EQ(r.accessPoint, u"http://127.0.0.1/join");
    EXPECT_EQ(r.state, CRequestItem::Sent);
    // The clock has not moved since the request was made, so its stored stamp still equals now.
    EXPECT_EQ(r.changed, now);
}

TEST_F(AccountsStorageTest, LoadingDropsAccountsWithoutANameAndRefusesOtherVersions) {
    CAccountsStorage storage;
    storage.AddAccount(QString());
    storage.AddAccount(QStringLiteral("Kept"));
    CMemStream stream;
    {
        CArchive ar(stream, CArchive::store);
        storage.Serialize(ar);
    }
    // Writing left the position at the end, so the stream is rewound before it is read.
    stream.Seek(0);
    CAccountsStorage back;
    {
        CArchive ar(stream, CArchive::load);
        back.Serialize(ar);
    }
    EXPECT_EQ(back.accounts.size(), 1u);
    EXPECT_EQ(back.accounts.count(QStringLiteral("Kept")), 1u);

    // The first byte is the storage's version; 2 is one that the loader must refuse.
    stream.Bytes()[0] = 2;
    stream.Seek(0);
    CArchive ar(stream, CArchive::load);
    try {
        back.Serialize(ar);
        // Reached only when Serialize accepts the changed version without throwing.
        ADD_FAILURE();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badSchema);
    }
}

TEST_F(AccountsStorageTest, NewAccountNamesSkipTakenNumbers) {
    CStringTable::Set(STRID::NewAccountName, QStringLiteral("Account %d"));
    CAccountsStorage storage;
    EXPECT_EQ(storage.NewAccountName(), QStringLiteral("Account 1"));
    storage.AddAccount(QStringLiteral("Account 1"));
    storage.AddAccount(QStringLiteral("Account 2"));
    // Numbers 1 and 2 are taken, so the first free one is 3.
    EXPECT_EQ(storage.NewAccountName(), QStringLiteral("Account 3"));
    CStringTable::Set(STRID::NewAccountName, QStringLiteral("No number"));
    // The same name is expected as with the good pattern, so the fallback must also count and skip
    // the taken names.
    EXPECT_EQ(storage.NewAccountName(), QStringLiteral("Account 3")) << "a pattern without a number falls back";
}

TEST_F(AccountsStorageTest, SetAccountCopiesEveryFieldIntoTheNamedAccount) {
    CAccountsStorage storage;
    CAccountItem a;
    a.name = QStringLiteral("N");
    a.password = QStringLiteral("pass");
    a.accountPassword = QStringLiteral("acc");
    a.accountPasswordEnabled = 0;
    a.codePage = 2;
    // The storage is empty here, so SetAccount must create the account under the item's own name.
    storage.SetAccount(a);
    const CAccountItem& b = storage.accounts.at(QStringLiteral("N"));
    EXPECT_EQ(b.password, QStringLiteral("pass"));
    EXPECT_EQ(b.codePage, 2);
    EXPECT_EQ(b.AccountPasswordToSend(), QString()) << "a password that is not enabled is not sent";
    // The password was stored all along; only the flag decides whether it is sent.
    storage.accounts[QStringLiteral("N")].accountPasswordEnabled = 1;
    EXPECT_EQ(storage.accounts[QStringLiteral("N")].AccountPasswordToSend(), QStringLiteral("acc"));
    EXPECT_EQ(AccountCodePageName(2), QStringLiteral("ALT  (DOS)"));
    EXPECT_TRUE(storage.RemoveAccount(QStringLiteral("N")));
    EXPECT_TRUE(storage.accounts.empty());
}

TEST_F(AccountsStorageTest, RequestsAreDueForWithdrawalByStateAndAge) {
    struct Case {
        int32_t state;
        int64_t age;
        bool due;
    };
    const int64_t minute = 60, hour = 3600, day = 86400;
    // The limits are one hour for New, one day for Sent and 90 days for Signed, each tried below
    // the limit and exactly at it, where the request is already due. Accepted never falls due in
    // these cases, Withdraw is due at age 0, and the unknown state 9 is left alone however old it
    // is.
    const Case cases[] = {
        {CRequestItem::New, 59 * minute, false},
        {CRequestItem::New, hour, true},
        {CRequestItem::Sent, day - 1, false},
        {CRequestItem::Sent, day, true},
        {CRequestItem::Signed, 89 * day, false},
        {CRequestItem::Signed, 90 * day, true},
        {CRequestItem::Accepted, 1000 * day, false},
        {CRequestItem::Withdraw, 0, true},
        {9, 1000 * day, false},
        {CRequestItem::New, -2 * hour, false},
    };
    const CRequestKey key(u"sig", u"Game");
    for (const Case& c : cases) {
        CRequestItem item;
        item.state = c.state;
        // An age of -2 hours puts the stamp at now + 7200, as after the clock was set back; such a
        // request must not count as old.
        item.changed = now - c.age;
        std::vector<WebGameBasic> out;
        CollectRequestsToWithdraw(key, item, out, now);
        EXPECT_EQ(out.size(), c.due ? 1u : 0u) << c.state << " " << c.age;
        std::vector<WebGameBasic> viaClock;
        // Without a time argument the collector must ask the injected clock and so reach the same
        // answer.
        CollectRequestsToWithdraw(key, item, viaClock);
        EXPECT_EQ(viaClock.size(), out.size()) << "the injected clock is the default time";
    }
}

TEST_F(AccountsStorageTest, JoinRequestsSentAreCheckedUntilAccepted) {
    JoinRequest sent;
    sent.Game = QStringLiteral("Game");
    sent.Race = QStringLiteral("Race");
    sent.Password = QStringLiteral("RacePw");
    sent.URL = QStringLiteral("http://127.0.0.1/");
    sent.AccPass = QStringLiteral("acc");
    CRequestItem item;
    // The item was stamped when it was constructed; moving the clock by 500 seconds afterwards
    // tells its creation time from its time of change.
    now += 500;
    EXPECT_EQ(item.SetFromJoinRequest(sent), now);
    EXPECT_EQ(item.state, CRequestItem::Sent);
    // Sending must not touch the creation time: 1700000500 - 500 is the stamp from construction.
    EXPECT_EQ(item.created, now - 500);
    const CRequestKey key(u"first", u"Game");
    std::vector<WebGameBasic> check;
    CollectRequestsToCheck(key, item, check);
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(check[0].Game, QStringLiteral("Game"));
    EXPECT_EQ(check[0].Race, QStringLiteral("Race"));
    EXPECT_EQ(check[0].Password, QStringLiteral("RacePw"));
    EXPECT_EQ(check[0].URL, QStringLiteral("http://127.0.0.1/"));
    // The signature comes from the key, since the request's own Signature was left empty.
    EXPECT_EQ(check[0].Signature, QStringLiteral("first"));
    for (int32_t state : {0, 3, 4}) {
        item.state = state;
        // Emptied each time, so that a record left from an earlier call cannot be mistaken for a
        // new one.
        check.clear();
        CollectRequestsToCheck(key, item, check);
        EXPECT_TRUE(check.empty()) << state;
    }
    CAccountsStorage storage;
    storage.requests[key] = item;
    // The loop left the item in state 4; the removal is given only the key.
    storage.RemoveRequest(key);
    EXPECT_TRUE(storage.requests.empty());
}

}  // namespace
