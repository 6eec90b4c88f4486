/*
 * Keeps a row for each game the personal server hosts and shows the rows in a dock window beside
 * the server's log. A notification enters through OnServerNotification, the list core changes its
 * rows, saves the names and queues requests to the server, and the bar then refills its table from
 * the rows. A suspended game with no open document is parked as the pending game until the next
 * timer tick hands it to the newGame hook. The core touches no widget; the bar does the drawing
 * and calls the hooks.
 */
#include "client/shell/frame/GamesBar.h"

#include <QHeaderView>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <set>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/shell/base/MainFrameQueues.h"
#include "client/shell/personalserver/ServerBridge.h"
#include "client/widgets/LogOutput.h"
#include "platform/Profile.h"

namespace {

const QString kHostedSection = QStringLiteral("Korbast\\ActiveGames");

// title is a string-table id. key names the column's stored width in the profile, so changing a
// key loses the width the user set.
struct S_COLUMN {
    int title;
    bool right;
    const char* key;
};
const S_COLUMN kColumnDefs[CSrvGamesList::kColumns] = {
    {COLUMNID::Name, false, "Name"},          {COLUMNID::Turn, true, "Turn"},       {COLUMNID::Status, false, "Status"},
    {STRID::RacesColumn, true, "Races"},      {COLUMNID::Planets, true, "Planets"}, {COLUMNID::Size, true, "Size"},
    {STRID::OptionsColumn, false, "Options"},
};
// The state keys behind columns 1 to 6.
const char* const kStateKeys[CSrvGamesList::kColumns - 1] = {"turn", "status", "races", "planets", "size", "options"};

QString WidthSection() { return QStringLiteral("Dialog\\%1").arg(CSrvGamesBar::kListId); }

}  // namespace

// ---- CSrvGamesList --------------------------------------------------------------------------

QStringList CSrvGamesList::HostedGames() const {
    QStringList out;
    if (!m_profile) return out;
    const int count = m_profile->GetInt(kHostedSection, QStringLiteral("Count"), 0);
    // Entries are numbered from 1. An empty one is skipped and does not end the list: with Count 3
    // and entry 2 empty, entries 1 and 3 are returned.
    for (int n = 1; n <= count; ++n) {
        const QString name = m_profile->GetString(kHostedSection, QString::number(n));
        if (!name.isEmpty()) out << name;
    }
    return out;
}

// No rows are made here: a game gets its row when the server reports it and AddGame runs.
void CSrvGamesList::Start() {
    const QStringList games = HostedGames();
    m_requests.PushAll(SR_OPEN, games);
}

int CSrvGamesList::FindRow(const QString& name) const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// Rewrites entries 1 to n, then the count. Going from three games to two leaves the old entry 3 in
// the profile, but Count is then 2 and HostedGames does not read that far.
void CSrvGamesList::SaveHosted() {
    if (!m_profile) return;
    std::set<QString> names;  // sorted, case-sensitive, without duplicates
    for (const S_ROW& r : m_rows) names.insert(r.name);
    int n = 0;
    for (const QString& name : names) m_profile->WriteString(kHostedSection, QString::number(++n), name);
    m_profile->WriteInt(kHostedSection, QStringLiteral("Count"), n);
    m_profile->Sync();
}

bool CSrvGamesList::AddGame(const QString& name) {
    // Refusing a name that differs just in case keeps the rows unique for FindRow, which returns
    // the first match.
    if (name.isEmpty() || FindRow(name) >= 0) return false;
    m_rows.push_back({name, {}});
    SaveHosted();
    // The row is in place before its state is asked for, because ApplyState drops a state line
    // whose game has no row.
    m_requests.Push(SR_QUERY, name);
    return true;
}

bool CSrvGamesList::RemoveGame(const QString& name) {
    const int row = FindRow(name);
    if (row < 0) return false;
    // Without this the next timer tick would still ask for a document of the removed game.
    if (m_pending.compare(m_rows[size_t(row)].name, Qt::CaseInsensitive) == 0) m_pending.clear();
    m_rows.erase(m_rows.begin() + row);
    SaveHosted();
    return true;
}

