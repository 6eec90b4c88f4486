/*
 * Shows the mail folders as a tree and passes the user's choices on through callbacks. Rebuild
 * gathers the folders into a node tree and queues Apply, which merges them into the items on the
 * view's own thread; RefreshNow does both at once. While m_filling is set, the selection and text
 * handlers ignore changes made by the code. ShowFolder needs a filled tree, so a call made before
 * m_ready is kept and carried out at the end of Apply. Commands from the menu and the keys meet in
 * Execute.
 */
#include "client/mail/windows/MailFolders.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>

#include "client/foundation/StringTable.h"
#include "client/tables/TableView.h"

namespace {
const QString kRoot = QStringLiteral("Root");
QString Text(int id, const char* fallback) {
    return CStringTable::Has(id) ? CStringTable::Get(id) : QString::fromUtf8(fallback);
}
}  // namespace

CMailFolders::CMailFolders(std::function<QString()> mailFolder, S_MAILINDEX& index, QWidget* parent,
                           const CDisplaySettings* display)
    : CExTreeView(parent, display), m_mailFolder(std::move(mailFolder)), m_index(index) {
    setObjectName(QStringLiteral("MailFolders"));
    SetCaption(QStringLiteral("Folders"));
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    viewport()->setAcceptDrops(true);
    // Moves made while m_filling is set are not reported, nor is the change to no item when the
    // selection vanishes.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
        if (!m_filling && item && onFolderSelected) onFolderSelected(FolderPath(item));
    });
    // Qt raises itemChanged for text set by code as well as for typed text; m_filling keeps the
    // first kind out.
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (!m_filling && item != RootItem()) RenameItem(item, item->text(0));
    });
}

// Rebuild reads m_mailFolder and m_index, so the worker has to stop before the members are
// destroyed.
CMailFolders::~CMailFolders() { StopWorker(); }

void CMailFolders::updateGeometries() {
    CExTreeView::updateGeometries();
    // The base class takes the top margin from the tree's header, which is hidden here, so the
    // room is put back after its call. Setting margins can lead back into this method; the
    // comparison keeps that from going on without end.
    if (viewportMargins().top() != headerHeight) setViewportMargins(0, headerHeight, 0, 0);
}

bool CMailFolders::viewportEvent(QEvent* event) {
    if (CTableView::RouteRowsDrag(this, event)) return true;
    return CExTreeView::viewportEvent(event);
}

int CMailFolders::Rebuild() {
    const QString folder = m_mailFolder ? m_mailFolder() : QString();
    if (folder.isEmpty()) return 0;
    S_FOLDERNODE root = CMailFoldersCore(folder, m_index).RebuildAll();
    // Tree items may only be touched on the view's own thread, so the result travels there as a
    // queued call. Qt drops the call if the view is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, root = std::move(root)] { Apply(root); }, Qt::QueuedConnection);
    return 1;
}

void CMailFolders::RefreshNow() {
    const QString folder = m_mailFolder ? m_mailFolder() : QString();
    if (!folder.isEmpty()) Apply(CMailFoldersCore(folder, m_index).RebuildAll());
}

// m_ready stays as it is here, so in a filled tree ShowFolder keeps working on the present items
// during the refresh.
void CMailFolders::DocumentChanged() { RequestRebuild(); }

void CMailFolders::Rescan() {
    if (!m_ready) return;
    // Until Apply sets this again, further Rescan calls are dropped and ShowFolder waits for the
    // new result.
    m_ready = false;
    RequestRebuild();
}

QTreeWidgetItem* CMailFolders::RootItem() const {
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->text(0).compare(kRoot, Qt::CaseInsensitive) == 0) return topLevelItem(i);
    return nullptr;
}

QTreeWidgetItem* CMailFolders::AddChild(QTreeWidgetItem* parent, const QString& name) {
    auto* item = new QTreeWidgetItem(QStringList(name));
    // Without this flag editItem and the edit triggers have no effect. It is set before the item
    // joins the tree, because a flag change on an item in the view raises itemChanged. The root is
    // made in Apply without it.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    parent->addChild(item);
    return item;
}

