/*
 * Converts between script numbers and text. Fractional input goes through ParseNumber, while WToI
 * reads its digits itself. The rounding functions end in ToInt, which checks the range before
 * casting. Format sends whole values to FormatInt and the rest to FormatFixed2.
 */
#include "client/script/ScriptNumber.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "client/foundation/Text.h"

namespace ScriptNumber {

namespace {
bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

double Parse(std::u16string_view t, size_t* consumed) { return ParseNumber(t, consumed); }

bool IsWholeNumber(std::u16string_view text) {
    size_t consumed = 0;
    Parse(text, &consumed);
    return consumed == text.size();
}

double WToF(std::u16string_view text) { return Parse(text, nullptr); }

int32_t WToI(std::u16string_view t) {
    size_t i = 0;
    const size_t n = t.size();
    while (i < n && IsSpace(t[i])) ++i;
    bool negative = false;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
    int64_t v = 0;
    while (i < n && IsDigit(t[i])) {
        v = v * 10 + (t[i++] - u'0');
        // Capping after each digit keeps long input from overflowing 64 bits, yet leaves
        // 2147483648 reachable for the negative limit.
        if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) v = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

int32_t ToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// Halves go up, so -2.5 gives -2 where RoundHalfAway gives -3.
int32_t RoundAddHalf(double v) { return ToInt(v + 0.5); }

int32_t RoundHalfAway(double v) { return ToInt(v >= 0 ? v + 0.5 : v - 0.5); }

int32_t Remainder(int32_t a, int32_t b) {
    // INT32_MIN % -1 overflows, and any remainder by -1 is 0 anyway.
    if (b == 0 || b == -1) return 0;
    return a % b;
}

std::u16string FormatFixed2(double v) {
    char buf[400];
    // Halves round away from zero, as the stored scripts and steps expect
    // ("0.125" gives "0.13"); to_chars alone would round an exact tie to even.
    auto r3 = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    if (r3.ec == std::errc() && r3.ptr[-1] == '5') {
        double back = 0;
        auto p = std::from_chars(buf, r3.ptr, back);
        // Accepted as a tie only if the three decimals read back as exactly v. 0.125 does; the
        // float 1.005 widened to double does not and becomes "1.00" below.
        if (p.ec == std::errc() && back == v) {
            std::string t(buf, r3.ptr - 1);  // drop the tie digit, then add one unit in the last place
            int i = int(t.size()) - 1;
            // Carries leftwards through nines: the double 9.995 leaves "9.99", turns into "0.00"
            // and gets a leading 1, giving "10.00". A minus sign stays in front.
            for (; i >= 0; --i) {
                if (t[i] == '.') continue;
                if (t[i] == '-') break;
                if (t[i] != '9') {
                    ++t[i];
                    break;
                }
                t[i] = '0';
            }
            if (i < 0 || t[i] == '-') t.insert(size_t(i + 1), 1, '1');
            return std::u16string(t.begin(), t.end());
        }
    }
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    if (r.ec != std::errc()) return u"0.00";
    return std::u16string(buf, r.ptr);
}

std::u16string Format(float v) {
    // The range test precedes the cast, and NaN fails it. 3 gives "3", 2.5 gives "2.50".
    if (v >= -2147483648.0f && v < 2147483648.0f && v == std::trunc(v)) return FormatInt(int64_t(v));
    return FormatFixed2(double(v));
}

std::u16string FormatInt(int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::u16string(buf, r.ptr);
}

}  // namespace ScriptNumber
