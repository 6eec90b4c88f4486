/*
 * Owner calls change state under a lock and then set an event; one worker loop wakes on that event
 * and makes the slow calls to the access points. Answers come back into the shared games map and
 * the store's request records, after which hooks announce the change and the owner calls Refresh
 * for the new rows. A join or withdrawal is recorded in the store before it is queued, so the
 * worker finds its record there. Locks are released before hooks and access-point calls, because
 * both can take long or lead back into these methods.
 */
#include "client/shell/gamesearch/WebGameSearch.h"

#include <exception>

#include "client/foundation/GameName.h"
#include "client/foundation/Log.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"

namespace {

// The first text, the signature, becomes the request key's key part and the second its game part;
// DeleteAccount turns them back in the same order. Swapping them would make each lookup in the
// store's requests miss.
CRequestKey ToRequestKey(const CWebGameSearch::Key& key) {
    return CRequestKey(key.first.toStdU16String(), key.second.toStdU16String());
}

}  // namespace

// Without a program shutdown event the pointer names m_stop, so the wait list in Run has a valid
// event in its first place and needs no null check.
CWebGameSearch::CWebGameSearch(CAccountsStorage& store, IWebGameSearchAccess& access, S_HOOKS hooks, CEvent* shutdown)
    : m_store(store), m_access(access), m_hooks(std::move(hooks)), m_shutdown(shutdown ? shutdown : &m_stop) {}

CWebGameSearch::~CWebGameSearch() { Stop(); }

void CWebGameSearch::Start() {
    // A second Start while the worker's handle is valid does nothing, so there is one worker at a
    // time and the queues have a single consumer.
    if (m_worker.IsValid()) return;
    // Set before the thread exists: the event stays set until a wait takes it, so the worker's
    // first wait passes at once and begins with a search.
    m_searchEvent.Set();
    m_worker.Start([this] { Run(); }, QStringLiteral("web game search"));
}

void CWebGameSearch::Stop() {
    // m_stop must be set before m_cancel. RunSearch resets m_cancel and then looks at m_stop, so
    // either it sees the stop and cancels itself, or the Set on the next line comes after its
    // reset and holds. In the other order a reset could wipe the cancel before the stop was
    // visible.
    m_stop.Set();
    m_cancel.Set();
    m_worker.Join();
}

void CWebGameSearch::Run() {
    for (;;) {
        // The result is the event's position in this list, so the numbers below depend on its
        // order. The last three events reset themselves when a wait takes them, and several Sets
        // before a wake count as one; the queues, not the events, tell how much work there is.
        const int which = CEvent::WaitForAny({m_shutdown, &m_stop, &m_searchEvent, &m_joinEvent, &m_withdrawEvent});
        if (which == 0 || which == 1) return;
        try {
            if (which == 2)
                RunSearch();
            else if (which == 3)
                RunJoin();
            else if (which == 4)
                RunWithdrawals();
        } catch (const std::exception& e) {
            // The exception ends only the job in hand; the loop goes back to waiting, so later
            // searches, joins and withdrawals still run.
            Log(QStringLiteral("! Unhandled exception in the web game search: %1").arg(QString::fromUtf8(e.what())));
            m_busy = false;
        }
    }
}

void CWebGameSearch::Log(const QString& line) const {
    if (m_hooks.log)
        m_hooks.log(line);
    else
        WriteLog(line);
}

// The text is loaded only when someone listens; without a status hook the message is dropped,
// unlike a log line.
void CWebGameSearch::Status(int id) const {
    if (m_hooks.status) m_hooks.status(LoadResString(id));
}

// ---- worker -----------------------------------------------------------------------------------

