#include "client/turndata/report/ReportGroupRow.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "client/foundation/TextScan.h"
#include "client/turndata/report/ReportScan.h"
#include "platform/report/ReportVocabulary.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// Rows are also read with the 32-byte instructions of processors that have
// them, chosen when the program runs.
#define ZELK_WIDE_ROWS 1
#endif

namespace {

// The writer's columns in its order: every one of the reader's groups, a
// rival's up to their speed.
static_assert(ReportVocabulary::GroupColumn::Count == 16 && ReportVocabulary::RivalGroupColumn::Speed == 9);

constexpr CFixedRowFormat kOwnGroupRow("%d %d %s %f %f %f %f %s %f %s %s %s %f %f %s %s");
constexpr CFixedRowFormat kOtherGroupRow("%d %s %f %f %f %f %s %f %s %f");

// Every field from a new row on: the formats' readings write the fields they
// read, and a row the caller used for the row before must not keep that
// row's fields where this one has none.
int ReadByFormats(std::string_view line, S_GROUPROW& row) {
    row = S_GROUPROW();
    float* t = row.tech;
    float mass;
    int got = ScanReportRow<kOwnGroupRow>(line, &row.number, &row.ships, &row.type, &t[0], &t[1], &t[2], &t[3],
                                          &row.cargo, &row.load, &row.destination, &row.origin, &row.range, &row.speed,
                                          &mass, &row.fleet, &row.state);
    if (got != 16) {
        row.number = -1;
        got = ScanReportRow<kOtherGroupRow>(line, &row.ships, &row.type, &t[0], &t[1], &t[2], &t[3], &row.cargo,
                                            &row.load, &row.destination, &row.speed);
    }
    return got;
}

enum class E_READ {
    All,     // every field, as ScanReportRow gives them
    Short,   // fewer than all: ScanReportRow stops short of them too
    Unsure,  // left to ScanReportRow (a sign, an exponent, a long number...)
};

// The words of a row of 16 to 128 bytes, as the scanner splits it (its white
// space: blank, tab, CR, LF, VT, FF). The row's bytes are mapped to a bit each,
// set inside a word, and the places where that bit changes are the words'
// edges: one walk over them gives every word's start and end, with no copy of
// the row and no byte by byte search.
class CRowEdges {
public:
    static constexpr size_t kMinBytes = 16;
    static constexpr size_t kMaxBytes = 128;

    // The blanks of a row (a bit a byte, the row's first 64 bytes in
    // spaces[0], the rest in spaces[1]), 16 bytes at a time; the last part
    // from the row's last 16 bytes, those before it mapped already.
    // kMinBytes <= size <= kMaxBytes.
    [[gnu::always_inline]] static inline void MapSpaces(const char* line, size_t size, uint64_t spaces[2]) {
        const size_t whole = size / 16;
        size_t c = 0;
        for (; c < whole && c < 4; ++c) spaces[0] |= Spaces16(line + 16 * c) << (16 * c);
        for (; c < whole; ++c) spaces[1] |= Spaces16(line + 16 * c) << (16 * c - 64);
        if (const size_t rest = size % 16) {
            const uint64_t last = Spaces16(line + size - 16) >> (16 - rest);
            if (c < 4)
                spaces[0] |= last << (16 * c);
            else
                spaces[1] |= last << (16 * c - 64);
        }
    }
#if defined(ZELK_WIDE_ROWS)
    // The row's word bytes (a bit a byte, set inside a word and nowhere past
    // the row; the first 64 bytes in `low`, the rest in `high`) 32 bytes at
    // a time, for a row of 32 to 128 bytes: its first 64 bytes and its last
    // 64 (its first 32 and last 32 when it is shorter), which overlap where
    // the row is shorter than 128 bytes. No branch on the row's size but for
    // a row shorter than 64 bytes, and none on the parts it has: a branch
    // that rows of every length took or not, by turns, was missed often and
    // cost more than the bytes read twice. True when the row has bytes past
    // its first 64.
    __attribute__((target("avx2,bmi,bmi2"), always_inline)) static inline bool MapWordsWide(const char* line,
                                                                                            size_t size, uint64_t& low,
                                                                                            uint64_t& high) {
        if (size < 64) {
            const uint64_t spaces = Spaces32(line) | Spaces32(line + size - 32) << (size - 32);
            low = _bzhi_u64(~spaces, unsigned(size));
            high = 0;
            return false;
        }
        const uint64_t first = Spaces32(line) | Spaces32(line + 32) << 32;
        const uint64_t last = Spaces32(line + size - 64) | Spaces32(line + size - 32) << 32;
        low = ~first;
        // The last 64 bytes' bits moved down to those past the first 64 (none
        // for a row of 64 bytes).
        high = _bzhi_u64(~last >> ((128 - size) & 63), unsigned(size - 64));
        return true;
    }
#endif

    // kMinBytes <= size <= kMaxBytes; spaces: the row's blanks, as MapSpaces maps them.
    [[gnu::always_inline]] inline CRowEdges(const char* line, size_t size, const uint64_t spaces[2]) : m_Line(line) {
        const uint64_t inLow = size >= 64 ? ~uint64_t(0) : (uint64_t(1) << size) - 1;
        const uint64_t inHigh = size <= 64 ? 0 : size == 128 ? ~uint64_t(0) : (uint64_t(1) << (size - 64)) - 1;
        List(~spaces[0] & inLow, ~spaces[1] & inHigh, size >= 64);
    }

    // low, high: the row's word bytes, as MapWordsWide maps them;
    // twoHalves: the row has bytes past its first 64.
    [[gnu::always_inline]] inline CRowEdges(const char* line, uint64_t low, uint64_t high, bool twoHalves)
        : m_Line(line) {
        List(low, high, twoHalves);
    }

