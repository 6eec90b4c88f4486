/*
 * Edits a chat configuration in place through a settings core, with no separate apply step. Create
 * builds the controls, loads them from the records and connects the signals last, so loading is
 * not taken for a change. User edits and menu commands go to the core first; the server table is
 * then rebuilt from the record and configModified is emitted. Table rows are tied to servers by
 * name, kept as item data, because sorting makes row numbers differ from positions in the record.
 * Two flags, m_init and m_filling, keep the panel's own updates from being handled as the user's.
 */
#include "client/chat/windows/ChatSettingsPanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <algorithm>
#include <set>

#include "platform/Profile.h"

namespace {

const char* const kColumnKeys[] = {"Name", "Server", "Port"};

QString Section() { return QStringLiteral("Dialog\\%1").arg(int(CTRNChatCfg::kDialogId)); }

// Server names go into the table through Text and come back through Narrow as lookup keys, so both
// must use the same encoding.
QString Text(const std::string& s) { return QString::fromLocal8Bit(s.data(), qsizetype(s.size())); }
std::string Narrow(const QString& s) { return s.toLocal8Bit().toStdString(); }

}  // namespace

CTRNChatCfg::CTRNChatCfg(QWidget* parent) : QWidget(parent) {}

CTRNChatCfg::~CTRNChatCfg() = default;

bool CTRNChatCfg::Create(QWidget* parent, S_TRANSPORT_CHAT* chat, S_CHAT_SUPERUSERS* superusers, CProfile* profile) {
    // m_core doubles as the mark that the panel is built: a second call is refused before anything
    // is touched.
    if (!chat || !superusers || m_core) return false;
    // Qt hides a widget when its parent changes, so a panel moved here has to be shown again by
    // its host.
    if (parent && parent != parentWidget()) setParent(parent);
    m_chat = chat;
    m_core = std::make_unique<CHAT::CChatSettingsCore>(chat, superusers);
    m_profile = profile;
    setObjectName(QStringLiteral("dialog%1").arg(int(kDialogId)));

    m_enable = new QCheckBox(tr("Enable chat subsystem"), this);
    m_keepHistory = new QCheckBox(tr("Keep history for"), this);
    m_days = new QSpinBox(this);
    m_days->setRange(1, 366);
    m_accounts = new QPushButton(tr("Accounts"), this);
    m_servers = new QTableWidget(0, 3, this);
    m_servers->setHorizontalHeaderLabels({tr("Name"), tr("Server"), tr("Port")});
    m_servers->verticalHeader()->hide();
    m_servers->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_servers->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);
    m_servers->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_enable, 0, 0, 1, 4);
    grid->addWidget(m_keepHistory, 1, 0);
    grid->addWidget(m_days, 1, 1);
    grid->addWidget(new QLabel(tr("day(s)."), this), 1, 2);
    grid->addWidget(m_accounts, 2, 0);
    grid->addWidget(m_servers, 3, 0, 1, 4);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(3, 1);

    // The boxes are set before their signals are connected; otherwise loading would write to the
    // core and announce a change nobody made.
    m_enable->setChecked(chat->EnableChatSystem != 0);
    m_keepHistory->setChecked(chat->UseChatHistoryLimit != 0);
    // The box clamps to 1..366: a limit of 400 shows as 366, while the record keeps 400 until the
    // user changes the days.
    m_days->setValue(chat->HistoryLimit);

    // Stored widths are the user's; the others are set when the list first
    // shows, when its width is known.
    for (int c = 0; c < 3; ++c) {
        const int stored = m_profile ? m_profile->GetInt(Section(), QLatin1String(kColumnKeys[c]), -1) : -1;
        // Stored widths are raised to at least 10 pixels, so a stored 4 becomes 10 and the column
        // can still be grabbed. -1 means nothing is stored.
        if (stored >= 0)
            m_servers->setColumnWidth(c, std::max(10, stored));
        else
            m_widthsPending = true;
    }
    Fill();
    CheckControls();

    connect(m_enable, &QCheckBox::toggled, this, [this](bool on) {
        // The core must take the new state first, as CheckControls reads back from it which
        // controls are usable.
        m_core->SetEnabled(on);
        CheckControls();
        emit configModified();
    });
    connect(m_keepHistory, &QCheckBox::toggled, this, [this](bool on) {
        m_core->SetKeepHistory(on);
        CheckControls();
        emit configModified();
    });
    connect(m_days, &QSpinBox::valueChanged, this, [this](int days) {
        if (m_init) return;
        m_core->SetDays(days);
        emit configModified();
    });
    connect(m_accounts, &QPushButton::clicked, this, [this] { emit chatAccounts(); });
    connect(m_servers, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { OnItemChanged(item); });
    // Connected after the stored widths are applied. Later resizes, by the user or by showEvent,
    // are stored as they happen.
    connect(m_servers->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { SaveWidths(); });
    connect(m_servers, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu lives until the end of this handler, so the chosen action is still valid when
        // its data is read. exec gives null when the menu is dismissed, and then nothing runs.
        std::unique_ptr<QMenu> menu = ContextMenu();
        if (QAction* chosen = menu->exec(m_servers->viewport()->mapToGlobal(at))) Command(chosen->data().toInt());
    });
    // From here on SaveWidths and the day box handler do their work.
    m_init = false;
    return true;
}

