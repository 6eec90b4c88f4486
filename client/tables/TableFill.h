#pragma once
// The fill cycle of the report tables, run on the game document's load and
// update thread in two stages:
//  1. the refill (CTableFillContext::Run): the table's fill routine reads the
//     turn database into rows, then the custom expression columns and the
//     colour rules of the columns are evaluated on them -> S_TABLEDATA;
//  2. the view pass (CTableViewPass::Run): the rows are filtered, sorted and
//     summed into a totals row -> S_TABLEVIEWDATA.
// Each stage builds new records; the view only swaps references on the UI
// thread (the document posts them back to the view's subscription). Every step polls
// the document's cancel event before each row, so a turn change stops a fill
// within one row.
#include <QString>
#include <functional>
#include <set>
#include <unordered_map>
#include <vector>

#include "client/document/DocumentServices.h"
#include "client/foundation/FontsAndColors.h"
#include "client/foundation/ObjectLock.h"
#include "client/script/DescriptionsAccess.h"
#include "client/script/TableHeader.h"
#include "client/script/TableRasterizatorsContext.h"
#include "client/tables/TableData.h"

class CGameDB;
class CTableCatalog;
class CTurnRows;

namespace TABLE_RASTERIZATOR {

// What every fill routine of one job is given (made by the document).
using S_TABLEFILLPARAMS = S_REFRESHCONTEXT;

// Aggregate kinds of a column's totals cell (S_TABLECELLHEADER::m_displayOption).
enum EAggregate : int32_t { AG_NONE = 0, AG_SUM = 1, AG_MIN = 2, AG_MAX = 3, AG_AVERAGE = 4, AG_COUNT = 5 };

class CTableFillContext;
using FillRoutine =
    std::function<void(CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess* descriptions)>;

// One table view's refill. Made by the view on the UI thread, run on the
// worker, its output taken by the view on the UI thread once Run returned.
// The catalog it reads the table's columns from outlives it.
class CTableFillContext : public CTableTask {
public:
    CTableFillContext(CTableCatalog& catalog, int32_t tableId, FillRoutine fill, SubscriptionId view,
                      AUTO::CSmartPtr<IBaseViewMode> mode);

    int32_t TableId() const { return m_tableId; }
    CTableCatalog& Catalog() const { return m_catalog; }
    // A copy of the table's column set.
    CTableHeader Header() const;
    const AUTO::CSmartPtr<IBaseViewMode>& Mode() const { return m_mode; }
    const TableDataPtr& Output() const { return m_output; }

    // The view's key and the links of its marked rows, to mark again after the refill.
    void SetRememberedMarks(const S_GAMEKEY& key, std::set<S_STORAGELINK> marks);
    // The rows the view holds now. A row the refill makes again just as one
    // of them is (same record, cells, colours and mark) is that row again
    // instead of a second copy: a refill of a large table that changed little
    // then holds the table once, not twice, until the view takes the new
    // rows. Only for a table whose rows are complete when added (no custom
    // columns or colour rules evaluated after the fill). Held during Run only.
    void SetPreviousRows(TableDataPtr previous);
    // A new empty output keeping the key and link of the one it replaces.
    void ResetOutput();
    // The output's key becomes the params' key (link none); marks remembered
    // for another turn database are dropped.
    void SetGameKey(const S_TABLEFILLPARAMS& params);
    // Marks the row when its record was marked before, and appends it. The
    // row is complete: its cells up to the last one the totals row sums are
    // summed now (see CCompactColumns::SetSums).
    // A row handed over (moved) costs no new reference.
    void AddItem(TableRow row);

    // The refill: ResetOutput, the fill routine, custom columns, colour rules.
    void Run(const S_REFRESHCONTEXT& params, IDescriptionsAccess* descriptions) override;

private:
    // The previous row the new one equals, else the new one.
    TableRow Unchanged(TableRow row);
    // Whether a column's cells are written after the fill (custom values, colour rules).
    bool CellsWrittenAfterFill() const;
    friend void EvaluateCustomColumns(CTableFillContext& context, const S_TABLEFILLPARAMS& params,
                                      IDescriptionsAccess* descriptions);

