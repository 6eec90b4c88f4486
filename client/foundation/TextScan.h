#pragma once
// The client's one scanf-style line reader, over narrow and UTF-16 text. It
// reads fields out of a text by a format, counting the fields it assigns as
// the C library's scanf does, so stored settings, user files, order lines and
// reports keep the meaning they always had. Unlike the C library:
// - numbers are read in the C locale as strict decimals (sign, digits, an
//   optional "." fraction and exponent): no "inf", "nan" or hexadecimal
//   floats, whatever the locale;
// - a number that does not fit its field saturates: "%d" to int32, "%u" to
//   uint32 (and "%u" takes no minus sign), a real to the largest finite value
//   of its field (+-FLT_MAX for a float target, +-DBL_MAX for a double);
// - nothing is ever written past a buffer, with one overflow policy for words:
//   "%Ns" and "%N[...]" take at most N units as the format asks, and a stored
//   "%s" or "%[...]" without a width that meets a word longer than kMaxWord
//   stops the reading there (the count says how many fields came before), so a
//   long word is never cut silently into two fields. A skipped "%*s" takes its
//   word whatever its length.
// Supported: white space (skips any), literals, "%%", "%d", "%u" (also "%lu"),
// "%f" (also "%lf"), "%x"/"%X" (also "%Lx"), "%s", "%c", "%[set]",
// "%[^set]", each with an optional "*" (read, not counted) and width.
//
// One engine (textscan::Scan) does the reading for every character type and
// hands each converted field to a sink; CTextScan collects them into a vector,
// the report parser's ScanReportLine writes them straight into typed targets.
// Stateless; any thread.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

template <typename Char>
struct S_BASICSCANFIELD {
    std::basic_string<Char> text;  // %s, %c, %[...]
    int64_t integer = 0;           // %d (saturated to int32), %u (saturated to uint32), %x
    double real = 0;               // %f (saturated to +-DBL_MAX)
};
using S_SCANFIELD = S_BASICSCANFIELD<char16_t>;
using S_NARROWSCANFIELD = S_BASICSCANFIELD<char>;

class CTextScan {
public:
    // Longest word a "%s" or "%[...]" without a width stores.
    static constexpr size_t kMaxWord = 4093;

    // Number of fields assigned (0 when none); fields receives them in order.
    static int Scan(std::u16string_view text, std::string_view format, std::vector<S_SCANFIELD>& fields);
    static int Scan(std::string_view text, std::string_view format, std::vector<S_NARROWSCANFIELD>& fields);
    // The white space of the scanner (blank, tab, CR, LF, VT, FF).
    static bool IsSpace(char16_t c);
};

