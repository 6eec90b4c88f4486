/*
 * Reads the whole number at the start of an order word and decides whether a name can stand as one
 * word of an order line. The integer path skips blanks, then hands text and cursor to a saturating
 * digit reader, so text without a number gives 0. The name check returns a refusal text, or an
 * empty string for acceptance, and stops at the first rule broken.
 */
#include "client/turndata/orders/OrderScanner.h"

#include <QStringList>
#include <limits>

#include "client/foundation/StringTable.h"
#include "client/foundation/TextScan.h"

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Digits with an optional sign from position i; false when no digit follows.
// The value saturates instead of wrapping, so a huge count stays huge.
bool ReadInteger(std::u16string_view s, size_t& i, bool allowMinus, int64_t low, int64_t high, int64_t& value) {
    // Scans on a copy, so the caller's cursor stays put when a sign stands without digits, as in
    // "-x".
    size_t j = i;
    bool negative = false;
    if (j < s.size() && (s[j] == u'+' || (allowMinus && s[j] == u'-'))) {
        negative = s[j] == u'-';
        ++j;
    }
    if (j >= s.size() || !IsDigit(s[j])) return false;
    int64_t v = 0;
    while (j < s.size() && IsDigit(s[j])) {
        // Accumulation stops once v passes high while the remaining digits are still consumed.
        // With int32 limits v stays below about 21.5 billion, far from int64 overflow.
        if (v <= high) v = v * 10 + (s[j] - u'0');
        ++j;
    }
    if (negative) v = -v;
    value = v < low ? low : (v > high ? high : v);
    i = j;
    return true;
}

}  // namespace

int32_t COrderScanner::LeadingInteger(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && CTextScan::IsSpace(text[i])) ++i;
    int64_t v = 0;
    if (!ReadInteger(text, i, true, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v))
        return 0;
    return int32_t(v);
}

int32_t COrderScanner::GroupNumber(std::u16string_view word, bool& isMax) {
    // The 0 returned for "max" looks like a word without a number, so callers must test isMax
    // first.
    isMax = EqualsNoCase(word, u"max");
    return isMax ? 0 : LeadingInteger(word);
}

namespace {
// The reasons a name is refused (string table texts).
enum : int { kNameBadCharacter = 46126, kNameNumberForm = 46127, kNameReservedWord = 46128, kNameTooLong = 46129 };
}  // namespace

QString COrderScanner::NameProblem(const QString& name) {
    constexpr qsizetype kMaxName = 64;  // the server keeps 64 characters of a word
    // A refusal never reads as an empty reason (a string table without the text).
    auto refused = [&name](const QString& reason) { return reason.isEmpty() ? name + QLatin1Char('?') : reason; };
    for (const QChar c : name) {
        // Tests UTF-16 units, so a character stored as a surrogate pair is refused.
        if (c.isLetterOrNumber() || QStringView(u"_#$()%{}").contains(c)) continue;
        // Blanks and control characters would be invisible in the message, so a space is shown as
        // U+0020.
        const QString shown = c.isSpace() || c.category() == QChar::Other_Control
                                  ? QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper()
                                  : QString(c);
        return refused(CStringTable::Format(kNameBadCharacter, {name, shown}));
    }
    if (name.startsWith(QLatin1Char('#'))) return refused(CStringTable::Format(kNameNumberForm, {name}));
    const QString lower = name.toLower();
    if (lower == QLatin1String("max") || lower == QLatin1String("ship"))
        return refused(CStringTable::Format(kNameReservedWord, {name}));
    if (name.size() > kMaxName) return refused(CStringTable::Format(kNameTooLong, {name, QString::number(kMaxName)}));
    return {};
}
