#pragma once
// ScanReportLine: one report line read by a scanf-style format into typed
// targets, by the client's one line reader (client/foundation/TextScan.h: its
// matching rules, C-locale strict decimals, saturation of numbers that do not
// fit their field, and its word limit). Reports are scanned with the formats
// the server's layout fixes ("%s %f %d", literals, "%*s" to skip); words go
// into std::string, so there is no buffer to overrun. Stateless.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "client/foundation/PackedText.h"
#include "client/foundation/TextScan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The next line of a section's text from `pos` on, its line end kept, as
// every reader of a section takes them: a NUL byte ends the text, as it ends
// any C string the server wrote (holdsNul: whether the text has one, which
// spares most texts the search). False at the text's end.
inline bool NextReportLine(std::string_view text, bool holdsNul, size_t& pos, std::string_view& line) {
    if (pos >= text.size()) return false;
    size_t end = text.find('\n', pos);
    end = end == std::string_view::npos ? text.size() : end + 1;
    line = text.substr(pos, end - pos);
    const size_t nul = holdsNul ? line.find('\0') : std::string_view::npos;
    if (nul != std::string_view::npos) {
        line = line.substr(0, nul);
        pos = text.size();
        return !line.empty();
    }
    pos = end;
    return true;
}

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

// The digits of a word of n (1 to 8) bytes held in the high bytes of x (the
// eight bytes that end with the word, its first byte the most significant
// digit; the bytes before it are ignored): its value, with `point` the count
// of digits after its "." when it holds one, when it is digits with at most
// one "." (no sign, not "." alone, no "." unless pointAllowed); false for
// anything else, left to the byte by byte reading.
[[gnu::always_inline]] inline bool DigitsOf(uint64_t x, size_t n, bool pointAllowed, uint64_t& value, size_t& point) {
    // The word in the high bytes, its first byte the most significant
    // digit; the bytes before it become leading zeros.
    constexpr uint64_t kZeros = 0x3030303030303030ull;
    const uint64_t before = n == 8 ? 0 : ~uint64_t(0) >> (8 * n);
    x = (x & ~before) | (kZeros & before);
    point = 0;
    // A "." is taken out, the digits before it moved up into its byte. Where
    // no "." may be, one is left to the check of the digits below, which
    // refuses it as it refuses a second one.
    if (pointAllowed) {
        if (((x >> 40) & 0xFF) == '.') {
            // The report's usual number, two digits after its ".": no search for it.
            point = 2;
            x = ((x & 0xFFFFFFFFFFull) << 8) | (x & 0xFFFF000000000000ull) | 0x30;
        } else {
            constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
            const uint64_t dotted = x ^ 0x2E2E2E2E2E2E2E2Eull;
            const uint64_t dots = ~(((dotted & kLow7) + kLow7) | dotted) & ~kLow7;
            if (dots) {
                if ((dots & (dots - 1)) || n == 1) return false;
                const size_t at = size_t(__builtin_ctzll(dots)) / 8;  // the byte of the "."
                point = 7 - at;
                const uint64_t below = (uint64_t(1) << (8 * at)) - 1;
                const uint64_t above = at == 7 ? 0 : ~uint64_t(0) << (8 * at + 8);
                x = (x & above) | ((x & below) << 8) | 0x30;
            }
        }
    }
    constexpr uint64_t kHigh4 = 0xF0F0F0F0F0F0F0F0ull;
    if ((x & kHigh4) != kZeros || ((x + 0x0606060606060606ull) & kHigh4) != kZeros) return false;
    uint64_t d = x - kZeros;
    d = d * 10 + (d >> 8);
    d = (((d & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
         (((d >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
        32;
    value = d;
    return true;
}

// The words of a row of at most 64 bytes a half, found all at once: the
// row's white space (the scanner's: blank, tab, CR, LF, VT, FF) is mapped 16
// bytes at a time into a bit per byte, and the words are taken from the bits
// where they start and end, with no byte-by-byte search and no branch per
// byte. The bits of a row of two halves are kept in two words of 64: a row's
// words are taken from the first until it has none left, each with one plain
// bit count; a row of one half has no second word to turn to.
#if defined(__SSE2__)
#define ZELK_REPORT_ROW_WORDS 1
template <size_t Halves>
class CRowWordsOf {
public:
    static constexpr size_t kMaxBytes = 64 * Halves;

    // size <= kMaxBytes.
    [[gnu::always_inline]] inline CRowWordsOf(const char* line, size_t size) : m_Line(line), m_Size(size) {
        uint64_t spaces[2] = {0, 0};
        size_t i = 0;
        for (; i + 16 <= size; i += 16) spaces[i / 64] |= Spaces16(Load16(line + i)) << (i % 64);
        if (i < size) {
            const size_t rest = size - i;
            uint64_t tail;
            if (size >= 16) {
                // The line's last 16 bytes, their first ones mapped already.
                tail = Spaces16(Load16(line + size - 16)) >> (16 - rest);
            } else {
                char padded[16];
                std::memset(padded, ' ', sizeof padded);
                std::memcpy(padded, line, size);
                tail = Spaces16(Load16(padded));
            }
            // i is a multiple of 16 and rest below 16: the tail stays within its half.
            spaces[i / 64] |= (tail & ((uint64_t(1) << rest) - 1)) << (i % 64);
        }
        const uint64_t inLow = size >= 64 ? ~uint64_t(0) : (uint64_t(1) << size) - 1;
        const uint64_t low = ~spaces[0] & inLow;
        if constexpr (Halves == 1) {
            // A word starts at a byte of a word after none, and ends at one before none.
            m_Starts[0] = low & ~(low << 1);
            m_Ends[0] = low & ~(low >> 1);
        } else {
            const uint64_t inHigh = size <= 64 ? 0 : size == 128 ? ~uint64_t(0) : (uint64_t(1) << (size - 64)) - 1;
            const uint64_t high = ~spaces[1] & inHigh;
            m_Starts[0] = low & ~(low << 1);
            m_Starts[1] = high & ~((high << 1) | (low >> 63));
            m_Ends[0] = low & ~((low >> 1) | (high << 63));
            m_Ends[1] = high & ~(high >> 1);
        }
    }

    // The next word [from, to); false when the line has no more.
    [[gnu::always_inline]] inline bool Next(size_t& from, size_t& to) {
        if constexpr (Halves == 1) {
            if (!m_Starts[0]) return false;
        } else {
            if (!m_Starts[0]) {
                if (!m_Starts[1]) return false;
                m_Starts[0] = m_Starts[1];
                m_Starts[1] = 0;
                m_StartBase = 64;
            }
            // Every start has its end at or after it.
            if (!m_Ends[0]) {
                m_Ends[0] = m_Ends[1];
                m_Ends[1] = 0;
                m_EndBase = 64;
            }
        }
        from = m_StartBase + size_t(__builtin_ctzll(m_Starts[0]));
        to = m_EndBase + size_t(__builtin_ctzll(m_Ends[0])) + 1;
        m_Starts[0] &= m_Starts[0] - 1;
        m_Ends[0] &= m_Ends[0] - 1;
        return true;
    }

    // The word [from, to) as the digits of a number, read eight bytes at a
    // time: its value (with `point` the count of digits after its "." when
    // it holds one) when it is one to eight bytes of digits with at most one
    // "." (no sign, not "." alone); false for anything else, left to the byte
    // by byte reading.
    [[gnu::always_inline]] inline bool Digits(size_t from, size_t to, bool pointAllowed, uint64_t& value,
                                              size_t& point) const {
        const size_t n = to - from;
        if (n > 8) return false;
        uint64_t x;
        if (to >= 8) {
            std::memcpy(&x, m_Line + to - 8, 8);
        } else if (m_Size >= 8) {
            // A word within the line's first eight bytes: those, shifted up to its end.
            std::memcpy(&x, m_Line, 8);
            x <<= 8 * (8 - to);
        } else {
            return false;
        }
        return DigitsOf(x, n, pointAllowed, value, point);
    }

private:
    static __m128i Load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static uint64_t Spaces16(__m128i bytes) {
        // A blank, or a byte from 9 to 13 (tab, LF, VT, FF, CR).
        const __m128i control = _mm_sub_epi8(bytes, _mm_set1_epi8(9));
        const __m128i isControl = _mm_cmpeq_epi8(_mm_min_epu8(control, _mm_set1_epi8(4)), control);
        const __m128i isBlank = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
        return unsigned(_mm_movemask_epi8(_mm_or_si128(isBlank, isControl)));
    }

    const char* m_Line;
    size_t m_Size;
    // The bits of the row's first 64 bytes, then of the rest; once the first
    // half has no start (or end) left, the second takes its place and its base.
    uint64_t m_Starts[Halves];
    uint64_t m_Ends[Halves];
    size_t m_StartBase = 0;
    size_t m_EndBase = 0;
};
// A row of up to 128 bytes; one of up to 64 is read with half the bits.
using CRowWords = CRowWordsOf<2>;
using CShortRowWords = CRowWordsOf<1>;
// The formats of more fields than this are read by CRowWords alone: their rows
// seldom fit 64 bytes, and one reading of their many fields keeps them short.
constexpr size_t kShortRowFields = 10;

// ReadField for a row of CRowWords: the same results.
template <typename T, typename Words>
[[gnu::always_inline]] inline E_FIELD ReadRowWord(Words& words, const char* line, Held<T>& out) {
    size_t from = 0, to = 0;
    if (!words.Next(from, to)) return E_FIELD::Unsure;
    if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t>) {
        uint64_t value = 0;
        size_t point = 0;
        if (words.Digits(from, to, false, value, point)) {
            out = T(value);  // at most eight digits
            return E_FIELD::Taken;
        }
        const char* p = line + from;
        return ReadField<T>(p, line + to, out);
    } else if constexpr (std::is_floating_point_v<T>) {
        static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
        uint64_t value = 0;
        size_t point = 0;
        if (words.Digits(from, to, true, value, point)) {
            // As the short decimal reading works it out: at most eight digits are exact.
            const double v = point ? double(value) / kPow10[point] : double(value);
            out = T(v);
            return E_FIELD::Taken;
        }
        const char* p = line + from;
        return ReadField<T>(p, line + to, out);
    } else {
        out = std::string_view(line + from, to - from);
        return E_FIELD::Taken;
    }
}
#endif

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
        reportrow::E_FIELD last = reportrow::E_FIELD::Taken;
        size_t taken = 0;
#if defined(ZELK_REPORT_ROW_WORDS)
        if (reportrow::kFieldCount<F> <= reportrow::kShortRowFields &&
            line.size() <= reportrow::CShortRowWords::kMaxBytes) {
            reportrow::CShortRowWords words(line.data(), line.size());
            ((last == reportrow::E_FIELD::Taken &&
              (last = reportrow::ReadRowWord<T>(words, line.data(), std::get<I>(held))) == reportrow::E_FIELD::Taken &&
              ++taken),
             ...);
        } else if (line.size() <= reportrow::CRowWords::kMaxBytes) {
            reportrow::CRowWords words(line.data(), line.size());
            ((last == reportrow::E_FIELD::Taken &&
              (last = reportrow::ReadRowWord<T>(words, line.data(), std::get<I>(held))) == reportrow::E_FIELD::Taken &&
              ++taken),
             ...);
        } else
#endif
        {
            const char* p = line.data();
            const char* const end = p + line.size();
            ((last == reportrow::E_FIELD::Taken &&
              (last = reportrow::ReadField<T>(p, end, std::get<I>(held))) == reportrow::E_FIELD::Taken && ++taken),
             ...);
        }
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

// Whether the n bytes at a and b are the same: compared inline, sixteen bytes
// at a time (the last sixteen read again where they overlap), as the tables
// of lines read before compare a line with the one its hash finds.
inline bool SameReportBytes(const char* a, const char* b, size_t n) {
    auto load8 = [](const char* p) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    };
#if defined(__SSE2__)
    if (n >= 16) {
        auto same16 = [&](size_t at) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
            return _mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) == 0xFFFF;
        };
        for (size_t i = 0; i + 16 < n; i += 16)
            if (!same16(i)) return false;
        return same16(n - 16);
    }
#endif
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8)
            if (load8(a + i) != load8(b + i)) return false;
        return load8(a + n - 8) == load8(b + n - 8);
    }
    return n == 0 || packedtext::PackUpTo8(a, n) == packedtext::PackUpTo8(b, n);
}

