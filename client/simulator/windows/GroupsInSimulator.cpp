/*
 * Fills, edits and drags the table of simulator groups. A fill routine copies groups from the
 * document's sides into rows, with the group id in page and the side number in slot; commands,
 * check clicks and drops find their groups again through these two. Editing commands work on
 * copies fetched from m_groups, run a dialog if they need one, and write back through m_groups
 * after OK. Changed() then marks the document modified, asks for a refill and emits groupsChanged.
 * The shown side is a shared atomic, read by the fill routine and written by ShowSide.
 */
#include "client/simulator/windows/GroupsInSimulator.h"

#include <QKeyEvent>
#include <QMenu>

#include "client/console/tools/Calculator.h"
#include "client/document/DocumentData.h"
#include "client/document/DocumentGameData.h"
#include "client/document/DocumentSelection.h"
#include "client/document/GameParts.h"
#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringTable.h"
#include "client/objectviews/windows/GroupsTable.h"
#include "client/orders/windows/GroupEditor.h"
#include "client/script/TableCatalog.h"
#include "client/simulator/windows/GroupInSimulatorModeDialog.h"
#include "client/simulator/windows/SimulatorRelations.h"
#include "client/simulator/windows/SimulatorStrings.h"
#include "client/simulator/windows/TechLevelsDialog.h"
#include "client/tables/TableFill.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/widgets/InputDialogs.h"
#include "client/widgets/WindowContext.h"

using namespace TABLE_RASTERIZATOR;

namespace {

// Starts with the widget itself and climbs its parents, so a drop on a child control still finds
// the window around it; null gives null.
template <class T>
T* Ancestor(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* t = qobject_cast<T*>(w)) return t;
    return nullptr;
}

// The groups of the shown side (every side for -1) in ascending side number;
// with the mode's flag, rows of races other than the turn's own take their race's colour.
FillRoutine GroupsFill(CGameParts* document, std::shared_ptr<std::atomic<int>> shown) {
    // The routine holds the side number by shared pointer, not a copy of its value, so a later
    // ShowSide takes effect at the next fill.
    return [document, shown](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
        const CTableHeader header = context.Header();
        const CGroupsInSimulatorMode mode = ModeOfRecord<CGroupsInSimulatorMode>(context.Mode());
        context.SetGameKey(params);
        if (!document) return;
        // Read once, so that one fill uses the same side throughout even if ShowSide stores
        // another number meanwhile.
        const int only = *shown;
        const int sideCell = header.GetCellIndex(CGroupsInSimulator::kSideColumn);
        const int raceCell = header.GetCellIndex(COLUMNID::Race);
        // A copy, because the lookup below inserts races that have no colour, and params is const.
        std::map<std::u16string, uint32_t> colours = params.raceColors;
        std::vector<TableRow> rows;
        {
            auto* sides = document->Data().GetSimulatorSides();
            // The lock covers just the reading of the sides; the finished rows go to the context
            // after it is released.
            CObjectLock lock(sides);
            for (const auto& [number, side] : sides->Value()) {
                if (only >= 0 && number != only) continue;
                for (const S_GROUPINSIMULATOR& group : side.groups) {
                    TableRow row;
                    row.CreateNew();
                    FillSimulatorGroupRow(group, *row, header);
                    if (sideCell >= 0)
                        row->GetCell(sideCell).SetText(
                            QString::fromStdWString(GetSideLetters(number)).toStdU16String());
                    // MarkedIds, the split and the technology command read page as the group id;
                    // OnCheckCellClick also needs slot as the side number.
                    row->page = group.Id();
                    row->slot = number;
                    // Cleared after the cells are filled, so a row that gets no race colour below
                    // carries flag 0 and zero values.
                    for (uint32_t& v : row->values) v = 0;
                    row->flag = 0;
                    // GetCellIndex may give a negative index for a column the header lacks; the
                    // size check also guards rows with fewer cells.
                    if (mode.colorOtherRaces && raceCell >= 0 && size_t(raceCell) < row->m_cells.size()) {
                        S_TABLECELL& cell = row->m_cells[size_t(raceCell)];
                        // The comparison reads m_text, so the text is brought up to date first.
                        cell.UpdateText();
                        if (cell.m_text != params.key.raceName) {
                            // emplace keeps an existing entry: a race with a colour gets that
                            // colour, a race without one gets 0. The row is flagged in both cases.
                            row->values[0] = colours.emplace(cell.m_text, 0).first->second;
                            row->flag = 1;
                        }
                    }
                    rows.push_back(row);
                }
            }
        }
        for (const TableRow& row : rows) context.AddItem(row);
    };
}

