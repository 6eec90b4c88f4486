#pragma once
// A locale-independent, bounds-safe reader of one report line by a scanf-style
// format. Reports are scanned with the formats the server's layout fixes
// ("%s %f %d", literals, "%*s" to skip); this reader keeps their matching
// rules (white space in the format skips any white space, a literal must
// match, a conversion skips leading white space) while numbers are always read
// in the C locale, words go into std::string (no buffer to overrun) and a
// number that does not fit its field (out of range, inf, nan) fails to convert.
// Supported: %s %d %f %lf, each optionally with "*" and a width. Stateless.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

using ScanTarget = std::variant<std::string*, int32_t*, float*, double*>;

// Returns the number of fields converted and stored, or -1 when the line ended
// before the first conversion (as the C library does). Targets are consumed in
// order by the non-suppressed conversions; a conversion whose target has the
// wrong type ends the scan (a programming error caught by the tests).
int ScanReportLine(std::string_view line, std::string_view format, std::initializer_list<ScanTarget> targets);

// The C library's atoi on a word: blanks, sign, digits; anything else stops it.
// Values beyond int32 saturate.
int32_t ReportAtoi(std::string_view text);

// ASCII lower case (bytes above 0x7F are left as they are: code-page letters
// never decide a section).
std::string ReportToLower(std::string_view text);
bool ReportEqualNoCase(std::string_view a, std::string_view b);
