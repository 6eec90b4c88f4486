/*
 * Runs the web game search window on the user-interface thread, while the search itself lives in
 * the core object the dialog owns. The core's hooks post queued calls to the dialog, which then
 * pulls the current rows, races and texts from the core instead of receiving them with the signal.
 * User actions go the other way: a button, menu or account box handler calls the core and shows
 * its answer in the widgets. Rows are matched by id when refreshed, and by the key stored on them
 * when a handler needs the game. The core has to exist before signals can fire, and is stopped
 * when the dialog closes.
 */
#include "client/shell/gamesearch/WebGameSearchDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/document/windows/AccountDialog.h"
#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "platform/Profile.h"

namespace {

// These roles are set on column 0 of a games row. KeyOf rebuilds the game's key from the signature
// and name roles, so both must be filled before the row is compared or looked up.
constexpr int kIdRole = Qt::UserRole;
constexpr int kSignatureRole = Qt::UserRole + 1;
constexpr int kNameRole = Qt::UserRole + 2;

// Profile entry names in column order. Renaming one drops the width stored under the old name, and
// reordering them hands widths to the wrong columns.
const char* const kWidthKeys[CWebGameSearch::kColumns] = {"Name", "Options", "Players", "Requested", "Need"};
// The titles follow the same column order as kWidthKeys; LoadColumnWidths also measures them to
// find the least default width of the number columns.
const int kColumnTitles[CWebGameSearch::kColumns] = {COLUMNID::Name, STRID::OptionsColumn, COLUMNID::Num,
                                                     STRID::GameSearchColRequested, STRID::GameSearchColNeed};

// Held as a plain pointer and not deleted here, so whoever installs a provider must keep it alive
// or set null before destroying it.
IWebGameSearchProvider* g_provider = nullptr;

// The list icons, drawn here: the picture resources of the original are not ours.
QIcon GameIcon(int kind) {
    // The pixmap matches the 20 by 20 icon size set on the games list, and all coordinates below
    // are in that square.
    QPixmap p(20, 20);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
        case CWebGameSearch::kHighlighted: {
            g.setBrush(QColor(240, 190, 30));
            g.setPen(QColor(150, 110, 0));
            // Outer and inner corners alternate, starting at the top, so joining the ten points in
            // order gives a five-pointed star.
            const QPointF star[10] = {{10, 1},  {12.4, 7.2}, {19, 7.4},   {13.8, 11.4}, {15.6, 18},
                                      {10, 14}, {4.4, 18},   {6.2, 11.4}, {1, 7.4},     {7.6, 7.2}};
            g.drawPolygon(star, 10);
            break;
        }
        case CWebGameSearch::kPlain:
            g.setBrush(QColor(170, 180, 195));
            g.setPen(QColor(100, 110, 125));
            g.drawEllipse(QRectF(4, 4, 12, 12));
            break;
        case CWebGameSearch::kRequested:
            g.setBrush(QColor(70, 130, 220));
            g.setPen(QColor(30, 70, 150));
            g.drawEllipse(QRectF(2, 2, 16, 16));
            g.setPen(QPen(Qt::white, 2));
            g.drawLine(QPointF(10, 5), QPointF(10, 10));
            g.drawLine(QPointF(10, 10), QPointF(14, 12));
            break;
        // Every kind other than the three above gets the green disc with a tick, so a newly added
        // kind would show up as this one until it has its own case.
        default:
            g.setBrush(QColor(60, 170, 80));
            g.setPen(QColor(20, 110, 40));
            g.drawEllipse(QRectF(2, 2, 16, 16));
            g.setPen(QPen(Qt::white, 2.2));
            g.drawLine(QPointF(5.5, 10), QPointF(9, 13.5));
            g.drawLine(QPointF(9, 13.5), QPointF(14.5, 6.5));
            break;
    }
    return QIcon(p);
}

// A green dot stands for an accepted race, a grey one for any other.
QIcon RaceIcon(bool accepted) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(accepted ? QColor(60, 170, 80) : QColor(190, 190, 190));
    g.setPen(accepted ? QColor(20, 110, 40) : QColor(120, 120, 120));
    g.drawEllipse(QRectF(3, 3, 10, 10));
    return QIcon(p);
}

}  // namespace

