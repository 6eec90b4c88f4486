/*
 * Turns the document's records into archive data and back. Each Serialize runs both ways over one
 * field order, so moving a field changes the file format. A versioned form starts with a version
 * byte: storing writes the newest, while loading accepts older ones and skips the fields they
 * lack. A count or version out of range throws in the middle of a load, which leaves the record
 * partly filled, so a record whose load threw must not be used.
 */
#include "client/document/DocumentRecords.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>

#include "client/turndata/ArchiveForms.h"
#include "client/turndata/tools/DropGroupArchive.h"

namespace DOCFORMS {

int32_t ReadCount(CArchive& ar, int32_t maxCount) {
    const int32_t n = ar.ReadValue<int32_t>();
    // Checked before the count drives a loop, so a damaged file ends in an exception and not in a
    // huge or negative run of reads.
    if (n < 0 || n > maxCount) throw CArchiveException(CArchiveException::badSchema, "element count out of range");
    return n;
}

uint8_t ReadVersion(CArchive& ar, uint8_t lowest, uint8_t highest) {
    const uint8_t v = ar.ReadValue<uint8_t>();
    // A version above the highest is refused as well: its extra fields are unknown, and every read
    // after them would be out of step.
    if (v < lowest || v > highest) throw CArchiveException(CArchiveException::badSchema, "unknown form version");
    return v;
}

void Text(CArchive& ar, std::u16string& text) { ar.SerializeString(text); }

void Bool(CArchive& ar, bool& value) {
    if (ar.IsStoring())
        ar.WriteBool(value);
    else
        value = ar.ReadBool();
}

}  // namespace DOCFORMS

using namespace DOCFORMS;

namespace {
void WriteCount32(CArchive& ar, size_t n) { ar.WriteValue<int32_t>(static_cast<int32_t>(n)); }
}  // namespace

// ---- automated player, mail rule, background -------------------------------------------------

// ---- race history, colours, race entries, map items ----------------------------------------

void S_RACECOLORS::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << uint8_t(1);
    else
        ReadVersion(ar, 1, 1);
    // Four colours without a count in the file; another number of colours needs a new version.
    for (int i = 0; i < 4; ++i) ar.Serialize(colors[i]);
}

void S_RACEENTRY::Serialize(CArchive& ar) {
    // The file keeps the hidden flag as the entry's second flag.
    QString race = QString::fromStdU16String(info.race), password = QString::fromStdU16String(info.password);
    bool firstFlag = first != 0, secondFlag = hidden != 0;
    // The helper works on QString and bool, so the entry goes through locals that are copied back
    // only on loading.
    SerializeRaceEntry(ar, race, password, firstFlag, secondFlag);
    // Storing must leave the entry untouched; going on would turn a flag of, say, 2 into 1 in
    // memory.
    if (ar.IsStoring()) return;
    first = firstFlag ? 1 : 0;
    hidden = secondFlag ? 1 : 0;
    info.race = race.toStdU16String();
    info.password = password.toStdU16String();
}

void S_MAPITEM::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << uint8_t(1);
    else
        ReadVersion(ar, 1, 1);
    ar.Serialize(value);
    Text(ar, label);
    ar.Serialize(x1);
    ar.Serialize(y1);
    ar.Serialize(x2);
    ar.Serialize(y2);
    // The kind stands last in the file, after the label and the four coordinates, although it
    // decides how they are read.
    ar.Serialize(kind);
}

// ---- view states ---------------------------------------------------------------------------

void S_MAPRULE::Serialize(CArchive& ar) {
    uint8_t v = 3;
    if (ar.IsStoring())
        ar << v;
    else
        v = ReadVersion(ar, 1, 3);
    // Version 2 lacks the four circle texts, version 1 also the flag's three texts and two numbers.
    if (ar.IsLoading() && v < 3) {
        *this = S_MAPRULE();
        // These two defaults matter only for version 1. A version 2 file holds the texts from
        // index 4 on and both numbers, so the reads below replace them.
        texts[5] = u"Normal";  // the flag's name
        b = 0xFFFFFF;          // the fixed colour
    }
    // The first text the file holds: index 0 in version 3, 4 in version 2 and 7 in version 1. The
    // skipped ones keep the defaults set above.
    for (size_t i = v >= 3 ? 0 : (v == 2 ? 4 : 7); i < std::size(texts); ++i) Text(ar, texts[i]);
    if (v >= 2) {
        ar.Serialize(a);
        ar.Serialize(b);
    }
    Text(ar, text8);
    ar.Serialize(c);
    Text(ar, text9);
    Text(ar, text10);
    if (ar.IsStoring()) {
        WriteCount32(ar, bytes.size());
        if (!bytes.empty()) ar.Write(bytes.data(), bytes.size());
        return;
    }
    // The limit is 1, so a rule must hold at most one byte when it is stored: a count of 2 would
    // be written but refused on loading.
    const int32_t n = ReadCount(ar, 1);  // the flags byte, or none
    bytes.clear();
    uint8_t chunk[4096];
    for (int32_t done = 0; done < n;) {
        const int32_t step = std::min<int32_t>(n - done, sizeof chunk);
        ar.Read(chunk, step);
        bytes.insert(bytes.end(), chunk, chunk + step);
        done += step;
    }
}

