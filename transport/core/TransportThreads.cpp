// The outgoing thread (send queues) and the incoming thread (receiving
// containers) of CTransport.
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <exception>
#include <map>
#include <memory>

#include "platform/CodePage.h"
#include "transport/core/ThreadWrapper.h"
#include "transport/core/Transport.h"

namespace {

// The incoming thread looks at its events at least this often.
constexpr uint32_t kIncomingWaitMs = 60000;

// A slash would lead into another directory, and a null character would cut the path short when
// SendToFolder formats it as a C string. The dot names are refused only as a whole, so "a..b"
// passes.
bool SafeNamePart(const QString& s) {
    return !s.contains(QLatin1Char('/')) && !s.contains(QChar(0)) && s != QLatin1String("..") &&
           s != QLatin1String(".");
}

// One game's receiving container and the settings it was built from.
struct CGameContext {
    // NeedsRebuild compares this with the game's present settings, so it must stay the value the
    // container was built from.
    S_TRANSPORT_CONNECTION_MODE settings;
    std::unique_ptr<CThreadWrapper> container;

    ~CGameContext() {
        // A game without a container has nothing to stop. When Stop succeeds, the unique_ptr
        // destroys the container as usual once this body ends.
        if (container && !container->Stop(CTransport::StopTimeoutMs())) {
            // Its work did not return in time: the transport keeps it until
            // its thread ends rather than destroying an object that thread uses.
            CTransport::SendShutdownNotice(
                QStringLiteral("! A receiving channel did not stop within %1 ms; it is left to end on its own.\n")
                    .arg(CTransport::StopTimeoutMs()));
            // Moving the container out leaves the member empty, so the member destruction that
            // follows deletes nothing.
            CTransport::GetInstance()->KeepLateContainer(std::move(container));
        }
    }
};

// Whether a game's container must be rebuilt for new settings: the channel
// comparison, and the check interval (Timeout), which is fixed when its
// container is built.
bool NeedsRebuild(const S_TRANSPORT_CONNECTION_MODE& built, const S_TRANSPORT_CONNECTION_MODE& now) {
    if (built != now) return true;
    // Reached only when the channel comparison finds the two equal. Without it, a change from 5 to
    // 10 in Timeout alone would leave the old container running at the old interval.
    return built.Direct.Timeout != now.Direct.Timeout;
}

// The item as it goes out now: with the race's password the game holds now,
// which the player may have corrected since the item was queued (in the
// item and in the orders' "#order <game> <password>" line).
S_MSG_OUTPUT WithCurrentPassword(const S_TRANSPORT_CONNECTION_MODE& mode, S_MSG_OUTPUT item) {
    // The item is a copy, so the queued original keeps its old password and every pass starts
    // again from it. Only the entry for the item's own race matters, and only when its password
    // differs.
    for (const S_TRANSPORT_RACE_INFORMATION& race : mode.Races) {
        if (race.Race != item.Race.Race || race.Password == item.Race.Password) continue;
        // Kept because the order line is changed only if it still carries this password.
        const QString old = item.Race.Password;
        item.Race.Password = race.Password;
        // Finds the first line that holds text, skipping leading blanks and empty lines. In an
        // all-blank text, start reaches the end, the line comes out empty, and only the Race field
        // changes.
        qsizetype start = 0;
        while (start < item.Text.size() && item.Text.at(start).isSpace()) ++start;
        qsizetype end = item.Text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = item.Text.size();
        QString line = item.Text.mid(start, end - start);
        // The carriage return is taken off so that it can't stick to the last word and spoil the
        // password comparison; it is put back when the line is replaced.
        const bool cr = line.endsWith(QLatin1Char('\r'));
        if (cr) line.chop(1);
        QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // With old password "abc" and new "xyz", "#order Duel abc 12" becomes "#order Duel xyz
        // 12". A line with fewer than three words, another first word or another password stays as
        // it is. Runs of spaces shrink to one, but only in a line that is replaced.
        if (words.size() >= 3 && words[0].compare(QLatin1String("#order"), Qt::CaseInsensitive) == 0 &&
            words[2] == old) {
            words[2] = race.Password;
            item.Text.replace(start, end - start,
                              words.join(QLatin1Char(' ')) + (cr ? QStringLiteral("\r") : QString()));
        }
        break;
    }
    return item;
}

}  // namespace

