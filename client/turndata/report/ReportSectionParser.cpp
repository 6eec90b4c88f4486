/*
 * Turns the text of one report section into records of the game database. Run picks one method by
 * the section id; that method reads its title and lines through a shared position in the text,
 * scans each row into local values, checks them, and appends a record to a page chain in the view.
 * Names become links by lookup, so races have to be stored before the sections that refer to them,
 * and ship types before heroes. Writing a string or taking a page may move the view's memory, so
 * code holds on to links and fetches record pointers again afterwards. A row that does not fit is
 * logged and left out while the rest of the section goes on.
 */
#include "client/turndata/report/ReportSectionParser.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <list>

#include "client/foundation/Log.h"
#include "client/foundation/Text.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/RaceChains.h"
#include "client/turndata/RaceEntry.h"
#include "client/turndata/report/ChainAppender.h"
#include "client/turndata/report/ReportScan.h"
#include "client/turndata/report/ReportSections.h"
#include "client/turndata/report/ReportWords.h"
#include "client/turndata/report/RowWorkers.h"
#include "platform/report/ReportVocabulary.h"

namespace {

namespace V = ReportVocabulary;
// The row formats below read the writer's columns in its order: every column
// of the status tables (a team or role may follow), of sciences and heroes,
// and of ship types all but the mass, which the client works out itself.
static_assert(V::PlayersColumn::Count == 10 && V::PlayersColumn::Relation == 8 && V::TeamsColumn::Count == 10);
// Mass at index 6 means the six conversions of the ship type row cover columns 0 to 5, all that
// stand before it. The 19 hero columns are three words and sixteen numbers.
static_assert(V::ShipTypeColumn::Mass == 6 && V::ScienceColumn::Count == 5 && V::HeroColumn::Count == 19);
static_assert(V::VoteColumn::Count == 2);

// The rows of these tables, each read as one pass straight into its fields.
constexpr CFixedRowFormat kPlayerVotesRow("%s %f %f %f %f %f %f %d %s %f %s");
// Nine conversions end with the relation at index 8. The row with votes reads the same nine, then
// the votes and, where there is one, the team.
constexpr CFixedRowFormat kPlayerRow("%s %f %f %f %f %f %f %d %s");
// Unlike a player's row, the second column here is an integer, the number of races, ahead of the
// four tech levels.
constexpr CFixedRowFormat kTeamRow("%s %d %f %f %f %f %f %f %d %f");
constexpr CFixedRowFormat kShipTypeRow("%s %f %d %f %f %f");
constexpr CFixedRowFormat kScienceRow("%s %f %f %f %f");
constexpr CFixedRowFormat kHeroRow("%s %s %s %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f");

// Names and broadcast text come in different code pages within the same report: Windows-1251 for
// names, DOS 866 for the message body. Decoding one with the other's page garbles every Cyrillic
// letter, and a garbled name is not found.
constexpr int kCodePageNames = 1251;
constexpr int kCodePageBroadcast = 866;
// Appended to a race name for the second try of FindRace, when the plain name finds nothing.
constexpr char16_t kDeadSuffix[] = u"_RIP";

// An empty line counts as blank too, since the loop then finds no other character.
bool IsBlank(std::string_view line) {
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

// Takes off CR and LF in whatever number and order they end the line, so both CR LF and LF texts
// work. Blanks before them stay.
std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

}  // namespace

// A negative line count is taken as 0. The battle link is copied, so the pointer is not needed
// after construction; m_InBattle remembers whether there was one, because the default link stored
// for null cannot tell that by itself.
CReportSectionParser::CReportSectionParser(CGameDB& db, CGameDBView& view, int sectionId, std::string_view text,
                                           int lineCount, const S_STORAGELINK* battle)
    : m_DB(db),
      m_View(view),
      m_Id(sectionId),
      m_Text(text),
      m_LineCount(lineCount < 0 ? 0 : lineCount),
      m_Battle(battle ? *battle : S_STORAGELINK()),
      m_InBattle(battle != nullptr) {}

// Dispatches on the section id and hands back m_Result whatever the section was. An id without a
// case stores nothing and is no error.
S_STORAGELINK CReportSectionParser::Run() {
    switch (m_Id) {
        // The four kinds of report share one method, which looks at m_Id again to choose its title
        // format and the stored report kind.
        case RS_REPORT:
        case RS_INTERMEDIATE:
        case RS_FULL:
        case RS_COMPLETE:
            Header();
            break;
        case RS_MAPFIGURES:
            MapFigures();
            break;
        // Both player tables go through Races, which looks at m_Id again because only the table
        // with votes carries the vote total, the votes and the team.
        case RS_PLAYERSVOTES:
        case RS_PLAYERS:
            Races();
            break;
        case RS_TEAMS:
            Teams();
            break;
        case RS_SHIPTYPES:
            ShipTypes();
            break;
        case RS_SCIENCES:
            Sciences();
            break;
        case RS_VOTE:
            Vote();
            break;
        case RS_BROADCAST:
            Broadcast();
            break;
        case RS_RELATIONS:
            Relations();
            break;
        case RS_FINALSTATES:
            FinalStates();
            break;
        case RS_HEROES:
            Heroes();
            break;
        case RS_PLANETS:
            Planets();
            break;
        case RS_PRODUCTION:
            Production();
            break;
        case RS_ROUTES:
            Routes();
            break;
        case RS_HYPERCHANNELS:
            Hyperchannels();
            break;
        case RS_FIELDS:
            Fields();
            break;
        case RS_UNREACHABLE:
            Unreachable();
            break;
        case RS_BOMBINGS:
            Bombings();
            break;
        case RS_DAMAGES:
            Damages();
            break;
        case RS_BATTLE:
            Battle();
            break;
        case RS_GROUPS:
            Groups();
            break;
        case RS_PROTOCOL:
            Protocol();
            break;
        case RS_FLEETS:
            Fleets();
            break;
        default:  // map around, welcome, order lines, shot lines: nothing to store
            break;
    }
    return m_Result;
}

// ---- Lines ---------------------------------------------------------------------------

bool CReportSectionParser::NextLine(std::string_view& line) {
    // m_HoldsNul has three states: negative for not yet known, 0 for none, 1 for found. Not yet
    // known is passed on as true, so that a NUL is reckoned with until a search has ruled it out.
    return NextReportLine(m_Text, m_HoldsNul != 0, m_Pos, line);
}

bool CReportSectionParser::HoldsNul() {
    // The text is searched at most once; the answer replaces the negative "not known" value and
    // later calls reuse it.
    if (m_HoldsNul < 0) m_HoldsNul = m_Text.find('\0') != std::string_view::npos ? 1 : 0;
    return m_HoldsNul != 0;
}

namespace {

// A table this long has its two halves' lines found on two threads (when the
// program may run on two processors): for the largest table of a report the
// search is a good part of what the importing thread does alone.
constexpr size_t kGatherHalvesFrom = size_t(256) << 10;

}  // namespace

// Appends the table's rows to out as views into the section text, so they hold only as long as
// that text does. There are three ways: line by line when a NUL is present, two halves on two
// threads for a long text, and one pass otherwise. Each way that gives up leaves m_Pos and out as
// they were, so the next one can start afresh.
void CReportSectionParser::GatherRows(int rows, std::vector<std::string_view>& out) {
    // A NUL ends the text wherever it lies: such a text is read line by line.
    // The gathering tells whether the rows it looked at hold one, so the
    // text is not searched for one beforehand (lines before the rows that
    // held one would have ended the text already).
    auto lineByLine = [&] {
        // Remembered for the rest of the section, so that a later call goes line by line at once
        // instead of gathering first and giving up again.
        m_HoldsNul = 1;
        ForRows(rows, [&](std::string_view line) { out.push_back(line); });
    };
    if (m_HoldsNul > 0) return lineByLine();
    const char* const text = m_Text.data();
    const size_t size = m_Text.size();
    // A negative count would turn into a huge size_t, so it becomes a limit of 0.
    const size_t limit = rows > 0 ? size_t(rows) : 0;
    // The min keeps the unsigned subtraction from wrapping round when m_Pos lies past the end. The
    // threshold is 256 << 10 = 262144 bytes still to be read.
    if (size - std::min(m_Pos, size) >= kGatherHalvesFrom && RowThreadLimit() > 1) {
        // The second half starts with the line after the middle. When the two
        // together hold no more lines than the table may have, they are its
        // lines; otherwise they are found again on this thread alone.
        const size_t middle = m_Pos + (size - m_Pos) / 2;
        // The cut has to fall on a line start, or one row would be split between the threads. With
        // m_Pos 0 and size 300000 the middle is 150000; a newline found at 150040 makes the second
        // half start at 150041. With no newline after the middle there is no second half, and the
        // single pass below does the work.
        const void* newline = std::memchr(text + middle, '\n', size - middle);
        if (newline) {
            const size_t second = size_t(static_cast<const char*>(newline) - text) + 1;
            std::vector<std::string_view> halves[2];
            size_t counted[2] = {0, 0};
            bool nul[2] = {false, false};
            ReadRowsInRuns(
                2, 2,
                [&](size_t first, size_t end, int) {
                    // Each half writes only to its own element of the three arrays, so the threads
                    // need no lock. One run may be given both halves, hence the loop.
                    for (size_t h = first; h < end; ++h)
                        GatherReportRows(text, h == 0 ? m_Pos : second, h == 0 ? second : size, limit, halves[h],
                                         counted[h], nul[h]);
                },
                1);
            // Neither m_Pos nor out has been touched yet, so reading line by line starts from the
            // same place.
            if (nul[0] || nul[1]) return lineByLine();
            // With a limit of 1000, halves of 480 and 500 lines are all rows and are joined in
            // text order. Halves of 700 and 600 make 1300: some of the second half lies beyond the
            // table, so the result is dropped and the single pass stops at the limit.
            if (counted[0] + counted[1] <= limit) {
                out.reserve(out.size() + halves[0].size() + halves[1].size());
                out.insert(out.end(), halves[0].begin(), halves[0].end());
                out.insert(out.end(), halves[1].begin(), halves[1].end());
                // Both halves together reached the end of the text, so nothing is left to read.
                m_Pos = size;
                return;
            }
        }
    }
    // The caller's out may already hold rows. Its size is kept so that only what this pass adds
    // can be taken back.
    const size_t before = out.size();
    size_t counted = 0;
    bool nul = false;
    const size_t next = GatherReportRows(text, std::min(m_Pos, size), size, limit, out, counted, nul);
    if (nul) {
        // Rows gathered before the NUL was noticed must go, because reading line by line appends
        // them again and they would be stored twice.
        out.resize(before);
        return lineByLine();
    }
    m_Pos = next;
}

// Stops early without complaint when the text runs out; the row loop that follows then finds no
// lines.
void CReportSectionParser::SkipLines(int n) {
    std::string_view line;
    for (int i = 0; i < n && NextLine(line); ++i) {
    }
}

// Reads the first word of the section's first line straight from the text and leaves m_Pos alone,
// so a SkipLines afterwards still has to count the title. Without a newline the whole text is
// taken as the title; the word stays empty if there is none.
std::string CReportSectionParser::TitleWord() const {
    std::string word;
    size_t end = m_Text.find('\n');
    ScanReportLine(m_Text.substr(0, end), "%s", {&word});
    return word;
}

// Only logs; leaving the row out is up to the caller. As it returns nothing, a row handler can
// write "return Reject(...)" to log and leave in one step.
void CReportSectionParser::Reject(std::string_view line, const char* reason) const {
    Note(line, (std::string("row skipped (") + reason + ")").c_str());
}

void CReportSectionParser::Note(std::string_view line, const char* what) const {
    std::string_view title = WithoutLineEnd(m_Text.substr(0, m_Text.find('\n')));
    line = WithoutLineEnd(line);
    // Cuts the title and the line to 160 bytes each, before they are decoded, so that a broken
    // section without line ends cannot flood the log.
    constexpr size_t kShown = 160;
    // The three texts are filled in by one arg call. With chained calls, a "%2" inside a title
    // would be taken for a placeholder.
    WriteLog(QStringLiteral("Report section \"%1\": %2: %3")
                 .arg(WStringToCString(Text1251(title.substr(0, kShown))), QString::fromLatin1(what),
                      WStringToCString(Text1251(line.substr(0, kShown)))));
}

// ---- Texts and lookups ---------------------------------------------------------------

std::u16string CReportSectionParser::Text1251(std::string_view bytes) {
    // Most words of a report are plain ASCII, which Windows-1251 keeps as it
    // is: they are widened directly. Anything else (and a NUL, which ends the
    // text) goes through the code page.
    std::u16string wide(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the comparison
        // below, hence the cast.
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == 0 || c >= 0x80) return MultiByteToWString(bytes.size(), bytes.data(), kCodePageNames);
        wide[i] = char16_t(c);
    }
    return wide;
}

