/*
 * Connects the public scanner calls to the engine in the header and supplies its slower number
 * conversion. Both CTextScan::Scan forms go through ScanInto, where VectorSink appends one element
 * per assigned field.
 */
#include "client/foundation/TextScan.h"

#include <locale.h>

#include <charconv>
#include <clocale>
#include <cstdlib>

namespace textscan {

double ConvertDecimal(const char* text, size_t n) {
    double v = 0.0;
    const auto r = std::from_chars(text, text + n, v, std::chars_format::general);
    if (r.ec == std::errc()) return v;
    // Out of range: the C library's answer (infinity, or the nearest tiny
    // value) in the C locale's notation.
    std::string copy(text, n);
    // strtod_l needs the terminated copy, since the caller gives only a pointer and a length.
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    v = strtod_l(copy.c_str(), nullptr, c);
    freelocale(c);
    return v;
}

}  // namespace textscan

namespace {

// Collects the fields as the vector form hands them out.
template <typename Char>
struct VectorSink {
    // Refers to the caller's vector, so fields read before a mismatch stay there. Each element has
    // one member set; the others keep their defaults.
    std::vector<S_BASICSCANFIELD<Char>>& fields;
    bool Integer(char, int64_t value) {
        fields.emplace_back().integer = value;
        return true;
    }
    bool Real(bool, double value) {
        fields.emplace_back().real = textscan::SaturateToDouble(value);
        return true;
    }
    bool Text(std::basic_string_view<Char> word) {
        fields.emplace_back().text.assign(word);
        return true;
    }
};

template <typename Char>
int ScanInto(std::basic_string_view<Char> text, std::string_view format, std::vector<S_BASICSCANFIELD<Char>>& fields) {
    fields.clear();
    VectorSink<Char> sink{fields};
    // The engine's -1, for text that ended before the first conversion, becomes 0.
    return std::max(textscan::Scan(text, format, sink), 0);
}

}  // namespace

bool CTextScan::IsSpace(char16_t c) { return textscan::IsSpaceUnit(c); }

int CTextScan::Scan(std::u16string_view text, std::string_view format, std::vector<S_SCANFIELD>& fields) {
    return ScanInto(text, format, fields);
}

int CTextScan::Scan(std::string_view text, std::string_view format, std::vector<S_NARROWSCANFIELD>& fields) {
    return ScanInto(text, format, fields);
}
