#include "client/turndata/report/ReportSections.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "client/turndata/report/ReportScan.h"

const S_REPORTSECTIONROW ReportSectionTable[32] = {
    {RS_REPORT, "%*s report for vorlax zando %*s %255s", "turn", nullptr, RSK_LINE},
    {RS_PLAYERSVOTES, "%255s of players (total %*lf %255s", "status", "votes)", RSK_TABLE},
    {RS_FULL, "%*s zando %*s %255s report %255s %*lf", "full", "turn", RSK_LINE},
    {RS_PLAYERS, "%255s of %255s", "status", "players", RSK_TABLE},
    {RS_TEAMS, "%255s of %255s", "status", "teams", RSK_TABLE},
    {RS_SHIPTYPES, "%*s ship %255s", "types", nullptr, RSK_TABLE},
    {RS_SCIENCES, "%*s %255s", "sciences", nullptr, RSK_TABLE},
    {RS_PLANETS, "%*s %255s", "planets", nullptr, RSK_TABLE},
    {RS_BATTLE, "%255s %255s", "battle", "at", RSK_BATTLE},
    {RS_PROTOCOL, "%255s %255s", "battle", "protocol", RSK_PROTOCOL},
    {RS_GROUPS, "%*s %255s", "groups", nullptr, RSK_GROUPS},
    {RS_FLEETS, "%*s %255s", "fleets", nullptr, RSK_TABLE},
    {RS_BOMBINGS, "%255s", "bombings", nullptr, RSK_TABLE},
    {RS_PRODUCTION, "%255s in %255s", "ships", "production", RSK_TABLE},
    {RS_MAPFIGURES, "%255s %*lf %*s %*d %255s %*d", "size:", "players:", RSK_LINE},
    {RS_VOTE, "%255s %255s", "your", "vote:", RSK_TABLE},
    {RS_BROADCAST, "%255s %255s", "broadcast", "message", RSK_LINE},
    {RS_INTERMEDIATE, "%*s vorlax zando %*s intermediate report %255s", "turn", nullptr, RSK_LINE},
    {RS_MAPAROUND, "%255s around (%*lf,%*lf) %255s", "map", "size", RSK_LINE},
    // "Your Routes" in a race's report, "<Race> Routes" for each race in a game master's.
    {RS_ROUTES, "%*s %255s", "routes", nullptr, RSK_TABLE},
    {RS_WELCOME, "%255s to new ferund vorlax %255s", "welcome", "game", RSK_LINE},
    {RS_ORDER, "%255s %*s %*s %255s %*d", "#order", "turn", RSK_ONELINE},
    {RS_ORDEREND, "%255s", "#end", nullptr, RSK_ONELINE},
    {RS_FINALSTATES, "%*s the final %255s %255s", "races", "states", RSK_LINE},
    {RS_SHOTLINE, "%*s %*s %255s %255s", "fires", "on", RSK_SHOTLINE},
    {RS_RELATIONS, "%255s %255s", "players", "terms", RSK_TABLE},
    {RS_COMPLETE, "%*s %255s report for vorlax zando %*s %255s", "complete", "turn", RSK_LINE},
    {RS_HYPERCHANNELS, "%255s", "hyperchannels", nullptr, RSK_TABLE},
    {RS_FIELDS, "%255s %255s", "fields", "table", RSK_TABLE},
    {RS_UNREACHABLE, "%255s", "unreachable", nullptr, RSK_TABLE},
    {RS_HEROES, "%255s", "heroes", nullptr, RSK_TABLE},
    {RS_DAMAGES, "%255s by %255s", "damages", "explosions", RSK_TABLE},
};

const int ReportSectionOrder[27] = {0, 15, 22, 27, 12, 23, 1,  2,  26, 3,  4,  5,  11, 9,
                                    6, 8,  10, 13, 14, 17, 16, 28, 29, 30, 31, 32, 24};

int ReportSectionRank(int id) {
    // The sort of a report's sections asks for ranks thousands of times: by identifier from a table.
    static const auto kRanks = [] {
        std::array<int8_t, 64> ranks{};  // an identifier not in the order ranks with identifier 0
        for (int i = 26; i >= 0; --i)
            if (ReportSectionOrder[i] >= 0 && ReportSectionOrder[i] < 64)
                ranks[size_t(ReportSectionOrder[i])] = int8_t(i);
        return ranks;
    }();
    return id >= 0 && id < 64 ? kRanks[size_t(id)] : 0;
}

