/*
 * Turns the small structs the tests work with into the transport's archived records and back.
 * Outgoing values are copied into a record and stored through a memory archive; incoming bytes are
 * loaded the same way and reduced to the fields the tests compare. The remaining functions start,
 * stop and question the transport's single instance, which must be running before its defaults are
 * asked for.
 */
#include "e2e/options/TransportRecordsForTests.h"

#include <algorithm>

#include "platform/Archive.h"
#include "transport/core/Transport.h"
#include "transport/core/TransportRecords.h"

namespace TESTRECORDS {

namespace {
// The record is a copy because Serialize is one function for both directions and needs an object
// it may change.
template <class Record>
QByteArray Bytes(Record record) {
    CMemStream stream;
    {
        // The inner scope ends the archive before the stream is read, so nothing it still holds
        // back is missing from the result.
        CArchive out(stream, CArchive::store);
        record.Serialize(out);
    }
    return QByteArray(reinterpret_cast<const char*>(stream.Bytes().data()), qsizetype(stream.Bytes().size()));
}

template <class Record>
Record Read(const QByteArray& bytes) {
    Record record;
    // A load that throws may have filled half of the record, so a fresh one is returned instead.
    // Bytes left over after a complete record go unnoticed here.
    try {
        CMemStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        CArchive in(stream, CArchive::load);
        record.Serialize(in);
    } catch (const std::exception&) {
        return Record{};
    }
    return record;
}

// The reverse of Defaults: a field added to SDefaults has to be copied in both, or a round trip
// loses it.
SDefaults Fields(const S_TRANSPORT_CONNECTION_MODE& mode) {
    SDefaults f;
    f.transferMode = mode.TransferMode;
    f.smtpServer = mode.SMTPPOP3.SMTPServer;
    f.smtpPassword = mode.SMTPPOP3.SMTPPassword;
    f.smtpAuth = mode.SMTPPOP3.SMTPAuth;
    f.pop3Server = mode.SMTPPOP3.POP3Server;
    f.directServer = mode.Direct.Server;
    f.directTimeout = mode.Direct.Timeout;
    return f;
}
}  // namespace

void StartTransport(INotifySink* sink, const QString& folder) { CTransport::GetInstance()->Init(sink, folder); }

void StopTransport() { CTransport::GetInstance()->Shutdown(); }

QByteArray DefaultsWithChat(const SDefaults& f, const SChat& chat) {
    S_TRANSPORT_CONNECTION_MODE mode = Read<S_TRANSPORT_CONNECTION_MODE>(Defaults(f));
    mode.Chat.EnableChatSystem = chat.enabled ? 1 : 0;
    for (const std::string& s : chat.servers) {
        S_CHAT_SERVER server;
        // For "main host:70" the blank is at 4 and the colon at 9, giving "main", the 4 characters
        // "host" and port 70. The last colon is used, so earlier ones stay in the address.
        const size_t blank = s.find(' '), colon = s.rfind(':');
        server.Signature = s.substr(0, blank);
        server.Server = s.substr(blank + 1, colon - blank - 1);
        server.Port = uint32_t(std::stoul(s.substr(colon + 1)));
        mode.Chat.Servers.push_back(server);
    }
    // ReadChat lists servers in this sorted order, which may differ from the order passed in.
    std::sort(mode.Chat.Servers.begin(), mode.Chat.Servers.end());
    for (const std::string& a : chat.accounts) {
        std::vector<std::string> w;
        size_t from = 0;
        // Cuts at single blanks; the last word has no blank after it and is added below. With
        // fewer than four words at() throws, and a fifth is ignored.
        for (size_t to; (to = a.find(' ', from)) != std::string::npos; from = to + 1)
            w.push_back(a.substr(from, to - from));
        w.push_back(a.substr(from));
        S_CHAT_ACCOUNT account;
        account.Signature = w.at(0);
        account.Game = w.at(1);
        account.Race = w.at(2);
        account.Password = w.at(3);
        // Accounts are grouped under the server name, and ReadChat takes the name from that key,
        // not from Signature.
        mode.Chat.Accounts[w[0]].push_back(account);
    }
    return Bytes(mode);
}

SChat ReadChat(const QByteArray& bytes) {
    const S_TRANSPORT_CONNECTION_MODE mode = Read<S_TRANSPORT_CONNECTION_MODE>(bytes);
    SChat chat;
    chat.enabled = mode.Chat.EnableChatSystem != 0;
    for (const S_CHAT_SERVER& s : mode.Chat.Servers)
        chat.servers.push_back(s.Signature + " " + s.Server + ":" + std::to_string(s.Port));
    for (const auto& [server, list] : mode.Chat.Accounts)
        for (const S_CHAT_ACCOUNT& a : list)
            chat.accounts.push_back(server + " " + a.Game + " " + a.Race + " " + a.Password);
    return chat;
}

QByteArray Defaults(const SDefaults& f) {
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.TransferMode = f.transferMode;
    mode.SMTPPOP3.SMTPServer = f.smtpServer;
    mode.SMTPPOP3.SMTPPassword = f.smtpPassword;
    mode.SMTPPOP3.SMTPAuth = f.smtpAuth;
    mode.SMTPPOP3.POP3Server = f.pop3Server;
    mode.Direct.Server = f.directServer;
    mode.Direct.Timeout = f.directTimeout;
    return Bytes(mode);
}

SDefaults ReadDefaults(const QByteArray& bytes) { return Fields(Read<S_TRANSPORT_CONNECTION_MODE>(bytes)); }

SDefaults TransportDefaults() {
    S_TRANSPORT_CONNECTION_MODE mode;
    // The name belongs to no configured game, so the answer comes from the transport's defaults.
    CTransport::GetInstance()->GetMode(QStringLiteral("a game without settings"), mode);
    return Fields(mode);
}

QByteArray Superusers(const SSuperusers& users) {
    S_CHAT_SUPERUSERS record;
    // A server with no races gets no entry, and the fixed password "pw" is dropped again by
    // ReadSuperusers.
    for (const auto& [server, races] : users)
        for (const std::string& race : races) record.Users[server].push_back(S_CHAT_RACE_BASE(server, race, "pw"));
    return Bytes(record);
}

SSuperusers ReadSuperusers(const QByteArray& bytes) {
    SSuperusers users;
    const S_CHAT_SUPERUSERS record = Read<S_CHAT_SUPERUSERS>(bytes);
    for (const auto& [server, list] : record.Users)
        for (const S_CHAT_RACE_BASE& r : list) users[server].push_back(r.Race);
    return users;
}

}  // namespace TESTRECORDS
