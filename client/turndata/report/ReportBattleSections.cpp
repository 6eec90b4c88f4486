// Battle sections of the report parser: a battle, the groups tables of its
// races and its shot protocol.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/turndata/BesideThread.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/report/ChainAppender.h"
#include "client/turndata/report/ReportScan.h"
#include "client/turndata/report/ReportSectionParser.h"
#include "client/turndata/report/ReportSections.h"
#include "client/turndata/report/ReportWords.h"
#include "client/turndata/report/RowWorkers.h"
#include "platform/report/ReportVocabulary.h"

namespace {

namespace V = ReportVocabulary;
// A battle's groups rows read every column the writer gives them, in its order.
static_assert(V::BattleGroupColumn::Count == 10);

constexpr CFixedRowFormat kBattleGroupRow("%d %s %f %f %f %f %s %f %d %s");

std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

// A line of blanks and tabs alone, or none, as the rows of a table pass over it.
bool IsBlankRow(std::string_view line) {
    size_t p = 0;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    return p == line.size() || line[p] == '\r' || line[p] == '\n';
}

// The first word of a line, as "%s" reads it (none for a word longer than a
// stored word may be).
std::string_view FirstWord(std::string_view line) {
    size_t from = 0;
    while (from < line.size() && textscan::IsSpaceUnit(textscan::Unit(line[from]))) ++from;
    size_t to = from;
    while (to < line.size() && !textscan::IsSpaceUnit(textscan::Unit(line[to]))) ++to;
    return to - from > CTextScan::kMaxWord ? std::string_view() : line.substr(from, to - from);
}

// The lines of a section's text one after another, as the parser reads them
// (a NUL byte ends the text), for a reading apart from the parser.
class CSectionLines {
public:
    explicit CSectionLines(std::string_view text)
        : m_Text(text), m_HoldsNul(text.find('\0') != std::string_view::npos) {}
    bool Next(std::string_view& line) { return NextReportLine(m_Text, m_HoldsNul, m_Pos, line); }
    void Skip(int n) {
        std::string_view line;
        for (int i = 0; i < n && Next(line); ++i) {
        }
    }

private:
    std::string_view m_Text;
    bool m_HoldsNul;
    size_t m_Pos = 0;
};

}  // namespace

void CReportSectionParser::Battle() {
    const S_STORAGELINK chain = KindChain(RK_BATTLE);
    std::string_view line;
    if (!NextLine(line)) return;
    std::string word, name;
    int32_t number = 0;
    if (ScanReportLine(line, "%s at (#%d) %s", {&word, &number, &name}) != 3 || !ReportEqualNoCase(word, "battle"))
        return Reject(line, "battle line expected");
    S_BATTLERECORD battle;
    battle.planet = FindPlanetByNumber(number);
    if (battle.planet.IsNone()) return Reject(line, "unknown planet");
    CChainAppender battles(m_View, RK_BATTLE, chain);
    m_Result = battles.Append(battle);
    if (m_Result.IsNone()) return;
    S_PLANETSTATE* planet = m_View.RecordAt<RK_PLANET>(battle.planet);
    if (!planet) return;
    if (planet->battles < 0xFF)  // a count, not a wrapping byte
        ++planet->battles;
    if (planet->state == 0 && planet->name.IsNone()) {
        const std::u16string given = Text1251(name);
        const S_STORAGELINK text = m_View.WriteString(given, kKeyReport);
        S_PLANETSTATE* p = m_View.RecordAt<RK_PLANET>(battle.planet);
        if (p) p->name = text;
        // Later sections may name the planet by its new name. A name no other
        // planet has joins the names found already, as finding them all anew
        // would add it; anything else has them found anew.
        if (p && p->newer.IsNone() && !text.IsNone() && !given.empty() && !m_DB.m_PlanetNamesStale &&
            !m_DB.m_PlanetNames.Find(given))
            m_DB.m_PlanetNames[given] = battle.planet;
        else
            m_DB.m_PlanetNamesStale = true;
    }
}