    CTableCatalog& m_catalog;
    int32_t m_tableId;
    FillRoutine m_fill;
    AUTO::CSmartPtr<IBaseViewMode> m_mode;
    TableDataPtr m_output;
    std::vector<double> m_sums;     // of the summed cell positions over the rows added
    std::vector<uint8_t> m_summed;  // 1 for each position summed (by AddItem or the custom columns)
    size_t m_summedRows = 0;
    S_GAMEKEY m_rememberedKey;
    std::set<S_STORAGELINK> m_remembered;
    // The rows of the view's refill before this one (see SetPreviousRows).
    TableDataPtr m_previous;
    bool m_reusing = false;
    size_t m_previousNext = 0;                              // where the next row is looked for first
    std::vector<uint8_t> m_previousUsed;                    // 1 for each previous row taken again
    std::unordered_map<uint64_t, size_t> m_previousByLink;  // made once a row is not where expected
    TableRows m_madeAgain;                                  // new rows left for the previous ones, to fill again
};

// One table's view pass. The view makes it on the UI thread from the records
// it holds; the settings are copied at once, so the view may change its own
// record while the pass runs. The catalog it reads the totals' columns from outlives it.
class CTableViewPass : public CReloadJob {
public:
    CTableViewPass(CTableCatalog& catalog, SubscriptionId view, int32_t tableId, TableDataPtr tableData,
                   const S_TABLEVIEWDATA& viewData);

    SubscriptionId View() const { return m_view; }
    int32_t TableId() const { return m_tableId; }
    const TableDataPtr& TableData() const { return m_tableData; }
    // The new view data (complete once Run returned).
    const TableViewDataPtr& ViewData() const { return m_viewData; }
    bool Cancelled() const { return m_cancelled; }

