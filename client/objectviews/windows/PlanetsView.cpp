/*
 * Shows planets as a table and turns its marked rows into actions: order text for the document,
 * calculator input, a map search or a drop on another window. The row work is left to
 * CPlanetsTable, which gets the database registry, the game key and the marks; this code decides
 * when to ask it and where the answer goes. Commands enter through RunCommand, double clicks
 * through OnActivateCell, and drags through QueryDropTarget and then DropRows. The mode lives in
 * the view state as a record that is replaced rather than edited.
 */
#include "client/objectviews/windows/PlanetsView.h"

#include <QApplication>
#include <QMenu>

#include "client/document/DocumentGameData.h"
#include "client/document/DocumentOrders.h"
#include "client/document/DocumentPlanetDevelopments.h"
#include "client/document/DocumentSelection.h"
#include "client/document/GameParts.h"
#include "client/foundation/StringIds.h"
#include "client/objectviews/CurrentTurnRaces.h"
#include "client/objectviews/ObjectViewStrings.h"
#include "client/objectviews/windows/RenamePlanetDlg.h"
#include "client/tables/PlanetsModeDialog.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/widgets/BaseFrame.h"
#include "client/widgets/WindowContext.h"

CPlanetsView::CPlanetsView(CTableCatalog& catalog, CGameParts* document, int32_t tableId, QWidget* parent)
    : CObjectTableView(catalog, document, tableId, CPlanetsTable::FillRoutine(), parent) {
    CPlanetsTable::InstallDefaultColumns(catalog, tableId);
    ConnectToDocument(*this, document);
    // An empty value set gives the view a mode of the right type at once, so Mode() has a record
    // to read before any window context is restored.
    State().SetMode(CPlanetsTable::MakeMode({}));
    m_runRename = [](CRenamePlanetDlg& dialog) { return dialog.exec() == QDialog::Accepted; };
}

CViewTablesContainer::ViewFactory CPlanetsView::Factory(CTableCatalog& catalog, CGameParts* document) {
    return FactoryOf<CPlanetsView>(catalog, document);
}

// ---- the mode ------------------------------------------------------------------------------------

void CPlanetsView::SetMode(const S_PLANETSMODEVALUES& values) {
    // A new record: a fill may still be reading the old one.
    PublishMode(CPlanetsTable::MakeMode(values));
}

// Takes a mode published for this table id. A record for another table, or one that is not a
// CPlanetsViewMode, is refused with false and leaves state and rows untouched.
bool CPlanetsView::OnModeChanged(int32_t tableId, const AUTO::CSmartPtr<IBaseViewMode>& mode) {
    if (tableId != TableId() || !dynamic_cast<const CPlanetsViewMode*>(mode.Get())) return false;
    State().SetMode(mode);
    RequestRefill();
    return true;
}

QStringList CPlanetsView::RaceNames() const { return CurrentTurnRaceNames(m_document); }

QWidget* CPlanetsView::CreateModeDialog() { return new CPlanetsModeDialog(this, this); }

void CPlanetsView::SaveModeState(S_WINDOWCONTEXT& context) {
    CPlanetsTable::SaveMode(Mode(), context, TableSettings());
}

void CPlanetsView::RestoreModeState(S_WINDOWCONTEXT& context) {
    // Set straight into this view's state, not through PublishMode, so restoring one window leaves
    // other open views alone.
    State().SetMode(CPlanetsTable::MakeMode(CPlanetsTable::RestoreMode(context, TableSettings())));
    RequestRefill();
}

// ---- marks ----------------------------------------------------------------------------------------

void CPlanetsView::UpdateStatusLine() {
    CTableView::UpdateStatusLine();
    // An empty selection is sent as well, as a key with no rows, so listeners can drop what they
    // showed for earlier marks.
    S_MARKEDROWS rows;
    rows.key = Key();
    for (const TableRow& r : MarkedRows())
        rows.rows.push_back(S_NAMEDLINK{S_STORAGELINK(r->page, r->slot), r->m_appendix});
    TellMarks(rows, &IFrameMarksListener::OnPlanetsMarked);
}

// ---- commands ---------------------------------------------------------------------------------------

std::optional<CPlanetsTable::S_COMMANDSTATE> CPlanetsView::CommandState() {
    const TableRows marked = MarkedRows();
    if (!m_document) {
        // Without a document the menu is shown as it stands.
        return CPlanetsTable::S_COMMANDSTATE{true, true, true};
    }
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    std::optional<CPlanetsTable::S_COMMANDSTATE> state = CPlanetsTable::CommandState(registry.Get(), Key(), marked);
    // CPlanetsTable is not told of the hooks, so production it would allow is still turned off
    // here when no dialog was supplied.
    if (state && !m_production) state->production = false;
    return state;
}

bool CPlanetsView::BuildMenu(QMenu& menu) {
    const auto state = CommandState();
    if (!state) return false;
    AddCommands(menu, {{kCmdRenamePlanets, state->rename},
                       {kCmdPlanetProduction, state->production},
                       {kCmdPlanetCalculator, state->calculator}});
    Filters().AppendManualFilterCommands(menu);
    return true;
}

