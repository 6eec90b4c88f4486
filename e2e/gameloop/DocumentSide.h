#pragma once
// The client's document side of the game loop: each race's connection
// settings and orders go to the transport as the game document hands them
// over, through the program's document-to-transport link. Plain values only,
// so the test's transport side never sees the document's records.
#include <QString>

namespace docside {

struct SChannel {
    int transferMode = 0;  // 0 folder, 1 direct, 2 SMTP/POP3
    QString directServer;
    int directPort = 0;
    int proxyMode = 0;
    QString proxyServer, proxyUser, proxyPassword;
    int proxyPort = 0;
    QString smtpServer, from, to, pop3Server, user, password;
    int smtpPort = 0, pop3Port = 0, deleteMessages = 0;
    QString input, output;
};

void Configure(const QString& game, const QString& race, const QString& password, const SChannel& channel);
bool SendOrders(const QString& game, const QString& race, const QString& password, int turn, const QString& text);

}  // namespace docside
