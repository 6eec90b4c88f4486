#include "client/turndata/report/ReportScan.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SkipSpace(std::string_view s, size_t& i) {
    while (i < s.size() && IsSpace(s[i])) ++i;
}

// Decimal integer with optional sign, at most width characters (0 = no limit).
bool ReadInt(std::string_view s, size_t& i, size_t width, int64_t& value) {
    size_t end = width ? std::min(s.size(), i + width) : s.size();
    size_t p = i;
    bool negative = false;
    if (p < end && (s[p] == '+' || s[p] == '-')) {
        negative = s[p] == '-';
        ++p;
    }
    size_t digits = p;
    int64_t v = 0;
    bool overflow = false;
    while (p < end && IsDigit(s[p])) {
        if (!overflow) {
            v = v * 10 + (s[p] - '0');
            if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) overflow = true;
        }
        ++p;
    }
    if (p == digits) return false;
    i = p;
    value = negative ? -v : v;
    // A number too long for the field is a malformed field, not a wrapped value.
    return !overflow && value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

// Decimal floating number: sign, digits, optional fraction, optional exponent.
// Consumes what a C scanf would consume of it; fails on anything not finite.
bool ReadReal(std::string_view s, size_t& i, size_t width, double& value) {
    size_t end = width ? std::min(s.size(), i + width) : s.size();
    size_t p = i;
    if (p < end && (s[p] == '+' || s[p] == '-')) ++p;
    size_t mantissa = p;
    while (p < end && IsDigit(s[p])) ++p;
    size_t intDigits = p - mantissa;
    size_t fracDigits = 0;
    if (p < end && s[p] == '.') {
        ++p;
        size_t f = p;
        while (p < end && IsDigit(s[p])) ++p;
        fracDigits = p - f;
    }
    if (intDigits + fracDigits == 0) return false;
    if (p < end && (s[p] == 'e' || s[p] == 'E')) {
        size_t q = p + 1;
        if (q < end && (s[q] == '+' || s[q] == '-')) ++q;
        if (q < end && IsDigit(s[q])) {
            while (q < end && IsDigit(s[q])) ++q;
            p = q;
        }
    }
    const char* first = s.data() + i;
    if (*first == '+') ++first;
    double v = 0;
    auto r = std::from_chars(first, s.data() + p, v, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(v)) return false;
    i = p;
    value = v;
    return true;
}

}  // namespace

int ScanReportLine(std::string_view line, std::string_view format, std::initializer_list<ScanTarget> targets) {
    const ScanTarget* next = targets.begin();
    int stored = 0;
    bool anyConversion = false;
    size_t i = 0;
    size_t f = 0;
    while (f < format.size()) {
        char fc = format[f];
        if (IsSpace(fc)) {
            SkipSpace(line, i);
            ++f;
            continue;
        }
        if (fc != '%' || (f + 1 < format.size() && format[f + 1] == '%')) {
            if (fc == '%') ++f;
            if (i >= line.size()) return anyConversion ? stored : -1;
            if (line[i] != format[f]) return stored;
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
        size_t width = 0;
        while (f < format.size() && IsDigit(format[f])) width = width * 10 + size_t(format[f++] - '0');
        bool isLong = false;
        if (f < format.size() && format[f] == 'l') {
            isLong = true;
            ++f;
        }
        if (f >= format.size()) return stored;
        char conv = format[f++];
        SkipSpace(line, i);
        if (i >= line.size()) return anyConversion ? stored : -1;
        anyConversion = true;
        switch (conv) {
            case 's': {
                size_t start = i;
                size_t end = width ? std::min(line.size(), i + width) : line.size();
                while (i < end && !IsSpace(line[i])) ++i;
                if (!suppress) {
                    if (next == targets.end() || !std::holds_alternative<std::string*>(*next)) return stored;
                    std::get<std::string*>(*next++)->assign(line.substr(start, i - start));
                    ++stored;
                }
                break;
            }
            case 'd': {
                int64_t v = 0;
                if (!ReadInt(line, i, width, v)) return stored;
                if (!suppress) {
                    if (next == targets.end() || !std::holds_alternative<int32_t*>(*next)) return stored;
                    *std::get<int32_t*>(*next++) = int32_t(v);
                    ++stored;
                }
                break;
            }
            case 'f': {
                double v = 0;
                if (!ReadReal(line, i, width, v)) return stored;
                if (!suppress) {
                    if (next == targets.end()) return stored;
                    if (isLong && std::holds_alternative<double*>(*next)) {
                        *std::get<double*>(*next++) = v;
                    } else if (!isLong && std::holds_alternative<float*>(*next)) {
                        if (std::fabs(v) > double(std::numeric_limits<float>::max())) return stored;
                        *std::get<float*>(*next++) = float(v);
                    } else {
                        return stored;
                    }
                    ++stored;
                }
                break;
            }
            default:
                return stored;
        }
    }
    return stored;
}

int32_t ReportAtoi(std::string_view text) {
    size_t i = 0;
    SkipSpace(text, i);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t v = 0;
    while (i < text.size() && IsDigit(text[i])) {
        v = v * 10 + (text[i] - '0');
        if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) v = int64_t(std::numeric_limits<int32_t>::max()) + 1;
        ++i;
    }
    v = negative ? -v : v;
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

std::string ReportToLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool ReportEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}
