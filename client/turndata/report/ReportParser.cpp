#include "client/turndata/report/ReportParser.h"

#include "client/foundation/Log.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "client/turndata/BesideThread.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameKey.h"
#include "client/turndata/report/ReportScan.h"
#include "client/turndata/report/ReportSectionParser.h"
#include "client/turndata/report/ReportSections.h"

namespace {

bool IsBlank(std::string_view line) {
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

std::string_view FirstNonBlankLine(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        end = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(pos, end - pos);
        if (!IsBlank(line)) return line;
        pos = end;
    }
    return {};
}

// One section through the caller's view; battles and ahead, when given, are what the
// battles before found and what was read of the battles ahead (see SetBattles),
// shared what the import's sections share (see SetImportShared).
S_STORAGELINK RunSection(CGameDB& db, CGameDBView& view, int sectionId, std::string_view text, int lineCount,
                         const S_STORAGELINK* battle, CReportSectionParser::S_BATTLELOOKUPS* battles,
                         CReportSectionParser::CBattlesAhead* ahead,
                         CReportSectionParser::S_IMPORTSHARED* shared = nullptr) {
    if (sectionId < 0 || sectionId > RS_DAMAGES || !view || !view.IsWritable()) return {};
    CReportSectionParser parser(db, view, sectionId, text, lineCount, battle);
    parser.SetBattles(battles, ahead);
    parser.SetImportShared(shared);
    return parser.Run();
}

// Makes the view ready for the records of a report of `bytes` bytes; a
// second call for the same report finds it ready.
void PrepareForReport(CGameDBView& view, size_t bytes) {
    // The pages the file has already are written all over; those added are
    // brought in below.
    view.PrepareToWriteAll();
    // A report's records take a little more room than its text (about 1.15
    // times, and some 100 KiB of directory and race records besides): the
    // file is made that much larger at once, with a margin, and its pages are
    // brought in meanwhile. Too little costs more than too much: what is
    // missing is then added and brought in on this thread while the import
    // waits, whereas the unused rest is only cut off when the view closes.
    view.PrepareToGrow(bytes + bytes / 5 + (128u << 10));
}

}  // namespace

S_STORAGELINK ImportReportSection(CGameDB& db, int sectionId, std::string_view text, int lineCount,
                                  const S_STORAGELINK* battle) {
    if (sectionId < 0 || sectionId > RS_DAMAGES) return {};
    CGameDBView view(db, CGameDBView::AllAccess);
    return ImportReportSection(db, view, sectionId, text, lineCount, battle);
}

S_STORAGELINK ImportReportSection(CGameDB& db, CGameDBView& view, int sectionId, std::string_view text, int lineCount,
                                  const S_STORAGELINK* battle) {
    return RunSection(db, view, sectionId, text, lineCount, battle, nullptr, nullptr);
}

void ImportReportSections(CGameDB& db, CGameDBView& view, std::string_view text,
                          const std::vector<S_REPORTSECTION>& sections, const std::function<void(size_t)>& step) {
    if (!view || !view.IsWritable()) return;
    PrepareForReport(view, text.size());
    auto lines = [](const S_REPORTSECTION& s) { return s.kind == RSK_TABLE || s.kind == RSK_GROUPS ? s.lines : 0; };
    // The races' groups tables follow one another: their rows are read
    // together, the tables of every such run of them read ahead while the
    // sections before are stored.
    auto groupsAt = [&](size_t i) {
        std::vector<CReportSectionParser::S_SECTIONTEXT> groups;
        for (size_t k = i; k < sections.size() && sections[k].id == RS_GROUPS && sections[k].nested.empty(); ++k)
            groups.push_back({text.substr(sections[k].offset, sections[k].length), lines(sections[k])});
        return groups;
    };
    std::vector<CReportSectionParser::S_SECTIONTEXT> runs;
    for (size_t i = 0; i < sections.size(); ++i) {
        const auto groups = groupsAt(i);
        if (groups.size() > 1) runs.insert(runs.end(), groups.begin(), groups.end());
        if (!groups.empty()) i += groups.size() - 1;
    }
    // The battles' groups tables and protocols are read ahead too (they are
    // stored before the races' groups), on a thread asked for after the
    // tables' one: when the side threads are all busy, the battles are read
    // in their turn rather than the tables.
    std::vector<std::pair<int, CReportSectionParser::S_SECTIONTEXT>> battleParts;
    for (const S_REPORTSECTION& s : sections)
        if (s.id == RS_BATTLE)
            for (const S_REPORTSECTION& part : s.nested)
                battleParts.push_back({part.id, {text.substr(part.offset, part.length), lines(part)}});
    const auto ahead = CReportSectionParser::ReadGroupRowsAhead(runs);
    const auto battlesAhead = CReportSectionParser::ReadBattlesAhead(battleParts);
    // What one battle after another finds (see SetBattles).
    CReportSectionParser::S_BATTLELOOKUPS battles;
    CReportSectionParser::S_IMPORTSHARED shared;
    for (size_t i = 0; i < sections.size(); ++i) {
        if (step) step(i);
        if (sections[i].id != RS_BATTLE) battles.clear();
        const auto groups = groupsAt(i);
        if (groups.size() > 1) {
            CReportSectionParser::RunGroupSections(db, view, groups, ahead.get(), &shared);
            i += groups.size() - 1;
            continue;
        }
        const S_REPORTSECTION& s = sections[i];
        const S_STORAGELINK result =
            RunSection(db, view, s.id, text.substr(s.offset, s.length), lines(s), nullptr, nullptr, nullptr, &shared);
        for (const S_REPORTSECTION& part : s.nested)
            RunSection(db, view, part.id, text.substr(part.offset, part.length), lines(part), &result,
                       s.id == RS_BATTLE ? &battles : nullptr, battlesAhead.get(), &shared);
    }
    // The races' groups are in their pages before anything reads them.
    shared.groupCopies.reset();
}

