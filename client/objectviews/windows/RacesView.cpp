/*
 * Puts the races table into a window: it holds the current mode record, asks for refills and
 * carries out commands on the marked rows. Each mode change copies the record, edits the copy and
 * sets a new one, after which the fill routine of CRacesTable produces the rows. A command first
 * turns the marks into copied race records, then opens a dialog, calls a hook or posts order text
 * to the document. Marks also flow between windows: planets marked elsewhere arrive in
 * OnPlanetsMarked, and this view's own marks leave through UpdateStatusLine.
 */
#include "client/objectviews/windows/RacesView.h"

#include <QMenu>
#include <cstring>

#include "client/document/DocumentDescriptions.h"
#include "client/document/DocumentGameData.h"
#include "client/document/DocumentOrders.h"
#include "client/document/GameParts.h"
#include "client/objectviews/ObjectViewStrings.h"
#include "client/objectviews/windows/ShipTypesView.h"
#include "client/script/TableCatalog.h"
#include "client/tables/RacesModeDialog.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/widgets/BaseFrame.h"
#include "client/widgets/InputDialogs.h"
#include "client/widgets/WindowContext.h"
#include "client/widgets/WindowHelpers.h"

CRacesView::CRacesView(CTableCatalog& catalog, CGameParts* document, int32_t tableId, QWidget* parent)
    : CObjectTableView(catalog, document, tableId, CRacesTable::FillRoutine(), parent) {
    CRacesTable::InstallDefaultColumns(catalog, tableId);
    ConnectToDocument(*this, document);
    // FullMode and the fill read the mode from the state, so a default record, with dead races
    // hidden, is set from the start.
    State().SetMode(CRacesTable::MakeMode({}));
    // The text prompt and the colour dialog are held as functions, so that they can be replaced
    // after construction. Both may also be set empty, in which case their commands do nothing.
    m_input = TextInput(CRacesTable::CMD_DESCRIPTION);
    m_choose = [this](COLORREF& color) { return ChooseColorWithCustomColors(color, this); };
}

CViewTablesContainer::ViewFactory CRacesView::Factory(CTableCatalog& catalog, CGameParts* document) {
    return FactoryOf<CRacesView>(catalog, document);
}

CRacesViewMode CRacesView::FullMode() const {
    return CRacesTable::ModeOf(const_cast<CRacesView*>(this)->State().Mode());
}

// Replaces only the values the dialog edits. The published record still carries this view's own
// place and planets, which is why OnModeChanged does not take those over.
void CRacesView::SetMode(const S_RACESMODEVALUES& values) {
    CRacesViewMode mode = FullMode();
    mode.values = values;
    PublishMode(CRacesTable::MakeMode(mode));
}

bool CRacesView::OnModeChanged(int32_t tableId, const AUTO::CSmartPtr<IBaseViewMode>& mode) {
    const auto* m = dynamic_cast<const CRacesViewMode*>(mode.Get());
    // A mode for another table id, or a record of another type, is left for others to handle.
    if (tableId != TableId() || !m) return false;
    // When the state already holds this very record there is nothing to merge, and a refill is
    // enough.
    if (State().Mode().Get() != mode.Get()) {
        // Where the view sits, and the planets it follows, stay its own.
        CRacesViewMode own = *m;
        const CRacesViewMode current = FullMode();
        own.atPlanets = current.atPlanets;
        own.planets = current.planets;
        State().SetMode(CRacesTable::MakeMode(own));
    }
    RequestRefill();
    return true;
}

// Remembers the frame for RestoreModeState, which works out atPlanets from it. Unlike the other
// mode changes here, this one asks for no refill itself.
void CRacesView::SetFrameCommandId(int id) {
    m_frameId = id;
    CRacesViewMode mode = FullMode();
    mode.atPlanets = id == CRacesTable::kPlanetsFrame;
    State().SetMode(CRacesTable::MakeMode(mode));
}

QWidget* CRacesView::CreateModeDialog() { return new CRacesModeDialog(this, this); }

void CRacesView::SaveModeState(S_WINDOWCONTEXT& context) {
    CRacesTable::SaveMode(FullMode(), context, TableSettings());
}

