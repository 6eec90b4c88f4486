// Ship sections of the report parser: the groups of races, incoming and
// unidentified groups, and fleets (battles live in ReportBattleSections.cpp).
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/foundation/PackedText.h"
#include "client/foundation/Text.h"
#include "client/foundation/TextScan.h"
#include "client/turndata/BesideThread.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBNameIndex.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/report/ChainAppender.h"
#include "client/turndata/report/GroupAtPlanet.h"
#include "client/turndata/report/ReportGroupRow.h"
#include "client/turndata/report/ReportScan.h"
#include "client/turndata/report/ReportSectionParser.h"
#include "client/turndata/report/ReportSections.h"
#include "client/turndata/report/ReportWords.h"
#include "client/turndata/report/RowWorkers.h"
#include "platform/Memory.h"
#include "platform/report/ReportVocabulary.h"

namespace {

namespace V = ReportVocabulary;
// The row formats read the writer's columns in its order: every column of
// the reader's groups, fleets, incoming and unidentified groups, and a
// rival's groups up to their speed (a race's groups table is read by
// ReadGroupRow).
static_assert(V::GroupColumn::Count == 16 && V::FleetColumn::Count == 8);
static_assert(V::RivalGroupColumn::Speed == 9 && V::IncomingColumn::Count == 5 && V::PointColumn::Count == 2);

// A range column other than "-" or one plain number, read as the format reads it.
[[gnu::noinline]] bool ReadOtherRange(std::string_view text, float& range) {
    size_t consumed = 0;
    const double whole = textscan::ReadDecimal(text.data(), text.data() + text.size(), consumed);
    if (consumed > 0 && consumed == text.size()) {
        range = textscan::SaturateToFloat(whole);
        return true;
    }
    float v = 0;
    std::string rest;
    if (ScanReportLine(text, "%f%s", {&v, &rest}) != 1) return false;
    range = v;
    return true;
}

// The range column: a number, or "-" for none (0). False for anything else.
// Read where a row is read: nearly every range is "-" or one short number.
[[gnu::always_inline]] inline bool ReadRange(std::string_view text, float& range) {
    if (text.size() == 1 && text[0] == '-') {
        range = 0;
        return true;
    }
    // The usual column is one whole number: read at once, as the format reads it.
    const char* p = text.data();
    double value = 0;
    if (textscan::ReadShortDecimalWord(p, text.data() + text.size(), value) && p == text.data() + text.size()) {
        range = textscan::SaturateToFloat(value);
        return true;
    }
    return ReadOtherRange(text, range);
}

// Something kept for each word of a table's rows, by the word's bytes as they
// stand in the line. A table names the same few hundred planets and a few
// ship types thousands of times: a word seen before is found again by one
// probe of a flat table that compares its bytes as two numbers. Words of
// more than 16 bytes, rare in a report, are kept by their text. Filled by
// one thread; once filled, any number of threads may look in it.
template <typename T>
class CByWord {
public:
    // firstSlots: the room taken for the first word, a power of two (a
    // table of a few words takes a few slots).
    explicit CByWord(size_t firstSlots = 256) : m_FirstSlots(firstSlots) {}
    // What is kept for the word, null when nothing is.
    [[gnu::always_inline]] inline const T* Find(std::string_view word) const {
        if (word.size() > kKeyBytes) {
            const auto it = m_Long.find(word);
            return it == m_Long.end() ? nullptr : &it->second;
        }
        if (m_Slots.empty() || word.empty()) return nullptr;
        const S_KEY key = KeyOf(word);
        const size_t mask = m_Slots.size() - 1;
        for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
            const S_SLOT& s = m_Slots[i];
            if (s.key.size == 0) return nullptr;
            if (s.key.first == key.first && s.key.last == key.last && s.key.size == key.size) return &s.value;
        }
    }
    // Keeps the value for the word unless something is kept for it already;
    // returns what is kept (null for an empty word, which nothing is kept for).
    const T* Add(std::string_view word, const T& value) {
        if (word.size() > kKeyBytes) return &m_Long.emplace(std::string(word), value).first->second;
        if (word.empty()) return nullptr;
        // At most half full: a probe mostly ends at its first slot.
        if ((m_Count + 1) * 2 > m_Slots.size()) Grow();
        const S_KEY key = KeyOf(word);
        const size_t mask = m_Slots.size() - 1;
        size_t i = Hash(key) & mask;
        while (m_Slots[i].key.size != 0) {
            if (m_Slots[i].key.first == key.first && m_Slots[i].key.last == key.last && m_Slots[i].key.size == key.size)
                return &m_Slots[i].value;
            i = (i + 1) & mask;
        }
        m_Slots[i] = S_SLOT{key, value};
        ++m_Count;
        return &m_Slots[i].value;
    }
    // Forgets every word, keeping the table's room.
    void Clear() {
        std::fill(m_Slots.begin(), m_Slots.end(), S_SLOT{});
        m_Count = 0;
        m_Long.clear();
    }
    // Bytes of the table's room.
    size_t RoomBytes() const { return m_Slots.capacity() * sizeof(S_SLOT); }

private:
    static constexpr size_t kKeyBytes = 16;
    // A word of 1 to 16 bytes: its length and, for up to eight bytes, their
    // packed number (packedtext::PackUpTo8), else its first and last eight
    // bytes. Two words of one length have the same key only when they are
    // equal. Packed: a slot of a word's number takes 24 bytes, not 32 (a
    // table of thousands of words is looked in at random, and the smaller it
    // is, the more of it stays in the processor's cache).
#pragma pack(push, 4)
    struct S_KEY {
        uint64_t first = 0;
        uint64_t last = 0;
        uint32_t size = 0;  // 0: a free slot
    };
#pragma pack(pop)
    struct S_SLOT {
        S_KEY key;
        T value;
    };
    static S_KEY KeyOf(std::string_view word) {
        S_KEY key;
        key.size = uint32_t(word.size());
        if (word.size() <= 8) {
            key.first = packedtext::PackUpTo8(word.data(), word.size());
        } else {
            std::memcpy(&key.first, word.data(), 8);
            std::memcpy(&key.last, word.data() + word.size() - 8, 8);
        }
        return key;
    }
    static size_t Hash(const S_KEY& key) {
        // Every byte of the key reaches the low bits the slot is picked by.
        uint64_t h = (key.first ^ (uint64_t(key.size) << 59)) * 0x9E3779B97F4A7C15ull;
        h ^= key.last * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 32;
        h *= 0xD6E8FEB86659FD93ull;
        h ^= h >> 32;
        return size_t(h);
    }
    void Grow() {
        std::vector<S_SLOT> old(m_Slots.empty() ? m_FirstSlots : m_Slots.size() * 2);
        old.swap(m_Slots);
        const size_t mask = m_Slots.size() - 1;
        for (const S_SLOT& s : old) {
            if (s.key.size == 0) continue;
            size_t i = Hash(s.key) & mask;
            while (m_Slots[i].key.size != 0) i = (i + 1) & mask;
            m_Slots[i] = s;
        }
    }
    struct S_WORDHASH {
        using is_transparent = void;
        size_t operator()(std::string_view word) const { return std::hash<std::string_view>()(word); }
    };

    size_t m_FirstSlots;
    std::vector<S_SLOT> m_Slots;
    size_t m_Count = 0;
    std::unordered_map<std::string, T, S_WORDHASH, std::equal_to<>> m_Long;
};

// What the words of a table's rows were found to name (a planet, a ship
// type; page -1: nothing), one per thread.
using CLinksByWord = CByWord<S_STORAGELINK>;

// The planet words of the rows one thread read ahead, each numbered once in
// the order first met: the words are then looked up once each, and a row
// finds its planets by their numbers.
class CWordNumbers {
public:
    static constexpr uint32_t kNone = ~uint32_t(0);
    // The word's number, given now when it has none yet; kNone for an empty
    // word or when the numbers are used up. A word met before (most of them)
    // is found where the row is read.
    [[gnu::always_inline]] inline uint32_t Number(std::string_view word) {
        if (const uint32_t* known = m_Numbers.Find(word)) return *known;
        return Add(word);
    }
    const std::vector<std::string_view>& Words() const { return m_Words; }
    // The word's number, null when it has none.
    const uint32_t* Find(std::string_view word) const { return m_Numbers.Find(word); }
    // Forgets every word, keeping the room.
    void Clear() {
        m_Numbers.Clear();
        m_Words.clear();
    }
    size_t RoomBytes() const { return m_Numbers.RoomBytes() + m_Words.capacity() * sizeof(std::string_view); }

private:
    [[gnu::noinline]] uint32_t Add(std::string_view word) {
        if (word.empty() || m_Words.size() >= kNone) return kNone;
        const uint32_t number = uint32_t(m_Words.size());
        m_Numbers.Add(word, number);
        m_Words.push_back(word);
        return number;
    }

    CByWord<uint32_t> m_Numbers;
    std::vector<std::string_view> m_Words;
};