inline bool SameReportText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && SameReportBytes(a.data(), b.data(), a.size());
}

// A hash of a report's line, sixteen bytes at a time (each pair of words
// multiplied out), for the tables that find the lines read before by their text.
struct S_REPORTLINEHASH {
    size_t operator()(std::string_view line) const {
        constexpr uint64_t k1 = 0xA0761D6478BD642Full, k2 = 0xE7037ED1A0B428DBull;
        auto mum = [](uint64_t a, uint64_t b) {
            const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
            return uint64_t(r) ^ uint64_t(r >> 64);
        };
        auto load8 = [](const char* p) {
            uint64_t v;
            std::memcpy(&v, p, 8);
            return v;
        };
        const char* p = line.data();
        const size_t n = line.size();
        uint64_t h = mum(uint64_t(n) ^ k1, k2);
        if (n >= 8) {
            size_t i = 0;
            for (; i + 16 <= n; i += 16) h = mum(load8(p + i) ^ k1 ^ h, load8(p + i + 8) ^ k2);
            // The last bytes (read again where they overlap those before).
            if (i < n) h = mum(load8(p + (n < 16 ? 0 : n - 16)) ^ k1 ^ h, load8(p + n - 8) ^ k2 ^ n);
        } else if (n > 0) {
            h = mum(packedtext::PackUpTo8(p, n) ^ k1 ^ h, k2 ^ n);
        }
        return size_t(h);
    }
};