namespace textscan {

// The decimal number of n ASCII characters (optional "-", digits, ".",
// exponent; already checked) when the exact fast conversion cannot be used;
// an out-of-range value gives the C library's answer (infinity or the nearest
// tiny value).
double ConvertDecimal(const char* text, size_t n);

inline float SaturateToFloat(double v) {
    constexpr double kMax = double(std::numeric_limits<float>::max());
    if (v > kMax) return std::numeric_limits<float>::max();
    if (v < -kMax) return -std::numeric_limits<float>::max();
    return float(v);
}

inline double SaturateToDouble(double v) {
    if (v > std::numeric_limits<double>::max()) return std::numeric_limits<double>::max();
    if (v < -std::numeric_limits<double>::max()) return -std::numeric_limits<double>::max();
    return v;
}

template <typename Char>
constexpr unsigned Unit(Char c) {
    return unsigned(std::make_unsigned_t<Char>(c));
}

constexpr uint64_t kSpaceMask = (uint64_t(1) << ' ') | (uint64_t(1) << '\t') | (uint64_t(1) << '\r') |
                                (uint64_t(1) << '\n') | (uint64_t(1) << 11) | (uint64_t(1) << 12);
constexpr bool IsSpaceUnit(unsigned c) { return c <= ' ' && ((kSpaceMask >> c) & 1); }
constexpr bool IsDigitUnit(unsigned c) { return c - '0' < 10u; }

constexpr int HexValue(unsigned c) {
    if (c - '0' < 10u) return int(c - '0');
    if (c - 'a' < 6u) return int(c - 'a' + 10);
    if (c - 'A' < 6u) return int(c - 'A' + 10);
    return -1;
}

// The strict decimal number at the start of [p, end): its value (correctly
// rounded to double, as the C library's strtod in the C locale) and the units
// it takes; 0 units when there is none.
template <typename Char>
double ReadDecimal(const Char* p, const Char* end, size_t& consumed) {
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const Char* s = p;
    bool negative = false;
    if (s < end && (Unit(*s) == '+' || Unit(*s) == '-')) negative = Unit(*s++) == '-';
    {
        // The usual number, a few digits with an optional fraction and no
        // exponent, in one pass: at most 15 digits are exact in the mantissa
        // and their power of ten is exact too, so the one division below is
        // the correctly rounded value, as the full reading gives it.
        const Char* q = s;
        uint64_t m = 0;
        while (q < end && IsDigitUnit(Unit(*q))) m = m * 10 + (Unit(*q++) - '0');
        size_t whole = size_t(q - s), frac = 0;
        if (q < end && Unit(*q) == '.') {
            const Char* r = q + 1;
            while (r < end && IsDigitUnit(Unit(*r))) m = m * 10 + (Unit(*r++) - '0');
            frac = size_t(r - q - 1);
            if (whole + frac > 0) q = r;
        }
        if (whole + frac > 0 && whole + frac <= 15 && !(q < end && (Unit(*q) == 'e' || Unit(*q) == 'E'))) {
            consumed = size_t(q - p);
            const double v = frac ? double(m) / kPow10[frac] : double(m);
            return negative ? -v : v;
        }
    }
    uint64_t mantissa = 0;
    int significant = 0;  // digits in the mantissa, leading zeros left out
    int scale = 0;        // decimal exponent of the mantissa's last digit
    bool exact = true;    // every digit is in the mantissa
    size_t digits = 0;
    for (; s < end; ++s, ++digits) {
        const unsigned d = Unit(*s) - '0';
        if (d >= 10) break;
        if (significant < 19) {
            mantissa = mantissa * 10 + d;
            significant += mantissa != 0;
        } else {
            exact = false;
            ++scale;
        }
    }
    if (s < end && Unit(*s) == '.') {
        const Char* q = s + 1;
        size_t frac = 0;
        for (; q < end; ++q, ++frac) {
            const unsigned d = Unit(*q) - '0';
            if (d >= 10) break;
            if (significant < 19) {
                mantissa = mantissa * 10 + d;
                significant += mantissa != 0;
                --scale;
            } else {
                exact = false;
            }
        }
        // A point counts only beside a digit: "." alone is no number.
        if (digits + frac > 0) {
            digits += frac;
            s = q;
        }
    }
    if (digits == 0) {
        consumed = 0;
        return 0.0;
    }
    if (s < end && (Unit(*s) == 'e' || Unit(*s) == 'E')) {
        // An exponent counts only with digits; otherwise the "e" stays unread.
        const Char* e = s + 1;
        bool expNegative = false;
        if (e < end && (Unit(*e) == '+' || Unit(*e) == '-')) expNegative = Unit(*e++) == '-';
        int exponent = 0;
        const Char* first = e;
        while (e < end && IsDigitUnit(Unit(*e))) {
            if (exponent < 100000) exponent = exponent * 10 + int(Unit(*e) - '0');
            ++e;
        }
        if (e > first) {
            scale += expNegative ? -exponent : exponent;
            s = e;
        }
    }
    consumed = size_t(s - p);
    // An exact mantissa below 2^53 and a power of ten that is itself exact give
    // the correctly rounded value in one operation.
    if (exact && mantissa < (uint64_t(1) << 53) && scale >= -22 && scale <= 22) {
        double v = double(mantissa);
        v = scale < 0 ? v / kPow10[-scale] : v * kPow10[scale];
        return negative ? -v : v;
    }
    if (mantissa == 0) return negative ? -0.0 : 0.0;
    // Every unit taken is ASCII (digits, sign, point, "e").
    char stackBuf[96];
    std::string heapBuf;
    char* buf = stackBuf;
    if (consumed > sizeof stackBuf) {
        heapBuf.resize(consumed);
        buf = heapBuf.data();
    }
    size_t k = 0;
    for (const Char* q = p; q < s; ++q)
        if (!(q == p && Unit(*q) == '+')) buf[k++] = char(Unit(*q));
    return ConvertDecimal(buf, k);
}

// The "%d" ("%u") number at the start of at[0, room): the units it takes (0
// when there is none) and its value, saturated to int32 (uint32; an unsigned
// field takes no minus sign).
template <typename Char>
size_t ReadInteger(const Char* at, size_t room, char conv, int64_t& value) {
    size_t used = 0;
    bool negative = false;
    if (used < room && (Unit(at[0]) == '+' || (conv == 'd' && Unit(at[0]) == '-'))) {
        negative = Unit(at[0]) == '-';
        ++used;
    }
    const size_t digitsFrom = used;
    int64_t v = 0;
    while (used < room && IsDigitUnit(Unit(at[used]))) {
        if (v < (int64_t(1) << 40)) v = v * 10 + int64_t(Unit(at[used]) - '0');
        ++used;
    }
    if (used == digitsFrom) return 0;
    if (conv == 'u') {
        v = std::min<int64_t>(v, std::numeric_limits<uint32_t>::max());
    } else {
        if (negative) v = -v;
        v = std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    }
    value = v;
    return used;
}

// Reads text by format and hands each converted, not suppressed field to the
// sink, in order:
//   bool Integer(char conversion, int64_t value)  'd' (int32 range), 'u' (uint32 range), 'x'
//   bool Real(bool isLong, double value)          may be infinite: the sink saturates to its field
//   bool Text(std::basic_string_view<Char> word)  's', 'c', '['
// A sink that returns false ends the reading (the field is not counted).
// Returns the number of fields handed over, or -1 when the text ended before
// the first conversion could start (as the C library's EOF).
template <typename Char, typename Sink>
int Scan(std::basic_string_view<Char> text, std::string_view format, Sink& sink) {
    const size_t n = text.size();
    size_t pos = 0;
    size_t f = 0;
    int assigned = 0;
    bool started = false;
    auto skipSpace = [&] {
        while (pos < n && IsSpaceUnit(Unit(text[pos]))) ++pos;
    };
    auto ended = [&] { return started ? assigned : -1; };
    while (f < format.size()) {
        const char fc = format[f];
        if (fc == ' ' || fc == '\t' || fc == '\n' || fc == '\r') {
            skipSpace();
            ++f;
            continue;
        }
        if (fc != '%') {
            if (pos >= n) return ended();
            if (Unit(text[pos]) != Unit(fc)) return assigned;
            ++pos;
            ++f;
            continue;
        }
        ++f;
        if (f < format.size() && format[f] == '%') {
            skipSpace();
            if (pos >= n) return ended();
            if (Unit(text[pos]) != '%') return assigned;
            ++pos;
            ++f;
            continue;
        }
        bool suppress = false;
        if (f < format.size() && format[f] == '*') {
            suppress = true;
            ++f;
        }
        size_t width = 0;
        while (f < format.size() && format[f] >= '0' && format[f] <= '9')
            width = width * 10 + size_t(format[f++] - '0');
        bool isLong = false;
        while (f < format.size() && (format[f] == 'l' || format[f] == 'L' || format[f] == 'h'))
            isLong |= format[f++] != 'h';
        if (f >= format.size()) return assigned;
        const char conv = format[f++];
        const size_t limit = width ? width : std::numeric_limits<size_t>::max();
        // Every conversion but "%c" and "%[" skips white space first.
        if (conv != 'c' && conv != '[') skipSpace();
        if (pos >= n) return ended();
        started = true;
        const size_t room = std::min(limit, n - pos);
        const Char* const at = text.data() + pos;
        switch (conv) {
            case 'd':
            case 'u': {
                int64_t value = 0;
                const size_t used = ReadInteger(at, room, conv, value);
                if (!used) return assigned;
                pos += used;
                if (suppress) break;
                if (!sink.Integer(conv, value)) return assigned;
                ++assigned;
                break;
            }
            case 'x':
            case 'X': {
                size_t used = 0;
                bool negative = false;
                if (used < room && (Unit(at[0]) == '+' || Unit(at[0]) == '-')) {
                    negative = Unit(at[0]) == '-';
                    ++used;
                }
                const size_t digitsFrom = used;
                int64_t value = 0;
                while (used < room && HexValue(Unit(at[used])) >= 0) {
                    if (value < (int64_t(1) << 40)) value = value * 16 + HexValue(Unit(at[used]));
                    ++used;
                }
                if (used == digitsFrom) return assigned;
                pos += used;
                if (suppress) break;
                if (!sink.Integer('x', negative ? -value : value)) return assigned;
                ++assigned;
                break;
            }
            case 'f':
            case 'e':
            case 'g': {
                size_t consumed = 0;
                const double value = ReadDecimal(at, at + room, consumed);
                if (!consumed) return assigned;
                pos += consumed;
                if (suppress) break;
                if (!sink.Real(isLong, value)) return assigned;
                ++assigned;
                break;
            }
            case 's': {
                size_t used = 0;
                while (used < room && !IsSpaceUnit(Unit(at[used]))) ++used;
                if (!suppress && !width && used > CTextScan::kMaxWord) return assigned;  // never cut silently
                pos += used;
                if (suppress) break;
                if (!sink.Text(std::basic_string_view<Char>(at, used))) return assigned;
                ++assigned;
                break;
            }
            case 'c': {
                const size_t count = width ? width : 1;
                if (count > n - pos) return assigned;
                pos += count;
                if (suppress) break;
                if (!sink.Text(std::basic_string_view<Char>(at, count))) return assigned;
                ++assigned;
                break;
            }
            case '[': {
                // The listed characters (ranges "a-z" included), or all but them.
                bool negate = false;
                if (f < format.size() && format[f] == '^') {
                    negate = true;
                    ++f;
                }
                const size_t setFrom = f;
                // A "]" right after the opening bracket belongs to the set.
                if (f < format.size() && format[f] == ']') ++f;
                while (f < format.size() && format[f] != ']') ++f;
                const std::string_view set = format.substr(setFrom, f - setFrom);
                if (f < format.size()) ++f;
                auto inSet = [&](unsigned c) {
                    bool in = false;
                    for (size_t i = 0; i < set.size(); ++i) {
                        if (i + 2 < set.size() && set[i + 1] == '-') {
                            if (c >= Unit(set[i]) && c <= Unit(set[i + 2])) in = true;
                            i += 2;
                        } else if (Unit(set[i]) == c) {
                            in = true;
                        }
                    }
                    return in != negate;
                };
                size_t used = 0;
                while (used < room && inSet(Unit(at[used]))) ++used;
                if (used == 0) return assigned;
                if (!suppress && !width && used > CTextScan::kMaxWord) return assigned;  // never cut silently
                pos += used;
                if (suppress) break;
                if (!sink.Text(std::basic_string_view<Char>(at, used))) return assigned;
                ++assigned;
                break;
            }
            default:
                return assigned;
        }
    }
    return assigned;
}

// One conversion of a format made only of plain conversions.
struct S_SCANOP {
    char conversion;  // 'd', 'u', 'f' or 's'
    bool isLong;      // "%lf"
    bool suppress;    // "%*..."
};

// Reads a format made only of white space and the conversions "%d", "%u",
// "%f", "%lf" and "%s" (each possibly "*", no width) as Scan reads a format:
// its conversions in order into ops, at most max of them, and their count.
// False for any other format.
constexpr bool ReadPlainFormat(std::string_view format, S_SCANOP* ops, size_t max, size_t& count) {
    count = 0;
    size_t f = 0;
    while (f < format.size()) {
        const char c = format[f];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++f;
            continue;
        }
        if (c != '%' || count == max) return false;
        S_SCANOP op{0, false, false};
        if (++f < format.size() && format[f] == '*') {
            op.suppress = true;
            ++f;
        }
        if (f < format.size() && format[f] == 'l') {
            op.isLong = true;
            ++f;
        }
        if (f >= format.size()) return false;
        op.conversion = format[f++];
        const bool known = op.conversion == 'f' ||
                           (!op.isLong && (op.conversion == 'd' || op.conversion == 'u' || op.conversion == 's'));
        if (!known) return false;
        ops[count++] = op;
    }
    return true;
}

