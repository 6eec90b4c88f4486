#pragma once
// The server host's settings, read from an INI file (section "Settings"):
// the root folder, SMTP and POP3 accounts, the listener and locator, the
// server's mail addresses and the games manager's options. Read once at
// start; thread-safe to read afterwards.
#include <map>
#include <string>

#include "server/host/HostMailQueue.h"
#include "server/manager/HostSettings.h"

namespace KORBAST_HOST {

struct SPop3Settings {
    std::string server;  // empty: no mailbox is polled
    uint16_t port = 110;
    std::string user;
    std::string password;
    int intervalSeconds = 60;
};

class HostConfig final : public VORLAX_KERNEL::IHostSettings {
public:
    // Defaults for everything: root under the XDG data folder, loopback only.
    HostConfig();
    // Reads the INI file; false with the reason when it cannot be read.
    bool Load(const std::string& iniPath, std::string* error);
    // The default settings file: $XDG_CONFIG_HOME/Lumivex/korbast.ini.
    static std::string DefaultPath();

    std::string GetGMAddress() const override { return gmAddress; }
    std::string GetServerMailAddress() const override { return smtp.from; }
    std::string GetStatAddress() const override { return statAddress; }

    std::string root;
    std::string dropFolder;  // received mail files put here are processed; "" = <root>/input
    std::string listenAddress = "127.0.0.1";
    uint16_t listenPort = 3666;
    bool listen = true;
    bool locator = true;
    std::string locatorAddress = "127.0.0.1";
    uint16_t locatorPort = 3666;
    // The chat service (not in desktop mode); port 0 takes any free port.
    bool chat = true;
    std::string chatAddress = "127.0.0.1";
    uint16_t chatPort = 3668;
    std::string chatFolder;  // "" = <root>/Chat
    SSmtpSettings smtp;
    SPop3Settings pop3;
    std::string gmAddress;
    std::string statAddress;
    std::string reportsAddress;
    bool makeOnHold = false;
    std::string holidays;
    std::string statistics;
    int historyDepth = 10;
    // Finished games are moved to the archive folder and every game's
    // database copied to the backup folder ("": <root>/Archive, <root>/Backup).
    std::string archiveFolder;
    std::string backupFolder;
    // The automated races' player programs: "AIPlayer" for every
    // automated-player number, "AIPlayer<n>" for number n; "" runs TELD
    // through the launcher (tromlet teldplay) found beside the server's code.
    std::string aiPlayer;
    std::map<int, std::string> aiPlayers;
    int aiTimeLimitSeconds = 300;
    // Set by Load when something in the file deserves the operator's attention.
    std::string warning;
};

}  // namespace KORBAST_HOST
