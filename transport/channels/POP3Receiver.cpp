/*
 * Fetches game mail over POP3 with one worker thread per mailbox, shared through a registry that
 * containers join when built and leave when destroyed. A trigger only sets an event; the worker
 * then runs a check in three stages: download unseen messages to temporary files, hand them over
 * with the connection closed, then log in again to delete. The registry's lock guards the map and
 * the shares, while the account and the running client have their own small locks, so a long check
 * never blocks the registry.
 */
#include "transport/channels/POP3Receiver.h"

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "platform/CodePage.h"
#include "platform/net/POP3.h"
#include "transport/channels/MailHandOver.h"
#include "transport/core/FileIntake.h"
#include "transport/core/Transport.h"

namespace {

std::mutex g_registryMutex;
uint64_t g_lastShare = 0;  // under g_registryMutex
// Every caller holds g_registryMutex. The key compares without the password or delete flag, so the
// copy inside the key may be outdated; the mailbox's Account() holds the settings in force.
std::map<S_POP3ACCOUNT, std::shared_ptr<CPOP3Mailbox>>& Registry() {
    static std::map<S_POP3ACCOUNT, std::shared_ptr<CPOP3Mailbox>> registry;
    return registry;
}

std::string Ansi(const QString& s) { return CodePage::FromUtf16(s.toStdU16String(), CodePage::AnsiCodePage()); }

void Log(const QString& s) { CTransport::SendTransportNotifyMessage(s); }

// The key a message is recorded under: the server's unique id, else its
// Message-ID, else a digest of its header block, so a message without an id
// never hides another.
QString MessageKey(net::CPOP3& client, int index) {
    // The prefixes keep the three kinds of key apart, so a unique id can't match a Message-ID with
    // the same text. An empty result means the headers could not be read, and RunCheck ends its
    // downloads there.
    const std::string uid = client.GetUniqueId(index);
    if (!uid.empty()) return QStringLiteral("uidl:") + QString::fromLatin1(uid.c_str());
    net::CPOP3::HeaderMap headers;
    if (!client.GetHeaders(headers, index)) return {};
    auto it = headers.find("message-id:");
    if (it != headers.end()) {
        const QString id = QString::fromLatin1(it->second.c_str()).trimmed();
        if (!id.isEmpty()) return QStringLiteral("id:") + id;
    }
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const auto& [name, value] : headers) {
        hash.addData(QByteArrayView(name.data(), qsizetype(name.size())));
        hash.addData(QByteArrayView(value.data(), qsizetype(value.size())));
    }
    return QStringLiteral("sha1:") + QString::fromLatin1(hash.result().toHex());
}

}  // namespace

bool S_POP3ACCOUNT::operator<(const S_POP3ACCOUNT& o) const {
    if (Server != o.Server) return Server < o.Server;
    if (User != o.User) return User < o.User;
    return Port < o.Port;
}

// Names the index section the seen messages are stored under: server S, port 110 and user U give
// "S:110/U". The password is left out, so changing it keeps the record of what was read. Another
// format would make old mail look new.
QString S_POP3ACCOUNT::Section() const { return QStringLiteral("%1:%2/%3").arg(Server).arg(uint32_t(Port)).arg(User); }

size_t POP3MailboxCount() {
    std::lock_guard lock(g_registryMutex);
    return Registry().size();
}

S_POP3ACCOUNT CPOP3Mailbox::Account() const {
    std::lock_guard lock(m_accountMutex);
    return m_account;
}

// Called with the registry's lock held, so the order is registry first, then account. The worker
// takes the account lock alone, which rules out a deadlock between them.
void CPOP3Mailbox::SetAccount(const S_POP3ACCOUNT& account) {
    std::lock_guard lock(m_accountMutex);
    m_account = account;
}

CPOP3Mailbox::CPOP3Mailbox(const S_POP3ACCOUNT& account) : m_account(account) {
    m_thread = std::thread([this] { ThreadProc(); });
}

