/*
 * Exchanges game mail with a mail program through a Maildir folder. Sending builds a complete
 * message and places it in the .Outbox subfolder. Receiving is done by worker threads, one for
 * each configured server address, shared by the games that use that address. A container registers
 * a share on its worker and its trigger wakes the workers; a worker then picks unrecorded mail
 * from the server's address, hands over a copy and marks it in the "@mapi" index. The worker ends
 * when its last share is given up.
 */
#include "transport/channels/MaildirMail.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/CodePage.h"
#include "platform/Profile.h"
#include "platform/net/Base64.h"
#include "platform/net/MailAddresses.h"
#include "transport/channels/MailHandOver.h"
#include "transport/core/FileIntake.h"
#include "transport/core/IncomingMail.h"
#include "transport/core/Transport.h"

namespace {

std::mutex g_folderMutex;
QString g_folder;
// Tells a folder set to empty on purpose from one never set; only the latter falls back to the
// profile.
bool g_folderSet = false;

// Guards the server map, the share counter and the share list inside each server.
std::mutex g_serversMutex;
uint64_t g_lastShare = 0;  // under g_serversMutex
std::map<QString, std::shared_ptr<CMAPIServer>>& Servers() {
    static std::map<QString, std::shared_ptr<CMAPIServer>> servers;
    return servers;
}

void Log(const QString& s) { CTransport::SendTransportNotifyMessage(s); }

bool SameConfiguration(const S_TRANSPORT_MAPI& a, const S_TRANSPORT_MAPI& b) {
    // The server address is not compared: it is the map key under which the other settings were
    // found.
    return a.User == b.User && a.Password == b.Password && a.UseProfile == b.UseProfile;
}

QString HostName() {
    char host[256] = {};
    // One byte less than the buffer is offered, so the text ends in a zero even if the name was
    // cut.
    if (::gethostname(host, sizeof host - 1) != 0) return QStringLiteral("localhost");
    QString h = QString::fromLocal8Bit(host);
    // A slash cannot stand in a file name, and a colon starts the Maildir flags, where RunCheck()
    // cuts the name. Both become octal escapes: "a:b" turns into "a\072b".
    h.replace(QLatin1Char('/'), QStringLiteral("\\057"));
    h.replace(QLatin1Char(':'), QStringLiteral("\\072"));
    return h;
}

// A unique Maildir file name: time, a random part and the host.
QString UniqueName() {
    return QStringLiteral("%1.%2.%3")
        .arg(QDateTime::currentSecsSinceEpoch())
        .arg(QUuid::createUuid().toString(QUuid::Id128))
        .arg(HostName());
}

bool WriteAll(int fd, const std::string& bytes) {
    // A write may take only part of the bytes or be interrupted by a signal, so the loop goes on
    // from what was done. The final fsync puts the data on disk before the caller makes the file
    // visible.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return ::fsync(fd) == 0;
}

// The plain address of a From header, lower case.
std::string SenderAddress(const QString& from) {
    // Only the first address counts, and the result is empty when there is none. The cast to
    // unsigned char keeps tolower defined for bytes above 127.
    std::string list = from.toStdString();
    net::ExtractMailAddresses(list);
    std::string address = net::NextMailAddress(list);
    for (char& c : address) c = char(std::tolower(static_cast<unsigned char>(c)));
    return address;
}

}  // namespace

QString MaildirFolder() {
    std::lock_guard lock(g_folderMutex);
    if (g_folderSet) return g_folder;
    if (CProfile* profile = CProfile::App())
        return profile->GetString(QStringLiteral("Transport\\MAPI"), QStringLiteral("Maildir"));
    return {};
}

void SetMaildirFolder(const QString& folder) {
    std::lock_guard lock(g_folderMutex);
    g_folder = folder;
    g_folderSet = true;
}