void CPlanetsView::RunCommand(int command) {
    switch (command) {
        case kCmdRenamePlanets:
            RenamePlanets();
            break;
        case kCmdPlanetProduction:
            SetProduction();
            break;
        case kCmdPlanetCalculator:
        case kCmdPlanetCalculatorKey:
            ShowPlanetCalculator();
            break;
        default:
            break;
    }
}

std::u16string CPlanetsView::RenamePlanets() {
    if (!m_document) return {};
    // Key and marks are taken before the dialog runs. By default it is modal with its own event
    // loop, so the view may move on meanwhile; the orders still go to the key the names were read
    // from.
    const S_GAMEKEY key = Key();
    const TableRows marked = MarkedRows();
    if (marked.empty()) return {};
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    PlanetNameMap planets, all;
    // The names in use are those of the document's shown turn.
    if (!m_document->Selection().IsKey(key) || !CPlanetsTable::RenameMaps(registry.Get(), key, marked, planets, all))
        return {};
    CRenamePlanetDlg dialog(std::move(planets), std::move(all), this);
    if (!m_runRename || !m_runRename(dialog)) return {};
    const std::u16string orders = dialog.Orders();
    if (!orders.empty()) m_document->Orders().PostOrders(key, orders);
    return orders;
}

std::u16string CPlanetsView::SetProduction() {
    if (!m_document || !m_production) return {};
    const S_GAMEKEY key = Key();
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    std::u16string pure[4];
    // Relies on four consecutive string ids: i = 0 to 3 reads PureDriveScience and the three ids
    // after it, so inserting another among them would shift the texts.
    for (int i = 0; i < 4; ++i) pure[i] = ObjectViewText(STRID::PureDriveScience + i).toStdU16String();
    const auto input = CPlanetsTable::ProductionInput(registry.Get(), key, MarkedRows(), pure);
    if (!input) return {};
    const std::u16string orders = m_production(*input);
    if (!orders.empty()) m_document->Orders().PostOrders(key, orders);
    return orders;
}

void CPlanetsView::ShowPlanetCalculator() {
    if (!m_document) return;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    // Read before the opener runs, so a change of marks while the calculator opens does not alter
    // what is handed over. SetAll follows even without an opener.
    std::vector<CPlanetDevElement> elements = CPlanetsTable::PlanetDevelopments(registry.Get(), Key(), MarkedRows());
    if (m_openCalculator) m_openCalculator();
    m_document->PlanetDevelopments().SetAll(elements);
}

void CPlanetsView::OnActivateCell(int columnId, const TableRows& marked, const S_GAMEKEY& key) {
    if (marked.empty()) return;
    if (columnId == CPlanetsTable::kProductionColumn) {
        if (!m_document || !m_shipCalculator) return;
        AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
        DROP::S_DROPPLANET planet;
        DROP::S_DROPSHIPTYPE type;
        if (CPlanetsTable::ShipInProduction(registry.Get(), key, marked.front(), planet, type))
            m_shipCalculator(planet, type);
        // The production column ends here even if no ship is being built, so a double click there
        // never falls through to the map search.
        return;
    }
    const QString text = CPlanetsTable::MapSearchText(State().Header(), marked.front());
    if (!text.isEmpty() && m_mapSearch) m_mapSearch(text);
}

// ---- dragging planets out -------------------------------------------------------------------------

QWidget* CPlanetsView::DropTargetOf(QWidget* target) const {
    // The window itself or its parent may be the one that takes planets.
    for (QWidget* w : {target, target ? target->parentWidget() : nullptr}) {
        // The view skips itself so that it is not its own receiver. Example: over the inner
        // viewport of a table, the first pass tests the viewport and the second its parent, the
        // table; a widget nested deeper finds nothing.
        if (!w || w == this) continue;
        if (dynamic_cast<IPlanetsDropTarget*>(w)) return w;
        if (m_planetDrop.accepts && m_planetDrop.accepts(w)) return w;
    }
    return nullptr;
}

int CPlanetsView::QueryDropTarget(QWidget* target, const QPoint& globalPos) {
    // Uses the same lookup as DropRows, so both agree on which window receives the rows.
    if (DropTargetOf(target)) return DROP_ON_RELEASE;
    return CTableView::QueryDropTarget(target, globalPos);
}

void CPlanetsView::DropRows(QWidget* target, const S_MARKEDROWS& rows) {
    QWidget* receiver = DropTargetOf(target);
    if (!receiver || !m_document) return;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    // Read with the key carried by the dragged rows, not Key(), so the links are resolved in the
    // game data they came from.
    const std::vector<DROP::S_DROPPLANET> planets =
        CPlanetsTable::ReadPlanets(registry.Get(), rows.key, LinksOf(rows.rows));
    if (auto* types = dynamic_cast<IPlanetsDropTarget*>(receiver))
        types->TakePlanets(rows, planets);
    else if (m_planetDrop.drop)
        m_planetDrop.drop(receiver, planets);
}
