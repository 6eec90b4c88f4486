/*
 * Fills a tree of turns, races and revisions from the keys in the game's registry, with
 * CTurnsTreeCore holding the entries and each item carrying its entry's id. A choice by the user
 * runs through SelectionChanged to the turn switch; changes coming from the document move the
 * selection with m_refilling set, so they do not switch back. Orders states arrive later from the
 * worker and are kept in m_ordersStates across rebuilds. Orders and mail changes end in
 * UpdateIcons, which also stops the blink timer once nothing blinks.
 */
#include "client/objectviews/windows/TurnsViewCtrl.h"

#include <QPainter>
#include <QPointer>

#include "client/document/DocumentGameData.h"
#include "client/document/DocumentRefresh.h"
#include "client/document/DocumentSelection.h"
#include "client/document/GameParts.h"
#include "client/turndata/GameDBRegistry.h"

namespace {

constexpr int kEntryRole = Qt::UserRole;

// Top level items have no parent item, so their siblings are found through the tree widget.
QTreeWidgetItem* NextSibling(QTreeWidgetItem* item) {
    QTreeWidgetItem* parent = item->parent();
    const int count = parent ? parent->childCount() : item->treeWidget()->topLevelItemCount();
    const int index = parent ? parent->indexOfChild(item) : item->treeWidget()->indexOfTopLevelItem(item);
    if (index + 1 >= count) return nullptr;
    return parent ? parent->child(index + 1) : item->treeWidget()->topLevelItem(index + 1);
}

QTreeWidgetItem* PreviousSibling(QTreeWidgetItem* item) {
    QTreeWidgetItem* parent = item->parent();
    const int index = parent ? parent->indexOfChild(item) : item->treeWidget()->indexOfTopLevelItem(item);
    if (index <= 0) return nullptr;
    return parent ? parent->child(index - 1) : item->treeWidget()->topLevelItem(index - 1);
}

// -1 stands for no entry: a turn item or no item at all.
int EntryOf(const QTreeWidgetItem* item) { return item ? item->data(0, kEntryRole).toInt() : -1; }

}  // namespace

CTurnsViewCtrl::CTurnsViewCtrl(CGameParts* document, QWidget* parent) : QTreeWidget(parent), m_document(document) {
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    m_blink.setInterval(kBlinkMs);
    connect(&m_blink, &QTimer::timeout, this, &CTurnsViewCtrl::BlinkStep);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &CTurnsViewCtrl::SelectionChanged);
    m_switch = [this](const S_GAMEKEY& key) {
        if (m_document) m_document->Selection().SetKey(key);
    };
}

QIcon CTurnsViewCtrl::IconImage(int index) {
    // Our own pictures: a plain dot, the order states and the mail states in two blink phases.
    static const QColor kColors[CTurnsTreeCore::ICONS] = {
        QColor(150, 150, 150), QColor(255, 200, 0),   QColor(200, 60, 0), QColor(200, 200, 200), QColor(0, 150, 0),
        QColor(60, 120, 255),  QColor(180, 210, 255), QColor(230, 0, 0),  QColor(255, 170, 170)};
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(60, 60, 60));
    // An index out of range takes the nearest colour instead of reading past the table.
    p.setBrush(kColors[std::clamp(index, 0, CTurnsTreeCore::ICONS - 1)]);
    if (index >= CTurnsTreeCore::ICON_MAIL_RECEIVED_A)
        p.drawRect(2, 4, 12, 8);  // an envelope
    else
        p.drawEllipse(3, 3, 10, 10);
    return QIcon(pixmap);
}

// One read runs at a time. Keys asked for meanwhile gather in a set, so repeated requests for a
// key cost one further read, started by OrdersStatesRead.
void CTurnsViewCtrl::ReadOrdersStates(std::vector<S_GAMEKEY> keys) {
    if (!m_document || keys.empty()) return;
    if (m_ordersAsked) {
        m_askAgain.insert(keys.begin(), keys.end());
        return;
    }
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry();
    if (!registry) return;
    // Captures the registry and the keys but not the tree, because it runs on the worker, where
    // the tree may not be touched and may be gone already.
    auto read = [registry, keys = std::move(keys)] {
        std::vector<std::pair<S_GAMEKEY, int>> states;
        try {
            for (const S_GAMEKEY& key : keys) {
                AUTO::CSmartPtr<CGameDB> db = registry->Find(key);
                // A key that is no longer registered gets no answer, and its last known state
                // stays.
                if (!db) continue;
                CObjectLock<CGameDB> lock(db.Get());
                states.emplace_back(key, db->GetOrdersState());
            }
        } catch (const std::exception&) {
            // What was read is answered: the tree must hear back to ask again.
        }
        return states;
    };
    // The tree may be closed before the answer comes; the answer then finds a null pointer and is
    // dropped.
    QPointer<CTurnsViewCtrl> self(this);
    m_ordersAsked = m_document->Refresh().RunOnWorker([read, self]() -> std::function<void()> {
        return [self, states = read()] {
            if (self) self->OrdersStatesRead(states);
        };
    });
    // When the worker does not take the job, the same read runs here and answers before returning.
    if (!m_ordersAsked) OrdersStatesRead(read());
}

