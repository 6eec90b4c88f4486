/*
 * Feeds one calculator model from a game's turn data, from drops and from menu commands, and turns
 * the result into design orders or simulator groups. Refresh rereads the settings, the template
 * names, the race's type names and the planet list, settles on a planet and, while the pending
 * flag is set, has ApplySelection take over what is selected in the game. Drops write to the model
 * directly and set that flag for the next Refresh. Show then brings the form and the buttons up to
 * date; in the other direction, Order and AddToSide call the form's FieldLeft before they read the
 * model. Turn data and simulator sides are used under their locks, and the signals about sides go
 * out after the lock is released.
 */
#include "client/simulator/windows/ShipCalcView.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>

#include "client/document/DocumentData.h"
#include "client/document/DocumentGameData.h"
#include "client/document/DocumentOrders.h"
#include "client/document/DocumentRefresh.h"
#include "client/document/DocumentSelection.h"
#include "client/document/GameParts.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/simulator/SimulatorModel.h"
#include "client/simulator/shipcalc/ShipCalcOrders.h"
#include "client/simulator/shipcalc/ShipCalcSolver.h"
#include "client/simulator/windows/ShipCalcPlanetCombo.h"
#include "client/simulator/windows/SimulatorDrops.h"
#include "client/tables/FilterStringEdit.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/tools/TechForecast.h"
#include "client/widgets/InputDialogs.h"
#include "client/widgets/WindowContext.h"
#include "platform/Profile.h"

namespace {
// The calculators alive in the program (UI thread only): a setting switched in one reaches the others.
std::vector<CShipCalcView*>& Calculators() {
    // A function-local static is built at its first use, so the list exists before the first
    // constructor adds itself to it.
    static std::vector<CShipCalcView*> calculators;
    return calculators;
}

enum : int {
    // The same number as CMD_CLEAR_SIMULATOR. Several commands here use their id as the string id
    // of their menu text too, so changing such a number changes both.
    kClearSimulatorText = 32975,
    // "Planet %s cannot build the fixed parts of template %s in its turns"
    kTemplateTooHeavyText = 40159,
};
}  // namespace

CShipCalcView::CShipCalcView(CTableCatalog& catalog, CGameParts* document, QWidget* parent,
                             const CDisplaySettings* display)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ShipCalcView"));
    AcceptRowDrops(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(LoadResString(STRID::ShipCalcName), this));
    m_name = new QComboBox(this);
    m_name->setObjectName(QStringLiteral("DesignName"));
    m_name->setEditable(true);
    // Pressing Enter on a typed name must not add it to the list: the list holds the templates and
    // nothing else.
    m_name->setInsertPolicy(QComboBox::NoInsert);
    m_name->setMinimumWidth(140);
    header->addWidget(m_name, 1);
    header->addWidget(new QLabel(LoadResString(STRID::ShipCalcPlanet), this));
    m_planet = new CShipCalcPlanetCombo(this);
    m_planet->setObjectName(QStringLiteral("Planet"));
    m_planet->setMinimumWidth(120);
    header->addWidget(m_planet);
    m_design = new QPushButton(LoadResString(STRID::ShipCalcDesign), this);
    m_produce = new QPushButton(LoadResString(STRID::ShipCalcProduce), this);
    header->addWidget(m_design);
    header->addWidget(m_produce);
    layout->addLayout(header);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    // Created without a parent because setWidget below hands the form over to the scroll area,
    // which then owns and deletes it.
    m_form = new CShipCalculatorForm(catalog, nullptr, display);
    scroll->setWidget(m_form);
    layout->addWidget(scroll, 1);

    connect(m_name, &QComboBox::editTextChanged, this, &CShipCalcView::UpdateButtons);
    // The list offers templates by name, so the index is turned into its text before the lookup.
    // Typing a name does not load a template; it only reaches UpdateButtons through
    // editTextChanged.
    connect(m_name, &QComboBox::activated, this, [this](int index) { ChooseTemplate(m_name->itemText(index)); });
    connect(m_form, &CShipCalculatorForm::changed, this, &CShipCalcView::UpdateButtons);
    // activated is raised by a pick of the user, not by setCurrentIndex. Code that changes the
    // planet itself must therefore call ApplyPlanet, as SelectPlanet does.
    connect(m_planet, &QComboBox::activated, this, &CShipCalcView::ApplyPlanet);
    connect(m_design, &QPushButton::clicked, this, [this] { Order(false); });
    connect(m_produce, &QPushButton::clicked, this, [this] { Order(true); });
    // The defaults go in first, so that the expressions stored in the window context can then take
    // their place.
    Model().InstallDefaultColumns();
    RestoreCustomColumns();
    Calculators().push_back(this);
    // Comes last because it runs Refresh, which uses the name box, the planet list, the form and
    // both buttons. With a null document the lists are still filled and the buttons set.
    SetDocument(document);
}

