/*
 * Turns a received message file into a record of sender, addressee and turn. The extension of the
 * id picks the kind; the arguments, the id and the first lines of the file then supply the rest,
 * as that kind requires. A line that does not match its pattern is no error: the kind and the
 * fields set so far are kept. An id too short to hold a turn, where one is needed, makes the kind
 * Unknown.
 */
#include "transport/core/TransportMessage.h"

#include <QFile>

#include "platform/CodePage.h"
#include "transport/core/TextScan.h"

namespace {

// The first lines of a message file, decoded from the ANSI code page.
QStringList FirstLines(const QString& path, int count) {
    QStringList lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return lines;
    while (lines.size() < count && !f.atEnd()) {
        // At most 64 KB is taken at once, so the remainder of a longer line counts as the next
        // line.
        QByteArray line = f.readLine(64 * 1024);
        while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
        lines.append(QString::fromStdU16String(CodePage::ToUtf16(line.toStdString(), CodePage::AnsiCodePage())));
    }
    return lines;
}

// Names are sender, three-digit turn, three more characters and the
// extension: the turn starts 10 characters before the end.
bool TurnFromName(const QString& name, int32_t& turn) {
    if (name.size() < 10) return false;
    // "Zed012abc.wal" has 13 characters, so this takes "012" from index 3 and the turn is 12. A
    // name under 10 characters leaves turn untouched.
    const QString digits = name.mid(name.size() - 10, 3);
    // Leading digits as a number, 0 when there are none.
    int value = 0;
    for (QChar c : digits) {
        // isDigit also accepts digits of other scripts, for which subtracting '0' would give a
        // wrong value.
        if (!c.isDigit() || c.unicode() > 127) break;
        value = value * 10 + (c.unicode() - '0');
    }
    turn = value;
    return true;
}

QString Stripped(const QString& s) { return s.size() >= 2 ? s.mid(1, s.size() - 2) : QString(); }

}  // namespace

S_TRANSPORT_MESSAGE::S_TRANSPORT_MESSAGE(const QString& game, const QString& race, const QString& path,
                                         const QString& id)
    : File(path), Id(id) {
    const QString ext = id.right(4).toLower();
    if (ext == QLatin1String(".inv"))
        Kind = Invite;
    else if (ext == QLatin1String(".prv"))
        Kind = Mail;
    else if (ext == QLatin1String(".wal"))
        Kind = Wall;
    else if (ext == QLatin1String(".hyp"))
        Kind = Hypercast;
    else if (ext == QLatin1String(".irp"))
        Kind = Translation;
    else
        return;
    QStringList items;
    switch (Kind) {
        case Mail:
            To.Game = game;
            // Mail with this prefix is addressed from the arguments and the name alone, without
            // opening the file.
            if (id.startsWith(QLatin1String("GM_"), Qt::CaseInsensitive)) {
                if (!TurnFromName(id, Turn)) {
                    Kind = Unknown;
                    return;
                }
                Kind = GmMail;
                To.Race = race;
                From.Game = game;
                From.Race = QStringLiteral("GM");
            } else {
                const QStringList lines = FirstLines(path, 2);
                // The header is the second line. Its game replaces the one set above; without a
                // match To.Game stays the receiving game, Turn stays -1 and the sender stays
                // empty.
                if (lines.size() == 2 &&
                    ScanAll(lines[1], "%255s turn %d Private message for %255s from %255s %255s", items)) {
                    To.Game = items[0];
                    Turn = items[1].toInt();
                    To.Race = items[2];
                    From.Race = items[3];
                    // Drops the first and last character of the word: "(Alpha)" gives "Alpha".
                    if (items[4].size() >= 2) From.Game = Stripped(items[4]);
                }
            }
            break;
        case Wall:
            To.Game = game;
            // Must come before the general name rule, which "GM_012345.wal" would also pass, with
            // "GM_" as the race. Here the turn is 12 and the second number is not used.
            if (ScanAll(id, "GM_%3d%3d", items)) {
                Kind = GmWall;
                Turn = items[0].toInt();
                From.Game = game;
                From.Race = QStringLiteral("GM");
            } else if (TurnFromName(id, Turn)) {
                From.Game = game;
                From.Race = id.left(id.size() - 10);
            } else {
                // Too short to hold a sender and a turn.
                Kind = Unknown;
            }
            break;
        case Hypercast: {
            To.Game = game;
            To.Race = race;
            if (!TurnFromName(id, Turn)) {
                Kind = Unknown;
                return;
            }
            const QStringList lines = FirstLines(path, 1);
            if (!lines.isEmpty() &&
                ScanAll(lines[0], "Hypercast have got on planet #%d from planets %255s (#%d) from race %255s", items)) {
                To.Planet = QStringLiteral("#%1").arg(items[0].toInt());
                From.Planet = QStringLiteral("#%1").arg(items[2].toInt());
                From.Game = game;
                // The last character of the scanned word is dropped, so "Zed." gives "Zed".
                From.Race = items[3].left(items[3].size() - 1);
            }
            break;
        }
        case Invite:
            Turn = -1;
            From.Game = game;
            From.Race = QStringLiteral("Server");
            To.Game = game;
            To.Race = race;
            break;
        case Translation: {
            const QStringList lines = FirstLines(path, 1);
            // To is filled from this line alone: without a match To and From stay empty and Turn
            // stays -1.
            if (!lines.isEmpty() &&
                ScanAll(lines[0], "%255s Command translation listing for Vorlax ZANDO %255s Turn %d", items)) {
                From.Game = game;
                From.Race = QStringLiteral("Server");
                To.Game = items[1];
                To.Race = items[0];
                Turn = items[2].toInt();
            }
            break;
        }
        default:
            break;
    }
}