bool CSrvGamesList::ParseState(const QString& text, QString& name, std::map<QString, QString>& values) {
    const qsizetype q = text.indexOf(QLatin1Char('?'));
    if (q < 0) return false;
    name = text.left(q);
    values.clear();
    for (const QString& pair : text.mid(q + 1).split(QLatin1Char('&'))) {
        // The pair is cut at its first "=", so "options=a=b" stores "a=b" under "options". Nothing
        // is decoded.
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        values[pair.left(eq)] = pair.mid(eq + 1);
    }
    return true;
}

CSrvGamesList::S_STATE CSrvGamesList::ApplyState(const QString& text,
                                                 const std::function<bool(const QString&)>& isOpen) {
    S_STATE result;
    QString name;
    std::map<QString, QString> values;
    if (!ParseState(text, name, values)) return result;
    const int index = FindRow(name);
    if (index < 0) return result;
    S_ROW& row = m_rows[size_t(index)];
    auto value = [&values](const char* key) {
        auto it = values.find(QLatin1String(key));
        return it == values.end() ? QString() : it->second;
    };
    // An empty turn cell marks a row that has not had a turn yet. It has to be read before the
    // loop below overwrites the cells.
    const bool first = row.cells[0].isEmpty();
    // Turns are compared as numbers, so " 5" and "5" are the same turn, and text that is no number
    // counts as 0.
    const bool moved = !first && row.cells[0].trimmed().toInt() != value("turn").trimmed().toInt();
    // A state line replaces the whole row: a key it lacks empties that cell.
    for (size_t c = 0; c < row.cells.size(); ++c) row.cells[c] = value(kStateKeys[c]);
    result.applied = true;
    const QString status = row.cells[1];
    // For a new row, "turn=5&status=normal" asks for a check; the same line again does not;
    // "turn=6" does, because the turn moved. A suspended game asks for none, even when its turn
    // moved.
    if (status.compare(QLatin1String("suspended"), Qt::CaseInsensitive) != 0) {
        const bool normal = status.compare(QLatin1String("normal"), Qt::CaseInsensitive) == 0;
        result.checkNow = (normal && first) || moved;
    } else if (!isOpen || !isOpen(row.name)) {
        // There is one slot, so a later suspended game takes the place of one still waiting for
        // the tick.
        m_pending = row.name;
        result.pending = true;
    }
    return result;
}

QString CSrvGamesList::TakePending() {
    QString p;
    p.swap(m_pending);
    return p;
}

// Turns row numbers into names before queueing, since rows can shift later. Numbers outside the
// table are dropped.
void CSrvGamesList::Request(int code, const std::vector<int>& rows) {
    QStringList games;
    for (int r : rows)
        if (r >= 0 && size_t(r) < m_rows.size()) games << m_rows[size_t(r)].name;
    m_requests.PushAll(code, games);
}

void CSrvGamesList::RequestClose(const std::vector<int>& rows) { Request(SR_CLOSE, rows); }

// ---- CSrvGamesBar ---------------------------------------------------------------------------

CSrvGamesBar::CSrvGamesBar(CProfile* profile, CServerRequestQueue& requests, S_HOOKS hooks, QWidget* parent,
                           const CDisplaySettings* display)
    : QDockWidget(LoadResString(STRID::ServerGamesBar), parent),
      m_profile(profile),
      m_hooks(std::move(hooks)),
      m_list(profile, requests) {
    // QMainWindow finds a dock by its object name when it restores a saved layout, so this name
    // has to stay the same between runs.
    setObjectName(QStringLiteral("bar%1").arg(kBarId));
    m_tabs = new QTabWidget(this);
    m_tabs->setTabPosition(QTabWidget::South);
    m_log = new CLogOutput(m_tabs, display);
    m_table = new QTableWidget(0, CSrvGamesList::kColumns, m_tabs);
    m_table->setObjectName(QStringLiteral("list%1").arg(kListId));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    for (int c = 0; c < CSrvGamesList::kColumns; ++c) {
        auto* item = new QTableWidgetItem(LoadResString(kColumnDefs[c].title));
        item->setTextAlignment(kColumnDefs[c].right ? Qt::AlignRight | Qt::AlignVCenter
                                                    : Qt::AlignLeft | Qt::AlignVCenter);
        m_table->setHorizontalHeaderItem(c, item);
        // A column without a stored width gets 50 pixels. The floor of 10 keeps a column stored as
        // 0 wide enough to grab.
        const int w = m_profile ? m_profile->GetInt(WidthSection(), QLatin1String(kColumnDefs[c].key), 50) : 50;
        m_table->setColumnWidth(c, std::max(w, 10));
    }
    // Connected after the widths are set, so that building the table does not write them back to
    // the profile.
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { SaveWidths(); });
    connect(m_table, &QWidget::customContextMenuRequested, this, &CSrvGamesBar::ShowContextMenu);
    m_tabs->addTab(m_log, LoadResString(STRID::ServerLog));
    m_tabs->addTab(m_table, LoadResString(STRID::GamesBar));
    m_tabs->setCurrentIndex(0);
    setWidget(m_tabs);

    m_list.Start();
    m_timer = new QTimer(this);
    m_timer->setInterval(kRefreshMs);
    connect(m_timer, &QTimer::timeout, this, &CSrvGamesBar::OnTimer);
    m_timer->start();
}