// ---------------------------------------------------------------------------
// Send queue

bool CTransport::AddToSendQueue(const QString& game, const S_TRANSPORT_RACE_INFORMATION& race, const QString& text,
                                const QString& id, S_OUTPUTLINK::tagOutType type, int32_t /*flag*/) {
    CTransport* t = GetInstance();
    std::shared_ptr<CStorageIndex> index = t->Storage(game);
    // The item is put in the game's index before the thread is woken, so the pass that follows can
    // find it. True means queued, not sent; the outcome of sending comes later through the
    // complete or failed notification.
    if (!index || !index->QueueItem(race, text, id, type)) {
        SendTransportNotifyMessage(
            QStringLiteral("! %1: Can't queue the %2: the index-file \"%3\" is not usable.\n")
                .arg(game, type == S_OUTPUTLINK::Orders ? QStringLiteral("orders") : QStringLiteral("message"),
                     index ? index->Path() : game));
        return false;
    }
    t->m_send.Set();
    return true;
}

// Runs until shutdown, making a pass over the queues when m_send is set or when failed items are
// due for another try. Exceptions are reported and swallowed here, so one bad pass does not end
// the thread.
void CTransport::OutgoingProc() {
    bool retryPending = false;
    for (;;) {
        // Waits are bounded; a time-out without failed items to retry is no pass.
        const int which = CEvent::WaitForAny({&m_shutdown, &m_send}, retryPending ? RetryIntervalMs() : 60000);
        if (which == 0) break;
        // Without pending retries, the 60000 ms time-out only restarts the wait.
        if (which == WAIT_TIMEOUT_INDEX && !retryPending) continue;
        try {
            ProcessOutputQueue();
        } catch (const std::exception& e) {
            SendTransportNotifyMessage(
                QStringLiteral("! Unhandled exception in ProcessOutputQueue: %1\n").arg(QString::fromUtf8(e.what())));
        } catch (...) {
            SendTransportNotifyMessage(QStringLiteral("! Unhandled exception in ProcessOutputQueue\n"));
        }
        // Entries in m_tries are items that failed or are held. After one failure the map is not
        // empty, so the next wait lasts RetryIntervalMs and its time-out starts a pass; once the
        // item is sent and its entry erased, the long wait returns.
        std::lock_guard lock(m_triesMutex);
        retryPending = !m_tries.empty();
    }
    // Set after the loop, when this thread will touch no more queues.
    m_outgoingDone.Set();
}

