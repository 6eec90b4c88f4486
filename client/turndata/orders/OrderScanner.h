#pragma once
// COrderScanner: the order language's word helpers. Order lines themselves are
// read by the client's one line reader (CTextScan) with the order formats
// ("%*s %s %d %f %s"): the count of fields read decides which form a line has.
// Stateless; any thread.
#include <cstdint>
#include <string_view>

class COrderScanner {
public:
    // A group word: "max" in any case gives isMax; otherwise the integer the word
    // begins with (optional blanks and sign, then digits), 0 when it begins with none.
    static int32_t GroupNumber(std::u16string_view word, bool& isMax);
    // The integer a text begins with, as the C library's atoi reads it, saturated to int32.
    static int32_t LeadingInteger(std::u16string_view text);
};
