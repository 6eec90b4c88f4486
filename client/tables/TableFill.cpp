#include "client/tables/TableFill.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "client/script/DescriptionsAccess.h"
#include "client/script/DirectProgram.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableSettings.h"
#include "client/tables/TableCells.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnRows.h"
#include "platform/Event.h"

S_TABLEDATA::~S_TABLEDATA() { TABLE_RASTERIZATOR::KeepRowsForRefill(rows); }

S_TABLEVIEWDATA::~S_TABLEVIEWDATA() { TABLE_RASTERIZATOR::KeepRowsForRefill(visibleRows); }

S_TABLEVIEWDATA S_TABLEVIEWDATA::CopySettings() const {
    S_TABLEVIEWDATA copy;
    copy.namedFilterName = namedFilterName;
    copy.namedFilter = namedFilter;
    copy.manualFilter = manualFilter;
    copy.firstSortColumn = firstSortColumn;
    copy.secondSortColumn = secondSortColumn;
    copy.firstSortMode = firstSortMode;
    copy.secondSortMode = secondSortMode;
    copy.firstManualList = firstManualList;
    copy.secondManualList = secondManualList;
    copy.pendingSelection = pendingSelection;
    return copy;
}

namespace TABLE_RASTERIZATOR {

namespace {

bool Cancelled(CEvent* abort) { return abort && abort->IsSet(); }

VARIABLE_SCOPE EvaluationScope(IDescriptionsAccess* descriptions) {
    VARIABLE_SCOPE scope;
    if (descriptions) descriptions->FillScriptContext(scope);
    return scope;
}

bool CellsEqual(const S_TABLECELL& a, const S_TABLECELL& b) {
    if (a.m_kind == S_TABLECELL::CK_TEXT || b.m_kind == S_TABLECELL::CK_TEXT) return CellText(a) == CellText(b);
    return a.Number() == b.Number();
}

// The rows of a large table lie scattered over the heap, each with its
// shared count beside it: a walk over them waits on memory at every row unless
// the rows ahead are fetched while this one is worked on. Three steps, each
// needing the one before in the cache: the count (a copy or a release touches
// it), the row, the row's first cells.
//
// Both are forced inline: out of line, the compiler takes a function that
// only prefetches for one without effect and drops its calls.
//
// The count's address is the shared pointer's second word, the object's the
// first. Only ever fetched ahead, never read: were the layout other, the
// fetch would be wasted, not wrong.
[[gnu::always_inline]] inline const void* HolderOf(const TableRow& row) {
    static_assert(sizeof(TableRow) == 2 * sizeof(void*));
    const void* words[2];
    std::memcpy(words, static_cast<const void*>(&row), sizeof words);
    return words[1];
}

[[gnu::always_inline]] inline void FetchAhead(const TableRow* rows, size_t i, size_t count) {
    if (i + 24 < count) __builtin_prefetch(HolderOf(rows[i + 24]));
    if (i + 12 < count)
        if (const CTableItem* r = rows[i + 12].Get()) __builtin_prefetch(r);
    if (i + 4 < count)
        if (const CTableItem* r = rows[i + 4].Get()) __builtin_prefetch(r->m_cells.data());
}

}  // namespace

// ---- kept rows ---------------------------------------------------------------------------------

namespace {

constexpr size_t kKeptRowBytes = size_t(64) << 20;
constexpr size_t kTakenAtOnce = 256;

size_t RowBytes(const CTableItem& row) { return sizeof(CTableItem) + row.m_cells.capacity() * sizeof(S_TABLECELL); }

// Never destroyed: records may be dropped by static objects at exit.
class CKeptRows {
public:
    void Keep(TableRows& rows) {
        const size_t count = rows.size();
        if (count == 0) return;
        size_t room;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            room = kKeptRowBytes - std::min(m_bytes, kKeptRowBytes);
        }
        // Only the holders are read of a row another record holds, and a
        // kept row's cells are not read at all: the holders and rows ahead are
        // fetched meanwhile.
        TableRows kept;
        size_t bytes = 0;
        TableRow* list = rows.data();
        for (size_t i = 0; i < count; ++i) {
            if (i + 16 < count) __builtin_prefetch(HolderOf(list[i + 16]));
            if (i + 8 < count && list[i + 8].UseCount() == 1) __builtin_prefetch(list[i + 8].Get());
            if (list[i].UseCount() == 1) {
                const size_t b = RowBytes(*list[i]);
                if (bytes + b <= room) {
                    bytes += b;
                    kept.push_back(std::move(list[i]));
                    continue;
                }
            }
            list[i].Release();
        }
        rows.clear();
        if (kept.empty()) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bytes + bytes > kKeptRowBytes) return;  // others kept rows meanwhile: these go
        // Last first: a refill takes the rows in their order, through memory.
        m_rows.insert(m_rows.end(), std::make_move_iterator(kept.rbegin()), std::make_move_iterator(kept.rend()));
        m_bytes += bytes;
    }

    // Up to n rows, the next one last.
    void Take(TableRows& out, size_t n) {
        std::lock_guard<std::mutex> lock(m_mutex);
        n = std::min(n, m_rows.size());
        const auto first = m_rows.end() - ptrdiff_t(n);
        for (auto it = first; it != m_rows.end(); ++it) {
            m_bytes -= std::min(m_bytes, RowBytes(**it));
            out.push_back(std::move(*it));
        }
        m_rows.erase(first, m_rows.end());
    }

    size_t Bytes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bytes;
    }
    // The rows go outside the lock: their cells' texts are freed on the way.
    void Drop() {
        TableRows dropped;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            dropped.swap(m_rows);
            m_bytes = 0;
        }
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_rows.size();
    }

private:
    std::mutex m_mutex;
    TableRows m_rows;
    size_t m_bytes = 0;
};

CKeptRows& KeptRows() {
    static CKeptRows* kept = new CKeptRows;
    return *kept;
}

}  // namespace