void CWebGameSearch::RunSearch() {
    // Clears a cancel left over from an earlier search, which would otherwise end this one before
    // its first access point. The check of m_stop after it restores a cancel that Stop had already
    // set.
    m_cancel.Reset();
    if (m_stop.IsSet()) m_cancel.Set();
    m_busy = true;
    if (m_hooks.searching) m_hooks.searching(true);
    Status(STRID::WebSearchBegin);
    const S_WEBSEARCHRESULT r = m_access.QueryGames(
        m_cancel,
        [this](const QString& accessPoint, const std::vector<S_WEBSEARCHGAME>& games) { OnGames(accessPoint, games); },
        [this](int done, int total) {
            if (m_hooks.progress) m_hooks.progress(done, total);
        });
    // Cleared before the hook runs, so a listener that asks Searching() from the hook already gets
    // false.
    m_busy = false;
    if (m_hooks.searching) m_hooks.searching(false);
    QString text;
    // The first matching case decides the closing text: a cancelled search says only that, even if
    // some access points failed. Otherwise both kinds of trouble are joined in one line; with A
    // and B unreachable and C answering badly, the first sentence names "A, B" and the second "C".
    if (r.cancelled)
        text = LoadResString(STRID::GameSearchSearchCancelled);
    else if (r.asked == 0)
        text = LoadResString(STRID::GameSearchNoAccessPoint);
    else {
        QStringList problems;
        if (!r.unreachable.isEmpty())
            problems << CStringTable::Format(STRID::GameSearchUnreachable, {r.unreachable.join(QStringLiteral(", "))});
        if (!r.badAnswers.isEmpty())
            problems << CStringTable::Format(STRID::GameSearchBadAnswers, {r.badAnswers.join(QStringLiteral(", "))});
        text = problems.isEmpty() ? LoadResString(STRID::WebSearchEnd) : problems.join(QLatin1Char(' '));
    }
    if (m_hooks.status) m_hooks.status(text);
}

void CWebGameSearch::OnGames(const QString& accessPoint, const std::vector<S_WEBSEARCHGAME>& games) {
    // Collected under the lock and logged after it, so the log hook never runs while the games are
    // locked.
    QStringList unsafe;
    {
        std::lock_guard lock(m_gamesLock);
        // The whole earlier offer is marked Removed first, then the games still offered are stored
        // afresh with the mark off. If an access point listed A and B and now answers B and C, A
        // stays marked, B is renewed and C is new. Entries are not erased here, since Refresh must
        // still find A to report its row as gone.
        std::set<QString> signatures;
        for (const S_WEBSEARCHGAME& g : games) signatures.insert(g.Signature);
        // An access point that now offers no game at all is known by its address.
        for (auto& [key, game] : m_games)
            if (signatures.count(key.first) || (!accessPoint.isEmpty() && game.URL == accessPoint)) game.Removed = true;
        for (const S_WEBSEARCHGAME& g : games) {
            // The name becomes a folder and file names once the game is joined.
            if (!IsValidGameName(g.Name.toStdU16String())) {
                unsafe << g.Name;
                // A game skipped here that was listed before keeps the Removed mark set above, so
                // the next Refresh drops its row.
                continue;
            }
            S_WEBSEARCHGAME stored = g;
            stored.Removed = false;
            m_games[{g.Signature, g.Name}] = std::move(stored);
        }
    }
    for (const QString& name : unsafe) Log(CStringTable::Format(STRID::GameSearchUnsafeName, {name}));
    if (m_hooks.gamesChanged) m_hooks.gamesChanged();
}

bool CWebGameSearch::RunJoin() {
    S_JOINREQUEST request;
    {
        std::lock_guard lock(m_joinLock);
        if (m_joins.empty()) return false;
        request = m_joins.front();
        m_joins.pop_front();
        // The join event holds one signal however many requests were pushed, and each run takes
        // one request. With three queued, the first run leaves two and sets the event again, so
        // the loop returns here until the queue is empty while other events can be served in
        // between.
        if (!m_joins.empty()) m_joinEvent.Set();
    }
    Status(STRID::WebJoinBegin);
    bool taken = false;
    m_access.Join(request, [&](const S_JOINREQUEST& r) {
        taken = true;
        OnJoinTaken(r);
    });
    // The flag is read as soon as Join returns, so it counts only a callback made during the call.
    // The callback holds references to locals of this method and must not be kept for later.
    if (taken) {
        Status(STRID::WebJoinEnd);
    } else {
        // The access point does not hold the request (refused, or never
        // reached): a record left waiting would block every new try.
        {
            std::lock_guard lock(m_store.m_cs);
            auto it = m_store.requests.find(ToRequestKey({request.Signature, request.Game}));
            // The record is looked up again because the lock was free during the exchange. Only
            // one still marked Sent is erased; if the user withdrew the request meanwhile, its
            // Withdraw mark stays for the withdrawal to deal with.
            if (it != m_store.requests.end() && it->second.state == CRequestItem::Sent) m_store.requests.erase(it);
        }
        if (m_hooks.status) m_hooks.status(CStringTable::Format(STRID::GameSearchJoinNotTaken, {request.Game}));
    }
    if (m_hooks.gamesChanged) m_hooks.gamesChanged();
    return true;
}