// The unidentified groups stored so far by their place, found as a map
// ordered by the two numbers would find them: two places are one when both
// numbers are equal (-0 and 0 too; a report's number is never NaN). A flat
// table with room for every row of the table, probed from the place's own
// slot on.
class CPlaceLinks {
public:
    explicit CPlaceLinks(size_t rows) {
        size_t count = 16;
        while (count < rows * 2) count *= 2;
        m_Slots.resize(count);
    }
    // The link kept for the place, null when none is.
    const S_STORAGELINK* Find(float x, float y) const {
        const uint64_t key = Key(x, y);
        for (size_t i = Slot(key);; i = (i + 1) & (m_Slots.size() - 1)) {
            const S_SLOT& slot = m_Slots[i];
            if (!slot.used) return nullptr;
            if (slot.key == key) return &slot.link;
        }
    }
    // Keeps the link for a place none is kept for (at most one a row).
    void Add(float x, float y, const S_STORAGELINK& link) {
        const uint64_t key = Key(x, y);
        size_t i = Slot(key);
        while (m_Slots[i].used) i = (i + 1) & (m_Slots.size() - 1);
        m_Slots[i] = S_SLOT{key, link, true};
    }

private:
    struct S_SLOT {
        uint64_t key = 0;
        S_STORAGELINK link;
        bool used = false;
    };
    static uint64_t Key(float x, float y) {
        if (x == 0) x = 0;
        if (y == 0) y = 0;
        uint32_t bx, by;
        std::memcpy(&bx, &x, 4);
        std::memcpy(&by, &y, 4);
        return uint64_t(bx) << 32 | by;
    }
    size_t Slot(uint64_t key) const {
        // Every bit of both numbers reaches the low bits the slot is picked by.
        uint64_t h = key * 0x9E3779B97F4A7C15ull;
        h ^= h >> 32;
        h *= 0xD6E8FEB86659FD93ull;
        h ^= h >> 32;
        return size_t(h) & (m_Slots.size() - 1);
    }
    std::vector<S_SLOT> m_Slots;
};

// What a column of a few fixed words (a group's cargo, its state) reads as,
// by the word's exact bytes: a word is read once per thread, and then found
// again by one compare of its bytes packed as two numbers. A word of up to
// eight bytes (nearly every one) is looked for in its own slot where the
// row is read; anything else goes the long way.
class CFixedWords {
public:
    explicit CFixedWords(int (*read)(std::string_view)) : m_Read(read) {}
    [[gnu::always_inline]] inline int Of(std::string_view word) {
        const size_t size = word.size();
        if (size - 1 < 8) {
            const uint64_t first = packedtext::PackUpTo8(word.data(), size);
            const S_SLOT& slot = m_Slots[SlotOf(first, 0, size)];
            if (slot.first == first && slot.size == size && slot.last == 0) return slot.value;
        }
        return Find(word);
    }

private:
    static constexpr size_t kSlots = 64, kProbes = 4;
    struct S_SLOT {
        uint64_t first = 0, last = 0;
        size_t size = 0;  // 0: nothing kept
        int value = 0;
    };
    static size_t SlotOf(uint64_t first, uint64_t last, size_t size) {
        const uint64_t h = ((first ^ (uint64_t(size) << 59)) * 0x9E3779B97F4A7C15ull) ^ (last * 0xC2B2AE3D27D4EB4Full);
        return size_t(h >> 58) % kSlots;
    }
    [[gnu::noinline]] int Find(std::string_view word) {
        if (word.empty() || word.size() > 16) return m_Read(word);
        uint64_t first = 0, last = 0;
        if (word.size() <= 8) {
            first = packedtext::PackUpTo8(word.data(), word.size());
        } else {
            std::memcpy(&first, word.data(), 8);
            std::memcpy(&last, word.data() + word.size() - 8, 8);
        }
        // A few slots from the word's own on: a column's words are few, and
        // one more word than the slots hold is read each time.
        const size_t home = SlotOf(first, last, word.size());
        for (size_t k = 0; k < kProbes; ++k) {
            S_SLOT& slot = m_Slots[(home + k) % kSlots];
            if (slot.size == word.size() && slot.first == first && slot.last == last) return slot.value;
            if (slot.size == 0) {
                slot = S_SLOT{first, last, word.size(), m_Read(word)};
                return slot.value;
            }
        }
        return m_Read(word);
    }

    int (*m_Read)(std::string_view);
    S_SLOT m_Slots[kSlots];
};

// What one thread reading rows ahead keeps of the words it met.
struct S_READERWORDS {
    CWordNumbers planets;
    CFixedWords cargo{CargoFromWord};
    CFixedWords states{GroupStateFromWord};
    // Whether the planet words were numbered in this import: words kept
    // from another are cleared by the first reading that numbers any (what
    // the cargo and state words read as never changes).
    bool fresh = true;

    size_t RoomBytes() const { return planets.RoomBytes(); }
    void Keep() { fresh = false; }
};

// What the fleet names of a race's groups table are found by: the bytes of
// each name of plain ASCII (the first fleet of a name wins). Cleared by
// the thread that fills it.
struct S_FLEETWORDS {
    CByWord<S_STORAGELINK> links;

    size_t RoomBytes() const { return links.RoomBytes(); }
    void Keep() {}
};

// Tables kept from one import for the next. A long table's readers number
// thousands of words, and a race's fleets are found by thousands of names:
// their tables, made anew for every import, were fresh memory (a fault for
// every page first written) and were given back to the system as they were
// freed; kept, they are only cleared, each by the thread that fills it next.
template <typename T>
class CKept {
public:
    static std::unique_ptr<T> Take() {
        std::lock_guard lock(Lock());
        auto& kept = Kept();
        if (kept.empty()) return std::make_unique<T>();
        std::unique_ptr<T> item = std::move(kept.back());
        kept.pop_back();
        return item;
    }
    // Keeps the table for a later import unless it takes much memory.
    static void Give(std::unique_ptr<T> item) {
        if (!item || item->RoomBytes() > kMostBytes) return;
        item->Keep();
        std::lock_guard lock(Lock());
        if (Kept().size() < kMostKept) Kept().push_back(std::move(item));
    }

private:
    static constexpr size_t kMostKept = 8;
    static constexpr size_t kMostBytes = size_t(4) << 20;
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    static std::vector<std::unique_ptr<T>>& Kept() {
        static std::vector<std::unique_ptr<T>> kept;
        return kept;
    }
};

// The rows read most: formats fixed when the program is built.
constexpr CFixedRowFormat kFleetRow("%d %s %d %s %s %s %f %s");
constexpr CFixedRowFormat kIncomingRow("%s %s %f %f %f");
constexpr CFixedRowFormat kPointRow("%f %f");

// Whether the bytes are ASCII without a NUL, as PlainAscii tells, eight at a
// time: a name is looked up or widened once per row.
bool AsciiName(std::string_view bytes) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    uint64_t marks = 0;  // the high bit of a byte of 0x80 or more, or of a NUL's byte
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t x;
        std::memcpy(&x, bytes.data() + i, 8);
        marks |= x | ((x - kOnes) & ~x);
    }
    for (; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == 0 || c >= 0x80) return false;
    }
    return (marks & kHigh) == 0;
}

// The name of the fleet as NameOfFleet reads it, as bytes when every unit
// is ASCII but NUL (as a word AsciiName takes widens to it); false for any
// other name. Read from the name's chunks as they lie, without a text of its
// own: a race's fleets are thousands.
bool AsciiFleetName(const CGameDBView& view, const S_STORAGELINK& fleet, std::string& bytes) {
    bytes.clear();
    const S_FLEETRECORD* f = view.Newest<RK_FLEET>(fleet);
    if (!f) return true;
    S_STORAGELINK at = f->name;
    const int64_t maxChunks = int64_t(view.PageCount()) * RecordKind<RK_STRING>::info.perPage;
    for (int64_t n = 0; !at.IsNone() && n < maxChunks; ++n) {
        const S_STRINGCHUNK* chunk = view.RecordAt<RK_STRING>(at);
        if (!chunk) break;
        const uint8_t count = std::min<uint8_t>(chunk->count, kStringChunkUnits);
        for (uint8_t i = 0; i < count; ++i) {
            char16_t c;
            std::memcpy(&c, reinterpret_cast<const uint8_t*>(chunk) + 1 + 2 * i, 2);
            if (c == 0 || c >= 0x80) return false;
            bytes.push_back(char(c));
        }
        at = chunk->next;
    }
    return true;
}

}  // namespace

void CReportSectionParser::ReadMapSize() {
    if (m_MapSizeRead) return;
    if (const S_STORAGELINK h = m_View.FindDirEntry(kKeyReport, RK_HEADER); !h.IsNone())
        if (const S_GAMEDBHEADER* header = m_View.RecordAt<RK_HEADER>(S_STORAGELINK(m_View.EntryPage(h), 0)))
            m_MapSize = header->mapSize;
    m_MapSizeRead = true;
}

void CReportSectionParser::PrepareRowLookups() {
    // A lookup of any name or number fills its cache when it is stale.
    S_STORAGELINK none;
    m_View.FindPlanetByAsciiName("?", none);
    m_View.FindPlanetByNumber(0, none);
    ReadMapSize();
}