void CSrvGamesBar::SaveWidths() {
    if (!m_profile) return;
    for (int c = 0; c < CSrvGamesList::kColumns; ++c)
        m_profile->WriteInt(WidthSection(), QLatin1String(kColumnDefs[c].key), m_table->columnWidth(c));
}

// Existing items are reused and get new text; surplus rows go with setRowCount. Column 0 is the
// name and column c shows cells[c - 1], so column 2 shows cells[1], the status.
void CSrvGamesBar::Refill() {
    const auto& rows = m_list.Rows();
    m_table->setRowCount(int(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < CSrvGamesList::kColumns; ++c) {
            const QString text = c == 0 ? rows[r].name : rows[r].cells[size_t(c - 1)];
            QTableWidgetItem* item = m_table->item(int(r), c);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(kColumnDefs[c].right ? Qt::AlignRight | Qt::AlignVCenter
                                                            : Qt::AlignLeft | Qt::AlignVCenter);
                m_table->setItem(int(r), c, item);
            }
            item->setText(text);
        }
    }
}

void CSrvGamesBar::OnServerNotification(int code, const QString& text) {
    switch (code) {
        case CD_SERVER_LOG:
            m_log->Append(text);
            break;
        case CD_SERVER_GAME_ADDED:
            if (m_list.AddGame(text)) Refill();
            break;
        case CD_SERVER_GAME_REMOVED:
            if (m_list.RemoveGame(text)) Refill();
            break;
        case CD_SERVER_GAME_STATE: {
            const CSrvGamesList::S_STATE s = m_list.ApplyState(text, m_hooks.isOpen);
            if (s.applied) Refill();
            if (s.checkNow && m_hooks.checkNow) m_hooks.checkNow();
            break;
        }
        default:
            break;
    }
}

void CSrvGamesBar::OnTimer() {
    // The name is taken even when no newGame hook is set, so it is not offered again at the next
    // tick.
    const QString game = m_list.TakePending();
    if (!game.isEmpty() && m_hooks.newGame) m_hooks.newGame(game);
}

std::vector<int> CSrvGamesBar::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& i : m_table->selectionModel()->selectedRows()) rows.push_back(i.row());
    // The selection model gives rows in no promised order; sorting makes the close requests follow
    // the table from top to bottom.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CSrvGamesBar::ShowContextMenu(const QPoint& at) {
    QMenu menu(this);
    // The close action keeps its own copy of the selection as it was when the menu opened.
    const std::vector<int> rows = SelectedRows();
    menu.addAction(LoadResString(STRID::GamesBarCreate), this, [this] {
        if (m_hooks.createGame) m_hooks.createGame();
    });
    // Browsing pushes no request: it sets the queue's event.
    menu.addAction(LoadResString(STRID::GamesBarBrowse), this, [this] { m_list.Requests().BrowseEvent().Set(); });
    menu.addSeparator();
    QAction* close =
        menu.addAction(LoadResString(STRID::GamesBarClose), this, [this, rows] { m_list.RequestClose(rows); });
    close->setEnabled(!rows.empty());
    // The position arrives in the coordinates of the table's viewport, not of the table with its
    // header.
    menu.exec(m_table->viewport()->mapToGlobal(at));
}
