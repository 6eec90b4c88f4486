/*
 * Turns frame messages, menu commands and drags into a new mode record, order text or a list of
 * types handed to a callback. A selection message goes through CShipTypesTable, which returns a
 * changed copy of the mode, and TakeMode stores it and refills when asked. The commands that act
 * on marked rows share one path: they need a document, take its registry, read the types afresh
 * through the marked links and stop or pass on the result. Orders go out through the document's
 * PostOrders, while descriptions are written straight to the document.
 */
#include "client/objectviews/windows/ShipTypesView.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>

#include "client/document/DocumentDescriptions.h"
#include "client/document/DocumentGameData.h"
#include "client/document/DocumentOrders.h"
#include "client/document/GameParts.h"
#include "client/foundation/StringIds.h"
#include "client/objectviews/CurrentTurnRaces.h"
#include "client/objectviews/ObjectViewStrings.h"
#include "client/objectviews/windows/TypeRenameDlg.h"
#include "client/tables/TypesModeDialog.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/widgets/BaseFrame.h"
#include "client/widgets/InputDialogs.h"
#include "client/widgets/WindowContext.h"

CShipTypesView::CShipTypesView(CTableCatalog& catalog, CGameParts* document, int32_t tableId, QWidget* parent)
    : CObjectTableView(catalog, document, tableId, CShipTypesTable::FillRoutine(), parent) {
    CShipTypesTable::InstallDefaultColumns(catalog, tableId);
    ConnectToDocument(*this, document);
    State().SetMode(CShipTypesTable::MakeMode({}));
    // The dialogs are held as callables, so they can be replaced without touching the commands;
    // each command tests its callable for empty before calling it.
    m_runRename = [](CTypeRename& dialog) { return dialog.exec() == QDialog::Accepted; };
    m_input = TextInput(CMD_DESCRIPTION);
    m_inform = [this](const QString& text) { QMessageBox::information(this, QString(), text); };
}

CViewTablesContainer::ViewFactory CShipTypesView::Factory(CTableCatalog& catalog, CGameParts* document) {
    return FactoryOf<CShipTypesView>(catalog, document);
}

// ---- the mode ------------------------------------------------------------------------------------

CShipTypesViewMode CShipTypesView::FullMode() const {
    // State() needs a non-const view, hence the cast. ModeOf hands back a copy, so changing the
    // result leaves the stored mode alone.
    return CShipTypesTable::ModeOf(const_cast<CShipTypesView*>(this)->State().Mode());
}

S_TYPESMODEVALUES CShipTypesView::Mode() const { return FullMode().values; }

void CShipTypesView::SetMode(const S_TYPESMODEVALUES& values) {
    // Starts from the whole record so that the frame flags and the marked planets and races
    // survive a change of the values.
    CShipTypesViewMode mode = FullMode();
    mode.values = values;
    PublishMode(CShipTypesTable::MakeMode(mode));
}

// Returns false for another table's message or another kind of mode, and true once the message is
// taken.
bool CShipTypesView::OnModeChanged(int32_t tableId, const AUTO::CSmartPtr<IBaseViewMode>& mode) {
    const auto* m = dynamic_cast<const CShipTypesViewMode*>(mode.Get());
    if (tableId != TableId() || !m) return false;
    // Compares the objects, not their contents: when the stored mode is the very one announced,
    // only the refill is left to do.
    if (State().Mode().Get() != mode.Get()) {
        // The frame this view sits in stays its own.
        CShipTypesViewMode own = *m;
        const CShipTypesViewMode current = FullMode();
        // After these four assignments only the values come from the sender. A field added to the
        // record would be taken from the sender too unless it is put back here.
        own.linkedFrame = current.linkedFrame;
        own.planetsFrame = current.planetsFrame;
        own.planets = current.planets;
        own.races = current.races;
        State().SetMode(CShipTypesTable::MakeMode(own));
    }
    RequestRefill();
    return true;
}

// Wraps the copy in a new mode object instead of editing the stored one, which a running fill may
// still be reading. With refill false the rows on screen stay as they are.
void CShipTypesView::TakeMode(const CShipTypesViewMode& mode, bool refill) {
    State().SetMode(CShipTypesTable::MakeMode(mode));
    if (refill) RequestRefill();
}

QStringList CShipTypesView::RaceNames() const { return CurrentTurnRaceNames(m_document); }

QWidget* CShipTypesView::CreateModeDialog() { return new CTypesModeDialog(this, this); }

void CShipTypesView::SaveModeState(S_WINDOWCONTEXT& context) {
    CShipTypesTable::SaveMode(FullMode(), context, TableSettings());
}

