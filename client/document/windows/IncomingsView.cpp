/*
 * Puts the incoming rows into a table and hands marked rows to the suggest pane. The static fill
 * routine reads the two filter flags from the mode record, loads the rows and writes them cell by
 * cell, without touching the view. A mode set in the panel is published as a new record and takes
 * effect in OnModeChanged, which stores it and asks for a refill; a restored mode is stored
 * directly. Double clicks and drops pass only links, from which the pane's core reads the groups
 * again.
 */
#include "client/document/windows/IncomingsView.h"

#include "client/document/GameParts.h"
#include "client/document/windows/IncomingsWindow.h"
#include "client/foundation/ColumnIds.h"
#include "client/script/TableCatalog.h"
#include "client/tables/IncomingModeDialog.h"
#include "client/tables/TableCells.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/widgets/WindowContext.h"

using TABLE_RASTERIZATOR::CTableFillContext;
using TABLE_RASTERIZATOR::FillRoutine;
using TABLE_RASTERIZATOR::S_TABLEFILLPARAMS;

namespace {

// id, group, fixed width, hidden, alignment, aggregate, width
const S_BUILTINCOLUMN kColumns[] = {
    {COLUMNID::Source, 0, 0, 0, 0, 0, 90}, {COLUMNID::OriginNumber, 0, 0, 0, 1, 0, 50},
    {COLUMNID::Planet, 0, 0, 0, 0, 0, 90}, {COLUMNID::PlanetNumber, 0, 0, 0, 1, 0, 50},
    {COLUMNID::Range, 0, 0, 0, 1, 0, 60},  {COLUMNID::Speed, 0, 0, 0, 1, 0, 60},
    {COLUMNID::Mass, 0, 0, 0, 1, 1, 60},   {COLUMNID::Arrival, 0, 0, 0, 1, 0, 50},
};

AUTO::CSmartPtr<IBaseViewMode> MakeRecord(const S_INCOMINGSVIEWMODE& mode) {
    CIncomingsModeRecord record;
    record.values = mode;
    return MakeModeRecord(record);
}

// The group's link goes into the row itself and not into a cell, so it is there whichever columns
// the header has.
void WriteRow(const S_INCOMINGROW& source, CTableItem& row, const CTableHeader& header) {
    row.page = source.link.page;
    row.slot = source.link.slot;
    // Null when the header lacks the column; each writer below then skips its value.
    auto cell = [&](int id) -> S_TABLECELL* {
        const int index = header.GetCellIndex(id);
        return index < 0 ? nullptr : &row.GetCell(index);
    };
    auto text = [&](int id, const std::u16string& value) {
        if (S_TABLECELL* c = cell(id)) c->SetText(value);
    };
    auto number = [&](int id, int32_t value) {
        // A planet the report does not know leaves its number empty.
        if (S_TABLECELL* c = cell(id)) value < 0 ? c->SetText(std::u16string()) : c->SetInt(value);
    };
    auto real = [&](int id, float value) {
        if (S_TABLECELL* c = cell(id)) c->SetFloat(value);
    };
    text(COLUMNID::Source, source.origin);
    number(COLUMNID::OriginNumber, source.originNumber);
    text(COLUMNID::Planet, source.destination);
    number(COLUMNID::PlanetNumber, source.destinationNumber);
    real(COLUMNID::Range, source.distance);
    real(COLUMNID::Speed, source.speed);
    real(COLUMNID::Mass, source.mass);
    // Written directly, because the number helper would blank a negative value, a rule meant for
    // planet numbers only.
    if (S_TABLECELL* c = cell(COLUMNID::Arrival)) c->SetInt(source.arrival);
}

}  // namespace

CIncomingsView::CIncomingsView(CTableCatalog& catalog, CGameParts* document, int32_t tableId, QWidget* parent)
    : CObjectTableView(catalog, document, tableId, FillRoutine(), parent) {
    InstallDefaultColumns(catalog, tableId);
    SetGroupingRowShown(false);
    // A default record, with which the table works until a saved mode is restored or a new one is
    // set.
    State().SetMode(MakeRecord({}));
}

CTableHeader CIncomingsView::DefaultColumns() { return MakeTableColumns(kColumns); }

void CIncomingsView::InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId) {
    catalog.InstallDefaultHeader(tableId, DefaultColumns());
}

