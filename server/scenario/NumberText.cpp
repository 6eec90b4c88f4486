/*
 * Converts between numbers and text without depending on the C locale. The reading functions all
 * end in ParseInt or ParseDouble, which skip leading white space and ignore whatever follows the
 * number. On failure the Leading functions return 0, while the Scan functions return false and
 * leave the caller's value unchanged. Wide text is narrowed first, and a character outside ASCII
 * becomes '?', which ends the number.
 */
#include "server/scenario/NumberText.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>

namespace SCENARIO {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view SkipSpace(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    return text.substr(i);
}

bool ParseInt(std::string_view text, int& value) {
    text = SkipSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Growth stops once v passes 2147483648, so the 64-bit value cannot overflow however many
        // digits follow. "99999999999" stops at 9999999999 and is clamped to INT_MAX below.
        if (v <= int64_t(INT_MAX) + 1) v = v * 10 + (c - '0');
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    value = static_cast<int>(v);
    return true;
}

bool ParseDouble(std::string_view text, double& value) {
    text = SkipSpace(text);
    bool negative = false;
    // The sign is taken off here because std::from_chars does not accept a leading plus.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    double v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ptr == text.data()) return false;
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves v unchanged here; strtod would give +-HUGE_VAL or 0.
        bool tiny = false;
        // The exponent's sign tells underflow from overflow: "1e-400" becomes 0 and "1e400"
        // becomes HUGE_VAL.
        for (const char* p = text.data(); p < ptr; ++p) {
            if (*p == 'e' || *p == 'E') {
                tiny = p + 1 < ptr && p[1] == '-';
                break;
            }
        }
        v = tiny ? 0.0 : HUGE_VAL;
    }
    value = negative ? -v : v;
    return true;
}

}  // namespace

int LeadingInt(std::string_view text) {
    int v = 0;
    ParseInt(text, v);
    return v;
}

int LeadingInt(std::u16string_view text) { return LeadingInt(WideToAscii(text)); }

double LeadingDouble(std::string_view text) {
    double v = 0;
    ParseDouble(text, v);
    return v;
}

double LeadingDouble(std::u16string_view text) { return LeadingDouble(WideToAscii(text)); }

bool ScanInt(std::string_view text, int& value) { return ParseInt(text, value); }

bool ScanDouble(std::string_view text, double& value) { return ParseDouble(text, value); }

// Keeps six significant digits, so 1234567 becomes "1.23457e+06".
std::u16string FormatShort(double value) {
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return AsciiToWide(std::string_view(buffer, ec == std::errc() ? ptr - buffer : 0));
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, such
// as "0.1".
std::string FormatExact(double value) {
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec == std::errc() ? ptr - buffer : 0);
}

std::u16string AsciiToWide(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    // The cast prevents sign extension where char is signed: byte 0xE0 becomes 0x00E0, not 0xFFE0.
    for (char c : text) out.push_back(static_cast<unsigned char>(c));
    return out;
}

std::string WideToAscii(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

}  // namespace SCENARIO