namespace {

// A set of byte values, a bit each.
struct S_BYTESET {
    uint64_t bits[4] = {0, 0, 0, 0};
    void Add(unsigned char c) { bits[c >> 6] |= uint64_t(1) << (c & 63); }
    // Whether every byte of `other` is in this set.
    bool Holds(const S_BYTESET& other) const {
        return ((other.bits[0] & ~bits[0]) | (other.bits[1] & ~bits[1]) | (other.bits[2] & ~bits[2]) |
                (other.bits[3] & ~bits[3])) == 0;
    }
};

}  // namespace

const S_REPORTSECTIONROW* MatchReportSection(std::string_view line) {
    // A row's first word is looked for in the line only when the line holds
    // every byte of it: most lines that start no section (a battle's title
    // names its planet) hold the letters of a few rows' words alone.
    static const auto kWordBytes = [] {
        std::array<S_BYTESET, std::size(ReportSectionTable)> sets{};
        for (size_t r = 0; r < sets.size(); ++r)
            for (const char* c = ReportSectionTable[r].first; *c; ++c) sets[r].Add(static_cast<unsigned char>(*c));
        return sets;
    }();
    static const auto kFormats = [] {
        std::array<std::string_view, std::size(ReportSectionTable)> formats{};
        for (size_t r = 0; r < formats.size(); ++r) formats[r] = ReportSectionTable[r].format;
        return formats;
    }();
    // The line is lowered on the stack when it is no longer than a piece (as
    // every line the split reads), its bytes noted on the way: the split
    // matches thousands of lines, and the words a row reads are views of it.
    char buffer[CReportPieceReader::kMaxPiece];
    std::string longer;
    std::string_view lower;
    S_BYTESET present;
    if (line.size() <= sizeof buffer) {
        for (size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            buffer[i] = c;
            present.Add(static_cast<unsigned char>(c));
        }
        lower = std::string_view(buffer, line.size());
    } else {
        longer = ReportToLower(line);
        for (const char c : longer) present.Add(static_cast<unsigned char>(c));
        lower = longer;
    }
    for (size_t r = 0; r < std::size(ReportSectionTable); ++r) {
        const S_REPORTSECTIONROW& row = ReportSectionTable[r];
        if (!present.Holds(kWordBytes[r]) || lower.find(row.first) == std::string_view::npos) continue;
        std::string_view a, b;
        const int want = row.second ? 2 : 1;
        const int got =
            row.second ? ScanReportLine(lower, kFormats[r], {&a, &b}) : ScanReportLine(lower, kFormats[r], {&a});
        if (got != want || a != row.first || (row.second && b != row.second)) continue;
        return &row;
    }
    return nullptr;
}

namespace {

bool IsBlankLine(std::string_view line) { return line.empty() || line[0] == '\r' || line[0] == '\n'; }

}  // namespace

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZELK_WIDE_BLOCKS 1
// On processors with 32-byte compares and a bit count: the block scan of
// SkipToBlank. From the line start `pos`, whole blocks of 64 bytes while no
// line in them can be longer than a piece: the lines that end in a block are
// counted at once (into lines), and the blank line is the first line start
// that is a line end itself. Returns where the blank line starts, or
// size_t(-1) with pos the start of the line at hand where the blocks ended.
struct S_BLOCKSCAN {
    const char* text;
    size_t size;
    size_t maxLine;
    size_t& pos;
    int& lines;
};

// The line feeds of the 64 bytes at p, a bit a byte, and their line ends (CR or LF).
__attribute__((target("avx2"), always_inline)) inline void MapBlock(const char* p, uint64_t& lf, uint64_t& ends) {
    const __m256i newline = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i lfA = _mm256_cmpeq_epi8(a, newline), lfB = _mm256_cmpeq_epi8(b, newline);
    lf = uint64_t(uint32_t(_mm256_movemask_epi8(lfA))) | uint64_t(uint32_t(_mm256_movemask_epi8(lfB))) << 32;
    ends = uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_or_si256(lfA, _mm256_cmpeq_epi8(a, cr))))) |
           uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_or_si256(lfB, _mm256_cmpeq_epi8(b, cr))))) << 32;
}

