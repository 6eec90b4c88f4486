#pragma once
// The sections of a turn report: the table of section start lines, the order
// in which sections are imported, and the splitting of a report text into
// sections (a battle with its groups tables and protocol nested under it).
// Plain data and pure functions: any thread may use them.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Section identifiers (the row ids of ReportSectionTable).
enum EReportSection : int {
    RS_REPORT = 0,
    RS_PLAYERSVOTES = 1,
    RS_PLAYERS = 2,
    RS_SHIPTYPES = 3,
    RS_SCIENCES = 4,
    RS_PLANETS = 5,
    RS_BATTLE = 6,
    RS_PROTOCOL = 7,
    RS_GROUPS = 8,
    RS_FLEETS = 9,
    RS_BOMBINGS = 10,
    RS_PRODUCTION = 11,
    RS_MAPFIGURES = 12,
    RS_VOTE = 13,
    RS_BROADCAST = 14,
    RS_INTERMEDIATE = 15,
    RS_MAPAROUND = 16,
    RS_ROUTES = 17,
    RS_WELCOME = 18,
    RS_ORDER = 19,
    RS_ORDEREND = 20,
    RS_FULL = 22,
    RS_TEAMS = 23,
    RS_FINALSTATES = 24,
    RS_SHOTLINE = 25,
    RS_RELATIONS = 26,
    RS_COMPLETE = 27,
    RS_HYPERCHANNELS = 28,
    RS_FIELDS = 29,
    RS_UNREACHABLE = 30,
    RS_HEROES = 31,
    RS_DAMAGES = 32,
};

// How a section is delimited in the report.
enum EReportSectionKind : int {
    RSK_LINE = 0,      // runs from its start line to the next section
    RSK_TABLE = 1,     // a table: its rows are counted
    RSK_GROUPS = 2,    // a counted table that belongs to the battle opened last
    RSK_PROTOCOL = 3,  // belongs to the battle opened last
    RSK_BATTLE = 4,    // opens a battle
    RSK_ONELINE = 5,   // its own line only ("#order", "#end")
    RSK_SHOTLINE = 6,  // never a section: skipped up to an empty line
};

struct S_REPORTSECTIONROW {
    int id;
    const char* format;  // applied to the lower-cased line
    const char* first;
    const char* second;  // null for rows that convert one word
    int kind;
};

// The 32 rows in the order they are tried.
extern const S_REPORTSECTIONROW ReportSectionTable[32];
// The 27 identifiers in import order.
extern const int ReportSectionOrder[27];

// Position of an identifier in ReportSectionOrder; identifiers not in it rank as identifier 0.
int ReportSectionRank(int id);

// The row whose start line this is (the line as it stands; it is lower-cased
// here), or null when the line starts no section.
const S_REPORTSECTIONROW* MatchReportSection(std::string_view line);

// One section of a report text, its parts nested under it.
struct S_REPORTSECTION {
    int id = -1;
    int kind = 0;
    size_t offset = 0;  // of its start line
    size_t length = 0;  // bytes up to the next section
    int lines = 0;      // counted table lines (kinds 1 and 2)
    std::vector<S_REPORTSECTION> nested;
};

// Bit i set where p[i] is a newline, for the n <= 64 bytes at p: the lines of
// a long table are found 64 bytes at a time. A whole block is mapped inline,
// 16 bytes an instruction: a line's end costs its readers no call.
uint64_t ReportNewlineMaskOf(const char* p, size_t n);
inline uint64_t ReportNewlineMask(const char* p, size_t n) {
#if defined(__SSE2__)
    if (n == 64) {
        const __m128i newline = _mm_set1_epi8('\n');
        auto mask16 = [&](size_t at) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            return uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)))) << at;
        };
        return mask16(0) | mask16(16) | mask16(32) | mask16(48);
    }
#endif
    return ReportNewlineMaskOf(p, n);
}

// The ends of a text's lines, one after another, found 64 bytes at a time:
// Next() gives the end (past its newline) of the line after the last one
// given, or the text's size for a last line without a newline. Kept on the
// reader's stack, its state lives in registers.
class CReportLineEnds {
public:
    CReportLineEnds(const char* text, size_t from, size_t size) : m_Text(text), m_Scanned(from), m_Size(size) {}
    size_t Next() {
        while (!m_Newlines && m_Scanned < m_Size) {
            const size_t n = std::min<size_t>(64, m_Size - m_Scanned);
            m_Newlines = ReportNewlineMask(m_Text + m_Scanned, n);
            m_Block = m_Scanned;
            m_Scanned += n;
        }
        if (!m_Newlines) return m_Size;
        const size_t end = m_Block + size_t(__builtin_ctzll(m_Newlines)) + 1;
        m_Newlines &= m_Newlines - 1;
        return end;
    }

private:
    const char* m_Text;
    size_t m_Scanned;  // newlines before this are in m_Newlines
    size_t m_Size;
    size_t m_Block = 0;  // the bytes the bits of m_Newlines stand for start here
    uint64_t m_Newlines = 0;
};