// Takes the pointer out of the list, or the next ShareSettings of another calculator would write
// to a destroyed view.
CShipCalcView::~CShipCalcView() { std::erase(Calculators(), this); }

// Copies both settings to the other calculators. A changed own-planets setting alters which
// planets are listed, so those views are read again at once; a changed AutoSelection only matters
// the next time each of them refreshes.
void CShipCalcView::ShareSettings(bool ownPlanetsChanged) {
    for (CShipCalcView* other : Calculators()) {
        if (other == this) continue;
        other->m_autoSelection = m_autoSelection;
        other->m_ownPlanetsOnly = m_ownPlanetsOnly;
        if (!ownPlanetsChanged) continue;
        other->m_planet->Remeasure();
        other->Refresh();
    }
}

void CShipCalcView::SetWindowContexts(CWindowContexts* contexts) {
    // The base class has to hold the new store before the columns are restored, since
    // RestoreCustomColumns looks its texts up through WindowContext.
    IContextWindow::SetWindowContexts(contexts);
    RestoreCustomColumns();
}

void CShipCalcView::RestoreCustomColumns() {
    const S_WINDOWCONTEXT& context = WindowContext(CShipCalcModel::kViewId);
    // A key missing from the context gives nullopt, which is distinct from a stored empty text.
    Model().RestoreCustom([&context](const QString& key) -> std::optional<QString> {
        const auto it = context.texts.find(key);
        return it == context.texts.end() ? std::nullopt : std::optional<QString>(it->second);
    });
    m_form->Refresh();
}

bool CShipCalcView::SetCustomColumn(int column, const QString& text, QString* message) {
    if (column < 0 || column >= CShipCalcModel::kCustomColumns) return false;
    // A text that does not compile never replaces the column's last good expression.
    S_COMPILEDEXPRESSION trial;
    // Compiled into a throwaway object against the model's own catalog and view id, so a failure
    // leaves the column as it was and the error text is at hand for the caller.
    trial.SetExpression(&Model().Catalog(), text.toStdU16String(), CShipCalcModel::kViewId, true);
    if (!trial.IsCompiled()) {
        if (message) *message = trial.m_message;
        return false;
    }
    Model().SetCustom(column, text);
    S_WINDOWCONTEXT& context = WindowContext(CShipCalcModel::kViewId);
    // The context must have the new text before the calculators restore their columns:
    // RestoreCustomColumns reads these same keys and would otherwise bring the former expression
    // back.
    Model().SaveCustom([&context](const QString& key, const QString& value) { context.texts[key] = value; });
    // Every calculator of the program (this one too) takes the columns from the context.
    QWidget* top = window();
    if (top == this)
        RestoreCustomColumns();
    else
        for (CShipCalcView* calculator : top->findChildren<CShipCalcView*>()) calculator->RestoreCustomColumns();
    return true;
}

void CShipCalcView::EditCustomColumn(int column) {
    // The menu command passes m_menuCustom, which is -1 when the menu was opened away from a
    // custom column.
    if (column < 0 || column >= CShipCalcModel::kCustomColumns) return;
    QString text = QString::fromStdU16String(Model().Custom(column).m_text);
    for (;;) {
        CFilterStringEdit editor(Model().Catalog(), CShipCalcModel::kViewId, m_filterHistory, this);
        editor.SetFilterText(text);
        if (editor.exec() != QDialog::Accepted) return;
        // Kept outside the editor's lifetime: each round builds a new editor, and after a failed
        // compile it opens on the rejected text rather than on the column's stored one.
        text = editor.FilterText();
        QString message;
        if (SetCustomColumn(column, text, &message)) return;
        QMessageBox::warning(this, {}, CStringTable::Format(STRID::ExpressionNotCompiled, {text, message}));
    }
}

void CShipCalcView::SetDocument(CGameParts* document) {
    // Passing the same document again is a plain refresh; the flags stay as they are, so the
    // technologies in use are not replaced by a first reading.
    if (document != m_document) {
        // Another game: its first reading takes its race's technologies and its selection.
        m_techTaken = false;
        m_firstLoad = m_applyPending = true;
    }
    m_document = document;
    Refresh();
}