__attribute__((target("avx2,popcnt"))) size_t ScanBlocksWide(S_BLOCKSCAN scan) {
    // The line's start and the count are kept here and handed back at the
    // end: the text's bytes could be anything the references point to, so
    // through them they would be stored and loaded again at every block.
    const char* const text = scan.text;
    const size_t size = scan.size, maxLine = scan.maxLine;
    size_t pos = scan.pos;
    int lines = 0;
    size_t block = pos;
    uint64_t startsHere = 1;
    size_t blankAt = size_t(-1);
    // Two blocks at a time while neither can hold a blank line or a line
    // longer than a piece (their line start is the first's: a stricter
    // bound than the second's own); the block that may is left to the loop
    // below, block by block.
    while (block + 128 <= size && block + 128 - pos <= maxLine) {
        uint64_t lf0, ends0, lf1, ends1;
        MapBlock(text + block, lf0, ends0);
        MapBlock(text + block + 64, lf1, ends1);
        if ((((lf0 << 1) | startsHere) & ends0) | (((lf1 << 1) | (lf0 >> 63)) & ends1)) break;
        lines += int(_mm_popcnt_u64(lf0) + _mm_popcnt_u64(lf1));
        if (lf1)
            pos = block + 128 - size_t(__builtin_clzll(lf1));
        else if (lf0)
            pos = block + 64 - size_t(__builtin_clzll(lf0));
        startsHere = lf1 >> 63;
        block += 128;
    }
    while (block + 64 <= size && block + 64 - pos <= maxLine) {
        uint64_t lf, ends;
        MapBlock(text + block, lf, ends);
        const uint64_t blank = ((lf << 1) | startsHere) & ends;
        if (blank) {
            const int at = __builtin_ctzll(blank);
            lines += int(_mm_popcnt_u64(lf & ((uint64_t(1) << at) - 1)));
            blankAt = block + size_t(at);
            break;
        }
        lines += int(_mm_popcnt_u64(lf));
        if (lf) pos = block + 64 - size_t(__builtin_clzll(lf));
        startsHere = lf >> 63;
        block += 64;
    }
    scan.pos = pos;
    scan.lines += lines;
    return blankAt;
}

bool HasWideBlocks() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return has;
}
#endif

}  // namespace

namespace {

// The rows of GatherReportRows. The newlines of 16 blocks of 64 bytes at a
// time are mapped by Map first (which also marks a block that holds a NUL),
// and the lines they end are walked after: each loop keeps its state in
// registers. The rows go to a batch on the stack that is appended to `out`
// 64 at a time (a push_back a row would load and store the vector's end
// through memory at every row).
template <typename Map>
size_t GatherRowsWith(const char* text, size_t from, size_t size, size_t limit, std::vector<std::string_view>& out,
                      size_t& counted, bool& nul, Map map) {
    constexpr size_t kBatch = 64, kBlocks = 16;
    std::string_view batch[kBatch];
    size_t inBatch = 0;
    size_t start = from;  // of the line at hand
    size_t lines = 0;
    uint64_t nuls = 0;
    // A line of blanks and tabs alone, or none, is passed over (but counted):
    // most rows start with a byte that settles it.
    auto take = [&](size_t end) {
        const unsigned char first = static_cast<unsigned char>(text[start]);
        bool row = first > ' ';
        if (!row) {
            size_t p = start;
            while (p < end && (text[p] == ' ' || text[p] == '\t')) ++p;
            row = p < end && text[p] != '\r' && text[p] != '\n';
        }
        if (row) {
            batch[inBatch++] = std::string_view(text + start, end - start);
            if (inBatch == kBatch) {
                out.insert(out.end(), batch, batch + kBatch);
                inBatch = 0;
            }
        }
        start = end;
        ++lines;
    };
    // Every block the lines counted lie in is mapped whole: its NULs are
    // seen, and perhaps some after the last line counted.
    size_t block = from;
    uint64_t newlines[kBlocks];
    while (lines < limit && start < size) {
        if (block >= size) {
            take(size);  // the last line, without a newline
            break;
        }
        const size_t first = block;
        size_t mapped = 0;
        for (; mapped < kBlocks && block + 64 <= size; ++mapped, block += 64)
            newlines[mapped] = map(text + block, 64, nuls);
        if (mapped < kBlocks && block < size) {
            newlines[mapped++] = map(text + block, size - block, nuls);
            block = size;
        }
        for (size_t k = 0; k < mapped && lines < limit; ++k) {
            const size_t base = first + 64 * k;
            for (uint64_t m = newlines[k]; m && lines < limit; m &= m - 1) take(base + size_t(__builtin_ctzll(m)) + 1);
        }
    }
    out.insert(out.end(), batch, batch + inBatch);
    counted = lines;
    nul = nuls != 0;
    return start;
}

// The newlines of n bytes at p (n <= 64); nuls marked when they hold a NUL.
inline uint64_t NewlinesOfTail(const char* p, size_t n, uint64_t& nuls) {
    nuls |= std::memchr(p, 0, n) != nullptr;
    return ReportNewlineMaskOf(p, n);
}

#if defined(__SSE2__)
inline uint64_t NewlinesOfBlock(const char* p, size_t n, uint64_t& nuls) {
    if (n < 64) return NewlinesOfTail(p, n, nuls);
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    uint64_t mask = 0;
    __m128i zeros = zero;
    for (size_t at = 0; at < 64; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        mask |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)))) << at;
        zeros = _mm_or_si128(zeros, _mm_cmpeq_epi8(bytes, zero));
    }
    nuls |= uint32_t(_mm_movemask_epi8(zeros));
    return mask;
}
#else
inline uint64_t NewlinesOfBlock(const char* p, size_t n, uint64_t& nuls) { return NewlinesOfTail(p, n, nuls); }
#endif