void CRacesView::RestoreModeState(S_WINDOWCONTEXT& context) {
    CRacesViewMode mode = CRacesTable::RestoreMode(context, TableSettings(), m_frameId);
    // RestoreMode builds a fresh record without planets. Without this line a tab under the planets
    // table would lose the marks it follows and stay empty until planets are marked again.
    mode.planets = FullMode().planets;
    State().SetMode(CRacesTable::MakeMode(mode));
    RequestRefill();
}

void CRacesView::OnPlanetsMarked(const S_MARKEDROWS& rows) {
    CRacesViewMode mode = FullMode();
    // A view outside the planets frame ignores these marks and saves itself a refill.
    if (!mode.atPlanets) return;
    mode.planets = rows;
    State().SetMode(CRacesTable::MakeMode(mode));
    RequestRefill();
}

void CRacesView::UpdateStatusLine() {
    CTableView::UpdateStatusLine();
    S_MARKEDROWS rows;
    // The key goes with the links, since a page and slot can be resolved only in the database of
    // that turn.
    rows.key = Key();
    const CTableHeader header = State().Header();
    for (const TableRow& r : MarkedRows()) {
        const S_TABLECELL* name = CellOfColumn(header, *r, CRacesTable::kNameColumn);
        rows.rows.push_back(S_NAMEDLINK{S_STORAGELINK(r->page, r->slot), CellText(name ? *name : S_TABLECELL())});
    }
    TellMarks(rows, &IFrameMarksListener::OnRacesMarked);
}

// ---- commands ---------------------------------------------------------------------------------------

bool CRacesView::BuildMenu(QMenu& menu) {
    if (!m_document) return false;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    // Without the shown turn's database the marks cannot be read, so no menu is offered.
    if (!registry || !registry->Find(Key())) return false;
    const auto races = CRacesTable::MarkedRaces(registry.Get(), Key(), MarkedRows());
    const uint32_t options = registry->GetOptions();
    for (int id : {CRacesTable::CMD_PEACE, CRacesTable::CMD_WAR, CRacesTable::CMD_VOTE, CRacesTable::CMD_DESCRIPTION,
                   CRacesTable::CMD_COPY, CRacesTable::CMD_MAIL, CRacesTable::CMD_COLOR, CRacesTable::CMD_TRUST_ON,
                   CRacesTable::CMD_TRUST_OFF}) {
        const bool enabled = CRacesTable::Enabled(id, races, Key().raceName, options);
        // Mail needs a starter from the host as well as a suitable mark.
        AddCommand(menu, id, enabled && (id != CRacesTable::CMD_MAIL || m_mail));
    }
    Filters().AppendManualFilterCommands(menu);
    return true;
}

// Can be called without the menu, so it reads the marks again and repeats the checks that matter.
// Only peace, war, vote and trust reach the order text at the end; the others return an empty text
// even when they did their work.
std::u16string CRacesView::RunCommand(int command) {
    if (!m_document) return {};
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    const S_GAMEKEY key = Key();
    // MarkedRaces releases the database before it returns, and the result holds copies. The
    // dialogs opened below therefore do not keep the turn locked while the user thinks.
    const auto races = CRacesTable::MarkedRaces(registry.Get(), key, MarkedRows());
    if (races.empty()) return {};
    switch (command) {
        case CRacesTable::CMD_DESCRIPTION:
            EditDescription(races);
            return {};
        case CRacesTable::CMD_COPY: {
            QStringList names;
            for (const auto& r : races) names << QString::fromStdU16String(r.name);
            CopyTextToClipboard(this, names.join(QLatin1Char(',')));
            return {};
        }
        case CRacesTable::CMD_MAIL:
            // The options are passed as 0 because the mail test does not look at them.
            if (m_mail && CRacesTable::Enabled(command, races, key.raceName, 0)) m_mail(races.front().name);
            return {};
        case CRacesTable::CMD_COLOR:
            ChooseColor(races);
            return {};
        case CRacesTable::CMD_TRUST_ON:
        case CRacesTable::CMD_TRUST_OFF:
            // Orders knows nothing of the game options, so the trust option has to be tested here.
            if (!registry || !(registry->GetOptions() & 0x2)) return {};
            break;
        default:
            break;
    }
    const std::u16string orders = CRacesTable::Orders(command, races, key.raceName);
    // An empty text means that no marked race fits the command, and nothing is posted.
    if (!orders.empty()) m_document->Orders().PostOrders(key, orders);
    return orders;
}

