/*
 * Holds the suggest pane and the window that sets it beside the incomings table. In the pane, a
 * choice, a typed value or a drop first changes the core, and Refresh then rewrites the result
 * labels from the core's figures, so the labels hold no state of their own. The window stacks two
 * splitters: table and pane side by side on top, and below them an optional tables widget that
 * SetTables puts in or replaces.
 */
#include "client/document/windows/IncomingsWindow.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QVBoxLayout>

#include "client/document/DocumentGameData.h"
#include "client/document/DocumentRefresh.h"
#include "client/document/DocumentSelection.h"
#include "client/document/GameParts.h"
#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "client/foundation/ViewIds.h"
#include "client/tables/ObjectTableView.h"
#include "client/tables/TableView.h"
#include "client/widgets/Balloon.h"

// ---- the suggest pane -------------------------------------------------------------------

CIncomingsSuggest::CIncomingsSuggest(AUTO::CSmartPtr<CGameDBRegistry> gameData, const S_GAMEKEY& key, QWidget* parent)
    : QWidget(parent), m_Core(std::move(gameData), key) {
    setObjectName(QString::number(kDialogId));
    setAcceptDrops(true);
    auto* form = new QFormLayout(this);
    // Creates a caption with a value label and registers the label under its id. Refresh finds
    // labels by these ids, so one that it writes must be created here first.
    auto field = [&](int id, int textId) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::number(id));
        m_Fields[id] = label;
        form->addRow(LoadResString(textId), label);
    };
    field(1494, STRID::SuggestIncoming);
    field(1493, STRID::SuggestSpeed);
    m_Races = new QComboBox(this);
    m_Races->setObjectName(QStringLiteral("1467"));
    m_ShipTypes = new QComboBox(this);
    m_ShipTypes->setObjectName(QStringLiteral("1484"));
    m_Planets = new QComboBox(this);
    m_Planets->setObjectName(QStringLiteral("1038"));
    m_Turn = new QLineEdit(QString::number(key.turn), this);
    m_Turn->setObjectName(QStringLiteral("1363"));
    m_Ships = new QLineEdit(QStringLiteral("1"), this);
    m_Ships->setObjectName(QStringLiteral("1485"));
    form->addRow(LoadResString(STRID::SuggestRace), m_Races);
    form->addRow(LoadResString(STRID::SuggestShipType), m_ShipTypes);
    form->addRow(LoadResString(STRID::SuggestTurn), m_Turn);
    form->addRow(LoadResString(STRID::SuggestShips), m_Ships);
    // The ids run from 1517 to 1520, and the captions count on from DriveTech, so the four
    // technology column ids have to stay consecutive and in the order of the tech array.
    for (int i = 0; i < 4; ++i) field(1517 + i, COLUMNID::DriveTech + i);
    form->addRow(LoadResString(STRID::SuggestPlanet), m_Planets);
    field(1495, STRID::ProductionPerTurn);
    field(1524, STRID::ShipsPerTurn);
    field(1525, STRID::TurnsPerShip);
    field(1489, STRID::SuggestMass);
    field(1488, STRID::SuggestSpeed);
    field(1490, STRID::SuggestGuns);
    field(1491, STRID::SuggestDefence);
    field(1492, STRID::SuggestAttack);
    FillNames();
    // The activated signal comes only from a choice by the user. Setting an index in code, as
    // FillNames and the drop methods do, does not run these handlers.
    connect(m_Races, &QComboBox::activated, this, [this] { OnRace(); });
    connect(m_ShipTypes, &QComboBox::activated, this, [this] { OnShipType(); });
    connect(m_Planets, &QComboBox::activated, this, [this] { OnPlanet(); });
    connect(m_Turn, &QLineEdit::editingFinished, this, &CIncomingsSuggest::OnTurnLeft);
    connect(m_Ships, &QLineEdit::editingFinished, this, &CIncomingsSuggest::OnShipsLeft);
    // Has to follow the creation of all labels, since Field throws for an id that is not
    // registered.
    Refresh();
}

QLabel* CIncomingsSuggest::Field(int id) { return m_Fields.at(id); }

