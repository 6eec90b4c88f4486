#pragma once
// Text helpers of the kernel: code-page conversion of names, decimal and "%g"
// formatting and atoi/atof-style parsing, all independent of the C locale, and
// the safe-name filter for names and passwords from outside.
#include <string>
#include <string_view>

namespace VORLAX_KERNEL {

// The OEM code page, the fallback of the conversions below.
constexpr int kOemCodePage = 866;

// One UTF-16 unit per byte; the OEM page when the given one cannot convert.
std::u16string CodePageToWide(std::string_view text, int codePage);
std::string WideToCodePage(std::u16string_view text, int codePage);

std::string IntToString(int value);
// printf "%g" in the C locale.
std::string FormatG(double value);
// atoi/atof in the C locale: leading blanks, an optional sign, the longest
// numeric prefix; 0 when there is none. Out-of-range integers saturate.
int ParseInt(std::string_view text);
double ParseDouble(std::string_view text);

// ParseDouble into a field, which keeps its value when the text gives an
// infinity or NaN (no finite game quantity can come from such a text).
void ParseFiniteInto(std::string_view text, double& field);

// Every character SCENARIO::SafeNameChar does not keep becomes "_" (letters,
// digits and "_#-.+<>*@!:{}$" are kept), and so does NUL: a name cut short at
// it wherever it becomes a C string would name something else.
void MakeSafeName(std::string& text);

// ASCII lower case of the bytes A-Z.
std::string AsciiLower(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace VORLAX_KERNEL
