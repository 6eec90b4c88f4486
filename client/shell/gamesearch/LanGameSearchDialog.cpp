/*
 * Puts a window around CLanGameSearch, which does the checking, the threads and the bookkeeping.
 * Typed values go from the controls through ReadControls into the core, and its settings come back
 * through FillControls. Games found on other threads arrive as queued calls, become rows that
 * carry the core's game number, and that number leads from the selected row to the chosen game.
 * The core must exist before the controls are built and filled, because their handlers ask it.
 * Closing by any button goes through done, which stops the search before the dialog ends.
 */
#include "client/shell/gamesearch/LanGameSearchDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/widgets/Balloon.h"
#include "platform/Profile.h"

namespace {

// Profile keys of the column widths, in column order; SaveColumnWidths writes what BuildControls
// reads back.
const char* const kWidthKeys[CLanGameSearchDialog::kColumns] = {"Server", "Name", "Players", "Total"};

// The search's own texts in the string table.
constexpr int kSearchingText = 41839;     // the LAN search runs
constexpr int kNothingFoundText = 41840;  // nothing answered it yet
constexpr int kNoGamesText = 41841;       // a typed server lists no games (server, port)
constexpr int kServerHintText = 41842;    // the empty server field
constexpr int kFoundSoFarText = 41843;    // games listed (their number)

// Not owned here. It has to outlive a running dialog, whose search keeps a reference to it.
ILanGameSearchAccess* g_access = nullptr;

QString Section() { return QStringLiteral("Dialog\\%1").arg(CLanGameSearchDialog::kDialogId); }

}  // namespace

void SetLanGameSearchAccess(ILanGameSearchAccess* access) { g_access = access; }

ILanGameSearchAccess* GetLanGameSearchAccess() { return g_access; }

