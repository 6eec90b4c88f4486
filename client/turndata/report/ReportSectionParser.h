#pragma once
// The parser of one report section (see ReportParser.h for the contract):
// reads the section's lines and appends the records of that section to the
// turn database through a writable view. One object per call; the sections
// of planets and of ships live in their own source files.
#include <QString>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/turndata/GameDBRecords.h"
#include "client/turndata/report/ChainAppender.h"
#include "client/turndata/report/ReportScan.h"
#include "client/turndata/report/ReportSections.h"

class CGameDB;
class CGameDBView;

class CReportSectionParser {
public:
    CReportSectionParser(CGameDB& db, CGameDBView& view, int sectionId, std::string_view text, int lineCount,
                         const S_STORAGELINK* battle);
    // Dispatches on the section identifier; returns the result link.
    S_STORAGELINK Run();

    // What the sections of one import share.
    // The links of the races' ship types and sciences by name: the same links
    // the database's race caches give, without the counts of ships and planets
    // those caches also fill by walking every planet and group, which the
    // import never reads (and which its planets tables would have it walk
    // again race after race). A section that changes a race's ship types,
    // sciences or races drops what is kept. Rows read on several threads look
    // types up too: what is kept is taken under its lock.
    struct S_RACELINKS {
        std::map<std::u16string, S_STORAGELINK> shipTypes, sciences;
        bool shipTypesRead = false, sciencesRead = false;
    };
    // The groups a run of tables left to be copied into their pages (see
    // RunGroupSections).
    class CGroupCopies;
    struct S_IMPORTSHARED {
        std::mutex lock;
        std::map<S_STORAGELINK, S_RACELINKS> races;
        // The groups of the last run of tables, copied into their pages on
        // other threads while the sections after the run are stored; null
        // when none are. Released, it waits for them (the import releases
        // it before anything reads the groups); so does the view before
        // anything moves or replaces its pages.
        std::shared_ptr<CGroupCopies> groupCopies;
    };

    struct S_SECTIONTEXT {
        std::string_view text;
        int lineCount;
    };
    // Runs consecutive top-level groups sections as Run runs each in turn,
    // except that the rows of all the races' tables among them are read
    // first, together (on several threads when there are many), and then
    // stored table by table in their order.
    // ahead, when given, holds the rows of these sections read ahead.
    class CGroupRowsAhead;
    // shared: as SetImportShared, for every table's parser; the groups are
    // left copying into their pages in shared->groupCopies (without it, they
    // are all copied when this returns).
    static void RunGroupSections(CGameDB& db, CGameDBView& view, const std::vector<S_SECTIONTEXT>& sections,
                                 CGroupRowsAhead* ahead = nullptr, S_IMPORTSHARED* shared = nullptr);

    // The rows of groups tables read ahead of their storing: what a row
    // reads as depends on its text alone, so the rows of the races' tables
    // are read on another thread while the sections before them are stored.
    // This starts reading the tables of `sections` (top-level groups
    // sections that RunGroupSections will be given, their texts outliving
    // the reading); RunGroupSections takes over what is left and uses what
    // was read. Released, it waits for the thread.
    static std::shared_ptr<CGroupRowsAhead> ReadGroupRowsAhead(const std::vector<S_SECTIONTEXT>& sections);

    // ---- Battles -------------------------------------------------------------------
    // Shot lines read, by their text in the report.
    using ShotLines = CReportLineMap<S_SHOTRECORD>;
    // What the battles of a report, one after another, find out in turn: the
    // shot lines their protocols read and the ship types their groups name.
    // The battles repeat the same few lines and types, and nothing between
    // them changes the races or their ship types, which alone decide what a
    // line or a type word reads as.
    struct S_BATTLELOOKUPS {
        ShotLines shotLines;
        std::map<std::pair<S_STORAGELINK, std::string>, S_STORAGELINK> shipTypes;  // by race and type word
        // Races by a name of the report (dead ones too), with their stored names.
        std::map<std::u16string, std::pair<S_STORAGELINK, std::u16string>> races;
        // Races whose group numbers were marked stale: nothing in a battle
        // refills them, so the mark stands until the battles end.
        std::vector<S_STORAGELINK> groupsMarked;
        void clear() {
            shotLines.clear();
            shipTypes.clear();
            races.clear();
            groupsMarked.clear();
        }
    };
    // The text of the battles' groups tables and protocols read ahead of
    // their storing: what it reads as depends on the text alone, so it is
    // read on another thread while the sections before the battles are
    // stored. `parts` are the battles' groups tables and protocols, by
    // section identifier, in the order they are stored (their texts outlive
    // the reading). Released, it waits for the thread.
    class CBattlesAhead;
    static std::shared_ptr<CBattlesAhead> ReadBattlesAhead(const std::vector<std::pair<int, S_SECTIONTEXT>>& parts);
    // A battle's parts use and add to `lookups` (null: their own), and take
    // what `ahead` read of their text (null: read here). Both and the
    // report's text outlive the parser.
    void SetBattles(S_BATTLELOOKUPS* lookups, CBattlesAhead* ahead) {
        m_BattleLookups = lookups;
        m_BattlesAhead = ahead;
    }