    size_t Count() const { return m_Count; }
    const char* Line() const { return m_Line; }
    // The edges in order, each word's start and end: the first 32 are
    // those of the row's first 16 words (as many as it has).
    const uint8_t* Edges() const { return m_Edge; }
    [[gnu::always_inline]] inline size_t From(size_t i) const { return m_Edge[2 * i]; }
    [[gnu::always_inline]] inline size_t To(size_t i) const { return m_Edge[2 * i + 1]; }
    [[gnu::always_inline]] inline std::string_view Word(size_t i) const {
        return std::string_view(m_Line + From(i), To(i) - From(i));
    }

    // The eight bytes that end with word i, its last byte the most
    // significant; those before the row (for a word within its first eight
    // bytes) are zero. From the fifth word on, eight bytes at least lie
    // before a word's end (four words and four blanks before it).
    template <size_t i>
    [[gnu::always_inline]] inline uint64_t Last8() const {
        const size_t to = To(i);
        uint64_t x;
        if (i >= 4 || to >= 8) {
            std::memcpy(&x, m_Line + to - 8, 8);
        } else {
            std::memcpy(&x, m_Line, 8);
            x <<= 8 * (8 - to);
        }
        return x;
    }

private:
#if defined(__SSE2__)
    // A bit per byte of the 16 at p: set for a blank or a byte from 9 to 13 (tab,
    // LF, VT, FF, CR).
    static uint64_t Spaces16(const char* p) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i control = _mm_sub_epi8(bytes, _mm_set1_epi8(9));
        const __m128i isControl = _mm_cmpeq_epi8(_mm_min_epu8(control, _mm_set1_epi8(4)), control);
        const __m128i isBlank = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
        return unsigned(_mm_movemask_epi8(_mm_or_si128(isBlank, isControl)));
    }
#else
    static uint64_t Spaces16(const char* p) {
        uint64_t bits = 0;
        for (int i = 0; i < 16; ++i) bits |= uint64_t(textscan::IsSpaceUnit(textscan::Unit(p[i]))) << i;
        return bits;
    }
#endif
#if defined(ZELK_WIDE_ROWS)
    // The same for the 32 bytes at p, by one look-up: each byte's low four
    // bits pick the one white space byte with those bits (0xFF where there is
    // none, which no byte with them can equal: a byte with its top bit set
    // looks up zero), and a byte is white space where it equals what it picked.
    __attribute__((target("avx2,bmi,bmi2"), always_inline)) static inline uint64_t Spaces32(const char* p) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i spaceOfLowBits =
            _mm256_setr_epi8(' ', -1, -1, -1, -1, -1, -1, -1, -1, '\t', '\n', '\v', '\f', '\r', -1, -1, ' ', -1, -1, -1,
                             -1, -1, -1, -1, -1, '\t', '\n', '\v', '\f', '\r', -1, -1);
        return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(spaceOfLowBits, bytes), bytes)));
    }
#endif

    // A word starts where its bit turns on and ends where it turns off; the
    // edges alternate, a start first. They are listed eight bits of the map
    // at a time, by a table of the set bits of every byte: no branch and no
    // search per edge, and no loop (a loop's end, at a count of bytes that
    // changed from row to row, was missed often). The second half's bytes,
    // listed when the row has one, are zero past the row's end.
    [[gnu::always_inline]] inline void List(uint64_t low, uint64_t high, bool twoHalves) {
        const uint64_t edges[2] = {low ^ (low << 1), high ^ ((high << 1) | (low >> 63))};
        size_t n = 0;
        uint64_t place = 0;  // the byte's place, in every byte (at most 127: no carry)
        auto list = [&](unsigned bits) {
            const uint64_t at = kBitsOfByte.at[bits] + place;
            std::memcpy(m_Edge + n, &at, 8);
            n += kBitsOfByte.count[bits];
            place += 0x0808080808080808ull;
        };
#pragma GCC unroll 8
        for (size_t b = 0; b < 8; ++b) list(unsigned(edges[0] >> (8 * b)) & 0xFF);
        if (twoHalves) {
#pragma GCC unroll 8
            for (size_t b = 0; b < 8; ++b) list(unsigned(edges[1] >> (8 * b)) & 0xFF);
        }
        m_Edge[n] = 128;  // a word that runs to the end of a row of 128 bytes
        m_Count = (n + 1) / 2;
    }

    // The set bits of each byte, lowest first, in the bytes of `at`.
    struct S_BITSOFBYTE {
        uint64_t at[256];
        uint8_t count[256];
    };
    static constexpr S_BITSOFBYTE kBitsOfByte = [] {
        S_BITSOFBYTE t{};
        for (unsigned v = 0; v < 256; ++v) {
            unsigned k = 0;
            for (unsigned bit = 0; bit < 8; ++bit)
                if (v >> bit & 1) t.at[v] |= uint64_t(bit) << (8 * k++);
            t.count[v] = uint8_t(k);
        }
        return t;
    }();

    const char* m_Line;
    size_t m_Count;
    // The edges, and room for the eight bytes written for the last byte of the
    // map.
    uint8_t m_Edge[kMaxBytes + 8];
};

// The numbers of a format's fields, each in the slot of its kind (a word is
// taken from the row's words when the row is known).
template <size_t N>
struct S_FIELDS {
    int32_t d[N];
    float f[N];
};

