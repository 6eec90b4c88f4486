#pragma once
// CWebGameSearch: the web game search without its window. It keeps the games
// the web access points offer (one entry per access-point signature and game
// name), runs searches, join requests and withdrawals on its own worker
// thread, and answers what the dialog shows: the rows of the games list, the
// races of a game, the context menu's state and the web accounts of the
// accounts store. Requests live in the accounts store beside the accounts
// and outlast the search; the join-request checker follows them up.
//
// Ownership and threads: the owner keeps the store and the access, which
// outlive the search. Every member but the worker's runs on the owner's
// thread. The hooks are called on the worker's thread (the dialog hands them
// on to its own). The store's lock is never held across a call to an access
// point; only deleting an account holds two locks (the store's, then the
// withdrawal set's). Stop (or the destructor) ends the worker after the
// access point in hand has answered.
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "client/foundation/AccountsStorage.h"
#include "client/foundation/ThreadWait.h"
#include "client/shell/gamesearch/JoinRequest.h"
#include "platform/Event.h"

// A game offered by a web access point, as the search lists it.
struct S_WEBSEARCHGAME {
    QString Name;
    QString Legend;
    QString Signature;  // the access point's signature
    QString URL;        // the access point's address
    int32_t Turns = 0;
    int32_t Players = 0;  // players still needed
    int32_t Authorized = 0;
    // The three figures as the list shows them, worded by the access point's
    // game record: the authorized players, the races requested, the players
    // still needed (empty when none).
    QString PlayersText;
    QString RequestedText;
    QString NeedText;
    bool Highlighted = false;
    bool Removed = false;
    std::map<QString, int32_t> Races;  // race name -> accepted flag
};

// What a search of every access point came to.
struct S_WEBSEARCHRESULT {
    int asked = 0;            // access points asked (usable ones)
    QStringList unreachable;  // names of those that could not be asked
    QStringList badAnswers;   // names of those whose answer was no game list
    bool cancelled = false;
};

// The transport's web calls as the search needs them; the program installs
// the implementation over its web settings. Called on the search's worker.
class IWebGameSearchAccess {
public:
    virtual ~IWebGameSearchAccess() = default;
    // The games of one access point (its address and the games it offers now).
    using GamesCallback = std::function<void(const QString& accessPoint, const std::vector<S_WEBSEARCHGAME>&)>;
    using ProgressCallback = std::function<void(int done, int total)>;
    // Asks every usable access point for its games, one callback per good
    // answer; stops before the next access point once cancel is set.
    virtual S_WEBSEARCHRESULT QueryGames(CEvent& cancel, const GamesCallback& games,
                                         const ProgressCallback& progress) = 0;
    // Sends a join request: 1 after a completed exchange, 0 after a failed one;
    // taken runs when the access point holds the request.
    virtual int Join(const S_JOINREQUEST& request, const std::function<void(const S_JOINREQUEST&)>& taken) = 0;
    // Withdraws a request: the access point's answer, empty when it gave none.
    virtual QString Remove(const S_WEBJOINREQUEST& request) = 0;
};

class CWebGameSearch {
public:
    // Ordered by signature, then game name (never by the two texts run together).
    using Key = std::pair<QString, QString>;

    struct S_HOOKS {
        std::function<void()> gamesChanged;  // the found games or the requests changed
        std::function<void()> racesChanged;  // the races of a game changed
        std::function<void(const QString&)> status;
        std::function<void(int done, int total)> progress;  // of a running search
        std::function<void(bool busy)> searching;           // a search started or ended
        std::function<void(const QString&)> log;            // the program log (WriteLog when empty)
    };

    // Icons of the games list.
    enum Icon : int { kHighlighted = 0, kPlain = 1, kRequested = 2, kSigned = 3 };
    enum Column : int { kName = 0, kOptions = 1, kPlayers = 2, kRequestedCol = 3, kNeed = 4, kColumns = 5 };

    struct S_ROW {
        int id = 0;
        Key key;
        int icon = kPlain;
        QString texts[kColumns];
    };
    // What a refresh changed: rows gone, and every row that stays or is new.
    struct S_REFRESH {
        std::vector<int> removed;
        std::vector<S_ROW> rows;
    };

    struct S_MENU {
        bool newAccountInstead = false;  // no account at all: make one instead of a menu
        bool join = false;
        bool withdraw = false;
    };

    enum class EJoin { Queued, Duplicate, NotListed, Refused };
    struct S_JOINRESULT {
        EJoin result = EJoin::NotListed;
        QString message;  // why it was refused
    };

    // What the account box does after an edit.
    struct S_EDITRESULT {
        bool stored = false;
        QString removeFromBox;  // a name to take out of the box
        QString addToBox;       // a name to add to the box
        QString select;         // the name to select (empty: clear the selection)
    };

