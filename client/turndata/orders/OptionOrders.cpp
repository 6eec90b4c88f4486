/*
 * Turns the text of an order line into a normalized line in S_ORDEROUTCOME, or records there a
 * message and the word at fault, counted from 0 at the command word. Options first tries the forms
 * that exist only under kOptionsListed, then the general form of option and value, and hands ADDR
 * lines to NormalizeAddresses, which tests its words with IsMailAddress and StandsAlone. An
 * outcome can carry both a failure and a normalized line, so neither rules out the other. Nothing
 * is kept from one call to the next.
 */
#include "client/turndata/orders/OptionOrders.h"

#include <vector>

#include "client/foundation/Text.h"
#include "client/foundation/TextScan.h"
#include "client/turndata/orders/OrderScanner.h"

namespace {

// Raises ASCII letters only, by the fixed offset of 32 ('a' 97 becomes 'A' 65); other characters
// pass unchanged, which is enough to compare with the ASCII keywords.
QString Upper(const std::u16string& s) {
    QString r = WStringToCString(s);
    for (QChar& c : r)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
    return r;
}

bool IsAsciiLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}
bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// True when the address stands in the piece as a part of its own, between the
// separators of an address list; the list normaliser joins a checked part and
// a bracketed one without a separator, which must not pass as one address.
bool StandsAlone(const QString& piece, const QString& address) {
    static const QString separators = QStringLiteral(" \t\"(),;<>");
    for (qsizetype p = piece.indexOf(address); p >= 0; p = piece.indexOf(address, p + 1)) {
        qsizetype end = p + address.size();
        if ((p == 0 || separators.contains(piece[p - 1])) && (end == piece.size() || separators.contains(piece[end])))
            return true;
    }
    return false;
}

void NormalizeAddresses(const std::u16string& line, S_ORDEROUTCOME& out) {
    std::vector<std::u16string> pieces = SplitString(line, u' ');
    QStringList kept;
    // Pieces 0 and 1 are the command and the option word; addresses start at 2.
    for (size_t i = 2; i < pieces.size(); ++i) {
        QString piece = WStringToCString(pieces[i]);
        QString list = piece;
        NormalizeMailAddressList(list);
        // Every address the piece yields must be a whole address; a piece with
        // any bad part is dropped whole, so nothing unchecked reaches the server.
        QStringList addresses = list.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool good = !addresses.isEmpty();
        for (const QString& a : addresses) good = good && COptionOrders::IsMailAddress(a) && StandsAlone(piece, a);
        if (good) {
            kept += addresses;
            continue;
        }
        out.message = OM_BAD_ADDRESS;
        out.values = QStringList{piece};
        // Keeps the position of the first bad piece only. Positions too large for the field are
        // capped one below kNoWordAtFault, so they can't be read as "no word".
        if (out.status == kNoWordAtFault) out.status = uint8_t(i < kNoWordAtFault ? i : kNoWordAtFault - 1);
    }
    // Good pieces survive beside bad ones; when none is left, the normalized line is not touched.
    if (!kept.isEmpty()) out.normalized = QStringLiteral("O ADDR ") + kept.join(QLatin1Char(' '));
}

}  // namespace

bool COptionOrders::IsMailAddress(const QString& text) {
    if (text.isEmpty() || text.size() > 64) return false;
    qsizetype at = text.indexOf(QLatin1Char('@'));
    // Position 0 means an empty local part and -1 a missing "@"; a second "@" fails too.
    if (at <= 0 || text.indexOf(QLatin1Char('@'), at + 1) >= 0) return false;
    QString local = text.left(at), domain = text.mid(at + 1);
    if (local.startsWith(QLatin1Char('.')) || local.endsWith(QLatin1Char('.')) || local.contains(QLatin1String("..")))
        return false;
    for (QChar c : local)
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && !QStringLiteral("._+-").contains(c)) return false;
    QStringList labels = domain.split(QLatin1Char('.'));
    if (labels.size() < 2) return false;
    for (const QString& label : labels) {
        // An empty label comes from a leading, trailing or doubled "." in the domain.
        if (label.isEmpty() || label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-'))) return false;
        for (QChar c : label)
            if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != QLatin1Char('-')) return false;
    }
    for (QChar c : labels.last())
        if (!IsAsciiLetter(c)) return false;
    return true;
}

void COptionOrders::Comment(const std::u16string& line, S_ORDEROUTCOME& out) {
    out.normalized = WStringToCString(line);
}