void CReportSectionParser::PositionBetween(const S_STORAGELINK& destination, const S_STORAGELINK& origin, float range,
                                           float& x, float& y) {
    const S_PLANETSTATE* d = m_View.RecordAt<RK_PLANET>(destination);
    const S_PLANETSTATE* o = m_View.RecordAt<RK_PLANET>(origin);
    if (!d || !o) return;
    if (m_DB.GetOptions() & GO_ORIGINPOSITIONS) {
        x = o->x;
        y = o->y;
        return;
    }
    ReadMapSize();
    S_POINT at;
    MoveTowardsWrapped(S_POINT{o->x, o->y}, S_POINT{d->x, d->y}, range, m_MapSize, at);
    x = at.x;
    y = at.y;
}

void CReportSectionParser::Groups() {
    if (m_InBattle && !m_Battle.IsNone()) return BattleGroups();
    const std::string word = TitleWord();
    if (ReportEqualNoCase(word, V::kIncoming)) return IncomingGroups();
    if (ReportEqualNoCase(word, V::kUnidentified)) return UnidentifiedGroups();
    if (FindRace(Text1251(word), false).IsNone()) return Reject(m_Text.substr(0, m_Text.find('\n')), "unknown race");
    RaceGroups();
}

// An incoming or unidentified groups table: its rows read (each planet
// found, each position worked out), and then stored in their order. In a
// run of groups tables its rows are read on the row threads with the
// races' rows, which leaves only the appending to the storing in turn.
struct CReportSectionParser::S_SIDETABLE {
    bool incoming = false;  // else the unidentified groups
    bool read = false;      // all the rows were read
    struct S_ROW {
        std::string_view line;
        const char* reject = nullptr;  // why the row is left out; null when it is stored
        S_INCOMINGRECORD group;        // of an incoming group; an unidentified one's place in x and y
    };
    std::vector<S_ROW> rows;
};

bool CReportSectionParser::BeginSideGroups(S_SIDETABLE& table) {
    if (m_InBattle && !m_Battle.IsNone()) return false;
    const std::string word = TitleWord();
    if (ReportEqualNoCase(word, V::kIncoming))
        table.incoming = true;
    else if (!ReportEqualNoCase(word, V::kUnidentified))
        return false;
    // Reading a row only looks at the planets stored before the table, whose lookups are filled here.
    if (table.incoming) PrepareRowLookups();
    return true;
}

void CReportSectionParser::ReadSideGroups(S_SIDETABLE& table) {
    // A reading that fails part way leaves the table as it found it, to be read again by Run.
    const size_t start = m_Pos;
    try {
        ReadSideRows(table);
    } catch (...) {
        m_Pos = start;
        table.rows.clear();
        table.read = false;
        throw;
    }
    table.read = true;
}

void CReportSectionParser::ReadSideRows(S_SIDETABLE& table) {
    SkipLines(3);
    ForRows(m_LineCount, [&](std::string_view line) {
        S_SIDETABLE::S_ROW& row = table.rows.emplace_back();
        row.line = line;
        S_INCOMINGRECORD& group = row.group;
        if (!table.incoming) {
            if (ScanReportRow<kPointRow>(line, &group.x, &group.y) != 2) row.reject = "2 fields expected";
            return;
        }
        std::string_view origin, destination;
        float distance = 0, speed = 0, mass = 0;
        if (ScanReportRow<kIncomingRow>(line, &origin, &destination, &distance, &speed, &mass) != 5) {
            row.reject = "5 fields expected";
            return;
        }
        group.origin = FindPlanet(origin);
        group.destination = FindPlanet(destination);
        group.distance = distance;
        group.speed = speed;
        group.mass = mass;
        if (!group.origin.IsNone() && !group.destination.IsNone())
            PositionBetween(group.destination, group.origin, distance, group.x, group.y);
    });
}

void CReportSectionParser::EndSideGroups(S_SIDETABLE& table) {
    if (table.incoming) {
        CChainAppender incoming(m_View, RK_INCOMING, KindChain(RK_INCOMING));
        for (const S_SIDETABLE::S_ROW& row : table.rows) {
            if (row.reject)
                Reject(row.line, row.reject);
            else
                incoming.Append(row.group);
        }
        return;
    }
    CChainAppender points(m_View, RK_UNIDENTIFIED, KindChain(RK_UNIDENTIFIED));
    CPlaceLinks seen(table.rows.size());
    for (const S_SIDETABLE::S_ROW& row : table.rows) {
        if (row.reject) {
            Reject(row.line, row.reject);
            continue;
        }
        const float x = row.group.x, y = row.group.y;
        if (const S_STORAGELINK* known = seen.Find(x, y)) {
            if (S_UNIDENTIFIEDRECORD* r = m_View.RecordAt<RK_UNIDENTIFIED>(*known)) ++r->groups;
            continue;
        }
        S_UNIDENTIFIEDRECORD point;
        point.x = x;
        point.y = y;
        point.groups = 1;
        const S_STORAGELINK link = points.Append(point);
        if (!link.IsNone()) seen.Add(x, y, link);
    }
}

void CReportSectionParser::IncomingGroups() {
    S_SIDETABLE table;
    table.incoming = true;
    ReadSideGroups(table);
    EndSideGroups(table);
}

void CReportSectionParser::UnidentifiedGroups() {
    S_SIDETABLE table;
    ReadSideGroups(table);
    EndSideGroups(table);
}

namespace {

// A planet a row's word names, and where on the map it is when its record
// was found: a group between two planets is placed from them.
struct S_PLANETSPOT {
    S_STORAGELINK link;
    float x = 0, y = 0;
    bool placed = false;  // the planet's record was found: x and y are its place
};
// The planets of one reader's words, by their numbers.
struct S_SPOTS {
    const S_PLANETSPOT* spots = nullptr;
    size_t size = 0;
};

// The numbers of a row of a race's groups table: the columns ReadGroupRow
// gives and the cargo, state and range words read. Kept with a row read
// ahead and handed over whole, packed as the group records are.
#pragma pack(push, 1)
struct S_ROWNUMBERS {
    int32_t number = -1, ships = 0;
    float tech[4] = {0, 0, 0, 0};
    float load = 0, speed = 0;
    // Only in a row of the reader's own groups (got 16), else 0.
    float range = 0;
    int8_t got = 0;  // as ReadGroupRow counts (at most 16)
    int8_t cargo = 3;
    int8_t state = 0;
    bool rangeRead = false;  // false: the range column is no number
};
#pragma pack(pop)

// A row of a race's groups table with every field its text alone decides,
// and the words that name stored records (ship type, planets, fleet) left to
// the storing's lookups.
struct S_ROWFIELDS {
    S_ROWNUMBERS n;
    std::string_view type, destination, origin, fleet;
    // The planets the destination and origin words name, when they were
    // looked up for the row already (null: the words are looked up; only
    // the words the row has are looked up, the origin's only with got 16).
    const S_PLANETSPOT* destinationSpot = nullptr;
    const S_PLANETSPOT* originSpot = nullptr;
};

// The numbers of a row as ReadGroupRow gave them, the words of its cargo and
// state read by `cargo` and `state`, and its range as the row's reading found
// it or, where that did not, by ReadRange.
template <typename CargoOf, typename StateOf>
[[gnu::always_inline]] inline void TakeNumbers(int got, const S_GROUPROW& row, CargoOf&& cargo, StateOf&& state,
                                               S_ROWNUMBERS& n) {
    n.got = int8_t(got);
    n.number = row.number;
    n.ships = row.ships;
    std::copy(row.tech, row.tech + 4, n.tech);
    n.load = row.load;
    n.speed = row.speed;
    n.cargo = int8_t(cargo(row.cargo));
    if (got == 16) {
        n.state = int8_t(state(row.state));
        if (row.rangeRead) {
            n.range = row.rangeNumber;
            n.rangeRead = true;
        } else {
            n.rangeRead = ReadRange(row.range, n.range);
        }
    }
}

// The fields of the row at `line`, read from the line alone.
[[gnu::noinline]] S_ROWFIELDS ReadRowFields(std::string_view line) {
    S_ROWFIELDS f;
    S_GROUPROW row;
    const int got = ReadGroupRow(line, row);
    TakeNumbers(got, row, CargoFromWord, GroupStateFromWord, f.n);
    f.type = row.type;
    f.destination = row.destination;
    f.origin = row.origin;
    f.fleet = row.fleet;
    return f;
}

// The same fields kept for a row read ahead of its storing, the words as
// places in the table's text: it lies in the room of the row's group, so the
// rows read ahead take no memory beside the groups they become. Packed as
// the group records are. Its planet words are numbered instead, by the
// thread that read it (`reader`), and found by their numbers.
#pragma pack(push, 1)
struct S_READROW {
    uint32_t lineAt, lineSize;
    uint32_t typeAt, fleetAt;
    uint16_t typeSize, fleetSize;
    uint32_t destinationWord, originWord;
    S_ROWNUMBERS n;
    uint8_t reader;

