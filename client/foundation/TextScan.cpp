#include "client/foundation/TextScan.h"

#include <cmath>
#include <limits>

namespace {

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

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

}  // namespace

bool CTextScan::IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 11 || c == 12;
}

int CTextScan::Scan(std::u16string_view text, std::string_view format, std::vector<S_SCANFIELD>& fields) {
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
            if (pos >= text.size() || text[pos] != char16_t(static_cast<unsigned char>(fc))) return assigned;
            ++pos;
            ++f;
            continue;
        }
        ++f;
        if (f < format.size() && format[f] == '%') {
            skipSpace();
            if (pos >= text.size() || text[pos] != u'%') return assigned;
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
        S_SCANFIELD field;
        switch (conv) {
            case 'd':
            case 'u': {
                skipSpace();
                size_t limit = width ? width : std::numeric_limits<size_t>::max();
                size_t start = pos, used = 0;
                bool negative = false;
                if (pos < text.size() && used < limit && (text[pos] == u'+' || text[pos] == u'-')) {
                    negative = text[pos] == u'-';
                    ++pos;
                    ++used;
                }
                int64_t value = 0;
                size_t digits = 0;
                while (pos < text.size() && used < limit && IsDigit(text[pos])) {
                    if (value < (int64_t(1) << 40)) value = value * 10 + (text[pos] - u'0');
                    ++pos;
                    ++used;
                    ++digits;
                }
                if (!digits) {
                    pos = start;
                    return assigned;
                }
                if (conv == 'u') {
                    // Unsigned 32-bit: a negative number wraps, a larger one saturates.
                    if (value > int64_t(std::numeric_limits<uint32_t>::max()))
                        value = std::numeric_limits<uint32_t>::max();
                    field.integer = negative ? int64_t(uint32_t(-value)) : value;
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
                if (pos < text.size() && used < limit && (text[pos] == u'+' || text[pos] == u'-')) {
                    negative = text[pos] == u'-';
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
                size_t limit = width ? width : std::numeric_limits<size_t>::max();
                size_t start = pos;
                std::string number;
                auto take = [&](char16_t c) {
                    if (pos < text.size() && number.size() < limit && text[pos] == c) {
                        number += char(c);
                        ++pos;
                        return true;
                    }
                    return false;
                };
                auto takeDigits = [&] {
                    size_t n = 0;
                    while (pos < text.size() && number.size() < limit && IsDigit(text[pos])) {
                        number += char(text[pos++]);
                        ++n;
                    }
                    return n;
                };
                if (!take(u'+')) take(u'-');
                size_t digits = takeDigits();
                if (take(u'.')) digits += takeDigits();
                if (!digits) {
                    pos = start;
                    return assigned;
                }
                if (pos < text.size() && number.size() < limit && (text[pos] == u'e' || text[pos] == u'E')) {
                    // An exponent counts only with digits; otherwise the "e" stays unread.
                    size_t mark = pos;
                    std::string saved = number;
                    number += 'e';
                    ++pos;
                    if (!take(u'+')) take(u'-');
                    if (!takeDigits()) {
                        pos = mark;
                        number = saved;
                    }
                }
                field.real = std::strtod(number.c_str(), nullptr);
                break;
            }
            case 's': {
                skipSpace();
                size_t limit = width ? width : kMaxWord;
                size_t start = pos;
                while (pos < text.size() && pos - start < limit && !IsSpace(text[pos])) ++pos;
                if (pos == start) return assigned;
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
                size_t limit = width ? width : kMaxWord;
                size_t start = pos;
                while (pos < text.size() && pos - start < limit && set.Contains(text[pos])) ++pos;
                if (pos == start) return assigned;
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
