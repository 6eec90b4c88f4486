#include "e2e/gameloop/DocumentSide.h"

#include "client/DocumentTransportLink.h"
#include "client/document/DocumentRecords.h"

namespace docside {

namespace {
std::u16string U(const QString& s) { return s.toStdU16String(); }
}  // namespace

void Configure(const QString& game, const QString& race, const QString& password, const SChannel& c) {
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.transferMode = c.transferMode;
    mode.directServer = U(c.directServer);
    mode.directPort = c.directPort;
    mode.timeout = 0;
    mode.directProxy.mode = c.proxyMode;
    mode.directProxy.server = U(c.proxyServer);
    mode.directProxy.port = c.proxyPort;
    mode.directProxy.user = U(c.proxyUser);
    mode.directProxy.password = U(c.proxyPassword);
    mode.smtpServer = U(c.smtpServer);
    mode.smtpPort = c.smtpPort;
    mode.from = U(c.from);
    mode.to = U(c.to);
    mode.subject = u"VORLAX ZANDO";
    mode.pop3Server = U(c.pop3Server);
    mode.pop3Port = c.pop3Port;
    mode.user = U(c.user);
    mode.password = U(c.password);
    mode.deleteMessages = c.deleteMessages;
    mode.input = U(c.input);
    mode.output = U(c.output);
    mode.tracking = 0;
    mode.showQuestionDialog = 0;
    CDocumentTransportLink link;
    link.UpdateRaces(U(game), {S_TRANSPORT_RACE_INFORMATION{U(race), U(password), -1, -1}});
    link.UpdateConfig(U(game), mode);
}

bool SendOrders(const QString& game, const QString& race, const QString& password, int turn, const QString& text) {
    CDocumentTransportLink link;
    return link.AddToSendQueue(U(game), S_TRANSPORT_RACE_INFORMATION{U(race), U(password), turn, -1}, U(text),
                               U(QStringLiteral("orders%1").arg(turn)), 0, 0);
}

}  // namespace docside