// A battle's groups table as its text alone reads: the race its title names
// and every row's fields, the rows that are no groups rows marked.
struct CReportSectionParser::S_BATTLEGROUPSTEXT {
    struct S_ROW {
        std::string_view line;
        const char* reject = nullptr;  // why the row is left out, when its text tells
        int32_t ships = 0, left = 0;
        std::string_view type;
        float tech[4] = {0, 0, 0, 0};
        float load = 0;
        int32_t cargo = 0, state = 0;
    };
    std::u16string race;  // the title's first word
    std::pmr::vector<S_ROW> rows;

    explicit S_BATTLEGROUPSTEXT(std::pmr::memory_resource* memory = std::pmr::get_default_resource()) : rows(memory) {}

    void Read(std::string_view text, int lineCount) {
        race = Text1251(FirstWord(text.substr(0, text.find('\n'))));
        CSectionLines lines(text);
        lines.Skip(3);
        std::string_view line;
        for (int i = 0; i < lineCount && lines.Next(line); ++i) {
            if (IsBlankRow(line)) continue;
            S_ROW& row = rows.emplace_back();
            row.line = line;
            std::string_view cargo, state;
            if (ScanReportRow<kBattleGroupRow>(line, &row.ships, &row.type, &row.tech[0], &row.tech[1], &row.tech[2],
                                               &row.tech[3], &cargo, &row.load, &row.left, &state) != 10) {
                row.reject = "10 fields expected";
                continue;
            }
            if (row.ships < 0 || row.left < 0) {
                row.reject = "negative ship count";
                continue;
            }
            row.cargo = CargoFromWord(cargo);
            row.state = BattleGroupStateFromWord(state);
        }
    }
};

// A protocol as its text alone reads: each distinct line once, with the
// words of a shot line, and the lines in their order as runs of one text
// (a line repeated at once only repeats the shot before).
struct CReportSectionParser::S_PROTOCOLTEXT {
    struct S_LINE {
        std::string_view text;  // without its line end
        bool shot = false;      // false: no shot line
        // The words of a shot line, in the text (the words are widened only
        // for a line no battle before read).
        std::string_view attackerRace, attackerType, targetRace, targetType;
        int32_t result = -1;
    };
    struct S_RUN {
        uint32_t line;   // in `lines`
        uint32_t count;  // lines in a row, blank and one-byte lines between them passed over
    };
    std::pmr::vector<S_LINE> lines;
    std::pmr::vector<S_RUN> runs;