// Field I of F from the row's words, as ScanReportRow's word by word reading
// takes it: a word of plain digits (with a "." for "%f") is its number; a
// word no number starts with ends the reading there (Short); anything else is
// left to ScanReportRow (Unsure). False when the reading stops at the field.
// `enough`: the row has a word for every field, so none is checked for one.
template <CFixedRowFormat F, bool enough, size_t I>
[[gnu::always_inline]] inline bool ReadField(const CRowEdges& words, S_FIELDS<reportrow::kFieldCount<F>>& out,
                                             E_READ& read) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
    constexpr textscan::S_SCANOP op = reportrow::kFields<F>[I];
    static_assert(op.conversion == 's' || op.conversion == 'd' || (op.conversion == 'f' && !op.isLong));
    if (!enough && I >= words.Count()) {
        // The row ends before the field: ScanReportRow counts the fields before it.
        read = E_READ::Short;
        return false;
    }
    if constexpr (op.conversion == 's') {
        return true;
    } else {
        constexpr bool real = op.conversion == 'f';
        const size_t n = words.To(I) - words.From(I);
        uint64_t value = 0;
        size_t point = 0;
        if (n <= 8 && reportrow::DigitsOf(words.Last8<I>(), n, real, value, point)) {
            if constexpr (real) {
                // The report's usual number has two digits after its ".": no look-up
                // for it.
                out.f[I] = float(point == 2   ? double(value) / 100.0
                                 : point == 0 ? double(value)
                                              : double(value) / kPow10[point]);
            } else {
                out.d[I] = int32_t(value);  // at most eight digits
            }
            return true;
        }
        const unsigned first = static_cast<unsigned char>(words.Word(I)[0]);
        const bool startsNumber =
            first == '+' || first == '-' || textscan::IsDigitUnit(first) || (real && first == '.');
        read = startsNumber ? E_READ::Unsure : E_READ::Short;
        return false;
    }
}

// Every field of F, in order, up to the first the reading stops at. Words
// past the format's fields are not looked at.
template <CFixedRowFormat F, bool enough, size_t... I>
[[gnu::always_inline]] inline E_READ ReadFields(const CRowEdges& words, S_FIELDS<reportrow::kFieldCount<F>>& out,
                                                std::index_sequence<I...>) {
    E_READ read = E_READ::All;
    (ReadField<F, enough, I>(words, out, read) && ...);
    return read;
}

template <CFixedRowFormat F>
[[gnu::always_inline]] inline E_READ ReadFields(const CRowEdges& words, S_FIELDS<reportrow::kFieldCount<F>>& out) {
    constexpr auto fields = std::make_index_sequence<reportrow::kFieldCount<F>>{};
    return words.Count() >= reportrow::kFieldCount<F> ? ReadFields<F, true>(words, out, fields)
                                                      : ReadFields<F, false>(words, out, fields);
}

#if defined(__SSE2__)
// The report's usual numbers, two at a time: a "%d" word of one to eight
// digits, a "%f" word of digits with two after its "." (at most eight bytes,
// ".50" too). The words' last eight bytes are taken as digits, checked, and
// summed by their places with 16-bit multiply-adds; a word of any other form
// is refused, and the row is then read field by field.
struct S_TWONUMBERS {
    // The bytes of a word of n bytes (0 to 8) in the eight that end with it.
    static inline const uint64_t kKeep[9] = {0,
                                             0xFF00000000000000ull,
                                             0xFFFF000000000000ull,
                                             0xFFFFFF0000000000ull,
                                             0xFFFFFFFF00000000ull,
                                             0xFFFFFFFFFF000000ull,
                                             0xFFFFFFFFFFFF0000ull,
                                             0xFFFFFFFFFFFFFF00ull,
                                             0xFFFFFFFFFFFFFFFFull};

    // Digits (0 to 9 each) of the two words, a "%f" word's "." made a zero
    // digit; false when either is longer than eight bytes. `inRange` is
    // cleared in a byte of either that is no digit, or where a "%f" word
    // has no "." at its usual place.
    template <bool real, size_t a, size_t b>
    [[gnu::always_inline]] static inline bool Digits(const CRowEdges& words, __m128i& digits, __m128i& inRange) {
        const size_t na = words.To(a) - words.From(a), nb = words.To(b) - words.From(b);
        if (na > 8 || nb > 8) return false;
        const __m128i bytes = _mm_set_epi64x(int64_t(words.Last8<b>()), int64_t(words.Last8<a>()));
        const __m128i keep = _mm_set_epi64x(int64_t(kKeep[nb]), int64_t(kKeep[na]));
        // Bytes before a word count as leading zeros; a digit becomes its
        // value, and a "." where a "%f" word has it ('.' - '0' is 0xFE)
        // becomes zero, anything else there something else than zero.
        const __m128i point = real ? _mm_set1_epi64x(int64_t(0x0000FE0000000000ull)) : _mm_setzero_si128();
        digits = _mm_xor_si128(_mm_and_si128(_mm_sub_epi8(bytes, _mm_set1_epi8('0')), keep), point);
        // At most 9 in every byte, and nothing in the "."'s.
        const __m128i most = real ? _mm_set1_epi64x(int64_t(0x0909000909090909ull)) : _mm_set1_epi8(9);
        inRange = _mm_and_si128(inRange, _mm_cmpeq_epi8(_mm_min_epu8(digits, most), digits));
        return true;
    }

    // The two words' values, as 32-bit integers in the low two lanes. The
    // first byte of a word is its most significant digit.
    template <bool real>
    [[gnu::always_inline]] static inline __m128i Values(__m128i digits) {
        const __m128i zero = _mm_setzero_si128();
        // Pairs of digits: 10 and 1; a "%f" word's fifth byte (its last whole
        // digit) weighs 100 beside its ".", so that its two halves add up.
        const __m128i pairWeights = real ? _mm_setr_epi16(10, 1, 10, 1, 100, 0, 10, 1) : _mm_set1_epi32(0x0001000A);
        const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(digits, zero), pairWeights),
                                              _mm_madd_epi16(_mm_unpackhi_epi8(digits, zero), pairWeights));
        // Fours of digits: the first four of either word, and the rest.
        const __m128i quadWeights = real ? _mm_setr_epi16(100, 1, 1, 1, 100, 1, 1, 1) : _mm_set1_epi32(0x00010064);
        const __m128i quads = _mm_madd_epi16(pairs, quadWeights);
        // The first four times 10000 (a "%f" word: 1000, its fifth digit is
        // counted with its fraction), plus the rest.
        const __m128i high = _mm_mul_epu32(quads, _mm_set1_epi32(real ? 1000 : 10000));
        const __m128i values = _mm_add_epi64(high, _mm_srli_epi64(quads, 32));
        return _mm_shuffle_epi32(values, _MM_SHUFFLE(3, 1, 2, 0));
    }

    // The values of two "%d" words.
    [[gnu::always_inline]] static inline void Integers(__m128i digits, int32_t& va, int32_t& vb) {
        const __m128i values = Values<false>(digits);
        va = _mm_cvtsi128_si32(values);
        vb = _mm_cvtsi128_si32(_mm_srli_si128(values, 4));
    }

    // The values of two "%f" words, each its digits over 100 in double and
    // then rounded to float, as the usual reading works it out.
    [[gnu::always_inline]] static inline void Reals(__m128i digits, float& va, float& vb) {
        const __m128d hundredths = _mm_div_pd(_mm_cvtepi32_pd(Values<true>(digits)), _mm_set1_pd(100.0));
        const __m128 values = _mm_cvtpd_ps(hundredths);
        va = _mm_cvtss_f32(values);
        vb = _mm_cvtss_f32(_mm_shuffle_ps(values, values, 1));
    }

    [[gnu::always_inline]] static inline bool AllInRange(__m128i inRange) {
        return _mm_movemask_epi8(inRange) == 0xFFFF;
    }
};

