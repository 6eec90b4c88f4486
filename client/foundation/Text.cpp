/*
 * Moves text between code-page bytes, UTF-16 strings and QString, and does the number reading,
 * splitting, trimming and mail-address work on it. Byte conversions pass through UTF-16, with
 * CodePage doing the mapping; MultiByteToWString, CStringToWString and WideToCp1251 stop at a NUL,
 * while the ANSI conversions keep the whole text. IsNumber judges by how far ParseNumber read,
 * SplitString hands over to SplitStringAny, and NormalizeMailAddressList filters words through
 * CheckMailAddress.
 */
#include "client/foundation/Text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/CodePage.h"

namespace {
std::u16string CutAtNul(std::u16string s) {
    size_t z = s.find(u'\0');
    if (z != std::u16string::npos) s.resize(z);
    return s;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAlnum(QChar c) {
    // Plain ASCII ranges: an accented or Cyrillic letter does not count, so it ends a run in
    // CheckMailAddress.
    ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}
bool IsAlpha(QChar c) {
    ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}
}  // namespace

std::u16string MultiByteToWString(size_t n, const char* bytes, int codePage) {
    if (!bytes || n == 0) return {};
    int cp = CodePage::IsSupported(codePage) ? codePage : CodePage::AnsiCodePage();
    // n may be the size of a padded field: the bytes are converted first, then everything from the
    // first NUL on is dropped.
    return CutAtNul(CodePage::ToUtf16(std::string_view(bytes, n), cp));
}

std::string WideToCp1251(const QString& text) {
    std::u16string w = CStringToWString(text);
    std::string s = CodePage::FromUtf16(w, CodePage::Cp1251);
    // CStringToWString has already cut the input at a NUL; this second cut covers a zero byte that
    // the conversion itself might give.
    size_t z = s.find('\0');
    if (z != std::string::npos) s.resize(z);
    return s;
}

std::u16string CStringToWString(const QString& text) {
    // The size is passed along, so the copy does not depend on a terminator and CutAtNul alone
    // decides where the text ends.
    return CutAtNul(std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
}

QString WStringToCString(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

std::u16string AnsiToWString(std::string_view bytes) { return CodePage::ToUtf16(bytes, CodePage::AnsiCodePage()); }

QString AnsiToCString(std::string_view bytes) { return WStringToCString(AnsiToWString(bytes)); }

std::string WStringToAnsi(std::u16string_view text, bool* exact) {
    return CodePage::FromUtf16(text, CodePage::AnsiCodePage(), exact);
}

// Going through CStringToWString here would shorten the text at an embedded NUL.
std::string CStringToAnsi(const QString& text, bool* exact) { return WStringToAnsi(text.toStdU16String(), exact); }

double ParseNumber(std::u16string_view t, size_t* consumed) {
    size_t i = 0;
    const size_t n = t.size();
    while (i < n && IsSpace(t[i])) ++i;
    // The conversion begins here, but i still counts from the beginning of the text, so *consumed
    // includes leading white space: "  12" gives 4.
    const size_t start = i;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
    size_t digits = 0;
    while (i < n && IsDigit(t[i])) {
        ++i;
        ++digits;
    }
    if (i < n && t[i] == u'.') {
        size_t j = i + 1;
        size_t frac = 0;
        while (j < n && IsDigit(t[j])) {
            ++j;
            ++frac;
        }
        // A point counts only beside a digit: "." alone is no number.
        if (digits + frac > 0) {
            digits += frac;
            i = j;
        }
    }
    if (digits == 0) {
        if (consumed) *consumed = 0;
        return 0.0;
    }
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        // An exponent counts only with digits; otherwise the "e" stays unread.
        size_t j = i + 1;
        if (j < n && (t[j] == u'+' || t[j] == u'-')) ++j;
        size_t expDigits = 0;
        while (j < n && IsDigit(t[j])) {
            ++j;
            ++expDigits;
        }
        // "2e+3" moves i to 4, while "2e+" leaves it at 1, just behind the "2".
        if (expDigits > 0) i = j;
    }
    if (consumed) *consumed = i;
    // Every unit from start to i is ASCII (digits, sign, point, "e"): no
    // letters reach the conversion, so it can read neither inf, nan nor hex.
    char stackBuf[64];
    std::string heapBuf;
    char* buf = stackBuf;
    const size_t len = i - start;
    // One unit is kept for the closing NUL, so up to 63 characters fit on the stack.
    if (len + 1 > sizeof stackBuf) {
        heapBuf.resize(len + 1);
        buf = heapBuf.data();
    }
    size_t k = 0;
    for (size_t p = start; p < i; ++p)
        if (!(p == start && t[p] == u'+')) buf[k++] = char(t[p]);  // from_chars takes no plus sign
    // from_chars works from the range and needs no terminator, but strtod_l below does.
    buf[k] = '\0';
    double v = 0.0;
    const auto r = std::from_chars(buf, buf + k, v, std::chars_format::general);
    // On a range error from_chars leaves v unchanged, so its result cannot be used; "1e999" goes
    // on to strtod_l and becomes infinity.
    if (r.ec == std::errc()) return v;
    // Out of range: the C library's answer (infinity, or the nearest tiny value)
    // in the C locale's notation.
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    v = strtod_l(buf, nullptr, c);
    freelocale(c);
    return v;
}

bool IsNumber(std::u16string_view text) {
    size_t consumed = 0;
    ParseNumber(text, &consumed);
    // Anything left over fails the test, trailing white space too: "12 " has three units but only
    // two are consumed.
    if (consumed == text.size()) return true;
    // Only white space: the parse consumed nothing, as for the empty text.
    return false;
}

float RoundToHundredths(float x) {
    long double v = static_cast<long double>(x) * 100.0L;
    // The cast below truncates toward zero, so adding half a unit away from zero first rounds
    // halves outward: 1.236 becomes 123.6, then 124.1, then 124, and returns as 1.24.
    v += (x >= 0.0f) ? 0.5L : -0.5L;
    // Converting a value outside int32 is undefined in C++, so this test must come before the
    // cast. NaN, infinities and values from about 21 million up in size come back unrounded.
    if (!std::isfinite(static_cast<double>(v)) || v >= 2147483647.0L || v <= -2147483648.0L) return x;
    int32_t i = static_cast<int32_t>(v);
    return static_cast<float>(i) * 0.01f;
}

std::vector<std::u16string> SplitLines(const std::u16string& text) {
    // CR LF, a lone LF and a lone CR each end one line, also mixed in one text
    // (orders pasted from several sources must not run together).
    std::vector<std::u16string> out;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') continue;
        out.push_back(text.substr(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    // A line end at the very end adds no empty line, but empty lines between others are kept:
    // "a\n\nb\n" gives "a", "" and "b".
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

std::vector<std::u16string> SplitString(const std::u16string& text, char16_t separator) {
    return SplitStringAny(text, std::u16string(1, separator));
}

std::vector<std::u16string> SplitStringAny(const std::u16string& text, const std::u16string& separators) {
    // Tab separates whatever the caller passes, for SplitString as well.
    std::u16string set = separators + u'\t';
    std::u16string setq = set + u'"';
    std::vector<std::u16string> out;
    // c marks where the current field begins and from where the search goes on. They part at a
    // quoted passage, which is skipped by the search but stays in the field with its quotes:
    // a,,"b,c" split at commas gives a and "b,c".
    size_t c = 0;
    size_t from = 0;
    const size_t n = text.size();
    for (;;) {
        size_t p = text.find_first_of(setq, from);
        if (p == std::u16string::npos) break;
        if (text[p] == u'"') {
            size_t q = text.find(u'"', p + 1);
            if (q == std::u16string::npos) {
                // Without a closing quote, the rest from the field's beginning becomes the last
                // field, separators included.
                out.push_back(text.substr(c));
                return out;
            }
            from = q + 1;
            continue;
        }
        // The test drops the empty field that a leading separator would give; runs of separators
        // are swallowed below.
        if (p > c) out.push_back(text.substr(c, p - c));
        size_t e = p;
        while (e < n && set.find(text[e]) != std::u16string::npos) ++e;
        c = e;
        from = e;
    }
    if (c < n) out.push_back(text.substr(c));
    return out;
}

void SplitToList(const QString& text, QChar separator, std::list<QString>& list) {
    list.clear();
    auto isSep = [&](QChar ch) { return ch == separator || ch == QLatin1Char('\t'); };
    const qsizetype n = text.size();
    qsizetype b = 0;
    qsizetype i = 0;
    while (i < n) {
        QChar ch = text[i];
        if (ch == QLatin1Char('"')) {
            qsizetype q = text.indexOf(QLatin1Char('"'), i + 1);
            // An unclosed quote ends the split, leaving only the fields already listed.
            if (q < 0) return;
            i = q + 1;
            continue;
        }
        if (isSep(ch)) {
            // Unlike SplitStringAny, a leading separator gives an empty first field here: ";a"
            // yields "" and "a". Later runs of separators still count as one.
            list.push_back(text.mid(b, i - b));
            while (i < n && isSep(text[i])) ++i;
            b = i;
            continue;
        }
        ++i;
    }
    if (b < n) list.push_back(text.mid(b));
}

void TrimLeftChar(std::u16string& text, char16_t c) {
    size_t i = text.find_first_not_of(c);
    // A text made only of c, or an empty one, ends up empty.
    text.erase(0, i == std::u16string::npos ? text.size() : i);
}

void TrimTrailingColons(std::u16string& text) {
    size_t i = text.find_last_not_of(u':');
    text.resize(i == std::u16string::npos ? 0 : i + 1);
}

void TrimChars(const char16_t* set, std::u16string& text) {
    // A null set acts as an empty one and leaves the text unchanged.
    std::u16string s(set ? set : u"");
    size_t b = text.find_first_not_of(s);
    if (b == std::u16string::npos) {
        text.clear();
        return;
    }
    size_t e = text.find_last_not_of(s);
    text = text.substr(b, e - b + 1);
}

QString CheckMailAddress(const QString& text) {
    // An unanchored match of {\a}+@{\a}+\.{\w}+, as the address rule has always
    // been applied: the text passes whole when the pattern matches anywhere in it.
    const qsizetype n = text.size();
    for (qsizetype s = 0; s < n; ++s) {
        qsizetype i = s;
        while (i < n && IsAlnum(text[i])) ++i;
        if (i == s || i >= n || text[i] != QLatin1Char('@')) continue;
        qsizetype j = i + 1, k = j;
        while (k < n && IsAlnum(text[k])) ++k;
        if (k == j) continue;
        // Backtrack: the domain part may give back letters so that "." follows.
        for (qsizetype d = k; d > j; --d) {
            if (d < n && text[d] == QLatin1Char('.') && d + 1 < n && IsAlpha(text[d + 1])) return text;
        }
    }
    return QString();
}

void NormalizeMailAddressList(QString& text) {
    QString out;
    QString rest = text;
    static const QString specials = QStringLiteral(" \"(<,;");
    auto appendChecked = [&](const QString& part) {
        // The address pattern needs an "@", so words without one, such as display names, drop out
        // here.
        if (part.contains(QLatin1Char('@'))) out += CheckMailAddress(part);
    };
    for (;;) {
        qsizetype p = -1;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            if (specials.contains(rest[i])) {
                p = i;
                break;
            }
        }
        if (p < 0) {
            out += CheckMailAddress(rest);
            break;
        }
        QChar ch = rest[p];
        QString before = rest.left(p);
        if (ch == QLatin1Char(' ') || ch == QLatin1Char(',') || ch == QLatin1Char(';')) {
            appendChecked(before);
            out += QLatin1Char(' ');
            rest = rest.mid(p + 1);
        } else if (ch == QLatin1Char('"')) {
            qsizetype q = rest.indexOf(QLatin1Char('"'), p + 1);
            if (q < 0) {
                // Unclosed quotes, comments and angle brackets end the loop in the same way: the
                // rest is dropped and what out holds so far becomes the result.
                rest.clear();
                break;
            }
            rest = rest.mid(q + 1);
        } else if (ch == QLatin1Char('(')) {
            appendChecked(before);
            qsizetype i = p + 1;
            qsizetype close = -1;
            while (i < rest.size()) {
                // A ")" inside quotes must not close the comment, so quoted passages are jumped
                // over.
                if (rest[i] == QLatin1Char('"')) {
                    qsizetype q = rest.indexOf(QLatin1Char('"'), i + 1);
                    if (q < 0) break;
                    i = q + 1;
                    continue;
                }
                if (rest[i] == QLatin1Char(')')) {
                    close = i;
                    break;
                }
                ++i;
            }
            if (close < 0) {
                rest.clear();
                break;
            }
            rest = rest.mid(close + 1);
        } else {  // '<'
            appendChecked(before);
            qsizetype q = rest.indexOf(QLatin1Char('>'), p + 1);
            if (q < 0) {
                rest.clear();
                break;
            }
            out += rest.mid(p + 1, q - p - 1);
            out += QLatin1Char(' ');
            rest = rest.mid(q + 1);
        }
    }
    text = out;
}