void CShipTypesView::RestoreModeState(S_WINDOWCONTEXT& context) {
    CShipTypesViewMode mode = CShipTypesTable::RestoreMode(context, TableSettings(), m_frameId);
    const CShipTypesViewMode current = FullMode();
    // Marked rows are not part of the stored form, so they are carried over from the current mode
    // before it is replaced.
    mode.planets = current.planets;
    mode.races = current.races;
    TakeMode(mode, true);
}

void CShipTypesView::SetFrameCommandId(int id) {
    m_frameId = id;
    S_WINDOWCONTEXT context;
    context.texts[QStringLiteral("TypesTableMode")] = QString();
    // Asks RestoreMode what frame id implies, using a throwaway context and no settings, so the
    // frame rules stay in one place. Only the fields copied below are used.
    CShipTypesViewMode framed = CShipTypesTable::RestoreMode(context, {}, id);
    CShipTypesViewMode mode = FullMode();
    mode.linkedFrame = framed.linkedFrame;
    mode.planetsFrame = framed.planetsFrame;
    // The planets frame also dictates the selection source, race-only and following the selection.
    // The production check, race colours and waste threshold keep their current values.
    if (mode.planetsFrame) {
        mode.values.target = framed.values.target;
        mode.values.raceFlag = framed.values.raceFlag;
        mode.values.fourth = framed.values.fourth;
    }
    TakeMode(mode, false);
}

// ---- selections from the frame ----------------------------------------------------------------------

void CShipTypesView::OnPlanetsMarked(const S_MARKEDROWS& rows) {
    bool refill = false;
    // No result means the mode stays. A result with refill still false is stored without filling
    // the table again.
    if (const auto mode = CShipTypesTable::PlanetsMarked(FullMode(), rows, refill)) TakeMode(*mode, refill);
}

void CShipTypesView::OnRacesMarked(const S_MARKEDROWS& rows) {
    bool refill = false;
    if (const auto mode = CShipTypesTable::RacesMarked(FullMode(), rows, refill)) TakeMode(*mode, refill);
}

void CShipTypesView::TakePlanets(const S_MARKEDROWS& rows, const std::vector<DROP::S_DROPPLANET>&) {
    // Unlike marking, a drop that changes the mode always refills.
    if (const auto mode = CShipTypesTable::PlanetsDropped(FullMode(), rows)) TakeMode(*mode, true);
}

void CShipTypesView::TakeRace(const std::u16string& race) {
    if (const auto mode = CShipTypesTable::RacesDropped(FullMode(), race)) TakeMode(*mode, true);
}

// ---- commands ---------------------------------------------------------------------------------------

bool CShipTypesView::BuildMenu(QMenu& menu) {
    bool change = true;
    if (m_document) {
        // The local smart pointer keeps the registry alive while its raw pointer is in use.
        AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
        const auto state = CShipTypesTable::CanChangeMarked(registry.Get(), Key(), MarkedRows());
        // There are three outcomes: no value means the database is not open and no menu is built,
        // while false still builds it with rename and delete disabled.
        if (!state) return false;
        change = *state;
    }
    const bool marked = !MarkedRows().empty();
    // The calculator is where ships are designed: it opens also with no type marked.
    AddCommands(menu, {{CMD_TO_CALCULATOR, m_calculator != nullptr},
                       {CMD_RENAME, change},
                       {CMD_DELETE, change},
                       {CMD_DELETE_UNUSED, m_document != nullptr},
                       {CMD_DESCRIPTION, marked}});
    Filters().AppendManualFilterCommands(menu);
    return true;
}

void CShipTypesView::RunCommand(int command) {
    switch (command) {
        case CMD_TO_CALCULATOR:
        case CMD_TO_CALCULATOR_KEY:
            SendToCalculator();
            break;
        case CMD_RENAME:
            RenameTypes();
            break;
        case CMD_DELETE:
            DeleteMarked();
            break;
        case CMD_DELETE_UNUSED:
            DeleteUnused();
            break;
        case CMD_DESCRIPTION:
            EditDescription();
            break;
        default:
            break;
    }
}

void CShipTypesView::OnActivateRows(const TableRows&, const S_GAMEKEY&) {
    // In the planets frame, activating a row orders production on the selected planets; elsewhere
    // it opens the calculator. Both work from the marked rows, not from the arguments.
    if (FullMode().planetsFrame)
        OrderProduction();
    else
        SendToCalculator();
}

void CShipTypesView::SendToCalculator() {
    if (!m_document || !m_calculator) return;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    // An empty list is passed on as well, so the calculator opens with nothing marked.
    m_calculator(CShipTypesTable::ReadTypes(registry.Get(), Key(), MarkedLinks()));
}

