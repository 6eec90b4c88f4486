#pragma once
// ScanText: the client's one scanf-style line reader, over narrow and UTF-16
// text. It reads fields out of a text by a format, counting the fields it
// assigns as the C library's scanf does, so stored settings, user files and
// order lines keep the meaning they always had. Unlike the C library:
// - numbers are read in the C locale by the strict decimal parser
//   (ParseNumber): no "inf", "nan" or hexadecimal floats, whatever the locale;
// - integers saturate instead of wrapping ("%d" to int32, "%u" to uint32) and
//   "%u" takes no minus sign;
// - nothing is ever written past a buffer, with one overflow policy: "%Ns"
//   and "%N[...]" take at most N units as the format asks, and a stored "%s"
//   or "%[...]" without a width that meets a word longer than kMaxWord stops
//   the reading there (the count says how many fields came before), so a long
//   word is never cut silently into two fields. A skipped "%*s" takes its word
//   whatever its length.
// Supported: white space (skips any), literals, "%%", "%d", "%u" (also "%lu"),
// "%f" (also "%lf"), "%x"/"%X" (also "%Lx"), "%s", "%c", "%[set]",
// "%[^set]", each with an optional "*" (read, not counted) and width.
// Stateless; any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

template <typename Char>
struct S_BASICSCANFIELD {
    std::basic_string<Char> text;  // %s, %c, %[...]
    int64_t integer = 0;           // %d (saturated to int32), %u (saturated to uint32), %x
    double real = 0;               // %f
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