// Runs the dialog modally with default settings. The server and game are written only after an
// accepted choice; without an installed access, or on Cancel, it answers false and leaves both
// alone.
bool RunLanGameSearch(QWidget* parent, S_LANSERVER& server, QString& game) {
    if (!g_access) return false;
    CLanGameSearchDialog dialog(*g_access, S_LANSERVER(), parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    server = dialog.Settings();
    game = dialog.ChosenGame();
    return true;
}

CLanGameSearchDialog::CLanGameSearchDialog(ILanGameSearchAccess& access, const S_LANSERVER& initial, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(LoadResString(STRID::LanSearchTitle));
    CLanGameSearch::S_HOOKS hooks;
    // Both threads hand over copies and never wait for this window.
    hooks.games = [this](const std::vector<S_LANGAME>& games) {
        // The lambda holds its own copy of the games, as the worker goes on appending to its list.
        // Queueing with this as context runs it on the window's thread, and Qt drops it if the
        // window is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, games] { AddGames(games); }, Qt::QueuedConnection);
    };
    hooks.queryDone = [this](bool ok, const QString& server, int32_t port, int games) {
        QMetaObject::invokeMethod(
            this,
            [this, ok, server, port, games] {
                // Querying() is not asked here: the worker clears its flag only after this hook
                // returns, so the flag may still be set and would leave the button disabled.
                m_query->setEnabled(!m_server->text().trimmed().isEmpty());
                const QStringList where{server, QString::number(port)};
                // Three outcomes: the server could not be asked, it listed no games, or it listed
                // some, where the rows speak for themselves and the line is cleared.
                m_status->setText(!ok          ? CStringTable::Format(STRID::GameSearchQueryFailed, where)
                                  : games == 0 ? CStringTable::Format(kNoGamesText, where)
                                               : QString());
            },
            Qt::QueuedConnection);
    };
    m_core = std::make_unique<CLanGameSearch>(access, std::move(hooks));
    // The settings go in before FillControls reads them and before the search starts.
    // BuildControls already needs m_core, since the server field's handler calls it.
    m_core->settings = initial;
    BuildControls();
    FillControls();
    UpdateProxyControls();
    m_core->Start();
    // The search runs as long as the window: after a while without an answer it says so, and goes on.
    m_nothingFound = new QTimer(this);
    m_nothingFound->setSingleShot(true);
    connect(m_nothingFound, &QTimer::timeout, this, [this] { ShowSearchState(); });
    // Started after the search without risk of a lost answer: results are queued and are handled
    // only once control is back in the event loop.
    m_nothingFound->start(kNothingFoundMs);
    ShowSearchState();
}

// Picks one of three texts. Any listed row wins, so 3 rows show the count 3 even after the timer
// has run out; with no rows, a running timer means still searching and an expired one means
// nothing found.
void CLanGameSearchDialog::ShowSearchState() {
    const int listed = m_list->topLevelItemCount();
    if (listed > 0)
        m_searchText->setText(CStringTable::Format(kFoundSoFarText, {QString::number(listed)}));
    else if (m_nothingFound && !m_nothingFound->isActive())
        m_searchText->setText(LoadResString(kNothingFoundText));
    else
        m_searchText->setText(LoadResString(kSearchingText));
}

CLanGameSearchDialog::~CLanGameSearchDialog() {
    // For a window destroyed without passing through done. The hooks capture this, so both threads
    // have to end while the object is still whole.
    if (!m_stopped) m_core->Stop();
}

void CLanGameSearchDialog::BuildControls() {
    auto* top = new QVBoxLayout(this);
    auto* searchRow = new QHBoxLayout;
    m_searchText = new QLabel(this);
    m_searchText->setObjectName(QStringLiteral("searchState"));
    m_searchText->setWordWrap(true);
    m_searchBusy = new QProgressBar(this);
    m_searchBusy->setObjectName(QStringLiteral("searching"));
    m_searchBusy->setRange(0, 0);  // no end to show: it only moves while the search runs
    m_searchBusy->setTextVisible(false);
    m_searchBusy->setMaximumWidth(80);
    searchRow->addWidget(m_searchText, 1);
    searchRow->addWidget(m_searchBusy);
    top->addLayout(searchRow);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("control1438"));
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMouseTracking(true);
    m_list->setHeaderLabels({LoadResString(STRID::GameSearchColServer), LoadResString(COLUMNID::Name),
                             LoadResString(STRID::GameSearchColPlayers), LoadResString(STRID::GameSearchColTotal)});
    for (int c : {kPlayers, kTotal}) m_list->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    m_list->setMinimumHeight(160);
    top->addWidget(m_list, 1);

    const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Shares 440 pixels, less a scroll bar, among the columns: with a bar of 16 and four columns,
    // (440 - 16) / 4 - 1 gives 105.
    const int defaultWidth = (440 - scroll) / kColumns - 1;
    CProfile* profile = CProfile::App();
    // The stored widths are set before sectionResized is connected below. Otherwise setting the
    // first column would save all of them, overwriting stored widths not yet read. The lower bound
    // of 16 keeps a column with a stored 0 visible.
    for (int c = 0; c < kColumns; ++c)
        m_list->setColumnWidth(
            c, std::max(16, profile ? profile->GetInt(Section(), QLatin1String(kWidthKeys[c]), defaultWidth)
                                    : defaultWidth));
    connect(m_list->header(), &QHeaderView::sectionResized, this, [this] { SaveColumnWidths(); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { ShowSelected(); });
    // This calls the override of accept, so a double click takes the same path as OK.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });

    m_options = new QLabel(this);
    m_options->setObjectName(QStringLiteral("control1437"));
    m_options->setWordWrap(true);
    m_options->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(m_options);

    auto* serverRow = new QHBoxLayout;
    m_server = new QLineEdit(this);
    m_server->setObjectName(QStringLiteral("control1439"));
    m_server->setPlaceholderText(LoadResString(kServerHintText));
    m_port = new QLineEdit(this);
    m_port->setObjectName(QStringLiteral("control1445"));
    m_port->setMaximumWidth(70);
    m_query = new QPushButton(LoadResString(STRID::GameSearchQuery), this);
    m_query->setObjectName(QStringLiteral("control1440"));
    // Keeps Enter in a text field from pressing this button as the dialog's automatic default.
    m_query->setAutoDefault(false);
    auto* serverLabel = new QLabel(LoadResString(STRID::GameSearchServer), this);
    serverLabel->setBuddy(m_server);
    auto* portLabel = new QLabel(LoadResString(STRID::GameSearchPort), this);
    portLabel->setBuddy(m_port);
    serverRow->addWidget(serverLabel);
    serverRow->addWidget(m_server, 1);
    serverRow->addWidget(portLabel);
    serverRow->addWidget(m_port);
    serverRow->addWidget(m_query);
    top->addLayout(serverRow);
    // A field of spaces counts as empty, and typing during a query does not enable the button
    // again.
    connect(m_server, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_query->setEnabled(!text.trimmed().isEmpty() && !m_core->Querying()); });
    connect(m_query, &QPushButton::clicked, this, [this] { OnQuery(); });

    m_proxyBox = new QGroupBox(LoadResString(STRID::GameSearchProxyBox), this);
    auto* proxyLayout = new QVBoxLayout(m_proxyBox);
    m_proxyMode = new QButtonGroup(this);
    auto* radios = new QHBoxLayout;
    const int radioIds[3] = {3026, 3027, 3028};
    const int radioTexts[3] = {STRID::GameSearchProxyNone, STRID::GameSearchProxy, STRID::GameSearchProxyUser};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(LoadResString(radioTexts[i]), m_proxyBox);
        r->setObjectName(QStringLiteral("control%1").arg(radioIds[i]));
        // The button's id is the proxy mode itself, 0 to 2, so checkedId can be stored in the
        // settings without a table.
        m_proxyMode->addButton(r, i);
        radios->addWidget(r);
    }
    radios->addStretch(1);
    proxyLayout->addLayout(radios);
    auto* form = new QFormLayout;
    m_proxyServer = new QLineEdit(m_proxyBox);
    m_proxyServer->setObjectName(QStringLiteral("control3029"));
    m_proxyPort = new QLineEdit(m_proxyBox);
    m_proxyPort->setObjectName(QStringLiteral("control3030"));
    m_proxyPort->setMaximumWidth(70);
    m_proxyUser = new QLineEdit(m_proxyBox);
    m_proxyUser->setObjectName(QStringLiteral("control3017"));
    m_proxyPassword = new QLineEdit(m_proxyBox);
    m_proxyPassword->setObjectName(QStringLiteral("control1017"));
    m_proxyPassword->setEchoMode(QLineEdit::Password);
    form->addRow(LoadResString(STRID::GameSearchProxyServer), m_proxyServer);
    form->addRow(LoadResString(STRID::GameSearchProxyPort), m_proxyPort);
    form->addRow(LoadResString(STRID::GameSearchUser), m_proxyUser);
    form->addRow(LoadResString(STRID::GameSearchPassword), m_proxyPassword);
    proxyLayout->addLayout(form);
    top->addWidget(m_proxyBox);
    m_proxyBox->hide();
    // idClicked comes from the user's clicks only; code that checks a radio button has to call
    // UpdateProxyControls itself, as SetProxyMode and the constructor do.
    connect(m_proxyMode, &QButtonGroup::idClicked, this, [this] { UpdateProxyControls(); });

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    top->addWidget(m_status);

    auto* buttons = new QDialogButtonBox(this);
    // An action button does not close the dialog; it only shows or hides the proxy box.
    m_layout = buttons->addButton(LoadResString(STRID::GameSearchMore), QDialogButtonBox::ActionRole);
    m_layout->setObjectName(QStringLiteral("control1446"));
    m_layout->setAutoDefault(false);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("control1"));
    // Nothing is selected yet; ShowSelected enables OK once a row is.
    m_ok->setEnabled(false);
    buttons->addButton(QDialogButtonBox::Cancel);
    // accept is virtual, so this connection reaches the override, which can refuse to close.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_layout, &QPushButton::clicked, this, [this] { ToggleLayout(); });
    top->addWidget(buttons);
    resize(480, 380);
}

