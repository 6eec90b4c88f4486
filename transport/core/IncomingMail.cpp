/*
 * Turns a stored mail into a typed game message and its parts. The header lines are read first,
 * the subject is decoded and matched against a list of known forms, and only when one fits is the
 * body split into parts. Parts keep their transfer-encoded text, and decoding waits until
 * DecodedContent or DecodeBase64 is called; a text/plain body is the exception, being decoded and
 * converted at once. Header names are stored in lower case with their colon, and the lookups
 * depend on that spelling.
 */
#include "transport/core/IncomingMail.h"

#include <QFile>
#include <QRegularExpression>
#include <array>
#include <functional>

#include "platform/CodePage.h"
#include "transport/core/MailCodePages.h"
#include "transport/core/TextScan.h"

namespace {

// Longest first word, colon included, that can open a header. "content-transfer-encoding:" takes
// 26 characters, so a lower limit could lose headers that are looked up later.
constexpr int kMaxHeaderWord = 32;

// Reads 8-bit header bytes in the system's ANSI code page; a charset named inside an encoded word
// is dealt with later, by DecodeEncodedWords.
QString FromAnsi(QByteArrayView bytes) {
    return QString::fromStdU16String(
        CodePage::ToUtf16(std::string_view(bytes.data(), size_t(bytes.size())), CodePage::AnsiCodePage()));
}

// The next line of bytes from pos, without its line end; pos moves past it.
QByteArrayView NextLine(const QByteArray& bytes, qsizetype& pos) {
    // The result is a view into bytes, so it must not outlive them. For "ab\r\ncd" from 0, the
    // line feed is at 3, pos becomes 4 and the view is "ab". A last line without a line feed moves
    // pos to the end, which stops the callers' loops.
    const qsizetype start = pos;
    qsizetype end = bytes.indexOf('\n', pos);
    if (end < 0) {
        end = bytes.size();
        pos = end;
    } else {
        pos = end + 1;
    }
    qsizetype stop = end;
    // The test against start keeps an empty line from looking at the byte before it.
    if (stop > start && bytes[stop - 1] == '\r') --stop;
    return QByteArrayView(bytes.constData() + start, stop - start);
}

// Each mark is removed on its own, so a value with only an opening or only a closing mark still
// loses it.
QString Unquoted(QString s) {
    s = s.trimmed();
    if (s.startsWith(QLatin1Char('"'))) s.remove(0, 1);
    if (s.endsWith(QLatin1Char('"'))) s.chop(1);
    return s;
}

// A parameter of a header value ("name=", "boundary=", "charset="), the name
// compared without regard to case; quotation marks removed.
QString Parameter(const QString& value, const QString& name) {
    // The name must stand at the start or after a semicolon or blank, so "name" is not found
    // inside "filename=". The quoted form is tried first, which lets name="a b.zip" keep its
    // blank.
    const QRegularExpression re(
        QStringLiteral("(?:^|[;\\s])%1\\s*=\\s*(\"[^\"]*\"|[^;\\s]*)").arg(QRegularExpression::escape(name)),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(value);
    return m.hasMatch() ? Unquoted(m.captured(1)) : QString();
}

// The media type of a header value: up to the first ";" or blank, lower case.
QString MediaType(const QString& value) {
    QString v = value.trimmed();
    const qsizetype end = v.indexOf(QRegularExpression(QStringLiteral("[;\\s]")));
    return (end < 0 ? v : v.left(end)).toLower();
}

// Decodes RFC 2047 encoded words (=?charset?B|Q?text?=) in a header value.
QString DecodeEncodedWords(const QString& value) {
    static const QRegularExpression re(QStringLiteral("=\\?([^?]+)\\?([BbQq])\\?([^?]*)\\?="));
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = re.globalMatch(value);
    bool previousWasEncoded = false;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString between = value.mid(last, m.capturedStart() - last);
        // Blanks between two encoded words are dropped.
        if (!(previousWasEncoded && between.trimmed().isEmpty())) out += between;
        // The charset may carry a language after an asterisk: "utf-8*en" is looked up as "utf-8".
        const int cp = CodePageOfCharset(m.captured(1).section(QLatin1Char('*'), 0, 0));
        const QByteArray text = m.captured(3).toLatin1();
        QByteArray bytes;
        if (m.captured(2).compare(QLatin1String("B"), Qt::CaseInsensitive) == 0) {
            bytes = DecodeBase64Text(text.constData(), size_t(text.size()));
        } else {
            QByteArray q = text;
            // In the Q form an underscore stands for a blank. It is replaced before decoding, so
            // an underscore written as =5F survives.
            q.replace('_', ' ');
            bytes = DecodeQuotedPrintable(q);
        }
        // A charset without a known code page leaves the encoded word in the text just as it was
        // written.
        if (cp)
            out += QString::fromStdU16String(CodePage::ToUtf16(bytes.toStdString(), cp));
        else
            out += m.captured(0);
        last = m.capturedEnd();
        previousWasEncoded = true;
    }
    out += value.mid(last);
    return out;
}

// Reads header lines up to the empty line; returns the position of the body.
qsizetype ReadHeaders(const QByteArray& bytes, std::map<std::string, QString>& headers) {
    qsizetype pos = 0;
    std::string current;
    while (pos < bytes.size()) {
        const QByteArrayView raw = NextLine(bytes, pos);
        // NextLine has already moved pos past the empty line, so pos is the first byte of the
        // body. Stopping here also keeps an empty line away from line[0] below.
        if (raw.isEmpty()) break;
        const QString line = FromAnsi(raw);
        const bool folded = line[0] == QLatin1Char(' ') || line[0] == QLatin1Char('\t');
        QString text = line;
        if (!folded) {
            // "Subject: Hi" gives the word "subject:", which becomes the key with its colon, and
            // the rest, "Hi" once trimmed, becomes the value.
            qsizetype end = 0;
            while (end < line.size() && !line[end].isSpace() && end < kMaxHeaderWord) ++end;
            const QString word = line.left(end).toLower();
            if (word.endsWith(QLatin1Char(':'))) {
                current = word.toStdString();
                text = line.mid(end);
            }
        }
        // Lines before the first header name belong to nothing and are dropped.
        if (current.empty()) continue;
        text = text.trimmed();
        QString& value = headers[current];
        // Folded lines are joined with one blank. A header that occurs twice goes the same way:
        // its second value is added to the first.
        if (!value.isEmpty() && !text.isEmpty()) value += QLatin1Char(' ');
        value += text;
    }
    return pos;
}

// Removes round brackets only when both are there: "(Abc)" gives "Abc", while "Abc" stays as it
// is.
QString Unwrapped(const QString& s) {
    if (s.size() > 1 && s.startsWith(QLatin1Char('(')) && s.endsWith(QLatin1Char(')'))) return s.mid(1, s.size() - 2);
    return s;
}

// Drops the first and last character whatever they are, unlike Unwrapped; a word shorter than two
// characters gives an empty string.
QString Stripped(const QString& s) { return s.size() >= 2 ? s.mid(1, s.size() - 2) : QString(); }

// The scan patterns take any words in the first two places, so the fixed words "[Vorlax Legend]"
// are checked here after the scan.
bool Legend(const QStringList& w) {
    return w.size() >= 2 && w[0].compare(QLatin1String("[Vorlax"), Qt::CaseInsensitive) == 0 &&
           w[1].compare(QLatin1String("Legend]"), Qt::CaseInsensitive) == 0;
}

// StopUnrecognised ends the search at a form whose shape fits but whose words do not, so later
// forms are not tried. The caller treats it like NoMatch.
enum class FormResult { NoMatch, Match, StopUnrecognised };

// How to name the part of a mail that has just one. A null extension means the subject form sets
// no name; otherwise it points to a string literal and needs no freeing.
struct SinglePart {
    const char* extension = nullptr;
    QString name;
};

// Recognises the subject; fills the message and says how single parts are named.
FormResult ClassifySubject(const QString& subject, S_TRANSPORT_MESSAGE& m, SinglePart& single) {
    // The forms are tried from top to bottom and the first accepted one decides. The message is
    // written only after acceptance, so a rejected subject leaves it untouched. The words land in
    // w in pattern order, numbers as text, and a %*s word takes no place.
    QStringList w;
    // A number too large for an int gives turn 0.
    const auto turnOf = [](const QString& s) { return s.toInt(); };
    // Compares the two games when called, so both must be set in the message before the kind is
    // chosen.
    const auto privateKind = [&m] {
        return m.From.Game != m.To.Game ? S_TRANSPORT_MESSAGE::MailFromOtherGame : S_TRANSPORT_MESSAGE::Mail;
    };
    // Reports.
    if (ScanAll(subject, "%255s %255s %255s turn %d report for %255s", w) && Legend(w)) {
        // "[Vorlax Legend] (Abc) turn 12 report for Xyz" puts "(Abc)" in w[2], "12" in w[3] and
        // "Xyz" in w[4], giving game Abc, turn 12 and race Xyz.
        m.To.Game = Unwrapped(w[2]), m.To.Race = w[4], m.Turn = turnOf(w[3]), m.Kind = 0;
        return FormResult::Match;
    }
    if (ScanAll(subject, "%255s %255s %255s turn %d intermediate report for %255s", w) && Legend(w)) {
        m.To.Game = Unwrapped(w[2]), m.To.Race = w[4], m.Turn = turnOf(w[3]), m.Kind = 0;
        return FormResult::Match;
    }
    if (ScanAll(subject, "%255s %255s Turn %d report for %255s", w)) {
        // Stripped needs at least two characters to work on, so a shorter game word ends the
        // search.
        if (w[1].size() <= 1) return FormResult::StopUnrecognised;
        m.To.Game = Stripped(w[1]), m.To.Race = w[3], m.Turn = turnOf(w[2]), m.Kind = 0;
        return FormResult::Match;
    }
    if (ScanAll(subject, "%255s %255s Vorlax ZANDO %255s Turn %d", w)) {
        m.To.Game = w[2], m.To.Race = w[1], m.Turn = turnOf(w[3]), m.Kind = 0;
        return FormResult::Match;
    }
    // Invitations.
    if (ScanAll(subject, "%255s %255s Welcome to new game %255s", w) && Legend(w)) {
        // The game name is the last word and may carry exclamation marks: "Nova!!!" becomes
        // "Nova".
        QString game = w[2];
        while (game.endsWith(QLatin1Char('!'))) game.chop(1);
        m.To.Game = game, m.Kind = S_TRANSPORT_MESSAGE::Invite;
        return FormResult::Match;
    }
    if (ScanAll(subject, "%255s %*s %255s Welcome to new %255s game!!!", w)) {
        // The last character of the race word is cut off, so "Xyz," gives "Xyz".
        m.To.Game = w[2], m.To.Race = w[1].left(w[1].size() - 1), m.From.Game = w[2];
        m.From.Race = QStringLiteral("Ferund Vorlax Server"), m.Kind = S_TRANSPORT_MESSAGE::Invite;
        single = {"inv", m.To.Race};
        return FormResult::Match;
    }
    // Broadcasts.
    const auto wallName = [&m] { return QStringLiteral("%1-%2").arg(m.From.Race).arg(m.Turn); };
    if (ScanAll(subject, "%255s %255s %255s turn %d broadcast message from %255s", w) && Legend(w)) {
        m.To.Game = Unwrapped(w[2]), m.From.Game = m.To.Game, m.From.Race = w[4], m.Turn = turnOf(w[3]);
        m.Kind = S_TRANSPORT_MESSAGE::Wall;
        // wallName reads the message at the time of the call, so sender and turn must be set
        // first. Race Xyz in turn 12 gives "Xyz-12".
        single = {"wal", wallName()};
        return FormResult::Match;
    }
    if (ScanAll(subject, "%255s %255s turn %d %255s Broadcast %255s", w)) {
        m.To.Game = w[1], m.From.Game = w[1], m.From.Race = w[3], m.Turn = turnOf(w[2]);
        m.Kind = S_TRANSPORT_MESSAGE::Wall;
        single = {"wal", wallName()};
        return FormResult::Match;
    }
    if (ScanAll(subject, "%255s %255s Turn %d broadcast message from %255s", w)) {
        m.To.Game = Stripped(w[1]), m.From.Game = m.To.Game, m.From.Race = w[3], m.Turn = turnOf(w[2]);
        // Only the exact spelling "GM" selects the game master's kind.
        m.Kind = w[3] == QLatin1String("GM") ? S_TRANSPORT_MESSAGE::GmWall : S_TRANSPORT_MESSAGE::Wall;
        single = {"wal", wallName()};
        return FormResult::Match;
    }
    // Private messages.
    const auto mailName = [&m] { return QStringLiteral("%1-%2-%3").arg(m.From.Race, m.To.Race).arg(m.Turn); };
    if (ScanAll(subject, "%255s %255s %255s turn %d private message for %255s from %255s %255s", w) && Legend(w)) {
        m.To.Game = Unwrapped(w[2]), m.To.Race = w[4], m.From.Race = w[5], m.From.Game = Unwrapped(w[6]);
        m.Turn = turnOf(w[3]), m.Kind = privateKind();
        // mailName puts the sender first: from Abc to Xyz in turn 12 gives "Abc-Xyz-12". Like
        // wallName, it needs the message filled beforehand.
        single = {"prv", mailName()};
        return FormResult::Match;
    }
    if (ScanAll(subject, "%255s %255s turn %d private message to %255s from %255s %255s", w)) {
        // Here the sender's game comes before the sender's race, the reverse of the other private
        // message forms that name both.
        m.To.Game = w[1], m.To.Race = w[3], m.From.Game = w[4], m.From.Race = w[5], m.Turn = turnOf(w[2]);
        m.Kind = privateKind();
        single = {"prv", mailName()};
        return FormResult::Match;
    }
    if (ScanAll(subject, "%255s %255s Turn %d private message for %255s from %255s %255s", w)) {
        m.To.Game = Stripped(w[1]), m.To.Race = w[3], m.From.Race = w[4], m.From.Game = Stripped(w[5]);
        m.Turn = turnOf(w[2]);
        m.Kind = w[4] == QLatin1String("GM") ? S_TRANSPORT_MESSAGE::GmMail : privateKind();
        single = {"prv", mailName()};
        return FormResult::Match;
    }
    if (ScanAll(subject, "%255s %255s Turn %d private message for %255s from %255s", w)) {
        // This form names no sender's game and is accepted only from "Unknown". The kind is set
        // directly below, as privateKind would have no sender's game to compare.
        if (w[4] != QLatin1String("Unknown")) return FormResult::StopUnrecognised;
        m.To.Game = Stripped(w[1]), m.To.Race = w[3], m.From.Race = w[4], m.Turn = turnOf(w[2]);
        m.Kind = S_TRANSPORT_MESSAGE::Mail;
        single = {"prv", mailName()};
        return FormResult::Match;
    }
    // Hypercasts and translation listings.
    if (ScanAll(subject, "%255s %255s Turn %d hypercast from %255s %*s %255s to %255s %255s", w)) {
        // The word after the sending planet is skipped by %*s, so the sender's race is w[4]. Both
        // sides share the one game named in the subject.
        m.To.Game = Stripped(w[1]), m.From.Game = m.To.Game, m.From.Planet = w[3], m.From.Race = Stripped(w[4]);
        m.To.Planet = w[5], m.To.Race = Stripped(w[6]), m.Turn = turnOf(w[2]);
        m.Kind = S_TRANSPORT_MESSAGE::Hypercast;
        single = {"hyp", mailName()};
        return FormResult::Match;
    }
    if (ScanAll(subject, "%255s %255s Turn %d order translation listing for %255s", w)) {
        m.To.Game = Stripped(w[1]), m.From.Game = m.To.Game, m.From.Race = QStringLiteral("Ferund Vorlax Server");
        m.To.Race = w[3], m.Turn = turnOf(w[2]), m.Kind = S_TRANSPORT_MESSAGE::Translation;
        // Named after game and turn, not after races: game Abc in turn 12 gives "Abc-12".
        single = {"irp", QStringLiteral("%1-%2").arg(m.To.Game).arg(m.Turn)};
        return FormResult::Match;
    }
    return FormResult::NoMatch;
}

// The comparison is case sensitive and expects the lower-case result of MediaType.
bool IsAttachmentType(const QString& type) {
    return type == QLatin1String("application/octet-stream") || type == QLatin1String("application/x-zip") ||
           type == QLatin1String("application/zip") || type == QLatin1String("application/x-zip-compressed");
}

// whenMissing applies only when the header is absent or empty. An encoding that is named but not
// handled here, such as 7bit, counts as Plain.
int EncodingOf(const S_MAIL_PART& part, int whenMissing) {
    const QString cte = part.Header("content-transfer-encoding:").trimmed().toLower();
    if (cte == QLatin1String("base64")) return S_MAIL_PART::Base64;
    if (cte == QLatin1String("quoted-printable")) return S_MAIL_PART::QuotedPrintable;
    if (cte.isEmpty()) return whenMissing;
    return S_MAIL_PART::Plain;
}

}  // namespace

