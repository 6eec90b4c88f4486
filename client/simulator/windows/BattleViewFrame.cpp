/*
 * Builds the battle viewer's window and keeps its parts in step. A battle marked in the table
 * leaves as a signal, reaches the frame's ShowBattle, and from there goes to the picture, back to
 * the table and on to the groups pane. The table remembers the last battle it announced, which
 * stops that round trip from repeating. Playback commands run from the bar or the Space key to the
 * picture, whose signals set the bar's buttons, shot list and progress text. Battles are also read
 * directly from the turn database here, to hand them to the simulator or to find the one at a
 * planet.
 */
#include "client/simulator/windows/BattleViewFrame.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>

#include "client/document/DocumentGameData.h"
#include "client/document/GameParts.h"
#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/objectviews/windows/GroupsInBattleView.h"
#include "client/objectviews/windows/PlanetsView.h"
#include "client/script/TableCatalog.h"
#include "client/simulator/windows/BattleView.h"
#include "client/simulator/windows/SimulatorRelations.h"
#include "client/simulator/windows/SplitterContext.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/BattleQueries.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"
#include "client/widgets/WindowHelpers.h"

namespace {}  // namespace

// ---- the battles table -------------------------------------------------------------------------

std::span<const S_BUILTINCOLUMN> S_BATTLESKIND::Columns() {
    // id, group, fixed width, hidden, alignment, aggregate, width
    static const S_BUILTINCOLUMN kColumns[] = {
        {COLUMNID::Number, 0, 0, 0, 1, 0, 40},    {COLUMNID::Name, 0, 0, 0, 0, 0, 90},
        {COLUMNID::Race, 0, 0, 0, 0, 0, 90},      {COLUMNID::BattleNumber, 0, 0, 0, 1, 0, 50},
        {COLUMNID::Size, 0, 0, 0, 1, 1, 50},      {COLUMNID::SideAMass, 0, 0, 0, 1, 1, 70},
        {COLUMNID::SideBMass, 0, 0, 0, 1, 1, 70}, {COLUMNID::SideALoss, 0, 0, 0, 1, 1, 70},
        {COLUMNID::SideBLoss, 0, 0, 0, 1, 1, 70},
    };
    // The array is static, so the returned span still points at live columns after the call; an
    // ordinary local array would be gone by then.
    return kColumns;
}

S_STORAGEITERATOR S_BATTLESKIND::First(CTurnReader& reader) { return reader.GetFirstBattle(); }

bool S_BATTLESKIND::Next(CTurnRows& rows, S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header) {
    return rows.GetNextBattleRow(it, row, header);
}

// Returns false for page -1, a missing document or a missing registry, and in those cases leaves
// data as it was. Past those checks data is reset before loading, so a later failure has already
// discarded its old contents. A battle that loads without any sides also counts as a failure, so
// callers may rely on at least one side after true.
bool LoadBattleOf(CGameParts* document, const S_BATTLEREQUEST& request, S_BATTLEDATA& data) {
    if (!document || request.battle.page == -1) return false;
    AUTO::CSmartPtr<CGameDBRegistry> registry = document->GameData().Registry();
    if (!registry) return false;
    data = S_BATTLEDATA();
    data.request = request;
    return LoadBattleData(*registry, data) && !data.sides.empty();
}

// The result starts as page -1 and is returned unchanged at each early exit, so callers need to
// test only the page.
S_STORAGELINK BattleAtPlanet(CGameParts* document, const S_GAMEKEY& key, const S_STORAGELINK& planet) {
    S_STORAGELINK battle(-1, 0);
    if (!document) return battle;
    AUTO::CSmartPtr<CGameDBRegistry> registry = document->GameData().Registry();
    if (!registry) return battle;
    AUTO::CSmartPtr<CGameDB> db = registry->Find(key);
    if (!db) return battle;
    // The database stays locked while the query reads it. The lock is declared after the smart
    // pointer, so it is released before the pointer lets go of the database.
    CObjectLock<CGameDB> lock(db.Get());
    CBattleQueries(*db).GetPlanetBattles(planet, battle);
    return battle;
}

