#include "client/foundation/TextScan.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "client/foundation/Text.h"

namespace {

template <typename Char>
char16_t Unit(Char c) {
    return char16_t(std::make_unsigned_t<Char>(c));
}

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// A parsed "[...]" set: the listed characters (ranges "a-z" included), or all but them.
struct CharSet {
    std::u16string chars;
    bool negate = false;
    bool Contains(char16_t c) const {
        bool in = false;
        for (size_t i = 0; i < chars.size(); ++i) {
            if (i + 2 < chars.size() && chars[i + 1] == u'-') {
                if (c >= chars[i] && c <= chars[i + 2]) in = true;
                i += 2;
            } else if (chars[i] == c) {
                in = true;
            }
        }
        return in != negate;
    }
};

bool IsSpaceUnit(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 11 || c == 12; }

// The strict decimal number at the start of the text, at most limit units; 0
// units consumed when there is none.
template <typename Char>
double ReadDecimal(std::basic_string_view<Char> text, size_t limit, size_t& consumed) {
    const std::basic_string_view<Char> slice = text.substr(0, limit);
    if constexpr (std::is_same_v<Char, char16_t>) {
        return ParseNumber(slice, &consumed);
    } else {
        // A number is ASCII: the narrow text is widened unit by unit (a byte
        // above 0x7F is no digit and ends the number either way).
        std::u16string wide(slice.size(), u'\0');
        for (size_t i = 0; i < slice.size(); ++i) wide[i] = Unit(slice[i]);
        return ParseNumber(wide, &consumed);
    }
}

template <typename Char>
int ScanText(std::basic_string_view<Char> text, std::string_view format, std::vector<S_BASICSCANFIELD<Char>>& fields) {
    const size_t kMaxWord = CTextScan::kMaxWord;
    auto IsSpace = [](Char c) { return IsSpaceUnit(Unit(c)); };
    auto IsDigit = [](Char c) { return Unit(c) >= u'0' && Unit(c) <= u'9'; };
    auto HexValue = [](Char c) { return ::HexValue(Unit(c)); };
    fields.clear();
    size_t pos = 0;
    size_t f = 0;
    int assigned = 0;
    auto skipSpace = [&] {
        while (pos < text.size() && IsSpace(text[pos])) ++pos;
    };
    while (f < format.size()) {
        const char fc = format[f];
        if (fc == ' ' || fc == '\t' || fc == '\n' || fc == '\r') {
            skipSpace();
            ++f;
            continue;
        }
        if (fc != '%') {
            if (pos >= text.size() || Unit(text[pos]) != char16_t(static_cast<unsigned char>(fc))) return assigned;
            ++pos;
            ++f;
            continue;
        }
        ++f;
        if (f < format.size() && format[f] == '%') {
            skipSpace();
            if (pos >= text.size() || Unit(text[pos]) != u'%') return assigned;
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
        while (f < format.size() && (format[f] == 'l' || format[f] == 'L' || format[f] == 'h')) ++f;
        if (f >= format.size()) return assigned;
        const char conv = format[f++];
        S_BASICSCANFIELD<Char> field;
        switch (conv) {
            case 'd':
            case 'u': {
                skipSpace();
                size_t limit = width ? width : std::numeric_limits<size_t>::max();
                size_t start = pos, used = 0;
                bool negative = false;
                // An unsigned field takes no minus sign.
                if (pos < text.size() && used < limit &&
                    (Unit(text[pos]) == u'+' || (conv == 'd' && Unit(text[pos]) == u'-'))) {
                    negative = Unit(text[pos]) == u'-';
                    ++pos;
                    ++used;
                }
                int64_t value = 0;
                size_t digits = 0;
                while (pos < text.size() && used < limit && IsDigit(text[pos])) {
                    if (value < (int64_t(1) << 40)) value = value * 10 + (Unit(text[pos]) - u'0');
                    ++pos;
                    ++used;
                    ++digits;
                }
                if (!digits) {
                    pos = start;
                    return assigned;
                }
                if (conv == 'u') {
                    field.integer = std::min<int64_t>(value, std::numeric_limits<uint32_t>::max());
                    break;
                }
                if (negative) value = -value;
                if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
                if (value < std::numeric_limits<int32_t>::min()) value = std::numeric_limits<int32_t>::min();
                field.integer = value;
                break;
            }
            case 'x':
            case 'X': {
                skipSpace();
                size_t limit = width ? width : std::numeric_limits<size_t>::max();
                size_t used = 0;
                bool negative = false;
                if (pos < text.size() && used < limit && (Unit(text[pos]) == u'+' || Unit(text[pos]) == u'-')) {
                    negative = Unit(text[pos]) == u'-';
                    ++pos;
                    ++used;
                }
                int64_t value = 0;
                size_t digits = 0;
                while (pos < text.size() && used < limit && HexValue(text[pos]) >= 0) {
                    if (value < (int64_t(1) << 40)) value = value * 16 + HexValue(text[pos]);
                    ++pos;
                    ++used;
                    ++digits;
                }
                if (!digits) return assigned;
                field.integer = negative ? -value : value;
                break;
            }
            case 'f':
            case 'e':
            case 'g': {
                skipSpace();
                size_t consumed = 0;
                const double value =
                    ReadDecimal(text.substr(pos), width ? width : std::numeric_limits<size_t>::max(), consumed);
                if (!consumed) return assigned;
                field.real = value;
                pos += consumed;
                break;
            }
            case 's': {
                skipSpace();
                const size_t start = pos;
                const size_t limit = width ? width : std::numeric_limits<size_t>::max();
                while (pos < text.size() && pos - start < limit && !IsSpace(text[pos])) ++pos;
                if (pos == start) return assigned;
                if (!suppress && !width && pos - start > kMaxWord) return assigned;  // never cut silently
                field.text.assign(text.substr(start, pos - start));
                break;
            }
            case 'c': {
                size_t count = width ? width : 1;
                if (pos + count > text.size()) return assigned;
                field.text.assign(text.substr(pos, count));
                pos += count;
                break;
            }
            case '[': {
                CharSet set;
                if (f < format.size() && format[f] == '^') {
                    set.negate = true;
                    ++f;
                }
                // A "]" right after the opening bracket belongs to the set.
                if (f < format.size() && format[f] == ']') set.chars += u']', ++f;
                while (f < format.size() && format[f] != ']')
                    set.chars += char16_t(static_cast<unsigned char>(format[f++]));
                if (f < format.size()) ++f;
                const size_t start = pos;
                const size_t limit = width ? width : std::numeric_limits<size_t>::max();
                while (pos < text.size() && pos - start < limit && set.Contains(Unit(text[pos]))) ++pos;
                if (pos == start) return assigned;
                if (!suppress && !width && pos - start > kMaxWord) return assigned;  // never cut silently
                field.text.assign(text.substr(start, pos - start));
                break;
            }
            default:
                return assigned;
        }
        if (!suppress) {
            fields.push_back(std::move(field));
            ++assigned;
        }
    }
    return assigned;
}

}  // namespace

bool CTextScan::IsSpace(char16_t c) { return IsSpaceUnit(c); }

int CTextScan::Scan(std::u16string_view text, std::string_view format, std::vector<S_SCANFIELD>& fields) {
    return ScanText(text, format, fields);
}

int CTextScan::Scan(std::string_view text, std::string_view format, std::vector<S_NARROWSCANFIELD>& fields) {
    return ScanText(text, format, fields);
}