// A row of the reader's own groups whose numbers are all of the usual form;
// false for any other row (read field by field then). Every number is
// checked before any is converted.
[[gnu::always_inline]] inline bool ReadUsualOwnRow(const CRowEdges& w, S_FIELDS<16>& f) {
    using N = S_TWONUMBERS;
    __m128i inRange = _mm_set1_epi8(-1), counts, tech1, tech2, loadSpeed, mass;
    if (w.Count() < 16 || !N::Digits<false, 0, 1>(w, counts, inRange) || !N::Digits<true, 3, 4>(w, tech1, inRange) ||
        !N::Digits<true, 5, 6>(w, tech2, inRange) || !N::Digits<true, 8, 12>(w, loadSpeed, inRange) ||
        !N::Digits<true, 13, 13>(w, mass, inRange) || !N::AllInRange(inRange))
        return false;
    N::Integers(counts, f.d[0], f.d[1]);
    N::Reals(tech1, f.f[3], f.f[4]);
    N::Reals(tech2, f.f[5], f.f[6]);
    N::Reals(loadSpeed, f.f[8], f.f[12]);
    return true;
}

// The same for a rival's row.
[[gnu::always_inline]] inline bool ReadUsualOtherRow(const CRowEdges& w, S_FIELDS<10>& f) {
    using N = S_TWONUMBERS;
    __m128i inRange = _mm_set1_epi8(-1), ships, tech1, tech2, loadSpeed;
    if (w.Count() < 10 || !N::Digits<false, 0, 0>(w, ships, inRange) || !N::Digits<true, 2, 3>(w, tech1, inRange) ||
        !N::Digits<true, 4, 5>(w, tech2, inRange) || !N::Digits<true, 7, 9>(w, loadSpeed, inRange) ||
        !N::AllInRange(inRange))
        return false;
    N::Integers(ships, f.d[0], f.d[0]);
    N::Reals(tech1, f.f[2], f.f[3]);
    N::Reals(tech2, f.f[4], f.f[5]);
    N::Reals(loadSpeed, f.f[7], f.f[9]);
    return true;
}
#endif

#if defined(ZELK_WIDE_ROWS)
// The usual numbers of a row four words at a time, as S_TWONUMBERS reads two:
// each word's last eight bytes in an 8-byte lane of 32, checked and summed by
// their places lane by lane. The words' lengths are taken from the row's
// first 32 edges (its first 16 words' starts and ends) in one load, and the
// digits summed with byte by byte multiply-adds, two digits, then four, then
// eight: a word's value in four steps for the four words together.
struct S_USUALWIDE {
    // Byte 2i: the length of word i, for each of the row's first 16 words
    // it has (the other bytes are no length).
    __attribute__((target("avx2,bmi,bmi2"), always_inline)) static inline __m256i Lengths(__m256i edges) {
        return _mm256_sub_epi8(_mm256_srli_epi16(edges, 8), edges);
    }

