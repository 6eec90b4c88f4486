// Battle sections of the report parser: a battle, the groups tables of its
// races and its shot protocol.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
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

// The lines of a section's text one after another, as the parser reads them
// (a NUL byte ends the text), for a reading apart from the parser.
class CSectionLines {
public:
    explicit CSectionLines(std::string_view text)
        : m_Text(text), m_HoldsNul(text.find('\0') != std::string_view::npos) {}
    bool Next(std::string_view& line) {
        if (m_Pos >= m_Text.size()) return false;
        size_t end = m_Text.find('\n', m_Pos);
        end = end == std::string_view::npos ? m_Text.size() : end + 1;
        line = m_Text.substr(m_Pos, end - m_Pos);
        const size_t nul = m_HoldsNul ? line.find('\0') : std::string_view::npos;
        if (nul != std::string_view::npos) {
            line = line.substr(0, nul);
            m_Pos = m_Text.size();
            return !line.empty();
        }
        m_Pos = end;
        return true;
    }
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
    std::vector<S_ROW> rows;

    void Read(std::string_view text, int lineCount) {
        std::string word;
        ScanReportLine(text.substr(0, text.find('\n')), "%s", {&word});
        race = Text1251(word);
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
    std::vector<S_LINE> lines;
    std::vector<S_RUN> runs;

    void Read(std::string_view text) {
        CSectionLines all(text);
        all.Skip(2);
        CReportLineMap<uint32_t> known;
        std::string_view line;
        while (all.Next(line)) {
            line = WithoutLineEnd(line);
            if (line.size() < 2) continue;
            if (!runs.empty() && lines[runs.back().line].text == line) {
                ++runs.back().count;
                continue;
            }
            const auto [entry, added] = known.emplace(line, uint32_t(lines.size()));
            if (added) ReadLine(lines.emplace_back(), line);
            runs.push_back({entry->second, 1});
        }
    }

private:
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
    explicit CBattlesAhead(const std::vector<std::pair<int, S_SECTIONTEXT>>& parts) {
        size_t bytes = 0;
        for (const auto& [id, s] : parts) {
            if (id != RS_PROTOCOL && id != RS_GROUPS) continue;
            if (m_Chunks.empty() || bytes >= kChunkBytes) {
                m_Chunks.push_back(std::make_unique<S_CHUNK>());
                m_Chunks.back()->first = m_Parts.size();
                bytes = 0;
            }
            S_PART& part = m_Parts.emplace_back();
            part.text = s.text;
            part.lineCount = std::max(s.lineCount, 0);
            part.protocol = id == RS_PROTOCOL;
            part.chunk = m_Chunks.size() - 1;
            m_Chunks.back()->end = m_Parts.size();
            m_ByText.emplace(s.text.data(), m_Parts.size() - 1);
            bytes += s.text.size();
        }
        m_Thread = std::make_unique<CBesideThread>([this] { Work(); });
    }
    ~CBattlesAhead() {
        m_Stop.store(true, std::memory_order_relaxed);
        m_Thread->Finish(CBesideThread::Drop);
    }
    CBattlesAhead(const CBattlesAhead&) = delete;
    CBattlesAhead& operator=(const CBattlesAhead&) = delete;

    // The part with this text, read (here, when the thread ahead has not
    // come to it yet); null when it is none of the parts or was not read.
    const S_PROTOCOLTEXT* Protocol(std::string_view text) {
        const S_PART* part = Take(text, 0);
        return part && part->protocol ? part->protocolText.get() : nullptr;
    }
    const S_BATTLEGROUPSTEXT* Groups(std::string_view text, int lineCount) {
        const S_PART* part = Take(text, lineCount);
        return part && !part->protocol ? part->groupsText.get() : nullptr;
    }

private:
    // Parts are read in chunks of about this much text: few enough to be
    // taken cheaply, small enough that the storing never waits long for one.
    static constexpr size_t kChunkBytes = 64 << 10;
    enum EChunkState : int { kNotBegun, kReading, kRead };

    struct S_PART {
        std::string_view text;
        int lineCount = 0;
        bool protocol = false;
        size_t chunk = 0;
        std::unique_ptr<S_PROTOCOLTEXT> protocolText;  // null: not read
        std::unique_ptr<S_BATTLEGROUPSTEXT> groupsText;
    };
    struct S_CHUNK {
        size_t first = 0, end = 0;
        std::atomic<int> state{kNotBegun};
    };

    void Work() {
        for (const auto& chunk : m_Chunks) {
            if (m_Stop.load(std::memory_order_relaxed)) return;
            int notBegun = kNotBegun;
            if (chunk->state.compare_exchange_strong(notBegun, kReading)) Read(*chunk);
        }
    }
    void Read(S_CHUNK& chunk) {
        for (size_t i = chunk.first; i < chunk.end; ++i) {
            S_PART& part = m_Parts[i];
            // A part that cannot be read here is read by the storing, which then meets what failed.
            try {
                if (part.protocol) {
                    auto read = std::make_unique<S_PROTOCOLTEXT>();
                    read->Read(part.text);
                    part.protocolText = std::move(read);
                } else {
                    auto read = std::make_unique<S_BATTLEGROUPSTEXT>();
                    read->Read(part.text, part.lineCount);
                    part.groupsText = std::move(read);
                }
            } catch (...) {
            }
        }
        chunk.state.store(kRead, std::memory_order_release);
        chunk.state.notify_all();
    }
    const S_PART* Take(std::string_view text, int lineCount) {
        const auto it = m_ByText.find(text.data());
        if (it == m_ByText.end()) return nullptr;
        const S_PART& part = m_Parts[it->second];
        if (part.text.size() != text.size() || (!part.protocol && part.lineCount != std::max(lineCount, 0)))
            return nullptr;
        S_CHUNK& chunk = *m_Chunks[part.chunk];
        int state = kNotBegun;
        if (chunk.state.compare_exchange_strong(state, kReading)) {
            Read(chunk);
        } else {
            while ((state = chunk.state.load(std::memory_order_acquire)) != kRead) chunk.state.wait(state);
        }
        return &part;
    }

    std::vector<S_PART> m_Parts;
    std::vector<std::unique_ptr<S_CHUNK>> m_Chunks;
    std::unordered_map<const char*, size_t> m_ByText;
    std::atomic<bool> m_Stop{false};
    std::unique_ptr<CBesideThread> m_Thread;
};

std::shared_ptr<CReportSectionParser::CBattlesAhead> CReportSectionParser::ReadBattlesAhead(
    const std::vector<std::pair<int, S_SECTIONTEXT>>& parts) {
    // On one processor the thread ahead would only take turns with this one.
    if (RowThreadLimit() < 2 || parts.empty()) return {};
    return std::make_shared<CBattlesAhead>(parts);
}

void CReportSectionParser::BattleGroups() {
    S_BATTLEGROUPSTEXT own;
    const S_BATTLEGROUPSTEXT* text = m_BattlesAhead ? m_BattlesAhead->Groups(m_Text, m_LineCount) : nullptr;
    if (!text) {
        own.Read(m_Text, m_LineCount);
        text = &own;
    }
    const S_STORAGELINK race = FindRace(text->race, true);
    if (race.IsNone()) return Reject(m_Text.substr(0, m_Text.find('\n')), "unknown race");
    const std::u16string raceName = RaceName(race);
    S_STORAGELINK planet;
    if (const S_BATTLERECORD* b = m_View.RecordAt<RK_BATTLE>(m_Battle)) planet = b->planet;
    CChainAppender groups(m_View, RK_BATTLEGROUP,
                          OwnedChain(RK_BATTLE, m_Battle, offsetof(S_BATTLERECORD, groups), RK_BATTLEGROUP));
    MarkRaceCachesStale(race, false, false, true);
    S_BATTLELOOKUPS ownLookups;
    auto& shipTypes = (m_BattleLookups ? *m_BattleLookups : ownLookups).shipTypes;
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
    ShotLines& parsed = (m_BattleLookups ? *m_BattleLookups : ownLookups).shotLines;
    // What each distinct line stores, found at its first use.
    struct S_FOUND {
        bool found = false;
        bool known = false;  // in `parsed`
        const char* reject = nullptr;
        S_SHOTRECORD shot;
        float mass = -1;  // of the target's type, once needed
    };
    std::vector<S_FOUND> found(text->lines.size());
    auto find = [&](uint32_t id) -> S_FOUND& {
        S_FOUND& f = found[id];
        if (f.found) return f;
        f.found = true;
        const S_PROTOCOLTEXT::S_LINE& line = text->lines[id];
        if (const auto known = parsed.find(line.text); known != parsed.end()) {
            f.shot = known->second;
            f.known = true;
            return f;
        }
        if (!line.shot) {
            f.reject = "shot line expected";
            return f;
        }
        f.shot.attackerRace = FindRace(Text1251(line.attackerRace), true);
        f.shot.targetRace = FindRace(Text1251(line.targetRace), true);
        if (!f.shot.attackerRace.IsNone())
            f.shot.attackerType = FindShipType(RaceName(f.shot.attackerRace), Text1251(line.attackerType));
        if (!f.shot.targetRace.IsNone())
            f.shot.targetType = FindShipType(RaceName(f.shot.targetRace), Text1251(line.targetType));
        f.shot.result = line.result;
        if (f.shot.attackerType.IsNone() || f.shot.targetType.IsNone() || f.shot.result < 0)
            f.reject = "unknown race, ship type or result";
        return f;
    };
    int32_t lines = 0, records = 0;
    std::vector<std::pair<S_STORAGELINK, float>> lost;  // mass lost by race
    // `count` lines of a run stored as one record.
    auto stored = [&](const S_PROTOCOLTEXT::S_RUN& run, uint32_t count) {
        S_FOUND& f = found[run.line];
        if (!f.known) {
            parsed.emplace(text->lines[run.line].text, f.shot);
            f.known = true;
        }
        lines += int32_t(count);
        ++records;
        if (f.shot.result != 0 && f.shot.result != 2) return;
        if (f.mass < 0) {
            const S_SHIPTYPERECORD* t = m_View.RecordAt<RK_SHIPTYPE>(f.shot.targetType);
            f.mass = t ? EmptyShipMass(*t) : 0.f;
        }
        auto race = std::find_if(lost.begin(), lost.end(), [&](const auto& r) { return r.first == f.shot.targetRace; });
        if (race == lost.end()) race = lost.insert(lost.end(), {f.shot.targetRace, 0.f});
        // Line by line, as the losses of the lines add up.
        for (uint32_t k = 0; k < count; ++k) race->second += f.mass;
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
        const S_FOUND& f = find(run.line);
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