// Lines of a report read before, by their text (which outlives the table),
// with what each read as: the lines are kept in one flat table and found by
// their hash and one comparison, without a standard map's nodes. find and
// emplace answer as a map's do; an entry's address is good until the next
// emplace.
template <typename T>
class CReportLineMap {
public:
    struct S_ENTRY {
        std::string_view first;
        T second{};
    };
    using iterator = S_ENTRY*;
    iterator end() const { return nullptr; }
    size_t size() const { return m_Count; }
    void clear() {
        m_Slots.clear();
        m_Count = 0;
    }
    iterator find(std::string_view line) {
        if (m_Slots.empty()) return nullptr;
        S_SLOT& s = m_Slots[Locate(line, Hash(line))];
        return s.hash ? &s.entry : nullptr;
    }
    std::pair<iterator, bool> emplace(std::string_view line, const T& value) {
        const auto [entry, added] = try_emplace(line);
        if (added) entry->second = value;
        return {entry, added};
    }
    // As emplace with T's default value, made only when the line is added.
    std::pair<iterator, bool> try_emplace(std::string_view line) {
        // At most half full: the probes stay short.
        if ((m_Count + 1) * 2 > m_Slots.size()) Grow();
        const uint32_t hash = Hash(line);
        S_SLOT& s = m_Slots[Locate(line, hash)];
        if (s.hash) return {&s.entry, false};
        s.hash = hash;
        s.entry.first = line;
        s.entry.second = T{};
        ++m_Count;
        return {&s.entry, true};
    }

private:
    struct S_SLOT {
        uint32_t hash = 0;  // 0: the slot is free
        S_ENTRY entry;
    };
    static uint32_t Hash(std::string_view line) {
        const uint64_t h = S_REPORTLINEHASH()(line);
        const uint32_t folded = uint32_t(h ^ (h >> 32));
        return folded ? folded : 1;
    }
    // The slot holding the line, or the free slot where it would go.
    size_t Locate(std::string_view line, uint32_t hash) const {
        const size_t mask = m_Slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const S_SLOT& s = m_Slots[i];
            if (s.hash == 0 || (s.hash == hash && SameReportText(s.entry.first, line))) return i;
        }
    }
    void Grow() {
        std::vector<S_SLOT> old(m_Slots.empty() ? 64 : m_Slots.size() * 2);
        old.swap(m_Slots);
        const size_t mask = m_Slots.size() - 1;
        for (const S_SLOT& s : old) {
            if (!s.hash) continue;
            size_t i = s.hash & mask;
            while (m_Slots[i].hash) i = (i + 1) & mask;
            m_Slots[i] = s;
        }
    }
    std::vector<S_SLOT> m_Slots;
    size_t m_Count = 0;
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

}  // namespace reportcase

// Words of a report row (states, cargo, titles) are compared eight bytes at a
// time, inline: every row of a long table compares a few.
inline bool ReportEqualNoCase(std::string_view a, std::string_view b) {
    using reportcase::Load8;
    using reportcase::LowerAscii8;
    const size_t n = a.size();
    if (n != b.size()) return false;
    if (n <= 8)
        return n == 0 ||
               LowerAscii8(packedtext::PackUpTo8(a.data(), n)) == LowerAscii8(packedtext::PackUpTo8(b.data(), n));
    for (size_t i = 0; i + 8 < n; i += 8)
        if (LowerAscii8(Load8(a.data() + i)) != LowerAscii8(Load8(b.data() + i))) return false;
    return LowerAscii8(Load8(a.data() + n - 8)) == LowerAscii8(Load8(b.data() + n - 8));
}
