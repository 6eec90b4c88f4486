/*
 * Shows the projected turns of one planet and turns the player's menu choices and cell clicks into
 * changes of its plans. The edits work on a copy: FetchWorkingElement fills m_element and m_turns
 * from the document and the marked rows, RunCommand changes that copy, and Store hands it back.
 * The fetch therefore has to come before RunCommand, as BuildMenu and OnActivateCell arrange it.
 * Marked planets and a change of the shown turn take another path, replacing the document's
 * development without touching the copy. The number of turns travels separately, as the view's
 * mode.
 */
#include "client/objectviews/windows/PlanetCalculator.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>

#include "client/document/DocumentGameData.h"
#include "client/document/DocumentPlanetDevelopments.h"
#include "client/document/DocumentSelection.h"
#include "client/document/GameParts.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/objectviews/ObjectViewStrings.h"
#include "client/objectviews/windows/PlanetCalcModeDialog.h"
#include "client/objectviews/windows/PlanetsTable.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"

// Sets 20 turns as the starting mode and fills the three hooks with real dialogs, which the
// setters in the header can replace afterwards.
CPlanetCalculator::CPlanetCalculator(CTableCatalog& catalog, CGameParts* document, int32_t tableId, QWidget* parent)
    : CObjectTableView(catalog, document, tableId, CPlanetCalcTable::FillRoutine(), parent) {
    // Its refills are the document's, so a change of the current planet shows here.
    ConnectToDocument(*this, document);
    CPlanetCalcTable::InstallDefaultColumns(catalog, tableId);
    State().SetMode(CPlanetCalcTable::MakeMode(20));
    // The ok flag tells Cancel from an entered 0: Cancel gives nullopt, while 0 is a valid amount.
    // Negative input down to -1e9 is accepted too, with two decimals.
    m_askNumber = [this](const QString& prompt, float start) -> std::optional<float> {
        bool ok = false;
        const double v = QInputDialog::getDouble(this, window()->windowTitle(), prompt, start, -1e9, 1e9, 2, &ok);
        return ok ? std::optional<float>(float(v)) : std::nullopt;
    };
    // Saving uses AnyFile so that a name not on disk yet can be entered; loading insists on an
    // existing file. An empty string stands for Cancel, and RunCommand relies on that.
    m_chooseFile = [this](bool save) {
        const QString filter = LoadResString(STRID::PlanetDevRulesFilter);
        QFileDialog dialog(this, QString(), QString(), filter);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("pdr"));
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().front()
                                                                                       : QString();
    };
    m_reportError = [this](const QString& text) { QMessageBox::critical(this, window()->windowTitle(), text); };
}

// Without a document or registry no option bit is set, so BuildMenu leaves the research command
// disabled.
uint32_t CPlanetCalculator::Options() const {
    if (!m_document) return 0;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    return registry ? registry->GetOptions() : 0;
}

// Publishes the mode instead of setting it here; each calculator, this one included, takes it over
// in OnModeChanged.
void CPlanetCalculator::SetTurns(int turns) { PublishMode(CPlanetCalcTable::MakeMode(turns)); }

// The cast turns away a null mode as well as one of another type, so the state keeps its old mode
// in both cases.
bool CPlanetCalculator::OnModeChanged(int32_t tableId, const AUTO::CSmartPtr<IBaseViewMode>& mode) {
    if (tableId != TableId() || !dynamic_cast<const CPlanetCalcMode*>(mode.Get())) return false;
    State().SetMode(mode);
    RequestRefill();
    return true;
}

QWidget* CPlanetCalculator::CreateModeDialog() { return new CPlanetCalcModeDialog(this); }

void CPlanetCalculator::SaveModeState(S_WINDOWCONTEXT& context) { CPlanetCalcTable::SaveMode(Turns(), context); }

// Sets the mode on this view alone, without publishing it, so restoring one window does not change
// the number of turns in the others.
void CPlanetCalculator::RestoreModeState(S_WINDOWCONTEXT& context) {
    State().SetMode(CPlanetCalcTable::MakeMode(CPlanetCalcTable::RestoreMode(context)));
    RequestRefill();
}

// Clears both members first, so after a false return no turns or plans of an earlier planet are
// left for a command to act on. A row's page holds its turn number, which is how marked rows
// become m_turns.
bool CPlanetCalculator::FetchWorkingElement() {
    m_turns.clear();
    m_element = CPlanetDevElement();
    if (!m_document || !m_document->PlanetDevelopments().GetCurrent(m_element)) return false;
    for (const TableRow& row : State().Rows())
        if (row && row->m_selected) m_turns.push_back(uint16_t(row->page));
    return true;
}