// The races the editor offers (dead ones left out) and a reader of a race's
// technologies, from the turn the document shows; false without that turn.
bool TurnRaces(CGameParts& document, std::vector<std::u16string>& races, std::u16string& own,
               CGroupEditorCore::OwnerLevels& levels) {
    const S_GAMEKEY key = document.Selection().Key();
    AUTO::CSmartPtr<CGameDBRegistry> registry = document.GameData().Registry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    // Without the turn's data the caller opens no editor at all.
    if (!db) return false;
    {
        CObjectLock<CGameDB> lock(db.Get());
        CTurnReader(*db).GetRaceNames(races, true);
    }
    own = key.raceName;
    // The reader keeps its own pointer to the turn and takes the lock anew at each call, so no
    // lock stays held between calls. Levels start at 1, which stands for whatever
    // GetRaceTechLevels does not write.
    levels = [db](const std::u16string& race) {
        float tech[4] = {1, 1, 1, 1};
        CObjectLock<CGameDB> lock(db.Get());
        CTurnReader(*db).GetRaceTechLevels(race, tech);
        return std::array<float, 4>{tech[0], tech[1], tech[2], tech[3]};
    };
    return true;
}

}  // namespace

// The side number must exist before the base class is built, since the fill routine handed to the
// base captures it; hence the delegation to the private constructor. It starts at -1, every side.
CGroupsInSimulator::CGroupsInSimulator(CTableCatalog& catalog, CGameParts* document, QWidget* parent)
    : CGroupsInSimulator(catalog, document, std::make_shared<std::atomic<int>>(-1), parent) {}

// The base is initialised before m_side, so GroupsFill gets its copy of the pointer before the
// move empties the parameter. A null document gives m_groups null pointers and a routine that adds
// no rows.
CGroupsInSimulator::CGroupsInSimulator(CTableCatalog& catalog, CGameParts* document,
                                       std::shared_ptr<std::atomic<int>> side, QWidget* parent)
    : CObjectTableView(catalog, document, kTableId, GroupsFill(document, side), parent),
      m_side(std::move(side)),
      m_groups(document ? document->Data().GetSimulatorSides() : nullptr,
               document ? &document->Data().SimulatorGroupCounter() : nullptr) {
    catalog.InstallDefaultHeader(kTableId, DefaultColumns());
    State().SetMode(MakeModeRecord(CGroupsInSimulatorMode{}));
    ConnectToDocument(*this, document);
}

CTableHeader CGroupsInSimulator::DefaultColumns() {
    CTableHeader header;
    // The side and the simulator's results first, then the groups table's own columns.
    const S_BUILTINCOLUMN own[] = {
        {kSideColumn, 0, 0, 0, 2, 0, 40},
        {STRID::SimSurvivors, 0, 0, 0, 1, 1, 60},
        {COLUMNID::SurvivingShare, 0, 0, 0, 1, 0, 70},
        {STRID::SimDestroyedShare, 0, 0, 0, 1, 0, 70},
        {STRID::SimSideEnabled, 0, 0, 0, 3, 0, 30},
        {COLUMNID::Description, 0, 0, 0, 0, 0, 100},
    };
    int position = 0;
    for (const S_BUILTINCOLUMN& c : own) header.SetColumn(position++, c);
    // Custom columns are skipped before position advances, so the numbering has no gaps: the six
    // columns above take 0 to 5 and the first one copied here takes 6.
    for (const S_TABLECELLHEADER& c : CGroupsTable::DefaultColumns().m_columns) {
        if (c.m_customNumber >= 0) continue;
        header.SetColumn(position++, S_BUILTINCOLUMN{c.m_nameId, c.m_groupTextId, c.m_keepWidth, c.m_hidden,
                                                     c.m_alignment, c.m_displayOption, c.m_width});
    }
    header.Rebuild();
    return header;
}