// The name must be given in lower case with its colon, as in "content-type:". A header that is
// absent gives an empty string and is not added to the map.
QString S_MAIL_PART::Header(const char* name) const {
    auto it = Headers.find(name);
    return it == Headers.end() ? QString() : it->second;
}

// Both kinds of slash count as separators, so "C:\mail\turn 5.zip" gives "turn 5.zip". The result
// can be empty, for instance when the name ends in a slash.
QString SafeBaseName(const QString& name) {
    QString base = name;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    base = base.section(QLatin1Char('/'), -1);
    QString out;
    for (QChar c : base)
        if (c.unicode() >= 0x20 && c != QChar(0x7F)) out += c;
    // Control characters and outer blanks go before the test for "." and "..", so a name that
    // turns into one of these only after the clean-up is refused too.
    out = out.trimmed();
    if (out == QLatin1String(".") || out == QLatin1String("..")) return {};
    return out.left(200);
}

QByteArray DecodeBase64Text(const char* data, size_t size, bool* intact) {
    if (intact) *intact = true;
    // Values from 0 to 63 are digits, -1 is a foreign byte, -2 the filler and -3 white space,
    // which the loop skips. The table is built once, on the first call.
    static const std::array<int8_t, 256> table = [] {
        std::array<int8_t, 256> t{};
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) t[uint8_t(alphabet[i])] = int8_t(i);
        t[uint8_t('=')] = -2;
        for (char c : {'\r', '\n', ' ', '\t'}) t[uint8_t(c)] = -3;
        return t;
    }();
    QByteArray out;
    // Upper bound for the output, needed because the loop writes through a bare pointer. Four
    // input characters give at most three bytes: 10 characters reserve 2 * 3 + 3 = 9 and can fill
    // at most 6.
    out.resize(qsizetype(size / 4 * 3 + 3));
    char* o = out.data();
    uint32_t acc = 0;
    int have = 0;
    int pad = 0;
    for (size_t i = 0; i < size; ++i) {
        const int8_t v = table[uint8_t(data[i])];
        if (v >= 0) {
            if (pad) break;  // data after the filler
            acc = (acc << 6) | uint32_t(v);
            if (++have == 4) {
                *o++ = char(acc >> 16);
                *o++ = char(acc >> 8);
                *o++ = char(acc);
                acc = 0;
                have = 0;
            }
        } else if (v == -2) {
            ++pad;
            if (have + pad == 4) {
                // Shifts a short group up to its full 24 bits. "TQ==" collects 19 and 16, so acc
                // is 1232; shifted by 12 its top byte is 77, the letter M, and with two digits
                // only that byte is written.
                acc <<= 6 * pad;
                if (have >= 2) *o++ = char(acc >> 16);
                if (have >= 3) *o++ = char(acc >> 8);
                // Clearing pad as well lets decoding go on after a filled group, so encoded pieces
                // placed one after another are all read.
                acc = 0;
                have = 0;
                pad = 0;
            }
        } else if (v == -1) {
            // A foreign byte ends the decoding; the bytes gained so far are still returned, and
            // only this flag tells the caller.
            if (intact) *intact = false;
            break;
        }
    }
    out.resize(o - out.constData());
    return out;
}

