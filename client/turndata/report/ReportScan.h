#pragma once
// ScanReportLine: one report line read by a scanf-style format into typed
// targets, by the client's one line reader (client/foundation/TextScan.h: its
// matching rules, C-locale strict decimals, saturation of numbers that do not
// fit their field, and its word limit). Reports are scanned with the formats
// the server's layout fixes ("%s %f %d", literals, "%*s" to skip); words go
// into std::string, so there is no buffer to overrun. Stateless.
#include <array>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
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

// A row format fixed when the program is built, for the rows read most: white
// space and the conversions "%d", "%u", "%f", "%lf" and "%s" (no "*", no width,
// no literal), checked against the targets' types by the compiler.
template <size_t N>
struct CFixedRowFormat {
    char text[N] = {};
    constexpr CFixedRowFormat(const char (&format)[N]) {
        for (size_t i = 0; i < N; ++i) text[i] = format[i];
    }
    constexpr std::string_view View() const { return std::string_view(text, N - 1); }
};

namespace reportrow {

template <CFixedRowFormat F>
constexpr size_t kFieldCount = [] {
    size_t n = 0;
    for (char c : F.View()) n += c == '%';
    return n;
}();

// The conversions of F, in order; a format beyond the plain ones, or one that
// skips a field, does not compile.
template <CFixedRowFormat F>
constexpr std::array<textscan::S_SCANOP, kFieldCount<F>> kFields = [] {
    std::array<textscan::S_SCANOP, kFieldCount<F>> ops{};
    size_t count = 0;
    if (!textscan::ReadPlainFormat(F.View(), ops.data(), ops.size(), count) || count != ops.size())
        throw "only blanks and the conversions %d, %u, %f, %lf and %s";
    for (const textscan::S_SCANOP& op : ops)
        if (op.suppress) throw "every field has its target";
    return ops;
}();

template <typename T>
constexpr bool Fits(textscan::S_SCANOP op) {
    if constexpr (std::is_same_v<T, int32_t>) return op.conversion == 'd';
    if constexpr (std::is_same_v<T, uint32_t>) return op.conversion == 'u';
    if constexpr (std::is_same_v<T, float>) return op.conversion == 'f' && !op.isLong;
    if constexpr (std::is_same_v<T, double>) return op.conversion == 'f' && op.isLong;
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) return op.conversion == 's';
    return false;
}

// A field is held as read until the whole row is known; words as views of the line.
template <typename T>
using Held = std::conditional_t<std::is_same_v<T, std::string>, std::string_view, T>;

enum class E_FIELD {
    Taken,    // read, as the full reading reads it
    Refused,  // the full reading stops here too: no number starts with this character
    Unsure,   // left to the full reading (a long number, an exponent, the end of the line...)
};

// Inlined into each row's reading: a row of sixteen fields would otherwise
// spend a good part of its time calling and returning.
template <typename T>
[[gnu::always_inline]] inline E_FIELD ReadField(const char*& p, const char* end, Held<T>& out) {
    using textscan::IsDigitUnit;
    using textscan::IsSpaceUnit;
    using textscan::Unit;
    while (p < end && IsSpaceUnit(Unit(*p))) ++p;
    if (p == end) return E_FIELD::Unsure;
    const unsigned first = Unit(*p);
    if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t>) {
        int64_t v = 0;
        if (textscan::ReadShortIntegerWord(p, end, std::is_same_v<T, int32_t>, v)) {
            out = T(v);  // at most nine digits: nothing to saturate
            return E_FIELD::Taken;
        }
        return first == '+' || first == '-' || IsDigitUnit(first) ? E_FIELD::Unsure : E_FIELD::Refused;
    } else if constexpr (std::is_floating_point_v<T>) {
        double v = 0;
        if (textscan::ReadShortDecimalWord(p, end, v)) {
            out = T(v);  // at most 15 digits: within a float's range
            return E_FIELD::Taken;
        }
        return first == '+' || first == '-' || first == '.' || IsDigitUnit(first) ? E_FIELD::Unsure : E_FIELD::Refused;
    } else {
        const char* const from = p;
        while (p < end && !IsSpaceUnit(Unit(*p))) ++p;
        if (size_t(p - from) > CTextScan::kMaxWord) return E_FIELD::Unsure;
        out = std::string_view(from, size_t(p - from));
        return E_FIELD::Taken;
    }
}

}  // namespace reportrow