void CTRNChatCfg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The flag is set only by Create, so a show before Create returns here, while m_servers is
    // still null.
    if (!m_widthsPending) return;
    m_widthsPending = false;
    // A third of the list each, less a scroll bar, and never narrower than
    // the column's header and the longest text in it.
    const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // With a viewport of 320 and a scroll bar of 17, the share is (320 - 17) / 3 - 1 = 100.
    const int share = (m_servers->viewport()->width() - scroll) / 3 - 1;
    QHeaderView* header = m_servers->horizontalHeader();
    // Decided before any column moves: a moved one stores its width at once.
    bool pending[3];
    // Sizing Name runs SaveWidths, which writes all three keys; asking for Server only after that
    // would find a width and leave the column unsized.
    for (int c = 0; c < 3; ++c)
        pending[c] = !m_profile || m_profile->GetInt(Section(), QLatin1String(kColumnKeys[c]), -1) < 0;
    for (int c = 0; c < 3; ++c) {
        if (!pending[c]) continue;
        m_servers->resizeColumnToContents(c);  // the header's and the texts' width
        // columnWidth now gives the width of the contents: with a share of 100 and contents of 140
        // the column becomes 140. The 10 is the same floor that stored widths get.
        m_servers->setColumnWidth(c, std::max({share, m_servers->columnWidth(c), header->sectionSizeHint(c), 10}));
    }
}

void CTRNChatCfg::CheckControls() {
    // The core decides what is usable. The enable box and the Accounts button are not touched
    // here, so the subsystem can be switched on again.
    const CHAT::CChatSettingsCore::S_ENABLED e = m_core->Enabled();
    m_keepHistory->setEnabled(e.keepHistory);
    m_days->setEnabled(e.days);
    m_servers->setEnabled(e.servers);
}

// One row per server, sorted by name; each row remembers its server's name.
void CTRNChatCfg::Fill(const std::vector<std::string>& select) {
    // Setting items emits itemChanged; the flag stops OnItemChanged from sending these texts to
    // the core as edits.
    m_filling = true;
    // Pointers into the record's own list, so the servers must not change until the rows are
    // built.
    std::vector<const S_CHAT_SERVER*> rows;
    for (const S_CHAT_SERVER& s : m_chat->Servers) rows.push_back(&s);
    // Names compare byte by byte, so "Zeta" comes before "alpha". Servers with equal names keep
    // their order in the record.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const S_CHAT_SERVER* a, const S_CHAT_SERVER* b) { return a->Signature < b->Signature; });
    m_servers->clearSelection();
    m_servers->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const QString texts[] = {Text(rows[size_t(r)]->Signature), Text(rows[size_t(r)]->Server),
                                 rows[size_t(r)]->PortText()};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            // An edited name cell has the new text but still the old name in this role, and the
            // old name is what the core needs to find the server.
            item->setData(Qt::UserRole, Text(rows[size_t(r)]->Signature));
            // The table owns its items and deletes the one replaced here, so item pointers from
            // before a Fill must not be used after it.
            m_servers->setItem(r, c, item);
        }
        if (std::find(select.begin(), select.end(), rows[size_t(r)]->Signature) != select.end())
            m_servers->selectRow(r);
    }
    m_filling = false;
}