// Goes through the marked planets in order and stops at the first that qualifies; when none does,
// the current development stays as it was.
void CPlanetCalculator::OnPlanetsMarked(const S_MARKEDROWS& rows) {
    if (!m_document || rows.rows.empty()) return;
    std::vector<S_STORAGELINK> links;
    for (const S_NAMEDLINK& row : rows.rows) links.push_back(row.link);
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    for (const DROP::S_DROPPLANET& planet : CPlanetsTable::ReadPlanets(registry.Get(), rows.key, links)) {
        // Only a planet of the race whose turn is shown has a development to project.
        if (planet.planet.state != 2 || planet.owner.raceName != rows.key.raceName) continue;
        // A development already kept for this turn, revision and race is reused, since building a
        // new one would lose its plans. If it is current already, nothing is stored.
        CPlanetDevElement kept;
        if (m_document->PlanetDevelopments().Get(planet.planet.number, kept) && kept.turn == rows.key.turn &&
            kept.revision == rows.key.revision && kept.raceName == rows.key.raceName) {
            if (m_document->PlanetDevelopments().CurrentPlanet() != planet.planet.number)
                m_document->PlanetDevelopments().SetCurrent(kept);
            return;
        }
        // A fresh element takes its planet data through the base class part and starts without
        // plans. Turn, revision and race must be filled in as well, because FollowShownTurn
        // compares them to decide whether the element is out of date.
        CPlanetDevElement element;
        static_cast<DROP::S_DROPPLANET&>(element) = planet;
        element.turn = rows.key.turn;
        element.revision = rows.key.revision;
        element.raceName = rows.key.raceName;
        std::vector<CPlanetDevElement> list{std::move(element)};
        m_document->PlanetDevelopments().SetAll(list);
        return;
    }
}

void CPlanetCalculator::OnRowsShown() { FollowShownTurn(); }

void CPlanetCalculator::FollowShownTurn() {
    if (!m_document) return;
    // The calculator's own rows belong to no turn: the turn is the one the document shows.
    const S_GAMEKEY key = m_document->Selection().Key();
    CPlanetDevElement current;
    if (!key.IsValid() || !m_document->PlanetDevelopments().GetCurrent(current)) return;
    // All three parts must match, so a new revision of the same turn also causes a retake. Leaving
    // here on a match keeps an up-to-date pane from replacing its element each time rows are
    // shown.
    if (current.turn == key.turn && current.revision == key.revision && current.raceName == key.raceName) return;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return;
    S_STORAGELINK link;
    {
        // The inner scope ends the lock before db.Release() gives up the reference: the lock was
        // made from the raw pointer and must not outlive it.
        CObjectLock<CGameDB> lock(db.Get());
        link = db->FindPlanetByNumber(current.planet.number);
    }
    db.Release();
    const std::vector<DROP::S_DROPPLANET> found = CPlanetsTable::ReadPlanets(registry.Get(), key, {link});
    // The number is compared again because the result must be the same planet, not just some
    // planet; state and owner are the same test as in OnPlanetsMarked.
    const bool held = !found.empty() && found.front().planet.number == current.planet.number &&
                      found.front().planet.state == 2 && found.front().owner.raceName == key.raceName;
    if (!held) {
        // The planet is not the race's in that turn: nothing to project.
        m_document->PlanetDevelopments().SetCurrentPlanet(-1);
        RequestRefill();
        return;
    }
    // Planet data comes from the shown turn, plans from the old element. With plans for turns 10,
    // 11 and 14 and turn 11 now shown, those for 11 and 14 are carried over and the one for 10 is
    // dropped.
    CPlanetDevElement element;
    static_cast<DROP::S_DROPPLANET&>(element) = found.front();
    element.turn = key.turn;
    element.revision = key.revision;
    element.raceName = key.raceName;
    // Plans of turns that are still to come in the shown turn stay the player's.
    for (const auto& [turn, change] : current.m_Changes)
        if (turn >= key.turn) element.m_Changes.emplace(turn, change);
    std::vector<CPlanetDevElement> list{std::move(element)};
    m_document->PlanetDevelopments().SetAll(list);
}

void CPlanetCalculator::Store() {
    if (m_document) m_document->PlanetDevelopments().SetCurrent(m_element);
}