void CShipCalcView::ReadSettings() {
    // Without a profile the members themselves hold the settings, and RunCommand switches them
    // directly.
    if (!m_profile) return;
    m_autoSelection = m_profile->GetInt(QStringLiteral("Settings"), QStringLiteral("AutoSelection"), 0) != 0;
    m_ownPlanetsOnly = m_profile->GetInt(QStringLiteral("Settings"), QStringLiteral("YourPlanetInDesigner"), 0) != 0;
}

void CShipCalcView::Refresh() {
    ReadSettings();
    FillTemplateNames();
    m_ownNames.clear();
    // The current planet is remembered by number, not by index, because the list is rebuilt below
    // and planets may appear, vanish or move. It has to be read before m_planets is cleared; -1
    // stands for none.
    const int32_t selected = m_planet->currentIndex() >= 0 && size_t(m_planet->currentIndex()) < m_planets.size()
                                 ? m_planets[size_t(m_planet->currentIndex())].number
                                 : -1;
    m_planets.clear();
    AUTO::CSmartPtr<CGameDB> db;
    if (m_document) {
        const S_GAMEKEY key = m_document->Selection().Key();
        // The race can change while the document stays the same, which SetDocument cannot notice.
        // It is handled like another game: levels and selection are taken afresh.
        if (!(key.raceName == m_key.raceName)) {
            m_techTaken = false;
            m_firstLoad = m_applyPending = true;
        }
        m_key = key;
        // db stays null when there is no registry or it has no turn for this key. The rest of the
        // method then works on an empty planet list.
        if (AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry()) db = registry->Find(key);
    }
    if (db) {
        CObjectLock<CGameDB> lock(db.Get());
        CTurnReader reader(*db);
        Model().options = db->GetOptions();
        DROP::S_DROPRACE race;
        if (reader.GetRaceByName(m_key.raceName, race)) Model().race = race.race;
        std::list<QString> names;
        reader.GetRaceShipTypeNames(m_key.raceName, names);
        // Stored in lower case, as Order stores a newly ordered name, so that both sources give
        // the set one spelling for names that differ only in case.
        for (const QString& n : names) m_ownNames.insert(n.toLower());
        S_STORAGEITERATOR it = reader.GetFirstPlanet();
        // p is replaced by a fresh record after each step, so nothing of one planet is carried
        // into the next. The page is tested before reading because -1 marks the end of the
        // storage.
        for (DROP::S_DROPPLANET p; it.page != -1 && reader.GetNextPlanet(it, p); p = DROP::S_DROPPLANET()) {
            // Planets without an owner are never offered, whatever the own-planets setting is.
            if (p.owner.raceName.empty()) continue;
            if (m_ownPlanetsOnly && p.owner.raceName != m_key.raceName) continue;
            p.MakeNameFromNumber();
            m_planets.push_back({int32_t(p.planet.number), QString::fromStdU16String(p.name),
                                 QString::fromStdU16String(p.owner.raceName), p.planet, p.planetLink});
        }
    }
    // Sorted before the combo gets its entries: an index in the combo must mean the same planet as
    // that index in m_planets. The order also makes the fallback below pick the lowest-numbered
    // own planet.
    std::sort(m_planets.begin(), m_planets.end(),
              [](const S_PLANETENTRY& a, const S_PLANETENTRY& b) { return a.number < b.number; });
    {
        std::vector<CShipCalcPlanetCombo::S_ENTRY> entries;
        for (const S_PLANETENTRY& p : m_planets) entries.push_back({p.number, p.name, p.owner});
        m_planet->SetEntries(entries);
    }
    // With AutoSelection a planet chosen alone elsewhere (the map, a table) becomes the calculator's.
    int32_t chosen = -1;
    if (m_autoSelection && m_document) {
        std::list<S_SELECTIONITEM> selection;
        m_document->Selection().Get(selection);
        // With two or more items selected, or one whose link matches no listed planet, chosen
        // stays at -1 and the current planet is kept.
        if (selection.size() == 1)
            for (const S_PLANETENTRY& p : m_planets)
                if (p.link == selection.front().link) chosen = p.number;
    }
    // The work is done by SelectPlanet inside the conditions, hence the empty branch. With planet
    // 5 current and 12 chosen, 12 is selected and the rest is skipped; with nothing chosen, 5 is
    // selected again by its number; if 5 is no longer listed, the search for an own planet runs.
    if (chosen >= 0 && chosen != selected && SelectPlanet(chosen)) {
    } else if (selected < 0 || !SelectPlanet(selected)) {
        // The first of the race's own planets.
        for (size_t i = 0; i < m_planets.size(); ++i)
            if (m_planets[i].owner.toStdU16String() == m_key.raceName) {
                m_planet->setCurrentIndex(int(i));
                if (!m_techTaken) Model().SetPlanet(m_planets[i].planet);
                break;
            }
    }
    // The flag is cleared only once there is turn data to apply, so a drop or a new game seen
    // before its data arrives is still dealt with by a later refresh.
    if (db && m_applyPending) {
        m_applyPending = false;
        ApplySelection(*db);
    }
    if (!m_techTaken && db) TakeRaceTechnologies(true);
    m_form->Refresh();
    UpdateButtons();
}