void SetWebGameSearchProvider(IWebGameSearchProvider* provider) { g_provider = provider; }

IWebGameSearchProvider* GetWebGameSearchProvider() { return g_provider; }

// The provider is asked on each call, so the answer follows the transfer mode as it changes;
// without a provider the mode is not queried.
bool WebGameSearchAvailable() { return g_provider && g_provider->WebModeActive(); }

void OpenWebGameSearch(CAccountsStorage& store, QWidget* parent, CEvent* shutdown) {
    if (!WebGameSearchAvailable()) return;
    // The access is declared before the dialog and so destroyed after it, which lets the dialog's
    // destructor stop the core while the access still exists.
    std::unique_ptr<IWebGameSearchAccess> access = g_provider->OpenAccess();
    if (!access) return;
    CWebGameSearchDialog dialog(store, *access, parent, shutdown);
    dialog.exec();
}

// A games-list row, sorted as the search compares its games.
class CWebGameSearchDialog::CGameItem : public QTreeWidgetItem {
public:
    CGameItem(CWebGameSearchDialog* dialog, QTreeWidget* list) : QTreeWidgetItem(list), m_dialog(dialog) {}
    bool operator<(const QTreeWidgetItem& other) const override {
        // Both keys are read from the item data, so a row has to carry its signature and name
        // before the list may sort it.
        const CWebGameSearch::Key a = m_dialog->KeyOf(this), b = m_dialog->KeyOf(&other);
        const int c = m_dialog->m_core->Compare(treeWidget() ? treeWidget()->sortColumn() : 0, a, b);
        // When the column compares equal, the key pair decides: signature first, then name. Two
        // games with 4 players each thus keep the same relative place at every refresh instead of
        // swapping.
        return c != 0 ? c < 0 : a < b;  // ties keep one order
    }

private:
    CWebGameSearchDialog* m_dialog;
};

CWebGameSearchDialog::CWebGameSearchDialog(CAccountsStorage& store, IWebGameSearchAccess& access, QWidget* parent,
                                           CEvent* shutdown)
    : CResizableDialog(kDialogId, parent), m_refreshPending(std::make_shared<std::atomic<bool>>(false)) {
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(LoadResString(STRID::WebSearchTitle));
    CWebGameSearch::S_HOOKS hooks;
    // The worker's news reach the window by queued calls; refreshes that pile up run once.
    hooks.gamesChanged = [this, pending = m_refreshPending] {
        // The first call sets the flag and posts a refresh; later ones find it set and return.
        // Three changes before the event loop runs give one refresh. The hook holds its own share
        // of the flag, so testing it does not go through the dialog.
        if (pending->exchange(true)) return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The flag is cleared before the refresh, not after, so that a change arriving
                // while the rows are being read posts another refresh and is not lost.
                m_refreshPending->store(false);
                RefreshGames();
            },
            Qt::QueuedConnection);
    };
    hooks.racesChanged = [this] {
        QMetaObject::invokeMethod(
            this, [this] { RefreshRaces(); }, Qt::QueuedConnection);
    };
    hooks.status = [this](const QString& text) {
        QMetaObject::invokeMethod(
            this, [this, text] { SetStatus(text); }, Qt::QueuedConnection);
    };
    hooks.progress = [this](int done, int total) {
        QMetaObject::invokeMethod(
            this,
            [this, done, total] {
                // A range of 0 to 0 would turn the bar into a busy indicator, so a total of 0
                // becomes a range of 0 to 1.
                m_progress->setRange(0, std::max(total, 1));
                m_progress->setValue(done);
            },
            Qt::QueuedConnection);
    };
    hooks.searching = [this](bool busy) {
        QMetaObject::invokeMethod(
            this, [this, busy] { SetSearching(busy); }, Qt::QueuedConnection);
    };
    // The core is made before the controls because their signals call it: filling the account box
    // already changes its text, which runs UpdateButtons.
    m_core = std::make_unique<CWebGameSearch>(store, access, std::move(hooks), shutdown);

    BuildControls();
    InitResizing(this);
    RestoreWindowPosition();
    m_status->clear();
    // The controls exist by now, and the hooks' queued calls wait for the event loop, so none of
    // them runs inside this constructor.
    m_core->Start();
    FillAccounts();
    UpdateButtons();
}