void CTurnsViewCtrl::OrdersStatesRead(const std::vector<std::pair<S_GAMEKEY, int>>& states) {
    // Cleared first, or the read started at the end of this method would only queue its keys
    // again.
    m_ordersAsked = false;
    for (const auto& [key, state] : states) {
        m_ordersStates[key] = state;
        // Goes through all entries because more than one may carry the same key.
        for (const auto& [id, e] : m_core.Entries())
            if (e.key == key) {
                m_core.Entry(id)->orders = state;
                if (state == 2 && !m_blink.isActive()) m_blink.start();
            }
    }
    UpdateIcons();
    if (!m_askAgain.empty()) {
        // Moved to a local list and cleared before asking, so that keys queued during the new read
        // start a fresh set.
        std::vector<S_GAMEKEY> again(m_askAgain.begin(), m_askAgain.end());
        m_askAgain.clear();
        ReadOrdersStates(std::move(again));
    }
}

void CTurnsViewCtrl::Rebuild() {
    // Clearing the tree and restoring the selection both raise selection signals; while this is
    // set SelectionChanged ignores them, and a rebuild does not switch the document's turn.
    m_refilling = true;
    clear();
    std::vector<S_GAMEKEY> keys;
    S_GAMEKEY current;
    if (m_document) {
        if (AUTO::CSmartPtr<CGameDBRegistry> registry = m_document->GameData().Registry()) registry->GetKeys(keys);
        current = m_document->Selection().Key();
    }
    const int mail = m_mailState ? m_mailState() : 0;
    // Until the states are read anew, a turn shows what was read last (a new turn: no orders).
    const int selected = m_core.Build(
        keys, current,
        [this](const S_GAMEKEY& k) {
            const auto known = m_ordersStates.find(k);
            return known == m_ordersStates.end() ? 1 : known->second;
        },
        mail);
    QTreeWidgetItem* remembered = nullptr;
    for (const auto& turn : m_core.Turns()) {
        auto* turnItem = new QTreeWidgetItem(this, QStringList{QString::number(turn.turn)});
        // Must be set explicitly: an item without this data would read as entry 0.
        turnItem->setData(0, kEntryRole, -1);
        turnItem->setIcon(0, IconImage(0));
        for (const auto& race : turn.races) {
            auto* raceItem = new QTreeWidgetItem(turnItem, QStringList{QString::fromStdU16String(race.race)});
            raceItem->setData(0, kEntryRole, race.entry);
            raceItem->setIcon(0, IconImage(0));
            if (race.entry == selected) remembered = raceItem;
            for (int id : race.revisions) {
                auto* rev = new QTreeWidgetItem(raceItem, QStringList{QString::number(m_core.Entry(id)->key.revision)});
                rev->setData(0, kEntryRole, id);
                rev->setIcon(0, IconImage(0));
                // Runs after the race item's check, so a revision item wins when both carry the
                // selected entry.
                if (id == selected) remembered = rev;
            }
        }
    }
    expandAll();
    if (remembered) {
        setCurrentItem(remembered);
        remembered->setSelected(true);
    }
    if (m_core.AnyBlinks() && !m_blink.isActive()) {
        // A new blink starts in the same phase each time; a running one keeps its phase.
        m_phase = false;
        m_blink.start();
    }
    UpdateIcons();
    m_refilling = false;
    // Last, because the answer may come within this call and then updates the items just built.
    ReadOrdersStates(keys);
}

// Unlike the selection made in Rebuild, the one made here runs with m_refilling off, so picking
// the first entry also makes it the document's current turn.
void CTurnsViewCtrl::Refill() {
    Rebuild();
    if (!selectedItems().isEmpty()) return;
    for (QTreeWidgetItem* item = topLevelItemCount() ? topLevelItem(0) : nullptr; item; item = NextInTree(item))
        if (EntryOf(item) != -1) {
            setCurrentItem(item);
            break;
        }
}

// Walks parents before children. From the last revision of a race it climbs to the race and takes
// the next race, or climbs on to the next turn; after the last item it gives null.
QTreeWidgetItem* CTurnsViewCtrl::NextInTree(QTreeWidgetItem* item) {
    if (item->childCount() > 0) return item->child(0);
    for (QTreeWidgetItem* i = item; i; i = i->parent())
        if (QTreeWidgetItem* next = NextSibling(i)) return next;
    return nullptr;
}

QTreeWidgetItem* CTurnsViewCtrl::ItemOfEntry(int id) const {
    for (QTreeWidgetItem* item = topLevelItemCount() ? topLevelItem(0) : nullptr; item; item = NextInTree(item))
        if (EntryOf(item) == id) return item;
    return nullptr;
}

