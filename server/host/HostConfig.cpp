#include "server/host/HostConfig.h"

#include <sys/stat.h>

#include <QStandardPaths>
#include <algorithm>
#include <filesystem>

#include "platform/Profile.h"

namespace KORBAST_HOST {

HostConfig::HostConfig() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    root = (data + QStringLiteral("/Lumivex/Korbast/SrvRoot")).toStdString();
    smtp.server = "127.0.0.1";
}

std::string HostConfig::DefaultPath() {
    return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/Lumivex/korbast.ini"))
        .toStdString();
}

bool HostConfig::Load(const std::string& iniPath, std::string* error) {
    if (!std::filesystem::exists(iniPath)) {
        if (error) *error = "the settings file \"" + iniPath + "\" does not exist";
        return false;
    }
    std::unique_ptr<CProfile> profile = CProfile::FromFile(QString::fromStdString(iniPath));
    const QString s = QStringLiteral("Settings");
    auto text = [&](const char* key, const std::string& def) {
        return profile->GetString(s, QString::fromLatin1(key), QString::fromStdString(def)).toStdString();
    };
    auto number = [&](const char* key, int def) { return profile->GetInt(s, QString::fromLatin1(key), def); };
    auto port = [&](const char* key, uint16_t def) {
        const int v = number(key, def);
        return static_cast<uint16_t>(v > 0 && v <= 65535 ? v : def);
    };
    root = text("Root", root);
    dropFolder = text("DropFolder", dropFolder);
    listen = number("Listen", listen) != 0;
    listenAddress = text("ListenAddress", listenAddress);
    listenPort = port("ListenPort", listenPort);
    locator = number("Locator", locator) != 0;
    locatorAddress = text("LocatorAddress", locatorAddress);
    locatorPort = port("LocatorPort", locatorPort);
    chat = number("Chat", chat) != 0;
    chatAddress = text("ChatAddress", chatAddress);
    chatPort = static_cast<uint16_t>(std::clamp(number("ChatPort", chatPort), 0, 65535));
    chatFolder = text("ChatFolder", chatFolder);
    smtp.server = text("SMTPServer", smtp.server);
    smtp.port = port("SMTPPort", smtp.port);
    smtp.from = text("SMTPFrom", smtp.from);
    smtp.user = text("SMTPUser", smtp.user);
    smtp.password = text("SMTPPassword", smtp.password);
    pop3.server = text("POP3Server", pop3.server);
    pop3.port = port("POP3Port", pop3.port);
    pop3.user = text("POP3User", pop3.user);
    pop3.password = text("POP3Password", pop3.password);
    pop3.intervalSeconds = std::max(5, number("POP3Interval", pop3.intervalSeconds));
    gmAddress = text("GMAddress", gmAddress);
    statAddress = text("StatAddr", statAddress);
    reportsAddress = text("ReportsAddr", reportsAddress);
    makeOnHold = number("MakeOnHold", makeOnHold) != 0;
    holidays = text("Holidays", holidays);
    statistics = text("Statistics", statistics);
    historyDepth = std::max(1, number("HistoryDepth", historyDepth));
    archiveFolder = text("ArchiveFolder", archiveFolder);
    backupFolder = text("BackupFolder", backupFolder);
    aiPlayer = text("AIPlayer", aiPlayer);
    for (int n = 0; n < 100; ++n) {
        const std::string command = text(("AIPlayer" + std::to_string(n)).c_str(), "");
        if (!command.empty()) aiPlayers[n] = command;
    }
    aiTimeLimitSeconds = std::clamp(number("AITimeLimit", aiTimeLimitSeconds), 1, 86400);
    // Passwords live in this file: it must be the owner's alone.
    struct stat st {};
    if ((!smtp.password.empty() || !pop3.password.empty()) && ::stat(iniPath.c_str(), &st) == 0 &&
        (st.st_mode & 077) != 0) {
        warning = "! The settings file \"" + iniPath + "\" holds passwords and is readable by others: chmod 600 it.\n";
    }
    return true;
}

}  // namespace KORBAST_HOST