void CShipCalcView::ApplySelection(CGameDB& db) {
    // The first reading takes the technologies even when m_keepTech is set, since there are no
    // earlier levels of this game to keep. m_firstLoad is cleared right after, so this holds once
    // per game or race.
    const bool take = m_firstLoad || !m_keepTech;
    m_firstLoad = false;
    std::list<S_SELECTIONITEM> selection;
    if (m_document) m_document->Selection().Get(selection);
    CShipCalcModel& m = Model();
    DROP::S_DROPPLANET planet;
    bool planetRead = false;
    DROP::S_DROPSHIPTYPE type;
    bool typeRead = false;
    float levels[4] = {};
    {
        CObjectLock<CGameDB> lock(&db);
        CTurnReader reader(db);
        // The selection may hold other things than planets. Items that do not read as a planet are
        // passed over and the first one that does ends the search.
        for (const S_SELECTIONITEM& item : selection)
            if (reader.GetPlanet(item.link, planet)) {
                planetRead = true;
                break;
            }
        constexpr int32_t kProducesShips = 4;
        // productionTarget is read as a ship type only for an owned planet whose production is
        // ships; in other cases typeRead stays false.
        if (planetRead && !planet.planet.owner.IsNone() && planet.planet.production == kProducesShips)
            typeRead = reader.GetShipType(planet.planet.productionTarget, type);
        if (!typeRead) {
            const std::u16string race =
                planetRead && !planet.planet.owner.IsNone() ? planet.owner.raceName : m_key.raceName;
            reader.GetRaceTechLevels(race, levels);
        }
    }
    if (!planetRead) {
        // Nothing chosen: the race's own levels on its planet as the game gave it.
        if (take) {
            for (int i = 0; i < 4; ++i) m.tech.tech[i] = m.race.tech[i] = levels[i];
            m_techTaken = true;
        }
        m.ResetPlanet();
        return;
    }
    SelectPlanet(int32_t(planet.planet.number));
    if (typeRead && !m_planetFromDrop) {
        if (take) {
            for (int i = 0; i < 4; ++i) m.tech.tech[i] = type.owner.race.tech[i];
            m_techTaken = true;
        }
        m.race = type.owner.race;
        m.design = type.shipType;
        m.form.mode = 0;
        SetDesignName(QString::fromStdU16String(type.name));
    } else {
        if (take) {
            for (int i = 0; i < 4; ++i) m.tech.tech[i] = levels[i];
            m_techTaken = true;
        }
        if (!planet.owner.raceName.empty()) m.race = planet.owner.race;
        for (int i = 0; i < 4; ++i) m.race.tech[i] = levels[i];
    }
    m.ResetPlanet();
    m_planetFromDrop = false;
}

void CShipCalcView::TakeRaceTechnologies(bool always) {
    if (!always && m_keepTech) return;
    // A level of zero or less is raised to 1, one by one: race levels 2.5, 0, 1.2 and 3 become
    // 2.5, 1, 1.2 and 3. The model's race record keeps its own values.
    for (int i = 0; i < 4; ++i) Model().tech.tech[i] = Model().race.tech[i] > 0 ? Model().race.tech[i] : 1;
    m_techTaken = true;
}

// Trimmed here so that the button check, the orders and the simulator group all use the same name:
// " Scout " counts as "Scout".
QString CShipCalcView::DesignName() const { return m_name->currentText().trimmed(); }

void CShipCalcView::SetDesignName(const QString& name) { m_name->setEditText(name); }

void CShipCalcView::SetDesignTemplates(DesignTemplates templates) {
    m_templates = std::move(templates);
    FillTemplateNames();
}