// With deadRetry, a race "Foo" that is not found is looked for again as "Foo_RIP". The plain name
// goes first, so a race listed under it wins. The link stays none when both tries fail.
S_STORAGELINK CReportSectionParser::FindRace(const std::u16string& name, bool deadRetry) {
    S_STORAGELINK link;
    m_View.FindRace(name, link);
    if (link.IsNone() && deadRetry) m_View.FindRace(name + kDeadSuffix, link);
    return link;
}

S_STORAGELINK CReportSectionParser::FindPlanet(const std::u16string& text) {
    S_STORAGELINK link;
    m_View.FindPlanet(text, link);
    return link;
}

// Uses the same test as Text1251: no NUL and no byte from 0x80 up. Such a word reads the same in
// the code page and in ASCII, so it can be compared without decoding. An empty word passes.
bool CReportSectionParser::PlainAscii(std::string_view bytes) {
    for (const char c : bytes)
        if (c == 0 || static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Names in plain ASCII are looked up from their bytes, which saves building a wide string for
// each; other names are decoded first.
S_STORAGELINK CReportSectionParser::FindPlanet(std::string_view word) {
    if (!PlainAscii(word)) return FindPlanet(Text1251(word));
    S_STORAGELINK link;
    m_View.FindPlanetByAsciiName(word, link);
    return link;
}

S_STORAGELINK CReportSectionParser::FindPlanetByNumber(int32_t number) {
    S_STORAGELINK link;
    m_View.FindPlanetByNumber(number, link);
    return link;
}

// Needs m_Shared to be set and its lock held by the caller, both for this call and for as long as
// the returned pointer is used, since Races empties this map. A race asked for the first time gets
// an empty entry, to be filled by the caller. For an unknown race it returns null and leaves link
// as it was.
CReportSectionParser::S_RACELINKS* CReportSectionParser::RaceLinksOf(const std::u16string& race, S_STORAGELINK& link) {
    const AUTO::CSmartPtr<CRaceEntry> entry = m_View.FindRaceEntry(race);
    if (!entry) return nullptr;
    link = entry->m_Link;
    return &m_Shared->races[link];
}

// Without shared state the view is asked each time. With it, the race's types are read once into a
// map of names, and both the filling and the search happen under the lock. An unknown race or type
// gives a link that is none.
S_STORAGELINK CReportSectionParser::FindShipType(const std::u16string& race, const std::u16string& type) {
    if (!m_Shared) {
        S_STORAGELINK link;
        m_View.FindShipTypeOfRace(race, type, link);
        return link;
    }
    std::lock_guard lock(m_Shared->lock);
    S_STORAGELINK owner;
    S_RACELINKS* links = RaceLinksOf(race, owner);
    if (!links) return {};
    if (!links->shipTypesRead) {
        // As the race cache reads them, a later type of a name winning.
        links->shipTypes.clear();
        ForEachShipTypeOfRace(m_View, owner, [&](std::u16string&& name, const S_STORAGELINK& l) {
            links->shipTypes[std::move(name)] = l;
        });
        // Set only after the map is full. MarkRaceCachesStale clears it, and the next lookup then
        // reads the chain again.
        links->shipTypesRead = true;
    }
    const auto it = links->shipTypes.find(type);
    // The map can outlive what it points to, so a link is returned only if a ship type record is
    // still found there.
    return it != links->shipTypes.end() && m_View.RecordAt<RK_SHIPTYPE>(it->second) ? it->second : S_STORAGELINK();
}

// Works as FindShipType does, with a map and a flag of its own, so new sciences do not force the
// ship types to be read again.
S_STORAGELINK CReportSectionParser::FindScience(const std::u16string& race, const std::u16string& science) {
    if (!m_Shared) {
        S_STORAGELINK link;
        m_View.FindScienceOfRace(race, science, link);
        return link;
    }
    std::lock_guard lock(m_Shared->lock);
    S_STORAGELINK owner;
    S_RACELINKS* links = RaceLinksOf(race, owner);
    if (!links) return {};
    if (!links->sciencesRead) {
        // As the race cache reads them, a later science of a name winning.
        links->sciences.clear();
        ForEachScienceOfRace(m_View, owner, [&](std::u16string&& name, const S_STORAGELINK& l) {
            links->sciences[std::move(name)] = l;
        });
        links->sciencesRead = true;
    }
    const auto it = links->sciences.find(science);
    return it != links->sciences.end() && m_View.RecordAt<RK_SCIENCE>(it->second) ? it->second : S_STORAGELINK();
}

S_STORAGELINK CReportSectionParser::FindTeam(const std::u16string& name) {
    S_STORAGELINK link;
    m_View.FindTeam(name, link);
    return link;
}

std::u16string CReportSectionParser::RaceName(const S_STORAGELINK& race) { return m_View.NameOfRace(race); }

// Two caches know a race's types and sciences: the shared link maps used by the lookups here, and
// the race entries of the database. Both have to be told, or one would go on answering without the
// newly stored rows. Group numbers are kept in the entries alone, so that flag does not touch the
// shared maps.
void CReportSectionParser::MarkRaceCachesStale(const S_STORAGELINK& race, bool shipTypes, bool sciences, bool groups) {
    if (m_Shared) {
        std::lock_guard lock(m_Shared->lock);
        // Uses find and not the index operator, so a race nobody has asked for gets no entry here.
        if (const auto kept = m_Shared->races.find(race); kept != m_Shared->races.end()) {
            if (shipTypes) kept->second.shipTypesRead = false;
            if (sciences) kept->second.sciencesRead = false;
        }
    }
    // The entries are keyed by name, so the race is found by comparing links over the whole map.
    for (auto& [name, entry] : m_DB.m_Races) {
        if (!entry || entry->m_Link != race) continue;
        if (shipTypes) entry->m_ShipTypesStale = true;
        if (sciences) entry->m_SciencesStale = true;
        if (groups) entry->m_GroupNumbersStale = true;
    }
}

// ---- Chains ---------------------------------------------------------------------------

S_STORAGELINK CReportSectionParser::HeaderLink() {
    // Finds the page of the header record, or takes a new one, and returns the link to its slot 0.
    // Several sections fill the same header, so a record that is already there is kept as it
    // stands.
    S_STORAGELINK entry = m_View.FindDirEntry(kKeyReport, RK_HEADER);
    bool fresh = false;
    if (entry.IsNone()) {
        entry = m_View.NewPage(RK_HEADER, kKeyReport);
        fresh = true;
    }
    const int32_t page = m_View.EntryPage(entry);
    S_PAGEHEADER* h = page < 0 ? nullptr : m_View.Page(page);
    if (!h) return {};
    // A page without records has its first slot claimed here, and the record then counts as fresh.
    if (h->count == 0) {
        h->count = 1;
        fresh = true;
    }
    const S_STORAGELINK link(page, 0);
    // Only a fresh record is set to defaults; doing so each time would wipe what earlier sections
    // stored.
    if (fresh)
        if (S_GAMEDBHEADER* header = m_View.RecordAt<RK_HEADER>(link)) *header = S_GAMEDBHEADER();
    return link;
}

S_STORAGELINK CReportSectionParser::KindChain(int32_t kind) { return m_View.FirstPage(kind, kKeyReport); }

// The owner's record holds the link to its chain at the given byte offset, as ShipTypes does with
// the shipTypes field of a race. If that link leads to a directory entry the chain is reused;
// otherwise a page is taken and its link written into the owner. The result is none when the owner
// has no record or no page could be had.
S_STORAGELINK CReportSectionParser::OwnedChain(int32_t ownerKind, const S_STORAGELINK& owner, size_t offset,
                                               int32_t kind) {
    void* record = m_View.RecordAddress(ownerKind, owner);
    if (!record) return {};
    S_STORAGELINK chain;
    // The field is known only by its offset, so the link is copied out and in as bytes.
    std::memcpy(&chain, static_cast<uint8_t*>(record) + offset, sizeof chain);
    if (m_View.DirEntryAt(chain)) return chain;
    chain = m_View.NewPage(kind, kKeyReport);
    if (chain.IsNone()) return chain;
    record = m_View.RecordAddress(ownerKind, owner);  // the page taken may have moved the view
    if (!record) return {};
    std::memcpy(static_cast<uint8_t*>(record) + offset, &chain, sizeof chain);
    return chain;
}

// ---- Header sections --------------------------------------------------------------------

void CReportSectionParser::Header() {
    // Resets the whole header record, so it has to run before the sections that add to it: the map
    // figures, the vote total and the broadcast.
    const S_STORAGELINK link = HeaderLink();
    S_GAMEDBHEADER* header = m_View.RecordAt<RK_HEADER>(link);
    if (!header) return;
    *header = S_GAMEDBHEADER();
    // The import time stands until a valid date is read from the title below.
    header->reportTime = int64_t(std::time(nullptr));
    // 1 is an intermediate report and 2 a full one; the ordinary and the complete report both get
    // 0.
    header->reportKind = m_Id == RS_INTERMEDIATE ? 1 : m_Id == RS_FULL ? 2 : 0;

    const char* format = nullptr;
    switch (m_Id) {
        case RS_REPORT:
            format = "%*s Report for Vorlax ZANDO %s Turn %d %*s %s %d %d:%d:%d %d";
            break;
        case RS_INTERMEDIATE:
            format = "%*s Vorlax ZANDO %s Intermediate Report Turn %d %*s %s %d %d:%d:%d %d";
            break;
        case RS_FULL:
            format = "%*s ZANDO %s FULL Report Turn %d %*s %s %d %d:%d:%d %d";
            break;
        default:
            format = "%*s Complete Report for Vorlax ZANDO %s Turn %d %*s %s %d %d:%d:%d %d";
            break;
    }
    std::string_view first, second;
    NextLine(first);
    NextLine(second);
    std::string game, month;
    int32_t turn = 0, day = 0, hours = 0, minutes = 0, seconds = 0, year = 0;
    // The formats differ only in their fixed words and yield the same eight values in the same
    // order. Skipped "%*s" words are not counted, so 8 means a complete title, and 2 means that
    // the game and turn were read but no date.
    const int got = ScanReportLine(first, format, {&game, &turn, &month, &day, &hours, &minutes, &seconds, &year});
    if (got >= 2) header->turn = turn;
    float v1 = 0, v2 = 0;
    if (m_Id == RS_INTERMEDIATE)
        ScanReportLine(second, "%*s %*s %*s %f.%f", {&v1, &v2});
    else
        ScanReportLine(second, "%*s %*s %*s %f %*s %*s %*s %*s %f", {&v1, &v2});
    header->version1 = v1;
    header->version2 = v2;

    if (got == 8) {
        // The server's local date and time; a date that is no date keeps the import time.
        const int monthIndex = ParseMonthName(month);
        // The parsed month counts from 0 while QDate counts from 1: index 2 becomes month 3. An
        // index of 12 or more stands for no month and is refused below.
        const QDate date(year, monthIndex + 1, day);
        const QTime time(hours, minutes, seconds);
        if (monthIndex < 12 && date.isValid() && time.isValid())
            header->reportTime = QDateTime(date, time).toSecsSinceEpoch();
        else
            Note(first, "no valid date, the import time is kept");
    }
    if (got == 8 || got == 2) {
        const S_STORAGELINK name = m_View.WriteString(Text1251(game), kKeyReport);
        // WriteString may have moved the view, so the header pointer from the top of the method
        // must not be used any more; the record is fetched again by its link.
        if (S_GAMEDBHEADER* h = m_View.RecordAt<RK_HEADER>(link)) h->gameName = name;
    } else {
        Note(first, "no game name and turn, the game name is not stored");
    }
}

void CReportSectionParser::MapFigures() {
    const S_STORAGELINK link = HeaderLink();
    std::string_view line;
    if (!NextLine(line)) return;
    float size = 0;
    int32_t planets = 0, players = 0;
    // Three words are skipped and not counted. A line of the form "word 250 word 400 word 20"
    // gives size 250, 400 planets and 20 players, and the result 3.
    if (ScanReportLine(line, "%*s %f %*s %d %*s %d", {&size, &planets, &players}) != 3) {
        Reject(line, "3 numbers expected");
        return;
    }
    // All three figures are checked before the first is stored, so the header never gets only part
    // of them.
    if (size < 0 || planets < 0 || players < 0) {
        Reject(line, "negative figure");
        return;
    }
    if (S_GAMEDBHEADER* header = m_View.RecordAt<RK_HEADER>(link)) {
        header->mapSize = size;
        header->planets = planets;
        header->players = players;
    }
}

// ---- Races and teams -----------------------------------------------------------------------

void CReportSectionParser::Races() {
    // The vote total is the fifth word of the title. It is read without moving m_Pos, so the title
    // is still among the three lines skipped below.
    if (m_Id == RS_PLAYERSVOTES) {
        const S_STORAGELINK link = HeaderLink();
        std::string_view title = m_Text.substr(0, m_Text.find('\n'));
        float total = 0;
        if (ScanReportLine(title, "%*s %*s %*s %*s %f", {&total}) == 1)
            if (S_GAMEDBHEADER* header = m_View.RecordAt<RK_HEADER>(link)) header->totalVotes = total;
    }
    CChainAppender races(m_View, RK_RACE, KindChain(RK_RACE));
    // New races change what a name leads to. The database's race list is marked stale, and the
    // shared link maps are emptied for all races, not only for those in this table.
    m_DB.m_RacesStale = true;
    if (m_Shared) {
        std::lock_guard lock(m_Shared->lock);
        m_Shared->races.clear();
    }
    const std::u16string& own = m_DB.GetRaceName();
    const bool teams = (m_DB.GetOptions() & GO_TEAMS) != 0;
    SkipLines(3);
    ForRows(m_LineCount, [&](std::string_view line) {
        std::string_view name, relation, team;
        float t[4] = {}, population = 0, industry = 0, votes = 0;
        int32_t planets = 0;
        int got = 0;
        if (m_Id == RS_PLAYERSVOTES) {
            got = ScanReportRow<kPlayerVotesRow>(line, &name, &t[0], &t[1], &t[2], &t[3], &population, &industry,
                                                 &planets, &relation, &votes, &team);
            // Ten fields are a row without a team, eleven a row with one.
            if (got != 10 && got != 11) return Reject(line, "10 or 11 fields expected");
        } else {
            got = ScanReportRow<kPlayerRow>(line, &name, &t[0], &t[1], &t[2], &t[3], &population, &industry, &planets,
                                            &relation);
            if (got != 9) return Reject(line, "9 fields expected");
        }
        S_RACESTATE race;
        std::copy(t, t + 4, race.tech);
        race.population = population;
        race.industry = industry;
        race.votes = votes;
        // The count is stored in 16 bits, where 65536 would turn into 0. The check stands before
        // WriteString, so a rejected row leaves no name behind in the database.
        if (planets < 0 || planets > 0xFFFF) return Reject(line, "planet count out of range");
        const std::u16string wname = Text1251(name);
        race.planets = uint16_t(planets);
        race.relation = RelationFromWord(relation);
        // Broadcast later writes the announced number here and accepts at most 0x7FFF, so a real
        // one can never look like this mark.
        race.quitAfter = 0xFFFF;  // not announced
        race.ownReport = wname == own ? 1 : 0;
        // The option is the one Teams switches on, and the name is looked up among the stored
        // teams, so the teams table has to come first for the link to be set.
        if (got == 11 && teams) race.team = FindTeam(Text1251(team));
        race.name = m_View.WriteString(wname, kKeyReport);
        races.Append(race);
    });
}

void CReportSectionParser::Teams() {
    // The mere presence of this section marks the game as one with teams, even if no row is
    // accepted.
    if (CGameDBRegistry* owner = m_DB.GetOwner()) owner->SetOptions(owner->GetOptions() | GO_TEAMS);
    CChainAppender teams(m_View, RK_TEAM, KindChain(RK_TEAM));
    SkipLines(3);
    ForRows(m_LineCount, [&](std::string_view line) {
        std::string_view name;
        float t[4] = {}, population = 0, industry = 0, votes = 0;
        int32_t races = 0, planets = 0;
        if (ScanReportRow<kTeamRow>(line, &name, &races, &t[0], &t[1], &t[2], &t[3], &population, &industry, &planets,
                                    &votes) != 10)
            return Reject(line, "10 fields expected");
        S_TEAMRECORD team;
        std::copy(t, t + 4, team.tech);
        team.population = population;
        team.industry = industry;
        team.votes = votes;
        // The number of races has only to be non-negative, while the planets must also fit into 16
        // bits.
        if (races < 0 || planets < 0 || planets > 0xFFFF) return Reject(line, "count out of range");
        team.races = races;
        team.planets = uint16_t(planets);
        team.name = m_View.WriteString(Text1251(name), kKeyReport);
        teams.Append(team);
    });
}

// ---- Ship types and sciences -------------------------------------------------------------------

void CReportSectionParser::ShipTypes() {
    // The title starts with the name of the race that owns the types. The retry with the suffix
    // finds a race that the races table lists as dead.
    const S_STORAGELINK race = FindRace(Text1251(TitleWord()), true);
    // Without an owner there is no chain to append to, so the whole section is left out and its
    // title is logged.
    if (race.IsNone()) return Reject(m_Text.substr(0, m_Text.find('\n')), "unknown race");
    // The types go into a chain that hangs from the race's own record, so a second section for the
    // same race adds to the same chain.
    CChainAppender types(m_View, RK_SHIPTYPE, OwnedChain(RK_RACE, race, offsetof(S_RACESTATE, shipTypes), RK_SHIPTYPE));
    SkipLines(3);
    ForRows(m_LineCount, [&](std::string_view line) {
        std::string_view name;
        float drive = 0, weapons = 0, shields = 0, cargo = 0;
        int32_t armament = 0;
        if (ScanReportRow<kShipTypeRow>(line, &name, &drive, &armament, &weapons, &shields, &cargo) != 6)
            return Reject(line, "6 fields expected");
        if (armament < 0) return Reject(line, "negative armament");
        S_SHIPTYPERECORD type;
        type.drive = drive;
        type.armament = armament;
        type.weapons = weapons;
        type.shields = shields;
        type.cargo = cargo;
        type.owner = race;
        type.status = DS_REPORT;
        type.name = m_View.WriteString(Text1251(name), kKeyReport);
        types.Append(type);
    });
    // Makes the next lookup by name read the chain again, now with the rows just added.
    MarkRaceCachesStale(race, true, false, false);
}

void CReportSectionParser::Sciences() {
    const S_STORAGELINK race = FindRace(Text1251(TitleWord()), true);
    if (race.IsNone()) return Reject(m_Text.substr(0, m_Text.find('\n')), "unknown race");
    MarkRaceCachesStale(race, false, true, false);
    // As with ship types, the chain's link lives in the race's record, here in its sciences field.
    CChainAppender sciences(m_View, RK_SCIENCE, OwnedChain(RK_RACE, race, offsetof(S_RACESTATE, sciences), RK_SCIENCE));
    SkipLines(3);
    ForRows(m_LineCount, [&](std::string_view line) {
        std::string_view name;
        float t[4] = {};
        // Five fields are the name and the four shares, which are stored in the order of the
        // columns.
        if (ScanReportRow<kScienceRow>(line, &name, &t[0], &t[1], &t[2], &t[3]) != 5)
            return Reject(line, "5 fields expected");
        S_SCIENCERECORD science;
        std::copy(t, t + 4, science.shares);
        science.owner = race;
        science.status = DS_REPORT;
        science.name = m_View.WriteString(Text1251(name), kKeyReport);
        sciences.Append(science);
    });
}

// ---- Votes, messages and relations ------------------------------------------------------------

void CReportSectionParser::Vote() {
    // Called only so that the header record exists; the link is not needed here.
    HeaderLink();
    SkipLines(3);
    std::string_view line;
    if (!NextLine(line)) return;
    std::string name;
    float votes = 0;
    if (ScanReportLine(line, "%s %f", {&name, &votes}) != 2) return Reject(line, "2 fields expected");
    const S_STORAGELINK votedFor = FindRace(Text1251(name), false);
    const S_STORAGELINK own = FindRace(m_DB.GetRaceName(), false);
    if (votedFor.IsNone()) return Reject(line, "unknown race");
    // The vote is kept in the record of the player's own race, as a link to the race voted for and
    // the number of votes, so the races table has to be stored before this section.
    if (S_RACESTATE* r = m_View.RecordAt<RK_RACE>(own)) {
        r->votedFor = votedFor;
        r->votesGiven = votes;
    }
}

void CReportSectionParser::Broadcast() {
    const S_STORAGELINK link = HeaderLink();
    SkipLines(2);
    // Taken before the loop below moves m_Pos, so the stored message holds everything after the
    // two skipped lines, the quit notices included.
    const std::string_view rest = m_Text.substr(m_Pos);
    const std::u16string message = MultiByteToWString(rest.size(), rest.data(), kCodePageBroadcast);
    const S_STORAGELINK text = m_View.WriteString(message, kKeyReport);
    if (S_GAMEDBHEADER* header = m_View.RecordAt<RK_HEADER>(link)) header->broadcast = text;
    // Goes through the same lines once more for quit notices. "Race Foo will quit after 5" gives
    // the name Foo and 5, which is stored as quitAfter of that race; lines of another form are
    // passed over without a note.
    std::string_view line;
    while (NextLine(line)) {
        std::string name;
        int32_t turns = 0;
        if (ScanReportLine(line, "Race %s will quit after %d", {&name, &turns}) != 2) continue;  // message text
        // The limit keeps the number clear of 0xFFFF, which Races stores for "not announced".
        if (turns < 0 || turns > 0x7FFF) {
            Reject(line, "quit turn out of range");
            continue;
        }
        // A race's name is the same bytes here as in the races table, which is
        // read in the report's code page; the message's own code page is tried
        // only for a name that is not found so.
        S_STORAGELINK race = FindRace(Text1251(name), false);
        if (race.IsNone()) race = FindRace(MultiByteToWString(name.size(), name.data(), kCodePageBroadcast), false);
        if (S_RACESTATE* r = m_View.RecordAt<RK_RACE>(race))
            r->quitAfter = uint16_t(turns);
        else
            Reject(line, "unknown race");
    }
}

void CReportSectionParser::Relations() {
    KindChain(RK_RACE);
    SkipLines(2);
    std::vector<std::u16string> columns;
    // Counts header lines and rows together, because m_LineCount covers both.
    int used = 0;
    std::string_view line;
    // Column headers: one race a line, each holding a "|".
    while (used < m_LineCount) {
        const size_t save = m_Pos;
        if (!NextLine(line)) return;
        if (line.find('|') == std::string_view::npos) {
            // The first line without a bar is already a row of the table, so it is given back for
            // the loop below.
            m_Pos = save;
            break;
        }
        ++used;
        // The race name between the "|" and the line's end (CR LF or LF; blanks the server pads with).
        line = WithoutLineEnd(line);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        size_t p = 0;
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == '|')) ++p;
        // The staircase form of the header follows each name with a line of bars
        // alone: such a line names no column.
        if (p < line.size()) columns.push_back(Text1251(line.substr(p)));
    }
    const std::u16string& own = m_DB.GetRaceName();
    for (; used < m_LineCount && NextLine(line); ++used) {
        std::string first;
        // Only the row that begins with the player's own name is used; other rows are passed over,
        // and the method ends once it has been handled.
        if (ScanReportLine(line, "%s", {&first}) != 1 || Text1251(first) != own) continue;
        std::list<QString> words;
        SplitToList(WStringToCString(Text1251(WithoutLineEnd(line))), QLatin1Char(' '), words);
        // The first word is the name of the row itself; what remains should be one relation for
        // each column.
        if (!words.empty()) words.pop_front();
        // Words and columns are matched by position alone. With three columns and two words, no
        // one could tell which is missing, and relations would land on the wrong races, so the
        // whole row is refused.
        if (words.empty() || words.size() != columns.size()) {
            Reject(line, "one relation per column expected");
            return;
        }
        size_t c = 0;
        for (const QString& word : words) {
            // The index moves on even if the column's race is not found, which keeps the later
            // words with their own columns.
            const S_STORAGELINK race = FindRace(columns[c++], false);
            if (S_RACESTATE* r = m_View.RecordAt<RK_RACE>(race))
                r->relation = RelationFromWord(word.toLatin1().toStdString());
        }
        return;
    }
}

