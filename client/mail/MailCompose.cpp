/*
 * Turns a request for a new message into two things that must exist together: an empty file
 * claimed under a free name and an index entry with status "new" that names it. Walls, private
 * messages, replies and hypercasts take the index lock, claim the file with CreateFile and then
 * call AppendEntry; if the entry fails, the file is removed again. They return the joined folder
 * and file name, or an empty string on failure. Text is a separate step: ExpandTemplate fills in
 * fields, and WriteMessageText and ReadMessageText convert to and from code page 866.
 */
#include "client/mail/MailCompose.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>

#include "client/foundation/Log.h"
#include "client/foundation/ObjectLock.h"
#include "client/mail/MailIndex.h"
#include "platform/CodePage.h"
#include "platform/CriticalSection.h"

using namespace MAIL;

namespace {
// The counter is printed with three digits, so 000 to 999 are the values that keep the width of
// the name.
constexpr int kMaxCounter = 1000;
QString Attr(const pugi::xml_node& n, const char* name) { return QString::fromUtf8(n.attribute(name).value()); }
}  // namespace

CMailComposer::CMailComposer(S_MAILINDEX& index, QString folder, QString game, QString ownRace, int turn)
    : m_index(index), m_folder(std::move(folder)), m_game(std::move(game)), m_race(std::move(ownRace)), m_turn(turn) {
    // Paths are made by plain joining, so the slash must be there. An empty folder stays empty: a
    // lone "/" would pass the check in CreateFile and put messages in the file system's root.
    if (!m_folder.isEmpty() && !m_folder.endsWith(u'/')) m_folder += u'/';
}