void KeepRowsForRefill(TableRows& rows) { KeptRows().Keep(rows); }

size_t KeptRowBytes() { return KeptRows().Bytes(); }

size_t KeptRowCount() { return KeptRows().Count(); }

void ReleaseKeptTableMemory() {
    KeptRows().Drop();
    CTableRowArena::ReleaseKept();
}

CRowSource::CRowSource(const CTableHeader& header) : m_cells(header.CellCount() + 8) {}

void CRowSource::PutBack(TableRow row) {
    if (row) m_taken.push_back(std::move(row));
}

CRowSource::~CRowSource() {
    std::reverse(m_taken.begin(), m_taken.end());
    KeptRows().Keep(m_taken);
}

TableRow CRowSource::Take() {
    if (m_taken.empty()) KeptRows().Take(m_taken, kTakenAtOnce);
    TableRow row;
    if (m_taken.empty()) return row;
    row = std::move(m_taken.back());
    m_taken.pop_back();
    // The rows to come lie where the previous refill left them, long out of
    // the cache: the cells of the next one (cleared and filled in about a
    // microsecond from now), the one after it and the holder of the third
    // are fetched meanwhile.
    const size_t left = m_taken.size();
    if (left >= 3) __builtin_prefetch(HolderOf(m_taken[left - 3]));
    if (left >= 2) __builtin_prefetch(m_taken[left - 2].Get());
    if (left >= 1) {
        const CTableItem& next = *m_taken[left - 1];
        const char* cells = reinterpret_cast<const char*>(next.m_cells.data());
        const size_t bytes = next.m_cells.size() * sizeof(S_TABLECELL);
        for (size_t b = 0; b < bytes; b += 64) __builtin_prefetch(cells + b, 1, 2);
    }
    return row;
}

TableRow CRowSource::Next() { return Next(0); }

TableRow CRowSource::Next(size_t cells) {
    TableRow row = Take();
    if (!row) {
        row.CreateNew();
        row->m_cells.reserve(std::max(m_cells, cells));
        row->m_cells.resize(cells);
        return row;
    }
    CTableItem& r = *row;
    static_cast<S_STORAGELINK&>(r) = S_STORAGELINK();
    static_cast<S_COORDINATE&>(r) = S_COORDINATE();
    static_cast<S_TABLEELEMCOLOR&>(r) = S_TABLEELEMCOLOR();
    r.m_selected = 0;
    r.m_important = 0;
    r.m_appendix.clear();
    // Each kept cell becomes a new one in place, its text's memory kept.
    const size_t kept = std::min(cells, r.m_cells.size());
    S_TABLECELL* c = r.m_cells.data();
    for (size_t i = 0; i < kept; ++i) c[i].Reset();
    r.m_cells.reserve(std::max(m_cells, cells));
    r.m_cells.resize(cells);
    return row;
}

// ---- fill context --------------------------------------------------------------------------

CTableFillContext::CTableFillContext(CTableCatalog& catalog, int32_t tableId, FillRoutine fill, SubscriptionId view,
                                     AUTO::CSmartPtr<IBaseViewMode> mode)
    : CTableTask(view), m_catalog(catalog), m_tableId(tableId), m_fill(std::move(fill)), m_mode(std::move(mode)) {}

CTableHeader CTableFillContext::Header() const { return m_catalog.Header(m_tableId); }

void CTableFillContext::SetRememberedMarks(const S_GAMEKEY& key, std::set<S_STORAGELINK> marks) {
    m_rememberedKey = key;
    m_remembered = std::move(marks);
}

void CTableFillContext::ResetOutput() {
    std::fill(m_sums.begin(), m_sums.end(), 0.0);
    m_summedRows = 0;
    TableDataPtr fresh;
    fresh.CreateNew();
    if (m_output) {
        fresh->key = m_output->key;
        fresh->link = m_output->link;
    }
    m_output = fresh;
}

void CTableFillContext::SetGameKey(const S_TABLEFILLPARAMS& params) {
    if (!m_output) ResetOutput();
    m_output->key = params.key;
    m_output->link = S_STORAGELINK();
    if (params.key != m_rememberedKey) m_remembered.clear();
}

void CTableFillContext::SetPreviousRows(TableDataPtr previous) { m_previous = std::move(previous); }

bool CTableFillContext::CellsWrittenAfterFill() const {
    for (const S_TABLECELLHEADER& c : Header().m_columns)
        if (c.m_cellIndex >= 0 && (c.m_customNumber >= 0 || c.m_fgMode == 0 || c.m_bgMode == 0)) return true;
    return false;
}

namespace {

uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

uint64_t LinkKey(const S_STORAGELINK& link) { return uint64_t(uint32_t(link.page)) << 16 | link.slot; }

// Whether two cells show the same: value, colours and text. A number's text
// is formatted from its value by the first reader that needs it, so a cell
// whose text was never formatted shows what formatting its value gives.
bool SameCell(const S_TABLECELL& a, const S_TABLECELL& b) {
    // The date and the numbers share their bytes: comparing the date compares them all, bit for bit.
    if (a.m_kind != b.m_kind || a.m_time != b.m_time || a.m_textColor != b.m_textColor ||
        a.m_background != b.m_background || a.m_defaultTextColor != b.m_defaultTextColor ||
        a.m_defaultBackground != b.m_defaultBackground)
        return false;
    if (a.m_textValid && b.m_textValid) return a.m_text == b.m_text;
    if (!a.m_textValid && !b.m_textValid) return true;
    S_TABLECELL formatted = a.m_textValid ? b : a;
    formatted.UpdateText();
    return formatted.m_text == (a.m_textValid ? a : b).m_text;
}

// Whether two rows show the same. The mark counts too: a row taken again
// keeps the mark the view gave it, and only the view's thread marks the rows
// it shows (a view that keeps no marks loses them in a refill, which a row
// marked so is then not taken again).
bool SameRow(const CTableItem& a, const CTableItem& b) {
    if (static_cast<const S_STORAGELINK&>(a) != static_cast<const S_STORAGELINK&>(b) || Bits(a.x) != Bits(b.x) ||
        Bits(a.y) != Bits(b.y) || std::memcmp(a.values, b.values, sizeof a.values) != 0 || a.flag != b.flag ||
        a.m_selected != b.m_selected || a.m_important != b.m_important || a.m_cells.size() != b.m_cells.size() ||
        a.m_appendix != b.m_appendix)
        return false;
    for (size_t i = 0; i < a.m_cells.size(); ++i)
        if (!SameCell(a.m_cells[i], b.m_cells[i])) return false;
    return true;
}

}  // namespace

