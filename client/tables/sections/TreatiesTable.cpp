/*
 * Shows the document's treaties as table rows and runs the menu commands on them. A fill copies
 * each treaty into a row whose link carries the treaty's id; a command takes the ids back from the
 * marked rows, so the two conversions must match. Execute asks the document for the current
 * states, lets IsEnabled judge them and only then calls the command's method. New and edit both go
 * through OpenEditor. Commands that go through end by calling the refill callback, if there is
 * one, so that the view shows the changed list.
 */
#include "client/tables/sections/TreatiesTable.h"

#include <QDateTime>
#include <algorithm>

#include "client/document/DocumentGameData.h"
#include "client/document/DocumentSelection.h"
#include "client/document/DocumentServices.h"
#include "client/document/DocumentTreaties.h"
#include "client/document/GameParts.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/tables/TableCells.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"

using namespace TABLE_RASTERIZATOR;

CTableHeader CTreatiesTable::DefaultColumns() {
    // id, group, fixed width, hidden, alignment, aggregate, width
    static const S_BUILTINCOLUMN kColumns[] = {
        {kFirstRaceColumn, 0, 0, 0, 0, 0, 100}, {kSecondRaceColumn, 0, 0, 0, 0, 0, 100},
        {kStateColumn, 0, 0, 0, 2, 0, 60},      {kFirstTurnColumn, 0, 0, 0, 1, 0, 50},
        {kLastTurnColumn, 0, 0, 0, 1, 0, 50},   {kCreatedColumn, 0, 0, 0, 0, 0, 180},
        {kSignedColumn, 0, 0, 0, 0, 0, 180},    {kEndedColumn, 0, 0, 0, 0, 0, 180},
        {kTextColumn, 0, 0, 0, 0, 0, 250},
    };
    return MakeTableColumns(kColumns);
}

void CTreatiesTable::InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId) {
    catalog.InstallDefaultHeader(tableId, DefaultColumns());
}

// The numbers are the treaty states used throughout the class. Any other number, including the 0
// of a treaty that is no longer held, reads "unknown".
QString CTreatiesTable::StateText(int32_t state) {
    switch (state) {
        case 1:
            return QStringLiteral("new");
        case 2:
            return QStringLiteral("signed");
        case 3:
            return QStringLiteral("broken");
        case 4:
            return QStringLiteral("closed");
        default:
            return QStringLiteral("unknown");
    }
}

void CTreatiesTable::FillTreatyRow(const S_TREATY& treaty, CTableItem& row, const CTableHeader& header) {
    // TreatyId casts this back to unsigned, so an id above 2147483647 survives as a negative page:
    // 4000000000 is stored as -294967296 and returns as 4000000000.
    row.page = int32_t(treaty.digest);
    row.slot = 0;
    // The column's place is looked up by id since the header may lack it or hold it elsewhere;
    // null makes the helpers below skip the cell.
    auto cell = [&](int id) -> S_TABLECELL* {
        const int index = header.GetCellIndex(id);
        return index < 0 ? nullptr : &row.GetCell(index);
    };
    auto text = [&](int id, const std::u16string& value) {
        if (S_TABLECELL* c = cell(id)) c->SetText(value);
    };
    auto time = [&](int id, int64_t seconds) {
        if (S_TABLECELL* c = cell(id)) c->SetTime(seconds);
    };
    if (S_TABLECELL* c = cell(kFirstTurnColumn)) c->SetInt(treaty.fromTurn);
    if (S_TABLECELL* c = cell(kLastTurnColumn)) c->SetInt(treaty.turn);
    text(kFirstRaceColumn, treaty.fromRace);
    text(kSecondRaceColumn, treaty.toRace);
    text(kTextColumn, treaty.text);
    text(kStateColumn, StateText(treaty.state).toStdU16String());
    // The state decides which times mean something; the others are written as empty text, so an
    // unset time is not shown as a date. A signed treaty, for example, shows its created and
    // signed times and a blank end.
    switch (treaty.state) {
        case 1:
            time(kCreatedColumn, treaty.created);
            text(kSignedColumn, {});
            text(kEndedColumn, {});
            break;
        case 2:
            time(kCreatedColumn, treaty.created);
            time(kSignedColumn, treaty.signedAt);
            text(kEndedColumn, {});
            break;
        case 3:
        case 4:
            time(kCreatedColumn, treaty.created);
            time(kSignedColumn, treaty.signedAt);
            time(kEndedColumn, treaty.closed);
            break;
        default:
            text(kCreatedColumn, {});
            text(kSignedColumn, {});
            text(kEndedColumn, {});
    }
}

FillRoutine CTreatiesTable::FillRoutine(CGameParts* document) {
    // The routine keeps the bare document pointer and reads the list when it runs, so later fills
    // pick up changes. A null document gives no rows.
    return [document](CTableFillContext& context, const S_TABLEFILLPARAMS&, IDescriptionsAccess*) {
        const CTableHeader header = context.Header();
        if (!document) return;
        // The rows belong to no turn: the output keeps the key it had.
        for (const S_TREATY& treaty : document->Treaties().All()) {
            TableRow row;
            row.CreateNew();
            FillTreatyRow(treaty, *row, header);
            context.AddItem(row);
        }
    };
}