void COptionOrders::Options(const std::u16string& line, uint32_t options, S_ORDEROUTCOME& out) {
    const bool listed = (options & kOptionsListed) != 0;
    std::vector<S_SCANFIELD> f;
    if (listed) {
        // Needs both the word and the number. A TREATY line that does not fit falls through to the
        // general form, which knows no such option and refuses it.
        if (CTextScan::Scan(line, "%*s TREATY %s %lu", f) == 2) {
            QString word = Upper(f[0].text);
            if (word == QLatin1String("SIGN") || word == QLatin1String("REFUSE")) {
                out.normalized = QStringLiteral("O TREATY ") + word + QLatin1Char(' ') + QString::number(f[1].integer);
                return;
            }
        }
        if (CTextScan::Scan(line, "%*s %s", f) == 1) {
            QString first = Upper(f[0].text);
            if (first == QLatin1String("TRUSTON") || first == QLatin1String("TRUSTOFF")) {
                std::u16string rest = line;
                // Skips the command word by stripping blanks and the letter O in either case, so
                // "O TRUSTON Abc" leaves "TRUSTON Abc". Working on the raw line instead of the
                // scanned fields keeps the case and inner blanks of what follows the keyword.
                size_t s = rest.find_first_not_of(u" \toO");
                rest = s == std::u16string::npos ? std::u16string() : rest.substr(s);
                size_t blank = rest.find(u' ');
                QString head = Upper(blank == std::u16string::npos ? rest : rest.substr(0, blank));
                if (head == QLatin1String("TRUSTON") || head == QLatin1String("TRUSTOFF")) {
                    out.normalized = QStringLiteral("O ") + head;
                    if (blank != std::u16string::npos) {
                        std::u16string tail = rest.substr(blank + 1);
                        size_t t = tail.find_first_not_of(u" \t");
                        tail = t == std::u16string::npos ? std::u16string() : tail.substr(t);
                        if (!tail.empty()) out.normalized += QLatin1Char(' ') + WStringToCString(tail);
                    }
                    return;
                }
                // A command word other than "O" hides the keyword: refuse the line
                // visibly instead of dropping it without a word.
                out.Fail(OM_BAD_FORM, {}, 1);
                return;
            }
        }
    }
    // Also makes a bare "O ADDR" fail, as at least one word must follow the option.
    if (CTextScan::Scan(line, "%*s %s %s", f) != 2) {
        out.Fail(OM_BAD_FORM, {}, kNoWordAtFault);
        return;
    }
    const QString option = Upper(f[0].text);
    const QString value = Upper(f[1].text);
    if (option == QLatin1String("CODE")) {
        if (value == QLatin1String("ALT") || value == QLatin1String("KOI8") || value == QLatin1String("ANSI")) {
            out.normalized = QStringLiteral("O CODE ") + value;
        } else {
            // An unknown code page is reported, yet the line still gets a valid normalized form
            // with KOI8; PACK and NEWS fall back likewise, to ZIP and NO.
            out.Fail(OM_BAD_CODE_PAGE, {value}, 2);
            out.normalized = QStringLiteral("O CODE KOI8");
        }
    } else if (option == QLatin1String("PACK")) {
        static const char* const packers[] = {"ZIP", "GZIP", "LHA", "COMPRESS", "UNPACK"};
        bool offered = false;
        // Under kOptionsListed only ZIP is accepted: "O PACK GZIP" is then reported and normalized
        // to "O PACK ZIP", while without the flag it stands.
        for (const char* p : packers)
            if (value == QLatin1String(p) && (!listed || value == QLatin1String("ZIP"))) offered = true;
        if (offered) {
            out.normalized = QStringLiteral("O PACK ") + value;
        } else {
            out.Fail(OM_BAD_PACKER, {value}, 2);
            out.normalized = QStringLiteral("O PACK ZIP");
        }
    } else if (option == QLatin1String("NEWS") && !listed) {
        if (value == QLatin1String("YES") || value == QLatin1String("NO")) {
            out.normalized = QStringLiteral("O NEWS ") + value;
        } else {
            out.Fail(OM_BAD_NEWS, {value}, 2);
            out.normalized = QStringLiteral("O NEWS NO");
        }
    } else if (option == QLatin1String("ADDR")) {
        // Takes the whole line, because the scan above read just the first word after ADDR.
        NormalizeAddresses(line, out);
    } else {
        out.Fail(OM_UNKNOWN_OPTION, {WStringToCString(f[0].text)}, 1);
    }
}

void COptionOrders::Quit(const std::u16string& line, uint32_t options, S_ORDEROUTCOME& out) {
    std::vector<S_SCANFIELD> f;
    // The fourth field is there only to detect a surplus word, since exactly three are wanted at
    // most.
    const int count = CTextScan::Scan(line, "%*s %s %s %s %s", f);
    if (count == 4) {
        out.Fail(OM_BAD_FORM, {}, 4);
        return;
    }
    const bool listed = (options & kOptionsListed) != 0;
    // With kOptionsListed "Q" must stand alone; otherwise it needs three words. "Q a b" without
    // the flag gives count 2 and so points at word 3, the first one absent.
    if (count != (listed ? 0 : 3)) {
        out.Fail(OM_BAD_FORM, {}, uint8_t(count + 1));
        return;
    }
    out.normalized = listed ? QStringLiteral("Q")
                            : QStringLiteral("Q ") + WStringToCString(f[0].text) + QLatin1Char(' ') +
                                  WStringToCString(f[1].text) + QLatin1Char(' ') + WStringToCString(f[2].text);
}

void COptionOrders::ReportLayout(const std::u16string& line, S_ORDEROUTCOME& out) {
    std::vector<S_SCANFIELD> f;
    const int count = CTextScan::Scan(line, "%*s %s %s", f);
    if (count >= 2) {
        out.Fail(OM_BAD_FORM, {}, 3);
        return;
    }
    if (count == 0) {
        out.normalized = QStringLiteral("Z");
        return;
    }
    const std::u16string& word = f[0].text;
    // Built from the pointer, the view ends before the terminating null, so a null is not taken
    // for a section letter.
    const std::u16string_view sections(kReportSections);
    size_t n = 0;
    while (n < word.size() && sections.find(word[n]) != std::u16string_view::npos) ++n;
    // Keeps the leading run of known letters and reports the first unknown one: "Z AWxS" gives n =
    // 2, normalized "Z AW" and a failure naming "x"; the "S" after it is dropped. With n = 0 a
    // plain "Z" remains.
    out.normalized = n ? QStringLiteral("Z ") + WStringToCString(word.substr(0, n)) : QStringLiteral("Z");
    if (n < word.size()) out.Fail(OM_BAD_LAYOUT, {QString(QChar(word[n]))}, 1);
}