void CMailFolders::Merge(QTreeWidgetItem* item, const S_FOLDERNODE& node) {
    // Names match without regard to case and nothing is removed, so existing items keep their
    // expansion and selection. With "Allies" in the tree, the nodes "allies" and "Old" reuse the
    // first item, spelling included, and add only the second.
    for (const S_FOLDERNODE& child : node.children) {
        QTreeWidgetItem* found = nullptr;
        for (int i = 0; i < item->childCount() && !found; ++i)
            if (item->child(i)->text(0).compare(child.name, Qt::CaseInsensitive) == 0) found = item->child(i);
        if (!found) found = AddChild(item, child.name);
        Merge(found, child);
    }
}

void CMailFolders::Apply(const S_FOLDERNODE& root) {
    m_filling = true;
    QTreeWidgetItem* rootItem = RootItem();
    if (!rootItem) {
        rootItem = new QTreeWidgetItem(QStringList(kRoot));
        addTopLevelItem(rootItem);
        rootItem->setExpanded(true);
    }
    Merge(rootItem, root);
    m_filling = false;
    // This runs after m_filling is cleared, so the first fill reports the root folder through
    // onFolderSelected.
    if (!currentItem()) setCurrentItem(rootItem);
    // Must be set before the pending ShowFolder below, which would otherwise only store its
    // request again.
    m_ready = true;
    if (m_showPending) {
        m_showPending = false;
        ShowFolder(m_pendingShow);
    }
}

QTreeWidgetItem* CMailFolders::FindItem(QTreeWidgetItem* start, const QString& relative) const {
    QTreeWidgetItem* item = start;
    // Both separators count and empty levels are dropped, so "a\b//c" gives a, b, c. An empty path
    // has no levels and returns the starting item.
    for (const QString& level : QString(relative).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts)) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; item && i < item->childCount() && !next; ++i)
            if (item->child(i)->text(0).compare(level, Qt::CaseInsensitive) == 0) next = item->child(i);
        item = next;
        if (!item) return nullptr;
    }
    return item;
}

QString CMailFolders::FolderPath(const QTreeWidgetItem* item) const {
    QStringList levels;
    // The walk stops at the item without a parent, so the root's own name is left out: Root > Old
    // > May gives "Old", "May", and the root itself gives an empty list.
    for (const QTreeWidgetItem* i = item; i && i->parent(); i = i->parent()) levels.prepend(i->text(0));
    const QString folder = m_mailFolder ? m_mailFolder() : QString();
    if (folder.isEmpty()) return {};
    return CMailFoldersCore(folder, m_index).FolderPath(levels);
}

void CMailFolders::ShowFolder(const QString& relative) {
    if (!m_ready) {
        // Shown once the refresh under way has finished.
        m_pendingShow = relative;
        m_showPending = true;
        return;
    }
    QTreeWidgetItem* item = FindItem(RootItem(), relative);
    // Reported directly, because selecting an item that is already current raises no signal. An
    // unknown path reports the root's folder and leaves the selection alone; m_filling below
    // prevents a second report.
    if (onFolderSelected) onFolderSelected(item ? FolderPath(item) : FolderPath(RootItem()));
    if (item) {
        m_filling = true;
        setCurrentItem(item);
        m_filling = false;
    }
}

void CMailFolders::StartDrag(const QStringList& files) {
    m_dragged = files;
    setFocus();
    BeginDrag();
}

void CMailFolders::DropOn(QTreeWidgetItem* item) {
    if (!item || m_dragged.isEmpty()) return;
    // The list is taken and cleared before the callback, so the same files cannot be dropped
    // twice. The target is selected only after the move.
    const QStringList files = m_dragged;
    m_dragged.clear();
    if (onMoveMessages) onMoveMessages(files, FolderPath(item));
    setCurrentItem(item);
}

QMenu* CMailFolders::ContextMenuFor(QTreeWidgetItem* item) {
    if (!item) return nullptr;
    delete m_menu;
    m_menu = new QMenu(this);
    struct Entry {
        int command;
        const char* text;
    } entries[] = {{kNewFolder, "New folder in \"%\""},
                   {kRenameFolder, "Rename \"%\""},
                   {kDeleteFolder, "Delete \"%\""},
                   {kMailRules, "Mail rules..."}};
    const bool root = item == RootItem();
    for (const Entry& e : entries) {
        QString text = Text(e.command, e.text);
        text.replace(u'%', item->text(0));
        QAction* action = m_menu->addAction(text);
        action->setData(e.command);
        // The root stands for the mail folder itself and can be neither renamed nor deleted;
        // Execute checks this again for the keys.
        action->setEnabled(!(root && (e.command == kRenameFolder || e.command == kDeleteFolder)));
        connect(action, &QAction::triggered, this, [this, command = e.command, item] { Execute(command, item); });
    }
    return m_menu;
}