// Fetches the working copy and the marks that RunCommand will use once a command is picked. The
// false return comes before anything is added to the menu.
bool CPlanetCalculator::BuildMenu(QMenu& menu) {
    if (!FetchWorkingElement()) return false;
    const bool marked = !m_turns.empty();
    // The order here is the order in the menu; 0 stands for a separator.
    const int commands[] = {CMD_CAPITAL_ARRIVING,
                            CMD_COLONISTS_ARRIVING,
                            CMD_MATERIALS_ARRIVING,
                            0,
                            CMD_KIND_CAPITAL,
                            CMD_KIND_MATERIALS,
                            CMD_KIND_RESEARCH,
                            CMD_KIND_TECHNOLOGY,
                            CMD_KIND_SHIPS,
                            0,
                            CMD_DELETE_PLANS,
                            CMD_CLEAR_PLANS,
                            0,
                            CMD_SAVE_PLANS,
                            CMD_LOAD_PLANS};
    const uint32_t options = Options();
    for (int id : commands) {
        if (id == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = AddCommand(menu, id);
        // These commands act on marked turns and are disabled without any. CMD_KIND_SHIPS needs
        // its own test because its id, 32995, lies outside the range 32932 to 32935 of the other
        // kinds.
        if (id == CMD_DELETE_PLANS || id == CMD_CAPITAL_ARRIVING || id == CMD_COLONISTS_ARRIVING ||
            id == CMD_MATERIALS_ARRIVING || (id >= CMD_KIND_CAPITAL && id <= CMD_KIND_TECHNOLOGY) ||
            id == CMD_KIND_SHIPS)
            action->setEnabled(marked);
        // Has to follow the general test, as it overrides that result: research needs both a
        // marked turn and the terraforming option.
        if (id == CMD_KIND_RESEARCH) action->setEnabled(marked && (options & GO_TERRAFORMING));
    }
    Filters().AppendManualFilterCommands(menu);
    return true;
}

// Only the three arriving-amount columns react. The marks are fetched again from the view, so the
// rows passed in are not used.
void CPlanetCalculator::OnActivateCell(int columnId, const TableRows&, const S_GAMEKEY&) {
    if (!FetchWorkingElement()) return;
    switch (columnId) {
        case CPlanetCalcTable::kCapitalInColumn:
            RunCommand(CMD_CAPITAL_ARRIVING);
            break;
        case CPlanetCalcTable::kMaterialsInColumn:
            RunCommand(CMD_MATERIALS_ARRIVING);
            break;
        case CPlanetCalcTable::kColonistsInColumn:
            RunCommand(CMD_COLONISTS_ARRIVING);
            break;
        default:
            break;
    }
}

// The prompt is the column's id, used here as a string id. Cancel leaves the plans untouched,
// while an entered 0 is written like any other amount.
void CPlanetCalculator::EditAmount(CPlanetCalcTable::EAmount which, int prompt) {
    if (m_turns.empty() || !m_askNumber) return;
    const auto value = m_askNumber(LoadResString(prompt), CPlanetCalcTable::InitialAmount(m_element, m_turns, which));
    if (!value) return;
    CPlanetCalcTable::SetAmount(m_element, m_turns, which, *value);
    Store();
}

void CPlanetCalculator::RunCommand(int command) {
    switch (command) {
        case CMD_DELETE_PLANS:
            m_element.RemoveTurnChanges(m_turns);
            Store();
            break;
        case CMD_CLEAR_PLANS:
            m_element.m_Changes.clear();
            Store();
            break;
        case CMD_KIND_CAPITAL:
        case CMD_KIND_MATERIALS:
        case CMD_KIND_RESEARCH:
        case CMD_KIND_TECHNOLOGY:
            // The kind is the distance from CMD_KIND_CAPITAL, so these four ids must stay
            // consecutive and in this order: CMD_KIND_RESEARCH gives 32934 - 32932 = 2. The ships
            // command would give 63 and therefore passes 4 itself.
            CPlanetCalcTable::SetKind(m_element, m_turns, command - CMD_KIND_CAPITAL);
            Store();
            break;
        case CMD_KIND_SHIPS:
            CPlanetCalcTable::SetKind(m_element, m_turns, 4);
            Store();
            break;
        case CMD_CAPITAL_ARRIVING:
            EditAmount(CPlanetCalcTable::CAPITAL, CPlanetCalcTable::kCapitalInColumn);
            break;
        case CMD_COLONISTS_ARRIVING:
            EditAmount(CPlanetCalcTable::COLONISTS, CPlanetCalcTable::kColonistsInColumn);
            break;
        case CMD_MATERIALS_ARRIVING:
            EditAmount(CPlanetCalcTable::MATERIALS, CPlanetCalcTable::kMaterialsInColumn);
            break;
        // Writes the working copy to the file; the plans do not change, so there is no Store.
        case CMD_SAVE_PLANS: {
            const QString path = m_chooseFile ? m_chooseFile(true) : QString();
            if (path.isEmpty()) break;
            QString error;
            if (!SavePlanetDevFile(path, m_element, &error) && m_reportError) m_reportError(error);
            break;
        }
        case CMD_LOAD_PLANS: {
            const QString path = m_chooseFile ? m_chooseFile(false) : QString();
            if (path.isEmpty()) break;
            m_element.m_Changes.clear();
            QString error;
            // The file is read into a copy that has the planet's data but no plans. Only a
            // successful load reaches Store, so after an error the document still has its former
            // plans.
            CPlanetDevElement loaded = m_element;
            if (!LoadPlanetDevFile(path, loaded, &error)) {
                if (m_reportError) m_reportError(error);
                break;
            }
            m_element = loaded;
            Store();
            break;
        }
        default:
            break;
    }
}