void CTurnsViewCtrl::SelectionChanged() {
    if (m_refilling || !m_document) return;
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) return;
    const int id = EntryOf(selected.front());
    const S_TURNITEMENTRY* entry = id == -1 ? nullptr : m_core.Entry(id);
    // An entry whose key is already current is not switched to again, for example when moving
    // between a race item and a revision item with the same key.
    if (!entry || m_document->Selection().IsKey(entry->key)) return;
    if (m_switch) m_switch(entry->key);
}

void CTurnsViewCtrl::DataChanged() {
    if (!m_document) return;
    const QList<QTreeWidgetItem*> selected = selectedItems();
    const S_TURNITEMENTRY* entry = selected.isEmpty() ? nullptr : m_core.Entry(EntryOf(selected.front()));
    // Leaves the selection alone when it already stands for the current key, so a chosen revision
    // item does not jump to the race item above it.
    if (entry && m_document->Selection().IsKey(entry->key)) return;
    for (QTreeWidgetItem* item = topLevelItemCount() ? topLevelItem(0) : nullptr; item; item = NextInTree(item)) {
        const S_TURNITEMENTRY* e = m_core.Entry(EntryOf(item));
        if (e && m_document->Selection().IsKey(e->key)) {
            // The document has already changed, so this selection must not call the turn switch.
            m_refilling = true;
            setCurrentItem(item);
            m_refilling = false;
            return;
        }
    }
}

void CTurnsViewCtrl::OrdersChanged() {
    if (!m_document) return;
    ReadOrdersStates({m_document->Selection().Key()});
}

void CTurnsViewCtrl::MailChanged() {
    if (m_core.Turns().empty() || m_core.Turns().front().races.empty()) return;
    // The first race of the first turn carries the mail state, since TurnItemIcon reads that same
    // entry for the turn's icon.
    S_TURNITEMENTRY* entry = m_core.Entry(m_core.Turns().front().races.front().entry);
    entry->mail = m_mailState ? m_mailState() : 0;
    if (entry->mail != 0 && !m_blink.isActive()) m_blink.start();
    UpdateIcons();
}

// Starts from the document's key, not from the selected item. Selecting the found item is what
// switches the turn, through SelectionChanged.
bool CTurnsViewCtrl::StepTurn(int direction) {
    if (!m_document) return false;
    const auto key = m_core.PickNeighbourTurn(m_document->Selection().Key(), direction);
    if (!key) return false;
    QTreeWidgetItem* item = ItemOfEntry(m_core.FindEntry(*key));
    if (!item) return false;
    setCurrentItem(item);
    return true;
}

int CTurnsViewCtrl::TurnItemIcon(int turnIndex) const {
    if (turnIndex < 0 || size_t(turnIndex) >= m_core.Turns().size()) return -1;
    const auto& turn = m_core.Turns()[size_t(turnIndex)];
    if (turn.races.empty()) return -1;
    // The turn's first race decides the icon for the whole turn, so another race's orders state
    // does not show there.
    return CTurnsTreeCore::TurnIcon(*m_core.Entry(turn.races.front().entry), m_phase);
}

void CTurnsViewCtrl::UpdateIcons() {
    for (int i = 0; i < topLevelItemCount() && size_t(i) < m_core.Turns().size(); ++i) {
        const int icon = TurnItemIcon(i);
        if (icon >= 0) topLevelItem(i)->setIcon(0, IconImage(icon));
    }
    // The one place that stops the timer; code that starts it relies on a later call here.
    if (!m_core.AnyBlinks()) m_blink.stop();
}

void CTurnsViewCtrl::BlinkStep() {
    m_phase = !m_phase;
    UpdateIcons();
}

// False without a current item and on a childless race or revision item that is the last among its
// siblings. A turn item gives true even where GoForward finds nowhere to go.
bool CTurnsViewCtrl::CanGoForward() const {
    QTreeWidgetItem* item = currentItem();
    if (!item) return false;
    return !(item->childCount() == 0 && EntryOf(item) != -1 && !NextSibling(item));
}

bool CTurnsViewCtrl::CanGoBack() const {
    QTreeWidgetItem* item = currentItem();
    if (!item) return false;
    return !(item->childCount() == 0 && EntryOf(item) != -1 && !PreviousSibling(item));
}

void CTurnsViewCtrl::GoForward() {
    QTreeWidgetItem* item = currentItem();
    if (!item || !CanGoForward()) return;
    QTreeWidgetItem* next = NextSibling(item);
    // Children come before siblings: from a turn the step goes to its first race, then to that
    // race's first revision, then along the revisions. It does not climb back up, so it ends at
    // the last one.
    if (!next || item->childCount() > 0) next = item->childCount() > 0 ? item->child(0) : nullptr;
    if (next) setCurrentItem(next);
}

void CTurnsViewCtrl::GoBack() {
    QTreeWidgetItem* item = currentItem();
    if (!item || !CanGoBack()) return;
    QTreeWidgetItem* previous = PreviousSibling(item);
    // An item with children leads to its last child, so a race with three revisions goes to the
    // third, then the second, then the first, and stops there.
    if (!previous || item->childCount() > 0)
        previous = item->childCount() > 0 ? item->child(item->childCount() - 1) : nullptr;
    if (previous) setCurrentItem(previous);
}