    // The row's first 32 edges (its first 16 words' starts and ends).
    __attribute__((target("avx2,bmi,bmi2"), always_inline)) static inline __m256i Edges(const CRowEdges& words) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words.Edges()));
    }

    // The views of words a to d (or a to c: count 3) of the row at `line`,
    // written at once to the `count` views from `views` on, as a view holds
    // its length and then its first byte's address (ViewsHoldLengthFirst):
    // each word's length and start are taken from the lengths and the edges
    // (the low byte of each 16-bit lane of either is the word's), widened to
    // 64 bits and the start added to the row's address.
    template <size_t count, size_t a, size_t b, size_t c, size_t d = c>
    __attribute__((target("avx2,bmi,bmi2"), always_inline)) static inline void Views(__m256i lengths, __m256i edges,
                                                                                     const char* line,
                                                                                     std::string_view* views) {
        static_assert(sizeof(std::string_view) == 16 && (count == 3 || count == 4));
        // Each word's length and start in a 16-bit lane; the 8-byte parts
        // that hold words a and b in the first 16 bytes, c and d in the
        // second, and there the words' two lanes at the start.
        const __m256i lengthStart =
            _mm256_or_si256(_mm256_and_si256(lengths, _mm256_set1_epi16(0xFF)), _mm256_slli_epi16(edges, 8));
        constexpr int kParts = int(a / 4 | (b / 4) << 2 | (c / 4) << 4 | (d / 4) << 6);
        constexpr auto lane = [](size_t word, size_t part) { return uint64_t(8 * part + 2 * (word % 4)); };
        constexpr uint64_t kFirst =
            lane(a, 0) | (lane(a, 0) + 1) << 8 | lane(b, 1) << 16 | (lane(b, 1) + 1) << 24 | 0x8080808000000000ull;
        constexpr uint64_t kSecond =
            lane(c, 0) | (lane(c, 0) + 1) << 8 | lane(d, 1) << 16 | (lane(d, 1) + 1) << 24 | 0x8080808000000000ull;
        const __m256i picked = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(lengthStart, kParts),
                                                   _mm256_set_epi64x(-1, int64_t(kSecond), -1, int64_t(kFirst)));
        const __m256i address = _mm256_set_epi64x(int64_t(line), 0, int64_t(line), 0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(views),
                            _mm256_add_epi64(_mm256_cvtepu8_epi64(_mm256_castsi256_si128(picked)), address));
        const __m128i second = _mm256_extracti128_si256(picked, 1);
        if constexpr (count == 4)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(views + 2),
                                _mm256_add_epi64(_mm256_cvtepu8_epi64(second), address));
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(views + 2),
                             _mm_add_epi64(_mm_cvtepu8_epi64(second), _mm256_castsi256_si128(address)));
    }

    // Bit 2i set where word i is eight bytes at most (the other bits are no word's).
    __attribute__((target("avx2,bmi,bmi2"), always_inline)) static inline uint32_t Short(__m256i lengths) {
        return uint32_t(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(lengths, _mm256_set1_epi8(8)), lengths)));
    }

    // Digits (0 to 9 each) of words a to d, a "%f" word's "." made a zero
    // digit; bit k of `integers` makes the k-th a "%d" word. `ok` is cleared
    // in a byte that is no digit, or where a "%f" word has no "." at its
    // usual place. Each word is eight bytes at most (Short).
    template <unsigned integers, size_t a, size_t b, size_t c, size_t d>
    __attribute__((target("avx2,bmi,bmi2"), always_inline)) static inline __m256i Digits(const CRowEdges& words,
                                                                                         __m256i lengths, __m256i& ok) {
        // Each word's length in every byte of its lane: each 16-byte half
        // takes the two 8-byte parts of the lengths that hold its words'.
        constexpr int kParts = int(a / 4 | (b / 4) << 2 | (c / 4) << 4 | (d / 4) << 6);
        constexpr int64_t kInLow = int64_t(0x0101010101010101ull * (2 * (a % 4)));
        constexpr int64_t kInHigh = int64_t(0x0101010101010101ull * (8 + 2 * (b % 4)));
        constexpr int64_t kInLow2 = int64_t(0x0101010101010101ull * (2 * (c % 4)));
        constexpr int64_t kInHigh2 = int64_t(0x0101010101010101ull * (8 + 2 * (d % 4)));
        const __m256i parts = kParts == 0xE4 ? lengths : _mm256_permute4x64_epi64(lengths, kParts);
        const __m256i length = _mm256_shuffle_epi8(parts, _mm256_set_epi64x(kInHigh2, kInLow2, kInHigh, kInLow));
        // A word of n bytes keeps the last n of its lane.
        const __m256i keep = _mm256_cmpgt_epi8(length, _mm256_set1_epi64x(0x0001020304050607));
        const __m256i bytes = _mm256_set_epi64x(int64_t(words.Last8<d>()), int64_t(words.Last8<c>()),
                                                int64_t(words.Last8<b>()), int64_t(words.Last8<a>()));
        // Bytes before a word count as leading zeros; a digit becomes its
        // value, and a "." where a "%f" word has it ('.' - '0' is 0xFE)
        // becomes zero, anything else there something else than zero.
        constexpr uint64_t kPoint = 0x0000FE0000000000ull;
        const __m256i point = _mm256_set_epi64x(PerLane(integers, 3, 0, kPoint), PerLane(integers, 2, 0, kPoint),
                                                PerLane(integers, 1, 0, kPoint), PerLane(integers, 0, 0, kPoint));
        const __m256i digits =
            _mm256_xor_si256(_mm256_and_si256(_mm256_sub_epi8(bytes, _mm256_set1_epi8('0')), keep), point);
        // At most 9 in every byte, and nothing in the "."'s.
        constexpr uint64_t kMostReal = 0x0909000909090909ull, kMostInteger = 0x0909090909090909ull;
        const __m256i most = _mm256_set_epi64x(
            PerLane(integers, 3, kMostInteger, kMostReal), PerLane(integers, 2, kMostInteger, kMostReal),
            PerLane(integers, 1, kMostInteger, kMostReal), PerLane(integers, 0, kMostInteger, kMostReal));
        ok = _mm256_and_si256(ok, _mm256_cmpeq_epi8(_mm256_min_epu8(digits, most), digits));
        return digits;
    }

    // The four words' values as 32-bit integers, a "%f" word's in
    // hundredths: words a and b in the first two and again in the next two,
    // c and d in the last four likewise. The first byte of a word is its
    // most significant digit.
    template <unsigned integers>
    __attribute__((target("avx2,bmi,bmi2"), always_inline)) static inline __m256i Values(__m256i digits) {
        // Pairs of digits, 10 and 1; a "%f" word's fifth byte, its last
        // whole digit, alone beside its ".".
        constexpr uint64_t kPairsInteger = 0x010A010A010A010Aull, kPairsReal = 0x010A0001010A010Aull;
        const __m256i pairs =
            _mm256_maddubs_epi16(digits, _mm256_set_epi64x(PerLane(integers, 3, kPairsInteger, kPairsReal),
                                                           PerLane(integers, 2, kPairsInteger, kPairsReal),
                                                           PerLane(integers, 1, kPairsInteger, kPairsReal),
                                                           PerLane(integers, 0, kPairsInteger, kPairsReal)));
        // Fours: the first four digits of a word, and the rest (a "%f"
        // word's last whole digit 100 and its two after the ".").
        const __m256i quads = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
        // The first four times 10000 (a "%f" word: 1000), plus the rest.
        const __m256i halves = _mm256_packus_epi32(quads, quads);
        constexpr auto high = [](unsigned lane) { return int64_t(integers >> lane & 1 ? 10000 : 1000); };
        const __m256i weights = _mm256_set_epi64x(
            high(3) | 1 << 16 | high(2) << 32 | int64_t(1) << 48, high(1) | 1 << 16 | high(0) << 32 | int64_t(1) << 48,
            high(3) | 1 << 16 | high(2) << 32 | int64_t(1) << 48, high(1) | 1 << 16 | high(0) << 32 | int64_t(1) << 48);
        return _mm256_madd_epi16(halves, weights);
    }

    // The tech, load and speed of a row whose techs are `techs` (Values of
    // the four) and whose load and speed are the last two values of `rest`
    // (with `range`, its range value 4), each its hundredths over 100 rounded
    // to float, as the usual reading works it out (a product by 0.01 in
    // double rounds to the same float as the quotient for every value of
    // eight digits).
    template <bool range>
    __attribute__((target("avx2,bmi,bmi2"), always_inline)) static inline void Reals(__m256i techs, __m256i rest,
                                                                                     S_GROUPROW& row) {
        const __m128i fourTechs = _mm256_castsi256_si128(_mm256_permute4x64_epi64(techs, _MM_SHUFFLE(3, 3, 2, 0)));
        const __m256d hundredth = _mm256_set1_pd(0.01);
        _mm_storeu_ps(row.tech, _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(fourTechs), hundredth)));
        // Values 4 to 7: the range (or nothing), something else, the load and the speed.
        const __m128 reals =
            _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(rest, 1)), hundredth));
        static_assert(offsetof(S_GROUPROW, speed) == offsetof(S_GROUPROW, load) + sizeof(float));
        _mm_storeh_pi(reinterpret_cast<__m64*>(reinterpret_cast<char*>(&row) + offsetof(S_GROUPROW, load)), reals);
        if constexpr (range) _mm_store_ss(&row.rangeNumber, reals);
    }

    __attribute__((target("avx2,bmi,bmi2"), always_inline)) static inline bool AllDigits(__m256i ok) {
        return _mm256_movemask_epi8(ok) == -1;
    }

