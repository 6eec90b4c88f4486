/*
 * Keeps accounts and join requests in two sorted maps and turns them into versioned archive
 * records and back. CAccountsStorage::Serialize drives the format: its version and the current
 * account come first, then each map as a count followed by its entries, and every entry puts its
 * own version in front. The age of a request rests on AccountsNow, whose clock can be replaced and
 * is guarded by a mutex of its own, apart from the storage's m_cs.
 */
#include "client/foundation/AccountsStorage.h"

#include <chrono>
#include <mutex>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"

namespace {
std::mutex g_clockMutex;
std::function<int64_t()> g_clock;

// Writes one byte holding 1, or throws on loading when the byte is anything else, before a field
// is read. All four record kinds share this number.
void SerializeVersion(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint8_t(1);
    } else if (ar.ReadValue<uint8_t>() != 1) {
        throw CArchiveException(CArchiveException::badSchema, "accounts record version");
    }
}

}  // namespace

int64_t AccountsNow() {
    {
        std::lock_guard lock(g_clockMutex);
        // The replacement clock runs with g_clockMutex held, so it must not call AccountsNow or
        // SetAccountsClock itself: the mutex is not recursive.
        if (g_clock) return g_clock();
    }
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void SetAccountsClock(std::function<int64_t()> clock) {
    std::lock_guard lock(g_clockMutex);
    g_clock = std::move(clock);
}

QString AccountCodePageName(int32_t codePage) {
    switch (codePage) {
        case 0:
            return QStringLiteral("ANSI (Windows)");
        case 1:
            return QStringLiteral("KOI8 (UNIX/E-Mail)");
        case 2:
            return QStringLiteral("ALT  (DOS)");
        default:
            return {};
    }
}

// The order of these calls is the stored format in both directions; moving one would load existing
// files into the wrong fields.
void CAccountItem::Serialize(CArchive& ar) {
    SerializeVersion(ar);
    ArchiveForm::Text(ar, name);
    ArchiveForm::Text(ar, password);
    ArchiveForm::Text(ar, email);
    ar.Serialize(codePage);
    ArchiveForm::Text(ar, accountPassword);
    ar.Serialize(accountPasswordEnabled);
}

void CRequestKey::Serialize(CArchive& ar) {
    SerializeVersion(ar);
    ar.SerializeString(first);
    ar.SerializeString(game);
}

// Copying created instead of reading the clock again makes the two times equal; this needs created
// to stay declared before changed.
CRequestItem::CRequestItem() : created(AccountsNow()), changed(created) {}

void CRequestItem::Serialize(CArchive& ar) {
    SerializeVersion(ar);
    ar.SerializeString(accessPoint);
    ar.SerializeString(race);
    ar.SerializeString(racePassword);
    ar.SerializeString(accountPassword);
    ar.Serialize(created);
    ar.Serialize(changed);
    ar.Serialize(state);
}

// Integer division counts whole units: a New request 3599 seconds old gives 0 and stays, at 3600
// it gives 1 and is due. When changed lies after now, only Withdraw is due. Accepted and unknown
// states reach the default.
bool CRequestItem::IsDueForWithdrawal(int64_t now) const {
    const int64_t elapsed = now - changed;
    switch (state) {
        case New:
            return elapsed / 3600 >= 1;
        case Sent:
            return elapsed / 86400 >= 1;
        case Signed:
            return elapsed / 86400 >= 90;
        case Withdraw:
            return true;
        default:
            return false;
    }
}

void CAccountsStorage::Serialize(CArchive& ar) {
    SerializeVersion(ar);
    ArchiveForm::Text(ar, currentAccount);
    if (ar.IsStoring()) {
        ArchiveForm::Count(ar, accounts.size());
        for (auto& [name, item] : accounts) {
            ar.WriteString(name);
            item.Serialize(ar);
        }
        ArchiveForm::Count(ar, requests.size());
        for (auto& [key, item] : requests) {
            // Map keys are const, while Serialize also loads and so is not, hence the copy.
            CRequestKey k = key;
            k.Serialize(ar);
            const_cast<CRequestItem&>(item).Serialize(ar);
        }
        return;
    }
    // If a record throws later in the load, the maps hold the entries read up to then.
    accounts.clear();
    requests.clear();
    for (int32_t n = ArchiveForm::Count(ar, 0), i = 0; i < n; ++i) {
        QString name = ar.ReadQString();
        CAccountItem item;
        item.Serialize(ar);
        accounts[name] = item;
    }
    for (int32_t n = ArchiveForm::Count(ar, 0), i = 0; i < n; ++i) {
        CRequestKey key;
        key.Serialize(ar);
        CRequestItem item;
        item.Serialize(ar);
        requests[key] = item;
    }
    // erase hands back the next entry, so the iterator is advanced only when nothing was removed.
    for (auto it = accounts.begin(); it != accounts.end();) {
        if (it->first.isEmpty() || it->second.name.isEmpty())
            it = accounts.erase(it);
        else
            ++it;
    }
}

void CAccountsStorage::GetAccountNames(QStringList& names) const {
    for (const auto& entry : accounts) names.append(entry.first);
}

CAccountItem& CAccountsStorage::AddAccount(const QString& name) {
    CAccountItem& item = accounts[name];
    // Keeps the item's name equal to its key; an item left with an empty name would be dropped at
    // the next load.
    item.name = name;
    return item;
}

void CAccountsStorage::SetAccount(const CAccountItem& account) { AddAccount(account.name) = account; }

bool CAccountsStorage::RemoveAccount(const QString& name) { return accounts.erase(name) != 0; }

QString CAccountsStorage::NewAccountName() const {
    // A pattern without a number would give one name for every number: the built-in one serves then.
    const bool usable = CStringTable::Has(STRID::NewAccountName) &&
                        CStringTable::Format(STRID::NewAccountName, {QStringLiteral("1")}) !=
                            CStringTable::Format(STRID::NewAccountName, {QStringLiteral("2")});
    // Gaps are filled: with "Account 1" and "Account 3" taken, the built-in pattern gives "Account
    // 2".
    for (int n = 1;; ++n) {
        const QString name = usable ? CStringTable::Format(STRID::NewAccountName, {QString::number(n)})
                                    : QStringLiteral("Account %1").arg(n);
        if (!accounts.count(name)) return name;
    }
}

void CAccountsStorage::RemoveRequest(const CRequestKey& key) { requests.erase(key); }