void CWebGameSearch::OnJoinTaken(const S_JOINREQUEST& request) {
    {
        std::lock_guard lock(m_gamesLock);
        auto it = m_games.find({request.Signature, request.Game});
        // Adds the race with accepted flag 0, so it shows among the game's races at once. A game
        // that Refresh has dropped in the meantime is passed over.
        if (it != m_games.end()) it->second.Races[request.Race] = 0;
    }
    if (m_hooks.racesChanged) m_hooks.racesChanged();
}

void CWebGameSearch::RunWithdrawals() {
    std::set<Key> keys;
    {
        std::lock_guard lock(m_withdrawLock);
        // Works on a copy, so Withdraw and DeleteAccount can add keys while an access point is
        // answering. Each key leaves the shared set only once it has been dealt with; one added
        // during the run sets the event again and gets its own pass.
        keys = m_withdrawals;
    }
    Status(STRID::WebWithdrawBegin);
    QStringList later;
    for (const Key& key : keys) {
        if (m_stop.IsSet()) break;  // the store marks them: the join-request checker withdraws them
        const CRequestKey rk = ToRequestKey(key);
        S_WEBJOINREQUEST request;
        bool known = false;
        {
            std::lock_guard lock(m_store.m_cs);
            auto it = m_store.requests.find(rk);
            if (it != m_store.requests.end()) {
                request = MakeWebGameBasic<S_WEBJOINREQUEST>(rk, it->second);
                known = true;
            }
        }
        // Called on a copy of the record with no lock held. An empty answer means the withdrawal
        // was not confirmed; a key without a record is not sent anywhere and is just taken off the
        // set below.
        const QString answer = known ? m_access.Remove(request) : QString();
        const bool withdrawn = known && !answer.isEmpty();
        if (known) {
            std::lock_guard lock(m_store.m_cs);
            // Searched again rather than keeping the earlier iterator, since the record could have
            // been erased while the lock was free.
            auto it = m_store.requests.find(rk);
            if (it != m_store.requests.end()) {
                if (withdrawn) {
                    m_store.requests.erase(it);
                } else {
                    // Not answered: the join-request checker tries again later.
                    it->second.state = CRequestItem::Withdraw;
                    it->second.changed = AccountsNow();
                    later << key.second;
                }
            }
        }
        if (withdrawn) {
            std::lock_guard lock(m_gamesLock);
            auto it = m_games.find(key);
            if (it != m_games.end()) it->second.Races.erase(request.Race);
        }
        std::lock_guard lock(m_withdrawLock);
        m_withdrawals.erase(key);
    }
    if (later.isEmpty())
        Status(STRID::WebWithdrawEnd);
    else if (m_hooks.status)
        m_hooks.status(CStringTable::Format(STRID::GameSearchWithdrawLater, {later.join(QStringLiteral(", "))}));
    if (m_hooks.gamesChanged) m_hooks.gamesChanged();
    if (m_hooks.racesChanged) m_hooks.racesChanged();
}

// ---- the games list ---------------------------------------------------------------------------

CWebGameSearch::S_ROW CWebGameSearch::MakeRow(int id, const Key& key, const S_WEBSEARCHGAME& g, int32_t state) {
    S_ROW row;
    row.id = id;
    row.key = key;
    // State 0 stands for no request, and only then does the highlight matter. Signed has its own
    // icon; any other state, a pending withdrawal included, shows as requested.
    row.icon = state == 0                      ? (g.Highlighted ? kHighlighted : kPlain)
               : state == CRequestItem::Signed ? kSigned
                                               : kRequested;
    row.texts[kName] = g.Name;
    row.texts[kOptions] = g.Legend;
    row.texts[kPlayers] = g.PlayersText;
    row.texts[kRequestedCol] = g.RequestedText;
    row.texts[kNeed] = g.NeedText;
    return row;
}

