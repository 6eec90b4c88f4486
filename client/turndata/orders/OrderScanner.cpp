#include "client/turndata/orders/OrderScanner.h"

#include <limits>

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

int32_t COrderScanner::LeadingInteger(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && CTextScan::IsSpace(text[i])) ++i;
    int64_t v = 0;
    if (!ReadInteger(text, i, true, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v))
        return 0;
    return int32_t(v);
}

int32_t COrderScanner::GroupNumber(std::u16string_view word, bool& isMax) {
    isMax = EqualsNoCase(word, u"max");
    return isMax ? 0 : LeadingInteger(word);
}