TableRow CTableFillContext::Unchanged(TableRow row) {
    const S_TABLEDATA& previous = *m_previous;
    if (previous.key != m_output->key || previous.link != m_output->link) return row;
    const TableRows& old = previous.rows;
    const S_STORAGELINK& link = *row;
    // A refill of an unchanged table makes its rows in the same order: the
    // next previous row is looked at first, the others by their record.
    size_t i = m_previousNext;
    if (i >= old.size() || !old[i] || static_cast<const S_STORAGELINK&>(*old[i]) != link) {
        if (m_previousByLink.empty())
            for (size_t k = old.size(); k-- > 0;)
                if (old[k]) m_previousByLink[LinkKey(*old[k])] = k;
        const auto found = m_previousByLink.find(LinkKey(link));
        if (found == m_previousByLink.end()) return row;
        i = found->second;
    }
    if (m_previousUsed[i] || !SameRow(*old[i], *row)) return row;
    m_previousUsed[i] = 1;
    m_previousNext = i + 1;
    // The previous rows lie long out of the cache: while the filler makes the
    // next row, the cells of the previous one it will be compared with come
    // in, and the row after that (whose cells are found through it).
    if (i + 2 < old.size())
        if (const CTableItem* after = old[i + 2].Get()) __builtin_prefetch(after);
    if (i + 1 < old.size())
        if (const CTableItem* next = old[i + 1].Get()) {
            const char* cells = reinterpret_cast<const char*>(next->m_cells.data());
            const size_t bytes = next->m_cells.size() * sizeof(S_TABLECELL);
            for (size_t b = 0; b < bytes; b += 64) __builtin_prefetch(cells + b);
        }
    // The new row goes to be filled again by the rows still to come.
    m_madeAgain.push_back(std::move(row));
    if (m_madeAgain.size() >= 64) KeepRowsForRefill(m_madeAgain);
    return old[i];
}

void CTableFillContext::AddItem(TableRow row) {
    if (!row) return;
    if (!m_remembered.empty() && m_remembered.count(static_cast<const S_STORAGELINK&>(*row))) row->m_selected = 1;
    if (m_reusing) row = Unchanged(std::move(row));
    // Summed in the order the totals row sums them, while the row just
    // filled is still in the cache: a walk over the rows later reads every
    // cell from memory again.
    // The positions up to the last one the totals row sums (as many as m_sums holds).
    const S_TABLECELL* cells = row->m_cells.data();
    const size_t count = std::min(row->m_cells.size(), m_sums.size());
    // Run for every cell of every row: unrolled, the loop's own steps do not
    // outnumber the additions.
    double* sums = m_sums.data();
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        sums[i] += cells[i].Number();
        sums[i + 1] += cells[i + 1].Number();
        sums[i + 2] += cells[i + 2].Number();
        sums[i + 3] += cells[i + 3].Number();
    }
    for (; i < count; ++i) sums[i] += cells[i].Number();
    ++m_summedRows;
    m_output->rows.push_back(std::move(row));
}

void CTableFillContext::Run(const S_REFRESHCONTEXT& params, IDescriptionsAccess* descriptions) {
    // The rows of this refill are made and dropped together: they are cut from
    // blocks of their own (see CTableRowArena).
    CTableRowArena arena;
    ResetOutput();
    m_reusing = m_previous && !m_previous->rows.empty() && !CellsWrittenAfterFill();
    if (m_reusing) m_previousUsed.assign(m_previous->rows.size(), 0);
    // The positions summed: up to the last one the totals row sums (of the
    // columns summed or averaged); none past it.
    size_t summed = 0;
    for (const S_TABLECELLHEADER& column : Header().m_columns)
        if (column.m_cellIndex >= 0 && (column.m_displayOption == AG_SUM || column.m_displayOption == AG_AVERAGE))
            summed = std::max(summed, size_t(column.m_cellIndex) + 1);
    m_summed.assign(summed, 1);
    m_sums.assign(summed, 0.0);
    if (m_fill) m_fill(*this, params, descriptions);
    EvaluateCustomColumns(*this, params, descriptions);
    EvaluateCellColors(descriptions, *this, params);
    // Sums only when every row came through AddItem; a cancelled refill may
    // have stopped between a row's custom cells and their sums.
    if (!Cancelled(params.abort) && m_summedRows == m_output->rows.size())
        m_output->compact.columns->SetSums(m_output->rows, std::move(m_sums), std::move(m_summed));
    m_sums.clear();
    m_summed.clear();
    m_summedRows = 0;
    // The previous rows are the view's again alone.
    m_reusing = false;
    m_previous.Release();
    m_previousNext = 0;
    m_previousUsed = {};
    m_previousByLink = {};
    KeepRowsForRefill(m_madeAgain);
}

// ---- view pass -----------------------------------------------------------------------------

CTableViewPass::CTableViewPass(CTableCatalog& catalog, SubscriptionId view, int32_t tableId, TableDataPtr tableData,
                               const S_TABLEVIEWDATA& viewData)
    : m_catalog(catalog), m_view(view), m_tableId(tableId), m_tableData(std::move(tableData)) {
    m_viewData.CreateNew();
    *m_viewData = viewData.CopySettings();
}