// The rows of a table in text[from, size): at most `limit` lines are
// counted (into counted), each up to and with its newline (the last one may
// have none); each line that is not blank (blanks and tabs alone, or nothing,
// before its line end) is appended to out. Returns where the line after the
// last one counted starts. The lines are found 64 bytes at a time; nul tells
// whether a NUL byte lies among the bytes looked at, every byte of the lines
// counted among them (a NUL ends a text that the rows are then read from
// line by line: what was gathered does not count).
size_t GatherReportRows(const char* text, size_t from, size_t size, size_t limit, std::vector<std::string_view>& out,
                        size_t& counted, bool& nul);

// Reads a report text line by line as the server's reader sees it: a line
// (with its line break) longer than kMaxPiece bytes arrives in pieces of that
// many bytes, each piece a line of its own.
class CReportPieceReader {
public:
    static constexpr size_t kMaxPiece = 4093;
    explicit CReportPieceReader(std::string_view text, size_t from = 0) : m_text(text), m_pos(from) {}
    // The start of the next line.
    size_t Position() const { return m_pos; }
    bool Next(std::string_view& line, size_t& offset) {
        if (m_pos >= m_text.size()) return false;
        offset = m_pos;
        size_t end = m_text.find('\n', m_pos);
        end = end == std::string_view::npos ? m_text.size() : end + 1;
        if (end - m_pos > kMaxPiece) end = m_pos + kMaxPiece;
        line = m_text.substr(m_pos, end - m_pos);
        m_pos = end;
        return true;
    }
    bool Next(std::string_view& line) {
        size_t offset;
        return Next(line, offset);
    }
    // Reads lines up to and including the first blank one (empty or starting
    // with CR or LF) or the text's end, as Next does, and gives the number of
    // lines before it. The lines of a long table are passed over without
    // looking for each line's end on its own.
    int SkipToBlank();

private:
    std::string_view m_text;
    size_t m_pos;
};

// The identifier of the first section SplitReportSections finds in the text
// (the first in the text, before any sorting), -1 when it finds none; only the
// lines up to that section's start are read.
int FirstReportSection(std::string_view text);

// Splits a report text (CR LF or LF) into its top-level sections in import
// order, each battle's groups tables and protocol nested under it in report
// order. Lines are read as the server writes them, at most 4093 bytes a piece.
// onLine, when given, hears the offset of each line the search looks at (for
// progress over a long text).
std::vector<S_REPORTSECTION> SplitReportSections(std::string_view text,
                                                 const std::function<void(size_t offset)>& onLine = {});

// The same split shared by two threads: one splits the text from its start
// (SplitFront) while the other has other work to finish; when that work is
// done first, the other thread splits the text's last part (SplitBack), from
// halfway between where the first has come to and the end, and the first
// stops there. Join, once both have returned, reads on from where the first
// stopped up to the first section the last part found alike, and gives what
// SplitReportSections gives. SplitFront and SplitBack may run at the same
// time, each at most once; Join after both, on either thread.
class CReportSplit {
public:
    explicit CReportSplit(std::string_view text);
    ~CReportSplit();
    CReportSplit(const CReportSplit&) = delete;
    CReportSplit& operator=(const CReportSplit&) = delete;

    void SplitFront();
    // Does nothing when the front is done, or nearly.
    void SplitBack();
    std::vector<S_REPORTSECTION> Join();

    class CReading;

private:
    // A last part shorter than this is left to the front: starting it costs
    // more than it saves.
    static constexpr size_t kLeastBack = size_t(64) << 10;

    std::string_view m_Text;
    std::unique_ptr<CReading> m_Front;
    std::vector<S_REPORTSECTION> m_Top;   // the front's
    std::vector<S_REPORTSECTION> m_Back;  // the back's top-level sections, in text order
    std::atomic<size_t> m_Progress{0};    // where the front has come to
    std::atomic<size_t> m_StopAt{~size_t(0)};
    std::atomic<bool> m_FrontDone{false};
};