CWebGameSearch::S_REFRESH CWebGameSearch::Refresh() {
    // The states are copied first and the store's lock released before the games are locked, so
    // the two locks are never held together here.
    std::map<CRequestKey, int32_t> states;
    {
        std::lock_guard lock(m_store.m_cs);
        for (const auto& [key, item] : m_store.requests) states[key] = item.state;
    }
    S_REFRESH out;
    std::lock_guard lock(m_gamesLock);
    for (auto it = m_games.begin(); it != m_games.end();) {
        if (it->second.Removed) {
            if (auto r = m_rowIds.find(it->first); r != m_rowIds.end()) {
                out.removed.push_back(r->second);
                m_rowIds.erase(r);
            }
            it = m_games.erase(it);
            continue;
        }
        int& id = m_rowIds[it->first];
        // A missing entry is created as 0, which is why numbering starts at 1. A game keeps its id
        // as long as it stays listed and ids are not reused: with rows 1, 2 and 3, if row 2 goes
        // and another game arrives, the new one becomes 4.
        if (id == 0) id = m_nextRowId++;
        auto s = states.find(ToRequestKey(it->first));
        out.rows.push_back(MakeRow(id, it->first, it->second, s == states.end() ? 0 : s->second));
        ++it;
    }
    return out;
}

std::vector<std::pair<QString, int32_t>> CWebGameSearch::Races(const Key& key) const {
    std::vector<std::pair<QString, int32_t>> out;
    std::lock_guard lock(m_gamesLock);
    auto it = m_games.find(key);
    if (it == m_games.end()) return out;
    for (const auto& [race, accepted] : it->second.Races) out.emplace_back(race, accepted);
    return out;
}

int CWebGameSearch::Compare(int column, const Key& a, const Key& b) const {
    S_WEBSEARCHGAME ga, gb;
    {
        std::lock_guard lock(m_gamesLock);
        auto ia = m_games.find(a), ib = m_games.find(b);
        // A game dropped between the request to sort and this call compares as equal instead of
        // failing.
        if (ia == m_games.end() || ib == m_games.end()) return 0;
        ga = ia->second;
        gb = ib->second;
    }
    // Compares instead of subtracting, so large values cannot overflow. Figures are sorted by
    // number, not by the shown text: 9 against 10 gives -1, while as text "10" would come first.
    auto diff = [](int64_t x, int64_t y) { return x < y ? -1 : x > y ? 1 : 0; };
    switch (column) {
        case kName:
            return ga.Name.compare(gb.Name, Qt::CaseInsensitive);
        case kOptions:
            return diff(ga.Turns, gb.Turns);
        case kPlayers:
            return diff(ga.Authorized, gb.Authorized);
        case kRequestedCol:
            return diff(int64_t(ga.Races.size()), int64_t(gb.Races.size()));
        case kNeed:
            return diff(ga.Players, gb.Players);
        default:
            return 0;
    }
}

bool CWebGameSearch::IsListed(const Key& key) const {
    std::lock_guard lock(m_gamesLock);
    auto it = m_games.find(key);
    // A game marked Removed remains in the map until the next Refresh, so being found is not
    // enough. GameCount, by contrast, counts such entries too.
    return it != m_games.end() && !it->second.Removed;
}

size_t CWebGameSearch::GameCount() const {
    std::lock_guard lock(m_gamesLock);
    return m_games.size();
}

// ---- requests ---------------------------------------------------------------------------------

int32_t CWebGameSearch::RequestState(const Key& key) const {
    std::lock_guard lock(m_store.m_cs);
    auto it = m_store.requests.find(ToRequestKey(key));
    return it == m_store.requests.end() ? 0 : it->second.state;
}