// ScanReportLine with a fixed row format and typed targets: the same count and
// the same values. A row of plain words is read in one pass straight into its
// fields, without the generic engine; any other row is read by it.
template <CFixedRowFormat F, typename... T>
int ScanReportRow(std::string_view line, T*... targets) {
    constexpr auto& fields = reportrow::kFields<F>;
    static_assert(fields.size() == sizeof...(T), "one target per conversion");
    return [&]<size_t... I>(std::index_sequence<I...>) {
        static_assert((reportrow::Fits<T>(fields[I]) && ...), "each target of its conversion's type");
        std::tuple<reportrow::Held<T>...> held;
        const char* p = line.data();
        const char* const end = p + line.size();
        reportrow::E_FIELD last = reportrow::E_FIELD::Taken;
        size_t taken = 0;
        ((last == reportrow::E_FIELD::Taken &&
          (last = reportrow::ReadField<T>(p, end, std::get<I>(held))) == reportrow::E_FIELD::Taken && ++taken),
         ...);
        if (last == reportrow::E_FIELD::Unsure) {
            static const textscan::CScanFormat format(F.View());
            return ScanReportLine(line, format, {targets...});
        }
        ((I < taken ? void(*targets = std::get<I>(held)) : void()), ...);
        return int(taken);
    }
    (std::index_sequence_for<T...>{});
}

// The C library's atoi on a word: blanks, sign, digits; anything else stops it.
// Values beyond int32 saturate.
int32_t ReportAtoi(std::string_view text);

// A hash of a report's line, eight bytes at a time, for the tables that find
// the lines read before by their text.
struct S_REPORTLINEHASH {
    size_t operator()(std::string_view line) const;
};

// ASCII lower case (bytes above 0x7F are left as they are: code-page letters
// never decide a section).
std::string ReportToLower(std::string_view text);

namespace reportcase {

// Eight bytes with their ASCII capitals lowered; every other byte (code-page
// letters above 0x7F included) as it is. No byte carries into the next: each
// sum below stays under 0x100.
inline uint64_t LowerAscii8(uint64_t bytes) {
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t low7 = bytes & ~kHigh;
    const uint64_t fromA = low7 + 0x3F3F3F3F3F3F3F3Full;  // high bit set from 'A' (0x41) up
    const uint64_t pastZ = low7 + 0x2525252525252525ull;  // high bit set from '[' (0x5B) up
    const uint64_t capital = fromA & ~pastZ & ~bytes & kHigh;
    return bytes | (capital >> 2);
}

inline uint64_t Load8(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The 1 to 8 bytes at p in one number, by loads that overlap: two texts of the
// same length give equal numbers only when every byte is equal.
inline uint64_t LoadUpTo8(const char* p, size_t n) {
    if (n >= 4) {
        uint32_t first, last;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + n - 4, 4);
        return first | uint64_t(last) << 32;
    }
    return uint8_t(p[0]) | uint64_t(uint8_t(p[n / 2])) << 8 | uint64_t(uint8_t(p[n - 1])) << 16;
}

}  // namespace reportcase

// Words of a report row (states, cargo, titles) are compared eight bytes at a
// time, inline: every row of a long table compares a few.
inline bool ReportEqualNoCase(std::string_view a, std::string_view b) {
    using reportcase::Load8;
    using reportcase::LoadUpTo8;
    using reportcase::LowerAscii8;
    const size_t n = a.size();
    if (n != b.size()) return false;
    if (n <= 8) return n == 0 || LowerAscii8(LoadUpTo8(a.data(), n)) == LowerAscii8(LoadUpTo8(b.data(), n));
    for (size_t i = 0; i + 8 < n; i += 8)
        if (LowerAscii8(Load8(a.data() + i)) != LowerAscii8(Load8(b.data() + i))) return false;
    return LowerAscii8(Load8(a.data() + n - 8)) == LowerAscii8(Load8(b.data() + n - 8));
}