// Makes one pass over all queues. Each item is tried once and ends as sent, held or failed; only a
// sent one is removed, so the others are met again on a later pass.
void CTransport::ProcessOutputQueue() {
    std::vector<std::shared_ptr<CStorageIndex>> indexes;
    {
        // The indexes are copied so that the lock is not held during sending, which may be slow.
        // The shared pointers keep each index alive for the pass even if it leaves m_storages
        // meanwhile.
        CSingleLock lock(m_storagesLock);
        for (const auto& [name, index] : m_storages) indexes.push_back(index);
    }
    for (const auto& index : indexes) {
        if (!index || index->IsQueueEmpty()) continue;
        uint32_t cursor = CStorageIndex::kNoLink;
        S_MSG_OUTPUT item;
        while (index->NextQueueItem(cursor, item)) {
            // A shutdown ends the pass between items; what is left stays queued.
            if (m_shutdown.IsSet()) return;
            // So does the close of the game: its settings are gone, and its items wait
            // for the game to be opened again.
            if (IsClosed(index->Game())) break;
            S_TRANSPORT_CONNECTION_MODE mode;
            GetMode(item.Game, mode);
            const S_MSG_OUTPUT out = WithCurrentPassword(mode, item);
            QString reason;
            bool sent = false, held = false;
            // An exception leaves sent false, so the item takes the ordinary failure path and the
            // pass goes on with the next one.
            try {
                sent = SendItem(mode, out, reason, held);
            } catch (const std::exception& e) {
                reason = QString::fromUtf8(e.what());
            }
            // The cursor identifies an item only within its game's index, so the game's name is
            // part of the key.
            const auto key = std::make_pair(item.Game, cursor);
            if (held) {
                // Waits for the player's corrected password; the player was told when it was refused.
                std::lock_guard lock(m_triesMutex);
                // Creates the entry without counting a try. Its presence alone keeps retryPending
                // true, so the item is looked at again after each retry interval, and no failure
                // notice is repeated.
                m_tries[key];
                continue;
            }
            if (sent) {
                // The item leaves the queue only once it went out.
                index->RemoveQueueItem(cursor);
                {
                    std::lock_guard lock(m_triesMutex);
                    m_tries.erase(key);
                }
                SendCompleteNotify(item.Game, item.Id, item.Race, S_OUTPUTLINK::ToString(item.Type));
            } else {
                {
                    std::lock_guard lock(m_triesMutex);
                    // The first failure creates the entry at zero and raises it to one.
                    ++m_tries[key];
                }
                SendFailedNotify(out, reason);
            }
        }
    }
}

// Picks the route from the game's transfer mode. True lets the caller remove the item from the
// queue, so it must mean that nothing is left to send. On false, reason says why, except when held
// is set: then no attempt was made and reason stays empty.
bool CTransport::SendItem(const S_TRANSPORT_CONNECTION_MODE& mode, const S_MSG_OUTPUT& item, QString& reason,
                          bool& held) {
    held = false;
    const CTransportChannels channels = Channels();
    // A missing channel is a failure like any other: the item stays queued and is tried again on
    // later passes.
    const auto missing = [&](const char* name) {
        reason = QStringLiteral("the %1 channel is not available").arg(QLatin1String(name));
        SendTransportNotifyMessage(QStringLiteral("! %1: %2.\n").arg(item.Game, reason));
        return false;
    };
    switch (mode.TransferMode) {
        case S_TRANSPORT_CONNECTION_MODE::TRANSFER_FOLDER:
            return SendToFolder(mode.Offline, item, reason);
        case S_TRANSPORT_CONNECTION_MODE::TRANSFER_DIRECT:
            // Nothing to upload counts as sent.
            if (item.Text.isEmpty()) return true;
            if (!channels.direct) return missing("direct");
            // The refusal is remembered for game, race and password together. As the item already
            // carries the current password, a corrected one no longer matches the refused one and
            // the item goes out.
            if (IsPasswordRefused(item.Game, item.Race.Race, item.Race.Password)) {
                held = true;
                return false;
            }
            switch (channels.direct(mode.Direct, item)) {
                case EDirectSend::Sent:
                    return true;
                case EDirectSend::Unreachable:
                    reason = QStringLiteral("the direct server \"%1:%2\" cannot be reached")
                                 .arg(mode.Direct.Server, QString::number(uint32_t(mode.Direct.Port)));
                    return false;
                case EDirectSend::PasswordRefused:
                    // This first refusal returns with held still false, so the player gets one
                    // failure notice. Later passes stop at the check above and stay quiet.
                    MarkPasswordRefused(item.Game, item.Race.Race, item.Race.Password);
                    reason = QStringLiteral(
                        "the race password was refused; the item waits until the password is corrected in the "
                        "game's options");
                    return false;
                case EDirectSend::Refused:
                    break;
            }
            reason = QStringLiteral("the direct server did not take the item");
            return false;
        case S_TRANSPORT_CONNECTION_MODE::TRANSFER_SMTPPOP3:
            if (!channels.mail) return missing("mail");
            if (!channels.mail(mode.SMTPPOP3, item, reason)) {
                // The mail channel may give its own reason; the general text only fills in when it
                // gave none.
                if (reason.isEmpty()) reason = QStringLiteral("the SMTP server did not take the mail");
                return false;
            }
            return true;
        case S_TRANSPORT_CONNECTION_MODE::TRANSFER_MAPI:
            if (!channels.mapi) return missing("mail folder");
            if (!channels.mapi(mode.MAPI, item)) {
                reason = QStringLiteral("the mail folder did not take the mail");
                return false;
            }
            return true;
        case S_TRANSPORT_CONNECTION_MODE::TRANSFER_WEB:
            if (!channels.web) return missing("web");
            if (!channels.web(mode.WEB, item)) {
                reason = QStringLiteral("the web access point did not take the item");
                return false;
            }
            return true;
        default:
            reason = QStringLiteral("the game's settings select no transfer mode");
            SendTransportNotifyMessage(QStringLiteral("! %1: %2.\n").arg(item.Game, reason));
            return false;
    }
}

