/*
 * Words the mail commands for entries of one folder's index and passes them to the queue callback
 * in S_MAILGAME. Send loads the index, finds the one entry of each row, reads the message text,
 * lets BuildCommands check and word it, and sets the status after queueing; the index is written
 * once at the end if an entry changed. CommandText goes the same way for a single row but puts a
 * placeholder for the password and queues nothing. BuildCommands changes neither the entry nor the
 * sender, and tells a refusal by an empty list with the reason in why.
 */
#include "client/mail/MailSendCore.h"

#include "client/foundation/ObjectLock.h"
#include "client/mail/MailCompose.h"
#include "client/mail/MailIndex.h"
#include "platform/CriticalSection.h"

using namespace MAIL;

namespace {
// A missing attribute reads as empty text here instead of throwing. IsHeaderWord refuses empty
// text, so such an entry is turned down with a reason.
QString Attr(const pugi::xml_node& n, const char* name) { return QString::fromUtf8(n.attribute(name).value()); }

// Every line ended by CR LF, as the server reads the lines of a command.
QString WithCrLf(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 32);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A CR LF pair counts as one line end and a lone CR or LF as one each: "a\rb\nc\r\n"
        // becomes three lines, without a blank one between them.
        if (c == u'\r') {
            out += QStringLiteral("\r\n");
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        } else if (c == u'\n') {
            out += QStringLiteral("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

// The first line longer than a command line may be, or -1.
int LongLine(const QString& text, qsizetype limit) {
    // Relies on WithCrLf having run, since only CR LF splits lines here. The number returned
    // counts from 1, as the refusal shows it to the player.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].size() > limit) return i + 1;
    return -1;
}

// The first line the server would take for the end of the command, or -1.
int EndLine(const QString& text) {
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (int i = 0; i < lines.size(); ++i) {
        // Trailing blanks and case do not matter, so "#END  " is caught. A line with more text,
        // such as "#end of war", or with a leading blank passes.
        QString line = lines[i];
        while (line.endsWith(u' ') || line.endsWith(u'\t')) line.chop(1);
        if (line.compare(QLatin1String("#end"), Qt::CaseInsensitive) == 0) return i + 1;
    }
    return -1;
}
}  // namespace

CMailSender::CMailSender(S_MAILINDEX& index, S_MAILGAME game, QString folder)
    : m_index(index), m_game(std::move(game)), m_folder(std::move(folder)) {
    // Send compares the folder part of a row, "/" included, with m_folder, so the slash must be
    // there. An empty folder stays empty, which Send and CommandText take as nothing to do.
    if (!m_folder.isEmpty() && !m_folder.endsWith(u'/')) m_folder += u'/';
    if (!m_game.mailRoot.isEmpty() && !m_game.mailRoot.endsWith(u'/')) m_game.mailRoot += u'/';
}

bool CMailSender::IsHeaderWord(const QString& text) {
    // The loop alone would accept an empty text, and a header with an empty word would shift the
    // words after it.
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    return true;
}

QString CMailSender::RelativeFile(const QString& file) const {
    // With the root "/g/mail/" and the folder "/g/mail/Old/5/", the file "a.txt" becomes
    // "Old\5\a.txt". In the root itself, or outside it, the bare name is returned.
    if (m_folder.compare(m_game.mailRoot, Qt::CaseInsensitive) == 0 || !m_folder.startsWith(m_game.mailRoot))
        return file;
    QString sub = m_folder.mid(m_game.mailRoot.size());
    sub.replace(u'/', u'\\');
    return sub + file;
}

// The checks run before a list is returned, so a multicast with one bad recipient yields no
// commands at all, not those worded so far.
QStringList CMailSender::BuildCommands(const pugi::xml_node& entry, const QString& rawText, QString& why,
                                       const QString* passwordStandIn) const {
    const QString type = Attr(entry, "type");
    const QString fromRace = Attr(entry, "from_race"), fromGame = Attr(entry, "from_game");
    const QString password =
        passwordStandIn ? *passwordStandIn : (m_game.password ? m_game.password(fromRace) : QString());
    const QString text = WithCrLf(rawText);
    const auto refuse = [&](const QString& reason) {
        why = reason;
        return QStringList();
    };
    if (type != QLatin1String("private") && type != QLatin1String("wall") && type != QLatin1String("hypercast") &&
        type != QLatin1String("multicast"))
        return refuse(QStringLiteral("a message of this kind is not sent"));
    if (!IsHeaderWord(fromGame)) return refuse(QStringLiteral("the game name \"%1\" is not one word").arg(fromGame));
    const bool anonymous = type == QLatin1String("private") && Attr(entry, "mode") == QLatin1String("anonymously");
    // Only a private message can be anonymous, and even then the password is needed when option
    // 0x2 is set. Otherwise a race without a password can still send anonymously.
    const bool needsPassword = !anonymous || (m_game.options & 0x2);
    if (needsPassword && !IsHeaderWord(password))
        return refuse(QStringLiteral("the race \"%1\" has no password in this game").arg(fromRace));
    if (const int line = EndLine(text); line > 0)
        return refuse(QStringLiteral("its line %1 would end the message early (\"#end\")").arg(line));
    // A line of exactly 998 characters passes and one of 999 is refused.
    if (const int line = LongLine(text, kMaxLineBytes); line > 0)
        return refuse(QStringLiteral("its line %1 is longer than the %2 characters a mail line may have (Format breaks "
                                     "it into shorter lines)")
                          .arg(line)
                          .arg(kMaxLineBytes));

    QStringList headers;
    if (type == QLatin1String("private")) {
        const QString toGame = Attr(entry, "to_game"), toRace = Attr(entry, "to_race");
        if (!IsHeaderWord(toGame) || !IsHeaderWord(toRace))
            return refuse(QStringLiteral("the recipient \"%1\" of \"%2\" is not one word").arg(toRace, toGame));
        // The race is checked only where the list can answer: for the own game, and when races are
        // known. An empty list would otherwise refuse each recipient.
        if (toGame.compare(m_game.game, Qt::CaseInsensitive) == 0 && !m_game.races.isEmpty() &&
            !m_game.races.contains(toRace, Qt::CaseInsensitive))
            return refuse(QStringLiteral("\"%1\" is not a race of the game %2").arg(toRace, toGame));
        // Without option 0x2 an anonymous message uses "#mail" with three words; the missing
        // password is what sets it apart from a signed one.
        if (anonymous && (m_game.options & 0x2))
            headers << QStringLiteral("#anonymously %1 %2 %3 %4").arg(toGame, toRace, fromGame, password);
        else if (anonymous)
            headers << QStringLiteral("#mail %1 %2 %3").arg(toGame, toRace, fromGame);
        else
            headers << QStringLiteral("#mail %1 %2 %3 %4").arg(toGame, toRace, fromGame, password);
    } else if (type == QLatin1String("wall")) {
        headers << QStringLiteral("#wall %1 %2").arg(fromGame, password);
    } else {
        const QString from = Attr(entry, "from_planet_num");
        // A hypercast has one target in the entry itself, a multicast one in each "to" child. Each
        // target gets its own header and so its own complete command.
        std::vector<QString> targets;
        if (type == QLatin1String("hypercast"))
            targets.push_back(Attr(entry, "to_planet_num"));
        else
            for (pugi::xml_node to : SelectRecipientElements(entry)) targets.push_back(Attr(to, "to_planet_num"));
        if (!IsHeaderWord(from) || targets.empty()) return refuse(QStringLiteral("the hypercast names no planets"));
        for (const QString& to : targets) {
            if (!IsHeaderWord(to)) return refuse(QStringLiteral("the hypercast names no planets"));
            // The four values go in through one arg call, so a "%1" inside a name or password is
            // not taken for a place to fill.
            headers << QStringLiteral("#hypercast %1 %2 #%3 #%4").arg(fromGame, password, from, to);
        }
    }
    QStringList commands;
    for (const QString& header : headers) {
        const QString command = header + QStringLiteral("\r\n") + text + QStringLiteral("\r\n#end\r\n");
        // One byte a character in the 8-bit code page the command travels in.
        if (command.size() > kMaxCommandBytes)
            return refuse(
                QStringLiteral("it is longer than the %1 bytes the server takes at once").arg(kMaxCommandBytes));
        commands << command;
    }
    return commands;
}

CMailSender::S_RESULT CMailSender::Send(const QStringList& rows, bool all) {
    S_RESULT result;
    if (m_folder.isEmpty() || !m_game.queue) return result;
    CSingleLock lock(m_index.cs);
    CMailIndex index(m_index);
    if (!index.Load(m_folder + QStringLiteral("index.xml"))) {
        result.refused << QStringLiteral("The mail index of \"%1\" cannot be read.").arg(m_folder);
        return result;
    }
    bool changed = false;
    for (const QString& row : rows) {
        if (row.left(row.lastIndexOf(u'/') + 1) != m_folder) continue;
        const QString file = row.mid(row.lastIndexOf(u'/') + 1);
        const std::vector<pugi::xml_node> found = SelectMessagesByAttribute(index.GetRoot(), "file", file);
        // With two entries for one file it is unclear which describes the message, so neither is
        // used.
        if (found.size() != 1) continue;
        pugi::xml_node entry = found.front();
        // The status changes in the loaded document at once, so a row listed twice is queued only
        // the first time.
        if (Attr(entry, "status").compare(QLatin1String("new"), Qt::CaseInsensitive) != 0) continue;
        if (!IsPlainFileName(file)) continue;
        bool read = false;
        const QString text = CMailComposer::ReadMessageText(row, &read);
        if (!read || text.isEmpty()) {
            result.refused << QStringLiteral("%1: the message is empty.").arg(file);
            continue;
        }
        QString why;
        const QStringList commands = BuildCommands(entry, text, why);
        // An empty list means refused; the entry stays untouched, and the run goes on with the
        // next row.
        if (commands.isEmpty()) {
            result.refused << QStringLiteral("%1: %2.").arg(file, why);
            continue;
        }
        const QString race = Attr(entry, "from_race");
        const QString password = m_game.password ? m_game.password(race) : QString();
        int queued = 0;
        for (const QString& command : commands)
            if (m_game.queue(race, password, command, RelativeFile(file), all ? 1 : 0)) ++queued;
        if (queued == 0) {
            result.refused << QStringLiteral("%1: the transport did not take the message.").arg(file);
            continue;
        }
        SetXMLAttribute(entry, "status", QStringLiteral("to send"));
        changed = true;
        ++result.queued;
    }
    if (changed) index.Save();
    return result;
}

QString CMailSender::CommandText(const QString& row, QString& why) {
    if (m_folder.isEmpty() || row.left(row.lastIndexOf(u'/') + 1) != m_folder) return {};
    const QString file = row.mid(row.lastIndexOf(u'/') + 1);
    CSingleLock lock(m_index.cs);
    CMailIndex index(m_index);
    if (!index.Load(m_folder + QStringLiteral("index.xml"))) return {};
    const std::vector<pugi::xml_node> found = SelectMessagesByAttribute(index.GetRoot(), "file", file);
    // A multicast can need several commands, while the clipboard takes one text. The other kinds
    // give exactly one, so front() is the whole message.
    if (found.size() != 1 || Attr(found.front(), "type") == QLatin1String("multicast")) return {};
    bool read = false;
    const QString text = CMailComposer::ReadMessageText(row, &read);
    if (!read || text.isEmpty()) return {};
    // The placeholder passes IsHeaderWord, so the text can be made even for a race whose password
    // is not known.
    const QString standIn = QLatin1String(kPasswordPlaceholder);
    const QStringList commands = BuildCommands(found.front(), text, why, &standIn);
    return commands.isEmpty() ? QString() : commands.front();
}