QByteArray DecodeQuotedPrintable(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '=') {
            out += c;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\n') {  // soft line break
            ++i;
            continue;
        }
        if (i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') {
            i += 2;
            continue;
        }
        // "=41" gives 4 * 16 + 1 = 65, the letter A. An equals sign without two hex digits after
        // it falls through and is kept as it stands.
        if (i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
            continue;
        }
        out += c;
    }
    return out;
}

// Raw content is taken from RawData, the other encodings from Body. Only base64 can report damage
// through intact.
QByteArray DecodedContent(const S_MAIL_PART& part, bool* intact) {
    if (intact) *intact = true;
    switch (part.Encoding) {
        case S_MAIL_PART::Raw:
            return part.RawData;
        case S_MAIL_PART::Base64:
            return DecodeBase64Text(part.Body.constData(), size_t(part.Body.size()), intact);
        case S_MAIL_PART::QuotedPrintable:
            return DecodeQuotedPrintable(part.Body);
        default:
            return part.Body;
    }
}

// Works for each encoding, not just base64. Everything is decoded before the first write, so
// damaged content leaves out untouched. Empty content succeeds without a write; when the result is
// false, intact separates damaged content from a failed write.
bool DecodeBase64(const S_MAIL_PART& part, QIODevice& out, bool* intact) {
    bool whole = true;
    const QByteArray content = DecodedContent(part, &whole);
    if (intact) *intact = whole;
    return whole && (content.isEmpty() || out.write(content) == content.size());
}