CPOP3Mailbox::~CPOP3Mailbox() {
    // The stop is set before the client is looked up. A check that has not published its client
    // yet finds the stop set just before Login; one that has is aborted here. The reverse order
    // would leave a gap in which the join waits for a whole login.
    m_stop.Set();
    {
        std::lock_guard lock(m_clientMutex);
        if (m_client) m_client->Abort();
    }
    if (m_thread.joinable()) m_thread.join();
}

void CPOP3Mailbox::ThreadProc() {
    for (;;) {
        // Index 0 is the stop, 1 a check; a timeout just waits again. The check event resets
        // itself, so several triggers during one check lead to a single further check.
        const int which = CEvent::WaitForAny({&m_stop, &m_check}, 60000);
        if (which == 0) return;
        if (which != 1) continue;
        // An exception leaving a thread's function would end the whole program, so a failed check
        // is logged and the worker waits for the next one.
        try {
            RunCheck();
        } catch (const std::exception& e) {
            Log(QStringLiteral("! Unhandled exception in POP3MailboxProc: %1\n").arg(QString::fromUtf8(e.what())));
        }
    }
}

void CPOP3Mailbox::RunCheck() {
    std::shared_ptr<CStorageIndex> index = CTransport::GetInstance()->Storage(QStringLiteral("@pop3"));
    if (!index || !index->IsOpen()) {
        Log(QStringLiteral("! Can't open POP3 index file.\n"));
        return;
    }
    // A settings change made during a check takes effect with the next one.
    const S_POP3ACCOUNT a = Account();
    const QString where = QStringLiteral("%1:%2").arg(a.Server).arg(uint32_t(a.Port));
    const QString section = a.Section();
    net::CPOP3 client(Ansi(a.Server), uint16_t(a.Port), Ansi(a.User), Ansi(a.Password));
    {
        std::lock_guard lock(m_clientMutex);
        m_client = &client;
    }
    // Declared after the client, so it is destroyed first: m_client is cleared on every way out
    // before the client goes, and the destructor never aborts a dead object.
    struct ClientGuard {
        CPOP3Mailbox* box;
        ~ClientGuard() {
            std::lock_guard lock(box->m_clientMutex);
            box->m_client = nullptr;
        }
    } guard{this};

    Log(QStringLiteral("* Connecting to POP3-server \"%1\"...\n").arg(where));
    if (m_stop.IsSet() || !client.Login()) {
        Log(QStringLiteral("! Can't login to POP3-server \"%1\".\n").arg(where));
        return;
    }
    Log(QStringLiteral("* Connected to POP3-server \"%1\".\n").arg(where));
    const int count = client.GetMessageCount();
    struct Pending {
        QString key;
        QString path;
    };
    std::vector<Pending> pending;
    // A failure ends the downloads but keeps those already complete, which are still handed over
    // below. The rest stay unmarked, so a later check finds them again.
    for (int i = 0; i < count && !m_stop.IsSet(); ++i) {
        const QString key = MessageKey(client, i);
        if (key.isEmpty()) {
            Log(QStringLiteral("! Can't read messages header. Unspecified POP3 error.\n"));
            break;
        }
        if (index->IsMessageMarked(section, key)) continue;
        CTempFile temp;
        const QString path = temp.Keep();
        std::FILE* f = path.isEmpty() ? nullptr : std::fopen(QFile::encodeName(path).constData(), "wb");
        // The file is closed even when the download failed. The result of fclose counts too,
        // because buffered data may fail to reach the disk only then.
        const bool ok = f && client.Retrieve(i, f);
        const bool closed = f && std::fclose(f) == 0;
        if (!ok || !closed) {
            QFile::remove(path);
            Log(QStringLiteral("! Can't read message from server. Unspecified POP3 error.\n"));
            break;
        }
        // From here the list owns the temporary file; it is removed after its hand-over or by the
        // clean-up loop.
        pending.push_back({key, path});
    }
    client.Quit();
    if (pending.empty()) {
        Log(QStringLiteral("* Nothing to processing.\n"));
        return;
    }
    Log(QStringLiteral("* %1 message(s) from server \"%2\" set to processing queue.\n").arg(pending.size()).arg(where));

    std::set<QString> processed;
    size_t done = 0;
    // On a failure "done" stays at the failed message. With five pending and the third failing it
    // is 2: the first two are marked, and the clean-up below removes the files from index 2 on.
    for (; done < pending.size(); ++done) {
        const Pending& p = pending[done];
        const SHandOver r = HandOverMail(p.path);
        QFile::remove(p.path);
        if (r.failed) break;  // this one and the rest are fetched again by the next check
        // Recorded right away: whatever fails later, nothing is handed over twice.
        index->MarkMessage(section, p.key);
        // A mail with a damaged attachment stays on the server for the player.
        if (r.recognised && r.handed > 0 && r.damaged == 0) processed.insert(p.key);
    }
    for (size_t i = done; i < pending.size(); ++i) QFile::remove(pending[i].path);

    // Deleting needs a second session since the first was closed before the hand-over. Message
    // numbers hold for one session only, so each key is worked out again and compared instead of
    // reusing the old index. The server carries out deletions at Quit.
    if (a.DeleteMessages && !processed.empty() && !m_stop.IsSet() && client.Login()) {
        const int now = client.GetMessageCount();
        for (int i = 0; i < now; ++i)
            if (processed.count(MessageKey(client, i))) client.Delete(i);
        client.Quit();
    }
    Log(QStringLiteral("* Disconnected from host \"%1\".\n").arg(where));
}