CBattleViewTable::CBattleViewTable(CTableCatalog& catalog, CGameParts* document, int32_t tableId, QWidget* parent)
    : CTableView(catalog, tableId, CBattlesTable::FillRoutine(), parent), m_document(document) {
    CBattlesTable::InstallDefaultColumns(catalog, tableId);
    ConnectToDocument(*this, document);
}

CViewTablesContainer::ViewFactory CBattleViewTable::Factory(CTableCatalog& catalog, CGameParts* document) {
    return CObjectTableView::FactoryOf<CBattleViewTable>(catalog, document);
}

// The key is filled in whenever the table has data, even with no row marked, so a request may
// carry a valid key together with page -1. Callers must test the page, not the key. With several
// rows marked, the first one counts.
S_BATTLEREQUEST CBattleViewTable::MarkedBattle() const {
    S_BATTLEREQUEST request;
    request.battle = S_STORAGELINK(-1, 0);
    const TableRows marked = MarkedRows();
    auto* self = const_cast<CBattleViewTable*>(this);
    if (self->State().TableData()) request.key = self->State().TableData()->key;
    if (!marked.empty() && marked.front()) request.battle = S_STORAGELINK(marked.front()->page, marked.front()->slot);
    return request;
}

void CBattleViewTable::MarkBattle(const S_STORAGELINK& battle) {
    const TableRows& rows = State().Rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] && rows[i]->page == battle.page && rows[i]->slot == battle.slot) {
            // Already told: marking it does not ask for it again.
            m_told = battle;
            m_toldOnce = true;
            // The told battle has to be stored before this call: if selecting the row leads to
            // UpdateStatusLine, the comparison there finds the same page and slot and emits
            // nothing.
            SelectRow(int(i));
            return;
        }
    // The battles have not been shown yet (a viewer just opened): the battle is marked once they are.
    m_told = battle;
    m_toldOnce = true;
    // While this selection is pending, UpdateStatusLine announces nothing, so the empty marking of
    // rows still to come cannot replace the requested battle.
    SetPendingSelection(battle);
}

void CBattleViewTable::UpdateStatusLine() {
    const S_BATTLEREQUEST request = MarkedBattle();
    // A battle told before the rows were shown is marked once they are: until then
    // the rows' empty marking chooses nothing.
    const bool waiting = State().ViewData() && !State().ViewData()->pendingSelection.empty();
    // The first call that isn't waiting announces even an empty marking, because m_toldOnce is
    // still false although page -1 equals the initial m_told. After that only a change counts:
    // with page 3, slot 7 told, marking the same row again is silent, while slot 8 is announced
    // once.
    if (!waiting && (!m_toldOnce || request.battle.page != m_told.page || request.battle.slot != m_told.slot)) {
        // Stored before the signal goes out, because the frame answers battleChosen by calling
        // MarkBattle on this table while the emit is still running. With the old value here, that
        // nested call could announce the battle again.
        m_told = request.battle;
        m_toldOnce = true;
        emit battleChosen(request);
    }
    CTableView::UpdateStatusLine();
}

bool CBattleViewTable::SendToSimulator() {
    const S_BATTLEREQUEST request = MarkedBattle();
    if (request.battle.page == -1 || !m_simulator) return false;
    S_BATTLEDATA data;
    if (!LoadBattleOf(m_document, request, data)) return false;
    // The simulator receives a reference to a local object, so it must copy whatever it wants to
    // keep after the call.
    m_simulator(data);
    return true;
}

