#pragma once
// Numbers in scenario texts, always in the C locale whatever the process
// locale is: the scans of the C run time (atol, atof, _wtol, _wtof, "%d",
// "%lf") and the text forms the writers produce.
#include <string>
#include <string_view>

namespace SCENARIO {

// Leading white space, an optional sign, the longest numeric prefix; 0 when there is none.
// Integers outside the 32-bit range are clamped.
int LeadingInt(std::string_view text);
int LeadingInt(std::u16string_view text);
double LeadingDouble(std::string_view text);
double LeadingDouble(std::u16string_view text);

// As LeadingInt / LeadingDouble, but false (value untouched) when no number begins the text.
bool ScanInt(std::string_view text, int& value);
bool ScanDouble(std::string_view text, double& value);

// "%g": six significant digits.
std::u16string FormatShort(double value);
// The shortest text that reads back as the same double.
std::string FormatExact(double value);

std::u16string AsciiToWide(std::string_view text);
// Each UTF-16 unit above 0x7F becomes '?'; used only on texts meant to hold numbers.
std::string WideToAscii(std::u16string_view text);

}  // namespace SCENARIO