    // The row at `line` of `text` (which holds it, and is shorter than 4 GB),
    // whose columns ReadGroupRow read into `row` (`got` of them), taken as
    // ReadRowFields takes them. Inlined where the rows are read: a call per
    // row would save and restore the reading's registers every time. `row`
    // may be room used from one row to the next: a row of all 16 columns
    // writes every one, a rival's row its 10, and only the columns the row
    // has are taken.
    [[gnu::always_inline]] inline S_READROW(std::string_view text, std::string_view line, int got,
                                            const S_GROUPROW& row, S_READERWORDS& words, uint8_t readBy)
        : lineAt(uint32_t(line.data() - text.data())), lineSize(uint32_t(line.size())), reader(readBy) {
        Place(text, row.type, typeAt, typeSize);
        Place(text, got == 16 ? row.fleet : std::string_view(), fleetAt, fleetSize);
        // Only a row of all its fields names planets that are looked up.
        destinationWord = got == 16 || got == 10 ? words.planets.Number(row.destination) : CWordNumbers::kNone;
        originWord = got != 16                       ? CWordNumbers::kNone
                     : row.origin == row.destination ? destinationWord
                                                     : words.planets.Number(row.origin);
        TakeNumbers(
            got, row, [&](std::string_view w) { return words.cargo.Of(w); },
            [&](std::string_view w) { return words.states.Of(w); }, n);
    }
    std::string_view Line(std::string_view text) const { return text.substr(lineAt, lineSize); }
    // The fields, the planets found by the words' numbers in `spots` (what
    // the words of each reader name, by reader). False, nothing written,
    // when a planet word the row has is not found so: the row is then read
    // again from its line.
    [[gnu::always_inline]] inline bool Fields(std::string_view text, const std::vector<S_SPOTS>& spots,
                                              S_ROWFIELDS& f) const {
        const S_SPOTS none;
        const S_SPOTS& mine = reader < spots.size() ? spots[reader] : none;
        const S_PLANETSPOT* destinationSpot = destinationWord < mine.size ? mine.spots + destinationWord : nullptr;
        const S_PLANETSPOT* originSpot = originWord < mine.size ? mine.spots + originWord : nullptr;
        if ((n.got == 16 || n.got == 10) && !destinationSpot) return false;
        if (n.got == 16 && !originSpot) return false;
        // The block at once (its fields one by one take a move each).
        std::memcpy(static_cast<void*>(&f.n), &n, sizeof n);
        // Every place was taken in this text. The planet words are not needed.
        f.type = std::string_view(text.data() + typeAt, typeSize);
        f.destination = f.origin = std::string_view();
        f.fleet = std::string_view(text.data() + fleetAt, fleetSize);
        f.destinationSpot = destinationSpot;
        f.originSpot = originSpot;
        return true;
    }

private:
    // The words of a row lie in its line, and the scan takes none longer than kMaxWord.
    static_assert(CTextScan::kMaxWord <= 0xFFFF);
    static void Place(std::string_view text, std::string_view word, uint32_t& at, uint16_t& size) {
        at = word.empty() ? 0 : uint32_t(word.data() - text.data());
        size = uint16_t(word.size());
    }
};
#pragma pack(pop)
static_assert(sizeof(S_READROW) <= sizeof(S_GROUPTECHSTATE) && alignof(S_READROW) <= alignof(S_GROUPTECHSTATE));
static_assert(std::is_trivially_copyable_v<S_READROW> && std::is_trivially_destructible_v<S_READROW>);

// Room for the groups of `rows` rows. Fresh memory faults once per page it
// is first written on, and the rows of a long table fill thousands of pages:
// the room comes in large pages, kept for the next import.
S_GROUPTECHSTATE* GroupRoom(Memory::CLargeBuffer& memory, size_t rows) {
    memory.Reserve(std::max<size_t>(rows, 1) * sizeof(S_GROUPTECHSTATE));
    return static_cast<S_GROUPTECHSTATE*>(memory.Data());
}

}  // namespace

// A race's groups table between the reading of its rows and their storing.
struct CReportSectionParser::S_GROUPTABLE {
    // Each row is made by the thread that reads it: a long table's rows are
    // not first cleared on the importing thread.
    static_assert(std::is_trivially_destructible_v<S_GROUPTECHSTATE>);

    S_STORAGELINK race;
    std::u16string raceName;
    // The rows read ahead (null: they are read here, from `lines`), and what
    // the planet words of those rows name, by the numbers their readers gave
    // them (null, or a reader's empty list: the words are looked up).
    S_TABLEAHEAD* ahead = nullptr;
    const std::vector<std::vector<S_PLANETSPOT>>* planetsRead = nullptr;
    std::vector<std::string_view> lines;
    size_t rows = 0;
    // Fleets by name for the rows of this table (the first of a name wins, as
    // a walk of the chain finds it), found once on a row thread (FindFleets):
    // only the reader's own race has fleets. A row's word is found by its
    // bytes among the names of plain ASCII (fleetWords, one table for all
    // the row threads); any other word by its widened text among every name
    // (fleetsByName, found only once such a word comes).
    CGameDBView* view = nullptr;
    S_STORAGELINK fleetChain;
    std::unique_ptr<S_FLEETWORDS> fleetWords;
    std::once_flag fleetsFound;
    std::atomic<bool> fleetsReady{false};
    CGameDBNameIndex fleetsByName;
    std::once_flag wideFleetsFound;

    S_GROUPTABLE() = default;
    S_GROUPTABLE(const S_GROUPTABLE&) = delete;
    S_GROUPTABLE& operator=(const S_GROUPTABLE&) = delete;
    ~S_GROUPTABLE() { CKept<S_FLEETWORDS>::Give(std::move(fleetWords)); }

    void FindFleets() {
        // Found once: every later row sees that by one load.
        if (fleetsReady.load(std::memory_order_acquire)) return;
        std::call_once(fleetsFound, [this] {
            std::unique_ptr<S_FLEETWORDS> words = CKept<S_FLEETWORDS>::Take();
            words->links.Clear();
            std::string bytes;
            view->ForEach<RK_FLEET>(fleetChain, [&](const S_STORAGELINK& l, S_FLEETRECORD*) {
                if (AsciiFleetName(*view, l, bytes)) words->links.Add(bytes, l);
                return true;
            });
            fleetWords = std::move(words);
        });
        fleetsReady.store(true, std::memory_order_release);
    }
    // The fleet a row's fleet word names, none when no fleet has that name.
    [[gnu::always_inline]] inline S_STORAGELINK FleetOf(std::string_view word) {
        FindFleets();
        if (const S_STORAGELINK* named = fleetWords->links.Find(word)) return *named;
        return FleetOfOther(word);
    }
    // The same for a word that is no ASCII name.
    [[gnu::noinline]] S_STORAGELINK FleetOfOther(std::string_view word) {
        // An ASCII word that is no ASCII name widens to no name at all.
        if (!word.empty() && AsciiName(word)) return {};
        std::call_once(wideFleetsFound, [this] {
            view->ForEach<RK_FLEET>(fleetChain, [this](const S_STORAGELINK& l, S_FLEETRECORD*) {
                S_STORAGELINK& known = fleetsByName[view->NameOfFleet(l)];
                if (known.IsNone()) known = l;
                return true;
            });
        });
        const S_STORAGELINK* named = AsciiName(word) ? fleetsByName.FindAscii(word) : fleetsByName.Find(Text1251(word));
        return named ? *named : S_STORAGELINK();
    }
    // The groups read, one after another as the chain holds them (in the
    // rows read ahead, or in the caller's rows memory, see S_ROWMEMORY), and
    // beside them why a row is left out (null when it is stored). The group
    // of a row left out holds what was read ahead of it.
    S_GROUPTECHSTATE* groups = nullptr;
    const char** rejects = nullptr;
    // A table names a few ship types many times: each word is looked up once
    // per thread (nothing in the table changes the race's ship types). The
    // planets the words name are the same for every table: those are kept per
    // thread for all the tables read together (planetsByWord, one per thread,
    // outlives the table).
    std::vector<CLinksByWord> typesByWord;
    std::vector<CLinksByWord>* planetsByWord = nullptr;
    std::mutex typeLookup;
    static constexpr size_t kFewWords = 32;  // the first room of a thread's ship types

    // The rows of several tables: why each is left out, and the groups of
    // those not read ahead.
    struct S_ROWMEMORY {
        Memory::CLargeBuffer memory;
        S_GROUPTECHSTATE* groups = nullptr;
        const char** rejects = nullptr;
        size_t given = 0, groupsGiven = 0;
        // Bytes from which the rows take a large buffer (less is not worth a
        // mapping of its own).
        static constexpr size_t kLargeFrom = size_t(64) << 10;