    // Null (the default): the database's race caches are asked.
    void SetImportShared(S_IMPORTSHARED* shared) { m_Shared = shared; }

private:
    // ---- Lines -------------------------------------------------------------------
    bool NextLine(std::string_view& line);
    // Whether the text holds a NUL byte, searched at the first call.
    bool HoldsNul();
    void SkipLines(int n);
    // The title's first word.
    std::string TitleWord() const;
    // Calls fn(line) for at most `rows` further lines; blank lines are passed over.
    template <typename Fn>
    void ForRows(int rows, Fn&& fn);
    // ForRows for text[from, size) holding no NUL, the lines' ends found 64
    // bytes at a time: at most `limit` lines counted (blank ones too), their
    // count in *counted; returns where the line after the last one counted
    // starts.
    template <typename Fn>
    static size_t ScanRows(const char* text, size_t from, size_t size, size_t limit, size_t& counted, Fn&& fn);
    // Appends what ForRows hands over to `out`, finding the lines' ends 64 bytes at a time.
    void GatherRows(int rows, std::vector<std::string_view>& out);
    // Logs a row that is left out and why.
    void Reject(std::string_view line, const char* reason) const;
    // Logs a line that is stored only in part and why.
    void Note(std::string_view line, const char* what) const;

    // ---- Texts and lookups ---------------------------------------------------------
    static std::u16string Text1251(std::string_view bytes);
    // True when the bytes are ASCII without a NUL: Text1251 only widens them.
    static bool PlainAscii(std::string_view bytes);
    // A race by name ("Your": the database's race); with the retry a name not
    // found is tried again with "_RIP" appended.
    S_STORAGELINK FindRace(const std::u16string& name, bool deadRetry);
    S_STORAGELINK FindPlanet(const std::u16string& text);  // name, or "#" and number
    // The same for a word of the report: a plain ASCII name is looked up as it
    // is, anything else as its text in the names' code page.
    S_STORAGELINK FindPlanet(std::string_view word);
    S_STORAGELINK FindPlanetByNumber(int32_t number);
    S_STORAGELINK FindShipType(const std::u16string& race, const std::u16string& type);
    S_STORAGELINK FindScience(const std::u16string& race, const std::u16string& science);
    // The race the view's lookups take for the name, and what is kept of it
    // (m_Shared is set); null for no race.
    S_RACELINKS* RaceLinksOf(const std::u16string& race, S_STORAGELINK& link);
    S_STORAGELINK FindTeam(const std::u16string& name);
    std::u16string RaceName(const S_STORAGELINK& race);
    // Marks the caches of one race's shared entry stale (ship types, sciences, group numbers).
    void MarkRaceCachesStale(const S_STORAGELINK& race, bool shipTypes, bool sciences, bool groups);

    // ---- Chains --------------------------------------------------------------------
    // The header record's link, made with a fresh header when there is none.
    S_STORAGELINK HeaderLink();
    // Directory entry of a chain of key 0, made when missing.
    S_STORAGELINK KindChain(int32_t kind);
    // A chain that belongs to a race or battle record: the chain link stored at
    // `offset` in the record, made and stored when missing.
    S_STORAGELINK OwnedChain(int32_t ownerKind, const S_STORAGELINK& owner, size_t offset, int32_t kind);

