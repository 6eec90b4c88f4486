#pragma once
// ScanReportLine: one report line read by a scanf-style format into typed
// targets, by the client's one line reader (client/foundation/TextScan.h: its
// matching rules, C-locale strict decimals, saturation of numbers that do not
// fit their field, and its word limit). Reports are scanned with the formats
// the server's layout fixes ("%s %f %d", literals, "%*s" to skip); words go
// into std::string, so there is no buffer to overrun. Stateless.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "client/foundation/TextScan.h"

// "%s" takes a std::string* (or a std::string_view*, which then points into
// the line), "%d" an int32_t*, "%u" a uint32_t*, "%f" a float* and "%lf" a double*.
using ScanTarget = std::variant<std::string*, int32_t*, uint32_t*, float*, double*, std::string_view*>;

// Returns the number of fields converted and stored, or -1 when the line ended
// before the first conversion (as the C library does). Targets are consumed in
// order by the non-suppressed conversions; a conversion whose target has the
// wrong type ends the scan (a programming error caught by the tests).
int ScanReportLine(std::string_view line, std::string_view format, std::initializer_list<ScanTarget> targets);
// The same with a format read once (a static CScanFormat beside the call), for
// the rows read many times.
int ScanReportLine(std::string_view line, const textscan::CScanFormat& format,
                   std::initializer_list<ScanTarget> targets);

// The C library's atoi on a word: blanks, sign, digits; anything else stops it.
// Values beyond int32 saturate.
int32_t ReportAtoi(std::string_view text);

// ASCII lower case (bytes above 0x7F are left as they are: code-page letters
// never decide a section).
std::string ReportToLower(std::string_view text);
bool ReportEqualNoCase(std::string_view a, std::string_view b);