    void Run(const AUTO::CSmartPtr<CGameDBRegistry>& gameData, CEvent* abort,
             IDescriptionsAccess* descriptions) override;
    // After a refill of the same view in one pass the pass works on the refill's rows.
    void FollowTask(const CTableTask& task) override;

private:
    CTableCatalog& m_catalog;
    SubscriptionId m_view;
    int32_t m_tableId;
    TableDataPtr m_tableData;
    TableViewDataPtr m_viewData;
    bool m_cancelled = false;
};

// The steps, each usable alone (tests, the view's marked summary).
void EvaluateCustomColumns(CTableFillContext& context, const S_TABLEFILLPARAMS& params,
                           IDescriptionsAccess* descriptions);
void EvaluateCellColors(IDescriptionsAccess* descriptions, CTableFillContext& context, const S_TABLEFILLPARAMS& params);
// A view pass filters the rows into view.visibleRows (keeping their order; false
// when cancelled), sums its totals over them, then sorts them: the sums do not
// depend on the order, and walking the rows in the order they were made is faster.
bool FilterRows(IDescriptionsAccess* descriptions, int32_t tableId, const S_TABLEDATA& data, S_TABLEVIEWDATA& view,
                CEvent* abort);
void SortRows(S_TABLEVIEWDATA& view);
// The summary of the rows by the aggregate kinds of the table's columns.
// sums, when given, are the sums of each cell position over exactly these
// rows in this order (CCompactColumns::Sums): the sums and averages take them
// instead of walking the rows.
void ComputeTotalsRow(const CTableHeader& header, const TableRow* first, const TableRow* last, CTableItem& summary,
                      const std::vector<double>* sums = nullptr);
// The same summary of rows handed in runs, one after the other: the totals of
// all the runs are those ComputeTotalsRow gives for the rows at once (summed in
// the same order). For a summary of tens of thousands of rows made in steps.
// The rows must stay as they are until Finish (the extremes point into them).
class CTotalsBuilder {
public:
    explicit CTotalsBuilder(const CTableHeader& header, const std::vector<double>* sums = nullptr);
    void Add(const TableRow* first, const TableRow* last);
    // The summary of the rows added so far.
    void Finish(CTableItem& summary) const;

private:
    struct S_AGGREGATE {
        int32_t index;
        int32_t kind;
        double sum = 0;
        const S_TABLECELL* best = nullptr;
    };
    std::vector<S_AGGREGATE> m_columns;
    // The positions in m_columns of the sums walked and of the extremes.
    std::vector<size_t> m_summed, m_extremes;
    size_t m_count = 0;
};
// The first cell of the range equal to the cell (texts when either is a text, else float values).
const S_TABLECELL* FindEqualCell(const S_TABLECELL* first, const S_TABLECELL* last, const S_TABLECELL& cell);

// Sort order of two rows on one column, a strict weak order: pinned rows
// first; numbers (integer and float alike) before dates before texts (case
// folded); a row lacking the column before all others; mode 1 reverses the
// values (larger first), never the pinned rows.
class CRowOrder {
public:
    CRowOrder(int32_t firstColumn, uint8_t firstMode, int32_t secondColumn, uint8_t secondMode);
    // Sorts the rows in place; rows equal on both keys keep their order.
    void Sort(TableRows& rows) const;

private:
    int32_t m_first, m_second;
    uint8_t m_firstMode, m_secondMode;
};

// Rows no one else holds, kept to be filled again. A refill writes tens of
// megabytes of rows and cells, and the previous refill's rows are destroyed
// apart from it, each of their cells read once more from memory only to find
// it holds nothing to free: a row kept instead is cleared by the refill that
// takes it, just before it fills the same memory. A record that goes hands
// its rows here; the rows another record or a view still holds go their way.
// At most about 64 MiB of rows are kept; any thread.
void KeepRowsForRefill(TableRows& rows);
// A row as new (CreateNew): a kept row cleared, else a new one.
class CRowSource {
public:
    CRowSource() = default;
    // Rows with room for the cells of every column of the header at once.
    explicit CRowSource(const CTableHeader& header);
    // Rows with room for this many cells at once (a filler that knows how
    // many cells its rows hold at most).
    explicit CRowSource(size_t cells) : m_cells(cells) {}
    ~CRowSource();  // the rows taken and not used go back
    CRowSource(const CRowSource&) = delete;
    CRowSource& operator=(const CRowSource&) = delete;
    // A row as new with no cells (Next(0)).
    TableRow Next();
    // A row as new already holding this many new cells (S_TABLECELL()). The
    // cells of a kept row are cleared where they lie, in one pass, their
    // texts keeping their memory for the texts a filler writes there next.
    TableRow Next(size_t cells);
    // A row taken and left out of the table: the next call of Next gives it again, as new.
    void PutBack(TableRow row);

private:
    // A kept row as it was left (null when none is kept).
    TableRow Take();
    TableRows m_taken;  // last first
    size_t m_cells = 0;
};
// The memory kept rows take (their cells, their texts aside), and how many there are.
size_t KeptRowBytes();
size_t KeptRowCount();
// Drops the kept rows and gives the row memory no row uses back to the
// system; for when the tables that large are gone (their game closed).
void ReleaseKeptTableMemory();

// The fill routine's usual frame: the header copied, the key set, the turn
// database of the key found and locked, and one read mapping for all rows.
// next(rows, header, row) fills the next row and answers false at the end;
// the cancel event is polled before each row.
using RowReader = std::function<bool(CGameDB& db, CTurnRows& rows, const CTableHeader& header, CTableItem& row)>;
using RowStart = std::function<void(CGameDB& db)>;
void FillFromDatabase(CTableFillContext& context, const S_TABLEFILLPARAMS& params, const RowStart& start,
                      const RowReader& next);

}  // namespace TABLE_RASTERIZATOR