void CTableViewPass::FollowTask(const CTableTask& task) {
    if (const auto* refill = dynamic_cast<const CTableFillContext*>(&task))
        if (refill->Output()) m_tableData = refill->Output();
}

void CTableViewPass::Run(const AUTO::CSmartPtr<CGameDBRegistry>&, CEvent* abort, IDescriptionsAccess* descriptions) {
    S_TABLEDATA empty;
    const S_TABLEDATA& data = m_tableData ? *m_tableData : empty;
    m_viewData->key = data.key;
    m_viewData->link = data.link;
    m_cancelled = !FilterRows(descriptions, m_tableId, data, *m_viewData, abort);
    // The totals are summed before sorting, while the rows are still in the order they were made
    // (and lie in memory): the sums do not depend on the order. When the filters kept every row
    // (they keep the order), the refill's own sums are the sums of the view.
    // Taken only when the refill summed every position the header sums now.
    const auto& rows = m_viewData->visibleRows;
    const CTableHeader header = m_catalog.Header(m_tableId);
    std::shared_ptr<const CCompactColumns::S_SUMS> sums;
    if (rows.size() == data.rows.size()) sums = data.compact.columns->Sums(data.rows);
    if (sums)
        for (const S_TABLECELLHEADER& column : header.m_columns)
            if (column.m_cellIndex >= 0 && (column.m_displayOption == AG_SUM || column.m_displayOption == AG_AVERAGE) &&
                !sums->Has(column.m_cellIndex)) {
                sums.reset();
                break;
            }
    ComputeTotalsRow(header, rows.data(), rows.data() + rows.size(), m_viewData->totalsRow,
                     sums ? &sums->values : nullptr);
    SortRows(*m_viewData);
}

// ---- custom columns and colour rules ----------------------------------------------------------

void EvaluateCustomColumns(CTableFillContext& context, const S_TABLEFILLPARAMS& params,
                           IDescriptionsAccess* descriptions) {
    const int32_t tableId = context.TableId();
    const CTableHeader header = context.Header();
    // Without the application's table settings there are no custom columns to evaluate.
    const std::vector<S_NAMEDEXPRESSION> custom =
        params.tables ? params.tables->CustomColumns(tableId) : std::vector<S_NAMEDEXPRESSION>();
    struct S_COLUMN {
        int32_t cell;
        S_COMPILEDEXPRESSION expression;
    };
    std::vector<S_COLUMN> columns;
    for (const auto& c : header.m_columns)
        if (c.m_customNumber >= 0 && size_t(c.m_customNumber) < custom.size() && c.m_cellIndex >= 0)
            columns.push_back({c.m_cellIndex, {}});
    if (columns.empty()) return;
    size_t n = 0;
    for (const auto& c : header.m_columns)
        if (c.m_customNumber >= 0 && size_t(c.m_customNumber) < custom.size() && c.m_cellIndex >= 0)
            columns[n++].expression.SetExpression(&context.Catalog(), custom[size_t(c.m_customNumber)].expression,
                                                  tableId, false);
    VARIABLE_SCOPE scope = EvaluationScope(descriptions);
    VALUE_STACK stack;
    // The custom cells' sums are made again from their new values, in the rows' order.
    std::vector<double>& sums = context.m_sums;
    std::vector<uint8_t>& summed = context.m_summed;
    for (const auto& column : columns) {
        if (sums.size() <= size_t(column.cell)) sums.resize(size_t(column.cell) + 1);
        if (summed.size() <= size_t(column.cell)) summed.resize(size_t(column.cell) + 1);
        sums[size_t(column.cell)] = 0;
        summed[size_t(column.cell)] = 1;
    }
    for (const TableRow& row : context.Output()->rows) {
        if (Cancelled(params.abort)) return;
        for (auto& column : columns) {
            const std::u16string text =
                column.expression.EvaluateToString(stack, row.Get(), tableId, params.abort, &scope);
            stack.clear();
            S_TABLECELL& cell = row->GetCell(column.cell);
            cell.SetText(text);
            cell.DetectNumber();
        }
        for (const auto& column : columns) sums[size_t(column.cell)] += row->m_cells[size_t(column.cell)].m_float;
    }
}

void EvaluateCellColors(IDescriptionsAccess* descriptions, CTableFillContext& context,
                        const S_TABLEFILLPARAMS& params) {
    const int32_t tableId = context.TableId();
    CTableHeader header = context.Header();
    std::vector<S_TABLECELLHEADER*> selected;
    for (auto& c : header.m_columns)
        if ((c.m_fgMode == 0 || c.m_bgMode == 0) && c.m_cellIndex >= 0) selected.push_back(&c);
    if (selected.empty()) return;
    VARIABLE_SCOPE scope = EvaluationScope(descriptions);
    VALUE_STACK stack;
    // The rule is run without any lock held (a slow or colour-naming script
    // must not stall other documents); only the name look-up takes the
    // colour-name table's lock.
    auto apply = [&](S_COMPILEDEXPRESSION& rule, CTableItem& row, uint32_t& color) {
        if (!rule.IsCompiled() || rule.m_text.empty()) return;
        if (rule.m_program.empty() && !rule.Compile(&context.Catalog(), tableId, false)) return;
        const std::u16string text = rule.EvaluateToString(stack, &row, tableId, params.abort, &scope);
        stack.clear();
        const QString q = QString::fromUtf16(text.data(), qsizetype(text.size()));
        const S_COLORTEXT parsed = ParseColorText(q);
        COLORREF found;
        if (!parsed.invalid && !parsed.empty)
            color = parsed.color;
        else if (params.tables && params.tables->FindColorName(q, found))
            color = found;
    };
    for (const TableRow& row : context.Output()->rows) {
        if (Cancelled(params.abort)) return;
        for (S_TABLECELLHEADER* c : selected) {
            S_TABLECELL& cell = row->GetCell(c->m_cellIndex);
            cell.m_defaultTextColor = c->m_fgMode != 0;
            cell.m_textColor = c->m_fgColor;
            cell.m_defaultBackground = c->m_bgMode != 0;
            cell.m_background = c->m_bgColor;
            if (cell.m_defaultBackground == 0) apply(c->m_bgRule, *row, cell.m_background);
            if (cell.m_defaultTextColor == 0) apply(c->m_fgRule, *row, cell.m_textColor);
        }
    }
}