void CShipCalcView::FillTemplateNames() {
    // Clearing the list also clears the edit field, so the text the user typed is saved first and
    // put back at the end.
    const QString typed = m_name->currentText();
    // Clearing and refilling changes the text several times; without the blocker each change would
    // run UpdateButtons on a half-filled box.
    QSignalBlocker block(m_name);
    m_name->clear();
    if (m_templates)
        for (const auto& [name, tpl] : m_templates()) m_name->addItem(QString::fromStdU16String(name));
    // The first item added to an empty box becomes the current one by itself. Resetting the index
    // keeps a template nobody chose from appearing as selected.
    m_name->setCurrentIndex(-1);
    m_name->setEditText(typed);
}

bool CShipCalcView::ChooseTemplate(const QString& name) {
    if (!m_document || !m_document->GameData().Registry() || !m_templates) return false;
    // The templates are asked for again rather than taken from the list box, so the content is
    // that of the moment. The result is a local copy and must outlive the iterator into it. The
    // name has to match exactly, including case.
    const std::map<std::u16string, S_SHIPTEMPLATE> templates = m_templates();
    const auto it = templates.find(name.toStdU16String());
    if (it == templates.end()) return false;
    SetDesignName(name);
    if (!m_form->ApplyTemplate(it->second)) {
        const int index = m_planet->currentIndex();
        // The planet's name is only needed for the message; with no valid planet an empty name is
        // put in.
        const QString planet =
            index >= 0 && size_t(index) < m_planets.size() ? m_planets[size_t(index)].name : QString();
        emit calculatorLog(CStringTable::Format(kTemplateTooHeavyText, {planet, name}) + QStringLiteral("\r\n"));
        UpdateButtons();
        return false;
    }
    UpdateButtons();
    return true;
}

void CShipCalcView::ApplyPlanet(int index) {
    // The index comes from the combo and may be -1 for no planet.
    if (index < 0 || size_t(index) >= m_planets.size()) return;
    Model().SetPlanet(m_planets[size_t(index)].planet);
    m_form->Refresh();
}

bool CShipCalcView::SelectPlanet(int32_t number) {
    for (size_t i = 0; i < m_planets.size(); ++i)
        if (m_planets[i].number == number) {
            // Moves the list only; the model gets the planet from the call to ApplyPlanet below,
            // as setCurrentIndex does not raise activated.
            m_planet->setCurrentIndex(int(i));
            // The figures are the chosen planet's, as when it is picked in the list.
            ApplyPlanet(int(i));
            UpdateButtons();
            return true;
        }
    // A number that is not listed, for example another race's planet while only own planets are
    // offered, leaves the list and the model untouched.
    return false;
}

// Designing needs a document and a name and design that CanOrderDesign accepts; producing needs,
// on top of that, a listed planet owned by the game's race. Order relies on these states, so this
// has to run after every change to the name, design, planet or known type names.
void CShipCalcView::UpdateButtons() {
    const bool design = m_document && CanOrderDesign(DesignName(), Model().design, Model().options, m_ownNames);
    const int index = m_planet->currentIndex();
    const bool own = index >= 0 && size_t(index) < m_planets.size() &&
                     m_planets[size_t(index)].owner.toStdU16String() == m_key.raceName;
    m_design->setEnabled(design);
    m_produce->setEnabled(design && own);
}

// Brings the figures and buttons in line with the model. It does not make the widget visible,
// unlike QWidget's show.
void CShipCalcView::Show() {
    m_form->Refresh();
    UpdateButtons();
}

void CShipCalcView::DropShipType(const DROP::S_DROPSHIPTYPE& type) {
    CShipCalcModel& m = Model();
    m.design = type.shipType;
    m.race = type.owner.race;
    if (!m_keepTech)
        for (int i = 0; i < 4; ++i) m.tech.tech[i] = type.owner.race.tech[i];
    m.form.mode = 0;
    // A dropped type called "Scout" is offered as "Scout_N", which sets the new design's name
    // apart from the type it started from.
    SetDesignName(QString::fromStdU16String(type.name) + QStringLiteral("_N"));
    m_applyPending = true;
    Show();
}

void CShipCalcView::DropPlanet(const DROP::S_DROPPLANET& planet) {
    m_applyPending = m_planetFromDrop = true;
    // Set from the dropped record first, so that a planet missing from the list still becomes the
    // working planet. When it is listed, SelectPlanet then applies the list's own record of it.
    Model().SetPlanet(planet.planet);
    SelectPlanet(int32_t(planet.planet.number));
    Show();
}

void CShipCalcView::DropRace(const DROP::S_DROPRACE& race) {
    Model().race = race.race;
    for (int i = 0; i < 4; ++i) Model().tech.tech[i] = race.race.tech[i];
    m_applyPending = true;
    Show();
}