    explicit S_PROTOCOLTEXT(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
        : lines(memory), runs(memory) {}

    // Lines read before, by their text: the protocols of a report repeat the
    // same few lines, and a reader of several keeps them for the next. Each
    // line also keeps where the protocol being read holds it, so that a line
    // is looked up once whether it is new to the reader or only to the
    // protocol.
    class CReadLines {
    public:
        struct S_READ {
            S_LINE line;
            uint32_t protocol = 0;  // the last protocol that holds the line
            uint32_t at = 0;        // in that protocol's `lines`
        };
        CReportLineMap<S_READ> map;
        uint32_t protocols = 0;  // read so far
    };

    void Read(std::string_view text) {
        CReadLines own;
        Read(text, own);
    }
    void Read(std::string_view text, CReadLines& readBefore) {
        const uint32_t protocol = ++readBefore.protocols;
        // A NUL byte ends the text, as it ends a line read by NextReportLine.
        text = text.substr(0, text.find('\0'));
        const char* const data = text.data();
        const size_t size = text.size();
        // A shot line takes some 40 bytes or more: room for every run at once.
        runs.reserve(size / 32 + 1);
        S_SEEN recent[size_t(1) << kRecentBits];
        // The lines are found 64 bytes at a time; the title and the blank line after it are passed over.
        size_t start = 0;
        CReportLineEnds ends(data, 0, size);
        for (size_t skipped = 0; start < size; ++skipped) {
            const size_t end = ends.Next();
            const std::string_view line = WithoutLineEnd(std::string_view(data + start, end - start));
            start = end;
            if (skipped < 2 || line.size() < 2) continue;
            // A protocol repeats a few lines: the line seen last with the
            // same first and last bytes and length is compared first, and
            // only a line not found so is looked up by its hash.
            const uint64_t key = LineKey(line);
            S_SEEN& seen = recent[key >> (64 - kRecentBits)];
            uint32_t at;
            if (seen.key == key && seen.at < lines.size() && SameReportText(lines[seen.at].text, line)) {
                at = seen.at;
            } else {
                const auto [entry, added] = readBefore.map.try_emplace(line);
                CReadLines::S_READ& read = entry->second;
                if (added) ReadLine(read.line, line);
                if (read.protocol != protocol) {
                    read.protocol = protocol;
                    read.at = uint32_t(lines.size());
                    S_LINE& l = lines.emplace_back(read.line);
                    l.text = line;
                }
                at = read.at;
                seen = {key, at};
            }
            if (!runs.empty() && runs.back().line == at)
                ++runs.back().count;
            else
                runs.push_back({at, 1});
        }
    }

private:
    // The distinct lines seen last, by a key of their length and their first
    // and last eight bytes (a line of another text may share a key: the
    // texts are compared).
    static constexpr int kRecentBits = 5;
    struct S_SEEN {
        uint64_t key = 0;
        uint32_t at = ~uint32_t(0);  // in `lines`
    };

    static uint64_t LineKey(std::string_view line) {
        const size_t n = line.size();
        uint64_t first, last;
        if (n >= 8) {
            std::memcpy(&first, line.data(), 8);
            std::memcpy(&last, line.data() + n - 8, 8);
        } else {
            first = packedtext::PackUpTo8(line.data(), n);
            last = 0;
        }
        return (first ^ (last << 1 | last >> 63) ^ uint64_t(n)) * 0x9E3779B97F4A7C15ull;
    }

    static void ReadLine(S_LINE& l, std::string_view line) {
        l.text = line;
        std::string_view result;
        if (ScanReportLine(line, "%s %s fires on %s %s : %s",
                           {&l.attackerRace, &l.attackerType, &l.targetRace, &l.targetType, &result}) != 5)
            return;
        l.shot = true;
        l.result = ShotResultFromWord(result);
    }
};

class CReportSectionParser::CBattlesAhead {
public:
    explicit CBattlesAhead(const std::vector<std::pair<int, S_SECTIONTEXT>>& parts)
        : m_Parts(std::make_unique<S_PART[]>(parts.size())) {
        for (const auto& [id, s] : parts) {
            if (id != RS_PROTOCOL && id != RS_GROUPS) continue;
            S_PART& part = m_Parts[m_Count++];
            part.text = s.text;
            part.lineCount = std::max(s.lineCount, 0);
            part.protocol = id == RS_PROTOCOL;
        }
        m_ByText.reserve(m_Count);
        for (size_t i = 0; i < m_Count; ++i) m_ByText.emplace_back(m_Parts[i].text.data(), i);
        std::sort(m_ByText.begin(), m_ByText.end());
        m_Thread = std::make_unique<CBesideThread>([this] { Work(); });
    }
    ~CBattlesAhead() {
        m_Stop.store(true, std::memory_order_relaxed);
        m_Thread->Finish(CBesideThread::Drop);
        // The readings' memory goes with the pools; what they hold besides goes here.
        for (size_t i = 0; i < m_Count; ++i) {
            if (m_Parts[i].protocolText) std::destroy_at(m_Parts[i].protocolText);
            if (m_Parts[i].groupsText) std::destroy_at(m_Parts[i].groupsText);
        }
    }
    CBattlesAhead(const CBattlesAhead&) = delete;
    CBattlesAhead& operator=(const CBattlesAhead&) = delete;

    // The part with this text, read (here, when the thread ahead has not
    // come to it yet); null when it is none of the parts, was not read, or
    // is being read ahead (the caller then reads it for itself rather than
    // wait for a thread the machine may keep waiting).
    const S_PROTOCOLTEXT* Protocol(std::string_view text) {
        const S_PART* part = Take(text, 0);
        return part && part->protocol ? part->protocolText : nullptr;
    }
    const S_BATTLEGROUPSTEXT* Groups(std::string_view text, int lineCount) {
        const S_PART* part = Take(text, lineCount);
        return part && !part->protocol ? part->groupsText : nullptr;
    }

private:
    enum EPartState : int { kNotBegun, kReading, kRead, kUnread };