// ---- filtering and sorting -------------------------------------------------------------------

const S_TABLECELL* FindEqualCell(const S_TABLECELL* first, const S_TABLECELL* last, const S_TABLECELL& cell) {
    for (; first != last; ++first)
        if (CellsEqual(*first, cell)) return first;
    return last;
}

namespace {

bool MatchesList(const CTableItem& row, const std::vector<S_MANUALFILTER>& list, bool missingRejects) {
    const int32_t count = int32_t(row.m_cells.size());
    for (const auto& entry : list) {
        if (entry.cellIndex < 0 || entry.cellIndex >= count) {
            if (missingRejects) return false;
            continue;
        }
        const S_TABLECELL& cell = row.m_cells[size_t(entry.cellIndex)];
        const S_TABLECELL* end = entry.values.data() + entry.values.size();
        if (FindEqualCell(entry.values.data(), end, cell) == end) return false;
    }
    return true;
}

bool Active(const S_COMPILEDEXPRESSION& e) { return e.m_compiled == 1 && !e.m_text.empty(); }

// A filter in the direct form reads nothing but the row's cells: not the
// scope, so the row need not be put into it first, and a block of rows goes
// through it in one call that reads the rows ahead.
bool Direct(const S_COMPILEDEXPRESSION& e) {
    return e.m_direct && e.m_directSource == e.m_program.data() && e.m_directCount == e.m_program.size();
}

bool MatchesLists(const CTableItem& row, const S_TABLEVIEWDATA& view) {
    return MatchesList(row, view.firstManualList, false) && MatchesList(row, view.secondManualList, true);
}

// FilterRows for filters in the direct form: the manual filter over a block
// of rows, the named one over the rows that passed it (as a row at a time,
// the named filter never sees a row the manual one turned away).
bool FilterRowsInBlocks(int32_t tableId, const S_TABLEDATA& data, S_TABLEVIEWDATA& view, VARIABLE_SCOPE& scope,
                        CEvent* abort) {
    const bool manual = Active(view.manualFilter), named = Active(view.namedFilter);
    const bool lists = !view.firstManualList.empty() || !view.secondManualList.empty();
    constexpr size_t kBlock = 1024;
    VALUE_STACK stack;
    std::vector<uint8_t> pass;
    TableRows passed;
    const size_t count = data.rows.size();
    for (size_t base = 0; base < count; base += kBlock) {
        if (Cancelled(abort)) return false;
        const size_t n = std::min(kBlock, count - base);
        const TableRow* rows = data.rows.data() + base;
        size_t kept = n;
        if (manual) kept = view.manualFilter.FilterRows(stack, rows, n, tableId, abort, &scope, pass);
        // An empty row never passes a filter: the rows turned away are not read again.
        if (!named) {
            for (size_t i = 0; i < n && kept; ++i) {
                if (!pass[i]) continue;
                --kept;
                if (!lists || MatchesLists(*rows[i], view)) view.visibleRows.push_back(rows[i]);
            }
            continue;
        }
        passed.clear();
        for (size_t i = 0; i < n; ++i)
            if (manual ? pass[i] : bool(rows[i])) passed.push_back(rows[i]);
        view.namedFilter.FilterRows(stack, passed.data(), passed.size(), tableId, abort, &scope, pass);
        for (size_t i = 0; i < passed.size(); ++i)
            if (pass[i] && (!lists || MatchesLists(*passed[i], view))) view.visibleRows.push_back(passed[i]);
    }
    return true;
}

// FilterRows for filters whose direct form is flat: the rows' compact
// columns of the cells the filters read (made by the first pass that asks)
// go through each filter in one call; the manual filter first, the named one
// over the rows it kept.
bool FilterRowsOnColumns(int32_t tableId, const S_TABLEDATA& data, S_TABLEVIEWDATA& view, VARIABLE_SCOPE& scope,
                         CEvent* abort) {
    CCompactColumns& compact = *data.compact.columns;
    const size_t count = data.rows.size();
    // The columns of both filters first, made in one walk when need be.
    std::vector<int32_t> read;
    for (const S_COMPILEDEXPRESSION* filter : {&view.manualFilter, &view.namedFilter})
        if (Active(*filter)) {
            const std::vector<int32_t>& c = FlatDirectForm(*filter)->Columns();
            read.insert(read.end(), c.begin(), c.end());
        }
    const auto held = compact.Columns(data.rows, read);
    const auto presence = compact.Presence(data.rows);
    std::vector<uint8_t> pass(presence->present.Data(), presence->present.Data() + presence->present.Size());
    VALUE_STACK stack;
    for (const S_COMPILEDEXPRESSION* filter : {&view.manualFilter, &view.namedFilter}) {
        if (!Active(*filter)) continue;
        if (Cancelled(abort)) return false;
        const CDirectProgram* direct = FlatDirectForm(*filter);
        const auto own = compact.Columns(data.rows, direct->Columns());  // held while they are read
        std::vector<CDirectProgram::CompactColumn> columns;
        for (const auto& column : own) columns.push_back(column->View());
        FilterColumns(*filter, stack, data.rows.data(), count, columns.data(), tableId, abort, &scope, pass);
    }
    if (Cancelled(abort)) return false;
    // The rows kept: each copy counts a reference in the row's holder, which
    // lies anywhere in memory - the holders a few rows on are fetched first.
    std::vector<uint32_t> kept;
    for (size_t i = 0; i < count; ++i)
        if (pass[i]) kept.push_back(uint32_t(i));
    // Room for the rows kept, not for all: a filter keeps a few of many rows,
    // and room for all would be megabytes of fresh pages at every pass.
    view.visibleRows.reserve(kept.size());
    const bool lists = !view.firstManualList.empty() || !view.secondManualList.empty();
    constexpr size_t kAhead = 16;
    for (size_t k = 0; k < kept.size(); ++k) {
        if (k + kAhead < kept.size()) __builtin_prefetch(HolderOf(data.rows[kept[k + kAhead]]), 1);
        const TableRow& row = data.rows[kept[k]];
        if (!lists || MatchesLists(*row, view)) view.visibleRows.push_back(row);
    }
    return true;
}

bool Flat(const S_COMPILEDEXPRESSION& e) { return !Active(e) || FlatDirectForm(e) != nullptr; }

}  // namespace

