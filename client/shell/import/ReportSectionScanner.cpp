/*
 * Finds the sections of a received text and fills the import job from its header line. Scan starts
 * the job as IK_NONE, lets FindSections split the text while reporting progress, and hands the
 * list to ReadHeader, which picks a word pattern by the id of the first section. The kind is set
 * only after the pattern matched in full and the turn is in range, and a game name that fails
 * IsValidGameName takes it back.
 */
#include "client/shell/import/ReportSectionScanner.h"

#include <algorithm>
#include <string>

#include "client/foundation/GameName.h"
#include "client/foundation/Text.h"
#include "client/turndata/report/ReportScan.h"
#include "platform/CodePage.h"

namespace {

// The header is the first line that is more than a bare line break.
bool IsEmptyLine(std::string_view line) { return line.empty() || line == "\n" || line == "\r\n"; }

// The length test comes first because size() - 4 would wrap around for a shorter word. Case is
// ignored, so "Abc_RIP" matches.
bool EndsWithRip(const std::string& word) {
    return word.size() >= 4 && ReportEqualNoCase(std::string_view(word).substr(word.size() - 4), "_rip");
}

// Turn numbers are 16 bits in the key, 0xFFFF meaning none.
bool ValidTurn(int32_t turn) { return turn >= 0 && turn < 0xFFFF; }

}  // namespace

std::vector<S_REPORTSECTION> CReportSectionScanner::Scan(std::string_view text, S_IMPORTJOB& job) {
    job.kind = IK_NONE;
    std::vector<S_REPORTSECTION> sections = FindSections(text);
    if (sections.empty()) {
        if (m_Progress) m_Progress->StatusText(kIdsNotAReport);
        return sections;
    }
    ReadHeader(text, sections, job);
    return sections;
}

std::vector<S_REPORTSECTION> CReportSectionScanner::FindSections(std::string_view text) {
    if (m_Progress) {
        m_Progress->StatusText(kIdsScanning);
        m_Progress->ProgressBegin(int64_t(text.size()));
    }
    // Divides by one more than the number of steps: 2500 bytes give 2500 / 25 = 100, so steps fall
    // due past offsets 100, 200 and so on. A text under 25 bytes would give 0, which the minimum
    // of 1 prevents.
    const size_t step = std::max<size_t>(1, text.size() / (kMaxProgressSteps + 1));
    size_t next = step;
    int stepsSent = 0;

    std::vector<S_REPORTSECTION> top = SplitReportSections(text, [&](size_t offset) {
        // One call sends at most one step, even if the offset has jumped over several marks. The
        // count is tested as well, because rounding in the division can leave more marks than
        // steps.
        if (offset > next && stepsSent < kMaxProgressSteps) {
            if (m_Progress) m_Progress->ProgressStep(int64_t(offset));
            ++stepsSent;
            next += step;
        }
    });
    if (m_Progress) m_Progress->ProgressEnd();
    return top;
}

void CReportSectionScanner::ReadHeader(std::string_view text, const std::vector<S_REPORTSECTION>& sections,
                                       S_IMPORTJOB& job) {
    std::string_view header;
    {
        CReportPieceReader reader(text);
        std::string_view l;
        while (reader.Next(l))
            if (!IsEmptyLine(l)) {
                header = l;
                break;
            }
    }
    std::string race, game, orderKey;
    int32_t turn = 0;
    // The list is in import order, so this is the section that ranks first, which need not be the
    // first in the text. front() needs a list that is not empty; Scan returns before this for an
    // empty one.
    const int first = sections.front().id;

    // Reads the first word of every line after a status table's title, up to
    // the table's end; blank lines hold no word and are passed over.
    auto readRaces = [&](int fromSectionId, int linesToDrop, bool skipDeadAndRules) {
        auto it = std::find_if(sections.begin(), sections.end(),
                               [&](const S_REPORTSECTION& s) { return s.id == fromSectionId; });
        if (it == sections.end()) return false;
        CReportPieceReader reader(text, it->offset);
        std::string_view l;
        for (int i = 0; i < linesToDrop; ++i)
            if (!reader.Next(l)) return true;
        while (reader.Next(l) && !IsEmptyLine(l)) {
            std::string word;
            if (ScanReportLine(l, "%255s", {&word}) != 1) continue;
            if (skipDeadAndRules && (word[0] == '|' || EndsWithRip(word))) continue;
            job.races << AnsiToCString(word);
        }
        return true;
    };

    switch (first) {
        case RS_REPORT:
        case RS_INTERMEDIATE: {
            // Both patterns take the race from word 1 and the turn from word 8; the game is word 6
            // in an RS_REPORT header and word 4 in an RS_INTERMEDIATE one.
            const char* format =
                first == RS_REPORT ? "%255s %*s %*s %*s %*s %255s %*s %d" : "%255s %*s %*s %255s %*s %*s %*s %d";
            if (ScanReportLine(header, format, {&race, &game, &turn}) == 3 && ValidTurn(turn)) {
                job.key.raceName = MultiByteToWString(race.size(), race.data(), CodePage::Cp1251);
                job.kind = IK_REPORT;
            }
            break;
        }
        case RS_ORDER:
            if (ScanReportLine(header, "%*s %255s %255s %*s %d", {&game, &orderKey, &turn}) == 3 && ValidTurn(turn)) {
                job.orderKey = AnsiToCString(orderKey);
                job.kind = IK_ORDERS;
            }
            break;
        case RS_FULL:
            if (ScanReportLine(header, "%*s %*s %255s %*s %*s %*s %d", {&game, &turn}) == 2 && ValidTurn(turn)) {
                // Races come from the players' status table, whichever of the two the report has first.
                auto it = std::find_if(sections.begin(), sections.end(), [](const S_REPORTSECTION& s) {
                    return s.id == RS_PLAYERS || s.id == RS_PLAYERSVOTES;
                });
                // The result is ignored: without a players' table the job still becomes
                // IK_MULTIRACE, only with no races read. For RS_COMPLETE below, a missing
                // relations table leaves the kind at IK_NONE.
                if (it != sections.end()) readRaces(it->id, 3, false);
                job.kind = IK_MULTIRACE;
            }
            break;
        case RS_COMPLETE:
            // The order of the conditions matters: readRaces adds to the job, so it runs only once
            // the game and turn are accepted.
            if (ScanReportLine(header, "%*s %*s %*s %*s %*s %*s %255s %*s %d", {&game, &turn}) == 2 &&
                ValidTurn(turn) && readRaces(RS_RELATIONS, 2, true))
                job.kind = IK_MULTIRACE;
            break;
        default:
            if (m_Progress) m_Progress->StatusText(kIdsNotAReport);
            return;
    }
    if (job.kind == IK_NONE) return;
    job.game = AnsiToCString(game);
    job.key.turn = uint16_t(turn);
    // The game name becomes a folder name: one that could leave the games
    // folder makes the file unimportable.
    if (!IsValidGameName(CStringToWString(job.game))) {
        job.kind = IK_NONE;
        job.races.clear();
        if (m_Progress) m_Progress->StatusText(kIdsNotAReport);
    }
}
