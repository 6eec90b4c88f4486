/*
 * Holds constants that are inline, so all files including them share one definition. The panel and
 * the tests turn them into QString with fromLatin1, so the texts have to stay within Latin-1.
 */
#pragma once
// The English texts of the transport options panel and its pages, kept in
// one place: the transport library carries no string table of its own.
namespace TrnTexts {
inline constexpr const char* ConnectionType = "Connection type:";
inline constexpr const char* TransferMode = "Transfer mode:";
inline constexpr const char* Offline = "Offline";
inline constexpr const char* Dialup = "Dialup";
inline constexpr const char* Permanent = "Permanent";
inline constexpr const char* ByDefaultNotice =
    "For this game data will be sent according to default transport settings.";

inline constexpr const char* DirectTitle = "Direct connection config error.";
// The limits are spelled out here apart from the check itself, which refuses 1023 and accepts
// 65535, so a changed range needs a changed text too.
inline constexpr const char* DirectPort = "Value of port should be between 1024 and 65535.";
inline constexpr const char* DirectProxyPort = "Value of proxy port should be between 1024 and 65535.";
inline constexpr const char* DirectServer = "Servers name is invalid or empty.";
inline constexpr const char* DirectProxyServer = "Proxy-servers name is invalid or empty.";
inline constexpr const char* DirectTimeout = "Timeout should be between 1 and 30.";

inline constexpr const char* MailTitle = "Mail connection config error.";
inline constexpr const char* MailSmtpPort = "Value of SMTP-port should be between 1 and 65535.";
inline constexpr const char* MailPop3Port = "Value of POP3-port should be between 1 and 65535.";
inline constexpr const char* MailSmtpServer = "SMTP-Servers name is invalid or empty.";
inline constexpr const char* MailPop3Server = "POP3-Servers name is invalid or empty.";

inline constexpr const char* FolderTitle = "Configurations error.";
// %1 takes the folder path through QString::arg. The tests spell out the finished sentence
// themselves, so a new wording here has to be repeated there.
inline constexpr const char* FolderMissing = "The folder \"%1\" is not exist or you have no access rights to use it.";
inline constexpr const char* FolderNotEmpty = "The folder \"%1\" is not empty.";
inline constexpr const char* FolderSame = "You shoud use separated folders to input and output operations.";
}  // namespace TrnTexts