void CShipCalcView::DropGroup(const DROP::S_DROPGROUP& group) {
    CShipCalcModel& m = Model();
    float kept[4];
    // The assignment below replaces the whole group record, technologies included, so the four
    // levels are copied out first and put back when m_keepTech is set. The rest of the record
    // always comes from the drop.
    std::copy(std::begin(m.tech.tech), std::end(m.tech.tech), kept);
    m.tech = group.group;
    if (m_keepTech) std::copy(std::begin(kept), std::end(kept), m.tech.tech);
    m.design = group.shipType;
    m.race = group.owner.race;
    m.form.mode = 0;
    // Same order as in DropPlanet: the group's planet counts even if the list does not have it.
    m.SetPlanet(group.planet);
    SelectPlanet(int32_t(group.planet.number));
    SetDesignName(QString::fromStdU16String(group.shipTypeName) + QStringLiteral("_N"));
    m_applyPending = m_planetFromDrop = true;
    Show();
}

// Works like DropGroup on the data inside the simulator's group, but without selecting a planet:
// the one in the model stays.
void CShipCalcView::DropSimulatorGroup(const S_GROUPINSIMULATOR& group) {
    CShipCalcModel& m = Model();
    float kept[4];
    std::copy(std::begin(m.tech.tech), std::end(m.tech.tech), kept);
    m.tech = group.data.group;
    if (m_keepTech) std::copy(std::begin(kept), std::end(kept), m.tech.tech);
    m.design = group.data.shipType;
    m.race = group.data.owner.race;
    m.form.mode = 0;
    SetDesignName(QString::fromStdU16String(group.data.shipTypeName) + QStringLiteral("_N"));
    m_applyPending = m_planetFromDrop = true;
    Show();
}

bool CShipCalcView::Order(bool produce) {
    // The form is told that its field was left, and the buttons are worked out anew, before the
    // enabled state is tested. Otherwise the test could rest on a state from before the last
    // input.
    m_form->FieldLeft(0);
    UpdateButtons();
    QPushButton* button = produce ? m_produce : m_design;
    if (!m_document || !button->isEnabled()) return false;
    const QString name = DesignName();
    // An enabled produce button means UpdateButtons has just found a valid index into m_planets,
    // so the index is used here without a further check.
    const QString text =
        produce ? DesignAndProduceOrder(name, Model().design, m_planets[size_t(m_planet->currentIndex())].name)
                : DesignOrder(name, Model().design);
    // The game's order writer imports the lines and tells the order editor and the views.
    if (!m_document->Orders().PostOrders(m_key, text.toStdU16String())) return false;
    // The new type is the race's now: the same name cannot be ordered twice.
    m_ownNames.insert(name.toLower());
    UpdateButtons();
    return true;
}

bool CShipCalcView::AddToSide(size_t position) {
    if (!m_document) return false;
    m_form->FieldLeft(0);
    auto* sides = m_document->Data().GetSimulatorSides();
    uint8_t number = 0;
    {
        // Held from listing the sides to adding the group, so the chosen number still fits the
        // sides when it is used.
        CObjectLock lock(sides);
        std::vector<uint8_t> existing;
        for (const auto& [n, side] : sides->Value()) existing.push_back(n);
        // Worked out again from the present sides, not taken from the menu. A position beyond the
        // list adds nothing.
        const std::vector<uint8_t> numbers = CalculatorSideNumbers(existing);
        if (position >= numbers.size()) return false;
        number = numbers[position];
        // Gives the existing side of that number, with its groups kept, or creates an empty one.
        CSimulatorSide& side = sides->Value().try_emplace(number, CSimulatorSide(number)).first->second;
        AddGroupsToSimulatorSide(side, {CalculatorGroup(Model(), DesignName(), m_key.raceName)},
                                 m_document->Data().SimulatorGroupCounter());
    }
    // Sent outside the block above, so a receiver that reads the sides does not run while this
    // method still holds their lock.
    emit simulatorChanged(number);
    return true;
}