// Writes the item to a new file in the output folder, trying numbers until a free name is found. A
// failure after the file was created removes it again, so a retry does not leave half-written
// files behind.
bool CTransport::SendToFolder(const S_TRANSPORT_OFFLINE& offline, const S_MSG_OUTPUT& item, QString& reason) {
    const auto fail = [&](const QString& why) {
        reason = why;
        SendTransportNotifyMessage(QStringLiteral("! %1: %2\n").arg(item.Game, why));
        return false;
    };
    if (item.Type != S_OUTPUTLINK::Orders && item.Type != S_OUTPUTLINK::Message)
        return fail(QStringLiteral("Unknown kind of queued item."));
    if (offline.Output.isEmpty()) return fail(QStringLiteral("No output folder is set."));
    // The names come from the game's settings and the player's race; neither
    // may lead the file out of the output folder.
    if (!SafeNamePart(item.Game) || !SafeNamePart(item.Race.Race))
        return fail(QStringLiteral("The game or race name can't be used in a file name."));
    // One trailing slash is dropped because the name format adds its own. A folder of "/" becomes
    // empty here and gets its slash back there.
    QString folder = offline.Output;
    if (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    const std::string bytes = CodePage::FromUtf16(item.Text.toStdU16String(), CodePage::Cp1251);
    for (int n = 0; n < 1000000; ++n) {
        // For game "Duel", race "Terran" and turn 12, the first orders file is
        // "Duel-Terran012000.ord" and the next "Duel-Terran012001.ord"; messages leave out the
        // turn, as in "Duel-Terran000.msg". Three digits are the least width, so numbers from 1000
        // on simply make longer names.
        const QString name =
            item.Type == S_OUTPUTLINK::Orders
                ? QString::asprintf("%s/%s-%s%03d%03d.ord", qUtf8Printable(folder), qUtf8Printable(item.Game),
                                    qUtf8Printable(item.Race.Race), item.Race.Turn, n)
                : QString::asprintf("%s/%s-%s%03d.msg", qUtf8Printable(folder), qUtf8Printable(item.Game),
                                    qUtf8Printable(item.Race.Race), n);
        // Created exclusively: an existing file is never overwritten.
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            // Only a taken name leads to the next number. Other errors, such as a missing folder,
            // would repeat for every name, so they end the search at once.
            if (errno == EEXIST) continue;
            return fail(QStringLiteral("Can't create \"%1\": %2").arg(name, QString::fromLocal8Bit(strerror(errno))));
        }
        size_t done = 0;
        // write may take only part of the bytes, so the loop goes on from where it stopped. An
        // interrupted call is simply repeated.
        while (done < bytes.size()) {
            const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (w < 0) {
                if (errno == EINTR) continue;
                // Read before close and unlink, since either may change errno.
                const QString err = QString::fromLocal8Bit(strerror(errno));
                ::close(fd);
                ::unlink(QFile::encodeName(name).constData());
                return fail(QStringLiteral("Can't write \"%1\": %2").arg(name, err));
            }
            done += size_t(w);
        }
        // Some file systems report a failed write only at close, so the item counts as saved only
        // after this succeeds.
        if (::close(fd) != 0) {
            ::unlink(QFile::encodeName(name).constData());
            return fail(QStringLiteral("Can't write \"%1\".").arg(name));
        }
        // The client may offer to open the folder; it answers on its own thread.
        if (offline.ShowQuestionDialog) {
            // Called after the close, so the file is complete when the client hears of it. The
            // callback is optional, and the item counts as sent without it.
            const CTransportChannels channels = Channels();
            if (channels.savedToFolder) channels.savedToFolder(item.Game, name);
        }
        return true;
    }
    return fail(QStringLiteral("No free file name in \"%1\".").arg(folder));
}

