#pragma once
// The plain records through which the client and the transport exchange a
// game's connection: who plays, how each channel travels, the chat settings,
// one queued item and what servers say about their games. Records are values
// (deep copies); wide texts are QString, narrow texts (the chat records) are
// 8-bit text in the ANSI code page. Not thread-safe: each thread keeps its copy.
#include <QString>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

class CArchive;
class CProfile;
namespace pugi {
class xml_node;
}

// Raised when a record is read back from an XML element that lacks one of its
// attributes (the document object's invalid-pointer error).
class CTransportXmlError : public std::exception {
public:
    static constexpr uint32_t kInvalidPointer = 0x80004003u;  // E_POINTER
    const char* what() const noexcept override { return "missing attribute"; }
    uint32_t Code() const { return kInvalidPointer; }
};

struct S_TRANSPORT_RACE_INFORMATION {
    QString Race;
    QString Password;
    int32_t Turn = -1;
    int32_t Section = -1;

    S_TRANSPORT_RACE_INFORMATION(QString race = {}, QString password = {}, int32_t turn = -1, int32_t section = -1);
    // Reads "race", "password", "turn" and "section" of an element; throws
    // CTransportXmlError when one of them is missing.
    explicit S_TRANSPORT_RACE_INFORMATION(const pugi::xml_node& element);

    // Equal when race and password are equal (case-sensitive); turn and section do not count.
    bool operator==(const S_TRANSPORT_RACE_INFORMATION& o) const;
    bool operator!=(const S_TRANSPORT_RACE_INFORMATION& o) const { return !(*this == o); }
    // Appends the four attributes, in order, to the element.
    void Save(pugi::xml_node& element) const;
};

struct S_PROXY_SETTINGS {
    int32_t ProxyMode = 0;  // 0 none, 1 proxy, 2 proxy with authorization
    QString ProxyServer;
    int32_t ProxyPort = 1080;
    QString ProxyUser;
    QString ProxyPassword;

    bool SameProxy(const S_PROXY_SETTINGS& o) const;
    void SerializeProxy(CArchive& ar);
    void SerializeProxy(CProfile& profile, const QString& section, bool store);
};

struct S_TRANSPORT_OFFLINE {
    QString Input;
    QString Output;
    int32_t Tracking = 1;
    int32_t ShowQuestionDialog = 1;

    bool operator==(const S_TRANSPORT_OFFLINE& o) const = default;
    void Serialize(CArchive& ar);
};

struct S_TRANSPORT_DIRECT : S_PROXY_SETTINGS {
    QString Server;
    int32_t Port = 3666;
    int32_t Timeout = 3;  // minutes between polls; 0 polls only on demand

    // Every field, Timeout included.
    bool operator==(const S_TRANSPORT_DIRECT& o) const;
    void Serialize(CArchive& ar);
};

struct S_TRANSPORT_STMPPOP3 {
    QString SMTPServer;
    int32_t SMTPPort = 25;
    QString From;
    QString To;  // the game server's mail address; no built-in default
    QString Subject = QStringLiteral("VORLAX ZANDO");
    int32_t CodePage = 0;  // row of the mail code-page table
    QString POP3Server;
    int32_t POP3Port = 110;
    QString User;
    QString SMTPUser;
    QString Password;
    QString SMTPPassword;
    int32_t DeleteMessages = 0;
    int32_t SMTPAuth = 0;

    bool operator==(const S_TRANSPORT_STMPPOP3& o) const = default;
    void Serialize(CArchive& ar);
};

struct S_TRANSPORT_MAPI {
    QString Server;  // recipient address
    QString Subject = QStringLiteral("VORLAX ZANDO");
    QString User;
    QString Password;
    int32_t UseProfile = 0;

    bool operator==(const S_TRANSPORT_MAPI& o) const = default;
    void Serialize(CArchive& ar);
};

struct S_WEB_ACCESSPOINT {
    float Version = 0;
    QString Server;
    int32_t State = 3;  // 0 valid, 1 valid and default, 2 invalid, 3 not probed
    int32_t Default = 0;

    bool operator==(const S_WEB_ACCESSPOINT& o) const = default;
    // "%.02f" when the version is known, else "???".
    QString VersionText() const;
    void Serialize(CArchive& ar);
};

struct S_TRANSPORT_WEB : S_PROXY_SETTINGS {
    std::map<QString, S_WEB_ACCESSPOINT> Points;
    QString Server;  // explicit connection point; overrides the list

    S_TRANSPORT_WEB() { ProxyPort = 3128; }
    // Differs in the access points (name, Server, Version, State; not Default),
    // the proxy or Server.
    bool operator!=(const S_TRANSPORT_WEB& o) const;
    // Every field, Default included.
    bool SameAs(const S_TRANSPORT_WEB& o) const;
    // Server when set, else the first default access point by name, else empty.
    QString GetURL() const;
    void GetInfo(QString& out) const;
    void Serialize(CArchive& ar);
    void Serialize(CProfile& profile, const QString& section, bool store);
};

struct S_CHAT_SERVER {
    std::string Server;
    std::string Signature;
    uint32_t Port = 3668;
    bool Unresolved = false;  // set by the resolver; not stored

    // Ordered by the pair (Server, Signature), bytewise; Port and Unresolved do not count.
    bool operator<(const S_CHAT_SERVER& o) const;
    QString PortText() const;
    void Serialize(CArchive& ar);
};

struct S_CHAT_RACE_BASE {
    std::string Signature;
    std::string Race;
    std::string Password;
    bool Custom = false;

