#include "transport/channels/MailSend.h"

#include "platform/CodePage.h"
#include "platform/net/MimeComposer.h"
#include "platform/net/SMTP.h"
#include "transport/core/Transport.h"

namespace {
std::string Ansi(const QString& s) { return CodePage::FromUtf16(s.toStdU16String(), CodePage::AnsiCodePage()); }

// Whether the client's failure was the way to the server rather than the
// server's answer: no connection, a connection that broke, or a server that
// closed or went silent before it answered.
bool Unreachable(const std::string& error) {
    for (const char* mark : {"no connection", "the connection failed", "\"the connection closed\"", "\"no answer\""})
        if (error.find(mark) != std::string::npos) return true;
    return false;
}

// What the player is told of a failed send.
QString Reason(const S_TRANSPORT_STMPPOP3& s, const net::CSMTP& client) {
    const QString server = QStringLiteral("%1:%2").arg(s.SMTPServer).arg(uint32_t(s.SMTPPort));
    const QString detail = QString::fromLocal8Bit(client.Error().c_str());
    if (Unreachable(client.Error()))
        return QStringLiteral("the SMTP server \"%1\" could not be reached (%2)").arg(server, detail);
    return QStringLiteral("the SMTP server \"%1\" did not take the mail (%2)").arg(server, detail);
}
}  // namespace

bool SendByMail(const S_TRANSPORT_STMPPOP3& s, const S_MSG_OUTPUT& item, QString& reason) {
    const bool auth = s.SMTPAuth != 0;
    net::CSMTP client(Ansi(s.SMTPServer), uint16_t(s.SMTPPort), auth ? Ansi(s.SMTPUser) : std::string(),
                      auth ? Ansi(s.SMTPPassword) : std::string());
    if (!client.Hello()) {
        CTransport::SendTransportNotifyMessage(QStringLiteral("! %1: Can't connect to SMTP-server \"%2:%3\".\n")
                                                   .arg(item.Game, s.SMTPServer)
                                                   .arg(uint32_t(s.SMTPPort)));
        reason = Reason(s, client);
        return false;
    }
    const QString cantSend =
        QStringLiteral("! %1: Can't send the message from \"%2\" to \"%3\".\n").arg(item.Game, s.From, s.To);
    if (!client.BeginMail(Ansi(s.From), Ansi(s.To))) {
        CTransport::SendTransportNotifyMessage(cantSend);
        reason = Reason(s, client);
        return false;
    }
    // The body goes straight into the code page the mail declares, the
    // subject into KOI8-R; nothing passes through a narrower page on the way.
    const int row = (s.CodePage >= 0 && s.CodePage < net::kCodePageRows) ? s.CodePage : 0;
    const std::string body = CodePage::FromUtf16(item.Text.toStdU16String(), net::CodePageTable(row).codePage);
    const std::string subject = CodePage::FromUtf16(s.Subject.toStdU16String(), CodePage::Koi8R);
    if (!net::SendMimeText(row, "ZELK-transport", client, subject, body, std::string(), std::string())) {
        CTransport::SendTransportNotifyMessage(cantSend);
        reason = Reason(s, client);
        return false;
    }
    return true;
}