// A format read once, for formats used on many lines. A format made only of
// white space and the conversions "%d", "%u", "%f", "%lf" and "%s" (each
// possibly "*", no width) is kept as the list of its conversions: a line whose
// every field is one whole word of the right form is then read word by word,
// without going through the format again. Any other line, and any other
// format, is read by the format's text, so the results are always those of
// Scan with the text.
class CScanFormat {
public:
    using S_OP = S_SCANOP;
    static constexpr size_t kMaxOps = 24;

    explicit CScanFormat(std::string_view format)
        : m_Text(format), m_ByWords(ReadPlainFormat(format, m_Ops, kMaxOps, m_Count)) {}
    std::string_view Text() const { return m_Text; }
    bool ByWords() const { return m_ByWords; }
    const S_OP* begin() const { return m_Ops; }
    const S_OP* end() const { return m_Ops + m_Count; }

private:
    std::string m_Text;
    S_OP m_Ops[kMaxOps] = {};
    size_t m_Count = 0;
    bool m_ByWords = false;
};

// The usual integer word, an optional sign and at most nine digits up to
// white space or the end: its value, as ReadInteger gives it (no saturation
// can apply), and p moved past it. False (p unmoved) for anything else.
template <typename Char>
constexpr bool ReadShortIntegerWord(const Char*& p, const Char* end, bool takesMinus, int64_t& value) {
    const Char* q = p;
    bool negative = false;
    if (q < end && (Unit(*q) == '+' || (takesMinus && Unit(*q) == '-'))) negative = Unit(*q++) == '-';
    const Char* const digits = q;
    int64_t v = 0;
    // A tenth digit ends the reading before it is taken in: a long run of
    // digits must not overflow the value on its way to being refused.
    while (q < end && IsDigitUnit(Unit(*q))) {
        if (q - digits == 9) return false;
        v = v * 10 + int64_t(Unit(*q++) - '0');
    }
    if (q == digits || (q < end && !IsSpaceUnit(Unit(*q)))) return false;
    value = negative ? -v : v;
    p = q;
    return true;
}