bool FilterRows(IDescriptionsAccess* descriptions, int32_t tableId, const S_TABLEDATA& data, S_TABLEVIEWDATA& view,
                CEvent* abort) {
    const bool manual = Active(view.manualFilter), named = Active(view.namedFilter);
    VARIABLE_SCOPE scope;
    if (manual || named) scope = EvaluationScope(descriptions);
    view.visibleRows.clear();
    if ((manual || named) && Flat(view.manualFilter) && Flat(view.namedFilter))
        return FilterRowsOnColumns(tableId, data, view, scope, abort);
    view.visibleRows.reserve(data.rows.size());
    if ((manual || named) && (!manual || Direct(view.manualFilter)) && (!named || Direct(view.namedFilter)))
        return FilterRowsInBlocks(tableId, data, view, scope, abort);
    VALUE_STACK stack;
    bool complete = true;
    const bool lists = !view.firstManualList.empty() || !view.secondManualList.empty();
    const size_t count = data.rows.size();
    for (size_t i = 0; i < count; ++i) {
        const TableRow& row = data.rows[i];
        if (Cancelled(abort)) {
            complete = false;
            break;
        }
        // Without a filter only the holders are touched (to count the new reference).
        if (lists || manual || named)
            FetchAhead(data.rows.data(), i, count);
        else if (i + 24 < count)
            __builtin_prefetch(HolderOf(data.rows[i + 24]));
        if (!row) continue;
        if (manual || named) {
            // The general evaluator may read the row as the scope's "content".
            scope[u"content"] = S_VARIABLE(static_cast<IBasicAccess*>(row.Get()));
            if (manual && !view.manualFilter.IsTrue(stack, row.Get(), tableId, abort, &scope)) continue;
            stack.clear();
            if (named && !view.namedFilter.IsTrue(stack, row.Get(), tableId, abort, &scope)) continue;
            stack.clear();
        }
        if (lists && !MatchesList(*row, view.firstManualList, false)) continue;
        if (lists && !MatchesList(*row, view.secondManualList, true)) continue;
        view.visibleRows.push_back(row);
    }
    return complete;
}

void SortRows(S_TABLEVIEWDATA& view) {
    if (view.firstSortColumn >= 0)
        CRowOrder(view.firstSortColumn, view.firstSortMode, view.secondSortColumn, view.secondSortMode)
            .Sort(view.visibleRows);
}

// ---- row order -------------------------------------------------------------------------------

CRowOrder::CRowOrder(int32_t firstColumn, uint8_t firstMode, int32_t secondColumn, uint8_t secondMode)
    : m_first(firstColumn), m_second(secondColumn), m_firstMode(firstMode), m_secondMode(secondMode) {}

namespace {

// One row's value on one column, reduced to a totally ordered key: the class
// first, then the number (for a text: its rank among the column's texts).
struct S_SORTKEY {
    int cls = 0;  // 0 lacks the column, 1 empty, 2 number, 3 date-time, 4 text
    double number = 0;

    // <0, 0, >0 in ascending order.
    static int Compare(const S_SORTKEY& a, const S_SORTKEY& b) {
        if (a.cls != b.cls) return a.cls < b.cls ? -1 : 1;
        if (a.cls == 2 || a.cls == 3) {
            if (std::isnan(a.number) || std::isnan(b.number)) return std::isnan(a.number) - std::isnan(b.number);
        } else if (a.cls != 4) {
            return 0;
        }
        return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    }
};

// A text as it sorts: plain ASCII folds by lowering its capitals; other texts
// take Unicode case folding.
std::u16string SortText(const S_TABLECELL& c) {
    std::u16string text = CellText(c);
    for (char16_t& ch : text) {
        if (ch >= 0x80) return QString::fromUtf16(text.data(), qsizetype(text.size())).toCaseFolded().toStdU16String();
        if (ch >= u'A' && ch <= u'Z') ch = char16_t(ch + 32);
    }
    return text;
}

// Ranks the distinct texts of one column: equal texts share a rank.
class CTextRanks {
public:
    uint32_t Add(const S_TABLECELL& cell) {
        // Neighbouring rows often share a text (one race's groups): a text
        // equal to the one before takes its number without folding it again.
        // A text cell's text never changes once filled.
        const bool fixed = cell.m_kind == S_TABLECELL::CK_TEXT && cell.m_textValid;
        if (fixed && m_last && *m_last == cell.m_text) return m_lastNumber;
        auto [it, added] = m_distinct.try_emplace(SortText(cell), uint32_t(m_texts.size()));
        if (added) m_texts.push_back(&it->first);
        m_last = fixed ? &cell.m_text : nullptr;
        m_lastNumber = it->second;
        return it->second;
    }
    // Replaces the text numbers of the keys by their ranks.
    void Apply(std::vector<S_SORTKEY>& keys) const {
        if (m_texts.empty()) return;
        std::vector<uint32_t> byText(m_texts.size());
        for (size_t i = 0; i < byText.size(); ++i) byText[i] = uint32_t(i);
        std::sort(byText.begin(), byText.end(), [&](uint32_t a, uint32_t b) { return *m_texts[a] < *m_texts[b]; });
        std::vector<uint32_t> rank(m_texts.size());
        for (size_t i = 0; i < byText.size(); ++i) rank[byText[i]] = uint32_t(i);
        for (S_SORTKEY& k : keys)
            if (k.cls == 4) k.number = rank[size_t(k.number)];
    }

private:
    std::unordered_map<std::u16string, uint32_t> m_distinct;
    std::vector<const std::u16string*> m_texts;
    const CCellText* m_last = nullptr;
    uint32_t m_lastNumber = 0;
};

S_SORTKEY KeyOf(const CTableItem& row, int32_t column, CTextRanks& texts) {
    S_SORTKEY k;
    if (column < 0 || size_t(column) >= row.m_cells.size()) return k;
    const S_TABLECELL& c = row.m_cells[size_t(column)];
    switch (c.m_kind) {
        case S_TABLECELL::CK_EMPTY:
            k.cls = 1;
            break;
        case S_TABLECELL::CK_INT:
            k.cls = 2, k.number = c.m_int;
            break;
        case S_TABLECELL::CK_FLOAT:
            k.cls = 2, k.number = c.m_float;
            break;
        case S_TABLECELL::CK_DATETIME:
            k.cls = 3, k.number = double(c.m_time);
            break;
        default:
            // The text's number until the ranks are known.
            k.cls = 4, k.number = texts.Add(c);
    }
    return k;
}

}  // namespace

