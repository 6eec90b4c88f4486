#pragma once
// COrderScanner: the order language's word helpers. Order lines themselves are
// read by the client's one line reader (CTextScan) with the order formats
// ("%*s %s %d %f %s"): the count of fields read decides which form a line has.
// Stateless; any thread.
#include <QString>
#include <cstdint>
#include <string_view>

class COrderScanner {
public:
    // A group word: "max" in any case gives isMax; otherwise the integer the word
    // begins with (optional blanks and sign, then digits), 0 when it begins with none.
    static int32_t GroupNumber(std::u16string_view word, bool& isMax);
    // The integer a text begins with, as the C library's atoi reads it, saturated to int32.
    static int32_t LeadingInteger(std::u16string_view text);
    // Why a name the user gives (a planet's, a ship type's) cannot stand as one
    // word of an order line that the reader and the server take as that name;
    // empty when it can (an empty name too: the caller decides about those).
    // A name is letters, digits and _ # $ ( ) % { }, at most 64 characters, does
    // not begin with "#" (that is a planet's number) and is not one of the
    // server's own words ("max", "ship").
    static QString NameProblem(const QString& name);
};