void CGroupsInSimulator::ShowSide(int side) {
    // Choosing the side already shown costs no refill.
    if (*m_side == side) return;
    *m_side = side;
    RequestRefill();
}

CGroupsInSimulatorMode CGroupsInSimulator::Mode() const {
    // State() is called on a non-const object, but the record is just read and returned as a copy.
    return ModeOfRecord<CGroupsInSimulatorMode>(const_cast<CGroupsInSimulator*>(this)->State().Mode());
}

void CGroupsInSimulator::SetColorOtherRaces(bool on) {
    CGroupsInSimulatorMode mode = Mode();
    mode.colorOtherRaces = on;
    // The method does not touch State() itself; OnModeChanged stores a published record and asks
    // for the refill.
    PublishMode(MakeModeRecord(mode));
}

bool CGroupsInSimulator::OnModeChanged(int32_t tableId, const AUTO::CSmartPtr<IBaseViewMode>& mode) {
    // A record for another table or of another type is refused. A null record fails the cast too,
    // so ModeOfRecord is not left with a foreign mode from here.
    if (tableId != TableId() || !dynamic_cast<const CGroupsInSimulatorMode*>(mode.Get())) return false;
    State().SetMode(mode);
    RequestRefill();
    return true;
}

QWidget* CGroupsInSimulator::CreateModeDialog() { return new CGroupInSimulatorModeDialog(this); }

void CGroupsInSimulator::SaveModeState(S_WINDOWCONTEXT& context) {
    S_GROUPSINSIMULATORMODE stored;
    stored.flag = Mode().colorOtherRaces;
    StoreViewMode(context, stored);
}

void CGroupsInSimulator::RestoreModeState(S_WINDOWCONTEXT& context) {
    S_GROUPSINSIMULATORMODE stored;
    RestoreViewMode(context, stored);
    CGroupsInSimulatorMode mode;
    mode.colorOtherRaces = stored.flag;
    // Set directly and not published, so restoring this window's mode does not change the other
    // simulator tables.
    State().SetMode(MakeModeRecord(mode));
    RequestRefill();
}

std::set<int32_t> CGroupsInSimulator::MarkedIds() {
    std::set<int32_t> ids;
    // Null rows are skipped, and the set holds an id once even if two marked rows carry it.
    for (const TableRow& row : MarkedRows())
        if (row) ids.insert(row->page);
    return ids;
}

bool CGroupsInSimulator::BuildMenu(QMenu& menu) {
    // Split and technology levels work on one group, so they need exactly one marked row.
    // RunCommand checks its conditions again, because keys and double clicks reach it without this
    // menu.
    const size_t marked = MarkedRows().size();
    AddCommand(menu, CMD_ADD, m_document != nullptr);
    AddCommand(menu, CMD_EDIT, marked > 0);
    AddCommand(menu, CMD_DUPLICATE, marked > 0);
    AddCommand(menu, CMD_SPLIT, marked == 1);
    AddCommand(menu, CMD_TECH_LEVELS, marked == 1);
    AddCommand(menu, CMD_REMOVE, marked > 0);
    menu.addSeparator();
    AddCommand(menu, CMD_CLEAR, m_document != nullptr);
    menu.addSeparator();
    AddCommand(menu, CMD_SHIP_CALCULATOR, marked == 1 && m_shipCalculator);
    return true;
}