private:
    static constexpr int64_t PerLane(unsigned integers, unsigned lane, uint64_t integer, uint64_t real) {
        return int64_t(integers >> lane & 1 ? integer : real);
    }
};

// A row of the reader's own groups whose numbers are all of the usual form:
// Usual() tells whether it is one, and Store() then reads it into a row
// (which is left untouched for any other, read field by field then). Every
// number is checked before any is kept: the techs in one pass of four words,
// the number, the ships, the load and the speed in a second, the mass (only
// checked) and the range in a third. The range is kept when it is of the
// usual form or "-" (none, 0), else left to the caller with the row's other
// words. The row has 16 words at least.
struct S_USUALOWNWIDE {
    __attribute__((target("avx2,bmi,bmi2"), always_inline)) inline explicit S_USUALOWNWIDE(const CRowEdges& w)
        : edges(U::Edges(w)), lengths(U::Lengths(edges)), line(w.Line()) {
        __m256i ok = _mm256_set1_epi8(-1), massRangeOk = _mm256_set1_epi8(-1);
        techs = U::Values<0>(U::Digits<0, 3, 4, 5, 6>(w, lengths, ok));
        counts = U::Values<0b0011>(U::Digits<0b0011, 0, 1, 8, 12>(w, lengths, ok));
        // The mass in values 0 to 3 and 5 and 7, the range in 4 and 6 (the
        // values of a "%f" word are in hundredths in every place).
        const __m256i massRange = U::Values<0>(U::Digits<0, 13, 13, 11, 13>(w, lengths, massRangeOk));
        const uint32_t fits = U::Short(lengths), massRangeDigits = uint32_t(_mm256_movemask_epi8(massRangeOk));
        constexpr uint32_t kNumbers = 1u << 0 | 1u << 2 | 1u << 6 | 1u << 8 | 1u << 10 | 1u << 12 | 1u << 16 |
                                      1u << 24 | 1u << 26;  // words 0, 1, 3 to 6, 8, 12 and 13
        constexpr uint32_t kRangeLane = 0x00FF0000u, kRange = 1u << 22;
        usual = (fits & kNumbers) == kNumbers && U::AllDigits(ok) && (massRangeDigits | kRangeLane) == ~0u;
        const bool rangeNumber = (fits & kRange) && (massRangeDigits & kRangeLane) == kRangeLane;
        const bool rangeNone = w.To(11) - w.From(11) == 1 && w.Line()[w.From(11)] == '-';
        rangeRead = rangeNumber || rangeNone;
        // "-" is a range of 0 (what is kept of any other range not read is
        // never looked at): the range's value where its eight bytes are all
        // digits and its ".", else 0, without a move out of the vector.
        const __m256i rangeDigitsOk = _mm256_cmpeq_epi64(massRangeOk, _mm256_set1_epi8(-1));
        ranged = _mm256_blend_epi32(counts, _mm256_and_si256(massRange, rangeDigitsOk), 0b00010000);
    }
    bool Usual() const { return usual; }
    __attribute__((target("avx2,bmi,bmi2"), always_inline)) inline void Store(S_GROUPROW& row) const {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&row.number), _mm256_castsi256_si128(counts));
        static_assert(offsetof(S_GROUPROW, ships) == offsetof(S_GROUPROW, number) + sizeof(int32_t));
        U::Reals<true>(techs, ranged, row);
        row.rangeRead = rangeRead;
        static_assert(offsetof(S_GROUPROW, cargo) == offsetof(S_GROUPROW, type) + sizeof(std::string_view) &&
                      offsetof(S_GROUPROW, destination) == offsetof(S_GROUPROW, cargo) + sizeof(std::string_view) &&
                      offsetof(S_GROUPROW, range) == offsetof(S_GROUPROW, origin) + sizeof(std::string_view) &&
                      offsetof(S_GROUPROW, fleet) == offsetof(S_GROUPROW, range) + sizeof(std::string_view) &&
                      offsetof(S_GROUPROW, state) == offsetof(S_GROUPROW, fleet) + sizeof(std::string_view));
        U::Views<3, 2, 7, 9>(lengths, edges, line, &row.type);
        U::Views<4, 10, 11, 14, 15>(lengths, edges, line, &row.origin);
    }

private:
    using U = S_USUALWIDE;
    __m256i edges, lengths, techs, counts, ranged;
    const char* line;
    bool usual, rangeRead;
};