std::u16string CShipTypesView::OrderProduction() {
    if (!m_document) return {};
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    const S_GAMEKEY key = Key();
    // Two marked types and three selected planets, all of the key's race, give six order lines,
    // posted in one call.
    const std::u16string orders =
        CShipTypesTable::ProductionOrders(registry.Get(), key, FullMode().planets, MarkedRows());
    if (!orders.empty()) m_document->Orders().PostOrders(key, orders);
    return orders;
}

std::u16string CShipTypesView::RenameTypes() {
    if (!m_document) return {};
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    // Copied before the dialog runs, so the orders go to the same key the types were read from.
    const S_GAMEKEY key = Key();
    auto marked = CShipTypesTable::ReadTypes(registry.Get(), key, MarkedLinks());
    if (marked.empty()) return {};
    CTypeRename dialog(std::move(marked), CShipTypesTable::RaceTypes(registry.Get(), key, key.raceName), this);
    if (!m_runRename || !m_runRename(dialog)) return {};
    const std::u16string orders = dialog.OrderText();
    if (!orders.empty()) m_document->Orders().PostOrders(key, orders);
    return orders;
}

// Needs a document: both callers check for one before they build the plan.
std::u16string CShipTypesView::Delete(const CShipTypesTable::S_DELETEPLAN& plan) {
    if (plan.blockedText) {
        if (m_inform) m_inform(CStringTable::Format(plan.blockedText, plan.blockedArgs));
        return {};
    }
    const QString question = CStringTable::Format(STRID::DeleteShipTypesQuestion, {QString::number(plan.count)});
    // Anything but Yes cancels, and a plan without orders posts nothing even after Yes.
    if (AskQuestion(this, question) != QMessageBox::Yes || plan.orders.empty()) return {};
    m_document->Orders().PostOrders(Key(), plan.orders);
    return plan.orders;
}

std::u16string CShipTypesView::DeleteMarked() {
    if (!m_document) return {};
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    const auto types = CShipTypesTable::ReadTypes(registry.Get(), Key(), MarkedLinks());
    if (types.empty()) return {};
    return Delete(CShipTypesTable::DeleteMarked(types));
}

std::u16string CShipTypesView::DeleteUnused() {
    if (!m_document) return {};
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    const S_GAMEKEY key = Key();
    // Works on all types of the key's race, whatever is marked.
    return Delete(CShipTypesTable::DeleteUnused(CShipTypesTable::RaceTypes(registry.Get(), key, key.raceName)));
}

void CShipTypesView::EditDescription() {
    if (!m_document || !m_input) return;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    const auto types = CShipTypesTable::ReadTypes(registry.Get(), Key(), MarkedLinks());
    if (types.empty()) return;
    // Types described "scout" and blank start the input with "scout"; "scout" and "tanker" start
    // it empty. Accepting writes the one text to every marked type, replacing what each had.
    QString text = QString::fromStdU16String(CShipTypesTable::CommonDescription(*m_document, types));
    if (!m_input(text)) return;
    for (const auto& t : types) m_document->Descriptions().SetShipType(t.owner.raceName, t.name, text.toStdU16String());
    // The description column is filled by the fill routine, so the new text shows only after a
    // refill.
    RequestRefill();
}

// ---- dragging types out -----------------------------------------------------------------------------

QWidget* CShipTypesView::DropTargetOf(QWidget* target) const {
    // Tries the widget under the cursor, then its direct parent and no higher, because the cursor
    // may be over an inner part of the receiver. This view itself is never a receiver.
    for (QWidget* w : {target, target ? target->parentWidget() : nullptr})
        if (w && w != this && m_drop.accepts && m_drop.accepts(w)) return w;
    return nullptr;
}

int CShipTypesView::QueryDropTarget(QWidget* target, const QPoint& globalPos) {
    if (target && m_drop.mapDocument) {
        // A map decides alone, before any other receiver is asked: a map of this document accepts
        // the types, and a map of another document refuses them.
        if (CGameParts* map = m_drop.mapDocument(target)) return map == m_document ? DROP_ON_RELEASE : DROP_REFUSED;
    }
    if (DropTargetOf(target)) return DROP_ON_RELEASE;
    return CTableView::QueryDropTarget(target, globalPos);
}

void CShipTypesView::DropRows(QWidget* target, const S_MARKEDROWS& rows) {
    QWidget* receiver = DropTargetOf(target);
    if (!receiver || !m_document || !m_drop.drop) return;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    // Uses the key that came with the dragged rows, since their links belong to that key and not
    // necessarily to the view's current one.
    m_drop.drop(receiver, CShipTypesTable::ReadTypes(registry.Get(), rows.key, LinksOf(rows.rows)));
}