void CRacesView::EditDescription(const std::vector<CRacesTable::S_MARKEDRACE>& races) {
    if (!m_input) return;
    const S_GAMEKEY key = Key();
    std::u16string common;
    bool differ = false;
    // Finds the text to start the prompt with. Races without a description do not count: "x", none
    // and "x" start with "x", while "x" and "y" start with an empty prompt.
    for (const auto& r : races) {
        const std::u16string text = m_document->Descriptions().Race(key.raceName, r.name);
        if (text.empty()) continue;
        if (common.empty())
            common = text;
        else if (common != text)
            differ = true;
    }
    QString text = differ ? QString() : QString::fromStdU16String(common);
    if (!m_input(text)) return;
    // The answer replaces the description of each marked race, including those that differed or
    // had none. A cancelled prompt has already returned above.
    for (const auto& r : races) m_document->Descriptions().SetRace(key.raceName, r.name, text.toStdU16String());
    RequestRefill();
}

void CRacesView::ChooseColor(const std::vector<CRacesTable::S_MARKEDRACE>& races) {
    if (!m_choose) return;
    const S_RACECOLORS first = m_document->Descriptions().GetRaceColors(races.front().name, true);
    // A race at war (relation 0) uses colour slot 1, any other slot 0. The dialog starts from the
    // first race's colour; the list must not be empty, which RunCommand ensures.
    const int slot = races.front().relation == 0 ? 1 : 0;
    COLORREF color = first.colors[slot];
    if (m_choose(color)) {
        for (const auto& r : races) {
            // The colours are read again for each race so that its other slot is kept. The slot
            // follows each race's own relation: with one race at war and one at peace, the chosen
            // colour goes to slot 1 of the first and slot 0 of the second.
            S_RACECOLORS colors = m_document->Descriptions().GetRaceColors(r.name, true);
            colors.colors[r.relation == 0 ? 1 : 0] = color;
            m_document->Descriptions().SetColors(r.name, colors);
        }
    }
    // Every window under the view's top-level window draws the new race colours.
    ForEachDescendantAs<IOptionsListener>(window(), [](auto& listener) { listener.OnOptionsChanged(false); });
}

// ---- dragging races out -----------------------------------------------------------------------------

QWidget* CRacesView::DropTargetOf(QWidget* target) const {
    // The widget under the pointer may be an inner part of the receiver, such as a scroll area's
    // viewport, so its parent is tried too, but nothing further up. This view is never its own
    // target, and a null target gives null.
    for (QWidget* w : {target, target ? target->parentWidget() : nullptr}) {
        if (!w || w == this) continue;
        if (qobject_cast<CShipTypesView*>(w)) return w;
        if (m_drop.accepts && m_drop.accepts(w)) return w;
    }
    return nullptr;
}

int CRacesView::QueryDropTarget(QWidget* target, const QPoint& globalPos) {
    // Uses the same search as DropRows, so a target accepted during the drag is found the same way
    // on release.
    if (DropTargetOf(target)) return DROP_ON_RELEASE;
    return CTableView::QueryDropTarget(target, globalPos);
}

void CRacesView::DropRows(QWidget* target, const S_MARKEDROWS& rows) {
    QWidget* receiver = DropTargetOf(target);
    if (!receiver || !m_document || rows.rows.empty()) return;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    // Looks up the turn the rows were dragged from, by their own key and not the view's current
    // one, because the links belong to that database.
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(rows.key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return;
    std::vector<DROP::S_DROPRACE> races;
    {
        // The block ends the lock before the receiver is called, so whatever the receiver does
        // runs without this view holding the database.
        CObjectLock<CGameDB> lock(db.Get());
        CTurnReader reader(*db);
        for (const auto& r : rows.rows) {
            DROP::S_DROPRACE race;
            if (reader.GetRace(r.link, race)) races.push_back(std::move(race));
        }
    }
    if (races.empty()) return;
    // The ship types table shows one race, so it takes the first that could be read. Other
    // receivers get the whole list through the drop hook.
    if (auto* types = qobject_cast<CShipTypesView*>(receiver))
        types->TakeRace(races.front().raceName);
    else if (m_drop.drop)
        m_drop.drop(receiver, races);
}
