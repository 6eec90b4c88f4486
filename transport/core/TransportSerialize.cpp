// Archive and profile forms of the settings records. Every versioned archive
// form begins with its own version byte; readers accept every older version
// and leave the fields an older version lacks as they were.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <cstring>

#include "platform/Archive.h"
#include "platform/CodePage.h"
#include "platform/Profile.h"
#include "transport/core/TransportRecords.h"

namespace {

// A damaged profile may announce any count; nothing real comes near this.
constexpr int kMaxProfileItems = 65536;

// The archive picks the direction, so a record's form can list a field once and serve both storing
// and loading.
void Int(CArchive& ar, int32_t& v) { ar.Serialize(v); }

void Str(CArchive& ar, QString& s) {
    if (ar.IsStoring())
        ar.WriteString(s);
    else
        s = ar.ReadQString();
}

// Wide and Narrow must name the same code page: text widened for storing is narrowed again on
// loading, and two different pages would bring back other bytes.
QString Wide(const std::string& s) {
    const std::u16string u = CodePage::ToUtf16(s, CodePage::AnsiCodePage());
    return QString::fromStdU16String(u);
}

std::string Narrow(const QString& s) { return CodePage::FromUtf16(s.toStdU16String(), CodePage::AnsiCodePage()); }

// Narrow fields travel as wide strings, converted through the ANSI code page.
void NStr(CArchive& ar, std::string& s) {
    if (ar.IsStoring())
        ar.WriteString(Wide(s));
    else
        s = Narrow(ar.ReadQString());
}

// On storing, the current version is written and returned, so each "v >= n" test in the callers
// holds and the full newest layout goes out. On loading, the stored byte is returned and the same
// tests skip what that version lacks. With current 3 and oldest 1, a stored 2 is accepted, while 0
// or 4 throws before any field is touched. A new field therefore needs a higher current version
// and its own test.
uint8_t Version(CArchive& ar, uint8_t current, uint8_t oldest) {
    if (ar.IsStoring()) {
        ar << current;
        return current;
    }
    uint8_t v = ar.ReadValue<uint8_t>();
    if (v < oldest || v > current) throw CArchiveException(CArchiveException::badSchema, "unknown record version");
    return v;
}

// Zero is a valid count and gives an empty list; -1 throws here, before the caller's loop starts.
int32_t ReadCount(CArchive& ar) {
    int32_t n = ar.ReadValue<int32_t>();
    if (n < 0) throw CArchiveException(CArchiveException::badIndex, "negative count");
    return n;
}

// The four bytes of the float travel unchanged as an integer, so the value comes back exactly,
// without rounding through text: 1.0f travels as 0x3F800000. Copying with memcpy avoids reading a
// float through an integer pointer, which the language does not allow.
void FloatBits(CArchive& ar, float& f) {
    if (ar.IsStoring()) {
        int32_t bits;
        std::memcpy(&bits, &f, 4);
        ar << bits;
    } else {
        int32_t bits = ar.ReadValue<int32_t>();
        std::memcpy(&f, &bits, 4);
    }
}

// Profile sections nest by backslash: section "A" and name "Direct" give "A\Direct".
QString Sub(const QString& section, const char* name) { return section + QLatin1Char('\\') + QLatin1String(name); }

// Profile helpers: one routine per value serves both directions.
struct ProfileIo {
    // Held by reference, so a ProfileIo must not outlive the profile it was made for; the section
    // name is its own copy.
    CProfile& p;
    QString section;
    bool store;