void S_VIEWSTATE::Serialize(CArchive& ar) {
    ar.Serialize(kind);
    // The kind picks one of two unrelated layouts, so it comes before the version byte. The check
    // runs on storing too, and a state whose kind was not set throws instead of being saved.
    if (kind != 1 && kind != 2) throw CArchiveException(CArchiveException::badSchema, "unknown view state kind");
    if (kind == 1) {
        uint8_t v = 5;
        if (ar.IsStoring())
            ar << v;
        else
            v = ReadVersion(ar, 1, 5);
        // Each version put its new fields in front of the older ones, so the tests run from the
        // newest down: a version 3 file starts at scale[1], a version 1 file at scale[0]. Skipped
        // fields are not reset here, so load into a fresh state.
        if (v >= 5) ar.Serialize(zoom);
        if (v >= 4) ar.Serialize(option);
        if (v >= 3) ar.Serialize(scale[1]);
        if (v >= 2) {
            Bool(ar, areaFlag);
            Text(ar, ruleText);
            if (ar.IsStoring()) {
                WriteCount32(ar, rules.size());
                for (auto& [name, rule] : rules) {
                    ar.WriteString(name);
                    rule.Serialize(ar);
                }
            } else {
                rules.clear();
                const int32_t n = ReadCount(ar);
                for (int32_t i = 0; i < n; ++i) {
                    std::u16string name = ar.ReadString();
                    S_MAPRULE rule;
                    rule.Serialize(ar);
                    // Of two rules with one name in the file, the later wins.
                    rules[name] = std::move(rule);
                }
            }
        }
        ar.Serialize(scale[0]);
        for (float& f : area) ar.Serialize(f);
        // The number of markers is fixed by the array and not stored, but each marker has its own
        // version byte.
        for (auto& m : markers) {
            if (ar.IsStoring())
                ar << uint8_t(1);
            else
                ReadVersion(ar, 1, 1);
            ar.Serialize(m.a);
            ar.Serialize(m.b);
            ar.Serialize(m.c);
            Bool(ar, m.flag);
        }
        return;
    }
    // kind 2
    uint8_t v = 4;
    if (ar.IsStoring())
        ar << v;
    else
        v = ReadVersion(ar, 1, 4);
    if (v >= 4) {
        ar.Serialize(first);
        Text(ar, text);
        // Goes through a byte so that the flag has one fixed form in the file; on loading, any
        // value but 0 counts as set.
        uint8_t f = flag ? 1 : 0;
        ar.Serialize(f);
        flag = f != 0;
    }
    // Cleared for every version, because both the list with texts and the older list further down
    // add to it.
    if (!ar.IsStoring()) keyed.clear();
    if (v >= 3) {
        if (ar.IsStoring()) {
            WriteCount32(ar, keyed.size());
            for (auto& [key, e] : keyed) {
                ar << key << e.a << e.b;
                ar.WriteString(e.text);
            }
        } else {
            const int32_t n = ReadCount(ar);
            for (int32_t i = 0; i < n; ++i) {
                S_VIEWKEYED e;
                const uint8_t key = ar.ReadValue<uint8_t>();
                ar >> e.a >> e.b;
                e.text = ar.ReadString();
                keyed[key] = e;
            }
        }
    }
    if (v >= 2) {
        ar.Serialize(second);
        int32_t legacy = 0;
        ar.Serialize(legacy);
        // Versions 2 and 3 have no first of their own, so it is derived from the old number: 0
        // gives 1, anything else gives 0. Version 4 has already read first above, and storing
        // writes a 0 here only to keep the field's place.
        if (ar.IsLoading() && v < 4) first = legacy == 0 ? 1 : 0;
    }
    if (ar.IsStoring()) {
        // The keyed entries were written with their texts above. The older list stays in the form
        // as an empty one, because the loader reads its count in every version.
        ar << int32_t(0);
    } else {
        const int32_t n = ReadCount(ar);
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t key = ar.ReadValue<uint8_t>();
            // A key that the list above already filled keeps its text and only has a and b
            // replaced; a new key gets an entry without a text.
            S_VIEWKEYED& e = keyed[key];
            ar >> e.a >> e.b;
        }
    }
    if (ar.IsStoring()) {
        WriteCount32(ar, small.size());
        for (auto& s : small) ar << uint8_t(1) << s.a << s.b << s.value;
    } else {
        small.clear();
        const int32_t n = ReadCount(ar);
        for (int32_t i = 0; i < n; ++i) {
            ReadVersion(ar, 1, 1);
            S_VIEWSMALL s;
            ar >> s.a >> s.b >> s.value;
            small.push_back(s);
        }
    }
}