        S_ROWMEMORY(size_t rows, size_t rowsHere) {
            rows = std::max<size_t>(rows, 1);
            // The rows of a long run of tables take a large buffer, whatever
            // their size: the memory of the last import's rows, kept, rather
            // than fresh memory for every import. A few rows take a little
            // of the heap.
            const size_t bytes = rows * sizeof(const char*) + rowsHere * sizeof(S_GROUPTECHSTATE);
            memory.Reserve(bytes >= kLargeFrom ? std::max(bytes, Memory::CLargeBuffer::kMappedFrom) : bytes);
            rejects = static_cast<const char**>(memory.Data());
            groups = reinterpret_cast<S_GROUPTECHSTATE*>(rejects + rows);
        }
    };
    // The rows of this table read here (not ahead).
    size_t RowsHere() const { return ahead ? 0 : rows; }
    // The threads' lookups, and room for the table's rows; planets holds one lookup per thread.
    void Prepare(int threads, S_ROWMEMORY& memory, std::vector<CLinksByWord>& planets) {
        if (!ahead) {
            groups = memory.groups + memory.groupsGiven;
            memory.groupsGiven += rows;
        }
        rejects = memory.rejects + memory.given;
        memory.given += rows;
        typesByWord.assign(static_cast<size_t>(threads), CLinksByWord(kFewWords));
        if (planets.size() < static_cast<size_t>(threads)) planets.resize(static_cast<size_t>(threads));
        planetsByWord = &planets;
    }
};

// A table's rows read ahead: its lines, found first, and then each row read
// into the room of its group.
struct CReportSectionParser::S_TABLEAHEAD {
    std::string_view text;
    size_t lineCount = 0;
    // false (a NUL in the text, or a text of 4 GB): left to the storing's
    // reading. Found with the table's lines.
    bool readable = false;
    std::vector<std::string_view> lines;
    // Room for the groups of the table's lines (in the room of all the tables).
    S_GROUPTECHSTATE* groups = nullptr;
    std::atomic<bool> gathered{false};
};

class CReportSectionParser::CGroupRowsAhead {
public:
    explicit CGroupRowsAhead(const std::vector<S_SECTIONTEXT>& sections) {
        size_t lines = 0;
        for (const S_SECTIONTEXT& s : sections) {
            auto table = std::make_unique<S_TABLEAHEAD>();
            table->text = s.text;
            table->lineCount = s.lineCount > 0 ? size_t(s.lineCount) : 0;
            lines += table->lineCount;
            m_Tables.push_back(std::move(table));
        }
        // One room for every table's groups (a table has at most a group a
        // line): large, it is memory kept from the last import, whose pages
        // are there already, where a room of each table's own was fresh
        // memory to fault in and give back every time.
        S_GROUPTECHSTATE* room = GroupRoom(m_Room, lines);
        for (const auto& t : m_Tables) {
            t->groups = room;
            room += t->lineCount;
        }
        // The thread ahead numbers the words it reads as reader 0, the threads
        // that finish the reading as 1 and up.
        m_Words.resize(1 + size_t(std::clamp(RowThreadLimit(), 1, int(kMaxReaders) - 1)));
        for (auto& words : m_Words) words = CKept<S_READERWORDS>::Take();
        // Every table's lines are found first, then its rows are read in pieces.
        for (size_t t = 0; t < m_Tables.size(); ++t) m_Pieces.push_back({t, kLines, kLines});
        for (size_t t = 0; t < m_Tables.size(); ++t)
            for (size_t first = 0; first < m_Tables[t]->lineCount; first += kPiece)
                m_Pieces.push_back({t, first, std::min(first + kPiece, m_Tables[t]->lineCount)});
        m_Thread = std::make_unique<CBesideThread>([this] { Work(0); });
    }
    ~CGroupRowsAhead() {
        m_Stop.store(true, std::memory_order_relaxed);
        Finish(1);
        for (auto& words : m_Words) CKept<S_READERWORDS>::Give(std::move(words));
    }
    CGroupRowsAhead(const CGroupRowsAhead&) = delete;
    CGroupRowsAhead& operator=(const CGroupRowsAhead&) = delete;

    // Reads what is left on at most `threads` threads, and waits for the thread ahead.
    void Finish(int threads) {
        if (m_Finished) return;
        m_Finished = true;
        threads = std::clamp(threads, 1, int(m_Words.size()) - 1);
        try {
            ReadRowsInRuns(
                size_t(threads), threads, [this](size_t, size_t, int worker) { Work(uint8_t(1 + worker)); }, 1);
        } catch (...) {
            m_Stop.store(true, std::memory_order_relaxed);
        }
        m_Thread->Finish(CBesideThread::Drop);
    }
    // Looks up every planet word the rows read name (once each, however many
    // rows name it) on at most `threads` threads, by the parser's lookup; the
    // planets' lookups must be filled (see PrepareRowLookups). Nothing is
    // looked up when the rows were not all read. The thread ahead reads most
    // rows and names nearly every planet: its words are looked up first, and
    // a word another reader met too takes what was found for it there (a
    // planet's record, read for its place, is then read once, not once by
    // every reader).
    void FindPlanets(CReportSectionParser& parser, int threads) {
        if (!m_Finished || m_Stop.load(std::memory_order_relaxed)) return;
        std::vector<size_t> starts;  // of each reader's words among them all but the first reader's
        size_t words = 0;
        m_Planets.resize(m_Words.size());
        for (size_t r = 0; r < m_Words.size(); ++r) {
            if (r > 0) starts.push_back(words);
            // A reader that read nothing in this import has no words of it.
            const size_t numbered = m_Words[r]->fresh ? m_Words[r]->planets.Words().size() : 0;
            if (r > 0) words += numbered;
            m_Planets[r].resize(numbered);
        }
        auto lookUp = [&](size_t r, size_t k) {
            S_PLANETSPOT spot;
            spot.link = parser.FindPlanet(m_Words[r]->planets.Words()[k]);
            // Where the planet is, for the groups on their way from or to it.
            if (!spot.link.IsNone())
                if (const S_PLANETSTATE* p = parser.m_View.RecordAt<RK_PLANET>(spot.link)) {
                    spot.x = p->x;
                    spot.y = p->y;
                    spot.placed = true;
                }
            m_Planets[r][k] = spot;
        };
        ReadRowsInRuns(m_Planets[0].size(), threads, [&](size_t first, size_t end, int) {
            for (size_t k = first; k < end; ++k) lookUp(0, k);
        });
        const CWordNumbers& firsts = m_Words[0]->planets;
        const std::vector<S_PLANETSPOT>& found = m_Planets[0];
        ReadRowsInRuns(words, threads, [&](size_t first, size_t end, int) {
            size_t r = size_t(std::upper_bound(starts.begin(), starts.end(), first) - starts.begin());
            for (size_t i = first; i < end; ++i) {
                while (i - starts[r - 1] >= m_Planets[r].size()) ++r;
                const size_t k = i - starts[r - 1];
                const uint32_t* number = firsts.Find(m_Words[r]->planets.Words()[k]);
                if (number && *number < found.size())
                    m_Planets[r][k] = found[*number];
                else
                    lookUp(r, k);
            }
        });
    }
    // What the planet words of each reader name, by their numbers (empty
    // when they were not looked up).
    const std::vector<std::vector<S_PLANETSPOT>>& Planets() const { return m_Planets; }

    // The rows of the tables of these sections are stored: the room of all
    // the tables goes once the last table's rows are.
    void Stored(const std::vector<S_SECTIONTEXT>& sections) {
        if (!sections.empty() && !m_Tables.empty() && sections.back().text.data() == m_Tables.back()->text.data())
            m_Room = Memory::CLargeBuffer();
    }

    // The table of the section with this text, read; null when it was not.
    S_TABLEAHEAD* Find(std::string_view text) {
        if (!m_Finished || m_Stop.load(std::memory_order_relaxed)) return nullptr;
        for (const auto& t : m_Tables)
            if (t->text.data() == text.data() && t->text.size() == text.size()) return t->readable ? t.get() : nullptr;
        return nullptr;
    }

private:
    static constexpr size_t kLines = ~size_t(0);  // a piece that finds a table's lines
    static constexpr size_t kPiece = 256;
    static constexpr size_t kMaxReaders = 256;  // a row keeps its reader in a byte
    struct S_PIECE {
        size_t table, first, end;
    };