    // shutdown: the program's shutdown event, which ends the worker as Stop() does (null: none).
    CWebGameSearch(CAccountsStorage& store, IWebGameSearchAccess& access, S_HOOKS hooks, CEvent* shutdown = nullptr);
    ~CWebGameSearch();
    CWebGameSearch(const CWebGameSearch&) = delete;
    CWebGameSearch& operator=(const CWebGameSearch&) = delete;

    // Starts the worker, which searches at once.
    void Start();
    // Ends the worker (waiting while the calling thread's events go on); queued joins are not sent.
    void Stop();
    void Search() { m_searchEvent.Set(); }
    // Ends a running search before the next access point.
    void CancelSearch() { m_cancel.Set(); }
    bool Searching() const { return m_busy.load(); }

    // ---- the games list ---------------------------------------------------------------------
    // Drops games their access point no longer offers, numbers new ones and
    // answers every row's texts and icon with the requests' states now.
    S_REFRESH Refresh();
    // The races of a game, in name order, with their accepted flags.
    std::vector<std::pair<QString, int32_t>> Races(const Key& key) const;
    // Sort order of two listed games by a column: negative, 0 or positive.
    int Compare(int column, const Key& a, const Key& b) const;
    bool IsListed(const Key& key) const;
    size_t GameCount() const;

    // ---- requests ---------------------------------------------------------------------------
    // The state of the game's request (0 when there is none); never makes a record.
    int32_t RequestState(const Key& key) const;
    S_MENU MenuFor(const std::vector<Key>& selected) const;
    // Files a join request with the current account and wakes the worker.
    S_JOINRESULT Join(const Key& key);
    // Queues the withdrawal of the game's request and wakes the worker.
    void Withdraw(const Key& key);

    // ---- accounts ---------------------------------------------------------------------------
    QStringList AccountNames() const;
    // The first name that begins with the store's current account name
    // (without regard to case); -1 when none does.
    int InitialAccount(const QStringList& names) const;
    bool HasAccount(const QString& name) const;
    // Edit and delete need a non-empty text that names an account.
    bool CanEditOrDelete(const QString& text) const { return !text.isEmpty() && HasAccount(text); }
    void SelectAccount(const QString& name);
    QString CurrentAccount() const;
    // A copy of the account, made empty (race name = name) when the store has none.
    CAccountItem AccountCopy(const QString& name) const;
    // Makes the account the box's text names when the store has none; true when it was made.
    bool MakeAccountForText(const QString& text);
    // Makes the first free numbered account and answers a copy of it.
    CAccountItem MakeNewAccount();
    // The end of an edit of the account oldName: ok (the editor's OK), the
    // edited record, whether the account was new. askReplace answers whether
    // an existing account of the edited name may be replaced.
    S_EDITRESULT FinishEdit(const QString& oldName, bool isNew, bool ok, const CAccountItem& edited,
                            const std::function<bool(const QString&)>& askReplace);
    // Withdraws every request of the account's race, then erases the account;
    // answers the account that becomes current (empty when none is left).
    QString DeleteAccount(const QString& name);

    // One search as the worker runs it (tests call it directly).
    void RunSearch();
    // One join of the queue as the worker runs it; false when the queue was empty.
    bool RunJoin();
    void RunWithdrawals();

private:
    void Run();
    void Log(const QString& line) const;
    void Status(int id) const;
    void OnGames(const QString& accessPoint, const std::vector<S_WEBSEARCHGAME>& games);
    void OnJoinTaken(const S_JOINREQUEST& request);
    static S_ROW MakeRow(int id, const Key& key, const S_WEBSEARCHGAME& g, int32_t state);

    CAccountsStorage& m_store;
    IWebGameSearchAccess& m_access;
    S_HOOKS m_hooks;

    CEvent m_stop = CEvent::ManualReset();
    CEvent* m_shutdown;
    CEvent m_cancel = CEvent::ManualReset();
    CEvent m_searchEvent = CEvent::AutoReset();
    CEvent m_joinEvent = CEvent::AutoReset();
    CEvent m_withdrawEvent = CEvent::AutoReset();
    std::atomic<bool> m_busy{false};
    CThreadHandle m_worker;

    mutable std::mutex m_gamesLock;
    std::map<Key, S_WEBSEARCHGAME> m_games;
    std::map<Key, int> m_rowIds;  // UI thread only
    int m_nextRowId = 1;

    std::mutex m_joinLock;
    std::deque<S_JOINREQUEST> m_joins;
    std::mutex m_withdrawLock;
    std::set<Key> m_withdrawals;
};