// ---- battle simulator ------------------------------------------------------------------------

// ---- connection settings ---------------------------------------------------------------------

void S_PROXY_SETTINGS::Serialize(CArchive& ar) {
    // Has no version byte of its own: a new field here would have to be tied to the versions of
    // the web and direct sections that embed it.
    ar.Serialize(mode);
    Text(ar, server);
    ar.Serialize(port);
    Text(ar, user);
    Text(ar, password);
}

void S_TRANSPORT_CONNECTION_MODE::Serialize(CArchive& ar) {
    const bool store = ar.IsStoring();
    // Version 2 added the web section and version 3 the chat section in front of it. The sections
    // from inetMode on are in every version.
    uint8_t v = 3;
    if (store)
        ar << v;
    else
        v = ReadVersion(ar, 1, 3);

    // The four fields that accounts share in the newest layout, used for storing, for loading and
    // for skipping the older section. A change here therefore alters all three.
    auto raceBase = [&](S_CHATACCOUNT& a) {
        Text(ar, a.signature);
        Text(ar, a.race);
        Text(ar, a.password);
        Bool(ar, a.custom);
    };
    if (v >= 3) {  // chat
        uint8_t cv = 5;
        if (store)
            ar << cv;
        else
            cv = ReadVersion(ar, 1, 5);
        if (store) {
            // The count of the older section, which a chat form of version 4 or later must
            // contain; 0 means that nothing follows it.
            ar << int32_t(0);
            WriteCount32(ar, chatAccounts.size());
            for (auto& [server, list] : chatAccounts) {
                ar.WriteString(server);
                WriteCount32(ar, list.size());
                for (auto& a : list) {
                    ar << uint8_t(3);
                    ar.WriteString(a.game);
                    raceBase(a);
                }
            }
        } else {
            chatAccounts.clear();
            if (cv >= 4) {  // an older section, read and dropped
                // The entries must be read in full although nothing is kept, since the archive has
                // no lengths by which to jump over them.
                const int32_t lists = ReadCount(ar);
                for (int32_t i = 0; i < lists; ++i) {
                    (void)ar.ReadString();
                    const int32_t n = ReadCount(ar);
                    for (int32_t k = 0; k < n; ++k) {
                        S_CHATACCOUNT dropped;
                        raceBase(dropped);
                    }
                }
            }
            auto account = [&](S_CHATACCOUNT& a) {
                // Account versions differ in order as well as in content: version 3 puts the game
                // before the signature, version 2 the signature before the game, and version 1 has
                // no signature. Each account carries its own version, whatever the chat form's
                // version is.
                const uint8_t av = ReadVersion(ar, 1, 3);
                if (av == 3) {
                    a.game = ar.ReadString();
                    raceBase(a);
                } else if (av == 2) {
                    a.signature = ar.ReadString();
                    a.game = ar.ReadString();
                    a.race = ar.ReadString();
                    a.password = ar.ReadString();
                    a.custom = ar.ReadBool();
                } else {
                    a.game = ar.ReadString();
                    a.race = ar.ReadString();
                    a.password = ar.ReadString();
                    a.custom = ar.ReadBool();
                }
            };
            if (cv >= 3) {
                const int32_t lists = ReadCount(ar);
                for (int32_t i = 0; i < lists; ++i) {
                    std::u16string server = ar.ReadString();
                    auto& list = chatAccounts[server];
                    // If a server occurs twice in the file, its later list replaces the earlier
                    // one.
                    list.clear();
                    const int32_t n = ReadCount(ar);
                    for (int32_t k = 0; k < n; ++k) {
                        S_CHATACCOUNT a;
                        account(a);
                        list.push_back(a);
                    }
                }
            } else if (cv == 2) {
                // Version 2 is a flat list of server and account pairs, grouped here: (A, x), (B,
                // y), (A, z) become A with x and z, and B with y. Version 1 has no accounts, and
                // the map stays empty.
                const int32_t n = ReadCount(ar);
                for (int32_t i = 0; i < n; ++i) {
                    std::u16string server = ar.ReadString();
                    S_CHATACCOUNT a;
                    account(a);
                    chatAccounts[server].push_back(a);
                }
            }
        }
        ar.Serialize(enableChat);
        ar.Serialize(useHistoryLimit);
        ar.Serialize(historyLimit);
        if (store) {
            WriteCount32(ar, chatServers.size());
            for (auto& s : chatServers) {
                ar << uint8_t(1);
                ar.WriteString(s.server);
                ar.WriteString(s.signature);
                ar << s.port;
            }
        } else {
            chatServers.clear();
            const int32_t n = ReadCount(ar);
            for (int32_t i = 0; i < n; ++i) {
                ReadVersion(ar, 1, 1);
                S_CHATSERVER s;
                s.server = ar.ReadString();
                s.signature = ar.ReadString();
                ar >> s.port;
                chatServers.push_back(s);
            }
        }
    }
    if (v >= 2) {  // web
        uint8_t wv = 2;
        if (store)
            ar << wv;
        else
            wv = ReadVersion(ar, 1, 2);
        // A version 1 web form has no access points; those already in the record are then left in
        // place, since the clearing happens only inside this branch.
        if (wv == 2) {
            if (store) {
                WriteCount32(ar, accessPoints.size());
                for (auto& [name, p] : accessPoints) {
                    ar.WriteString(name);
                    ar << uint8_t(2) << p.isDefault << p.version;
                    ar.WriteString(p.server);
                    ar << p.state;
                }
            } else {
                accessPoints.clear();
                const int32_t n = ReadCount(ar);
                for (int32_t i = 0; i < n; ++i) {
                    S_ACCESSPOINT& p = accessPoints[ar.ReadString()];
                    const uint8_t pv = ReadVersion(ar, 1, 2);
                    // Version 1 of an access point lacks this field, so the entry keeps the value
                    // it had when the look-up returned it.
                    if (pv == 2) ar >> p.isDefault;
                    ar >> p.version;
                    p.server = ar.ReadString();
                    ar >> p.state;
                }
            }
        }
        webProxy.Serialize(ar);
        Text(ar, webServer);
        int32_t unused = 0;
        // A number without a use that still holds its place in the form: written as 0, read and
        // dropped.
        ar.Serialize(unused);
    }
    // A version 1 file comes here straight after its version byte; the chat and web settings then
    // keep what the record held.
    ar.Serialize(inetMode);
    ar.Serialize(transferMode);
    {  // offline
        uint8_t ov = 2;
        if (store)
            ar << ov;
        else
            ov = ReadVersion(ar, 1, 2);
        if (ov == 2) ar.Serialize(showQuestionDialog);
        Text(ar, input);
        Text(ar, output);
        ar.Serialize(tracking);
    }
    {  // direct
        uint8_t dv = 3;
        if (store)
            ar << dv;
        else
            dv = ReadVersion(ar, 1, 3);
        // Version 2 put the proxy in front of the server, and version 3 the timeout in front of
        // the proxy. A version 1 form begins with the server.
        if (dv >= 3) ar.Serialize(timeout);
        if (dv >= 2) directProxy.Serialize(ar);
        Text(ar, directServer);
        ar.Serialize(directPort);
    }
    {  // SMTP and POP3
        uint8_t sv = 2;
        if (store)
            ar << sv;
        else
            sv = ReadVersion(ar, 1, 2);
        // The login for sending came with version 2; user and password further down are separate
        // fields present in both versions.
        if (sv == 2) {
            Text(ar, smtpUser);
            Text(ar, smtpPassword);
            ar.Serialize(smtpAuth);
        }
        Text(ar, smtpServer);
        ar.Serialize(smtpPort);
        Text(ar, from);
        Text(ar, to);
        Text(ar, subject);
        ar.Serialize(codePage);
        Text(ar, pop3Server);
        ar.Serialize(pop3Port);
        Text(ar, user);
        Text(ar, password);
        ar.Serialize(deleteMessages);
    }
    {  // desktop mail
        uint8_t mv = 2;
        if (store)
            ar << mv;
        else
            mv = ReadVersion(ar, 1, 2);
        // In version 1 this section is nothing but its version byte, so the byte must be read even
        // when no field follows.
        if (mv == 2) {
            Text(ar, mapiServer);
            Text(ar, mapiSubject);
            Text(ar, mapiUser);
            Text(ar, mapiPassword);
            ar.Serialize(useProfile);
        }
    }
}