bool CGroupsInSimulator::Run(QDialog& dialog) {
    // A runner that was set replaces exec(), and its result alone decides whether the command goes
    // on.
    return m_runDialog ? m_runDialog(dialog) : dialog.exec() == QDialog::Accepted;
}

// Called after the groups have been altered, since listeners of groupsChanged may read them at
// once. The document may be null, the refill and the signal happen regardless.
void CGroupsInSimulator::Changed() {
    if (m_document) m_document->SetModifiedFlag();
    RequestRefill();
    emit groupsChanged();
}

// The editor gets the set of copies, and the same set goes to ApplyEdited after OK. A cancelled
// dialog therefore leaves the document's groups as they were.
void CGroupsInSimulator::EditGroups(bool add) {
    if (!m_document) return;
    std::vector<S_GROUPINSIMULATOR> set;
    if (!add) {
        set = m_groups.Copies(MarkedIds());
        // An empty set means "add" to the editor, so an edit whose marked groups are gone must
        // stop here.
        if (set.empty()) return;
    }
    std::vector<std::u16string> races;
    std::u16string own;
    CGroupEditorCore::OwnerLevels levels;
    if (!TurnRaces(*m_document, races, own, levels)) return;
    CGroupEditor editor(set, races, own, levels,
                        LoadResString(add ? SIMTEXT::kNewGroupTitle : SIMTEXT::kEditGroupsTitle), this);
    if (!Run(editor)) return;
    // The shown side goes along as it is, which is -1 while every side is shown.
    m_groups.ApplyEdited(set, *m_side);
    Changed();
}

void CGroupsInSimulator::RunCommand(int command) {
    switch (command) {
        case CMD_ADD:
            EditGroups(true);
            return;
        case CMD_EDIT:
            EditGroups(false);
            return;
        case CMD_DUPLICATE:
        case CMD_REMOVE: {
            const std::set<int32_t> ids = MarkedIds();
            // Without marked groups nothing changes, so the document must not be marked modified.
            if (ids.empty()) return;
            if (command == CMD_DUPLICATE)
                m_groups.Duplicate(ids);
            else
                m_groups.Remove(ids);
            Changed();
            return;
        }
        case CMD_CLEAR:
            // Clears what the table shows: one side, or with -1 the whole simulator.
            m_groups.Clear(*m_side);
            Changed();
            return;
        case CMD_SHIP_CALCULATOR:
        case CMD_SHIP_CALCULATOR_KEY: {
            const std::vector<S_GROUPINSIMULATOR> groups = m_groups.Copies(MarkedIds());
            // The calculator receives copies, so nothing it does to them reaches the document and
            // Changed() is not needed.
            if (!groups.empty() && m_shipCalculator) m_shipCalculator(groups);
            return;
        }
        case CMD_SPLIT: {
            const TableRows marked = MarkedRows();
            if (marked.size() != 1 || !marked.front()) return;
            const int32_t id = marked.front()->page;
            const std::vector<S_GROUPINSIMULATOR> group = m_groups.Copies({id});
            // A group that has gone since the row was filled counts as 0 ships and ends the
            // command below.
            const int32_t ships = group.empty() ? 0 : group.front().Ships();
            // One ship cannot be divided; it would also give std::clamp an upper bound of 0 under
            // a lower bound of 1, which is undefined.
            if (ships <= 1) return;
            // For a group of 10 ships the bounds are 1 and 9. A typed 25 becomes 9 in the clamp
            // below, and a typed 0 becomes 1.
            CNumInput input(SIMTEXT::kSplitPrompt, ships - 1, 1, ships - 1, this);
            if (!Run(input)) return;
            // A typed number is used as typed; the split keeps at least one ship on each side.
            if (m_groups.Split(id, std::clamp(input.intValue, 1, ships - 1))) Changed();
            return;
        }
        case CMD_TECH_LEVELS: {
            const TableRows marked = MarkedRows();
            if (marked.size() != 1 || !marked.front()) return;
            const int32_t id = marked.front()->page;
            const std::vector<S_GROUPINSIMULATOR> group = m_groups.Copies({id});
            if (group.empty()) return;
            SimulatorTechLevels levels{};
            // The dialog starts from the group's own levels. The copy needs SimulatorTechLevels to
            // have at least as many entries as the group's tech array.
            std::copy(std::begin(group.front().data.group.tech), std::end(group.front().data.group.tech),
                      levels.begin());
            CTechLevelsDialog dialog(levels, this);
            if (!Run(dialog)) return;
            // The result is a count; at 0 the document stays unmodified and the table is not
            // refilled.
            if (m_groups.AddAtTechLevels(id, dialog.States()) > 0) Changed();
            return;
        }
        default:
            return;
    }
}