    // Each part is taken by the thread ahead or by the storing, whichever
    // comes first. Its reading lies in the memory of the thread that read it:
    // the parts themselves stay small, as the storing thread makes them all.
    struct S_PART {
        std::string_view text;
        int lineCount = 0;
        bool protocol = false;
        std::atomic<int> state{kNotBegun};
        S_PROTOCOLTEXT* protocolText = nullptr;
        S_BATTLEGROUPSTEXT* groupsText = nullptr;
    };

    void Work() {
        S_PROTOCOLTEXT::CReadLines readAhead;
        for (size_t i = 0; i < m_Count; ++i) {
            if (m_Stop.load(std::memory_order_relaxed)) return;
            int notBegun = kNotBegun;
            if (m_Parts[i].state.compare_exchange_strong(notBegun, kReading))
                Read(m_Parts[i], m_AheadMemory, readAhead);
        }
    }
    // The parts' readings take their memory from the reading thread's own
    // pool, given back all at once: the thousands of small readings of a
    // report are then not freed one by one when the import ends.
    static void Read(S_PART& part, std::pmr::memory_resource& memory, S_PROTOCOLTEXT::CReadLines& readBefore) {
        int state = kRead;
        // A part that cannot be read here is read by the storing, which then meets what failed.
        try {
            std::pmr::polymorphic_allocator<> made(&memory);
            if (part.protocol)
                (part.protocolText = made.new_object<S_PROTOCOLTEXT>(&memory))->Read(part.text, readBefore);
            else
                (part.groupsText = made.new_object<S_BATTLEGROUPSTEXT>(&memory))->Read(part.text, part.lineCount);
        } catch (...) {
            state = kUnread;
        }
        part.state.store(state, std::memory_order_release);
    }
    const S_PART* Take(std::string_view text, int lineCount) {
        // The parts are asked for in their order: mostly the one after the last.
        size_t i = m_Next;
        if (i >= m_Count || m_Parts[i].text.data() != text.data()) {
            const auto it = std::lower_bound(m_ByText.begin(), m_ByText.end(), std::make_pair(text.data(), size_t(0)));
            if (it == m_ByText.end() || it->first != text.data()) return nullptr;
            i = it->second;
        }
        m_Next = i + 1;
        S_PART& part = m_Parts[i];
        if (part.text.size() != text.size() || (!part.protocol && part.lineCount != std::max(lineCount, 0)))
            return nullptr;
        int state = kNotBegun;
        if (part.state.compare_exchange_strong(state, kReading)) {
            Read(part, m_HereMemory, m_ReadHere);
            state = part.state.load(std::memory_order_relaxed);
        }
        return state == kRead ? &part : nullptr;
    }