#ifdef ZELK_WIDE_BLOCKS
// A block's newlines and NULs 32 bytes an instruction.
struct S_WIDENEWLINES {
    __attribute__((target("avx2"))) uint64_t operator()(const char* p, size_t n, uint64_t& nuls) const {
        if (n < 64) return NewlinesOfTail(p, n, nuls);
        const __m256i newline = _mm256_set1_epi8('\n');
        const __m256i zero = _mm256_setzero_si256();
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const uint64_t lf = uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, newline)))) |
                            uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, newline)))) << 32;
        nuls |= uint32_t(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(a, zero), _mm256_cmpeq_epi8(b, zero))));
        return lf;
    }
};

// Flattened: the walk and the mapping of its blocks become one loop.
__attribute__((target("avx2,bmi"), flatten)) size_t GatherRowsWide(const char* text, size_t from, size_t size,
                                                                   size_t limit, std::vector<std::string_view>& out,
                                                                   size_t& counted, bool& nul) {
    return GatherRowsWith(text, from, size, limit, out, counted, nul, S_WIDENEWLINES());
}
#endif

}  // namespace

size_t GatherReportRows(const char* text, size_t from, size_t size, size_t limit, std::vector<std::string_view>& out,
                        size_t& counted, bool& nul) {
#ifdef ZELK_WIDE_BLOCKS
    if (HasWideBlocks()) return GatherRowsWide(text, from, size, limit, out, counted, nul);
#endif
    return GatherRowsWith(text, from, size, limit, out, counted, nul, NewlinesOfBlock);
}

uint64_t ReportNewlineMaskOf(const char* p, size_t n) {
    uint64_t mask = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        mask |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)))) << i;
    }
#endif
    for (; i < n; ++i) mask |= uint64_t(p[i] == '\n') << i;
    return mask;
}

int CReportPieceReader::SkipToBlank() {
    const char* const text = m_text.data();
    const size_t size = m_text.size();
    int lines = 0;
    size_t pos = m_pos;  // the start of the line at hand
#ifdef ZELK_WIDE_BLOCKS
    // Whole blocks of 64 bytes first where the processor compares 32 bytes
    // at once, while no line in them can be longer than a piece.
    if (HasWideBlocks()) {
        const size_t blank = ScanBlocksWide(S_BLOCKSCAN{text, size, kMaxPiece, pos, lines});
        if (blank != size_t(-1)) {
            m_pos = blank;
            std::string_view line;
            Next(line);  // the blank line itself is read too
            return lines;
        }
    }
#endif
    // What is left (the text's last bytes, or lines longer than a piece): line by line.
    // Newlines are found 64 bytes at a time; each line's end is the next one,
    // and a line longer than a piece is left to Next.
    while (pos < size && text[pos] != '\r' && text[pos] != '\n') {
        size_t block = pos;
        bool lineDone = false;
        while (!lineDone && block < size) {
            const size_t n = std::min<size_t>(64, size - block);
            uint64_t newlines = ReportNewlineMask(text + block, n);
            while (newlines) {
                const size_t at = block + size_t(__builtin_ctzll(newlines));
                newlines &= newlines - 1;
                if (at + 1 - pos > kMaxPiece) break;
                // A whole line [pos, at]: counted, and the next one starts after it.
                ++lines;
                pos = at + 1;
                if (pos >= size || text[pos] == '\r' || text[pos] == '\n') {
                    lineDone = true;
                    break;
                }
            }
            if (lineDone) break;
            if (pos + kMaxPiece <= block + n) break;  // a line longer than a piece
            block += n;
        }
        if (lineDone) continue;
        if (block >= size) {
            // The last line has no newline: it ends the text (in pieces if long).
            m_pos = pos;
            std::string_view l;
            while (Next(l)) ++lines;
            return lines;
        }
        // A long line: its pieces are read one by one, each a line of its own.
        m_pos = pos;
        std::string_view l;
        if (!Next(l)) return lines;
        if (l.empty() || l[0] == '\r' || l[0] == '\n') return lines;
        ++lines;
        pos = m_pos;
    }
    m_pos = pos;
    std::string_view blank;
    Next(blank);  // the blank line itself is read too
    return lines;
}