void CGroupsInSimulator::OnActivateRows(const TableRows& marked, const S_GAMEKEY&) {
    if (!marked.empty()) RunCommand(CMD_EDIT);
}

// The new state comes from the cell itself: 0 turns into 1, anything else into 0.
void CGroupsInSimulator::OnCheckCellClick(CTableItem& row, int32_t cellIndex) {
    if (cellIndex < 0) return;
    S_TABLECELL& cell = row.GetCell(cellIndex);
    const bool enabled = cell.m_int == 0;
    cell.SetInt(enabled ? 1 : 0);
    // The side number is narrowed to uint8_t below; unchecked, slot 256 would turn into side 0.
    if (row.slot > 255) return;
    if (m_groups.SetEnabled(uint8_t(row.slot), row.page, enabled)) {
        if (m_document) m_document->SetModifiedFlag();
        // The cell already holds the new state, so a repaint is enough and Changed() with its
        // refill is not used.
        update();
        emit groupsChanged();
    }
}

void CGroupsInSimulator::keyPressEvent(QKeyEvent* event) {
    CObjectTableView::keyPressEvent(event);
    // The base class has had the key by now. Ctrl and Alt combinations stop here, so Ctrl+Insert
    // adds no group; Shift is not tested, so Shift+Delete removes as Delete does.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return;
    if (event->key() == Qt::Key_Insert) RunCommand(CMD_ADD);
    if (event->key() == Qt::Key_Delete) RunCommand(CMD_REMOVE);
}

// DropRows gets no position, so the point is kept here for it. The relations view and the
// calculator are tested in the same order in both methods.
int CGroupsInSimulator::QueryDropTarget(QWidget* target, const QPoint& globalPos) {
    m_dropAt = globalPos;  // asked last at the drop's own point
    if (Ancestor<CSimulatorRelations>(target)) return DROP_ON_RELEASE_ALT;
    if (Ancestor<CCalculator>(target)) return DROP_ON_RELEASE;
    return CObjectTableView::QueryDropTarget(target, globalPos);
}

void CGroupsInSimulator::DropRows(QWidget* target, const S_MARKEDROWS& rows) {
    if (rows.rows.empty()) return;
    std::set<int32_t> ids;
    // The page of a dragged link is taken as the group id.
    for (const S_NAMEDLINK& row : rows.rows) ids.insert(row.link.page);
    if (auto* relations = Ancestor<CSimulatorRelations>(target)) {
        // Onto a side's window: into that side; elsewhere in the view: into a new side there.
        const QPoint at = relations->mapFromGlobal(m_dropAt);
        // Stays -1 when no side window lies under the point, which asks MoveGroups for a new side.
        // If windows overlap, the last one in SideWindows() that contains the point wins.
        int side = -1;
        for (CSimulatorSideWindow* w : relations->SideWindows())
            if (w->geometry().contains(at)) side = w->Side();
        relations->MoveGroups(side, ids, at);
        return;
    }
    if (auto* calculator = Ancestor<CCalculator>(target)) {
        std::list<DROP::S_DROPGROUP> groups;
        // Copies supplies the current groups by id, so the sums use the document's values and not
        // the texts of the dragged rows.
        for (const S_GROUPINSIMULATOR& g : m_groups.Copies(ids)) groups.push_back(g.data);
        calculator->ShowGroupValues(groups);
    }
}