    std::pmr::monotonic_buffer_resource m_AheadMemory;  // the thread ahead's
    std::pmr::monotonic_buffer_resource m_HereMemory;   // the storing thread's
    S_PROTOCOLTEXT::CReadLines m_ReadHere;              // the lines the storing thread read
    std::unique_ptr<S_PART[]> m_Parts;
    size_t m_Count = 0;
    std::vector<std::pair<const char*, size_t>> m_ByText;  // sorted
    size_t m_Next = 0;                                     // the part after the last taken
    std::atomic<bool> m_Stop{false};
    std::unique_ptr<CBesideThread> m_Thread;
};

std::shared_ptr<CReportSectionParser::CBattlesAhead> CReportSectionParser::ReadBattlesAhead(
    const std::vector<std::pair<int, S_SECTIONTEXT>>& parts) {
    // On one processor the thread ahead would only take turns with this one.
    if (RowThreadLimit() < 2 || parts.empty()) return {};
    return std::make_shared<CBattlesAhead>(parts);
}

const std::pair<S_STORAGELINK, std::u16string>& CReportSectionParser::BattleRace(S_BATTLELOOKUPS& lookups,
                                                                                 const std::u16string& name) {
    const auto [it, added] = lookups.races.try_emplace(name);
    if (added) {
        it->second.first = FindRace(name, true);
        if (!it->second.first.IsNone()) it->second.second = RaceName(it->second.first);
    }
    return it->second;
}

void CReportSectionParser::BattleGroups() {
    S_BATTLEGROUPSTEXT own;
    const S_BATTLEGROUPSTEXT* text = m_BattlesAhead ? m_BattlesAhead->Groups(m_Text, m_LineCount) : nullptr;
    if (!text) {
        own.Read(m_Text, m_LineCount);
        text = &own;
    }
    S_BATTLELOOKUPS ownLookups;
    S_BATTLELOOKUPS& lookups = m_BattleLookups ? *m_BattleLookups : ownLookups;
    const auto& [race, raceName] = BattleRace(lookups, text->race);
    if (race.IsNone()) return Reject(m_Text.substr(0, m_Text.find('\n')), "unknown race");
    S_STORAGELINK planet;
    if (const S_BATTLERECORD* b = m_View.RecordAt<RK_BATTLE>(m_Battle)) planet = b->planet;
    CChainAppender groups(m_View, RK_BATTLEGROUP,
                          OwnedChain(RK_BATTLE, m_Battle, offsetof(S_BATTLERECORD, groups), RK_BATTLEGROUP));
    if (std::find(lookups.groupsMarked.begin(), lookups.groupsMarked.end(), race) == lookups.groupsMarked.end()) {
        MarkRaceCachesStale(race, false, false, true);
        lookups.groupsMarked.push_back(race);
    }
    auto& shipTypes = lookups.shipTypes;
    for (const S_BATTLEGROUPSTEXT::S_ROW& row : text->rows) {
        if (row.reject) {
            Reject(row.line, row.reject);
            continue;
        }
        S_GROUPTECHSTATE group;
        const auto [type, added] = shipTypes.try_emplace({race, std::string(row.type)});
        if (added) type->second = FindShipType(raceName, Text1251(row.type));
        group.shipType = type->second;
        const S_SHIPTYPERECORD* shipType = m_View.RecordAt<RK_SHIPTYPE>(group.shipType);
        if (!shipType) {
            Reject(row.line, "unknown ship type");
            continue;
        }
        std::copy(row.tech, row.tech + 4, group.tech);
        group.ships = row.ships;
        group.shipsLeft = row.left;
        group.load = row.load;
        group.number = -1;
        group.origin = group.destination = planet;
        group.range = 0;
        group.owner = race;
        group.cargo = row.cargo;
        group.state = row.state;
        group.speed = CalcShipSpeed(*shipType, group);
        groups.Append(group);
    }
}

void CReportSectionParser::Protocol() {
    if (!m_InBattle || m_Battle.IsNone()) return;
    CChainAppender shots(m_View, RK_SHOT, OwnedChain(RK_BATTLE, m_Battle, offsetof(S_BATTLERECORD, shots), RK_SHOT));
    S_PROTOCOLTEXT own;
    const S_PROTOCOLTEXT* text = m_BattlesAhead ? m_BattlesAhead->Protocol(m_Text) : nullptr;
    if (!text) {
        own.Read(m_Text);
        text = &own;
    }
    // Lines read before, by their text in the report (which outlives the section).
    S_BATTLELOOKUPS ownLookups;
    S_BATTLELOOKUPS& lookups = m_BattleLookups ? *m_BattleLookups : ownLookups;
    ShotLines& parsed = lookups.shotLines;
    // What each distinct line stores: every line of the protocol is found
    // before its runs are stored (finding only looks up, so its order does
    // not matter; the rows left out are logged in their order below).
    constexpr int32_t kLossUnknown = -2, kNoLoss = -1;
    struct S_FOUND {
        bool known = false;  // in `parsed`
        const char* reject = nullptr;
        S_SHOTRECORD shot;
        float mass = 0;               // of the target's type, for a loss
        int32_t loss = kLossUnknown;  // the target race's entry in `lost` (kNoLoss: no loss)
    };
    std::vector<S_FOUND> found(text->lines.size());
    for (size_t id = 0; id < found.size(); ++id) {
        S_FOUND& f = found[id];
        const S_PROTOCOLTEXT::S_LINE& line = text->lines[id];
        if (const auto known = parsed.find(line.text); known != parsed.end()) {
            f.shot = known->second;
            f.known = true;
            continue;
        }
        if (!line.shot) {
            f.reject = "shot line expected";
            continue;
        }
        const auto& [attacker, attackerName] = BattleRace(lookups, Text1251(line.attackerRace));
        const auto& [target, targetName] = BattleRace(lookups, Text1251(line.targetRace));
        f.shot.attackerRace = attacker;
        f.shot.targetRace = target;
        if (!attacker.IsNone()) f.shot.attackerType = FindShipType(attackerName, Text1251(line.attackerType));
        if (!target.IsNone()) f.shot.targetType = FindShipType(targetName, Text1251(line.targetType));
        f.shot.result = line.result;
        if (f.shot.attackerType.IsNone() || f.shot.targetType.IsNone() || f.shot.result < 0)
            f.reject = "unknown race, ship type or result";
    }
    int32_t lines = 0, records = 0;
    std::vector<std::pair<S_STORAGELINK, float>> lost;  // mass lost by race
    // `count` lines of a run stored as one record (inline: a protocol stores
    // a record for nearly every line).
    auto stored = [&](const S_PROTOCOLTEXT::S_RUN& run, uint32_t count) __attribute__((always_inline)) {
        S_FOUND& f = found[run.line];
        if (!f.known) {
            parsed.emplace(text->lines[run.line].text, f.shot);
            f.known = true;
        }
        lines += int32_t(count);
        ++records;
        if (f.loss == kLossUnknown) {
            // The first record of the line that is stored: a destroyed or
            // captured target adds its type's mass to its race's loss.
            f.loss = kNoLoss;
            if (f.shot.result == 0 || f.shot.result == 2) {
                const S_SHIPTYPERECORD* t = m_View.RecordAt<RK_SHIPTYPE>(f.shot.targetType);
                f.mass = t ? EmptyShipMass(*t) : 0.f;
                auto race =
                    std::find_if(lost.begin(), lost.end(), [&](const auto& r) { return r.first == f.shot.targetRace; });
                if (race == lost.end()) race = lost.insert(lost.end(), {f.shot.targetRace, 0.f});
                f.loss = int32_t(race - lost.begin());
            }
        }
        if (f.loss == kNoLoss) return;
        // Line by line, as the losses of the lines add up.
        float& mass = lost[size_t(f.loss)].second;
        for (uint32_t k = 0; k < count; ++k) mass += f.mass;
    };
    // The last `count` lines of a run whose record could not be appended:
    // each tries again, as a line only repeats a record that was stored.
    auto eachAgain = [&](const S_PROTOCOLTEXT::S_RUN& run, uint32_t count) {
        S_SHOTRECORD shot = found[run.line].shot;
        for (; count > 0; --count) {
            shot.repetitions = int32_t(count);
            if (!shots.Append(shot).IsNone()) return stored(run, count);
        }
    };
    // The records of the runs since the last line left out (from run
    // `pendingFrom` on), appended together.
    std::vector<S_SHOTRECORD> pending;
    size_t pendingFrom = 0;
    auto flush = [&] {
        const size_t done = shots.AppendAll(pending.data(), pending.size());
        for (size_t i = 0; i < done; ++i) stored(text->runs[pendingFrom + i], uint32_t(pending[i].repetitions));
        for (size_t i = done; i < pending.size(); ++i) {
            // The record that was not appended stood for its run's first line.
            const uint32_t count = uint32_t(pending[i].repetitions);
            eachAgain(text->runs[pendingFrom + i], i == done ? count - 1 : count);
        }
        pending.clear();
    };
    pending.reserve(text->runs.size());
    for (size_t r = 0; r < text->runs.size(); ++r) {
        const S_PROTOCOLTEXT::S_RUN& run = text->runs[r];
        const S_FOUND& f = found[run.line];
        if (f.reject) {
            flush();
            for (uint32_t k = 0; k < run.count; ++k) Reject(text->lines[run.line].text, f.reject);
            pendingFrom = r + 1;
            continue;
        }
        pending.push_back(f.shot);
        pending.back().repetitions = int32_t(run.count);
    }
    flush();
    if (S_BATTLERECORD* b = m_View.RecordAt<RK_BATTLE>(m_Battle)) {
        b->shotLines += lines;
        b->shotRecords += records;
    }
    for (const auto& [race, mass] : lost)
        if (S_RACESTATE* r = m_View.RecordAt<RK_RACE>(race)) r->massLost += mass;
}
