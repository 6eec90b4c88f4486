#pragma once
// The transport's records as the tests build and read them, in a translation
// unit of their own: the game document's records share their names, so the
// two never meet in one file.
#include <QByteArray>
#include <QString>
#include <map>
#include <string>
#include <vector>

class INotifySink;

namespace TESTRECORDS {

// Starts the transport over a storage folder with the sink, and stops it.
void StartTransport(INotifySink* sink, const QString& folder);
void StopTransport();

// The fields of the default connection settings the tests set and look at.
struct SDefaults {
    int transferMode = 0;
    QString smtpServer, smtpPassword, pop3Server, directServer;
    int smtpAuth = 0;
    int directTimeout = 3;
    bool operator==(const SDefaults&) const = default;
};
// The archive form of settings holding these fields (all others at their defaults).
QByteArray Defaults(const SDefaults& fields);
// The fields of settings in their archive form (defaults when the bytes do not read).
SDefaults ReadDefaults(const QByteArray& bytes);
// What the running transport applies to a game without settings of its own.
SDefaults TransportDefaults();

// Chat superusers: server name to race names.
using SSuperusers = std::map<std::string, std::vector<std::string>>;
QByteArray Superusers(const SSuperusers& users);
SSuperusers ReadSuperusers(const QByteArray& bytes);

// The chat part of default settings: whether it is on, its servers
// ("name address:port") and accounts ("server game race password").
struct SChat {
    bool enabled = false;
    std::vector<std::string> servers;
    std::vector<std::string> accounts;
    bool operator==(const SChat&) const = default;
};
// Settings in their archive form with the fields and this chat part (accounts
// as "server game race password").
QByteArray DefaultsWithChat(const SDefaults& fields, const SChat& chat);
SChat ReadChat(const QByteArray& bytes);

}  // namespace TESTRECORDS