CPOP3Container::CPOP3Container(const QString& game, const S_TRANSPORT_STMPPOP3& settings) : m_account(settings) {
    // The index must exist before the mailbox can get a check, since RunCheck gives up without it.
    CTransport::GetInstance()->InitNewStorage(QStringLiteral("@pop3"), false);
    std::lock_guard lock(g_registryMutex);
    auto& registry = Registry();
    auto it = registry.find(m_account);
    if (it == registry.end()) {
        it = registry.emplace(m_account, std::make_shared<CPOP3Mailbox>(m_account)).first;
    } else {
        CPOP3Mailbox& box = *it->second;
        const S_POP3ACCOUNT used = box.Account();
        const bool same = used.Password == m_account.Password && used.DeleteMessages == m_account.DeleteMessages;
        // The game's own container still holding a share is the one this
        // container replaces: the new settings are the player's, not a rival's.
        const bool replacing = std::any_of(box.m_shares.begin(), box.m_shares.end(),
                                           [&](const CPOP3Mailbox::S_SHARE& s) { return s.game == game; });
        if (!same && !replacing) {
            Log(QStringLiteral("! %1: Can't use different configuration for POP3-server \"%2:%3\".\n")
                    .arg(game, m_account.Server)
                    .arg(uint32_t(m_account.Port)));
            // Leaves m_share at 0, so the destructor of a refused container does not touch the
            // shares of the others.
            return;
        }
        if (!same) box.SetAccount(m_account);
    }
    // Counted up before use, so the first id is 1 and 0 stays free to mean no share.
    m_share = ++g_lastShare;
    it->second->m_shares.push_back({m_share, game, m_account});
}

CPOP3Container::~CPOP3Container() {
    Stop(CTransport::StopTimeoutMs());
    std::shared_ptr<CPOP3Mailbox> last;
    {
        // Finding the mailbox works even if the password has changed, as the key ignores it. When
        // a replaced container goes, say share 1 of shares 1 and 2, the settings of share 2 are
        // applied again and the worker keeps running.
        std::lock_guard lock(g_registryMutex);
        auto& registry = Registry();
        auto it = registry.find(m_account);
        if (m_share && it != registry.end()) {
            auto& shares = it->second->m_shares;
            std::erase_if(shares, [this](const CPOP3Mailbox::S_SHARE& s) { return s.id == m_share; });
            if (shares.empty()) {
                last = it->second;
                registry.erase(it);
            } else {
                // The newest of the remaining shares says how the mailbox is read.
                it->second->SetAccount(shares.back().account);
            }
        }
    }
    // Stopped outside the registry's lock: other games' checks go on meanwhile.
    last.reset();
}

void CPOP3Container::OnTrigger() {
    std::lock_guard lock(g_registryMutex);
    for (auto& [account, box] : Registry()) box->Check();
}
