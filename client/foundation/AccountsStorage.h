#pragma once
// The player's accounts for joining games offered by web access points, and
// the join requests sent to them until they are signed, accepted, rejected or
// old enough to withdraw. One CAccountsStorage lives in the application; it is
// read from and written to the scrambled accounts file (SecureArchive.h) at
// start-up and exit. Every operation runs with the storage's m_cs held by the
// caller (CObjectLock): the web game search and the join-request checker
// thread share it.
//
// The transport's web-game records are filled through templates, so this
// library needs only their field names (Game, Race, Password, URL, Signature;
// a join request adds Email, Encoding, AccPass).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "platform/CriticalSection.h"

// Seconds since 1970; replaceable so tests can move time.
int64_t AccountsNow();
void SetAccountsClock(std::function<int64_t()> clock);  // empty: the system clock

class CAccountItem {
public:
    virtual ~CAccountItem() = default;
    virtual void Serialize(CArchive& ar);

    // What a join request carries as its account password: empty unless enabled.
    QString AccountPasswordToSend() const { return accountPasswordEnabled ? accountPassword : QString(); }

    QString name;      // the race name used to join
    QString password;  // the race's password, 4 to 20 characters
    QString email;
    QString accountPassword;
    int32_t accountPasswordEnabled = 0;
    int32_t codePage = 1;  // 0 ANSI, 1 KOI8, 2 ALT (the account dialog starts with KOI8)
};
// "ANSI (Windows)", "KOI8 (UNIX/E-Mail)", "ALT  (DOS)"; empty for others.
QString AccountCodePageName(int32_t codePage);

class CRequestKey {
public:
    CRequestKey() = default;
    CRequestKey(std::u16string first, std::u16string game) : first(std::move(first)), game(std::move(game)) {}
    virtual ~CRequestKey() = default;
    CRequestKey(const CRequestKey&) = default;
    CRequestKey& operator=(const CRequestKey&) = default;
    virtual void Serialize(CArchive& ar);
    bool operator<(const CRequestKey& o) const { return first != o.first ? first < o.first : game < o.game; }
    bool operator==(const CRequestKey& o) const { return first == o.first && game == o.game; }

    std::u16string first;  // the third text of the game's web description
    std::u16string game;   // the game's name
};

class CRequestItem {
public:
    enum State : int32_t { New = 0, Sent = 1, Signed = 2, Accepted = 3, Withdraw = 4 };

    CRequestItem();  // created = changed = now
    virtual ~CRequestItem() = default;
    CRequestItem(const CRequestItem&) = default;
    CRequestItem& operator=(const CRequestItem&) = default;
    virtual void Serialize(CArchive& ar);

    // The request just sent: state Sent, its fields, changed = now; answers the changed time.
    template <typename JoinRequest>
    int64_t SetFromJoinRequest(const JoinRequest& request) {
        state = Sent;
        accessPoint = request.URL.toStdU16String();
        race = request.Race.toStdU16String();
        racePassword = request.Password.toStdU16String();
        accountPassword = request.AccPass.toStdU16String();
        changed = AccountsNow();
        return changed;
    }
    // Due for withdrawal at the time now (seconds): a new request after an hour,
    // a sent one after a day, a signed one after 90 days, an accepted one never,
    // one marked Withdraw always.
    bool IsDueForWithdrawal(int64_t now) const;

    std::u16string accessPoint;
    std::u16string race;
    std::u16string racePassword;
    std::u16string accountPassword;  // empty when not enabled
    int64_t created = 0;
    int64_t changed = 0;
    int32_t state = New;
};

// A request as the transport's five-text web-game record: game, race, race
// password, access point, the key's first text.
template <typename Basic>
Basic MakeWebGameBasic(const CRequestKey& key, const CRequestItem& item) {
    Basic b;
    b.Game = QString::fromStdU16String(key.game);
    b.Race = QString::fromStdU16String(item.race);
    b.Password = QString::fromStdU16String(item.racePassword);
    b.URL = QString::fromStdU16String(item.accessPoint);
    b.Signature = QString::fromStdU16String(key.first);
    return b;
}
// Adds the request when it waits for an answer (sent or signed).
template <typename Basic>
void CollectRequestsToCheck(const CRequestKey& key, const CRequestItem& item, std::vector<Basic>& out) {
    if (item.state == CRequestItem::Sent || item.state == CRequestItem::Signed)
        out.push_back(MakeWebGameBasic<Basic>(key, item));
}
// Adds the request when it is due for withdrawal at the time now.
template <typename Basic>
void CollectRequestsToWithdraw(const CRequestKey& key, const CRequestItem& item, std::vector<Basic>& out,
                               int64_t now = AccountsNow()) {
    if (item.IsDueForWithdrawal(now)) out.push_back(MakeWebGameBasic<Basic>(key, item));
}

class CAccountsStorage {
public:
    virtual ~CAccountsStorage() = default;
    // Loading empties both maps, reads every entry and then drops accounts without a name.
    virtual void Serialize(CArchive& ar);

    // Appends every account name in name order.
    void GetAccountNames(QStringList& names) const;
    // The account of that name, created when missing.
    CAccountItem& AddAccount(const QString& name);
    // Copies the account into the one of the same name (created when missing).
    void SetAccount(const CAccountItem& account);
    bool RemoveAccount(const QString& name);
    // The first name made from the new-account pattern with 1, 2, 3... that is not taken.
    QString NewAccountName() const;
    void RemoveRequest(const CRequestKey& key);

    QString currentAccount;
    std::map<QString, CAccountItem> accounts;
    std::map<CRequestKey, CRequestItem> requests;
    mutable CCriticalSection m_cs;
};
