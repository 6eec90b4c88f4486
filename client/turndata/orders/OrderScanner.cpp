#include "client/turndata/orders/OrderScanner.h"

#include <limits>

#include "client/foundation/Text.h"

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
    size_t j = i;
    bool negative = false;
    if (j < s.size() && (s[j] == u'+' || (allowMinus && s[j] == u'-'))) {
        negative = s[j] == u'-';
        ++j;
    }
    if (j >= s.size() || !IsDigit(s[j])) return false;
    int64_t v = 0;
    while (j < s.size() && IsDigit(s[j])) {
        if (v <= high) v = v * 10 + (s[j] - u'0');
        ++j;
    }
    if (negative) v = -v;
    value = v < low ? low : (v > high ? high : v);
    i = j;
    return true;
}

}  // namespace

bool COrderScanner::IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

int COrderScanner::Scan(std::u16string_view line, std::string_view format, std::vector<S_ORDERFIELD>& fields) {
    fields.clear();
    size_t i = 0;  // position in the line
    size_t f = 0;  // position in the format
    auto skipBlanks = [&] {
        while (i < line.size() && IsBlank(line[i])) ++i;
    };
    while (f < format.size()) {
        char fc = format[f];
        if (fc == ' ' || fc == '\t') {
            skipBlanks();
            ++f;
            continue;
        }
        if (fc != '%') {
            if (i >= line.size() || line[i] != char16_t(uint8_t(fc))) break;
            ++i;
            ++f;
            continue;
        }
        ++f;
        bool suppress = false;
        if (f < format.size() && format[f] == '*') {
            suppress = true;
            ++f;
        }
        if (f < format.size() && format[f] == 'l') ++f;
        if (f >= format.size()) break;
        char conv = format[f++];
        skipBlanks();
        if (i >= line.size()) break;
        S_ORDERFIELD field;
        if (conv == 's') {
            size_t start = i;
            while (i < line.size() && !IsBlank(line[i])) ++i;
            if (!suppress && i - start > kMaxWord) break;
            field.text.assign(line.substr(start, i - start));
        } else if (conv == 'd') {
            if (!ReadInteger(line, i, true, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                             field.integer))
                break;
        } else if (conv == 'u') {
            if (!ReadInteger(line, i, false, 0, std::numeric_limits<uint32_t>::max(), field.integer)) break;
        } else if (conv == 'f') {
            size_t consumed = 0;
            double v = ParseNumber(line.substr(i), &consumed);
            if (consumed == 0) break;
            field.real = v;
            i += consumed;
        } else {
            break;
        }
        if (!suppress) fields.push_back(std::move(field));
    }
    return int(fields.size());
}

int32_t COrderScanner::LeadingInteger(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    int64_t v = 0;
    if (!ReadInteger(text, i, true, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v))
        return 0;
    return int32_t(v);
}

int32_t COrderScanner::GroupNumber(std::u16string_view word, bool& isMax) {
    isMax = EqualsNoCase(word, u"max");
    return isMax ? 0 : LeadingInteger(word);
}