// Appends to mail.Parts and reads mail.Headers, so the caller must have emptied the first and
// filled the second. A body that is neither multipart nor text/plain yields no parts.
void ParseMimeParts(S_INCOMING_MAIL& mail, const QByteArray& bytes, qsizetype bodyStart) {
    auto it = mail.Headers.find("content-type:");
    const QString contentType = it == mail.Headers.end() ? QString() : it->second;
    const QString media = MediaType(contentType);
    if (media.startsWith(QLatin1String("multipart/"))) {
        QString boundary = Parameter(contentType, QStringLiteral("boundary"));
        if (boundary.isEmpty()) {
            // The game server's older form: the boundary starts at "\"--".
            const qsizetype at = contentType.indexOf(QLatin1String("\"--"));
            if (at >= 0) boundary = Unquoted(contentType.mid(at));
        }
        if (boundary.isEmpty()) return;
        const QByteArray b = boundary.toLatin1();
        // Lines before the first delimiter need a part to go to, since the loop takes
        // Parts.back(). This entry stays in the list, so the first real part has index 1.
        mail.Parts.emplace_back();  // the preamble
        bool inHeaders = false;
        std::string current;
        qsizetype pos = bodyStart;
        while (pos < bytes.size()) {
            const QByteArrayView line = NextLine(bytes, pos);
            // The boundary may sit anywhere in a line that starts with "--", because a boundary of
            // the older form begins with dashes itself. With boundary "abc", the line "--abc--"
            // leaves "--" after it and closes the mail.
            if (line.startsWith("--") && line.indexOf(b) >= 0) {
                const qsizetype after = line.indexOf(b) + b.size();
                if (line.sliced(after).startsWith("--")) break;  // the closing delimiter: the epilogue is not a part
                mail.Parts.emplace_back();
                inHeaders = true;
                current.clear();
                continue;
            }
            S_MAIL_PART& part = mail.Parts.back();
            if (inHeaders) {
                if (line.isEmpty()) {
                    inHeaders = false;
                } else if (line[0] == '\t' || line[0] == ' ') {
                    // Folded lines are joined without a blank here, unlike in ReadHeaders. A name
                    // parameter on its own line is still found, as Parameter accepts it right
                    // after the semicolon.
                    if (!current.empty()) part.Headers[current] += FromAnsi(line).trimmed();
                } else if (const qsizetype colon = line.indexOf(':'); colon >= 0) {
                    current = FromAnsi(line.first(colon + 1)).toLower().toStdString();
                    // A header repeated within a part replaces the earlier value.
                    part.Headers[current] = FromAnsi(line.sliced(colon + 1)).trimmed();
                }
                continue;
            }
            // NextLine removed the line end, so each body line is stored with a plain line feed,
            // whatever the mail used.
            part.Body.append(line.data(), line.size());
            part.Body.append('\n');
        }
    } else if (media == QLatin1String("text/plain")) {
        QString charset = Parameter(contentType, QStringLiteral("charset"));
        // Text without a charset is read as KOI8-R; a charset that is named but unknown gives no
        // part at all.
        if (charset.isEmpty()) charset = QStringLiteral("koi8-r");
        const int cp = CodePageOfCharset(charset);
        if (!cp) return;
        S_MAIL_PART body;
        body.Headers = mail.Headers;
        // Read as text: each CR LF arrives as LF.
        QByteArray text = bytes.mid(bodyStart);
        text.replace("\r\n", "\n");
        body.Body = text;
        // Needs the headers copied above. Without a transfer encoding the text is taken as it is,
        // whereas attachments default to base64.
        body.Encoding = EncodingOf(body, S_MAIL_PART::Plain);
        const QByteArray decoded = DecodedContent(body);
        if (decoded.isEmpty()) return;
        // Text mail reaches the client in the DOS Cyrillic page, as reports do.
        const std::u16string wide =
            CodePage::ToUtf16(std::string_view(decoded.constData(), size_t(decoded.size())), cp);
        const std::string dos = CodePage::FromUtf16(wide, CodePage::Cp866);
        S_MAIL_PART part;
        part.Headers = mail.Headers;
        part.RawData = QByteArray(dos.data(), qsizetype(dos.size()));
        // The bytes are already decoded although the copied headers may still name a transfer
        // encoding. Raw makes DecodedContent hand them out unchanged instead of decoding them
        // twice.
        part.Encoding = S_MAIL_PART::Raw;
        mail.Parts.push_back(std::move(part));
        return;
    } else {
        return;
    }
    for (S_MAIL_PART& part : mail.Parts) {
        const QString type = part.Header("content-type:");
        const QString disposition = part.Header("content-disposition:");
        QString file = Parameter(type, QStringLiteral("name"));
        if (file.isEmpty()) file = Parameter(disposition, QStringLiteral("filename"));
        const bool attachment =
            IsAttachmentType(MediaType(type)) || MediaType(disposition) == QLatin1String("attachment");
        if (!attachment || file.isEmpty()) continue;
        // Decoding comes first: base64 text may contain "/", which SafeBaseName would take for a
        // folder separator, and decoded text may bring in separators of its own.
        file = SafeBaseName(DecodeEncodedWords(file));
        const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
        // A name without a dot, or whose only dot comes first, is passed over and gets neither
        // name nor encoding here. The last dot divides: "report.v2.zip" gives "report.v2" and
        // "zip".
        if (dot <= 0) continue;
        part.Name = file.left(dot);
        part.Extension = file.mid(dot + 1);
        // The server's own attachments carry no transfer encoding and are base64.
        part.Encoding = EncodingOf(part, S_MAIL_PART::Base64);
    }
}