bool ImportReport(CGameDB& db, std::string_view text, QString* error, bool* complete) {
    if (complete) *complete = true;
    // The report's title is its first section in the text.
    const int first = FirstReportSection(text);
    QString why;
    if (first < 0) {
        why = QStringLiteral("no report section");
    } else {
        // The header line names the race (reports of one race) before the game and the turn.
        const std::string_view header = FirstNonBlankLine(text);
        std::string race, game;
        int32_t turn = 0;
        int got = 0;
        if (first == RS_REPORT)
            got = ScanReportLine(header, "%255s %*s %*s %*s %*s %255s %*s %d", {&race, &game, &turn});
        else if (first == RS_INTERMEDIATE)
            got = ScanReportLine(header, "%255s %*s %*s %255s %*s %*s %*s %d", {&race, &game, &turn});
        if (first != RS_REPORT && first != RS_INTERMEDIATE && first != RS_FULL && first != RS_COMPLETE)
            why = QStringLiteral("the first section is not a report header");
        else if ((first == RS_REPORT || first == RS_INTERMEDIATE) && got != 3)
            why = QStringLiteral("the header line names no race, game and turn");
        else if ((first == RS_REPORT || first == RS_INTERMEDIATE) &&
                 CompareRaceNamesNoCase(MultiByteToWString(race.size(), race.data(), 1251), db.GetRaceName()) != 0)
            why = QStringLiteral("the report is one of race \"%1\", not of \"%2\"")
                      .arg(WStringToCString(MultiByteToWString(race.size(), race.data(), 1251)),
                           WStringToCString(db.GetRaceName()));
    }
    if (!why.isEmpty()) {
        const QString message = CStringTable::Get(STRID::NotAReport) + QStringLiteral(" (") + why + QLatin1Char(')');
        WriteLog(message);
        if (error) *error = message;
        return false;
    }
    // The text is split into its sections on another thread while the file
    // is made ready for them here; when the file is ready first, this thread
    // splits the last half of what is left of the text meanwhile.
    CReportSplit split(text);
    CBesideThread front([&split] { split.SplitFront(); });
    CObjectLock<CGameDB> lock(&db);
    CGameDBView view(db, CGameDBView::AllAccess);
    if (view && view.IsWritable()) PrepareForReport(view, text.size());
    split.SplitBack();
    front.Finish(CBesideThread::RunHere);
    const std::vector<S_REPORTSECTION> sections = split.Join();
    ImportReportSections(db, view, text, sections);
    // Every report lists every planet of the map, owned, free or unidentified.
    const S_STORAGELINK headerEntry = view.FindDirEntry(kKeyReport, RK_HEADER);
    const S_GAMEDBHEADER* header = view.RecordAt<RK_HEADER>(S_STORAGELINK(view.EntryPage(headerEntry), 0));
    // Counted a page at a time: a page of the chain holds planets alone, in
    // every used slot, when its first slot holds one.
    int64_t planets = 0;
    S_STORAGEITERATOR it = view.GetFirst(view.FindDirEntry(kKeyReport, RK_PLANET));
    for (S_STORAGELINK first; view.GetNext(it, first);) {
        const uint16_t used = view.UsedSlots(view.Page(first.page));
        if (view.RecordAt<RK_PLANET>(first)) planets += used - first.slot;
        it.slot = used;
    }
    if (header && header->planets > 0 && planets < header->planets) {
        const QString message = QStringLiteral("The report is incomplete: it lists %1 of its %2 planets.\r\n")
                                    .arg(planets)
                                    .arg(header->planets);
        WriteLog(message);
        if (error) *error = message;
        if (complete) *complete = false;
    }
    return true;
}
