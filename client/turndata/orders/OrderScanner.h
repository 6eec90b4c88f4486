#pragma once
// COrderScanner: reads the arguments of one order line the way the order
// language has always been read, by a scanf-like format ("%*s %s %d %f %s"):
// blanks in the format skip any white space, "%*s" skips a word, "%s" reads a
// word, "%d" an integer, "%f" a decimal number, "%lu" an unsigned integer, and
// any other character must match literally. Reading stops at the first field
// that does not fit; the count of fields read decides which form a line has.
// Unlike the C library it never writes past a buffer: a word longer than
// kMaxWord stops the reading, exactly where a fixed buffer would have ended it.
// Plain value class; any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct S_ORDERFIELD {
    std::u16string text;  // "%s": the word
    int64_t integer = 0;  // "%d" (saturated to int32) and "%lu" (0..0xFFFFFFFF)
    double real = 0;      // "%f"
};

class COrderScanner {
public:
    // Longest word a "%s" field takes (4094 units, the longest word order files have ever carried).
    static constexpr size_t kMaxWord = 4093;

    // Number of fields read (0 when none); fields receives them in order.
    static int Scan(std::u16string_view line, std::string_view format, std::vector<S_ORDERFIELD>& fields);

    // The white space that separates words.
    static bool IsBlank(char16_t c);
    // A group word: "max" in any case gives isMax; otherwise the integer the word
    // begins with (optional blanks and sign, then digits), 0 when it begins with none.
    static int32_t GroupNumber(std::u16string_view word, bool& isMax);
    // The integer a text begins with, as the C library's atoi reads it, saturated to int32.
    static int32_t LeadingInteger(std::u16string_view text);
};