// The same for a rival's row: the techs in one pass, the ships, the load and
// the speed in another. The row has 10 words at least.
struct S_USUALOTHERWIDE {
    __attribute__((target("avx2,bmi,bmi2"), always_inline)) inline explicit S_USUALOTHERWIDE(const CRowEdges& w)
        : edges(U::Edges(w)), lengths(U::Lengths(edges)), line(w.Line()) {
        constexpr uint32_t kNumbers =
            1u << 0 | 1u << 4 | 1u << 6 | 1u << 8 | 1u << 10 | 1u << 14 | 1u << 18;  // words 0, 2 to 5, 7 and 9
        __m256i ok = _mm256_set1_epi8(-1);
        techs = U::Values<0>(U::Digits<0, 2, 3, 4, 5>(w, lengths, ok));
        counts = U::Values<0b0011>(U::Digits<0b0011, 0, 0, 7, 9>(w, lengths, ok));
        usual = (U::Short(lengths) & kNumbers) == kNumbers && U::AllDigits(ok);
    }
    bool Usual() const { return usual; }
    __attribute__((target("avx2,bmi,bmi2"), always_inline)) inline void Store(S_GROUPROW& row) const {
        row.number = -1;
        row.ships = _mm256_cvtsi256_si32(counts);
        U::Reals<false>(techs, counts, row);
        U::Views<3, 1, 6, 8>(lengths, edges, line, &row.type);
    }

private:
    using U = S_USUALWIDE;
    __m256i edges, lengths, techs, counts;
    const char* line;
    bool usual;
};

// How ReadUsualRowWide takes a row, by what its second word starts with: a
// row whose second word starts no number is no row of the reader's own
// groups (that reading stops there, after a plain first number). 16 for a
// row of the reader's own groups, 10 for a rival's, 0 for a row with too few
// words for either (or a second word that starts with a sign).
[[gnu::always_inline]] inline int UsualKind(const CRowEdges& words) {
    const unsigned second = words.Count() >= 2 ? static_cast<unsigned char>(words.Word(1)[0]) : 0;
    if (textscan::IsDigitUnit(second)) return words.Count() >= 16 ? 16 : 0;
    if (second != '+' && second != '-') return words.Count() >= 10 ? 10 : 0;
    return 0;
}

// A usual row of the kind UsualKind gives (16 or 10) read into `row`: the
// kind, or 0 when it is no usual row (`row` untouched).
template <typename Usual>
__attribute__((target("avx2,bmi,bmi2"), always_inline)) inline int ReadUsualAs(const CRowEdges& words, S_GROUPROW& row,
                                                                               int kind) {
    const Usual usual(words);
    if (!usual.Usual()) return 0;
    usual.Store(row);
    return kind;
}

// The row read by S_USUALOWNWIDE or S_USUALOTHERWIDE, as UsualKind takes it:
// 16 or 10, or 0 when it is no usual row.
__attribute__((target("avx2,bmi,bmi2"), always_inline)) inline int ReadUsualRowWide(const CRowEdges& words,
                                                                                    S_GROUPROW& row) {
    const int kind = UsualKind(words);
    if (kind == 16) return ReadUsualAs<S_USUALOWNWIDE>(words, row, 16);
    if (kind == 10) return ReadUsualAs<S_USUALOTHERWIDE>(words, row, 10);
    return 0;
}

// Two rows of the same kind read side by side: both are checked, then each
// usual one kept. The counts as ReadUsualRowWide gives them.
template <typename Usual>
__attribute__((target("avx2,bmi,bmi2"), always_inline)) inline void ReadUsualPairAs(const CRowEdges& first,
                                                                                    const CRowEdges& second,
                                                                                    S_GROUPROW& firstRow,
                                                                                    S_GROUPROW& secondRow, int kind,
                                                                                    int& firstRead, int& secondRead) {
    const Usual a(first), b(second);
    firstRead = a.Usual() ? kind : 0;
    secondRead = b.Usual() ? kind : 0;
    if (firstRead) a.Store(firstRow);
    if (secondRead) b.Store(secondRow);
}
#endif

// A row of kMinBytes to kMaxBytes, as ReadGroupRow reads it, by its words.
// `wide`: its usual numbers were tried by the 32-byte instructions, and it
// is no usual row.
template <bool wide>
[[gnu::always_inline]] inline int ReadWords(std::string_view line, const CRowEdges& words, S_GROUPROW& row) {
    S_FIELDS<16> own;
    S_FIELDS<10> other;
    E_READ asOwn = E_READ::Unsure;
    bool otherRead = false;
#if defined(__SSE2__)
    // A row whose second word starts no number is no row of the reader's
    // own groups (that reading stops there, after a plain first number).
    if (!wide) {
        const unsigned second = words.Count() >= 2 ? static_cast<unsigned char>(words.Word(1)[0]) : 0;
        if (textscan::IsDigitUnit(second)) {
            if (ReadUsualOwnRow(words, own)) asOwn = E_READ::All;
        } else if (second != '+' && second != '-') {
            if (ReadUsualOtherRow(words, other)) {
                asOwn = E_READ::Short;
                otherRead = true;
            }
        }
    }
    if (asOwn == E_READ::Unsure)
#endif
        asOwn = ReadFields<kOwnGroupRow>(words, own);
    if (asOwn == E_READ::All) {
        row.number = own.d[0];
        row.ships = own.d[1];
        row.type = words.Word(2);
        for (int i = 0; i < 4; ++i) row.tech[i] = own.f[3 + i];
        row.cargo = words.Word(7);
        row.load = own.f[8];
        row.destination = words.Word(9);
        row.origin = words.Word(10);
        row.range = words.Word(11);
        row.speed = own.f[12];
        row.rangeRead = false;
        row.fleet = words.Word(14);
        row.state = words.Word(15);
        return 16;
    }
    if (asOwn == E_READ::Short) {
        if (otherRead || ReadFields<kOtherGroupRow>(words, other) == E_READ::All) {
            row.number = -1;
            row.ships = other.d[0];
            row.type = words.Word(1);
            for (int i = 0; i < 4; ++i) row.tech[i] = other.f[2 + i];
            row.cargo = words.Word(6);
            row.load = other.f[7];
            row.destination = words.Word(8);
            row.speed = other.f[9];
            return 10;
        }
    }
    return ReadByFormats(line, row);
}

