#pragma once
// CReportSectionScanner: the first half of every file import. It reads a
// received file once, finds where each report section starts (the section
// table of the report parser), works out each section's extent and table line
// count, sorts the sections into import order and reads the header line to
// tell what the file is (one race's report, orders, a report of several
// races) and which game, race and turn it belongs to.
//
// The text is the caller's (normally a read-only mapping of the file): the
// scanner keeps no copy and hands out offsets into it. Progress goes to an
// IImportProgress: a begin with the file length, at most kMaxProgressSteps
// steps and an end, so a 20 MB report costs the user interface a few dozen
// calls. One scanner per thread; it holds nothing between scans.
#include <cstdint>
#include <string_view>
#include <vector>

#include "client/foundation/StringIds.h"
#include "client/shell/import/ImportRecords.h"
#include "client/turndata/report/ReportSections.h"

// Status text and progress bar of the main frame, as a worker reports them.
// Called on the worker's thread; the frame marshals to its own thread and
// must not make the worker wait for long (a busy window may drop steps).
class IImportProgress {
public:
    virtual ~IImportProgress() = default;
    // A text of the string table for the first status pane.
    virtual void StatusText(int stringId) = 0;
    virtual void ProgressBegin(int64_t total) = 0;
    virtual void ProgressStep(int64_t position) = 0;
    virtual void ProgressEnd() = 0;
};

class CReportSectionScanner {
public:
    // Status texts: while a file is scanned, and for a file that is no report.
    static constexpr int kIdsScanning = STRID::ImportScanning;
    static constexpr int kIdsNotAReport = STRID::NotAReport;
    // Progress steps of one scan (the begin and end calls come on top).
    static constexpr int kMaxProgressSteps = 24;

    explicit CReportSectionScanner(IImportProgress* progress = nullptr) : m_Progress(progress) {}

    // Scans the text and fills the job's kind, game, turn and, by kind, race
    // name, order key or race list. Returns the top-level sections in import
    // order (battles with their nested parts); empty when no section was
    // found. A job whose kind stays IK_NONE is not importable.
    std::vector<S_REPORTSECTION> Scan(std::string_view text, S_IMPORTJOB& job);

    // The import rank of a section id (ids the import order does not list rank first).
    static int Order(int sectionId) { return ReportSectionRank(sectionId); }

private:
    std::vector<S_REPORTSECTION> FindSections(std::string_view text);
    void ReadHeader(std::string_view text, const std::vector<S_REPORTSECTION>& sections, S_IMPORTJOB& job);

    IImportProgress* m_Progress;
};