// Unlike Field, this answers an empty text for an unknown id.
QString CIncomingsSuggest::FieldText(int id) const {
    auto it = m_Fields.find(id);
    return it == m_Fields.end() ? QString() : it->second->text();
}

void CIncomingsSuggest::FillNames() {
    std::vector<std::u16string> races, planets;
    m_Core.Names(races, planets);
    m_Races->clear();
    m_Planets->clear();
    m_ShipTypes->clear();
    for (const auto& r : races) m_Races->addItem(WStringToCString(r));
    for (const auto& p : planets) m_Planets->addItem(WStringToCString(p));
    // Adding the first item to an empty box makes it current. Going back to -1 keeps the box from
    // showing a choice that the core was never given.
    m_Races->setCurrentIndex(-1);
    m_Planets->setCurrentIndex(-1);
}

// The ship types are listed again for the new race with none chosen, and the candidate keeps its
// previous design until one is picked. If the race is not found, the core is unchanged and Refresh
// shows the same figures again.
void CIncomingsSuggest::OnRace() {
    const std::u16string race = m_Races->currentText().toStdU16String();
    m_ShipTypes->clear();
    m_ShipTypes->addItems(m_Core.ShipTypesOf(race));
    m_ShipTypes->setCurrentIndex(-1);
    m_Core.ChooseRace(race);
    Refresh();
}

void CIncomingsSuggest::OnShipType() {
    // A type is looked up together with its race, so the race box has to hold the owner's name at
    // this point.
    if (m_Core.ChooseShipType(m_Races->currentText().toStdU16String(), m_ShipTypes->currentText().toStdU16String()))
        Refresh();
}

void CIncomingsSuggest::OnPlanet() {
    if (m_Core.ChoosePlanet(m_Planets->currentText().toStdU16String())) Refresh();
}

void CIncomingsSuggest::OnTurnLeft() {
    bool ok = false;
    const int turn = m_Turn->text().toInt(&ok);
    // Text that is not a number and a turn without an open database are treated alike: a balloon
    // explains, and the box returns to the core's turn so that the two agree.
    if (!ok || !m_Core.SetTurn(turn)) {
        ShowBalloonById(STRID::BalloonTurn, STRID::BalloonNoTurn, m_Turn);
        m_Turn->setText(QString::number(m_Core.Key().turn));
        m_Turn->setFocus();
        return;
    }
    // Races and planets may differ between turns, so the boxes are filled again and lose their
    // choices. The candidate, the incoming group and the production stay as they were in the core.
    FillNames();
    Refresh();
}

void CIncomingsSuggest::OnShipsLeft() {
    bool ok = false;
    const int ships = m_Ships->text().toInt(&ok);
    // Typing 0 or letters is refused, and the box goes back to the last accepted number of ships.
    if (!ok || !m_Core.SetShips(ships)) {
        ShowBalloonById(STRID::BalloonShips, STRID::BalloonShipsText, m_Ships);
        m_Ships->setText(QString::number(m_Core.Candidate().group.ships));
        m_Ships->setFocus();
        return;
    }
    Refresh();
}

void CIncomingsSuggest::DropIncomings(const std::vector<S_INCOMINGITEM>& groups) {
    const std::u16string origin = m_Core.TakeIncomings(groups);
    if (groups.empty()) return;
    // The core already took the production from the group's origin planet; the box merely follows.
    // If the name is not listed, the box keeps its earlier choice while the new production still
    // counts.
    const int index = m_Planets->findText(WStringToCString(origin));
    if (index >= 0) m_Planets->setCurrentIndex(index);
    Refresh();
}

void CIncomingsSuggest::DropGroups(const std::vector<DROP::S_DROPGROUP>& groups) {
    if (groups.empty()) return;
    // Only the first dropped group is used. The ships box needs no update, because the core keeps
    // its own number of ships.
    m_Core.TakeGroup(groups.front());
    Refresh();
}

void CIncomingsSuggest::DropRaces(const std::vector<DROP::S_DROPRACE>& races) {
    if (races.empty()) return;
    m_Core.TakeRace(races.front());
    Refresh();
}

void CIncomingsSuggest::DropShipTypes(const std::vector<DROP::S_DROPSHIPTYPE>& types) {
    if (types.empty()) return;
    // This also brings in the technologies of the type's owner, so the four technology labels
    // change along with the design.
    m_Core.TakeShipType(types.front());
    Refresh();
}

