/*
 * Converts text between code pages and UTF-16, formats and parses numbers, and folds or filters
 * characters. Nothing is kept between calls except a locale object that ParseDouble creates once.
 * Parsing reports no errors: callers get a number for whatever text they pass, so a caller that
 * must tell "0" from "abc" has to look at the text itself.
 */
#include "server/kernel/KernelText.h"

#include <locale.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/CodePage.h"
#include "server/kernel/TextTrim.h"

namespace VORLAX_KERNEL {

std::u16string CodePageToWide(std::string_view text, int codePage) {
    if (text.empty()) return {};
    if (!CodePage::IsSupported(codePage)) codePage = kOemCodePage;
    return CodePage::ToUtf16(text, codePage);
}

std::string WideToCodePage(std::u16string_view text, int codePage) {
    if (text.empty()) return {};
    if (!CodePage::IsSupported(codePage)) codePage = kOemCodePage;
    return CodePage::FromUtf16(text, codePage);
}

std::string IntToString(int value) { return std::to_string(value); }

std::string FormatG(double value) {
    char buf[64];
    // Six significant digits: 1234567 gives "1.23457e+06", 0.5 gives "0.5". Such a result fits
    // easily in 64 bytes, so the error code is not looked at. to_chars writes no final NUL;
    // res.ptr marks the end.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return std::string(buf, res.ptr);
}

namespace {
std::string_view SkipLead(std::string_view t) {
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r'))) ++i;
    return t.substr(i);
}
}  // namespace

int ParseInt(std::string_view text) {
    std::string_view t = SkipLead(text);
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    long long v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') break;
        v = v * 10 + (c - '0');
        // Held at 2147483648, one past INT_MAX, so that a long run of digits cannot overflow v
        // while "-2147483648" still comes out exact.
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

double ParseDouble(std::string_view text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // strtod_l needs a terminating NUL, which a string_view does not promise.
    std::string copy(text);
    return strtod_l(copy.c_str(), nullptr, cLocale);
}

void ParseFiniteInto(std::string_view text, double& field) {
    double v = ParseDouble(text);
    if (std::isfinite(v)) field = v;
}

void MakeSafeName(std::string& text) {
    for (char& c : text) c = c == '\0' ? '_' : SCENARIO::SafeNameChar(c);
}

std::string AsciiLower(std::string_view text) {
    std::string s(text);
    // Bytes above 127 stay as they are, so national letters of a code page keep their case;
    // EqualsNoCase folds the same way.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace VORLAX_KERNEL