// True only once the finished message stands in new/.
bool SendToMaildir(const S_TRANSPORT_MAPI& settings, const S_MSG_OUTPUT& item) {
    const QString folder = MaildirFolder();
    if (folder.isEmpty()) {
        Log(QStringLiteral("! %1: No mail folder is set for the mail program's mode; the item stays queued.\n")
                .arg(item.Game));
        return false;
    }
    const QString outbox = folder + QStringLiteral("/.Outbox");
    for (const char* sub : {"tmp", "new", "cur"}) QDir().mkpath(outbox + QLatin1Char('/') + QLatin1String(sub));
    std::string to = CodePage::Utf16ToUtf8(settings.Server.toStdU16String());
    net::ExtractMailAddresses(to);
    std::string recipients;
    // Each call takes one address off the front of rest, until none is left. Addresses a and b
    // become "<a>, <b>".
    for (std::string rest = to;;) {
        const std::string a = net::NextMailAddress(rest);
        if (a.empty()) break;
        recipients += (recipients.empty() ? "<" : ", <") + a + ">";
    }
    if (recipients.empty()) {
        Log(QStringLiteral("! %1: Can't send the message: no recipient address is set.\n").arg(item.Game));
        return false;
    }
    // The message as the mail program will send it: UTF-8 subject in an
    // encoded word, the text in the ANSI code page, lines ending in CR LF.
    const std::string subject = CodePage::Utf16ToUtf8(settings.Subject.toStdU16String());
    QString text = item.Text;
    // Line ends are first reduced to LF; otherwise the next step would turn an existing CR LF into
    // CR CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const std::string body = CodePage::FromUtf16(text.toStdU16String(), CodePage::AnsiCodePage());
    const char* charset = CodePage::AnsiCodePage() == CodePage::Cp1251 ? "windows-1251" : "utf-8";
    std::string message;
    message += "To: " + recipients + "\r\n";
    message += "Subject: =?utf-8?B?" + net::EncodeBase64String(subject) + "?=\r\n";
    message += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toStdString() + "\r\n";
    message += "X-Mailer: ZELK-transport\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += std::string("Content-Type: text/plain; charset=\"") + charset + "\"\r\n";
    message += "Content-Transfer-Encoding: 8bit\r\n\r\n";
    message += body;
    if (!body.empty() && body.back() != '\n') message += "\r\n";

    // Written under tmp/ and moved into new/ in one step, as Maildir readers expect.
    const QString name = UniqueName();
    const QString tmpPath = outbox + QStringLiteral("/tmp/") + name;
    const QString newPath = outbox + QStringLiteral("/new/") + name;
    // O_EXCL refuses a name that already exists, and mode 0600 keeps the mail readable by its
    // owner only.
    const int fd = ::open(QFile::encodeName(tmpPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && WriteAll(fd, message);
    if (fd >= 0) ::close(fd);
    // Both paths lie under the same outbox, so the rename shows a reader either the whole message
    // or none of it.
    if (!written || ::rename(QFile::encodeName(tmpPath).constData(), QFile::encodeName(newPath).constData()) != 0) {
        QFile::remove(tmpPath);
        Log(QStringLiteral("! %1: Can't write the message into the mail folder \"%2\".\n").arg(item.Game, outbox));
        return false;
    }
    return true;
}

size_t MAPIServerCount() {
    std::lock_guard lock(g_serversMutex);
    return Servers().size();
}

CMAPIServer::CMAPIServer(const S_TRANSPORT_MAPI& settings) : m_settings(settings) {
    // Started in the constructor's body, when m_settings is already filled for the thread to use.
    m_thread = std::thread([this] { ThreadProc(); });
}

CMAPIServer::~CMAPIServer() {
    // The join waits for the message in hand: RunCheck() looks at the stop event between messages.
    m_stop.Set();
    if (m_thread.joinable()) m_thread.join();
}

void CMAPIServer::ThreadProc() {
    for (;;) {
        // Index 0 is the stop and 1 a requested check. Any other result, such as the end of the 60
        // seconds, starts no check and only waits again.
        const int which = CEvent::WaitForAny({&m_stop, &m_check}, 60000);
        if (which == 0) return;
        if (which != 1) continue;
        // An exception that left the thread function would end the whole process.
        try {
            RunCheck();
        } catch (const std::exception& e) {
            Log(QStringLiteral("! Unhandled exception in MAPIServerProc: %1\n").arg(QString::fromUtf8(e.what())));
        }
    }
}

void CMAPIServer::RunCheck() {
    std::shared_ptr<CStorageIndex> index = CTransport::GetInstance()->Storage(QStringLiteral("@mapi"));
    if (!index || !index->IsOpen()) {
        Log(QStringLiteral("! Can't open MAPI index file.\n"));
        return;
    }
    const QString folder = MaildirFolder();
    if (folder.isEmpty() || !QDir(folder + QStringLiteral("/new")).exists()) {
        Log(QStringLiteral("! Can't connect to MAPI-server: no mail folder \"%1\".\n").arg(folder));
        return;
    }
    std::string wanted = CodePage::Utf16ToUtf8(m_settings.Server.toStdU16String());
    net::ExtractMailAddresses(wanted);
    // If the setting lists several addresses, only the first is accepted as a sender.
    wanted = net::NextMailAddress(wanted);
    for (char& c : wanted) c = char(std::tolower(static_cast<unsigned char>(c)));

    // Messages of new/ and cur/, named by their unique part (before ":").
    QStringList ids;
    std::map<QString, QString> paths;
    for (const char* sub : {"new", "cur"}) {
        const QDir dir(folder + QLatin1Char('/') + QLatin1String(sub));
        // QDir::Time puts the newest first, so reversing it handles older mail first within each
        // folder.
        for (const QString& name : dir.entryList(QDir::Files, QDir::Time | QDir::Reversed)) {
            // Flags change as mail is read, the part before the colon does not: "abc" in new/ and
            // "abc:2,S" in cur/ are one message. The first path found wins, so a mail moved
            // between the two listings is taken once.
            const QString id = name.section(QLatin1Char(':'), 0, 0);
            if (paths.emplace(id, dir.filePath(name)).second) ids << id;
        }
    }
    index->GetMessageNames(ids);
    int handled = 0;
    for (const QString& id : ids) {
        if (m_stop.IsSet()) break;
        QFile f(paths[id]);
        if (!f.open(QIODevice::ReadOnly)) continue;  // the mail program moved it meanwhile; next check
        const QByteArray bytes = f.readAll();
        f.close();
        S_INCOMING_MAIL headers;
        ParseIncomingMailBytes(headers, bytes);
        auto from = headers.Headers.find("from:");
        // Only mail from the game server's own address is read.
        if (wanted.empty() || from == headers.Headers.end() || SenderAddress(from->second) != wanted) continue;
        CTempFile temp;
        // HandOverMail() reads by path, so the copy must be complete and flushed first. The mail
        // program's own file is only ever read.
        if (!temp.IsValid() || temp.File().write(bytes) != bytes.size() || !temp.File().flush()) {
            Log(QStringLiteral("! Can't open \"%1\". I/O error.\n").arg(temp.Path()));
            break;
        }
        const QString path = temp.Keep();
        const SHandOver r = HandOverMail(path);
        // Keep() ended the automatic removal, so the copy is deleted here whatever the result.
        QFile::remove(path);
        // Leaving before the mark means this message and those after it are tried again at the
        // next check.
        if (r.failed) break;
        // Unrecognised mail and mail with damaged attachments are marked too, and so are not read
        // twice.
        index->MarkMessage(QStringLiteral("Direct"), id);
        ++handled;
    }
    if (handled == 0) Log(QStringLiteral("* Nothing to processing.\n"));
}

CMAPIContainer::CMAPIContainer(const S_TRANSPORT_MAPI& settings, const QString& game) : m_settings(settings) {
    CTransport::GetInstance()->InitNewStorage(QStringLiteral("@mapi"), false);
    std::lock_guard lock(g_serversMutex);
    auto& servers = Servers();
    auto it = servers.find(settings.Server);
    if (it == servers.end()) {
        it = servers.emplace(settings.Server, std::make_shared<CMAPIServer>(settings)).first;
    } else {
        CMAPIServer& server = *it->second;
        // The game's own container still holding a share is the one this one replaces.
        const bool replacing = std::any_of(server.m_shares.begin(), server.m_shares.end(),
                                           [&](const CMAPIServer::S_SHARE& s) { return s.game == game; });
        if (!replacing && !SameConfiguration(server.Settings(), settings)) {
            Log(QStringLiteral("! %1: Can't use different configuration for MAPI-server \"%2\".\n")
                    .arg(game, settings.Server));
            // No share is taken on this path; the destructor tests m_share for this case.
            return;
        }
        server.SetSettings(settings);
    }
    // Counting starts at 1, which leaves 0 free to mean no share.
    m_share = ++g_lastShare;
    it->second->m_shares.push_back({m_share, game, settings});
}

CMAPIContainer::~CMAPIContainer() {
    // Done before taking the lock, because OnTrigger() needs the same mutex and could not finish
    // while it was held here.
    Stop(CTransport::StopTimeoutMs());
    // Declared outside the locked block so that the worker's destructor, which joins its thread,
    // runs after the mutex is free.
    std::shared_ptr<CMAPIServer> last;
    {
        std::lock_guard lock(g_serversMutex);
        auto& servers = Servers();
        auto it = servers.find(m_settings.Server);
        if (m_share && it != servers.end()) {
            auto& shares = it->second->m_shares;
            // Removed by id and not by game: a replacement container for the same game may already
            // hold its own share.
            std::erase_if(shares, [this](const CMAPIServer::S_SHARE& s) { return s.id == m_share; });
            if (shares.empty()) {
                last = it->second;
                servers.erase(it);
            } else {
                // The newest remaining share decides: with shares 1 and 2, giving up 2 brings back
                // the settings of 1.
                it->second->SetSettings(shares.back().settings);
            }
        }
    }
    last.reset();
}

void CMAPIContainer::OnTrigger() {
    // Wakes every registered worker, not just this container's own. The folder is read on the
    // workers' threads, so the lock is not held during a check.
    std::lock_guard lock(g_serversMutex);
    for (auto& [server, worker] : Servers()) worker->Check();
}