bool CTreatiesTable::IsEnabled(int command, const std::vector<int>& states) {
    // std::all_of is true for an empty list, so the emptiness test is what keeps sign, break and
    // close disabled when nothing is marked.
    auto all = [&](auto pred) { return !states.empty() && std::all_of(states.begin(), states.end(), pred); };
    switch (command) {
        case kNew:
            return true;
        case kDelete:
            return !states.empty();
        case kSign:
            return all([](int s) { return s == 1; });
        case kBreak:
            return all([](int s) { return s == 2; });
        case kClose:
            // New and signed treaties may be marked together: states {1, 2} pass and {2, 3} do
            // not. State 0 passes too, and CloseTreaties skips it.
            return all([](int s) { return s != 3 && s != 4; });
        case kEdit:
            return states.size() == 1;
        default:
            return false;
    }
}

CTreatiesTable::CTreatiesTable(CGameParts& document, std::function<void()> refill)
    : m_document(document), m_refill(std::move(refill)) {}

namespace {
// Null rows are left out, so the result can be shorter than the marked list.
std::vector<uint32_t> Ids(const TableRows& rows) {
    std::vector<uint32_t> ids;
    for (const TableRow& r : rows)
        if (r) ids.push_back(CTreatiesTable::TreatyId(*r));
    return ids;
}
}  // namespace

std::vector<int> CTreatiesTable::States(const TableRows& marked) const {
    std::vector<int> states;
    m_document.Treaties().States(Ids(marked), states);
    return states;
}

bool CTreatiesTable::Execute(int command, const TableRows& marked, const Question& ask, const Editor& edit) {
    // The states are read from the document, not from the row texts, which may be older than the
    // last change.
    if (!IsEnabled(command, States(marked))) return false;
    const std::vector<uint32_t> ids = Ids(marked);
    switch (command) {
        case kNew:
            return NewTreaty(edit);
        case kEdit:
            // Edit is enabled for exactly one state, so the first id is the marked treaty. The
            // result is also false when the user leaves the dialog without OK.
            return EditTreaty(ids.front(), edit);
        case kDelete:
            return DeleteTreaties(ids, ask);
        case kSign:
            SignTreaties(ids);
            return true;
        case kBreak:
            BreakTreaties(ids);
            return true;
        case kClose:
            CloseTreaties(ids);
            return true;
        default:
            return false;
    }
}

bool CTreatiesTable::OpenEditor(const S_TREATY& treaty, bool edit, const Editor& editor) {
    const S_GAMEKEY key = m_document.Selection().Key();
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document.GameData().Registry();
    // The race names come from the turn the document has selected; a missing registry is handled
    // like a missing database.
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return false;
    // The lock covers only the reading of the names and ends with the block, so it is not held
    // while the user works in the dialog.
    std::vector<std::u16string> races;
    {
        CObjectLock<CGameDB> lock(db.Get());
        CTurnReader(*db).GetRaceNames(races, false);
    }
    // This reference is given up before the editor opens, as the form needs only the copied names.
    db.Release();
    CTreatyForm form(key, std::move(races), treaty, edit);
    // Without an editor, or when it returns false, the document's list is left alone and no refill
    // is asked for.
    if (!editor || !editor(form)) return false;
    if (edit)
        m_document.Treaties().Update(form.Treaty());
    else
        m_document.Treaties().Add(form.Treaty());
    if (m_refill) m_refill();
    return true;
}

bool CTreatiesTable::NewTreaty(const Editor& edit) { return OpenEditor(S_TREATY(), false, edit); }

bool CTreatiesTable::EditTreaty(uint32_t id, const Editor& edit) {
    return OpenEditor(m_document.Treaties().Get(id), true, edit);
}

bool CTreatiesTable::DeleteTreaties(const std::vector<uint32_t>& ids, const Question& ask) {
    if (ids.empty()) return false;
    const QString question = CStringTable::Format(kDeleteQuestion, {QString::number(ids.size())});
    // A missing callback counts as a refusal, and so does Cancel.
    if (!ask || ask(kDeleteQuestion, question) != EAnswer::Yes) return false;
    // The document is marked modified only for an id that Remove reports as removed.
    for (uint32_t id : ids)
        if (m_document.Treaties().Remove(id)) m_document.SetModifiedFlag();
    if (m_refill) m_refill();
    return true;
}

void CTreatiesTable::SignTreaties(const std::vector<uint32_t>& ids) {
    for (uint32_t id : ids) m_document.Treaties().Sign(id);
    // One refill after the loop serves the whole batch.
    if (m_refill) m_refill();
}

void CTreatiesTable::BreakTreaties(const std::vector<uint32_t>& ids) {
    for (uint32_t id : ids) m_document.Treaties().Break(id);
    if (m_refill) m_refill();
}

void CTreatiesTable::CloseTreaties(const std::vector<uint32_t>& ids) {
    // The time is taken once, so treaties closed together get the same time.
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    for (uint32_t id : ids) {
        std::vector<int> state;
        m_document.Treaties().States({id}, state);
        // A treaty the document no longer holds is passed over before anything is written, and it
        // does not mark the document modified.
        if (state.empty() || state.front() == 0) continue;
        if (state.front() != 3 && state.front() != 4) {
            S_TREATY t = m_document.Treaties().Get(id);
            // A new treaty never had a signing time, but a closed row shows one, so it gets the
            // closing time. With now at 1000, a new treaty ends up signed and closed at 1000,
            // while one signed at 400 keeps 400 and is closed at 1000. The state must be tested
            // here, before it becomes 4.
            if (t.state == 1) t.signedAt = now;
            t.closed = now;
            t.state = 4;
            m_document.Treaties().Update(t);
        }
        m_document.SetModifiedFlag();
    }
    if (m_refill) m_refill();
}