// A row as ReadGroupRow reads it, by the instructions every processor of the
// program's kind has. Shorter rows (too short for a rival's ten words with
// one byte each but the shortest) and longer ones are left to the reading by
// the formats.
[[gnu::always_inline]] inline int ReadRowPlain(std::string_view line, S_GROUPROW& row) {
    if (line.size() >= CRowEdges::kMinBytes && line.size() <= CRowEdges::kMaxBytes) {
        uint64_t spaces[2] = {0, 0};
        CRowEdges::MapSpaces(line.data(), line.size(), spaces);
        return ReadWords<false>(line, CRowEdges(line.data(), line.size(), spaces), row);
    }
    return ReadByFormats(line, row);
}

#if defined(ZELK_WIDE_ROWS)
// The same by the 32-byte instructions; a row shorter than 32 bytes, or
// left to the formats, by the plain reading.
[[gnu::always_inline]] inline bool FitsWide(std::string_view line) {
    return line.size() >= 32 && line.size() <= CRowEdges::kMaxBytes;
}
__attribute__((target("avx2,bmi,bmi2"))) int ReadRowWide(std::string_view line, S_GROUPROW& row) {
    if (!FitsWide(line)) return ReadGroupRowPlain(line, row);
    uint64_t low, high;
    const bool twoHalves = CRowEdges::MapWordsWide(line.data(), line.size(), low, high);
    const CRowEdges words(line.data(), low, high, twoHalves);
    if (const int read = ReadUsualRowWide(words, row)) return read;
    return ReadWords<true>(line, words, row);
}

// Two rows as ReadRowWide reads each. Two rows of a table are nearly always
// of one kind, and both usual: their maps, words and numbers are worked out
// side by side, with no branch between them.
__attribute__((target("avx2,bmi,bmi2"))) void ReadRowPairWide(std::string_view first, std::string_view second,
                                                              S_GROUPROW& firstRow, S_GROUPROW& secondRow,
                                                              int& firstCount, int& secondCount) {
    if (!FitsWide(first) || !FitsWide(second)) {
        firstCount = ReadRowWide(first, firstRow);
        secondCount = ReadRowWide(second, secondRow);
        return;
    }
    uint64_t firstLow, firstHigh, secondLow, secondHigh;
    const bool firstHalves = CRowEdges::MapWordsWide(first.data(), first.size(), firstLow, firstHigh);
    const bool secondHalves = CRowEdges::MapWordsWide(second.data(), second.size(), secondLow, secondHigh);
    const CRowEdges a(first.data(), firstLow, firstHigh, firstHalves);
    const CRowEdges b(second.data(), secondLow, secondHigh, secondHalves);
    const int kind = UsualKind(a);
    int firstRead, secondRead;
    if (kind != 0 && UsualKind(b) == kind) {
        if (kind == 16)
            ReadUsualPairAs<S_USUALOWNWIDE>(a, b, firstRow, secondRow, 16, firstRead, secondRead);
        else
            ReadUsualPairAs<S_USUALOTHERWIDE>(a, b, firstRow, secondRow, 10, firstRead, secondRead);
    } else {
        firstRead = ReadUsualRowWide(a, firstRow);
        secondRead = ReadUsualRowWide(b, secondRow);
    }
    firstCount = firstRead ? firstRead : ReadWords<true>(first, a, firstRow);
    secondCount = secondRead ? secondRead : ReadWords<true>(second, b, secondRow);
}

// The wide reader writes a row's word views whole, a view as its length and
// then its first byte's address, as the standard library here lays it out.
bool ViewsHoldLengthFirst() {
    static const char kText[] = "abc";
    const std::string_view view(kText + 1, 2);
    uint64_t held[2];
    static_assert(sizeof view == sizeof held);
    std::memcpy(held, &view, sizeof held);
    return held[0] == 2 && held[1] == uint64_t(reinterpret_cast<uintptr_t>(kText + 1));
}

// Looked at once, when the program starts: a row read then takes one test
// of it (a row read before, by a starting program, is read by the plain
// reader, which reads the same fields).
bool WideRowsHere() {
    __builtin_cpu_init();
    // The wide reader is also built for the bit instructions every such
    // processor has beside them (its shifts and counts take fewer steps).
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           ViewsHoldLengthFirst();
}
const bool g_WideRows = WideRowsHere();

[[gnu::always_inline]] inline bool HasWideRows() { return g_WideRows; }
#endif

}  // namespace

// Not inlined into ReadGroupRow: a row read with the wide instructions then
// passes through it without the plain reader's saving of registers.
[[gnu::noinline]] int ReadGroupRowPlain(std::string_view line, S_GROUPROW& row) { return ReadRowPlain(line, row); }

bool ReadGroupRowWide(std::string_view line, S_GROUPROW& row, int& count) {
#if defined(ZELK_WIDE_ROWS)
    if (!HasWideRows()) return false;
    count = ReadRowWide(line, row);
    return true;
#else
    (void)line;
    (void)row;
    (void)count;
    return false;
#endif
}

int ReadGroupRow(std::string_view line, S_GROUPROW& row) {
#if defined(ZELK_WIDE_ROWS)
    if (HasWideRows()) return ReadRowWide(line, row);
#endif
    return ReadGroupRowPlain(line, row);
}

void ReadGroupRowPair(std::string_view first, std::string_view second, S_GROUPROW& firstRow, S_GROUPROW& secondRow,
                      int& firstCount, int& secondCount) {
#if defined(ZELK_WIDE_ROWS)
    if (HasWideRows()) {
        ReadRowPairWide(first, second, firstRow, secondRow, firstCount, secondCount);
        return;
    }
#endif
    firstCount = ReadGroupRowPlain(first, firstRow);
    secondCount = ReadGroupRowPlain(second, secondRow);
}