// ---- Final states and heroes -----------------------------------------------------------------

void CReportSectionParser::FinalStates() {
    CChainAppender marks(m_View, RK_RACEMARK, KindChain(RK_RACEMARK));
    SkipLines(3);
    std::string_view line;
    // Runs to the end of the text and not by m_LineCount, so blank lines have to be passed over
    // here.
    while (NextLine(line)) {
        if (IsBlank(line)) continue;
        std::string name, word;
        if (ScanReportLine(line, "%s %s", {&name, &word}) != 2) {
            Reject(line, "2 fields expected");
            continue;
        }
        S_RACEMARKRECORD mark;
        // A race that is out of the game may be listed under its name with the suffix, hence the
        // second try.
        mark.race = FindRace(Text1251(name), true);
        if (mark.race.IsNone()) {
            Reject(line, "unknown race");
            continue;
        }
        mark.state = FinalStateFromWord(word);
        // Has to come before the line for allies, which overrides the flag set here.
        SetRaceStateFlag(mark);
        // An ally shares the winner's flag too.
        if (mark.state == 2) mark.flag = 1;
        marks.Append(mark);
    }
}

void CReportSectionParser::Heroes() {
    CChainAppender heroes(m_View, RK_HERO, KindChain(RK_HERO));
    SkipLines(3);
    ForRows(m_LineCount, [&](std::string_view line) {
        std::string_view kind, second, third;
        float n[16] = {};
        if (ScanReportRow<kHeroRow>(line, &kind, &second, &third, &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6],
                                    &n[7], &n[8], &n[9], &n[10], &n[11], &n[12], &n[13], &n[14], &n[15]) != 19)
            return Reject(line, "19 fields expected");
        // A negative result means a word that is no known hero kind.
        const int k = HeroKindFromWord(kind);
        if (k < 0) return Reject(line, "unknown hero kind");
        S_HERORECORD hero;
        std::copy(n, n + 16, hero.numbers);
        hero.kind = uint8_t(k);
        // Kind 2 belongs to no race and is kept by the name in its second column. For the other
        // kinds the second column names a ship type and the third its race.
        if (k == 2) {
            hero.name = m_View.WriteString(Text1251(second), kKeyReport);
        } else {
            // An unknown race loses the row, while an unknown ship type does not: the hero is then
            // stored with its race and the type's name.
            hero.race = FindRace(Text1251(third), false);
            if (hero.race.IsNone()) return Reject(line, "unknown race");
            // Every rival's hero is listed, while only some of its designs are:
            // a hero of a design the report does not show is kept by its type's
            // name, with no ship type.
            hero.shipType = FindShipType(Text1251(third), Text1251(second));
            if (hero.shipType.IsNone()) hero.name = m_View.WriteString(Text1251(second), kKeyReport);
        }
        heroes.Append(hero);
    });
}