// Covers a dialog destroyed without passing through done. After a normal close this is the second
// Stop on the core, so Stop has to bear being repeated.
CWebGameSearchDialog::~CWebGameSearchDialog() {
    m_core->Stop();
    m_stopped = true;
}

void CWebGameSearchDialog::BuildControls() {
    resize(660, 460);
    auto* top = new QVBoxLayout(this);

    auto* accountRow = new QHBoxLayout;
    auto* accountLabel = new QLabel(LoadResString(STRID::GameSearchAccount), this);
    m_accounts = new QComboBox(this);
    m_accounts->setObjectName(QStringLiteral("control1469"));
    m_accounts->setEditable(true);
    // Without NoInsert, pressing Enter would add the typed text to the list; entries are to come
    // only from the core's account records.
    m_accounts->setInsertPolicy(QComboBox::NoInsert);
    m_accounts->setMinimumWidth(200);
    accountLabel->setBuddy(m_accounts);
    m_edit = new QPushButton(LoadResString(STRID::GameSearchEdit), this);
    m_edit->setObjectName(QStringLiteral("control1470"));
    m_delete = new QPushButton(LoadResString(STRID::GameSearchDelete), this);
    m_delete->setObjectName(QStringLiteral("control1471"));
    m_new = new QPushButton(LoadResString(STRID::GameSearchNew), this);
    m_new->setObjectName(QStringLiteral("control1276"));
    // Push buttons in a QDialog are auto-default, so Enter could press one of these; with it off,
    // the Close button stays the default.
    for (QPushButton* b : {m_edit, m_delete, m_new}) b->setAutoDefault(false);
    accountRow->addWidget(accountLabel);
    accountRow->addWidget(m_accounts, 1);
    accountRow->addWidget(m_edit);
    accountRow->addWidget(m_delete);
    accountRow->addWidget(m_new);
    top->addLayout(accountRow);

    auto* split = new QSplitter(Qt::Horizontal, this);
    m_games = new QTreeWidget(split);
    m_games->setObjectName(QStringLiteral("control1465"));
    m_games->setRootIsDecorated(false);
    m_games->setAllColumnsShowFocus(true);
    m_games->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The itemEntered signal is only sent while the mouse is tracked without a pressed button; the
    // races list depends on it.
    m_games->setMouseTracking(true);
    m_games->setIconSize(QSize(20, 20));
    m_games->setContextMenuPolicy(Qt::CustomContextMenu);
    QStringList titles;
    for (int id : kColumnTitles) titles << LoadResString(id);
    m_games->setHeaderLabels(titles);
    for (int c = CWebGameSearch::kPlayers; c < CWebGameSearch::kColumns; ++c)
        m_games->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    m_games->setSortingEnabled(true);
    m_games->sortByColumn(CWebGameSearch::kName, Qt::AscendingOrder);
    // The Leave event goes to the viewport, not to the tree widget itself, so the filter sits
    // there.
    m_games->viewport()->installEventFilter(this);
    m_races = new QTreeWidget(split);
    m_races->setObjectName(QStringLiteral("control1305"));
    m_races->setRootIsDecorated(false);
    m_races->setHeaderLabels({LoadResString(STRID::GameSearchRaces)});
    m_races->setSelectionMode(QAbstractItemView::NoSelection);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);
    split->setSizes({500, 140});
    top->addWidget(split, 1);

    auto* bottom = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("control1546"));
    m_status->setWordWrap(true);
    m_progress = new QProgressBar(this);
    m_progress->setMaximumWidth(140);
    m_progress->setTextVisible(false);
    m_progress->hide();
    m_search = new QPushButton(LoadResString(STRID::GameSearchSearch), this);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setAutoDefault(false);
    auto* close = new QPushButton(LoadResString(STRID::GameSearchClose), this);
    close->setObjectName(QStringLiteral("control1"));
    close->setDefault(true);
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_progress);
    bottom->addWidget(m_search);
    bottom->addWidget(close);
    top->addLayout(bottom);

    // The widths are loaded before sectionResized is connected. Otherwise setting the first column
    // would run SaveColumnWidths and write the other columns' current widths over their stored
    // ones.
    LoadColumnWidths();
    connect(m_games->header(), &QHeaderView::sectionResized, this, [this] { SaveColumnWidths(); });
    connect(m_games, &QTreeWidget::itemEntered, this, [this](QTreeWidgetItem* item) {
        m_hot = item;
        RefreshRaces();
    });
    connect(m_games, &QTreeWidget::itemSelectionChanged, this, [this] { RefreshRaces(); });
    connect(m_games, &QWidget::customContextMenuRequested, this, [this] {
        // No menu comes back when the click led to a new account instead. The menu's actions run
        // while exec is open, so it can be deleted afterwards.
        if (QMenu* menu = MakeContextMenu()) {
            menu->exec(QCursor::pos());
            menu->deleteLater();
        }
    });
    // The activated signal comes only from the user's choice, not from setCurrentIndex, which is
    // why FillAccounts selects the account in the core itself.
    connect(m_accounts, &QComboBox::activated, this, [this](int index) {
        m_core->SelectAccount(m_accounts->itemText(index));
        UpdateButtons();
    });
    connect(m_accounts, &QComboBox::editTextChanged, this, [this] { UpdateButtons(); });
    m_accounts->installEventFilter(this);
    // The box and its inner line edit can each hold the focus, so both are watched.
    if (m_accounts->lineEdit()) m_accounts->lineEdit()->installEventFilter(this);
    connect(m_edit, &QPushButton::clicked, this, [this] { OnEditAccount(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDeleteAccount(); });
    connect(m_new, &QPushButton::clicked, this, [this] { OnNewAccount(); });
    connect(m_search, &QPushButton::clicked, this, [this] {
        // The core's own state decides, not the button's text, since that text changes only when
        // the queued SetSearching call arrives.
        if (m_core->Searching())
            m_core->CancelSearch();
        else
            m_core->Search();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// Sets each column to its stored width, or to a default computed from the nominal 500 pixel list.
// With a 16 pixel scroll bar, w is 482 and u is 30, so the defaults are 90, 302, 30, 30 and 30.
void CWebGameSearchDialog::LoadColumnWidths() {
    const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int w = std::max(160, 500 - scroll - 2);
    const int u = w / 16;
    int defaults[CWebGameSearch::kColumns] = {3 * u, w - 6 * u, u, u, u};
    // A number column is never narrower than its title.
    const QFontMetrics metrics(m_games->header()->font());
    for (int c = CWebGameSearch::kPlayers; c < CWebGameSearch::kColumns; ++c) {
        const int title = metrics.horizontalAdvance(LoadResString(kColumnTitles[c])) + 16;
        // What a number column gains, the Options column gives up, so the sum stays the same. A
        // title of 50 pixels needs 66, so a column of 30 grows by 36 and Options falls from 302 to
        // 266.
        defaults[CWebGameSearch::kOptions] -= std::max(0, title - defaults[c]);
        defaults[c] = std::max(defaults[c], title);
    }
    // Wide titles could use up the Options column or push it below zero; it keeps at least one
    // unit, even if the columns then exceed w.
    defaults[CWebGameSearch::kOptions] = std::max(defaults[CWebGameSearch::kOptions], u);
    CProfile* profile = CProfile::App();
    for (int c = 0; c < CWebGameSearch::kColumns; ++c) {
        const int width = profile ? profile->GetInt(Section(), QLatin1String(kWidthKeys[c]), defaults[c]) : defaults[c];
        // The lower limit also applies to stored values, so a column saved as 0 comes back wide
        // enough to grab.
        m_games->setColumnWidth(c, std::max(16, width));
    }
}

// Runs on each resize step and writes all the columns, not just the one that moved. Without a
// profile the widths last only as long as the window.
void CWebGameSearchDialog::SaveColumnWidths() {
    CProfile* profile = CProfile::App();
    if (!profile) return;
    for (int c = 0; c < CWebGameSearch::kColumns; ++c)
        profile->WriteInt(Section(), QLatin1String(kWidthKeys[c]), m_games->columnWidth(c));
}

// Accept, reject and the window's close all end here, so this is where the search stops. The flag
// keeps a repeated call from stopping the core twice.
void CWebGameSearchDialog::done(int result) {
    if (!m_stopped) {
        m_stopped = true;
        m_core->Stop();
    }
    CResizableDialog::done(result);
}

bool CWebGameSearchDialog::eventFilter(QObject* watched, QEvent* event) {
    // Only the hovered row is forgotten; the races list keeps its content until the next refresh,
    // which then goes by the selection.
    if (watched == m_games->viewport() && event->type() == QEvent::Leave) m_hot = nullptr;
    if ((watched == m_accounts || watched == m_accounts->lineEdit()) && event->type() == QEvent::FocusOut) {
        // The box's own line edit taking the focus is no leaving.
        QWidget* now = QApplication::focusWidget();
        // An open drop-down list also takes the focus without the user having left the box. The
        // handler is queued because it may open a modal editor, which should not happen in the
        // middle of a focus change.
        if (now != m_accounts && now != m_accounts->lineEdit() && !m_accounts->view()->isVisible())
            QMetaObject::invokeMethod(
                this, [this] { OnAccountTextLeft(); }, Qt::QueuedConnection);
    }
    return CResizableDialog::eventFilter(watched, event);
}

void CWebGameSearchDialog::SetStatus(const QString& text) { m_status->setText(text); }

void CWebGameSearchDialog::SetSearching(bool busy) {
    m_search->setText(LoadResString(busy ? STRID::GameSearchStop : STRID::GameSearchSearch));
    m_progress->setVisible(busy);
    if (busy) {
        // The empty range shows a busy bar until the first progress call brings a real total.
        m_progress->setRange(0, 0);
        m_progress->setValue(0);
    }
}

// ---- games and races --------------------------------------------------------------------------

CWebGameSearch::Key CWebGameSearchDialog::KeyOf(const QTreeWidgetItem* item) const {
    if (!item) return {};
    return {item->data(0, kSignatureRole).toString(), item->data(0, kNameRole).toString()};
}

// The map is ordered by row id, so finding a key means looking at the rows one by one; null when
// no row has it.
QTreeWidgetItem* CWebGameSearchDialog::RowOf(const CWebGameSearch::Key& key) const {
    for (const auto& [id, item] : m_rows)
        if (KeyOf(item) == key) return item;
    return nullptr;
}

// Applies the core's changes to the list: removed ids first, then new or changed rows, then one
// sort. Rows that stay keep their item, and with it their selection.
void CWebGameSearchDialog::RefreshGames() {
    const CWebGameSearch::S_REFRESH r = m_core->Refresh();
    for (int id : r.removed) {
        auto it = m_rows.find(id);
        if (it == m_rows.end()) continue;
        // The hovered pointer is cleared before the delete, since RefreshRaces would otherwise
        // read a destroyed item.
        if (m_hot == it->second) m_hot = nullptr;
        // Deleting the item also takes it out of the tree; the map entry has to follow, or a later
        // refresh would reuse the dead pointer.
        delete it->second;
        m_rows.erase(it);
    }
    const int sortColumn = m_games->header()->sortIndicatorSection();
    const Qt::SortOrder order = m_games->header()->sortIndicatorOrder();
    // With sorting on, a new item would be placed before its key is set, and each text change
    // could move rows. The column and order were read above so the user's choice can be put back.
    m_games->setSortingEnabled(false);
    for (const CWebGameSearch::S_ROW& row : r.rows) {
        // A new id gets a null entry here, and as item is a reference, the assignment below stores
        // the new row in the map.
        QTreeWidgetItem*& item = m_rows[row.id];
        if (!item) {
            item = new CGameItem(this, m_games);
            item->setData(0, kIdRole, row.id);
            item->setData(0, kSignatureRole, row.key.first);
            item->setData(0, kNameRole, row.key.second);
            item->setToolTip(0, row.key.first);
        }
        item->setIcon(0, GameIcon(row.icon));
        for (int c = 0; c < CWebGameSearch::kColumns; ++c) {
            item->setText(c, row.texts[c]);
            if (c >= CWebGameSearch::kPlayers) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    m_games->setSortingEnabled(true);
    m_games->sortByColumn(sortColumn, order);
    RefreshRaces();
}

// The hovered row wins over the selection. With neither, the function returns before clearing, so
// the races last shown stay visible.
void CWebGameSearchDialog::RefreshRaces() {
    QTreeWidgetItem* item = m_hot;
    if (!item) {
        const QList<QTreeWidgetItem*> selected = m_games->selectedItems();
        if (!selected.isEmpty()) item = selected.front();
    }
    if (!item) return;
    m_races->clear();
    for (const auto& [race, accepted] : m_core->Races(KeyOf(item))) {
        auto* r = new QTreeWidgetItem(m_races, {race});
        r->setIcon(0, RaceIcon(accepted != 0));
    }
}

std::vector<CWebGameSearch::Key> CWebGameSearchDialog::SelectedKeys() const {
    std::vector<CWebGameSearch::Key> keys;
    for (QTreeWidgetItem* item : m_games->selectedItems()) keys.push_back(KeyOf(item));
    return keys;
}

QMenu* CWebGameSearchDialog::MakeContextMenu() {
    const CWebGameSearch::S_MENU m = m_core->MenuFor(SelectedKeys());
    // The core decides from the selected keys whether a menu makes sense; if not, the new account
    // editor opens and the caller gets null.
    if (m.newAccountInstead) {
        OnNewAccount();
        return nullptr;
    }
    auto* menu = new QMenu(this);
    QAction* join = menu->addAction(LoadResString(STRID::GameSearchMenuJoin), this, [this] { OnJoin(); });
    // The command id travels in the action's data, which lets a caller of MakeContextMenu find an
    // entry without comparing its translated text.
    join->setData(int(ID_JOIN));
    join->setEnabled(m.join);
    QAction* withdraw = menu->addAction(LoadResString(STRID::GameSearchMenuWithdraw), this, [this] { OnWithdraw(); });
    withdraw->setData(int(ID_WITHDRAW));
    withdraw->setEnabled(m.withdraw);
    return menu;
}

void CWebGameSearchDialog::OnJoin() {
    const std::vector<CWebGameSearch::Key> keys = SelectedKeys();
    // The list allows selecting several rows, but a join takes exactly one; with none or several
    // nothing happens.
    if (keys.size() != 1) return;
    const CWebGameSearch::S_JOINRESULT r = m_core->Join(keys.front());
    if (r.result == CWebGameSearch::EJoin::Refused) SetStatus(r.message);
    // A queued join is shown at once by refreshing here, without waiting for the worker to report
    // a change. A refused one changes only the status line.
    if (r.result == CWebGameSearch::EJoin::Queued) RefreshGames();
}

void CWebGameSearchDialog::OnWithdraw() {
    const std::vector<CWebGameSearch::Key> keys = SelectedKeys();
    if (keys.size() != 1) return;
    m_core->Withdraw(keys.front());
    RefreshGames();
}

// ---- accounts ---------------------------------------------------------------------------------

void CWebGameSearchDialog::FillAccounts() {
    const QStringList names = m_core->AccountNames();
    m_accounts->clear();
    m_accounts->addItems(names);
    const int index = m_core->InitialAccount(names);
    // The index may be -1, which leaves no account chosen in the box and none selected in the
    // core.
    m_accounts->setCurrentIndex(index);
    // The account shown is the one a join uses.
    if (index >= 0) m_core->SelectAccount(names[index]);
}

void CWebGameSearchDialog::UpdateButtons() {
    // This goes by the text in the box, typed or chosen, so the buttons follow each keystroke.
    const bool enable = m_core->CanEditOrDelete(m_accounts->currentText());
    m_edit->setEnabled(enable);
    m_delete->setEnabled(enable);
}

bool CWebGameSearchDialog::Ask(const QString& question) {
    // A set callback replaces the message box completely. In the box, No, Cancel and closing it
    // all count as false.
    if (ask) return ask(question);
    return QMessageBox::question(this, windowTitle(), question,
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void CWebGameSearchDialog::OnAccountTextLeft() {
    const QString text = m_accounts->currentText();
    // The core decides whether the text calls for a new account; only then is the record read back
    // and opened as new.
    if (m_core->MakeAccountForText(text)) EditAccountItem(m_core->AccountCopy(text), true);
}

void CWebGameSearchDialog::OnEditAccount() {
    const QString text = m_accounts->currentText();
    // The check is repeated here because this method is public and can be called while the button
    // is disabled.
    if (m_core->CanEditOrDelete(text)) EditAccountItem(m_core->AccountCopy(text), false);
}

void CWebGameSearchDialog::OnNewAccount() { EditAccountItem(m_core->MakeNewAccount(), true); }

void CWebGameSearchDialog::EditAccountItem(const CAccountItem& item, bool isNew) {
    // Editing works on a copy, so after a cancel the core receives the record unchanged.
    CAccountItem edited = item;
    bool ok = false;
    if (editAccount) {
        ok = editAccount(item, edited);
    } else {
        CAccount editor(item, this);
        ok = editor.exec() == QDialog::Accepted;
        if (ok) edited = editor.Item();
    }
    // FinishEdit is called after a cancel too, with ok false, so the core can settle the edit
    // either way. It gets the old name beside the edited record, which is how a rename can be
    // told, and asks through the callback before replacing an account.
    ApplyEditResult(m_core->FinishEdit(item.name, isNew, ok, edited, [this](const QString& name) {
        return Ask(CStringTable::Format(STRID::GameSearchReplaceAccount, {name}));
    }));
}

// Brings the box in line with the core's result, in the order remove, add, select. With A to
// remove and B to add and select, A's entry goes, B is appended and then becomes current. Matching
// is case-sensitive, so "Bob" and "bob" are different entries.
void CWebGameSearchDialog::ApplyEditResult(const CWebGameSearch::S_EDITRESULT& r) {
    if (!r.removeFromBox.isEmpty()) {
        const int i = m_accounts->findText(r.removeFromBox, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i >= 0) m_accounts->removeItem(i);
    }
    if (!r.addToBox.isEmpty() && m_accounts->findText(r.addToBox, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        m_accounts->addItem(r.addToBox);
    if (!r.select.isEmpty()) {
        m_accounts->setCurrentIndex(m_accounts->findText(r.select, Qt::MatchExactly | Qt::MatchCaseSensitive));
    } else if (!r.removeFromBox.isEmpty()) {
        // Removing the current entry can make the box move to a neighbour, and an editable box can
        // keep text, so both are cleared when the result names nothing to select.
        m_accounts->setCurrentIndex(-1);
        m_accounts->clearEditText();
    }
    UpdateButtons();
}

void CWebGameSearchDialog::OnDeleteAccount() {
    // The name is copied before the question, so the account deleted is the one the question
    // named.
    const QString name = m_accounts->currentText();
    if (!m_core->CanEditOrDelete(name)) return;
    if (!Ask(CStringTable::Format(STRID::GameSearchDeleteAccount, {name}))) return;
    const QString current = m_core->DeleteAccount(name);
    const int i = m_accounts->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0) m_accounts->removeItem(i);
    // The core returns the account to show next; an empty name means none, and the box is emptied.
    if (current.isEmpty()) {
        m_accounts->setCurrentIndex(-1);
        m_accounts->clearEditText();
    } else {
        m_accounts->setCurrentIndex(m_accounts->findText(current, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    UpdateButtons();
}
