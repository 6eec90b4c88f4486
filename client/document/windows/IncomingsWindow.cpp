#include "client/document/windows/IncomingsWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

#include "client/document/ZELKDoc.h"
#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "client/foundation/ViewIds.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/widgets/Balloon.h"

namespace {
const QString kIncomingMime = QStringLiteral("application/x-zelk-incoming-links");

// The table: its rows drag as the links of their incoming groups.
class CIncomingsTable : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    std::vector<S_INCOMINGROW>* rows = nullptr;

protected:
    QMimeData* mimeData(const QList<QTableWidgetItem*>& items) const override {
        QStringList links;
        std::set<int> seen;
        for (auto* item : items)
            if (rows && seen.insert(item->row()).second && size_t(item->row()) < rows->size()) {
                const S_STORAGELINK& l = (*rows)[size_t(item->row())].link;
                links << QStringLiteral("%1:%2").arg(l.page).arg(l.slot);
            }
        auto* mime = new QMimeData;
        mime->setData(kIncomingMime, links.join(u',').toLatin1());
        return mime;
    }
};

std::vector<S_STORAGELINK> DecodeLinks(const QByteArray& data) {
    std::vector<S_STORAGELINK> out;
    for (const QString& part : QString::fromLatin1(data).split(u',', Qt::SkipEmptyParts)) {
        const QStringList ps = part.split(u':');
        if (ps.size() == 2) out.emplace_back(ps[0].toInt(), uint16_t(ps[1].toUInt()));
    }
    return out;
}
}  // namespace

// ---- the suggest pane -------------------------------------------------------------------

CIncomingsSuggest::CIncomingsSuggest(AUTO::CSmartPtr<CGameDBRegistry> gameData, const S_GAMEKEY& key, QWidget* parent)
    : QWidget(parent), m_Core(std::move(gameData), key) {
    setObjectName(QString::number(kDialogId));
    setAcceptDrops(true);
    auto* form = new QFormLayout(this);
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
    connect(m_Races, &QComboBox::activated, this, [this] { OnRace(); });
    connect(m_ShipTypes, &QComboBox::activated, this, [this] { OnShipType(); });
    connect(m_Planets, &QComboBox::activated, this, [this] { OnPlanet(); });
    connect(m_Turn, &QLineEdit::editingFinished, this, &CIncomingsSuggest::OnTurnLeft);
    connect(m_Ships, &QLineEdit::editingFinished, this, &CIncomingsSuggest::OnShipsLeft);
    Refresh();
}

QLabel* CIncomingsSuggest::Field(int id) { return m_Fields.at(id); }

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
    m_Races->setCurrentIndex(-1);
    m_Planets->setCurrentIndex(-1);
}

void CIncomingsSuggest::OnRace() {
    const std::u16string race = m_Races->currentText().toStdU16String();
    m_ShipTypes->clear();
    m_ShipTypes->addItems(m_Core.ShipTypesOf(race));
    m_ShipTypes->setCurrentIndex(-1);
    m_Core.ChooseRace(race);
    Refresh();
}

void CIncomingsSuggest::OnShipType() {
    if (m_Core.ChooseShipType(m_Races->currentText().toStdU16String(), m_ShipTypes->currentText().toStdU16String()))
        Refresh();
}

void CIncomingsSuggest::OnPlanet() {
    if (m_Core.ChoosePlanet(m_Planets->currentText().toStdU16String())) Refresh();
}

void CIncomingsSuggest::OnTurnLeft() {
    bool ok = false;
    const int turn = m_Turn->text().toInt(&ok);
    if (!ok || !m_Core.SetTurn(turn)) {
        ShowBalloonById(STRID::BalloonTurn, STRID::BalloonNoTurn, m_Turn);
        m_Turn->setText(QString::number(m_Core.Key().turn));
        m_Turn->setFocus();
        return;
    }
    FillNames();
    Refresh();
}