void CIncomingsSuggest::DropPlanets(const std::vector<DROP::S_DROPPLANET>& planets) {
    if (planets.empty()) return;
    const int index = m_Planets->findText(WStringToCString(planets.front().name));
    if (index >= 0) m_Planets->setCurrentIndex(index);
    // The production is taken from the dropped record itself, since moving the box in code does
    // not trigger OnPlanet.
    m_Core.TakePlanet(planets.front());
    Refresh();
}

// All labels are written from one set of figures, so they fit together. It has to be called after
// each change to the core; the boxes and input fields are left to their own handlers.
void CIncomingsSuggest::Refresh() {
    const S_SUGGESTFIGURES f = m_Core.Figures();
    Field(1494)->setText(f.incomingMass);
    Field(1493)->setText(f.incomingSpeed);
    for (int i = 0; i < 4; ++i) Field(1517 + i)->setText(f.tech[i]);
    // Production is not among the figures, so it is formatted here, with the same two decimals.
    Field(1495)->setText(QString::asprintf("%.02f", double(m_Core.ProductionPerTurn())));
    Field(1524)->setText(f.perTurn);
    Field(1525)->setText(f.turnsPerShip);
    Field(1489)->setText(f.mass);
    Field(1488)->setText(f.speed);
    Field(1490)->setText(f.guns);
    Field(1491)->setText(f.defence);
    Field(1492)->setText(f.attack);
}

// The table code decides whether the dragged rows suit this pane; what it does not take is
// refused. Enter, move and drop all go through the same routing.
void CIncomingsSuggest::dragEnterEvent(QDragEnterEvent* event) {
    if (!CTableView::RouteRowsDrag(this, event)) event->ignore();
}

void CIncomingsSuggest::dragMoveEvent(QDragMoveEvent* event) {
    if (!CTableView::RouteRowsDrag(this, event)) event->ignore();
}

void CIncomingsSuggest::dropEvent(QDropEvent* event) {
    if (!CTableView::RouteRowsDrag(this, event)) event->ignore();
}

// ---- the window -----------------------------------------------------------------------------

CIncomingsWindow::CIncomingsWindow(CGameParts& doc, QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kViewId));
    setWindowTitle(LoadResString(VIEWID::Incomings));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_Main = new QSplitter(Qt::Vertical, this);
    m_Main->setObjectName(QStringLiteral("main_split"));
    m_Split = new QSplitter(Qt::Horizontal, m_Main);
    m_Split->setObjectName(QStringLiteral("top_split"));
    m_Table = new CIncomingsView(doc.TableCatalog(), &doc, CIncomingsView::kTableId, m_Split);
    ConnectToDocument(*m_Table, &doc);
    // The pane starts on the document's current key but keeps its own from then on: a turn typed
    // there changes the pane's comparison, not the document's selection.
    m_Suggest = new CIncomingsSuggest(doc.GameData().Registry(), doc.Selection().Key(), m_Split);
    // Without this link a double click in the table would fall back to the base class.
    m_Table->SetSuggest(m_Suggest);
    // The order of the two calls puts the table on the left, as index 0, which the sizes and
    // stretch factors below rely on.
    m_Split->addWidget(m_Table);
    m_Split->addWidget(m_Suggest);
    m_Split->setSizes({600, 300});
    m_Split->setStretchFactor(0, 1);  // the table takes what the window gains
    m_Split->setStretchFactor(1, 0);
    m_Main->addWidget(m_Split);
    layout->addWidget(m_Main, 1);
}

void CIncomingsWindow::SetTables(QWidget* tables) {
    // The window owns the tables widget and deletes the old one before taking the new, so the
    // caller must pass a different widget, or null to have none.
    delete m_Tables;
    m_Tables = tables;
    if (!tables) return;
    m_Main->addWidget(tables);
    // The table and the pane 300 high at first, the tables below taking the rest.
    m_Main->setSizes({300, 200});
    // Index 0 is the upper splitter and index 1 the tables just added, so extra height goes to the
    // tables.
    m_Main->setStretchFactor(0, 0);
    m_Main->setStretchFactor(1, 1);
}