    // The default matters on loading alone. Storing writes the value even when it equals the
    // default, so a later change of the default does not alter profiles already written.
    void Int(const char* key, int32_t& v, int32_t def) {
        if (store)
            p.WriteInt(section, QLatin1String(key), v);
        else
            v = p.GetInt(section, QLatin1String(key), def);
    }
    // No default can be passed here: loading overwrites the field with whatever GetString returns,
    // so an initial value such as that of the mail Subject is not a fallback.
    void Str(const char* key, QString& v) {
        if (store)
            p.WriteString(section, QLatin1String(key), v);
        else
            v = p.GetString(section, QLatin1String(key));
    }
    void NStr(const char* key, std::string& v) {
        if (store)
            p.WriteString(section, QLatin1String(key), Wide(v));
        else
            v = Narrow(p.GetString(section, QLatin1String(key)));
    }
};

// A missing count reads as 0, -5 becomes 0 and 100000 becomes 65536. Callers may thus convert the
// result to an unsigned size without checking its sign.
int ReadProfileCount(CProfile& p, const QString& section, const char* key) {
    return std::clamp(p.GetInt(section, QLatin1String(key), 0), 0, kMaxProfileItems);
}

// Passwords are written into the profile as they stand, so the profile file is
// kept readable by its owner alone, and the per-user settings folder too.
void ProtectProfile(CProfile& profile) {
    // Sync comes before the file is looked for, because permissions can be set only on a file that
    // already exists.
    profile.Sync();
    const QString path = profile.FilePath();
    if (path.isEmpty() || !QFile::exists(path)) return;
    // This replaces the whole permission set rather than adding to it, so on systems with group
    // and other permissions those are dropped.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString userConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString folder = QFileInfo(path).absolutePath();
    // The added slash limits the match to folders below the settings folder. With
    // "/home/u/.config", the folder "/home/u/.config/app" is restricted, but "/home/u/.config"
    // itself, shared with other programs, and "/home/u/.config-old" are left alone. The folder
    // also needs ExeOwner, since without it a Unix owner could not open the files inside.
    if (!userConfig.isEmpty() && folder.startsWith(QDir(userConfig).absolutePath() + QLatin1Char('/')))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void SerializeAccessPoint(CArchive& ar, S_WEB_ACCESSPOINT& ap) {
    const uint8_t v = Version(ar, 2, 1);
    // The field added by version 2 sits directly after the version byte, ahead of the older ones.
    // The other versioned records mostly follow this pattern, so the order of these lines is the
    // stored layout and must not be rearranged.
    if (v >= 2) Int(ar, ap.Default);
    FloatBits(ar, ap.Version);
    Str(ar, ap.Server);
    Int(ar, ap.State);
}

void SerializeRaceBaseProfile(ProfileIo& io, S_CHAT_RACE_BASE& r) {
    io.NStr("Signature", r.Signature);
    io.NStr("Race", r.Race);
    io.NStr("Password", r.Password);
    // ProfileIo has no routine for bool, so the flag passes through an integer. On loading, any
    // value other than 0 counts as true; on storing, the last line just restores the same flag.
    int32_t custom = r.Custom ? 1 : 0;
    io.Int("Custom", custom, 0);
    r.Custom = custom != 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Archive forms

void S_PROXY_SETTINGS::SerializeProxy(CArchive& ar) {
    // The proxy block has no version byte of its own. Its layout is fixed by the records that
    // embed it, so a field added here would shift everything after it in both the direct and the
    // web form.
    Int(ar, ProxyMode);
    Str(ar, ProxyServer);
    Int(ar, ProxyPort);
    Str(ar, ProxyUser);
    Str(ar, ProxyPassword);
}

void S_TRANSPORT_OFFLINE::Serialize(CArchive& ar) {
    const uint8_t v = Version(ar, 2, 1);
    if (v >= 2) Int(ar, ShowQuestionDialog);
    Str(ar, Input);
    Str(ar, Output);
    Int(ar, Tracking);
}

void S_TRANSPORT_DIRECT::Serialize(CArchive& ar) {
    const uint8_t v = Version(ar, 3, 1);
    // A version 1 record holds Server and Port alone, version 2 puts the proxy block before them,
    // and version 3 puts Timeout before that. Reading version 2 therefore leaves Timeout at the
    // value it had.
    if (v >= 3) Int(ar, Timeout);
    if (v >= 2) SerializeProxy(ar);
    Str(ar, Server);
    Int(ar, Port);
}

void S_TRANSPORT_STMPPOP3::Serialize(CArchive& ar) {
    const uint8_t v = Version(ar, 2, 1);
    if (v >= 2) {
        Str(ar, SMTPUser);
        Str(ar, SMTPPassword);
        Int(ar, SMTPAuth);
    }
    Str(ar, SMTPServer);
    Int(ar, SMTPPort);
    Str(ar, From);
    Str(ar, To);
    Str(ar, Subject);
    Int(ar, CodePage);
    Str(ar, POP3Server);
    Int(ar, POP3Port);
    Str(ar, User);
    Str(ar, Password);
    Int(ar, DeleteMessages);
}

void S_TRANSPORT_MAPI::Serialize(CArchive& ar) {
    const uint8_t v = Version(ar, 2, 1);
    // A version 1 record is read as its version byte and nothing more, so all five fields keep
    // their values. Storing does not stop here, since Version then returns 2.
    if (v < 2) return;
    Str(ar, Server);
    Str(ar, Subject);
    Str(ar, User);
    Str(ar, Password);
    Int(ar, UseProfile);
}

void S_WEB_ACCESSPOINT::Serialize(CArchive& ar) { SerializeAccessPoint(ar, *this); }

void S_TRANSPORT_WEB::Serialize(CArchive& ar) {
    const uint8_t v = Version(ar, 2, 1);
    if (v >= 2) {
        if (ar.IsStoring()) {
            ar << int32_t(Points.size());
            for (auto& [name, point] : Points) {
                // Str takes a reference it may write to, while a map key is constant, hence the
                // copy.
                QString n = name;
                Str(ar, n);
                point.Serialize(ar);
            }
        } else {
            Points.clear();
            const int32_t n = ReadCount(ar);
            for (int32_t i = 0; i < n; ++i) {
                QString name;
                Str(ar, name);
                // A repeated name is read over the earlier one.
                Points[name].Serialize(ar);
            }
        }
    }
    SerializeProxy(ar);
    Str(ar, Server);
    // This integer is part of the stored layout: written as 0, read and dropped. Without it the
    // next reader would start four bytes early; in the connection record, InetMode would receive
    // this value.
    int32_t unused = 0;
    Int(ar, unused);
}

void S_CHAT_SERVER::Serialize(CArchive& ar) {
    Version(ar, 1, 1);
    NStr(ar, Server);
    NStr(ar, Signature);
    // The port is unsigned in memory but travels as a signed 32-bit integer; converting there and
    // back keeps the same value.
    int32_t port = static_cast<int32_t>(Port);
    Int(ar, port);
    Port = static_cast<uint32_t>(port);
}

void S_CHAT_RACE_BASE::SerializeBase(CArchive& ar) {
    // Like the proxy block, this one has no version byte, so its order is tied to the version of
    // each form that contains it.
    NStr(ar, Signature);
    NStr(ar, Race);
    NStr(ar, Password);
    if (ar.IsStoring())
        ar.WriteBool(Custom);
    else
        Custom = ar.ReadBool();
}

void S_CHAT_ACCOUNT::Serialize(CArchive& ar) {
    const uint8_t v = Version(ar, 3, 1);
    // Storing uses version 3 and so returns inside this branch. The lines after it run on loading
    // alone, which is why they can call ReadBool without testing the direction.
    if (v == 3) {
        NStr(ar, Game);
        SerializeBase(ar);
        return;
    }
    // Version 2 has Signature ahead of Game, unlike version 3, where it follows. Version 1 has no
    // signature, so the field stays as it was, empty for a newly made account.
    if (v == 2) NStr(ar, Signature);
    NStr(ar, Game);
    NStr(ar, Race);
    NStr(ar, Password);
    Custom = ar.ReadBool();
}

void S_TRANSPORT_CHAT::Serialize(CArchive& ar) {
    const uint8_t v = Version(ar, 5, 1);
    if (ar.IsStoring()) {
        ar << int32_t(0);  // the older superusers section, always empty now
        ar << int32_t(Accounts.size());
        for (auto& [server, list] : Accounts) {
            ar.WriteString(Wide(server));
            ar << int32_t(list.size());
            for (S_CHAT_ACCOUNT& a : list) a.Serialize(ar);
        }
    } else {
        if (v >= 4) {
            // Read and discard the superusers an older version kept here.
            const int32_t lists = ReadCount(ar);
            // The entries have to be read one by one because their texts vary in length; only then
            // does the archive stand at the accounts. The 0 written when storing makes this loop
            // end at once.
            for (int32_t i = 0; i < lists; ++i) {
                ar.ReadQString();
                const int32_t n = ReadCount(ar);
                for (int32_t j = 0; j < n; ++j) {
                    S_CHAT_RACE_BASE skipped;
                    skipped.SerializeBase(ar);
                }
            }
        }
        if (v >= 3) {
            Accounts.clear();
            const int32_t lists = ReadCount(ar);
            for (int32_t i = 0; i < lists; ++i) {
                const std::string server = Narrow(ar.ReadQString());
                std::list<S_CHAT_ACCOUNT> list;
                const int32_t n = ReadCount(ar);
                for (int32_t j = 0; j < n; ++j) {
                    S_CHAT_ACCOUNT a;
                    a.Serialize(ar);
                    list.push_back(std::move(a));
                }
                // Each server comes with its complete list here, so a repeated server name
                // replaces the earlier list.
                Accounts[server] = std::move(list);
            }
        } else if (v == 2) {
            // Version 2 is a flat list with the server name before each account, so accounts are
            // appended: entries for A, B, A give two accounts under A and one under B. A version 1
            // record has no accounts, and the map is left untouched.
            Accounts.clear();
            const int32_t n = ReadCount(ar);
            for (int32_t i = 0; i < n; ++i) {
                const std::string server = Narrow(ar.ReadQString());
                S_CHAT_ACCOUNT a;
                a.Serialize(ar);
                Accounts[server].push_back(std::move(a));
            }
        }
    }
    Int(ar, EnableChatSystem);
    Int(ar, UseChatHistoryLimit);
    Int(ar, HistoryLimit);
    if (ar.IsStoring()) {
        ar << int32_t(Servers.size());
        for (S_CHAT_SERVER& s : Servers) s.Serialize(ar);
    } else {
        Servers.clear();
        const int32_t n = ReadCount(ar);
        for (int32_t i = 0; i < n; ++i) {
            S_CHAT_SERVER s;
            s.Serialize(ar);
            Servers.push_back(std::move(s));
        }
        // The vector must be in ascending order, whatever order the archive had. Sorting compares
        // Server, then Signature, and keeps duplicates.
        std::sort(Servers.begin(), Servers.end());
    }
}

void S_CHAT_SUPERUSERS::Serialize(CArchive& ar) {
    Version(ar, 1, 1);
    if (ar.IsStoring()) {
        ar << int32_t(Users.size());
        for (auto& [server, list] : Users) {
            ar.WriteString(Wide(server));
            ar << int32_t(list.size());
            for (S_CHAT_RACE_BASE& r : list) r.SerializeBase(ar);
        }
        return;
    }
    // The old users are dropped before the first count is read, so a load that throws midway
    // leaves only the servers completed so far.
    Users.clear();
    const int32_t lists = ReadCount(ar);
    for (int32_t i = 0; i < lists; ++i) {
        const std::string server = Narrow(ar.ReadQString());
        std::list<S_CHAT_RACE_BASE> list;
        const int32_t n = ReadCount(ar);
        for (int32_t j = 0; j < n; ++j) {
            S_CHAT_RACE_BASE r;
            r.SerializeBase(ar);
            list.push_back(std::move(r));
        }
        Users[server] = std::move(list);
    }
}

void S_TRANSPORT_CONNECTION_MODE::Serialize(CArchive& ar) {
    const uint8_t v = Version(ar, 3, 1);
    // Later versions put their blocks in front: version 3 begins with Chat, then WEB, while
    // version 1 begins at InetMode. Each nested record carries its own version byte and can grow
    // without a new version here. Fields are overwritten as they are read, so an exception in a
    // later block leaves the earlier ones already changed; load into a spare record if the old
    // settings must survive.
    if (v >= 3) Chat.Serialize(ar);
    if (v >= 2) WEB.Serialize(ar);
    Int(ar, InetMode);
    Int(ar, TransferMode);
    Offline.Serialize(ar);
    Direct.Serialize(ar);
    SMTPPOP3.Serialize(ar);
    MAPI.Serialize(ar);
}

// ---------------------------------------------------------------------------
// Profile forms

void S_PROXY_SETTINGS::SerializeProxy(CProfile& profile, const QString& section, bool store) {
    // These keys go straight into the owner's section, and their "Proxy" prefix keeps them apart
    // from the owner's own Server and Port.
    ProfileIo io{profile, section, store};
    io.Int("ProxyMode", ProxyMode, 0);
    io.Str("ProxyServer", ProxyServer);
    // 1080 when missing, for the web section too.
    io.Int("ProxyPort", ProxyPort, 1080);
    io.Str("ProxyUser", ProxyUser);
    io.Str("ProxyPassword", ProxyPassword);
}

void S_TRANSPORT_WEB::Serialize(CProfile& profile, const QString& section, bool store) {
    ProfileIo io{profile, section, store};
    io.Str("Server", Server);
    SerializeProxy(profile, section, store);
    if (store) {
        // The count decides how many numbered sections are read back. After a list shrinks from
        // three points to two, Srv.0 and Srv.1 are read and a remaining Srv.2 is ignored.
        profile.WriteInt(section, QStringLiteral("ItemsCount"), int(Points.size()));
        int i = 0;
        for (const auto& [name, point] : Points) {
            const QString sub = QStringLiteral("%1\\Srv.%2").arg(section).arg(i++);
            profile.WriteString(sub, QStringLiteral("Name"), name);
            profile.WriteString(sub, QStringLiteral("Server"), point.Server);
            // Three values share one text: version 1.5, state 1 and default 0 are written as
            // "1.500000 1 0", so the version keeps six decimals here, unlike the exact bits of the
            // archive form.
            profile.WriteString(sub, QStringLiteral("ServerState"),
                                QString::asprintf("%f %d %d", double(point.Version), point.State, point.Default));
        }
        ProtectProfile(profile);
        return;
    }
    Points.clear();
    const int n = ReadProfileCount(profile, section, "ItemsCount");
    for (int i = 0; i < n; ++i) {
        const QString sub = QStringLiteral("%1\\Srv.%2").arg(section).arg(i);
        // A repeated name reuses the entry made earlier, so values missing from the later text
        // keep what the earlier one set.
        S_WEB_ACCESSPOINT& point = Points[profile.GetString(sub, QStringLiteral("Name"))];
        point.Server = profile.GetString(sub, QStringLiteral("Server"));
        // "%f %d %d": fields that are missing keep their defaults.
        const QStringList parts =
            profile.GetString(sub, QStringLiteral("ServerState")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The first part that fails to parse ends the reading, because ok guards each later step.
        // From "1.5 x 1" the version becomes 1.5, while State and Default stay at 3 and 0 in a new
        // entry.
        bool ok = parts.size() > 0;
        if (ok) {
            const float f = parts[0].toFloat(&ok);
            if (ok) point.Version = f;
        }
        if (ok && parts.size() > 1) {
            const int s = parts[1].toInt(&ok);
            if (ok) point.State = s;
        }
        if (ok && parts.size() > 2) {
            const int d = parts[2].toInt(&ok);
            if (ok) point.Default = d;
        }
    }
}

void S_TRANSPORT_CHAT::Serialize(CProfile& profile, const QString& section, bool store) {
    ProfileIo io{profile, section, store};
    io.Int("EnableChatSystem", EnableChatSystem, 0);
    io.Int("UseChatHistoryLimit", UseChatHistoryLimit, 0);
    io.Int("HistoryLimit", HistoryLimit, 120);
    if (store) {
        profile.WriteInt(section, QStringLiteral("Count"), int(Servers.size()));
        for (size_t i = 0; i < Servers.size(); ++i) {
            // Servers use plain numbers as section names and accounts use "r_" and a number, so
            // the two lists can share one parent section.
            ProfileIo s{profile, QStringLiteral("%1\\%2").arg(section).arg(i), true};
            s.NStr("Server", Servers[i].Server);
            s.NStr("Signature", Servers[i].Signature);
            int32_t port = int32_t(Servers[i].Port);
            s.Int("Port", port, 3668);
        }
        int count = 0;
        for (auto& [server, list] : Accounts) {
            for (S_CHAT_ACCOUNT& a : list) {
                // The map is flattened with one running number across all servers, and each entry
                // repeats its server name. Two accounts under A and one under B become r_0, r_1
                // and r_2, with Count2 = 3.
                ProfileIo r{profile, QStringLiteral("%1\\r_%2").arg(section).arg(count++), true};
                profile.WriteString(r.section, QString(), Wide(server));
                r.NStr("Game", a.Game);
                SerializeRaceBaseProfile(r, a);
            }
        }
        profile.WriteInt(section, QStringLiteral("Count2"), count);
        ProtectProfile(profile);
        return;
    }
    const int n = ReadProfileCount(profile, section, "Count");
    // Starting from fresh records also clears the resolver's Unresolved mark, which has no key in
    // the profile.
    Servers.assign(size_t(n), S_CHAT_SERVER{});
    for (int i = 0; i < n; ++i) {
        ProfileIo s{profile, QStringLiteral("%1\\%2").arg(section).arg(i), false};
        s.NStr("Server", Servers[i].Server);
        s.NStr("Signature", Servers[i].Signature);
        int32_t port = 3668;
        s.Int("Port", port, 3668);
        Servers[i].Port = uint32_t(port);
    }
    Accounts.clear();
    const int accounts = ReadProfileCount(profile, section, "Count2");
    for (int i = 0; i < accounts; ++i) {
        ProfileIo r{profile, QStringLiteral("%1\\r_%2").arg(section).arg(i), false};
        const QString server = profile.GetString(r.section, QString());
        // An entry without a server name has no group to belong to, so it is skipped; the loop
        // goes on with the next number.
        if (server.isEmpty()) continue;
        S_CHAT_ACCOUNT a;
        r.NStr("Game", a.Game);
        SerializeRaceBaseProfile(r, a);
        // Entries are regrouped by server, and appending keeps the stored order within each list.
        Accounts[Narrow(server)].push_back(std::move(a));
    }
}

void S_CHAT_SUPERUSERS::Serialize(CProfile& profile, const QString& section, bool store) {
    if (store) {
        int count = 0;
        for (auto& [server, list] : Users) {
            for (S_CHAT_RACE_BASE& u : list) {
                ProfileIo r{profile, QStringLiteral("%1\\s_%2").arg(section).arg(count++), true};
                profile.WriteString(r.section, QString(), Wide(server));
                SerializeRaceBaseProfile(r, u);
            }
        }
        // The chat settings also use a key named "Count", for their servers, so this record needs
        // a section of its own. The number is known only after both loops, hence it is written
        // last.
        profile.WriteInt(section, QStringLiteral("Count"), count);
        ProtectProfile(profile);
        return;
    }
    Users.clear();
    const int n = ReadProfileCount(profile, section, "Count");
    for (int i = 0; i < n; ++i) {
        ProfileIo r{profile, QStringLiteral("%1\\s_%2").arg(section).arg(i), false};
        const QString server = profile.GetString(r.section, QString());
        if (server.isEmpty()) continue;
        S_CHAT_RACE_BASE u;
        SerializeRaceBaseProfile(r, u);
        Users[Narrow(server)].push_back(std::move(u));
    }
}

// The profile form has no version: values are found by key, so their order is free and a missing
// number takes the default given beside it. Those numbers repeat the initial values in the record
// declarations, and a change to one should be made in both places. Here too Races is neither
// written nor cleared.
void S_TRANSPORT_CONNECTION_MODE::Serialize(CProfile& profile, const QString& section, bool store) {
    ProfileIo top{profile, section, store};
    top.Int("InetMode", InetMode, 0);
    top.Int("TransferMode", TransferMode, 0);

    ProfileIo off{profile, Sub(section, "Offline"), store};
    off.Str("Input", Offline.Input);
    off.Str("Output", Offline.Output);
    off.Int("Tracking", Offline.Tracking, 1);
    off.Int("ShowQuestionDialog", Offline.ShowQuestionDialog, 1);

    ProfileIo dir{profile, Sub(section, "Direct"), store};
    dir.Str("Server", Direct.Server);
    dir.Int("Port", Direct.Port, 3666);
    dir.Int("Timeout", Direct.Timeout, 3);
    // Passing the section of the direct block puts the proxy keys beside its Server and Port.
    Direct.SerializeProxy(profile, dir.section, store);

    ProfileIo mail{profile, Sub(section, "SMTPPOP3"), store};
    mail.Str("SMTPServer", SMTPPOP3.SMTPServer);
    mail.Int("SMTPPort", SMTPPOP3.SMTPPort, 25);
    mail.Str("From", SMTPPOP3.From);
    mail.Str("To", SMTPPOP3.To);
    mail.Str("Subject", SMTPPOP3.Subject);
    mail.Int("CodePage", SMTPPOP3.CodePage, 0);
    mail.Str("POP3Server", SMTPPOP3.POP3Server);
    mail.Int("POP3Port", SMTPPOP3.POP3Port, 110);
    mail.Str("User", SMTPPOP3.User);
    mail.Str("Password", SMTPPOP3.Password);
    mail.Int("DeleteMessages", SMTPPOP3.DeleteMessages, 0);
    mail.Str("SMTPUser", SMTPPOP3.SMTPUser);
    mail.Str("SMTPPassword", SMTPPOP3.SMTPPassword);
    mail.Int("SMTPAuth", SMTPPOP3.SMTPAuth, 0);

    ProfileIo mapi{profile, Sub(section, "MAPI"), store};
    mapi.Str("Server", MAPI.Server);
    mapi.Str("Subject", MAPI.Subject);
    mapi.Str("User", MAPI.User);
    mapi.Str("Password", MAPI.Password);
    mapi.Int("UseProfile", MAPI.UseProfile, 0);

    WEB.Serialize(profile, Sub(section, "WEB"), store);
    Chat.Serialize(profile, Sub(section, "Chat"), store);
    // The mail, MAPI and proxy blocks written above hold passwords as well, so the file is
    // protected here without relying on WEB or Chat, which do it for when they are stored alone.
    if (store) ProtectProfile(profile);
}