void CTransport::SendFailedNotify(const S_MSG_OUTPUT& item, const QString& reason) {
    QByteArray doc = SendCompleteDocument(item.Game, item.Id, item.Race, S_OUTPUTLINK::ToString(item.Type));
    // The same document with the reason, so the client can name what failed.
    const int end = doc.lastIndexOf("/>");
    if (end >= 0) {
        // The reason may contain quotation marks, as the one naming the direct server does;
        // unescaped, they would end the attribute early. If the document has no self-closing end,
        // it goes out without the reason.
        QString escaped = reason.toHtmlEscaped();
        doc.insert(end, QByteArray(" error=\"") + escaped.toUtf8() + "\"");
    }
    Notify(CD_SEND_FAILED, doc);
}

// ---------------------------------------------------------------------------
// Incoming thread

void CTransport::IncomingProc() {
    // Local to this thread, so the map needs no lock. Dropping a context from it is what stops
    // that game's container.
    std::map<QString, std::shared_ptr<CGameContext>> contexts;
    for (;;) {
        // The result is the event's position in the list: 0 shutdown, 1 changed settings, 2 check
        // now. A time-out matches no branch and only starts the next wait.
        const int which = CEvent::WaitForAny({&m_shutdown, &m_settingsChanged, &m_checkNow}, kIncomingWaitMs);
        if (which == 0) break;
        try {
            if (which == 1) {
                std::vector<QString> names;
                {
                    CSingleLock lock(m_modesLock);
                    // Only the names are gathered under the lock, so building, starting and
                    // stopping containers does not hold up other users of m_modes.
                    for (const auto& [name, mode] : m_modes) names.push_back(name);
                }
                const CTransportChannels channels = Channels();
                for (const QString& name : names) {
                    S_TRANSPORT_CONNECTION_MODE mode;
                    GetMode(name, mode);
                    auto it = contexts.find(name);
                    // An unchanged game keeps its running container, so a change to one game does
                    // not disturb the others.
                    if (it != contexts.end() && !NeedsRebuild(it->second->settings, mode)) continue;
                    auto context = std::make_shared<CGameContext>();
                    context->settings = mode;
                    // The context is stored even when no container was made. Its settings then
                    // match on the next round, so another attempt comes only after they change.
                    if (channels.containers) context->container = channels.containers(name, mode);
                    if (context->container) context->container->Start();
                    // The old container stops after the new one has started.
                    std::shared_ptr<CGameContext> old;
                    if (it != contexts.end())
                        old = std::exchange(it->second, context);
                    else
                        contexts.emplace(name, context);
                }
                // Games no longer in the settings lose their context, and erasing it stops their
                // container. erase returns the next position, so the iterator advances only in the
                // other branch.
                for (auto it = contexts.begin(); it != contexts.end();) {
                    if (std::find(names.begin(), names.end(), it->first) == names.end())
                        it = contexts.erase(it);
                    else
                        ++it;
                }
            } else if (which == 2) {
                for (auto& [name, context] : contexts)
                    if (context->container) context->container->Trigger();
            }
        } catch (const std::exception& e) {
            SendTransportNotifyMessage(
                QStringLiteral("! Unhandled exception in IncomingProcThread: %1\n").arg(QString::fromUtf8(e.what())));
        }
    }
    // Cleared before the done event is set, so by then each container has either stopped or been
    // handed over to the transport.
    contexts.clear();
    m_incomingDone.Set();
}