void CIncomingsSuggest::OnShipsLeft() {
    bool ok = false;
    const int ships = m_Ships->text().toInt(&ok);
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
    const int index = m_Planets->findText(WStringToCString(origin));
    if (index >= 0) m_Planets->setCurrentIndex(index);
    Refresh();
}

void CIncomingsSuggest::Refresh() {
    const S_SUGGESTFIGURES f = m_Core.Figures();
    Field(1494)->setText(f.incomingMass);
    Field(1493)->setText(f.incomingSpeed);
    for (int i = 0; i < 4; ++i) Field(1517 + i)->setText(f.tech[i]);
    Field(1495)->setText(QString::asprintf("%.02f", double(m_Core.ProductionPerTurn())));
    Field(1524)->setText(f.perTurn);
    Field(1525)->setText(f.turnsPerShip);
    Field(1489)->setText(f.mass);
    Field(1488)->setText(f.speed);
    Field(1490)->setText(f.guns);
    Field(1491)->setText(f.defence);
    Field(1492)->setText(f.attack);
}

void CIncomingsSuggest::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(kIncomingMime)) event->acceptProposedAction();
}

void CIncomingsSuggest::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasFormat(kIncomingMime)) return;
    DropIncomings(m_Core.ReadIncomings(DecodeLinks(event->mimeData()->data(kIncomingMime))));
    event->acceptProposedAction();
}

// ---- the window -----------------------------------------------------------------------------

CIncomingsWindow::CIncomingsWindow(CZELKDoc& doc, QWidget* parent) : QWidget(parent), m_Doc(doc) {
    setObjectName(QString::number(kViewId));
    setWindowTitle(LoadResString(VIEWID::Incomings));
    auto* layout = new QVBoxLayout(this);
    auto* modes = new QWidget(this);
    auto* modeLayout = new QHBoxLayout(modes);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    m_SelectedOnly = new QCheckBox(LoadResString(STRID::IncomingsOnlySelected), modes);
    m_SelectedOnly->setObjectName(QStringLiteral("1300"));
    m_HideLight = new QCheckBox(LoadResString(STRID::IncomingsHideLight), modes);
    m_HideLight->setObjectName(QStringLiteral("1005"));
    modeLayout->addWidget(m_SelectedOnly);
    modeLayout->addWidget(m_HideLight);
    modeLayout->addStretch();
    layout->addWidget(modes);

    m_Split = new QSplitter(Qt::Horizontal, this);
    m_Split->setObjectName(QStringLiteral("top_split"));
    auto* table = new CIncomingsTable(0, 8, m_Split);
    table->rows = &m_Rows;
    m_Table = table;
    m_Table->setObjectName(QStringLiteral("incomings"));
    const int columns[8] = {COLUMNID::Source, COLUMNID::OriginNumber, COLUMNID::Planet, COLUMNID::PlanetNumber,
                            COLUMNID::Range,  COLUMNID::Speed,        COLUMNID::Mass,   COLUMNID::Arrival};
    QStringList titles;
    for (int id : columns) titles << LoadResString(id);
    m_Table->setHorizontalHeaderLabels(titles);
    m_Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_Table->setDragEnabled(true);
    m_Table->setSortingEnabled(false);
    m_Table->verticalHeader()->hide();
    m_Suggest = new CIncomingsSuggest(doc.GetGameDBRegistry(), doc.GetCurrentGameKey(), m_Split);
    m_Split->addWidget(m_Table);
    m_Split->addWidget(m_Suggest);
    m_Split->setSizes({600, 300});
    layout->addWidget(m_Split, 1);

    auto changed = [this] {
        S_INCOMINGSVIEWMODE mode;
        mode.selectedOnly = m_SelectedOnly->isChecked();
        mode.hideLight = m_HideLight->isChecked();
        SetMode(mode);
        emit modeChanged(mode);
    };
    connect(m_SelectedOnly, &QCheckBox::clicked, this, changed);
    connect(m_HideLight, &QCheckBox::clicked, this, changed);
    connect(m_Table, &QTableWidget::itemDoubleClicked, this, [this] { SendSelectedToSuggest(); });
    RequestRefresh();
}