CWebGameSearch::S_MENU CWebGameSearch::MenuFor(const std::vector<Key>& selected) const {
    S_MENU menu;
    {
        std::lock_guard lock(m_store.m_cs);
        menu.newAccountInstead = m_store.accounts.empty() && m_store.currentAccount.isEmpty();
    }
    // With no selection or several games, both join and withdraw stay off. The store's lock is
    // already released here because RequestState takes it itself.
    if (menu.newAccountInstead || selected.size() != 1) return menu;
    const int32_t state = RequestState(selected.front());
    menu.join = state == 0;
    menu.withdraw = state != 0;
    return menu;
}

CWebGameSearch::S_JOINRESULT CWebGameSearch::Join(const Key& key) {
    S_JOINRESULT out;
    QString url;
    {
        std::lock_guard lock(m_gamesLock);
        auto it = m_games.find(key);
        // The result still has its default here, NotListed, which is what the caller gets.
        if (it == m_games.end() || it->second.Removed) return out;
        url = it->second.URL;
    }
    S_JOINREQUEST request;
    {
        std::lock_guard lock(m_store.m_cs);
        const CRequestKey rk = ToRequestKey(key);
        auto it = m_store.requests.find(rk);
        // A record in state New does not count as a request already made; it is overwritten below.
        // With any other state, a waiting withdrawal included, the game cannot be asked for again
        // yet.
        if (it != m_store.requests.end() && it->second.state != CRequestItem::New) {
            out.result = EJoin::Duplicate;
        } else {
            auto account = m_store.accounts.find(m_store.currentAccount);
            const EJoinCheck check = MakeJoinRequest(
                key.second, url, key.first, account == m_store.accounts.end() ? nullptr : &account->second, request);
            if (check != EJoinCheck::Ok) {
                out.result = EJoin::Refused;
                out.message = JoinCheckText(check);
                return out;
            }
            // The record is filed before the request is queued. If the worker could take the
            // request first, a failed join might find no record to erase, and the one filed
            // afterwards would stay as Sent and block new tries.
            m_store.requests[rk].SetFromJoinRequest(request);
            out.result = EJoin::Queued;
        }
    }
    if (out.result == EJoin::Duplicate) {
        Log(QStringLiteral("Request to \"%1\" is already exist. Please, try to send request to another game.")
                .arg(key.second));
        return out;
    }
    {
        std::lock_guard lock(m_joinLock);
        m_joins.push_back(request);
    }
    m_joinEvent.Set();
    return out;
}

void CWebGameSearch::Withdraw(const Key& key) {
    {
        std::lock_guard lock(m_store.m_cs);
        // Marked in the store too, so a withdrawal the dialog cannot finish
        // before it closes is still made by the join-request checker.
        auto it = m_store.requests.find(ToRequestKey(key));
        // Nothing is queued when there is no record or it is still New.
        if (it == m_store.requests.end() || it->second.state == CRequestItem::New) return;
        it->second.state = CRequestItem::Withdraw;
        it->second.changed = AccountsNow();
    }
    {
        std::lock_guard lock(m_withdrawLock);
        m_withdrawals.insert(key);
    }
    m_withdrawEvent.Set();
}

// ---- accounts ---------------------------------------------------------------------------------

QStringList CWebGameSearch::AccountNames() const {
    QStringList names;
    std::lock_guard lock(m_store.m_cs);
    m_store.GetAccountNames(names);
    return names;
}

int CWebGameSearch::InitialAccount(const QStringList& names) const {
    const QString current = CurrentAccount();
    // An empty current name matches the first entry, because each text starts with the empty one.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].startsWith(current, Qt::CaseInsensitive)) return i;
    return -1;
}

bool CWebGameSearch::HasAccount(const QString& name) const {
    std::lock_guard lock(m_store.m_cs);
    return m_store.accounts.count(name) != 0;
}

void CWebGameSearch::SelectAccount(const QString& name) {
    std::lock_guard lock(m_store.m_cs);
    m_store.currentAccount = name;
}

QString CWebGameSearch::CurrentAccount() const {
    std::lock_guard lock(m_store.m_cs);
    return m_store.currentAccount;
}

CAccountItem CWebGameSearch::AccountCopy(const QString& name) const {
    std::lock_guard lock(m_store.m_cs);
    auto it = m_store.accounts.find(name);
    if (it != m_store.accounts.end()) return it->second;
    CAccountItem empty;
    empty.name = name;
    return empty;
}