    // Reads pieces until none is left, as reader `reader`.
    void Work(uint8_t reader) {
        for (;;) {
            const size_t i = m_Next.fetch_add(1, std::memory_order_relaxed);
            if (i >= m_Pieces.size() || m_Stop.load(std::memory_order_relaxed)) return;
            try {
                Read(m_Pieces[i], reader);
            } catch (...) {
                // What was not read is read by the storing's reading.
                m_Stop.store(true, std::memory_order_relaxed);
            }
        }
    }
    void Read(const S_PIECE& piece, uint8_t reader) {
        S_TABLEAHEAD& t = *m_Tables[piece.table];
        if (piece.first == kLines) {
            // Looked at here rather than by the importing thread, which has
            // the sections before the tables to store meanwhile.
            // The lines after the title's three, as the storing's parser gathers them.
            size_t pos = 0;
            for (int k = 0; k < 3 && pos < t.text.size(); ++k) {
                const size_t newline = t.text.find('\n', pos);
                pos = newline == std::string_view::npos ? t.text.size() : newline + 1;
            }
            // A NUL ends the text: a table that holds one among its title or
            // the rows gathered is left to the storing, which reads it line by
            // line. The gathering tells whether its rows hold one, so the text
            // is not searched for one first; one past the rows gathered
            // changes nothing of what they read.
            bool nul =
                t.text.size() >= std::numeric_limits<uint32_t>::max() || std::memchr(t.text.data(), 0, pos) != nullptr;
            if (!nul) {
                t.lines.reserve(t.lineCount);
                size_t counted = 0;
                GatherReportRows(t.text.data(), pos, t.text.size(), t.lineCount, t.lines, counted, nul);
            }
            t.readable = !nul;
            if (nul) t.lines.clear();
            t.gathered.store(true, std::memory_order_release);
            return;
        }
        // The table's lines are being found on another thread: they come first.
        while (!t.gathered.load(std::memory_order_acquire)) {
            if (m_Stop.load(std::memory_order_relaxed)) return;
            std::this_thread::yield();
        }
        if (!t.readable) return;
        const size_t end = std::min(piece.end, t.lines.size());
        S_READERWORDS& words = *m_Words[reader];
        if (!words.fresh) {
            words.planets.Clear();
            words.fresh = true;
        }
        // Two rows at a time: the reading of one overlaps the other's.
        S_GROUPROW first, second;
        size_t i = piece.first;
        for (; i + 1 < end; i += 2) {
            int firstGot, secondGot;
            ReadGroupRowPair(t.lines[i], t.lines[i + 1], first, second, firstGot, secondGot);
            new (&t.groups[i]) S_READROW(t.text, t.lines[i], firstGot, first, words, reader);
            new (&t.groups[i + 1]) S_READROW(t.text, t.lines[i + 1], secondGot, second, words, reader);
        }
        if (i < end) {
            const int got = ReadGroupRow(t.lines[i], first);
            new (&t.groups[i]) S_READROW(t.text, t.lines[i], got, first, words, reader);
        }
    }

    std::vector<std::unique_ptr<S_TABLEAHEAD>> m_Tables;
    Memory::CLargeBuffer m_Room;
    std::vector<S_PIECE> m_Pieces;
    std::atomic<size_t> m_Next{0};
    std::atomic<bool> m_Stop{false};
    bool m_Finished = false;
    // The words each reader met (its planet words numbered), and what the planet words name.
    std::vector<std::unique_ptr<S_READERWORDS>> m_Words;
    std::vector<std::vector<S_PLANETSPOT>> m_Planets;
    std::unique_ptr<CBesideThread> m_Thread;
};

std::shared_ptr<CReportSectionParser::CGroupRowsAhead> CReportSectionParser::ReadGroupRowsAhead(
    const std::vector<S_SECTIONTEXT>& sections) {
    // On one processor the thread ahead would only take turns with this one.
    if (RowThreadLimit() < 2 || sections.empty()) return {};
    return std::make_shared<CGroupRowsAhead>(sections);
}

bool CReportSectionParser::BeginRaceGroups(S_GROUPTABLE& table, S_TABLEAHEAD* ahead) {
    if (m_InBattle && !m_Battle.IsNone()) return false;
    const std::string word = TitleWord();
    if (ReportEqualNoCase(word, V::kIncoming) || ReportEqualNoCase(word, V::kUnidentified)) return false;
    table.race = FindRace(Text1251(word), false);
    if (table.race.IsNone()) return false;
    table.raceName = RaceName(table.race);
    table.view = &m_View;
    if (const S_RACESTATE* r = m_View.RecordAt<RK_RACE>(table.race)) table.fleetChain = r->fleets;
    if (ahead) {
        // Each row read ahead holds its line.
        table.rows = ahead->lines.size();
        table.groups = ahead->groups;
        std::vector<std::string_view>().swap(ahead->lines);
        table.ahead = ahead;
    } else {
        SkipLines(3);
        table.lines.reserve(size_t(m_LineCount));
        GatherRows(m_LineCount, table.lines);
        table.rows = table.lines.size();
    }
    // Reading a row changes nothing: it only looks at the planets, fleets and
    // ship types stored before the table, and every cache it looks in is
    // filled here, except the race's ship types, which are looked up under a
    // lock, and the fleets' names, found once for the table. Rows may so be
    // read on several threads, and several tables' rows together, before any
    // of them is stored.
    PrepareRowLookups();
    return true;
}

void CReportSectionParser::ReadGroupRows(S_GROUPTABLE& table, size_t first, size_t end, int worker) {
    const S_STORAGELINK& race = table.race;
    CLinksByWord& types = table.typesByWord[size_t(worker)];
    CLinksByWord& planets = (*table.planetsByWord)[size_t(worker)];
    // What PositionBetween looks at, the same for every row.
    const bool originPositions = (m_DB.GetOptions() & GO_ORIGINPOSITIONS) != 0;
    ReadMapSize();
    // A planet word as FindPlanet reads it: nothing the rows are read among changes what it names.
    auto planetOf = [&](std::string_view word) {
        if (const S_STORAGELINK* known = planets.Find(word)) return *known;
        const S_STORAGELINK link = FindPlanet(word);
        planets.Add(word, link);
        return link;
    };
    // Inlined where a row is read: the fields a row read ahead hands over
    // are then kept in registers rather than written out and read back.
    // The group is made at `room` once the row is found whole, every field
    // written once; a row left out leaves the room as it was.
    auto readRow = [&](const S_ROWFIELDS& row, void* room) __attribute__((always_inline))->const char* {
        const int got = row.n.got;
        if (got != 16 && got != 10) return "16 or 10 fields expected";
        if (row.n.ships < 0) return "negative ship count";
        const S_STORAGELINK destination = row.destinationSpot ? row.destinationSpot->link : planetOf(row.destination);
        if (destination.IsNone()) return "unknown planet";
        S_STORAGELINK shipType;
        if (const S_STORAGELINK* known = types.Find(row.type)) {
            shipType = *known;
        } else {
            const std::u16string wide = Text1251(row.type);
            std::lock_guard lock(table.typeLookup);
            shipType = FindShipType(table.raceName, wide);
            types.Add(row.type, shipType);
        }
        if (shipType.IsNone()) return "unknown ship type";
        S_STORAGELINK origin = destination, fleet;
        float range = 0;
        int32_t state = GS_INORBIT;
        // The planet the group is placed from, when it was found with its
        // place (null: its record is looked at).
        const S_PLANETSPOT* from = row.destinationSpot;
        if (got == 16) {
            if (!row.n.rangeRead) return "range is no number";
            range = row.n.range;
            // A group at a planet names it twice: one lookup serves both.
            if (row.originSpot) {
                origin = row.originSpot->link;
                from = row.originSpot;
            } else if (row.origin != row.destination) {
                origin = planetOf(row.origin);
                from = nullptr;
            }
            if (origin.IsNone()) {
                origin = destination;
                from = row.destinationSpot;
            }
            if (row.fleet.size() != 1 || row.fleet[0] != '-') fleet = table.FleetOf(row.fleet);
            state = row.n.state;
        }
        float x = 0, y = 0;
        if (state == GS_INSPACE) {
            const S_PLANETSPOT* to = row.destinationSpot;
            if (!from || !to) {
                PositionBetween(destination, origin, range, x, y);
            } else if (from->placed && to->placed) {
                // As PositionBetween places it, from the places found with the planets.
                if (originPositions) {
                    x = from->x;
                    y = from->y;
                } else {
                    S_POINT at;
                    MoveTowardsWrapped(S_POINT{from->x, from->y}, S_POINT{to->x, to->y}, range, m_MapSize, at);
                    x = at.x;
                    y = at.y;
                }
            }
        } else if (state == GS_LAUNCHED || state == GS_TRANSFERRED) {
            if (from) {
                if (from->placed) {
                    x = from->x;
                    y = from->y;
                }
            } else if (const S_PLANETSTATE* o = m_View.RecordAt<RK_PLANET>(origin)) {
                x = o->x;
                y = o->y;
            }
        }
        new (room) S_GROUPTECHSTATE{.tech = {row.n.tech[0], row.n.tech[1], row.n.tech[2], row.n.tech[3]},
                                    .x = x,
                                    .y = y,
                                    .origin = origin,
                                    .destination = destination,
                                    .newer = S_STORAGELINK(),
                                    .number = row.n.number,
                                    .ships = row.n.ships,
                                    .shipsLeft = 0,
                                    .cargo = row.n.cargo,
                                    .owner = race,
                                    .shipType = shipType,
                                    .range = range,
                                    .load = row.n.load,
                                    .speed = row.n.speed,
                                    .state = state,
                                    .fleet = fleet};
        return nullptr;
    };
    if (!table.ahead) {
        for (size_t i = first; i < end; ++i)
            table.rejects[i] = readRow(ReadRowFields(table.lines[i]), &table.groups[i]);
        return;
    }
    // What each reader's planet words name.
    std::vector<S_SPOTS> spots;
    if (table.planetsRead)
        for (const std::vector<S_PLANETSPOT>& read : *table.planetsRead) spots.push_back({read.data(), read.size()});
    for (size_t i = first; i < end; ++i) {
        // The group takes the room of the row read ahead once the row's
        // fields are taken: a row left out keeps what was read of it (its line, for the log).
        S_ROWFIELDS row;
        const S_READROW& read = *std::launder(reinterpret_cast<const S_READROW*>(&table.groups[i]));
        if (!read.Fields(m_Text, spots, row)) row = ReadRowFields(read.Line(m_Text));
        table.rejects[i] = readRow(row, &table.groups[i]);
    }
}

