#pragma once
// The turn report parser: from the 8-bit text of a race's turn report (its
// code page Windows-1251, the broadcast message DOS 866; CR LF or LF) to the
// records of that report's turn database.
//
// The report import worker splits the report (SplitReportSections), holds the
// database's lock for the whole report and stores its sections through one
// view (ImportReportSections: ImportReportSection once per top-level section
// in import order, then once per part of a battle with the battle's result
// link). ImportReport does exactly that for a whole text and first checks
// that the report is one of the database's race.
//
// Rows that do not convert, or that name a race, planet or ship type the
// database does not hold, are skipped with a line in the program log and
// leave no record behind; nothing else is reported. A file that cannot be
// mapped stores nothing; a file that cannot grow throws std::bad_alloc (the
// records stored before stay). Only the import worker's thread calls it.
#include <QString>
#include <functional>
#include <string_view>
#include <vector>

#include "client/turndata/GameDBRecords.h"

class CGameDB;
class CGameDBView;
struct S_REPORTSECTION;

// Parses one section into the database and returns the result link: the
// stored battle record for a battle section (RS_BATTLE), page -1 otherwise.
// lineCount is the counted lines of a table section (0 for other kinds);
// battle is null for a top-level section and the battle's result link for its
// groups tables and protocol. Unknown identifiers do nothing.
S_STORAGELINK ImportReportSection(CGameDB& db, int sectionId, std::string_view text, int lineCount,
                                  const S_STORAGELINK* battle = nullptr);

// The same on a view the caller keeps mapped for writing across sections
// (the whole import runs in one mapping).
S_STORAGELINK ImportReportSection(CGameDB& db, CGameDBView& view, int sectionId, std::string_view text, int lineCount,
                                  const S_STORAGELINK* battle = nullptr);

// Stores the sections of a split report (SplitReportSections of text), in
// their order, through the caller's writable view; the file is grown ahead
// once for the whole text. step(i), when given, is called before section i.
void ImportReportSections(CGameDB& db, CGameDBView& view, std::string_view text,
                          const std::vector<S_REPORTSECTION>& sections, const std::function<void(size_t)>& step = {});

// Imports a whole report into an empty database of its race. False, with the
// reason in *error (and in the program log), when the text holds no report of
// the database's race: its first section is not a report header, or the
// header's race differs from the database's race. Nothing is stored then.
// A report that stops short (fewer planets than its header counts, as a
// report cut off in transit) keeps what was read and returns true, but
// *complete is false and the reason is in *error and in the program log.
bool ImportReport(CGameDB& db, std::string_view text, QString* error = nullptr, bool* complete = nullptr);