// Clears earlier results so that a mail object can be used again, but leaves Path alone.
// Unrecognised starts at 1 and drops to 0 only when a subject form matches; without a match the
// headers are filled and the parts stay empty.
S_INCOMING_MAIL& ParseIncomingMailBytes(S_INCOMING_MAIL& mail, const QByteArray& bytes) {
    mail.Parts.clear();
    mail.Message = S_TRANSPORT_MESSAGE();
    mail.Unrecognised = 1;
    mail.Headers.clear();
    const qsizetype body = ReadHeaders(bytes, mail.Headers);
    auto it = mail.Headers.find("subject:");
    if (it == mail.Headers.end()) return mail;
    const QString subject = DecodeEncodedWords(it->second);
    SinglePart single;
    const FormResult r = ClassifySubject(subject, mail.Message, single);
    if (r != FormResult::Match) return mail;
    mail.Unrecognised = 0;
    ParseMimeParts(mail, bytes, body);
    // Gives a name to the lone part of a text mail, which has none of its own. The name is built
    // from words of the subject, so it goes through SafeBaseName: "a/b-12" becomes "b-12".
    if (mail.Parts.size() == 1 && single.extension) {
        mail.Parts[0].Extension = QString::fromLatin1(single.extension);
        mail.Parts[0].Name = SafeBaseName(single.name);
    }
    return mail;
}

// Reads the whole file into memory before parsing. A file that cannot be opened gives an
// unrecognised mail without parts, so callers see it the same way as an unknown subject.
S_INCOMING_MAIL& ParseIncomingMail(S_INCOMING_MAIL& mail, const QString& path) {
    mail.Path = path;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        mail.Parts.clear();
        mail.Message = S_TRANSPORT_MESSAGE();
        mail.Unrecognised = 1;
        return mail;
    }
    const QByteArray bytes = f.readAll();
    ParseIncomingMailBytes(mail, bytes);
    mail.Path = path;
    return mail;
}