// The groups of a run of tables on their way into the pages taken for them.
// The importing thread takes the pages table by table; each table's groups
// are copied there on threads beside it as soon as its pages are taken,
// while it takes the next table's and then stores the sections after the
// run. The copies write through the view's base as it was when they began:
// the view waits for them before anything may move its mapping or map other
// memory over its pages (see CGameDBView::SetWritesBeside), and so does
// anything that reads the groups (the end of the import). The groups are
// read from the rows' memory, kept here until they are copied.
class CReportSectionParser::CGroupCopies {
public:
    // tables: how many tables the run has, holding `rows` groups in all;
    // helpers: threads to copy on beside this one.
    CGroupCopies(CGameDBView& view, size_t tables, size_t rows, int helpers)
        : m_View(view), m_Base(view.Base()), m_Tables(tables) {
        // Each run holds a group at least: room for a run per group never
        // runs out. A large buffer, whatever its size: the memory of the last
        // import's runs, kept, rather than fresh memory (of which the runs
        // fill a small part).
        m_Room.Reserve(std::max(std::max<size_t>(rows, 1) * sizeof(CChainAppender::S_LATERCOPY),
                                Memory::CLargeBuffer::kMappedFrom));
        m_Runs.runs = static_cast<CChainAppender::S_LATERCOPY*>(m_Room.Data());
        m_Runs.room = m_Room.Capacity() / sizeof(CChainAppender::S_LATERCOPY);
        m_View.SetWritesBeside([this] { Finish(); });
        for (int i = 0; i < helpers; ++i) m_Helpers.push_back(std::make_unique<CBesideThread>([this] { Work(); }));
    }
    ~CGroupCopies() {
        Finish();
        if (m_AtEnd) m_AtEnd();
    }
    CGroupCopies(const CGroupCopies&) = delete;
    CGroupCopies& operator=(const CGroupCopies&) = delete;

    // Where the tables' runs go as their pages are taken, table after table.
    // The threads beside read the runs handed over while more are added
    // behind them.
    CChainAppender::S_LATERRUNS& Runs() { return m_Runs; }
    // The runs so far may be copied. Once the copies were waited for, they
    // are copied here and now, where the view's pages are now.
    void Progress(size_t wakeRuns = kWakeRuns) {
        const size_t ready = m_Runs.count;
        if (m_Finished) {
            for (size_t i = m_Ready.load(std::memory_order_relaxed); i < ready; ++i)
                CChainAppender::CopyLater(m_View, m_Runs.runs[i]);
            m_Ready.store(ready, std::memory_order_relaxed);
            return;
        }
        bool asleep;
        {
            std::lock_guard lock(m_Lock);
            m_Ready.store(ready, std::memory_order_release);
            asleep = m_Sleeping > 0 && ready >= m_SleptAt + wakeRuns;
        }
        if (asleep) m_More.notify_all();
    }
    // Every run of the table is there (the tables are ready in their order).
    void Ready(size_t table) {
        Progress(1);
        if (table + 1 < m_Tables || m_Finished) return;
        // No more runs come: the threads beside end once they copied the last.
        {
            std::lock_guard lock(m_Lock);
            m_Closed.store(true, std::memory_order_release);
        }
        m_More.notify_all();
    }
    // Keeps the memory the groups are copied from until they are, and what
    // is to be done once they are.
    void Keep(std::unique_ptr<S_GROUPTABLE::S_ROWMEMORY> memory, std::function<void()> atEnd) {
        m_Memory = std::move(memory);
        m_AtEnd = std::move(atEnd);
    }
    // Copies what no thread has taken on this one, and waits for the
    // threads beside. Later calls do nothing.
    void Finish() {
        if (m_Finished) return;
        m_View.SetWritesBeside(nullptr);
        {
            std::lock_guard lock(m_Lock);
            m_Closed.store(true, std::memory_order_release);
        }
        m_More.notify_all();
        Work();
        for (const auto& helper : m_Helpers) helper->Finish(CBesideThread::Drop);
        m_Finished = true;
    }

private:
    // Runs a thread takes at a time (a run fills at most a page).
    static constexpr size_t kPiece = 8;

    // Copies the runs handed over, waiting for more until none can come.
    void Work() {
        for (;;) {
            size_t first, end;
            {
                std::unique_lock lock(m_Lock);
                while (m_Next >= m_Ready.load(std::memory_order_relaxed)) {
                    if (m_Closed.load(std::memory_order_relaxed)) return;
                    ++m_Sleeping;
                    m_SleptAt = m_Next;
                    m_More.wait(lock, [this] {
                        return m_Next < m_Ready.load(std::memory_order_relaxed) ||
                               m_Closed.load(std::memory_order_relaxed);
                    });
                    --m_Sleeping;
                }
                first = m_Next;
                end = std::min(m_Ready.load(std::memory_order_relaxed), first + kPiece);
                m_Next = end;
            }
            for (size_t i = first; i < end; ++i) CChainAppender::CopyLater(m_Base, m_Runs.runs[i]);
        }
    }
    // Runs handed over that wake a thread asleep for more (waking one costs
    // the thread that hands them over about as much as taking a few pages).
    static constexpr size_t kWakeRuns = 64;

    CGameDBView& m_View;
    uint8_t* const m_Base;
    const size_t m_Tables;
    Memory::CLargeBuffer m_Room;  // of the runs
    CChainAppender::S_LATERRUNS m_Runs;
    std::mutex m_Lock;
    std::condition_variable m_More;
    // Changed under m_Lock.
    std::atomic<size_t> m_Ready{0};     // runs that may be copied
    size_t m_Next = 0;                  // the first run no thread has taken
    std::atomic<bool> m_Closed{false};  // no more runs come
    int m_Sleeping = 0;                 // threads waiting asleep for more
    size_t m_SleptAt = 0;               // the runs copied when the last of them fell asleep
    bool m_Finished = false;
    std::vector<std::unique_ptr<CBesideThread>> m_Helpers;
    std::unique_ptr<S_GROUPTABLE::S_ROWMEMORY> m_Memory;
    std::function<void()> m_AtEnd;
};

void CReportSectionParser::EndRaceGroups(S_GROUPTABLE& table, CGroupCopies* copies) {
    CChainAppender groups(m_View, RK_GROUP, OwnedChain(RK_RACE, table.race, offsetof(S_RACESTATE, groups), RK_GROUP));
    // Left to be copied, the groups are handed over a few pages' worth at a
    // time, so that their copying begins while the table's pages are taken.
    CChainAppender::S_LATERRUNS* later = copies ? &copies->Runs() : nullptr;
    const size_t chunk = copies ? size_t(16) * RecordKind<RK_GROUP>::info.perPage : table.rows;
    // The rows stored run by run between the rows left out, a page's worth at a time.
    const size_t rows = table.rows;
    for (size_t i = 0; i < rows;) {
        if (table.rejects[i]) {
            const std::string_view line =
                table.ahead ? std::launder(reinterpret_cast<const S_READROW*>(&table.groups[i]))->Line(m_Text)
                            : table.lines[i];
            Reject(line, table.rejects[i]);
            ++i;
            continue;
        }
        size_t run = i;
        while (run < rows && !table.rejects[run]) ++run;
        // A group that cannot be appended is passed over, as every row after it is tried.
        for (size_t k = i; k < run;) {
            const size_t n = std::min(run - k, chunk);
            const size_t appended =
                later ? groups.AppendAllLater(&table.groups[k], n, *later) : groups.AppendAll(&table.groups[k], n);
            if (copies) copies->Progress();
            k += appended;
            if (appended < n) ++k;
        }
        i = run;
    }
    MarkRaceCachesStale(table.race, false, false, true);
}

void CReportSectionParser::RaceGroups() {
    S_GROUPTABLE table;
    if (!BeginRaceGroups(table)) return;
    const int threads = RowThreadsFor(table.rows);
    S_GROUPTABLE::S_ROWMEMORY rowMemory(table.rows, table.RowsHere());
    std::vector<CLinksByWord> planets;
    table.Prepare(threads, rowMemory, planets);
    ReadRowsInRuns(table.rows, threads,
                   [&](size_t first, size_t end, int worker) { ReadGroupRows(table, first, end, worker); });
    EndRaceGroups(table);
}

namespace {

// Extends the file ahead for every group the tables can hold, before their
// rows are read to the end. A long run of tables takes thousands of pages,
// and a view's own pages come in large pages, each cleared when first taken:
// taken while the groups are stored, that clearing holds up the storing,
// which runs on this thread alone, whereas here the thread reading ahead
// goes on reading beside it. Stores nothing (see PrepareToGrow): the same
// pages are taken, in the same order, as the groups are stored.
void GrowForGroups(CGameDBView& view, const std::vector<CReportSectionParser::S_SECTIONTEXT>& sections) {
    const S_RECORDKINDINFO* group = RecordKindInfo(RK_GROUP);
    if (!group || group->perPage == 0) return;
    uint64_t pages = 0;
    for (const CReportSectionParser::S_SECTIONTEXT& s : sections)
        if (s.lineCount > 0) pages += (uint64_t(s.lineCount) + group->perPage - 1) / group->perPage + 1;
    // Each page takes an entry in the directory.
    pages += pages / kGameDBDirCapacity + 1;
    view.PrepareToGrow(pages * kGameDBPageSize);
}

}  // namespace