void CLanGameSearchDialog::FillControls() {
    const S_LANFIELDS f = m_core->Fields();
    m_server->setText(f.server);
    m_port->setText(f.port);
    // The clamp finds a button for a mode out of range too: -1 checks the first, 5 the last.
    if (QAbstractButton* b = m_proxyMode->button(std::clamp(f.proxyMode, 0, 2))) b->setChecked(true);
    m_proxyServer->setText(f.proxyServer);
    m_proxyPort->setText(f.proxyPort);
    m_proxyUser->setText(f.proxyUser);
    m_proxyPassword->setText(f.proxyPassword);
    // Needed besides the textChanged handler: setting an empty text in an empty field emits no
    // signal, and the button would stay enabled.
    m_query->setEnabled(!f.server.trimmed().isEmpty() && !m_core->Querying());
}

S_LANFIELDS CLanGameSearchDialog::ReadControls() const {
    S_LANFIELDS f;
    f.server = m_server->text();
    f.port = m_port->text();
    // checkedId is -1 when no radio button is checked; that is read as mode 0, no proxy. The proxy
    // fields are read even while their box is hidden.
    f.proxyMode = std::max(0, m_proxyMode->checkedId());
    f.proxyServer = m_proxyServer->text();
    f.proxyPort = m_proxyPort->text();
    f.proxyUser = m_proxyUser->text();
    f.proxyPassword = m_proxyPassword->text();
    return f;
}

void CLanGameSearchDialog::SetProxyMode(int mode) {
    // A mode without a button leaves the earlier choice in place.
    if (QAbstractButton* b = m_proxyMode->button(mode)) b->setChecked(true);
    UpdateProxyControls();
}

// Server and port serve both proxy modes, the user and password mode 2 alone. Disabled fields keep
// their texts, so switching back brings them up again.
void CLanGameSearchDialog::UpdateProxyControls() {
    const int mode = std::max(0, m_proxyMode->checkedId());
    m_proxyServer->setEnabled(mode != 0);
    m_proxyPort->setEnabled(mode != 0);
    m_proxyUser->setEnabled(mode == 2);
    m_proxyPassword->setEnabled(mode == 2);
}

