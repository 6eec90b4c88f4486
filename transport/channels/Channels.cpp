/*
 * Connects the transport core to the code that sends and receives over mail, mail folder, direct
 * server, web and shared folder. Registration fills a table of functions, which the core later
 * calls with the settings of the item or game at hand. The helpers here turn those settings into a
 * client or a receiving container, refuse unusable mail ports, and translate the direct client's
 * failures into the core's own answers.
 */
#include "transport/channels/Channels.h"

#include "platform/CodePage.h"
#include "transport/channels/DirectClient.h"
#include "transport/channels/DirectClientContainer.h"
#include "transport/channels/MailSend.h"
#include "transport/channels/MaildirMail.h"
#include "transport/channels/POP3Receiver.h"
#include "transport/channels/PathContainer.h"
#include "transport/channels/ServerFinder.h"
#include "transport/channels/WebContainer.h"
#include "transport/core/Transport.h"

namespace {

// Orders travel to a direct server in the DOS Cyrillic page, one byte a character.
EDirectSend SendDirect(const S_TRANSPORT_DIRECT& direct, const S_MSG_OUTPUT& item) {
    const std::string text = CodePage::FromUtf16(item.Text.toStdU16String(), CodePage::Cp866);
    // SendText opens, logs in and disconnects by itself, so the client serves just this one item.
    CDirectClient client(item.Race, item.Game, direct);
    if (client.SendText(text.data(), text.size())) return EDirectSend::Sent;
    // An unreached server and a refused password keep answers of their own; other failures, such
    // as a denied login or an item the server turned down, become Refused.
    switch (client.LastFailure()) {
        case CDirectClient::Unreachable:
            return EDirectSend::Unreachable;
        case CDirectClient::PasswordRefused:
            return EDirectSend::PasswordRefused;
        default:
            return EDirectSend::Refused;
    }
}

// Minutes between the checks a game's receiving channel makes by itself: the
// settings' Timeout, when the program's connection is permanent.
uint32_t PeriodicCheckMs(const S_TRANSPORT_CONNECTION_MODE& mode) {
    // 0 means no periodic check. A permanent connection with a Timeout of 5 gives 300000 ms.
    if (mode.InetMode != S_TRANSPORT_CONNECTION_MODE::INET_PERMANENT || mode.Direct.Timeout <= 0) return 0;
    return uint32_t(mode.Direct.Timeout) * 60000u;
}

// A stored mail port that is no TCP port is refused with the range named;
// the mail clients take 16 bits and would reach another port.
QString MailPortProblem(const char* what, int32_t port) {
    if (port >= 1 && port <= 65535) return {};
    return QStringLiteral("the %1 port %2 is not between 1 and 65535").arg(QLatin1String(what), QString::number(port));
}

// Logs the problem under the game's name, so callers need not report it again in the log.
bool MailPortInRange(const QString& game, const char* what, int32_t port) {
    const QString problem = MailPortProblem(what, port);
    if (problem.isEmpty()) return true;
    CTransport::SendTransportNotifyMessage(QStringLiteral("! %1: %2.\n").arg(game, problem));
    return false;
}

bool SendMail(const S_TRANSPORT_STMPPOP3& mail, const S_MSG_OUTPUT& item, QString& reason) {
    if (!MailPortInRange(item.Game, "SMTP", mail.SMTPPort)) {
        // The check above has already logged the problem; the same text goes back to the caller as
        // the reason the item was not sent.
        reason = MailPortProblem("SMTP", mail.SMTPPort);
        return false;
    }
    return SendByMail(mail, item, reason);
}

bool DirectLogin(const S_TRANSPORT_DIRECT& direct, const QString& game, const S_TRANSPORT_RACE_INFORMATION& race) {
    CDirectClient client(race, game, direct);
    // The connection is only a trial: the client's destructor closes it on return.
    return client.Open() && client.Login();
}

bool DirectListGames(const S_TRANSPORT_DIRECT& direct, std::vector<S_GAME_DESCRIPTION>& list) {
    CDirectClient client(direct);
    return client.ListGames(list);
}

// Answers null when no channel can be made: an unknown mode, a direct or web channel without a
// game name, or a POP3 port out of range. Callers must test for it.
std::unique_ptr<CThreadWrapper> MakeContainer(const QString& game, const S_TRANSPORT_CONNECTION_MODE& mode) {
    switch (mode.TransferMode) {
        case S_TRANSPORT_CONNECTION_MODE::TRANSFER_FOLDER:
            return std::make_unique<CPathContainer>(mode.Offline);
        case S_TRANSPORT_CONNECTION_MODE::TRANSFER_DIRECT:
            if (game.isEmpty()) return nullptr;
            return std::make_unique<CDirectClientContainer>(game, mode, mode.Direct);
        case S_TRANSPORT_CONNECTION_MODE::TRANSFER_SMTPPOP3:
            if (!MailPortInRange(game, "POP3", mode.SMTPPOP3.POP3Port)) return nullptr;
            return std::make_unique<CPOP3Container>(game, mode.SMTPPOP3);
        case S_TRANSPORT_CONNECTION_MODE::TRANSFER_MAPI:
            return std::make_unique<CMAPIContainer>(mode.MAPI, game);
        case S_TRANSPORT_CONNECTION_MODE::TRANSFER_WEB:
            if (game.isEmpty()) return nullptr;
            return std::make_unique<CWebContainer>(mode.WEB, game, mode);
        default:
            return nullptr;
    }
}

}  // namespace

void RegisterTransportChannels() {
    CTransport* transport = CTransport::GetInstance();
    // Starts from the present table and writes it back whole, so entries not set here keep their
    // values.
    CTransportChannels channels = transport->Channels();
    channels.mail = &SendMail;
    channels.mapi = &SendToMaildir;
    channels.direct = &SendDirect;
    channels.login = &DirectLogin;
    channels.listGames = &DirectListGames;
    channels.web = &CTransport::SendWebMessage;
    channels.finder = [] { return std::make_unique<CServerFinder>(); };
    channels.containers = [](const QString& game,
                             const S_TRANSPORT_CONNECTION_MODE& mode) -> std::unique_ptr<CThreadWrapper> {
        std::unique_ptr<CThreadWrapper> container = MakeContainer(game, mode);
        const uint32_t every = PeriodicCheckMs(mode);
        const bool checksItself = mode.TransferMode == S_TRANSPORT_CONNECTION_MODE::TRANSFER_DIRECT ||
                                  mode.TransferMode == S_TRANSPORT_CONNECTION_MODE::TRANSFER_SMTPPOP3 ||
                                  mode.TransferMode == S_TRANSPORT_CONNECTION_MODE::TRANSFER_MAPI;
        // Folder and web containers are left out of the periodic check, and a null container is
        // passed on as it is.
        if (container && checksItself) {
            container->SetPeriodicCheck(game, every);
            // Without a period there is no next check to announce, so a null time is noted for the
            // game.
            if (!every) CTransport::GetInstance()->NoteNextCheck(game, QDateTime());
        }
        return container;
    };
    transport->SetChannels(channels);
}