std::vector<std::string> CTRNChatCfg::SelectedNames() const {
    // The set puts the names in top to bottom order, whatever order the selection model reports.
    std::set<int> rows;
    for (const QModelIndex& index : m_servers->selectionModel()->selectedRows()) rows.insert(index.row());
    std::vector<std::string> names;
    for (int r : rows)
        if (QTableWidgetItem* item = m_servers->item(r, 0))
            names.push_back(Narrow(item->data(Qt::UserRole).toString()));
    return names;
}

void CTRNChatCfg::OnItemChanged(QTableWidgetItem* item) {
    if (m_filling || !item) return;
    std::vector<std::string> names = SelectedNames();
    const std::string own = Narrow(item->data(Qt::UserRole).toString());
    // An edit applies to the whole selection: with two rows selected, a port typed in one is set
    // for both. Without a selection it applies to the edited row's server.
    if (names.empty()) names.push_back(own);
    // Copied now, because the Fill calls below delete the item.
    const std::string text = Narrow(item->text());
    std::vector<std::string> select = names;
    switch (item->column()) {
        case 2:
            m_core->SetPort(names, text);
            break;
        case 1:
            m_core->SetAddress(names, text);
            break;
        default: {
            const std::vector<std::string> renamed = m_core->Rename(names, text);
            if (renamed.empty()) {
                // Rebuilding from the record puts the old name back in the cell, and returning
                // here skips configModified.
                Fill(select);  // a name another server has: nothing changes
                return;
            }
            // The old names no longer exist, so the rows are looked up by the names Rename
            // answered.
            select = renamed;
            break;
        }
    }
    Fill(select);
    emit configModified();
}

std::unique_ptr<QMenu> CTRNChatCfg::ContextMenu() {
    // The caller owns the menu and must free it before the panel goes, since the panel, as its
    // parent, would delete it too.
    auto menu = std::make_unique<QMenu>(this);
    const bool selected = !SelectedNames().empty();
    auto add = [&](const QString& text, int id, bool enabled) {
        QAction* a = menu->addAction(text);
        a->setData(id);
        a->setEnabled(enabled);
    };
    add(tr("New server"), kNewServer, true);
    add(tr("Clone item(s)"), kCloneItems, selected);
    add(tr("Remove item(s)"), kRemoveItems, selected);
    menu->addSeparator();
    add(tr("Remove all"), kRemoveAll, !m_chat->Servers.empty());
    return menu;
}

void CTRNChatCfg::Command(int id) {
    // Taken before any command runs, as Fill clears the selection.
    const std::vector<std::string> names = SelectedNames();
    switch (id) {
        case kNewServer: {
            const std::string name = m_core->NewServer();
            Fill({name});
            // Sorting can put the new server in any row, so it is found by name.
            for (int r = 0; r < m_servers->rowCount(); ++r)
                if (Narrow(m_servers->item(r, 0)->data(Qt::UserRole).toString()) == name) {
                    m_servers->setCurrentCell(r, 0);
                    // The name is opened for typing at once, but only on a visible panel;
                    // otherwise the row just becomes current.
                    if (isVisible()) m_servers->editItem(m_servers->item(r, 0));
                }
            break;
        }
        case kCloneItems:
            // The menu greys this command without a selection, but Command can also be called
            // directly, and then nothing is changed or announced.
            if (names.empty()) return;
            m_core->Clone(names);
            Fill();
            break;
        case kRemoveItems:
            if (names.empty()) return;
            m_core->Remove(names);
            Fill();
            break;
        case kRemoveAll:
            m_core->RemoveAll();
            Fill();
            break;
        default:
            return;
    }
    emit configModified();
}

void CTRNChatCfg::SaveWidths() {
    // Without a profile widths last only as long as the panel. During Create m_init holds writes
    // back.
    if (!m_profile || m_init) return;
    for (int c = 0; c < 3; ++c)
        m_profile->WriteInt(Section(), QLatin1String(kColumnKeys[c]), m_servers->columnWidth(c));
}