    // ---- Sections of the report header, races, designs and messages ----------------------
    void Header();
    void MapFigures();
    void Races();
    void Teams();
    void ShipTypes();
    void Sciences();
    void Vote();
    void Broadcast();
    void Relations();
    void FinalStates();
    void Heroes();
    // ---- Planet sections -------------------------------------------------------------
    // What a planet of the race produces, by the word of its production column.
    struct S_PRODUCT {
        int32_t production = 5;  // none
        S_STORAGELINK target;
        int32_t tech = 0;
    };
    S_PRODUCT Product(const std::u16string& ownerName, std::string_view word);
    // A row of a planets table as read, before anything is looked up.
    struct S_PLANETROW {
        int got = 0;  // fields read
        int32_t number = 0;
        float x = 0, y = 0, size = 0, population = 0, industry = 0, resources = 0;
        float capital = 0, materials = 0, colonists = 0, free = 0;
        std::string_view name, production;
    };
    // Reads a row of a table of the kind (2 a race's, 1 uninhabited, 0 unidentified planets).
    static void ReadPlanetRow(int kind, std::string_view line, S_PLANETROW& row);
    // The planets a planets table is to make room for in the planet lookups:
    // its rows, or those of every table still to come when the header tells.
    size_t PlanetsToCome();
    void Planets();
    void Production();
    void Routes();
    void Hyperchannels();
    void Fields();
    void Unreachable();
    void Bombings();
    void Damages();
    // ---- Ship sections -----------------------------------------------------------------
    void Battle();
    void Groups();
    void BattleGroups();
    void IncomingGroups();
    void UnidentifiedGroups();
    // An incoming or unidentified groups table read (Begin, then Read on any
    // thread) ahead of its storing (End); Begin is false for any other table.
    struct S_SIDETABLE;
    bool BeginSideGroups(S_SIDETABLE& table);
    void ReadSideGroups(S_SIDETABLE& table);
    void ReadSideRows(S_SIDETABLE& table);
    void EndSideGroups(S_SIDETABLE& table);
    // A race's groups table in three steps: its lines and lookups (false,
    // nothing read, when the section is no known race's table), the reading
    // of rows [first, end) on the thread `worker`, and the storing of the rows.
    struct S_GROUPTABLE;
    struct S_TABLEAHEAD;
    // ahead: the table's rows read ahead (null: none), its lines taken from it.
    bool BeginRaceGroups(S_GROUPTABLE& table, S_TABLEAHEAD* ahead = nullptr);
    void ReadGroupRows(S_GROUPTABLE& table, size_t first, size_t end, int worker);
    // copies: where the groups are left to be copied (null: they are copied here).
    void EndRaceGroups(S_GROUPTABLE& table, CGroupCopies* copies = nullptr);
    void RaceGroups();
    void Protocol();
    // A battle's groups table and protocol as their text alone reads (see CBattlesAhead).
    struct S_BATTLEGROUPSTEXT;
    struct S_PROTOCOLTEXT;
    // A race by a name of a battle, as FindRace finds it with the dead retry, and its stored name.
    const std::pair<S_STORAGELINK, std::u16string>& BattleRace(S_BATTLELOOKUPS& lookups, const std::u16string& name);
    void Fleets();
    // Position of a group or incoming group between two planets (the point at
    // `range` from the destination towards the origin on the wrapping map).
    void PositionBetween(const S_STORAGELINK& destination, const S_STORAGELINK& origin, float range, float& x,
                         float& y);
    // Reads the header's map size once per section.
    void ReadMapSize();
    // Fills the lookup caches a table's rows read (planet names and numbers,
    // the map size), so that rows read on several threads only read them.
    void PrepareRowLookups();

    CGameDB& m_DB;
    CGameDBView& m_View;
    int m_Id;
    std::string_view m_Text;
    // Whether a NUL byte lies in the text at all (-1: not searched yet):
    // most texts hold none, and their lines are then not searched for one.
    // The text is searched only when a reading needs it whole (see
    // HoldsNul); until then each line read is searched itself, so a parser
    // that reads a few lines of a long table whose rows were read ahead does
    // not search the whole table.
    int8_t m_HoldsNul = -1;
    size_t m_Pos = 0;
    int m_LineCount;
    S_STORAGELINK m_Battle;  // page -1: not a part of a stored battle
    bool m_InBattle;         // called as a part of a battle (stored or not)
    S_STORAGELINK m_Result;
    // The header's map size, read once per section (no group section changes the header).
    float m_MapSize = 0;
    bool m_MapSizeRead = false;
    S_BATTLELOOKUPS* m_BattleLookups = nullptr;
    CBattlesAhead* m_BattlesAhead = nullptr;
    S_IMPORTSHARED* m_Shared = nullptr;
};

template <typename Fn>
size_t CReportSectionParser::ScanRows(const char* text, size_t from, size_t size, size_t limit, size_t& counted,
                                      Fn&& fn) {
    size_t start = from;  // of the line at hand
    CReportLineEnds ends(text, from, size);
    counted = 0;
    for (; counted < limit && start < size; ++counted) {
        const size_t end = ends.Next();
        // A line of blanks and tabs alone, or none, is passed over (but counted).
        size_t p = start;
        while (p < end && (text[p] == ' ' || text[p] == '\t')) ++p;
        if (p < end && text[p] != '\r' && text[p] != '\n') fn(std::string_view(text + start, end - start));
        start = end;
    }
    return start;
}

template <typename Fn>
void CReportSectionParser::ForRows(int rows, Fn&& fn) {
    // Most texts hold no NUL: their lines are found a block at a time.
    if (rows > 0 && !HoldsNul()) {
        size_t counted = 0;
        m_Pos = ScanRows(m_Text.data(), std::min(m_Pos, m_Text.size()), m_Text.size(), size_t(rows), counted, fn);
        return;
    }
    for (int i = 0; i < rows; ++i) {
        std::string_view line;
        if (!NextLine(line)) return;
        size_t p = 0;
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
        if (p == line.size() || line[p] == '\r' || line[p] == '\n') continue;
        fn(line);
    }
}