CIncomingsWindow::~CIncomingsWindow() { StopWorker(); }

void CIncomingsWindow::StopWorker() {
    m_Abort.Set();
    if (m_Worker.joinable()) m_Worker.join();
    m_Abort.Reset();
}

void CIncomingsWindow::SetMode(const S_INCOMINGSVIEWMODE& mode) {
    m_SelectedOnly->setChecked(mode.selectedOnly);
    m_HideLight->setChecked(mode.hideLight);
    if (mode == m_Mode) return;
    m_Mode = mode;
    RequestRefresh();
}

void CIncomingsWindow::RequestRefresh() {
    StopWorker();
    const unsigned generation = ++m_Generation;
    auto gameData = m_Doc.GetGameDBRegistry();
    std::list<S_SELECTIONITEM> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    const S_INCOMINGSVIEWMODE mode = m_Mode;
    QPointer<CIncomingsWindow> self(this);
    m_Worker = std::thread([this, self, generation, gameData, key, mode, selection] {
        std::vector<S_INCOMINGROW> rows;
        LoadIncomingRows(gameData, key, mode, selection, &m_Abort, rows);
        if (m_Abort.IsSet()) return;
        QMetaObject::invokeMethod(
            this, [this, generation, rows = std::move(rows)]() mutable { ShowRows(generation, std::move(rows)); },
            Qt::QueuedConnection);
    });
}

void CIncomingsWindow::ShowRows(unsigned generation, std::vector<S_INCOMINGROW> rows) {
    if (generation != m_Generation) return;
    m_Rows = std::move(rows);
    m_Table->setRowCount(int(m_Rows.size()));
    auto put = [this](int r, int c, const QString& text, bool number) {
        auto* item = new QTableWidgetItem(text);
        if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_Table->setItem(r, c, item);
    };
    for (int r = 0; r < int(m_Rows.size()); ++r) {
        const S_INCOMINGROW& row = m_Rows[size_t(r)];
        put(r, 0, WStringToCString(row.origin), false);
        put(r, 1, row.originNumber < 0 ? QString() : QString::number(row.originNumber), true);
        put(r, 2, WStringToCString(row.destination), false);
        put(r, 3, row.destinationNumber < 0 ? QString() : QString::number(row.destinationNumber), true);
        put(r, 4, QString::asprintf("%.02f", double(row.distance)), true);
        put(r, 5, QString::asprintf("%.02f", double(row.speed)), true);
        put(r, 6, QString::asprintf("%.02f", double(row.mass)), true);
        put(r, 7, QString::number(row.arrival), true);
    }
    m_Table->resizeColumnsToContents();
    m_Shown = generation;
    emit rowsShown();
}

bool CIncomingsWindow::WaitForRows(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (m_Shown != m_Generation && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return m_Shown == m_Generation;
}

void CIncomingsWindow::SendSelectedToSuggest() {
    std::set<int> chosen;
    for (auto* item : m_Table->selectedItems()) chosen.insert(item->row());
    auto db = m_Doc.GetGameDBRegistry() ? m_Doc.GetGameDBRegistry()->Find(m_Doc.GetCurrentGameKey())
                                        : AUTO::CSmartPtr<CGameDB>();
    if (!db) return;
    std::vector<S_INCOMINGITEM> groups;
    {
        CObjectLock lock(db.Get());
        CTurnReader reader(*db);
        for (int r : chosen) {
            if (size_t(r) >= m_Rows.size()) continue;
            S_INCOMINGITEM item;
            if (reader.GetIncoming(m_Rows[size_t(r)].link, item)) groups.push_back(item);
        }
    }
    m_Suggest->DropIncomings(groups);
}