int FirstReportSection(std::string_view text) {
    CReportPieceReader reader(text);
    std::string_view line;
    while (reader.Next(line)) {
        const S_REPORTSECTIONROW* row = MatchReportSection(line);
        if (!row) continue;
        if (row->kind != RSK_SHOTLINE) return row->id;
        // Shot lines start no section: what follows them up to a blank line is passed over, as the split does.
        reader.SkipToBlank();
    }
    return -1;
}

// The split's reading of a text from a line on: the sections found so far
// and what the reading carries from line to line. Where two readings of the
// same text come to the same section start line and both put that section at
// the top level, everything they find after it is alike.
class CReportSplit::CReading {
public:
    CReading(std::string_view text, size_t from) : m_Reader(text, from) {}

    // The start of the next line to be read.
    size_t Position() const { return m_Reader.Position(); }

    // Reads the next line into top; false at the text's end. pushedTop: the
    // line started a section at the top level (top's last).
    bool Step(std::vector<S_REPORTSECTION>& top, bool& pushedTop, const std::function<void(size_t)>* onLine = nullptr) {
        pushedTop = false;
        std::string_view line;
        size_t offset = 0;
        if (!m_Reader.Next(line, offset)) return false;
        if (onLine && *onLine) (*onLine)(offset);
        const S_REPORTSECTIONROW* row = Match(line);
        if (!row) return true;
        S_REPORTSECTION s;
        s.id = row->id;
        s.kind = row->kind;
        s.offset = offset;
        bool lengthKnown = false;
        if (row->kind == RSK_TABLE || row->kind == RSK_GROUPS) {
            // A table's rows follow one blank line; lines read here start no section.
            std::string_view l;
            if (m_Reader.Next(l) && IsBlankLine(l)) s.lines = m_Reader.SkipToBlank();
        } else if (row->kind == RSK_ONELINE) {
            s.length = line.size();
            lengthKnown = true;
        } else if (row->kind == RSK_SHOTLINE) {
            // A protocol's shot lines run up to a blank line: passed over as a
            // table's rows are, 64 bytes at a time.
            m_Reader.SkipToBlank();
            return true;
        }
        if (!lengthKnown) s.length = size_t(-1);
        if (m_Nesting && !top.empty() && (row->kind == RSK_GROUPS || row->kind == RSK_PROTOCOL)) {
            top.back().nested.push_back(std::move(s));
        } else {
            top.push_back(std::move(s));
            m_Nesting = row->kind == RSK_BATTLE;
            pushedTop = true;
        }
        return true;
    }

private:
    const S_REPORTSECTIONROW* Match(std::string_view l) {
        if (auto known = m_Matched.find(l); known != m_Matched.end()) return known->second;
        const S_REPORTSECTIONROW* row = MatchReportSection(l);
        if (m_Matched.size() < kRemembered) m_Matched.emplace(l, row);
        return row;
    }

    // A report repeats most of the lines looked at here (its battles' titles,
    // column heads and first shot lines, blank lines): each text is matched
    // once, up to a bound that keeps a text of many lines of its own (a long
    // message) from filling the table.
    static constexpr size_t kRemembered = 4096;
    CReportLineMap<const S_REPORTSECTIONROW*> m_Matched;
    CReportPieceReader m_Reader;
    bool m_Nesting = false;
};