// Fills gains only when the caller passes an array. False means no turn was found, and then
// neither the model nor the array has been changed.
bool CShipCalcView::ReadRaceTechnologies(float gains[4]) {
    if (!m_document) return false;
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(m_key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return false;
    {
        CObjectLock<CGameDB> lock(db.Get());
        // The levels of the turn as the game gave them, not the ones the calculator last showed.
        DROP::S_DROPRACE race;
        if (CTurnReader(*db).GetRaceByName(m_key.raceName, race)) Model().race = race.race;
        if (gains) GetSpecialScienceForecast(*db, m_key.raceName, gains);
    }
    TakeRaceTechnologies(true);
    return true;
}

bool CShipCalcView::AddTechnologyGains() {
    float gains[4] = {};
    if (!ReadRaceTechnologies(gains)) return false;
    for (int i = 0; i < 4; ++i) {
        // The gain is added to the levels just taken, and the sum goes to the race as well, so
        // both agree: a race level of 0 is taken as 1, and a gain of 0.2 makes both 1.2.
        Model().tech.tech[i] += gains[i];
        Model().race.tech[i] = Model().tech.tech[i];
    }
    // The solver takes the form's fields first: they show the new levels, or it would put the old ones back.
    m_form->Refresh();
    SolveTarget(Model(), 0);
    Show();
    return true;
}

void CShipCalcView::RunCommand(int command) {
    // Side commands are a range, not single ids: 6144 is position 0, 6146 is position 2. It is
    // tested before the switch, and no other command id may fall within 6144 to 6399.
    if (command >= CMD_FIRST_SIDE && command < CMD_FIRST_SIDE + 256) {
        AddToSide(size_t(command - CMD_FIRST_SIDE));
        return;
    }
    switch (command) {
        case CMD_DESIGN:
        case CMD_DESIGN_PRODUCE:
            Order(command == CMD_DESIGN_PRODUCE);
            break;
        case CMD_RACE_TECH:
            if (!ReadRaceTechnologies(nullptr)) break;
            m_form->Refresh();  // the fields show the race's levels before the solver reads them
            SolveTarget(Model(), 0);
            Show();
            break;
        case CMD_CLEAR: {
            CShipCalcModel& m = Model();
            m.design = S_SHIPTYPERECORD();
            for (float& t : m.tech.tech) t = 0;
            m.tech.load = 0;
            m.form.load = 0;
            Show();
            break;
        }
        case CMD_EDIT_CUSTOM:
            EditCustomColumn(m_menuCustom);
            break;
        case CMD_DOCKED:
            // Only the flag changes here; moving the calculator is left to whoever receives the
            // signal.
            m_docked = !m_docked;
            emit dockToggled(m_docked);
            break;
        case CMD_AUTO_SELECTION:
        case CMD_OWN_PLANETS:
            // With a profile only the stored value is switched, and the member follows when
            // Refresh reads the settings. Switching the member as well would be pointless, as that
            // reading overwrites it.
            if (m_profile) {
                const QString key = command == CMD_AUTO_SELECTION ? QStringLiteral("AutoSelection")
                                                                  : QStringLiteral("YourPlanetInDesigner");
                const bool on = command == CMD_AUTO_SELECTION ? !m_autoSelection : !m_ownPlanetsOnly;
                m_profile->WriteInt(QStringLiteral("Settings"), key, on ? 1 : 0);
            } else if (command == CMD_AUTO_SELECTION) {
                m_autoSelection = !m_autoSelection;
            } else {
                m_ownPlanetsOnly = !m_ownPlanetsOnly;
            }
            if (command == CMD_OWN_PLANETS) m_planet->Remeasure();
            Refresh();
            // Has to follow Refresh: with a profile, this view's own members hold the new value
            // only after that reading, and ShareSettings copies the members.
            ShareSettings(command == CMD_OWN_PLANETS);
            break;
        case CMD_KEEP_TECH:
            m_keepTech = !m_keepTech;
            emit keepTechnologiesToggled(m_keepTech);
            break;
        case CMD_TECH_GAINS:
            AddTechnologyGains();
            break;
        case CMD_CLEAR_SIMULATOR:
            if (!m_document) return;
            {
                auto* sides = m_document->Data().GetSimulatorSides();
                // The inner block ends the lock before simulatorChanged is emitted.
                CObjectLock lock(sides);
                sides->Value().clear();
            }
            emit simulatorChanged(-1);
            break;
        case CMD_GUNS_FOR_BOMBING:
            m_form->FieldLeft(0);
            // The message tells the user that no split was found; the figures are shown again in
            // either case.
            if (!OptimiseGunsForBombing(Model()))
                QMessageBox::information(this, {}, LoadResString(STRID::ShipCalcNoBombingSplit));
            Show();
            break;
        case CMD_GUNS_AGAINST_DEFENCE: {
            m_form->FieldLeft(0);
            const S_SHIPTYPERECORD& d = Model().design;
            // Asks for at least one gun by this count before prompting: armament 1 with weapons 1
            // gives 2 - 1 = 1 and passes, armament 0 with weapons 1 gives 0 and is refused.
            if (int((d.armament + 1) * d.weapons) - 1 < 1) {
                QMessageBox::critical(this, {}, LoadResString(STRID::ShipCalcNoGuns));
                return;
            }
            CStringInput input(LoadResString(STRID::ShipCalcDefencePrompt), {}, this);
            if (input.exec() != QDialog::Accepted) return;
            bool ok = false;
            const double defence = input.Text().trimmed().toDouble(&ok);
            if (!ok || defence < 1) {
                QMessageBox::critical(this, {}, LoadResString(STRID::ShipCalcBadDefence));
                return;
            }
            OptimiseGunsAgainstDefence(Model(), defence);
            Show();
            break;
        }
        default:
            break;
    }
}

void CShipCalcView::BuildMenu(QMenu& menu) {
    auto add = [&](QMenu& to, int id, int text) {
        QAction* a = to.addAction(LoadResString(text));
        // The command id travels in the action's data; contextMenuEvent hands it to RunCommand
        // once the menu closes.
        a->setData(id);
        return a;
    };
    add(menu, CMD_RACE_TECH, STRID::ShipCalcRaceTech)->setEnabled(m_document != nullptr);
    // The gains of special sciences exist in games with turbo technologies only.
    constexpr uint32_t kOptionsRead = 0x2, kTurboTechnologies = 0x40000;
    const uint32_t options = Model().options;
    // Both bits are needed: options of 0x40002 enable the entry, 0x40000 alone does not, because
    // the options then do not count as read.
    add(menu, CMD_TECH_GAINS, CMD_TECH_GAINS)
        ->setEnabled(m_document && (options & kOptionsRead) && (options & kTurboTechnologies));
    // For these entries the command id serves as the string id of the text as well.
    auto check = [&](int id, bool on) {
        QAction* a = add(menu, id, id);
        a->setCheckable(true);
        a->setChecked(on);
    };
    check(CMD_KEEP_TECH, m_keepTech);
    check(CMD_AUTO_SELECTION, m_autoSelection);
    check(CMD_OWN_PLANETS, m_ownPlanetsOnly);
    add(menu, CMD_CLEAR, STRID::ShipCalcClear);
    // Depends on m_menuCustom, so that must be set before the menu is built.
    add(menu, CMD_EDIT_CUSTOM, STRID::BattleEditFormula)->setEnabled(m_menuCustom >= 0);
    menu.addSeparator();
    add(menu, CMD_GUNS_FOR_BOMBING, STRID::ShipCalcBombingGuns);
    add(menu, CMD_GUNS_AGAINST_DEFENCE, STRID::ShipCalcDefenceGuns);
    menu.addSeparator();
    QMenu* sides = menu.addMenu(LoadResString(STRID::ShipCalcAddToSimulator));
    // Stays empty without a document; the submenu is then disabled further down.
    std::vector<uint8_t> existing;
    if (m_document) {
        auto* locked = m_document->Data().GetSimulatorSides();
        CObjectLock lock(locked);
        for (const auto& [n, side] : locked->Value()) existing.push_back(n);
    }
    const std::vector<uint8_t> numbers = CalculatorSideNumbers(existing);
    for (size_t i = 0; i < numbers.size(); ++i) {
        const QString letters = QString::fromStdWString(GetSideLetters(numbers[i]));
        QAction* a =
            sides->addAction(CStringTable::Format(STRID::SimulatorSideItem, {letters.left(1), letters.mid(1)}));
        // Stores the position in the list, not the side's number; AddToSide turns it back into a
        // number from the sides it finds at that time.
        a->setData(int(CMD_FIRST_SIDE + i));
    }
    sides->setEnabled(m_document != nullptr);
    add(menu, CMD_CLEAR_SIMULATOR, kClearSimulatorText)->setEnabled(m_document != nullptr);
    menu.addSeparator();
    QAction* docked = add(menu, CMD_DOCKED, STRID::ShipCalcDocked);
    docked->setCheckable(true);
    docked->setChecked(m_docked);
}

void CShipCalcView::contextMenuEvent(QContextMenuEvent* event) {
    // Found before the menu opens, since the entry for editing depends on it. The value is kept
    // afterwards, for RunCommand to know which column is meant.
    m_menuCustom = m_form->CustomColumnAt(event->globalPos());
    QMenu menu(this);
    BuildMenu(menu);
    // exec returns null when the menu is dismissed, and then no command runs.
    if (QAction* chosen = menu.exec(event->globalPos())) RunCommand(chosen->data().toInt());
}