// Hands the controls to the core. A refusal puts the focus and a balloon on the failing field and
// leaves the status line alone; a queued query disables the button until queryDone's call arrives.
void CLanGameSearchDialog::OnQuery() {
    CLanGameSearch::EField failed = CLanGameSearch::EField::None;
    const bool queued = m_core->Query(ReadControls(), &failed);
    m_failed = nullptr;
    if (!queued) {
        // The port is preset, so the default branch below covers EField::Port.
        int field = STRID::GameSearchFieldPort;
        QWidget* control = m_port;
        switch (failed) {
            case CLanGameSearch::EField::Server:
                field = STRID::GameSearchFieldServer;
                control = m_server;
                break;
            case CLanGameSearch::EField::ProxyPort:
                field = STRID::GameSearchFieldProxyPort;
                control = m_proxyPort;
                break;
            case CLanGameSearch::EField::ProxyServer:
                field = STRID::GameSearchFieldProxyServer;
                control = m_proxyServer;
                break;
            default:
                break;
        }
        // A proxy field sits in the full layout.
        if (control->parentWidget() == m_proxyBox && !m_expanded) ToggleLayout();
        m_failed = control;
        control->setFocus();
        ShowBalloonById(STRID::GameSearchBadValue, field, control);
        return;
    }
    m_query->setEnabled(false);
    // The trimmed texts go back into the controls.
    const S_LANFIELDS f = m_core->Fields();
    if (m_server->text() != f.server) m_server->setText(f.server);
    if (f.proxyMode != 0 && m_proxyServer->text() != f.proxyServer) m_proxyServer->setText(f.proxyServer);
    // Setting the server's text runs the textChanged handler, which enables the button if the
    // worker has already finished. It has to stay disabled until the queued result is handled.
    m_query->setEnabled(false);
    // The result cannot be overwritten by this text, because its queued call runs only after this
    // method returns.
    m_status->setText(CStringTable::Format(STRID::GameSearchQuerying, {f.server, f.port}));
}

void CLanGameSearchDialog::AddGames(const std::vector<S_LANGAME>& games) {
    // Calls queued before the search stopped can still arrive after done; they must not change the
    // list any more.
    if (m_stopped) return;
    for (const CLanGameSearch::S_ROW& row : m_core->AddGames(games)) {
        auto* item = new QTreeWidgetItem(m_list, {row.server, row.name, row.players, row.total});
        // The number, not the row's position, identifies the game for ShowSelected and accept.
        item->setData(0, Qt::UserRole, row.number);
        item->setTextAlignment(kPlayers, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(kTotal, Qt::AlignRight | Qt::AlignVCenter);
        if (const S_LANGAME* g = m_core->Game(row.number))
            item->setToolTip(kServer, QStringLiteral("%1:%2").arg(g->server.Server).arg(g->server.Port));
    }
    ShowSearchState();
}

void CLanGameSearchDialog::ShowSelected() {
    // Disabled first, so an emptied selection leaves OK off. The options of the game selected last
    // then stay on show.
    m_ok->setEnabled(false);
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) return;
    m_ok->setEnabled(true);
    if (const S_LANGAME* g = m_core->Game(selected.front()->data(0, Qt::UserRole).toUInt()))
        m_options->setText(g->Options);
}

void CLanGameSearchDialog::ToggleLayout() {
    m_expanded = !m_expanded;
    m_proxyBox->setVisible(m_expanded);
    m_layout->setText(LoadResString(m_expanded ? STRID::GameSearchLess : STRID::GameSearchMore));
    // Fits the window to the layout, so it grows with the proxy box and shrinks without it.
    adjustSize();
}

// Runs at each step of a drag and writes all the widths, not just the changed one. Without a
// profile nothing is kept.
void CLanGameSearchDialog::SaveColumnWidths() {
    CProfile* profile = CProfile::App();
    if (!profile) return;
    for (int c = 0; c < kColumns; ++c)
        profile->WriteInt(Section(), QLatin1String(kWidthKeys[c]), m_list->columnWidth(c));
}

// Closes only when a row is selected and the core knows its number; otherwise the window stays
// open. Choose runs first, so FillControls shows the chosen game's server and port before the
// dialog ends.
void CLanGameSearchDialog::accept() {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) return;
    if (!m_core->Choose(selected.front()->data(0, Qt::UserRole).toUInt())) return;
    FillControls();
    QDialog::accept();
}

// QDialog's accept and reject both end here, so the search stops whichever way the player leaves.
// Stop waits for the threads on the window's thread, which works because the hooks queue their
// results; a hook that waited for the window would deadlock.
void CLanGameSearchDialog::done(int result) {
    if (!m_stopped) {
        // Tells AddGames to ignore late results and the destructor that the search has been
        // stopped.
        m_stopped = true;
        m_core->Stop();
        m_nothingFound->stop();
        m_searchBusy->hide();
    }
    QDialog::done(result);
}