// "?" and "*" vanish while separators, other reserved characters and control characters become
// "_", so "../a:b" first turns into ".._a_b" and, with its leading dots cut, into "_a_b". The
// result can be empty, for example for "..".
QString CMailComposer::SafeNamePart(const QString& text) {
    QString out;
    for (QChar c : text) {
        if (c == u'?' || c == u'*') continue;
        if (c == u'/' || c == u'\\' || c == u':' || c == u'<' || c == u'>' || c == u'|' || c == u'"' ||
            c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += u'_';
        else
            out += c;
    }
    while (out.startsWith(u'.')) out.remove(0, 1);
    return out;
}

QString CMailComposer::CreateFile(const QString& stem, const QString& extension) {
    if (m_folder.isEmpty()) return {};
    for (int counter = 0; counter < kMaxCounter; ++counter) {
        // For stem "Foo-out-Bar", turn 12 and extension "prv" the first try is
        // "Foo-out-Bar012000.prv", the next "Foo-out-Bar012001.prv". Turns that differ by a
        // multiple of 1000 share the same three digits and so the same run of counters; a negative
        // turn is written as 000. The whole name is cleaned after it is put together, so each part
        // is covered.
        const QString name = SafeNamePart(QStringLiteral("%1%2%3.%4")
                                              .arg(stem)
                                              .arg(m_turn < 0 ? 0 : m_turn % 1000, 3, 10, QLatin1Char('0'))
                                              .arg(counter, 3, 10, QLatin1Char('0'))
                                              .arg(extension));
        if (!IsPlainFileName(name)) return {};
        // Created exclusively: an existing message is never replaced.
        const int fd =
            ::open(QFile::encodeName(m_folder + name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        // Only a taken name is worth another counter. Any other error, such as a missing folder or
        // no write permission, would come back for each of the remaining tries.
        if (errno != EEXIST) break;
    }
    WriteLog(QStringLiteral("! No new message file can be made in \"%1\".").arg(m_folder));
    return {};
}

// Takes no lock itself: the caller must hold m_index.cs, as the shared index is loaded, changed
// and saved here in one go. A false result leaves the message file in place for the caller to
// remove.
bool CMailComposer::AppendEntry(const QString& file, const std::function<void(pugi::xml_node)>& fill,
                                bool createIndex) {
    const QString path = m_folder + QStringLiteral("index.xml");
    CMailIndex index(m_index);
    if (!index.Load(path)) {
        // A folder without an index gets a new one; a damaged index is left for the folder rebuild.
        if (!createIndex || QFile::exists(path)) {
            WriteLog(QStringLiteral("! The mail index \"%1\" cannot be read; no message was made.").arg(path));
            return false;
        }
        // The bare root gives the new entry a parent; this index exists only in memory until Save
        // below.
        m_index.document.load_string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root/>");
        m_index.path = path;
    }
    pugi::xml_node entry = AppendMessageElement(index.GetRoot());
    SetXMLAttribute(entry, "file", file);
    fill(entry);
    return index.Save();
}

QString CMailComposer::NewWall() {
    CSingleLock lock(m_index.cs);
    const QString file = CreateFile(m_race + QStringLiteral("-out-"), QStringLiteral("wal"));
    if (file.isEmpty()) return {};
    const bool added = AppendEntry(
        file,
        [&](pugi::xml_node e) {
            SetXMLAttribute(e, "type", QStringLiteral("wall"));
            SetTurnAttribute(e, m_turn);
            SetXMLAttribute(e, "from_race", m_race);
            SetXMLAttribute(e, "from_game", m_game);
            SetXMLAttribute(e, "status", QStringLiteral("new"));
            SetXMLAttribute(e, "received", FormatReceivedTime());
        },
        true);
    if (!added) {
        // The file was created before its entry, so it has to go when the entry fails. Left
        // behind, it would be an empty message missing from the index, and it would keep its
        // counter value taken.
        QFile::remove(m_folder + file);
        return {};
    }
    return m_folder + file;
}

// The file name carries the recipient's game and race, not the sender's. Anonymity is recorded
// only as the entry's mode; from_race still names the sender.
QString CMailComposer::NewPrivate(const QString& toGame, const QString& toRace, bool anonymous) {
    CSingleLock lock(m_index.cs);
    const QString file = CreateFile(toGame + QStringLiteral("-out-") + toRace, QStringLiteral("prv"));
    if (file.isEmpty()) return {};
    const bool added = AppendEntry(
        file,
        [&](pugi::xml_node e) {
            SetXMLAttribute(e, "type", QStringLiteral("private"));
            SetTurnAttribute(e, int16_t(m_turn));
            SetXMLAttribute(e, "from_race", m_race);
            SetXMLAttribute(e, "from_game", m_game);
            SetXMLAttribute(e, "to_race", toRace);
            SetXMLAttribute(e, "to_game", toGame);
            SetXMLAttribute(e, "status", QStringLiteral("new"));
            SetXMLAttribute(e, "mode", anonymous ? QStringLiteral("anonymously") : QStringLiteral("normal"));
            SetXMLAttribute(e, "received", FormatReceivedTime());
        },
        true);
    if (!added) {
        QFile::remove(m_folder + file);
        return {};
    }
    return m_folder + file;
}

QString CMailComposer::Reply(const QString& row, int type, S_REPLYSOURCE& source) {
    if (type != 2 && type != 3) return {};
    // Splits "/mail/in/a.prv" into "/mail/in/" and "a.prv". Without a slash the index is -1, the
    // folder part comes out empty and the row is refused.
    const qsizetype slash = row.lastIndexOf(u'/');
    const QString answeredFolder = row.left(slash + 1), answeredFile = row.mid(slash + 1);
    if (answeredFolder.isEmpty() || !IsPlainFileName(answeredFile)) return {};
    const QString text = ReadMessageText(row);

    CSingleLock lock(m_index.cs);
    {
        // This loads the answered message's index into the same m_index that AppendEntry later
        // loads for the target folder. The author and game are therefore copied out as strings,
        // and no node is kept past this block.
        CMailIndex index(m_index);
        if (!index.Load(answeredFolder + QStringLiteral("index.xml"))) return {};
        const std::vector<pugi::xml_node> found = SelectMessagesByAttribute(index.GetRoot(), "file", answeredFile);
        // With no entry or several for the same file the author is not certain, so no reply is
        // made.
        if (found.size() != 1) return {};
        const QString kind = Attr(found.front(), "type");
        if (kind != QLatin1String("private") && kind != QLatin1String("wall")) return {};
        source.toRace = Attr(found.front(), "from_race");
        source.toGame = Attr(found.front(), "from_game");
    }
    // A wall reply goes to the author's game; the author's name is only the recipient of a private one.
    const QString file =
        type == 3 ? CreateFile(source.toGame + QStringLiteral("-out-"), QStringLiteral("wal"))
                  : CreateFile(source.toGame + QStringLiteral("-out-") + source.toRace, QStringLiteral("prv"));
    if (file.isEmpty()) return {};
    const bool added = AppendEntry(
        file,
        [&](pugi::xml_node e) {
            if (type == 3) {
                SetXMLAttribute(e, "type", QStringLiteral("wall"));
            } else {
                SetXMLAttribute(e, "type", QStringLiteral("private"));
                SetXMLAttribute(e, "to_race", source.toRace);
                SetXMLAttribute(e, "to_game", source.toGame);
            }
            SetTurnAttribute(e, int16_t(m_turn));
            SetXMLAttribute(e, "from_race", m_race);
            SetXMLAttribute(e, "from_game", m_game);
            SetXMLAttribute(e, "status", QStringLiteral("new"));
            SetXMLAttribute(e, "mode", QStringLiteral("normal"));
            SetXMLAttribute(e, "received", FormatReceivedTime());
        },
        true);
    if (!added) {
        QFile::remove(m_folder + file);
        return {};
    }
    // The text is quoted only once the reply exists. The author and game may already be set in
    // source when a later step fails, so the returned path alone tells whether there is a reply.
    QuoteText(text, source.toRace, source);
    return m_folder + file;
}

QString CMailComposer::NewHypercast(const S_HYPERCASTMAIL& request) {
    if (request.to.empty()) return {};
    CSingleLock lock(m_index.cs);
    const QString file = CreateFile(m_game + QStringLiteral("-out-") + m_race, QStringLiteral("hyp"));
    if (file.isEmpty()) return {};
    // Two parallel lists in the order of the request: planets Alpha 5 and Beta 9 give to_planet
    // "Alpha,Beta" and to_planet_num "5,9", with type "multicast"; a single planet gives
    // "hypercast". The child elements added below repeat each name with its own number, so the
    // pairs can be read without splitting at commas.
    QStringList names, numbers;
    for (const auto& [name, number] : request.to) {
        names << name;
        numbers << QString::number(number);
    }
    const bool added = AppendEntry(
        file,
        [&](pugi::xml_node e) {
            SetXMLAttribute(e, "type",
                            request.to.size() > 1 ? QStringLiteral("multicast") : QStringLiteral("hypercast"));
            SetTurnAttribute(e, int16_t(m_turn));
            SetXMLAttribute(e, "from_race", m_race);
            SetXMLAttribute(e, "from_game", m_game);
            SetXMLAttribute(e, "from_planet", request.fromPlanet);
            SetXMLAttribute(e, "from_planet_num", QString::number(request.fromNumber));
            SetXMLAttribute(e, "to_game", m_game);
            SetXMLAttribute(e, "to_planet", names.join(u','));
            SetXMLAttribute(e, "to_planet_num", numbers.join(u','));
            SetXMLAttribute(e, "status", QStringLiteral("new"));
            SetXMLAttribute(e, "mode", QStringLiteral("normal"));
            SetXMLAttribute(e, "received", FormatReceivedTime());
            for (const auto& [name, number] : request.to) {
                pugi::xml_node to = e.append_child("to");
                SetXMLAttribute(to, "to_planet", name);
                SetXMLAttribute(to, "to_planet_num", QString::number(number));
            }
        },
        true);
    if (!added) {
        QFile::remove(m_folder + file);
        return {};
    }
    return m_folder + file;
}

void CMailComposer::QuoteText(const QString& text, const QString& to, S_REPLYSOURCE& out) {
    // The header lines the servers put above a message.
    static const QRegularExpression wallHeader(QStringLiteral("^\\s*\\S+\\s+has written message on vorlax\\s+\\S"));
    // Fits a line such as "G1 turn 12 Private message for Foo from Bar"; something must follow the
    // recipient for it to count as a header.
    static const QRegularExpression privateHeader(
        QStringLiteral("^\\s*\\S+\\s+turn\\s+[-+]?\\d+\\s+Private message for\\s+\\S+\\s+\\S"));
    // With "Ferund" as the author, a line "hello" becomes "Fer>hello" in iquote and ">hello" in
    // quote.
    const QString prefix = to.left(3);
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
        const QString line = text.mid(pos, end - pos);
        // CR LF counts as one break, and so does a lone CR or LF; each kept line is written back
        // with CR LF. In "a\r\nb" the first line ends at 1 and the next starts at 3. A break at
        // the very end adds no extra empty line.
        if (end < text.size()) end += (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1;
        // Must be moved on before the header test, or its continue would read the same line for
        // ever.
        pos = end;
        if (line.startsWith(QLatin1String(">#mail ")) || wallHeader.match(line).hasMatch() ||
            privateHeader.match(line).hasMatch())
            continue;
        out.source += line + QStringLiteral("\r\n");
        out.quote += u'>' + line + QStringLiteral("\r\n");
        out.iquote += prefix + u'>' + line + QStringLiteral("\r\n");
    }
}

// "Hi %to%, 5%%" calls evaluate with "to" and, if that gives "Foo", returns "Hi Foo, 5%". Values
// are added without being scanned again, so a percent sign inside one stays as it is. Without an
// evaluate function the fields are left out and the other text is kept.
QString CMailComposer::ExpandTemplate(const QString& text, const std::function<QString(const QString&)>& evaluate) {
    QString out;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(u'%', pos);
        if (open < 0) {
            out += text.mid(pos);
            break;
        }
        out += text.mid(pos, open - pos);
        // Tested before the search for a closing sign, since "%%" would otherwise be taken for a
        // field with an empty expression.
        if (open + 1 < text.size() && text[open + 1] == u'%') {
            out += u'%';
            pos = open + 2;
            continue;
        }
        const qsizetype close = text.indexOf(u'%', open + 1);
        if (close < 0) break;
        if (evaluate) out += evaluate(text.mid(open + 1, close - open - 1));
        pos = close + 1;
    }
    return out;
}

MailVariables CMailComposer::BaseVariables(const QString& ownRace, const QString& game) {
    return {{QStringLiteral("from"), ownRace},
            {QStringLiteral("from_game"), game},
            {QStringLiteral("line"), QString(79, u'-')}};
}

bool CMailComposer::WriteMessageText(const QString& path, const QString& text) {
    if (text.isEmpty()) return true;
    bool exact = true;
    const std::string bytes = CodePage::FromUtf16(text.toStdU16String(), CodePage::Cp866, &exact);
    // The mail's code page has no place for some characters: they go out as "?", and the player is told.
    if (!exact)
        WriteLog(
            QStringLiteral("! The message \"%1\" holds characters the mail cannot carry; they are written as \"?\".")
                .arg(path));
    // Opened without text mode, so the converted bytes and their line ends go out unchanged.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        WriteLog(QStringLiteral("! The message \"%1\" cannot be written: %2").arg(path, f.errorString()));
        return false;
    }
    // QFile buffers what it is given, so a full disk may show up only here.
    return f.flush();
}

// An empty file and one that cannot be opened both return an empty string; ok tells them apart.
QString CMailComposer::ReadMessageText(const QString& path, bool* ok) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (ok) *ok = false;
        return {};
    }
    const QByteArray bytes = f.readAll();
    if (ok) *ok = true;
    return QString::fromStdU16String(
        CodePage::ToUtf16(std::string_view(bytes.constData(), size_t(bytes.size())), CodePage::Cp866));
}