void CMailFolders::contextMenuEvent(QContextMenuEvent* event) {
    QTreeWidgetItem* item = itemAt(viewport()->mapFromGlobal(event->globalPos()));
    if (!item) item = currentItem();
    if (!item) return;
    if (item != currentItem()) setCurrentItem(item);
    if (QMenu* menu = ContextMenuFor(item)) menu->exec(event->globalPos());
}

void CMailFolders::keyPressEvent(QKeyEvent* event) {
    CExTreeView::keyPressEvent(event);
    // While a name is being edited, Insert and Delete belong to the text. Otherwise the command is
    // queued, so that a question box or the removal of an item happens after the key event is
    // done; currentItem() is read at that later moment.
    if (state() == QAbstractItemView::EditingState) return;
    if (event->key() == Qt::Key_Insert)
        QMetaObject::invokeMethod(
            this, [this] { Execute(kNewFolder, currentItem()); }, Qt::QueuedConnection);
    else if (event->key() == Qt::Key_Delete)
        QMetaObject::invokeMethod(
            this, [this] { Execute(kDeleteFolder, currentItem()); }, Qt::QueuedConnection);
}

void CMailFolders::Execute(int command, QTreeWidgetItem* item) {
    if (!item) return;
    const QString folder = m_mailFolder ? m_mailFolder() : QString();
    if (folder.isEmpty()) return;
    CMailFoldersCore core(folder, m_index);
    const bool root = item == RootItem();
    switch (command) {
        case kNewFolder: {
            const QString name = core.CreateFolder(FolderPath(item));
            if (name.isEmpty()) return;
            // Only the adding is silent: the selection after it is meant to report the new folder.
            m_filling = true;
            QTreeWidgetItem* added = AddChild(item, name);
            item->setExpanded(true);
            m_filling = false;
            setCurrentItem(added);
            editItem(added);
            break;
        }
        case kRenameFolder:
            if (root) return;
            setCurrentItem(item);
            editItem(item);
            break;
        case kDeleteFolder: {
            if (root) return;
            const QString path = FolderPath(item);
            const int count = core.CountMessages(path);
            if (count > 0) {
                const QString question =
                    CStringTable::Has(CMailFoldersCore::IDS_DELETE_FOLDER_QUESTION)
                        ? CStringTable::Format(CMailFoldersCore::IDS_DELETE_FOLDER_QUESTION, {QString::number(count)})
                        : QStringLiteral("The folder holds %1 message(s). Delete it with all of them?").arg(count);
                if (AskQuestion(this, question) != QMessageBox::Yes) return;
            }
            QTreeWidgetItem* parent = item->parent();
            const int at = parent->indexOfChild(item);
            // The selection leaves the folder before it is deleted. Of A, B, C, deleting B (at =
            // 1) selects C since 2 < 3; deleting C (at = 2) finds no next one, and the parent is
            // selected after the deletion.
            if (at + 1 < parent->childCount()) setCurrentItem(parent->child(at + 1));
            // A failed deletion counts only while the folder still exists; if it is already gone
            // from the disk, its item goes too.
            if (!core.DeleteFolder(path) && QFileInfo::exists(path)) return;
            if (currentItem() == item) setCurrentItem(parent);
            m_filling = true;
            delete item;
            m_filling = false;
            break;
        }
        case kMailRules:
            if (onEditRules) onEditRules();
            break;
        default:
            break;
    }
}

bool CMailFolders::RenameItem(QTreeWidgetItem* item, const QString& newName) {
    if (!item || item == RootItem()) return false;
    const QString old = FolderPath(item);
    QString oldName = old;
    // The path ends in "/", so that is cut off before the last level is taken: "mail/Old/" gives
    // "Old".
    oldName.chop(1);
    oldName = oldName.mid(oldName.lastIndexOf(u'/') + 1);
    const QString folder = m_mailFolder ? m_mailFolder() : QString();
    const QString renamed = newName == oldName || folder.isEmpty()
                                ? QString()
                                : CMailFoldersCore(folder, m_index).RenameFolder(old, newName);
    // setText raises itemChanged, which would call this method again.
    m_filling = true;
    item->setText(0, renamed.isEmpty() ? oldName : newName);
    m_filling = false;
    if (renamed.isEmpty()) return false;
    if (onFolderSelected && item == currentItem()) onFolderSelected(renamed);
    return true;
}