namespace {

// Closes the open lengths (each runs to the start of what follows it) and
// puts the top-level sections in import order.
void CloseAndSort(std::string_view text, std::vector<S_REPORTSECTION>& top) {
    for (size_t t = 0; t < top.size(); ++t) {
        const size_t nextTop = t + 1 < top.size() ? top[t + 1].offset : text.size();
        auto& nested = top[t].nested;
        if (top[t].length == size_t(-1)) top[t].length = nextTop - top[t].offset;
        for (size_t n = 0; n < nested.size(); ++n) {
            const size_t end = n + 1 < nested.size() ? nested[n + 1].offset : nextTop;
            if (nested[n].length == size_t(-1)) nested[n].length = end - nested[n].offset;
        }
    }
    // By rank, sections of a rank by offset: the sections come in text order,
    // so those of each rank are placed in the order they come, the ranks
    // counted first (a report of a large game has thousands of battles).
    constexpr size_t kRanks = std::size(ReportSectionOrder);
    std::array<size_t, kRanks + 1> from{};
    for (const S_REPORTSECTION& s : top) ++from[size_t(ReportSectionRank(s.id)) + 1];
    for (size_t r = 1; r <= kRanks; ++r) from[r] += from[r - 1];
    std::vector<S_REPORTSECTION> sorted(top.size());
    for (S_REPORTSECTION& s : top) sorted[from[size_t(ReportSectionRank(s.id))]++] = std::move(s);
    top.swap(sorted);
}

}  // namespace

std::vector<S_REPORTSECTION> SplitReportSections(std::string_view text, const std::function<void(size_t)>& onLine) {
    std::vector<S_REPORTSECTION> top;
    CReportSplit::CReading reading(text, 0);
    bool pushedTop = false;
    while (reading.Step(top, pushedTop, &onLine)) {
    }
    CloseAndSort(text, top);
    return top;
}

CReportSplit::CReportSplit(std::string_view text) : m_Text(text), m_Front(std::make_unique<CReading>(text, 0)) {}

CReportSplit::~CReportSplit() = default;

void CReportSplit::SplitFront() {
    bool pushedTop = false;
    for (;;) {
        const size_t at = m_Front->Position();
        if (at >= m_StopAt.load(std::memory_order_acquire)) break;
        m_Progress.store(at, std::memory_order_relaxed);
        if (!m_Front->Step(m_Top, pushedTop)) break;
    }
    m_FrontDone.store(true, std::memory_order_release);
}

void CReportSplit::SplitBack() {
    if (m_FrontDone.load(std::memory_order_acquire)) return;
    // Halfway between where the front has come to and the end; a short rest
    // is left to the front, which would be done before this one.
    const size_t progress = std::min(m_Progress.load(std::memory_order_relaxed), m_Text.size());
    if (m_Text.size() - progress < kLeastBack) return;
    const size_t newline = m_Text.find('\n', progress + (m_Text.size() - progress) / 2);
    if (newline == std::string_view::npos || newline + 1 >= m_Text.size()) return;
    // The middle mostly falls in a long table, whose rows a reading that
    // starts among them would match one by one as possible titles: the back
    // starts after the next blank line instead, found 64 bytes at a time.
    // Any line start (or piece start) will do: the front's reading and this
    // one agree from the first section both put at the top level.
    CReportPieceReader skip(m_Text, newline + 1);
    skip.SkipToBlank();
    const size_t from = skip.Position();
    if (from >= m_Text.size()) return;
    m_StopAt.store(from, std::memory_order_release);
    CReading back(m_Text, from);
    bool pushedTop = false;
    while (back.Step(m_Back, pushedTop)) {
    }
}

std::vector<S_REPORTSECTION> CReportSplit::Join() {
    std::vector<S_REPORTSECTION> top = std::move(m_Top);
    // The front's reading goes on where it stopped, up to the first section
    // it puts at the top level where the back's reading put one too: from
    // there on, the back's sections are the front's.
    size_t k = 0;  // the back's sections are in text order
    bool pushedTop = false;
    while (m_Front->Step(top, pushedTop)) {
        if (!pushedTop || m_Back.empty()) continue;
        const size_t at = top.back().offset;
        while (k < m_Back.size() && m_Back[k].offset < at) ++k;
        if (k == m_Back.size()) continue;
        if (m_Back[k].offset != at) continue;
        top.pop_back();
        top.insert(top.end(), std::make_move_iterator(m_Back.begin() + std::ptrdiff_t(k)),
                   std::make_move_iterator(m_Back.end()));
        break;
    }
    m_Back.clear();
    CloseAndSort(m_Text, top);
    return top;
}
