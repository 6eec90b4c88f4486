#include "e2e/options/TransportRecordsForTests.h"

#include "platform/Archive.h"
#include "transport/core/Transport.h"
#include "transport/core/TransportRecords.h"

namespace TESTRECORDS {

namespace {
template <class Record>
QByteArray Bytes(Record record) {
    CMemStream stream;
    {
        CArchive out(stream, CArchive::store);
        record.Serialize(out);
    }
    return QByteArray(reinterpret_cast<const char*>(stream.Bytes().data()), qsizetype(stream.Bytes().size()));
}

template <class Record>
Record Read(const QByteArray& bytes) {
    Record record;
    try {
        CMemStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        CArchive in(stream, CArchive::load);
        record.Serialize(in);
    } catch (const std::exception&) {
        return Record{};
    }
    return record;
}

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
    CTransport::GetInstance()->GetMode(QStringLiteral("a game without settings"), mode);
    return Fields(mode);
}

QByteArray Superusers(const SSuperusers& users) {
    S_CHAT_SUPERUSERS record;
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