namespace {

// A number as an unsigned integer of the same order: all NaNs equal and after
// every other number, -0 equal to 0.
uint64_t OrderedBits(double v) {
    if (std::isnan(v)) return ~uint64_t(0);
    if (v == 0) v = 0;
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
}

// Sorts positions by their words, compared one after another (the most
// significant first) and then by the position itself: a radix sort by bytes,
// the least significant word and byte first, each pass stable. A byte all the
// keys share orders nothing and takes no pass, so a column of few distinct
// values, or of numbers whose low bits are all zero (every float and
// integer as a double), takes a few passes over the positions.
class CRadixOrder {
public:
    explicit CRadixOrder(size_t count) : m_order(count), m_spare(count) {
        for (size_t i = 0; i < count; ++i) m_order[i] = uint32_t(i);
    }
    // Orders the positions by the word, keeping the order of those it finds equal;
    // called for the least significant word first.
    void SortBy(const std::vector<uint64_t>& words) {
        const size_t count = m_order.size();
        if (count < 2) return;
        uint64_t differ = 0;
        for (size_t i = 1; i < count; ++i) differ |= words[i] ^ words[0];
        for (int shift = 0; shift < 64; shift += 8) {
            if (((differ >> shift) & 0xFF) == 0) continue;
            size_t start[256] = {};
            for (size_t i = 0; i < count; ++i) ++start[(words[i] >> shift) & 0xFF];
            size_t at = 0;
            for (size_t& s : start) at += std::exchange(s, at);
            for (const uint32_t i : m_order) m_spare[start[(words[i] >> shift) & 0xFF]++] = i;
            m_order.swap(m_spare);
        }
    }
    const std::vector<uint32_t>& Order() const { return m_order; }

private:
    std::vector<uint32_t> m_order, m_spare;
};

// The numbers of a key as integers when every number of it is a whole
// number a double holds exactly (up to 2^53 either way): counted from the
// least of them, they keep their order with far fewer bytes that differ (a
// column of numbers within 65,535 of each other differs in two), and every
// byte all words share takes no pass of the sort.
struct S_WHOLENUMBERS {
    bool whole = true;
    int64_t least = 0;
    explicit S_WHOLENUMBERS(const std::vector<S_SORTKEY>& keys) {
        constexpr double kExact = 9007199254740992.0;  // 2^53
        bool any = false;
        for (const S_SORTKEY& k : keys) {
            if (k.cls < 2) continue;
            // NaN and the infinities fail the first test.
            const int64_t n = std::fabs(k.number) <= kExact ? int64_t(k.number) : 0;
            if (!(std::fabs(k.number) <= kExact) || double(n) != k.number) {
                whole = false;
                return;
            }
            least = any ? std::min(least, n) : n;
            any = true;
        }
    }
};

// The class and number words of one key; both complemented for a reversed column.
void Encode(const S_SORTKEY& k, bool reversed, const S_WHOLENUMBERS& numbers, uint64_t& cls, uint64_t& number) {
    cls = uint64_t(k.cls);
    if (k.cls < 2)
        number = 0;
    else if (numbers.whole)
        number = uint64_t(int64_t(k.number) - numbers.least);
    else
        number = OrderedBits(k.number);
    if (reversed) cls = 7 - cls, number = ~number;
}

}  // namespace

void CRowOrder::Sort(TableRows& rows) const {
    // The texts are compared once, to rank the distinct texts of a column,
    // instead of on every step of the sort.
    const size_t count = rows.size();
    std::vector<S_SORTKEY> first(count), second(count);
    std::vector<uint8_t> pinned(count, 1);
    CTextRanks firstTexts, secondTexts;
    // The holders and rows ahead are fetched, and the very cells of the keys (at
    // their kind and values).
    auto keyCell = [](const CTableItem* r, int32_t column) {
        if (r && column >= 0 && size_t(column) < r->m_cells.size())
            __builtin_prefetch(reinterpret_cast<const char*>(r->m_cells.data() + column) + S_TABLECELL::kFetchOffset);
    };
    for (size_t i = 0; i < count; ++i) {
        if (i + 24 < count) __builtin_prefetch(HolderOf(rows[i + 24]));
        if (i + 12 < count) __builtin_prefetch(rows[i + 12].Get());
        if (i + 4 < count) {
            const CTableItem* ahead = rows[i + 4].Get();
            keyCell(ahead, m_first);
            keyCell(ahead, m_second);
        }
        const CTableItem* r = rows[i].Get();
        if (!r) continue;
        pinned[i] = r->m_important ? 0 : 1;
        first[i] = KeyOf(*r, m_first, firstTexts);
        if (m_second >= 0) second[i] = KeyOf(*r, m_second, secondTexts);
    }
    firstTexts.Apply(first);
    secondTexts.Apply(second);
    // Every key reduced to unsigned words, most significant first: the pinned
    // flag with the first key's class, the first key's number, the second
    // key's class, its number; the position orders equal rows.
    std::vector<uint64_t> head(count), firstNumber(count), secondClass(count, 0), secondNumber(count, 0);
    const S_WHOLENUMBERS firstWhole(first), secondWhole(second);
    for (size_t i = 0; i < count; ++i) {
        uint64_t cls;
        Encode(first[i], m_firstMode == 1, firstWhole, cls, firstNumber[i]);
        head[i] = uint64_t(pinned[i]) << 8 | cls;
        if (m_second >= 0) Encode(second[i], m_secondMode == 1, secondWhole, secondClass[i], secondNumber[i]);
    }
    CRadixOrder order(count);
    for (const std::vector<uint64_t>* words : {&secondNumber, &secondClass, &firstNumber, &head}) order.SortBy(*words);
    TableRows sorted;
    sorted.reserve(count);
    for (const uint32_t i : order.Order()) sorted.push_back(std::move(rows[i]));
    rows.swap(sorted);
}