// The usual decimal word, an optional sign and at most 15 digits with an
// optional fraction, up to white space or the end: its value, as
// ReadDecimal gives it, and p moved past it. False (p unmoved) for anything else.
template <typename Char>
inline bool ReadShortDecimalWord(const Char*& p, const Char* end, double& value) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const Char* q = p;
    bool negative = false;
    if (q < end && (Unit(*q) == '+' || Unit(*q) == '-')) negative = Unit(*q++) == '-';
    uint64_t m = 0;
    const Char* const whole = q;
    while (q < end && IsDigitUnit(Unit(*q))) m = m * 10 + (Unit(*q++) - '0');
    size_t digits = size_t(q - whole), frac = 0;
    if (q < end && Unit(*q) == '.') {
        const Char* const point = q++;
        while (q < end && IsDigitUnit(Unit(*q))) m = m * 10 + (Unit(*q++) - '0');
        frac = size_t(q - point - 1);
        digits += frac;
    }
    if (digits == 0 || digits > 15 || (q < end && !IsSpaceUnit(Unit(*q)))) return false;
    const double v = frac ? double(m) / kPow10[frac] : double(m);
    value = negative ? -v : v;
    p = q;
    return true;
}

// Scan with a format read once: the same fields, the same count, the same
// sink calls as Scan with the format's text.
template <typename Char, typename Sink>
int Scan(std::basic_string_view<Char> text, const CScanFormat& format, Sink& sink) {
    if (!format.ByWords()) return Scan(text, format.Text(), sink);
    struct S_WORD {
        const Char* at;
        size_t size;
        int64_t integer;
        double real;
    };
    S_WORD words[CScanFormat::kMaxOps];
    const Char* p = text.data();
    const Char* const end = p + text.size();
    // Every field first: a line that is not read word by word is read by the
    // text of the format from its start, nothing handed to the sink yet.
    size_t k = 0;
    for (const CScanFormat::S_OP& op : format) {
        while (p < end && IsSpaceUnit(Unit(*p))) ++p;
        if (p == end) return Scan(text, format.Text(), sink);
        S_WORD& w = words[k++];
        w.at = p;
        switch (op.conversion) {
            case 'd':
            case 'u':
                if (!ReadShortIntegerWord(p, end, op.conversion == 'd', w.integer))
                    p += ReadInteger(p, size_t(end - p), op.conversion, w.integer);
                break;
            case 'f':
                if (!ReadShortDecimalWord(p, end, w.real)) {
                    size_t consumed = 0;
                    w.real = ReadDecimal(p, end, consumed);
                    p += consumed;
                }
                break;
            default:
                while (p < end && !IsSpaceUnit(Unit(*p))) ++p;
                if (!op.suppress && size_t(p - w.at) > CTextScan::kMaxWord) return Scan(text, format.Text(), sink);
                break;
        }
        w.size = size_t(p - w.at);
        // A field that is not one whole word is left to the full reading.
        if (w.size == 0 || (p < end && !IsSpaceUnit(Unit(*p)))) return Scan(text, format.Text(), sink);
    }
    int assigned = 0;
    k = 0;
    for (const CScanFormat::S_OP& op : format) {
        const S_WORD& w = words[k++];
        if (op.suppress) continue;
        bool taken = false;
        switch (op.conversion) {
            case 'd':
            case 'u':
                taken = sink.Integer(op.conversion, w.integer);
                break;
            case 'f':
                taken = sink.Real(op.isLong, w.real);
                break;
            default:
                taken = sink.Text(std::basic_string_view<Char>(w.at, w.size));
                break;
        }
        if (!taken) return assigned;
        ++assigned;
    }
    return assigned;
}

}  // namespace textscan