// The lambda captures nothing and takes all it needs from the context and the parameters. That
// lets it run on the worker independently of the view, so keep view members out of it.
FillRoutine CIncomingsView::FillRoutine() {
    return [](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
        const CTableHeader header = context.Header();
        context.SetGameKey(params);
        const S_INCOMINGSVIEWMODE mode = ModeOfRecord<CIncomingsModeRecord>(context.Mode()).values;
        std::vector<S_INCOMINGROW> rows;
        // The result is not needed: when the turn is not open, the rows are empty and so is the
        // table.
        LoadIncomingRows(params.gameData, params.key, mode, params.selection, params.abort, rows);
        for (const S_INCOMINGROW& source : rows) {
            // An aborted load leaves a partial list behind. Testing the event again before each
            // row keeps that list out of the table while the event stays set.
            if (params.abort && params.abort->IsSet()) return;
            TableRow row;
            row.CreateNew();
            WriteRow(source, *row, header);
            context.AddItem(std::move(row));
        }
    };
}

S_INCOMINGSVIEWMODE CIncomingsView::ViewMode() const {
    // State() is not callable on a const view, hence the cast; the mode is only read here.
    return ModeOfRecord<CIncomingsModeRecord>(const_cast<CIncomingsView*>(this)->State().Mode()).values;
}

S_INCOMINGMODEVALUES CIncomingsView::Mode() const {
    const S_INCOMINGSVIEWMODE mode = ViewMode();
    return {mode.flags[0], mode.flags[1]};
}

// Order matters: the first value is the selected-destinations flag, the second the light-groups
// flag, as in Mode(). The record is only published here and is stored when it arrives in
// OnModeChanged.
void CIncomingsView::SetMode(const S_INCOMINGMODEVALUES& values) {
    S_INCOMINGSVIEWMODE mode;
    mode.flags[0] = values.first;
    mode.flags[1] = values.second;
    PublishMode(MakeRecord(mode));
}

QWidget* CIncomingsView::CreateModeDialog() { return new CIncomingModeDialog(this, this); }

void CIncomingsView::SaveModeState(S_WINDOWCONTEXT& context) { StoreViewMode(context, ViewMode()); }

void CIncomingsView::RestoreModeState(S_WINDOWCONTEXT& context) {
    // A saved mode without both flags leaves the defaults.
    S_INCOMINGSVIEWMODE mode;
    // The mode is handed over with its defaults already in place, so it is usable whatever was
    // saved. It is stored without publishing, so restoring one table does not announce a change to
    // others.
    RestoreViewMode(context, mode);
    State().SetMode(MakeRecord(mode));
    RequestRefill();
}

// Takes a record only when it is meant for this table id and is of this view's own type; the cast
// also fails for a null record. False tells that nothing was changed.
bool CIncomingsView::OnModeChanged(int32_t tableId, const AUTO::CSmartPtr<IBaseViewMode>& mode) {
    if (tableId != TableId() || !dynamic_cast<const CIncomingsModeRecord*>(mode.Get())) return false;
    State().SetMode(mode);
    RequestRefill();
    return true;
}

// The rows carry links only, so the groups are read again through the pane's core. False lets the
// caller fall back to other handling.
bool CIncomingsView::SendMarkedTo(CIncomingsSuggest& pane) {
    const std::vector<S_STORAGELINK> links = LinksOf(MarkedRows());
    const std::vector<S_INCOMINGITEM> groups = pane.Core().ReadIncomings(links);
    if (groups.empty()) return false;
    pane.DropIncomings(groups);
    return true;
}

void CIncomingsView::OnActivateRows(const TableRows& marked, const S_GAMEKEY& key) {
    // The base class handles the activation when no pane is set or when none of the marked groups
    // could be read.
    if (!m_suggest || !SendMarkedTo(*m_suggest)) CTableView::OnActivateRows(marked, key);
}

int CIncomingsView::QueryDropTarget(QWidget* target, const QPoint& globalPos) {
    // The pointer is usually over a label or box inside the pane, so the parents are searched up
    // to the pane itself.
    for (QWidget* w = target; w; w = w->parentWidget())
        if (qobject_cast<CIncomingsSuggest*>(w)) return DROP_ON_RELEASE;
    return CTableView::QueryDropTarget(target, globalPos);
}

void CIncomingsView::DropRows(QWidget* target, const S_MARKEDROWS& rows) {
    CIncomingsSuggest* pane = nullptr;
    // The same climb as in QueryDropTarget, stopping at the first pane found. A drop elsewhere
    // does nothing.
    for (QWidget* w = target; w && !pane; w = w->parentWidget()) pane = qobject_cast<CIncomingsSuggest*>(w);
    if (!pane) return;
    std::vector<S_STORAGELINK> links;
    for (const S_NAMEDLINK& row : rows.rows) links.push_back(row.link);
    pane->DropIncomings(pane->Core().ReadIncomings(links));
}