// ---- totals ------------------------------------------------------------------------------------

void ComputeTotalsRow(const CTableHeader& header, const TableRow* first, const TableRow* last, CTableItem& summary,
                      const std::vector<double>* sums) {
    CTotalsBuilder totals(header, sums);
    totals.Add(first, last);
    totals.Finish(summary);
}

CTotalsBuilder::CTotalsBuilder(const CTableHeader& header, const std::vector<double>* sums) {
    for (const auto& column : header.m_columns)
        if (column.m_cellIndex >= 0 && column.m_displayOption >= AG_SUM && column.m_displayOption <= AG_COUNT)
            m_columns.push_back({column.m_cellIndex, column.m_displayOption});
    // One walk over the rows for all columns: each row is read once, however
    // many columns aggregate. The sums (the usual kind) go apart from the
    // extremes, in a loop of their own.
    for (size_t i = 0; i < m_columns.size(); ++i) {
        S_AGGREGATE& a = m_columns[i];
        if (a.kind == AG_SUM || a.kind == AG_AVERAGE) {
            // A position no row reaches sums to 0, as in the walk.
            if (sums)
                a.sum = size_t(a.index) < sums->size() ? (*sums)[size_t(a.index)] : 0.0;
            else
                m_summed.push_back(i);
        } else if (a.kind == AG_MIN || a.kind == AG_MAX) {
            m_extremes.push_back(i);
        }
    }
}

void CTotalsBuilder::Add(const TableRow* first, const TableRow* last) {
    const size_t count = size_t(last - first);
    m_count += count;
    if (m_summed.empty() && m_extremes.empty()) return;
    for (const TableRow* r = first; r != last; ++r) {
        FetchAhead(first, size_t(r - first), count);
        if (!*r) continue;
        const S_TABLECELL* cells = (*r)->m_cells.data();
        const size_t size = (*r)->m_cells.size();
        for (const size_t i : m_summed) {
            S_AGGREGATE& a = m_columns[i];
            if (size_t(a.index) < size) a.sum += cells[a.index].Number();
        }
        for (const size_t i : m_extremes) {
            S_AGGREGATE& a = m_columns[i];
            if (size_t(a.index) >= size) continue;
            const S_TABLECELL& c = cells[a.index];
            if (!a.best || (a.kind == AG_MIN ? S_TABLECELL::IsGreater(*a.best, c) : S_TABLECELL::IsGreater(c, *a.best)))
                a.best = &c;
        }
    }
}

void CTotalsBuilder::Finish(CTableItem& summary) const {
    summary.m_cells.clear();
    for (const S_AGGREGATE& a : m_columns) {
        switch (a.kind) {
            case AG_SUM:
            case AG_AVERAGE: {
                if (a.kind == AG_AVERAGE && m_count == 0) break;
                const double sum = a.kind == AG_AVERAGE ? a.sum / double(m_count) : a.sum;
                S_TABLECELL& out = summary.GetCell(a.index);
                out = S_TABLECELL();
                out.SetFloat(float(sum));
                out.m_int = sum >= 2147483647.0 ? INT32_MAX : sum <= -2147483648.0 ? INT32_MIN : int32_t(sum);
                break;
            }
            case AG_MIN:
            case AG_MAX:
                if (a.best) summary.GetCell(a.index) = *a.best;
                break;
            case AG_COUNT: {
                S_TABLECELL& out = summary.GetCell(a.index);
                out = S_TABLECELL();
                out.SetInt(int32_t(std::min<size_t>(m_count, INT32_MAX)));
                break;
            }
            default:
                break;
        }
    }
    for (auto& c : summary.m_cells)
        if (c.m_kind == S_TABLECELL::CK_FLOAT && c.m_float == float(c.m_int)) {
            c.m_kind = S_TABLECELL::CK_INT;
            c.m_textValid = 0;
        }
}

// ---- the usual fill routine ------------------------------------------------------------------

void FillFromDatabase(CTableFillContext& context, const S_TABLEFILLPARAMS& params, const RowStart& start,
                      const RowReader& next) {
    const CTableHeader header = context.Header();
    context.SetGameKey(params);
    if (!params.gameData) return;
    AUTO::CSmartPtr<CGameDB> db = params.gameData->Find(params.key);
    if (!db) return;
    CObjectLock<CGameDB> lock(db.Get());
    if (start) start(*db);
    CTurnRows rows(*db);
    CTurnRows::CBatch batch(rows);
    // Rows get their cells in one allocation instead of growing cell by cell.
    CRowSource source(header);
    for (;;) {
        if (Cancelled(params.abort)) return;
        TableRow row = source.Next();
        if (!next(*db, rows, header, *row)) return;
        context.AddItem(std::move(row));
    }
}

}  // namespace TABLE_RASTERIZATOR