void CBattleViewTable::BuildMenu(QMenu& menu) {
    QAction* send = menu.addAction(LoadResString(STRID::BattleToSimulator));
    send->setData(kCmdToSimulator);
    send->setEnabled(!MarkedRows().empty() && m_simulator);
    menu.addSeparator();
    Filters().AppendManualFilterCommands(menu);
}

void CBattleViewTable::OnRowsContextMenu(const TableRows&, const S_GAMEKEY&, const QPoint& globalPos) {
    QMenu menu(this);
    BuildMenu(menu);
    QAction* chosen = menu.exec(globalPos);
    // The menu returns null when it is dismissed. The simulator command is recognised by the
    // number stored as its data, the only command handled here.
    if (chosen && chosen->data().toInt() == kCmdToSimulator) SendToSimulator();
}

// Builds the search text from the first marked row: planet number 12 gives "#12". When no row is
// marked or the header has no such column, the search is still called, with "#" alone.
void CBattleViewTable::OnActivateRows(const TableRows& marked, const S_GAMEKEY&) {
    if (!m_mapSearch) return;
    QString text = QStringLiteral("#");
    if (!marked.empty() && marked.front()) {
        const CTableHeader header = State().Header();
        const int cell = header.GetCellIndex(kPlanetColumn);
        if (cell >= 0 && size_t(cell) < marked.front()->m_cells.size()) {
            // Works on a copy, so that UpdateText fills in the text without touching the cell held
            // by the table's row.
            S_TABLECELL c = marked.front()->m_cells[size_t(cell)];
            c.UpdateText();
            text += QString::fromStdU16String(c.m_text);
        }
    }
    m_mapSearch(text);
}

int CBattleViewTable::QueryDropTarget(QWidget* target, const QPoint& globalPos) {
    // The widget under the mouse may be a child of the relations view, so its parents are searched
    // too. For other targets the base table decides.
    for (QWidget* w = target; w; w = w->parentWidget())
        if (qobject_cast<CSimulatorRelations*>(w)) return DROP_ON_RELEASE_ALT;
    return CTableView::QueryDropTarget(target, globalPos);
}

void CBattleViewTable::DropRows(QWidget* target, const S_MARKEDROWS& rows) {
    CSimulatorRelations* relations = nullptr;
    for (QWidget* w = target; w && !relations; w = w->parentWidget()) relations = qobject_cast<CSimulatorRelations*>(w);
    // Exactly one row is accepted; a drag of two or more battles does nothing.
    if (!relations || rows.rows.size() != 1) return;
    S_BATTLEREQUEST request{rows.key, rows.rows.front().link};
    S_BATTLEDATA data;
    if (!LoadBattleOf(m_document, request, data)) return;
    // AddBattle gets the place of the drop in the relations view's own coordinates, taken from
    // where the cursor is now, after the battle has loaded.
    relations->AddBattle(data.sides, relations->mapFromGlobal(QCursor::pos()));
}

void CBattleViewTable::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is left out because the signal toggles playback: holding Space would otherwise
    // start and stop it over and over. The table handles the key first, so whatever it does with
    // Space is finished before playback is asked for.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        CTableView::keyPressEvent(event);
        emit playRequested();
        return;
    }
    CTableView::keyPressEvent(event);
}

// ---- the bar -----------------------------------------------------------------------------------