bool CWebGameSearch::MakeAccountForText(const QString& text) {
    if (text.isEmpty()) return false;
    std::lock_guard lock(m_store.m_cs);
    if (m_store.accounts.count(text)) return false;
    m_store.AddAccount(text);
    return true;
}

CAccountItem CWebGameSearch::MakeNewAccount() {
    std::lock_guard lock(m_store.m_cs);
    // The free name is chosen and used under one lock, so nothing else can take it in between.
    return m_store.AddAccount(m_store.NewAccountName());
}

CWebGameSearch::S_EDITRESULT CWebGameSearch::FinishEdit(const QString& oldName, bool isNew, bool ok,
                                                        const CAccountItem& edited,
                                                        const std::function<bool(const QString&)>& askReplace) {
    S_EDITRESULT out;
    // Undoes an account made just for this edit: it leaves the store, no account is current, and
    // with select left empty the box clears its selection.
    auto dropNew = [&] {
        std::lock_guard lock(m_store.m_cs);
        m_store.RemoveAccount(oldName);
        m_store.currentAccount.clear();
        out.removeFromBox = oldName;
    };
    if (!ok || edited.name.isEmpty()) {
        if (isNew) dropNew();
        return out;
    }
    const QString name = edited.name;
    // Three outcomes follow an accepted edit. With "Red" edited and still named "Red", the record
    // is overwritten in place; renamed to a free "Blue", it moves and the box swaps the names;
    // renamed to an existing "Blue", the caller is asked first.
    if (name == oldName) {
        std::lock_guard lock(m_store.m_cs);
        m_store.SetAccount(edited);
        m_store.currentAccount = name;
        out.stored = true;
        if (isNew) out.addToBox = name;
        out.select = name;
        return out;
    }
    if (!HasAccount(name)) {
        // A rename moves the account; its requests stay as they were sent.
        std::lock_guard lock(m_store.m_cs);
        m_store.SetAccount(edited);
        m_store.RemoveAccount(oldName);
        m_store.currentAccount = name;
        out.stored = true;
        out.removeFromBox = oldName;
        out.addToBox = name;
        out.select = name;
        return out;
    }
    // Asked with no lock held, so the worker can go on while the question is open. A missing
    // callback counts as no.
    if (!askReplace || !askReplace(name)) {
        if (isNew) dropNew();
        return out;
    }
    // Unlike a plain rename, this also withdraws the old account's requests. It takes the store's
    // lock itself, so it must come before the lock below, and it makes another account current,
    // which the lines after it correct. addToBox stays empty because the replaced name is already
    // in the box.
    DeleteAccount(oldName);
    std::lock_guard lock(m_store.m_cs);
    m_store.SetAccount(edited);
    m_store.currentAccount = name;
    out.stored = true;
    out.removeFromBox = oldName;
    out.select = name;
    return out;
}

QString CWebGameSearch::DeleteAccount(const QString& name) {
    QString current;
    {
        std::lock_guard lock(m_store.m_cs);
        {
            // Taken inside the store's lock, so marks and queued keys change together. Code that
            // holds the withdrawal lock must not wait for the store's, or the two threads could
            // block each other; RunWithdrawals takes them one after the other.
            std::lock_guard withdrawLock(m_withdrawLock);
            for (auto& [key, item] : m_store.requests) {
                // Requests are matched to the account by race name. Records still New are left
                // alone, as in Withdraw.
                if (item.race != name.toStdU16String() || item.state == CRequestItem::New) continue;
                item.state = CRequestItem::Withdraw;
                item.changed = AccountsNow();
                m_withdrawals.insert({QString::fromStdU16String(key.first), QString::fromStdU16String(key.game)});
            }
        }
        m_store.RemoveAccount(name);
        QStringList names;
        m_store.GetAccountNames(names);
        current = names.isEmpty() ? QString() : names.front();
        m_store.currentAccount = current;
    }
    // Set after both locks are released, so the woken worker need not wait for them. When no
    // request was marked, it just makes a pass over whatever is in the set, possibly nothing.
    m_withdrawEvent.Set();
    return current;
}
