#pragma once
// Reading and writing the arguments of order lines. The number parsers never
// throw: a word that is not a number gives -1 (integers) or 0 (reals), and
// integers saturate instead of overflowing.
#include <string>
#include <string_view>
#include <vector>

namespace VORLAX_TURN {

using OrderWords = std::vector<std::string>;

// atoi of the word, its absolute value; 0 for a word made only of "-.+0"
// (the empty word included), -1 for any other word that reads as 0.
int ParseUnsigned(std::string_view text);
// The same without the absolute value.
int ParseSigned(std::string_view text);
// |atof| of the word, at most 100000, rounded to 2 decimals; 0 for no number.
double ParseReal(std::string_view text);
// "%g" of the value rounded to 2 decimals, in the C locale.
std::string RealToString(double value);
// Refuses "-" and, in any case, "max" and "ship"; every other name (the empty one included) is allowed.
bool IsAllowedName(std::string_view name);
// ASCII upper case of the bytes a-z.
std::string AsciiUpper(std::string_view text);
// printf into a string of any length, in the C locale's number forms.
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace VORLAX_TURN