CBattleViewBar::CBattleViewBar(CBattleView* view, QWidget* parent) : QWidget(parent), m_view(view) {
    setObjectName(QStringLiteral("BattleViewBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    const struct {
        int id;
        QStyle::StandardPixmap icon;
        int text;
        int command;
    } buttons[] = {
        {BTN_PLAY, QStyle::SP_MediaPlay, STRID::BattlePlayStop, CBattleView::PlayStop},
        {BTN_RESTART, QStyle::SP_MediaSeekBackward, STRID::BattleRestart, CBattleView::Restart},
        {BTN_STEP, QStyle::SP_MediaSkipForward, STRID::BattleStep, CBattleView::SingleStep},
        {BTN_REWIND, QStyle::SP_MediaStop, STRID::BattleRewind, CBattleView::Rewind},
        {BTN_END, QStyle::SP_MediaSeekForward, STRID::BattleToEnd, CBattleView::ToEnd},
    };
    for (const auto& b : buttons) {
        auto* button = new QToolButton(this);
        button->setIcon(style()->standardIcon(b.icon));
        button->setToolTip(LoadResString(b.text));
        button->setObjectName(QStringLiteral("BattleButton%1").arg(b.id));
        if (b.id == BTN_PLAY) button->setCheckable(true);
        // Copied so the lambda can hold it by value; the button table is local to the constructor
        // and is gone by the time of a click.
        const int command = b.command;
        connect(button, &QToolButton::clicked, this, [this, command] { m_view->Playback(command); });
        layout->addWidget(button);
        m_buttons[b.id] = button;
    }
    m_shots = new QComboBox(this);
    m_shots->setMinimumWidth(200);
    layout->addWidget(m_shots, 1);
    m_progress = new QLabel(this);
    m_progress->setMinimumWidth(110);
    layout->addWidget(m_progress);
    connect(view, &CBattleView::playButtonPressed, this, [this](bool pressed) {
        QToolButton* play = m_buttons[BTN_PLAY];
        // A click flips the checkable button by itself, and this signal then sets it to the view's
        // real state. setChecked does not emit clicked, so no new command results.
        play->setChecked(pressed);
        play->setIcon(style()->standardIcon(pressed ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    });
    connect(view, &CBattleView::incredibleShotsChanged, this, [this](const QStringList& lines) {
        m_shots->clear();
        m_shots->addItems(lines);
    });
    // The index refers to the order of the lines last sent with incredibleShotsChanged, so the
    // list must be filled before a shot is selected.
    connect(view, &CBattleView::incredibleShotSelected, m_shots, &QComboBox::setCurrentIndex);
    connect(view, &CBattleView::progressChanged, m_progress, &QLabel::setText);
}

QToolButton* CBattleViewBar::ButtonOf(int id) const {
    // Uses find, so an unknown id gives null and adds no empty entry to the map.
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

QString CBattleViewBar::ShotsText() const {
    QString text;
    for (int i = 0; i < m_shots->count(); ++i) text += m_shots->itemText(i) + QStringLiteral("\r\n");
    return text;
}

void CBattleViewBar::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    const std::pair<int, int> playback[] = {{STRID::BattleRewind, CBattleView::Rewind},
                                            {STRID::BattlePlayStop, CBattleView::PlayStop},
                                            {STRID::BattleToEnd, CBattleView::ToEnd}};
    for (const auto& [text, command] : playback) menu.addAction(LoadResString(text))->setData(command);
    menu.addSeparator();
    QAction* copy = menu.addAction(LoadResString(STRID::BattleCopyShots));
    copy->setData(kCmdCopyShots);
    copy->setEnabled(m_shots->count() > 0);
    QAction* chosen = menu.exec(event->globalPos());
    if (!chosen) return;
    // The copy action is compared by pointer before its data is read. Its number is not a playback
    // command and must not reach Playback; the other entries carry Command values as their data.
    if (chosen == copy)
        CopyTextToClipboard(this, ShotsText());
    else
        m_view->Playback(chosen->data().toInt());
}

void CBattleViewBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (QWidget* frame = parentWidget()) frame->close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- the frame ---------------------------------------------------------------------------------

void CBattleViewFrame::SaveToContext() {
    S_WINDOWCONTEXT& context = WindowContext(kViewId);
    SaveSplitterSizes(context, QStringLiteral("main_split"), *m_main);
    SaveSplitterSizes(context, QStringLiteral("vert_split"), *m_upper);
}

void CBattleViewFrame::RestoreFromContext() {
    S_WINDOWCONTEXT& context = WindowContext(kViewId);
    // The main splitter decides: if its sizes cannot be restored, both splitters get the defaults,
    // even if the upper one has stored sizes. The names must match those used in SaveToContext.
    if (RestoreSplitterSizes(context, QStringLiteral("main_split"), *m_main)) {
        RestoreSplitterSizes(context, QStringLiteral("vert_split"), *m_upper);
        return;
    }
    // Splitter sizes act as proportions when they don't add up to the space available: in a
    // splitter 1400 high, 300 and 400 become roughly 600 and 800.
    m_main->setSizes({300, 400});
    m_upper->setSizes({500, 400});
}

CBattleViewFrame::CBattleViewFrame(CTableCatalog& catalog, CGameParts* document, CEvent* shutdown, QWidget* parent,
                                   const CDisplaySettings* display)
    : QWidget(parent), m_document(document) {
    setObjectName(QStringLiteral("BattleViewFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_main = new QSplitter(Qt::Vertical, this);
    m_main->setObjectName(QStringLiteral("main_split"));
    m_upper = new QSplitter(Qt::Horizontal, m_main);
    m_upper->setObjectName(QStringLiteral("vert_split"));
    m_battles = new CBattleViewTable(catalog, document, CBattlesTable::kTableId, m_upper);
    CGroupsInBattleTable::InstallDefaultColumns(catalog, kGroupsTableId);
    m_groups = new CGroupsInBattleView(catalog, document, kGroupsTableId, m_upper);
    ConnectToDocument(*m_groups, document);
    m_view = CBattleView::Create(document, shutdown, m_main, display);
    // The order of these two calls puts the tables above the picture. The size lists depend on it,
    // here and in RestoreFromContext, as their first number belongs to the first widget.
    m_main->addWidget(m_upper);
    m_main->addWidget(m_view);
    // Without a stored layout: the tables 300 high, the battles 500 wide.
    m_main->setSizes({300, 400});
    m_upper->setSizes({500, 400});
    // The bar connects to the view's signals in its constructor, so the view must exist by now.
    m_bar = new CBattleViewBar(m_view, this);
    layout->addWidget(m_main, 1);
    layout->addWidget(m_bar);

    connect(m_battles, &CBattleViewTable::battleChosen, this, &CBattleViewFrame::ShowBattle);
    connect(m_battles, &CBattleViewTable::playRequested, this, [this] { m_view->Playback(CBattleView::PlayStop); });
    connect(m_view, &CBattleView::closeRequested, this, [this] {
        if (QWidget* w = parentWidget()) w->close();
    });
}

// Serves both the table's own signal and calls from outside. For a battle chosen in the table,
// MarkBattle finds it already told; for one from outside, it records the battle as told before
// selecting the row, so neither case comes back here as a new choice.
void CBattleViewFrame::ShowBattle(const S_BATTLEREQUEST& request) {
    m_view->SelectBattle(request);
    m_battles->MarkBattle(request.battle);
    m_groups->ShowBattle(request.key, request.battle);
}

bool CBattleViewFrame::ShowBattleAtPlanet(const S_GAMEKEY& key, const S_STORAGELINK& planet) {
    const S_STORAGELINK battle = BattleAtPlanet(m_document, key, planet);
    // Nothing is touched when no battle is found, so the panes keep the battle they were showing.
    if (battle.page == -1) return false;
    ShowBattle(S_BATTLEREQUEST{key, battle});
    return true;
}

void CBattleViewFrame::OnBattleGroupsMarked(const S_BATTLEMARKS& marks) {
    std::vector<S_STORAGELINK> types;
    for (const TableRow& row : marks.rows)
        if (row) types.push_back(S_STORAGELINK(row->page, row->slot));
    // An empty marking is passed on too, as an empty list. The battle goes along so the view can
    // tell whether the marks belong to the one it shows.
    m_view->MarkGroups(S_BATTLEREQUEST{marks.key, marks.battle}, types);
}