void CReportSectionParser::RunGroupSections(CGameDB& db, CGameDBView& view, const std::vector<S_SECTIONTEXT>& sections,
                                            CGroupRowsAhead* ahead, S_IMPORTSHARED* shared) {
    // One run's copies at a time: those of a run before are done first.
    if (shared) shared->groupCopies.reset();
    GrowForGroups(view, sections);
    if (ahead) {
        size_t lines = 0;
        for (const S_SECTIONTEXT& s : sections) lines += size_t(std::max(s.lineCount, 0));
        ahead->Finish(RowThreadsFor(lines));
    }
    std::vector<std::unique_ptr<CReportSectionParser>> parsers;
    std::vector<std::unique_ptr<S_GROUPTABLE>> tables;  // null: not a race's table
    // Incoming and unidentified groups, read with the races' rows (null: stored by Run).
    std::vector<std::unique_ptr<S_SIDETABLE>> sides(sections.size());
    size_t rows = 0, rowsHere = 0;
    for (const S_SECTIONTEXT& s : sections) {
        parsers.push_back(std::make_unique<CReportSectionParser>(db, view, RS_GROUPS, s.text, s.lineCount, nullptr));
        parsers.back()->SetImportShared(shared);
        auto table = std::make_unique<S_GROUPTABLE>();
        if (parsers.back()->BeginRaceGroups(*table, ahead ? ahead->Find(s.text) : nullptr)) {
            rows += table->rows;
            rowsHere += table->RowsHere();
        } else {
            table.reset();
            auto side = std::make_unique<S_SIDETABLE>();
            if (parsers.back()->BeginSideGroups(*side)) sides[parsers.size() - 1] = std::move(side);
        }
        tables.push_back(std::move(table));
    }
    const int threads = RowThreadsFor(rows);
    // The planet words of the rows read ahead are looked up first, each once
    // on whichever thread, where each thread would otherwise look up every
    // word it meets again. (A later run of tables looks them up anew: the
    // sections between may have named planets.)
    if (ahead) {
        for (size_t t = 0; t < tables.size(); ++t) {
            if (!tables[t]) continue;
            ahead->FindPlanets(*parsers[t], threads);
            break;
        }
        for (const auto& table : tables)
            if (table && table->ahead) table->planetsRead = &ahead->Planets();
    }
    // Every table's rows are handed out in pieces that stay within one table.
    // The fleet names of a race with fleets are found first, by a piece of
    // their own, while the other threads read the rows of the races without
    // fleets: a row that names a fleet waits for its table's names.
    const size_t piece = std::clamp<size_t>(rows / (size_t(threads) * 16), 1, 256);
    constexpr size_t kFleetNames = ~size_t(0);
    constexpr size_t kSideRows = kFleetNames - 1;
    struct S_PIECE {
        size_t table, first, end;
    };
    std::vector<S_PIECE> pieces;
    auto rowMemory = std::make_unique<S_GROUPTABLE::S_ROWMEMORY>(rows, rowsHere);
    std::vector<CLinksByWord> planets;
    for (size_t t = 0; t < tables.size(); ++t) {
        if (sides[t]) pieces.push_back({t, kSideRows, kSideRows});
        if (!tables[t]) continue;
        tables[t]->Prepare(threads, *rowMemory, planets);
        if (!tables[t]->fleetChain.IsNone()) pieces.push_back({t, kFleetNames, kFleetNames});
    }
    for (const bool withFleets : {false, true})
        for (size_t t = 0; t < tables.size(); ++t)
            if (tables[t] && tables[t]->fleetChain.IsNone() != withFleets)
                for (size_t first = 0; first < tables[t]->rows; first += piece)
                    pieces.push_back({t, first, std::min(first + piece, tables[t]->rows)});
    ReadRowsInRuns(
        pieces.size(), threads,
        [&](size_t first, size_t end, int worker) {
            for (size_t p = first; p < end; ++p) {
                if (pieces[p].first == kSideRows) {
                    // A table that could not be read is read and stored by Run in its turn.
                    S_SIDETABLE& side = *sides[pieces[p].table];
                    try {
                        parsers[pieces[p].table]->ReadSideGroups(side);
                    } catch (...) {
                    }
                    continue;
                }
                S_GROUPTABLE& table = *tables[pieces[p].table];
                if (pieces[p].first == kFleetNames)
                    table.FindFleets();
                else
                    parsers[pieces[p].table]->ReadGroupRows(table, pieces[p].first, pieces[p].end, worker);
            }
        },
        1);
    // The tables are stored in their order, the pages their groups take
    // taken here; each table's groups are copied there on a thread beside
    // this one as soon as its pages are taken (a long table's groups fill
    // thousands of pages), while this thread goes on with the next table and
    // the sections after the run.
    auto copies = std::make_shared<CGroupCopies>(view, tables.size(), rows, std::min(RowThreadsFor(rows) - 1, 2));
    size_t t = 0;
    try {
        for (; t < tables.size(); ++t) {
            if (tables[t])
                parsers[t]->EndRaceGroups(*tables[t], copies.get());
            else if (sides[t] && sides[t]->read)
                parsers[t]->EndSideGroups(*sides[t]);
            else
                parsers[t]->Run();
            copies->Ready(t);
        }
    } catch (...) {
        // A page that could not be taken ends the storing: the slots taken
        // before it still get their groups.
        if (t < tables.size()) copies->Ready(t);
        copies->Finish();
        throw;
    }
    // The rows read ahead are given up once the last of them is copied.
    copies->Keep(std::move(rowMemory), [ahead, sections] {
        if (ahead) ahead->Stored(sections);
    });
    if (shared)
        shared->groupCopies = std::move(copies);
    else
        copies->Finish();
}

void CReportSectionParser::Fleets() {
    const S_STORAGELINK race = FindRace(Text1251(TitleWord()), false);
    if (race.IsNone()) return Reject(m_Text.substr(0, m_Text.find('\n')), "unknown race");
    CChainAppender fleets(m_View, RK_FLEET, OwnedChain(RK_RACE, race, offsetof(S_RACESTATE, fleets), RK_FLEET));
    SkipLines(3);
    std::vector<std::string_view> lines;
    lines.reserve(size_t(std::max(m_LineCount, 0)));
    GatherRows(m_LineCount, lines);
    // A row is read and its planets found wherever it is: that only looks at
    // the planets stored before the table, whose lookups are filled here. Its
    // name is widened and written and the fleet stored in row order on this
    // thread.
    PrepareRowLookups();
    struct S_FLEETROW {
        S_FLEETRECORD fleet;
        std::string_view name;
        const char* reject = nullptr;  // why the row is left out; null when it is stored
    };
    std::vector<S_FLEETROW> rows(lines.size());
    auto readRow = [&](std::string_view line, S_FLEETROW& row) -> const char* {
        int32_t number = 0, groups = 0;
        std::string_view name, destination, origin, range, state;
        float speed = 0;
        if (ScanReportRow<kFleetRow>(line, &number, &name, &groups, &destination, &origin, &range, &speed, &state) != 8)
            return "8 fields expected";
        if (groups < 0) return "negative group count";
        float r = 0;
        if (!ReadRange(range, r)) return "range is no number";
        S_FLEETRECORD& fleet = row.fleet;
        fleet.range = r;
        fleet.owner = race;
        fleet.groups = groups;
        fleet.speedCurrent = speed;
        fleet.state = GroupStateFromWord(state);
        fleet.destination = FindPlanet(destination);
        // A fleet at a planet names it twice: one lookup serves both.
        fleet.origin = origin == destination ? fleet.destination : FindPlanet(origin);
        if (fleet.origin.IsNone()) fleet.origin = fleet.destination;
        row.name = name;
        return nullptr;
    };
    ReadRowsInRuns(lines.size(), RowThreadsFor(lines.size()), [&](size_t first, size_t end, int) {
        for (size_t i = first; i < end; ++i) rows[i].reject = readRow(lines[i], rows[i]);
    });
    // The names widened one after another into the same text, as Text1251 widens them.
    std::u16string name;
    for (size_t i = 0; i < rows.size(); ++i) {
        S_FLEETROW& row = rows[i];
        if (row.reject) {
            Reject(lines[i], row.reject);
            continue;
        }
        if (AsciiName(row.name)) {
            name.resize(row.name.size());
            for (size_t k = 0; k < row.name.size(); ++k) name[k] = char16_t(row.name[k]);
        } else {
            name = Text1251(row.name);
        }
        row.fleet.name = m_View.WriteString(name, kKeyReport);
        fleets.Append(row.fleet);
    }
}