    S_CHAT_RACE_BASE() = default;
    S_CHAT_RACE_BASE(std::string signature, std::string race, std::string password)
        : Signature(std::move(signature)), Race(std::move(race)), Password(std::move(password)) {}
    bool operator==(const S_CHAT_RACE_BASE& o) const = default;
    void SerializeBase(CArchive& ar);
};

struct S_CHAT_ACCOUNT : S_CHAT_RACE_BASE {
    std::string Game;

    bool operator==(const S_CHAT_ACCOUNT& o) const = default;
    void Serialize(CArchive& ar);
};

struct S_TRANSPORT_CHAT {
    int32_t EnableChatSystem = 0;
    int32_t UseChatHistoryLimit = 0;
    int32_t HistoryLimit = 120;
    std::vector<S_CHAT_SERVER> Servers;  // kept in ascending order
    std::map<std::string, std::list<S_CHAT_ACCOUNT>> Accounts;

    // Differs in the servers' (Server, Signature) sets or the three values; not ports or accounts.
    bool operator!=(const S_TRANSPORT_CHAT& o) const;
    // Every stored field, ports and accounts included.
    bool SameAs(const S_TRANSPORT_CHAT& o) const;
    void Serialize(CArchive& ar);
    void Serialize(CProfile& profile, const QString& section, bool store);
};

struct S_CHAT_SUPERUSERS {
    std::map<std::string, std::list<S_CHAT_RACE_BASE>> Users;

    void Serialize(CArchive& ar);
    void Serialize(CProfile& profile, const QString& section, bool store);
};

struct S_TRANSPORT_CONNECTION_MODE {
    // The values of TransferMode, as stored; a game's own record may say
    // "use the default settings", the default record uses 0 to 4. The field
    // stays a plain number: a stored record may hold any other value, which
    // sends nothing.
    enum ETransferMode : int32_t {
        TRANSFER_BYDEFAULT = -1,
        TRANSFER_FOLDER = 0,
        TRANSFER_DIRECT = 1,
        TRANSFER_SMTPPOP3 = 2,
        TRANSFER_MAPI = 3,
        TRANSFER_WEB = 4,
    };
    enum : int32_t {
        INET_OFFLINE = 0,
        INET_DIALUP = 1,
        INET_PERMANENT = 2,
    };

    std::vector<S_TRANSPORT_RACE_INFORMATION> Races;
    int32_t InetMode = 0;  // 0 Offline, 1 Dialup, 2 Permanent
    int32_t TransferMode = TRANSFER_FOLDER;
    S_TRANSPORT_OFFLINE Offline;
    S_TRANSPORT_DIRECT Direct;
    S_TRANSPORT_STMPPOP3 SMTPPOP3;
    S_TRANSPORT_MAPI MAPI;
    S_TRANSPORT_WEB WEB;
    S_TRANSPORT_CHAT Chat;

    S_TRANSPORT_CONNECTION_MODE() = default;
    S_TRANSPORT_CONNECTION_MODE(const S_TRANSPORT_CONNECTION_MODE& o);
    S_TRANSPORT_CONNECTION_MODE& operator=(const S_TRANSPORT_CONNECTION_MODE& o);

    // The comparison that decides whether a game's receiving channel must be
    // rebuilt: ignores the direct poll interval, the SMTP authentication
    // fields, access points' Default flags, chat ports and chat accounts.
    bool operator!=(const S_TRANSPORT_CONNECTION_MODE& o) const;
    // Every field of every block (races by name and password): decides whether
    // changed settings must reach the transport at all.
    bool DiffersInAnyField(const S_TRANSPORT_CONNECTION_MODE& o) const;
    // Everything but Races.
    void CopyParamOnly(const S_TRANSPORT_CONNECTION_MODE& o);

    // The race list is stored in neither form.
    void Serialize(CArchive& ar);
    void Serialize(CProfile& profile, const QString& section, bool store);
};

struct S_OUTPUTLINK : S_TRANSPORT_RACE_INFORMATION {
    enum tagOutType : int32_t { Orders = 0, Message = 1 };
    QString Game;
    QString Text;
    QString Id;
    int32_t Flag = 0;
    tagOutType Type = Orders;

    S_OUTPUTLINK() = default;
    S_OUTPUTLINK(QString game, const S_TRANSPORT_RACE_INFORMATION& race, QString text, QString id, tagOutType type,
                 int32_t flag)
        : S_TRANSPORT_RACE_INFORMATION(race),
          Game(std::move(game)),
          Text(std::move(text)),
          Id(std::move(id)),
          Flag(flag),
          Type(type) {}
    static QString ToString(tagOutType type);
};

struct S_GAME_DESCRIPTION : S_TRANSPORT_DIRECT {
    QString Name;
    QString Options;
    float Size = 0;
    int32_t Planets = 0;
    int32_t Races = 0;
    int32_t RacesTotal = 0;
    int32_t StatusNormal = 0;
};

struct S_WEBGAME_BASIC {
    QString Game;
    QString Race;
    QString Password;
    QString URL;
    QString Signature;
};

struct S_WEBGAME_JOINREQUEST : S_WEBGAME_BASIC {
    QString Email;
    QString Encoding;
    QString AccPass;
};

struct S_WEBGAME_DESCRIPTION {
    QString Name;
    QString Legend;
    QString Signature;
    QString URL;
    int32_t Turns = 0;
    int32_t Players = 0;
    int32_t Authorized = 0;
    bool QuickStart = false;
    int32_t Removed = 0;
    bool Highlighted = false;
    bool Private = false;
    bool Hr = false;
    int64_t Opened = 0;
    std::map<QString, int32_t> Races;

    QString GetPlayers() const;
    QString GetRequested() const;
    QString GetNeed() const;
};

// Names used in the configuration log.
QString InetModeName(int32_t mode);
QString TransferModeName(int32_t mode);
