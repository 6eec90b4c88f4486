#pragma once
// ScanText: reads fields out of a text by a scanf-like format, counting the
// fields it assigns exactly as the C library's wide scanf does, so stored
// settings and user files keep the meaning they always had. Unlike the C
// library it never writes past a buffer: "%Ns" and "%N[...]" take at most N
// units, a "%s" without a width takes at most kMaxWord units.
// Supported: white space (skips any), literals, "%%", "%d", "%u" (also "%lu"), "%f" (also "%lf"),
// "%x"/"%X" (also "%Lx"), "%s", "%c", "%[set]", "%[^set]", each with an
// optional "*" (read, not counted) and width. Stateless; any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct S_SCANFIELD {
    std::u16string text;  // %s, %c, %[...]
    int64_t integer = 0;  // %d (saturated to int32), %u (uint32), %x
    double real = 0;      // %f
};

class CTextScan {
public:
    static constexpr size_t kMaxWord = 4096;

    // Number of fields assigned (0 when none); fields receives them in order.
    static int Scan(std::u16string_view text, std::string_view format, std::vector<S_SCANFIELD>& fields);
    // The white space of the scanner (blank, tab, CR, LF, VT, FF).
    static bool IsSpace(char16_t c);
};
