/*
 * Implements the value types that hold transport settings, race logins and game descriptions:
 * their XML form, copying, comparison and display texts. The settings can be compared in two
 * depths: the != operators look at a chosen set of fields, while SameAs and DiffersInAnyField look
 * at more. S_TRANSPORT_CONNECTION_MODE joins the settings of the channels and builds both of its
 * comparisons from theirs, so a change to one channel's comparison also changes the result for the
 * whole mode.
 */
#include "transport/core/TransportRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <pugixml.hpp>
#include <tuple>

namespace {

// Always returns true, so callers cannot tell "0" from text without digits; "12abc" gives 12.
bool ParseLeadingInt(const char* text, int32_t& out) {
    // Leading digits (with an optional sign), 0 when there are none.
    out = static_cast<int32_t>(std::strtol(text, nullptr, 10));
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// S_TRANSPORT_RACE_INFORMATION

S_TRANSPORT_RACE_INFORMATION::S_TRANSPORT_RACE_INFORMATION(QString race, QString password, int32_t turn,
                                                           int32_t section)
    : Race(std::move(race)), Password(std::move(password)), Turn(turn), Section(section) {}

// All four attributes must be present, though they may be empty; the check comes before any field
// is assigned. A turn or section that is not a number is read as 0 and does not throw.
S_TRANSPORT_RACE_INFORMATION::S_TRANSPORT_RACE_INFORMATION(const pugi::xml_node& element) {
    const pugi::xml_attribute password = element.attribute("password");
    const pugi::xml_attribute race = element.attribute("race");
    const pugi::xml_attribute turn = element.attribute("turn");
    const pugi::xml_attribute section = element.attribute("section");
    if (!password || !race || !turn || !section) throw CTransportXmlError();
    Password = QString::fromUtf8(password.value());
    Race = QString::fromUtf8(race.value());
    ParseLeadingInt(turn.value(), Turn);
    ParseLeadingInt(section.value(), Section);
}

// Turn and Section are left out on purpose of identity: two records of one race with the same
// password are equal even when one is at turn 5 and the other at turn 6.
bool S_TRANSPORT_RACE_INFORMATION::operator==(const S_TRANSPORT_RACE_INFORMATION& o) const {
    return Race == o.Race && Password == o.Password;
}

// Writes the four attributes the XML constructor requires. They are appended, not replaced, so the
// element should not carry them already.
void S_TRANSPORT_RACE_INFORMATION::Save(pugi::xml_node& element) const {
    element.append_attribute("race").set_value(Race.toUtf8().constData());
    element.append_attribute("password").set_value(Password.toUtf8().constData());
    element.append_attribute("turn").set_value(QByteArray::number(Turn).constData());
    element.append_attribute("section").set_value(QByteArray::number(Section).constData());
}

// ---------------------------------------------------------------------------
// Comparisons

bool S_PROXY_SETTINGS::SameProxy(const S_PROXY_SETTINGS& o) const {
    return ProxyMode == o.ProxyMode && ProxyServer == o.ProxyServer && ProxyPort == o.ProxyPort &&
           ProxyUser == o.ProxyUser && ProxyPassword == o.ProxyPassword;
}

bool S_TRANSPORT_DIRECT::operator==(const S_TRANSPORT_DIRECT& o) const {
    return SameProxy(o) && Server == o.Server && Port == o.Port && Timeout == o.Timeout;
}

QString S_WEB_ACCESSPOINT::VersionText() const {
    return Version > 0 ? QString::asprintf("%.02f", double(Version)) : QStringLiteral("???");
}

// With equal sizes, finding each of their names among ours proves that both sides hold the same
// names, so one pass is enough. Of a point only Server, Version and State count here; a changed
// Default flag goes unnoticed.
bool S_TRANSPORT_WEB::operator!=(const S_TRANSPORT_WEB& o) const {
    if (Points.size() != o.Points.size()) return true;
    for (const auto& [name, theirs] : o.Points) {
        auto it = Points.find(name);
        if (it == Points.end()) return true;
        const S_WEB_ACCESSPOINT& mine = it->second;
        if (mine.Server != theirs.Server) return true;
        // An unordered result (NaN) counts as different.
        if (!(mine.Version == theirs.Version)) return true;
        if (mine.State != theirs.State) return true;
    }
    return !SameProxy(o) || Server != o.Server;
}

bool S_TRANSPORT_WEB::SameAs(const S_TRANSPORT_WEB& o) const {
    return SameProxy(o) && Server == o.Server && Points == o.Points;
}

// An explicit Server wins over the access points. Otherwise the first point marked Default is
// taken, and the result is empty when there is none.
QString S_TRANSPORT_WEB::GetURL() const {
    if (!Server.isEmpty()) return Server;
    for (const auto& [name, point] : Points)
        if (point.Default) return point.Server;
    return {};
}

void S_TRANSPORT_WEB::GetInfo(QString& out) const { out = QStringLiteral("* - Connection point:\t%1").arg(Server); }

bool S_CHAT_SERVER::operator<(const S_CHAT_SERVER& o) const {
    // A pair, never the two texts joined: ("ab", "c") and ("a", "bc") are different servers.
    return std::tie(Server, Signature) < std::tie(o.Server, o.Signature);
}

QString S_CHAT_SERVER::PortText() const { return QString::number(Port); }

bool S_TRANSPORT_CHAT::operator!=(const S_TRANSPORT_CHAT& o) const {
    std::vector<S_CHAT_SERVER> diff;
    // Both lists must already be sorted by S_CHAT_SERVER::operator<, as the algorithm requires. It
    // matches entries by that operator, so only Server and Signature count: {A, B} against {A, C}
    // leaves {B, C}, while a different Port alone leaves nothing. Accounts are not compared
    // either.
    std::set_symmetric_difference(Servers.begin(), Servers.end(), o.Servers.begin(), o.Servers.end(),
                                  std::back_inserter(diff));
    if (!diff.empty()) return true;
    return EnableChatSystem != o.EnableChatSystem || UseChatHistoryLimit != o.UseChatHistoryLimit ||
           HistoryLimit != o.HistoryLimit;
}

// Stricter than operator!=: accounts and ports count too, and servers are compared by position, so
// the same servers in another order are not the same. The size test comes first because the loop
// indexes both lists with one counter.
bool S_TRANSPORT_CHAT::SameAs(const S_TRANSPORT_CHAT& o) const {
    if (EnableChatSystem != o.EnableChatSystem || UseChatHistoryLimit != o.UseChatHistoryLimit ||
        HistoryLimit != o.HistoryLimit || Servers.size() != o.Servers.size() || Accounts != o.Accounts)
        return false;
    for (size_t i = 0; i < Servers.size(); ++i) {
        const S_CHAT_SERVER& a = Servers[i];
        const S_CHAT_SERVER& b = o.Servers[i];
        if (a.Server != b.Server || a.Signature != b.Signature || a.Port != b.Port) return false;
    }
    return true;
}

// Copying goes through CopyParamOnly for everything but Races, so a new field must be added there
// or copies will lack it.
S_TRANSPORT_CONNECTION_MODE::S_TRANSPORT_CONNECTION_MODE(const S_TRANSPORT_CONNECTION_MODE& o) : Races(o.Races) {
    CopyParamOnly(o);
}

S_TRANSPORT_CONNECTION_MODE& S_TRANSPORT_CONNECTION_MODE::operator=(const S_TRANSPORT_CONNECTION_MODE& o) {
    if (this != &o) {
        Races = o.Races;
        CopyParamOnly(o);
    }
    return *this;
}

// Races is left as it is, which lets a mode take over another's channel settings and keep its own
// races.
void S_TRANSPORT_CONNECTION_MODE::CopyParamOnly(const S_TRANSPORT_CONNECTION_MODE& o) {
    if (this == &o) return;
    InetMode = o.InetMode;
    TransferMode = o.TransferMode;
    Offline = o.Offline;
    Direct = o.Direct;
    SMTPPOP3 = o.SMTPPOP3;
    MAPI = o.MAPI;
    WEB = o.WEB;
    Chat = o.Chat;
}

// The narrower comparison. Races are compared by position, so a different order counts as a
// change.
bool S_TRANSPORT_CONNECTION_MODE::operator!=(const S_TRANSPORT_CONNECTION_MODE& o) const {
    if (Races.size() != o.Races.size()) return true;
    for (size_t i = 0; i < Races.size(); ++i)
        if (Races[i] != o.Races[i]) return true;
    if (InetMode != o.InetMode || TransferMode != o.TransferMode) return true;
    if (!(Offline == o.Offline)) return true;
    // Timeout is not looked at here, unlike in S_TRANSPORT_DIRECT::operator==.
    if (!Direct.SameProxy(o.Direct) || Direct.Server != o.Direct.Server || Direct.Port != o.Direct.Port) return true;
    const S_TRANSPORT_STMPPOP3& a = SMTPPOP3;
    const S_TRANSPORT_STMPPOP3& b = o.SMTPPOP3;
    if (a.SMTPServer != b.SMTPServer || a.SMTPPort != b.SMTPPort || a.From != b.From || a.To != b.To ||
        a.Subject != b.Subject || a.CodePage != b.CodePage || a.POP3Server != b.POP3Server ||
        a.POP3Port != b.POP3Port || a.User != b.User || a.Password != b.Password ||
        a.DeleteMessages != b.DeleteMessages)
        return true;
    if (!(MAPI == o.MAPI)) return true;
    if (WEB != o.WEB) return true;
    return Chat != o.Chat;
}

// Uses the full comparison of each channel: a Direct.Timeout changed from 30 to 60 counts here but
// not in operator!=, and so does a changed chat port. Race entries are compared just as there.
bool S_TRANSPORT_CONNECTION_MODE::DiffersInAnyField(const S_TRANSPORT_CONNECTION_MODE& o) const {
    if (Races.size() != o.Races.size()) return true;
    for (size_t i = 0; i < Races.size(); ++i)
        if (Races[i] != o.Races[i]) return true;
    return InetMode != o.InetMode || TransferMode != o.TransferMode || !(Offline == o.Offline) ||
           !(Direct == o.Direct) || !(SMTPPOP3 == o.SMTPPOP3) || !(MAPI == o.MAPI) || !WEB.SameAs(o.WEB) ||
           !Chat.SameAs(o.Chat);
}

// ---------------------------------------------------------------------------
// Small texts

QString S_OUTPUTLINK::ToString(tagOutType type) { return QString::number(int(type)); }

QString S_WEBGAME_DESCRIPTION::GetPlayers() const { return QString::number(Authorized); }

QString S_WEBGAME_DESCRIPTION::GetRequested() const { return QString::number(qulonglong(Races.size())); }

// Zero players gives an empty text instead of "0".
QString S_WEBGAME_DESCRIPTION::GetNeed() const { return Players ? QString::number(Players) : QString(); }

QString InetModeName(int32_t mode) {
    switch (mode) {
        case 0:
            return QStringLiteral("Offline");
        case 1:
            return QStringLiteral("Dialup");
        case 2:
            return QStringLiteral("Permanent");
        default:
            return {};
    }
}

// Any value without a case, such as -1, gives an empty text, so callers must be ready for one.
QString TransferModeName(int32_t mode) {
    switch (mode) {
        case S_TRANSPORT_CONNECTION_MODE::TRANSFER_FOLDER:
            return QStringLiteral("Offline/File");
        case S_TRANSPORT_CONNECTION_MODE::TRANSFER_DIRECT:
            return QStringLiteral("Direct");
        case S_TRANSPORT_CONNECTION_MODE::TRANSFER_SMTPPOP3:
            return QStringLiteral("SMTP/POP3");
        case S_TRANSPORT_CONNECTION_MODE::TRANSFER_MAPI:
            return QStringLiteral("MAPI");
        case S_TRANSPORT_CONNECTION_MODE::TRANSFER_WEB:
            return QStringLiteral("WEB");
        default:
            return {};
    }
}
