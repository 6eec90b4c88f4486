/*
 * Shows the templates of the program's and the game's store as a tree, with the templates
 * themselves at depth 2. Items hold no template, just store, type, depth and name in their data
 * roles, and m_core looks the template up by these. A full rebuild goes from m_core.Build through
 * Apply, which replaces all items. Commands change the store through m_core first, then call
 * Changed, and patch the affected items themselves. While m_filling is set, item signals caused by
 * the code are ignored, so that they don't pass for the user's selections or edits.
 */
#include "client/mail/windows/TemplatesFolders.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QSet>
#include <QTreeWidgetItemIterator>

#include "client/foundation/StringTable.h"
#include "client/mail/windows/TemplatesBroadcast.h"

namespace {
QString Text(int id, const char* fallback) {
    return CStringTable::Has(id) ? CStringTable::Get(id) : QString::fromUtf8(fallback);
}
// A null item gives -1, so callers can compare the depth without checking the pointer first.
int Depth(const QTreeWidgetItem* item) { return item ? item->data(0, CTemplatesFolders::kDepthRole).toInt() : -1; }
}  // namespace

CTemplatesFolders::CTemplatesFolders(CMailTemplateContainer* program, std::shared_ptr<CGameTemplates> game,
                                     QString gameName, CTemplatesBroadcast* broadcast, QWidget* parent,
                                     const CDisplaySettings* display)
    : CExTreeView(parent, display),
      m_game(std::move(game)),
      m_broadcast(broadcast),
      m_core(program, m_game ? &m_game->Store() : nullptr, std::move(gameName)) {
    setObjectName(QStringLiteral("TemplatesFolders"));
    SetCaption(QStringLiteral("Templates"));
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem*) { OnCurrentChanged(item); });
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int c) { OnItemChanged(item, c); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        if (Depth(item) == 2 && onActivated) onActivated(ItemOf(item));
    });
    if (m_broadcast)
        connect(m_broadcast, &CTemplatesBroadcast::programTemplatesChanged, this, [this](QObject* sender) {
            // The tree has patched its own items after a command. Rebuilding on its own signal
            // would delete them all, including a new one whose label is about to be edited.
            if (sender != this) RequestRebuild();
        });
}

// The worker runs Rebuild, which uses m_core, so it has to stop before the members are destroyed.
CTemplatesFolders::~CTemplatesFolders() { StopWorker(); }

int CTemplatesFolders::Rebuild() {
    // The stores are read here, away from the UI; the items are built on the UI thread.
    std::vector<S_TEMPLATENODE> roots = m_core.Build();
    // The queued call runs Apply on the tree's own thread, and Qt drops it if the tree is
    // destroyed first. The nodes move into the call, so nothing is shared between the threads.
    QMetaObject::invokeMethod(
        this, [this, roots = std::move(roots)] { Apply(roots); }, Qt::QueuedConnection);
    return 1;
}

void CTemplatesFolders::updateGeometries() {
    CExTreeView::updateGeometries();
    // Set only when the base layout has changed them, because new margins make the viewport lay
    // itself out again.
    if (viewportMargins().top() != headerHeight) setViewportMargins(0, headerHeight, 0, 0);
}

void CTemplatesFolders::RebuildNow() { Apply(m_core.Build()); }

QTreeWidgetItem* CTemplatesFolders::NewItem(const S_TEMPLATENODE& node) {
    auto* item = new QTreeWidgetItem(QStringList(node.text));
    item->setData(0, kCommonRole, node.common);
    item->setData(0, kTypeRole, node.type);
    item->setData(0, kDepthRole, node.depth);
    // The stored name is kept apart from the visible label. After an in-place edit the label
    // already shows the new name, and this role still tells the old one that the rename needs.
    item->setData(0, kNameRole, node.text);
    if (node.depth == 2 && editable) item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

void CTemplatesFolders::AddNode(QTreeWidgetItem* parent, const S_TEMPLATENODE& node) {
    QTreeWidgetItem* item = NewItem(node);
    if (parent)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    for (const S_TEMPLATENODE& child : node.children) AddNode(item, child);
}

void CTemplatesFolders::Apply(const std::vector<S_TEMPLATENODE>& roots) {
    // The selection and the open branches survive a rebuild.
    const QTreeWidgetItem* current = currentItem();
    const bool hadCurrent = current != nullptr;
    // Taken as a value, because clear() below deletes the item that current points to.
    const S_MAILTEMPLATEITEM selected = hadCurrent ? ItemOf(currentItem()) : S_MAILTEMPLATEITEM();
    const int selectedDepth = Depth(current);
    QSet<QString> collapsed;
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if (!(*it)->isExpanded() && (*it)->childCount())
            collapsed.insert(QStringLiteral("%1/%2/%3")
                                 .arg((*it)->data(0, kCommonRole).toBool())
                                 .arg((*it)->data(0, kTypeRole).toInt())
                                 .arg(Depth(*it)));
    // Has to be read before clear(), after which the count is 0 every time. The first build opens
    // just the roots.
    const bool firstBuild = topLevelItemCount() == 0;
    // Clearing the tree and restoring the selection both change the current item. Muted, they
    // leave the editor with the text, caret and unsaved edits it has.
    m_filling = true;
    clear();
    for (const S_TEMPLATENODE& root : roots) AddNode(nullptr, root);
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        const QString key = QStringLiteral("%1/%2/%3")
                                .arg((*it)->data(0, kCommonRole).toBool())
                                .arg((*it)->data(0, kTypeRole).toInt())
                                .arg(Depth(*it));
        (*it)->setExpanded(firstBuild ? Depth(*it) == 0 : !collapsed.contains(key));
    }
    // Only a selected template is looked up again, by store, type and name; a selected root or
    // type is not restored.
    if (hadCurrent && selectedDepth == 2)
        if (QTreeWidgetItem* again =
                FindTemplate(selected.common, selected.type, QString::fromStdU16String(selected.tpl.name)))
            setCurrentItem(again);
    m_filling = false;
    update();
}

QTreeWidgetItem* CTemplatesFolders::FindTemplate(bool common, int type, const QString& name) const {
    // The iterator wants a non-const widget, but the search changes nothing. It compares the
    // stored name, not the label, which may differ during a rename.
    for (QTreeWidgetItemIterator it(const_cast<CTemplatesFolders*>(this)); *it; ++it)
        if (Depth(*it) == 2 && (*it)->data(0, kCommonRole).toBool() == common &&
            (*it)->data(0, kTypeRole).toInt() == type && (*it)->data(0, kNameRole).toString() == name)
            return *it;
    return nullptr;
}

S_MAILTEMPLATEITEM CTemplatesFolders::ItemOf(QTreeWidgetItem* item) const {
    if (Depth(item) != 2) return S_MAILTEMPLATEITEM::New(true, -1);
    return m_core.Item(item->data(0, kCommonRole).toBool(), item->data(0, kTypeRole).toInt(),
                       item->data(0, kNameRole).toString());
}

void CTemplatesFolders::OnCurrentChanged(QTreeWidgetItem* item) {
    if (m_filling) return;
    if (Depth(item) == 2) {
        if (onSelected) onSelected(ItemOf(item));
    } else if (onNone) {
        onNone();
    }
}

void CTemplatesFolders::Changed(bool common) {
    if (common) {
        // The signal names this tree as its sender, so the other trees rebuild and this one does
        // not. Call this after the store has changed, as the others read it anew.
        if (m_broadcast) emit m_broadcast->programTemplatesChanged(this);
    } else if (m_game) {
        m_game->Commit();
    }
}

QMenu* CTemplatesFolders::ContextMenuFor(QTreeWidgetItem* item) {
    if (!editable || !item) return nullptr;
    // A menu returned earlier becomes invalid here. The actions capture the bare item pointer, so
    // the item must still exist when one is triggered.
    delete m_menu;
    m_menu = new QMenu(this);
    struct Entry {
        int command;
        const char* text;
    } entries[] = {{CTemplatesTreeCore::kNew, "New template"},
                   {CTemplatesTreeCore::kCopy, "Copy \"%\""},
                   {CTemplatesTreeCore::kRename, "Rename \"%\""},
                   {CTemplatesTreeCore::kDelete, "Delete \"%\""},
                   {CTemplatesTreeCore::kDeleteAll, "Delete all templates of \"%\""}};
    const int depth = Depth(item);
    for (const Entry& e : entries) {
        // The command number also serves as the string id of its label. The "%" then takes the
        // item's label: for an item "Raid", the built-in text gives Copy "Raid".
        QString text = Text(e.command, e.text);
        text.replace(u'%', item->text(0));
        QAction* action = m_menu->addAction(text);
        action->setData(e.command);
        action->setEnabled(CTemplatesTreeCore::CommandEnabled(e.command, depth));
        connect(action, &QAction::triggered, this, [this, command = e.command, item] { Execute(command, item); });
    }
    return m_menu;
}

void CTemplatesFolders::contextMenuEvent(QContextMenuEvent* event) {
    QTreeWidgetItem* item = itemAt(viewport()->mapFromGlobal(event->globalPos()));
    // A click on empty space, or a menu opened by key, falls back to the current item.
    if (!item) item = currentItem();
    if (!item) return;
    if (item != currentItem()) setCurrentItem(item);
    if (QMenu* menu = ContextMenuFor(item)) menu->exec(event->globalPos());
}

void CTemplatesFolders::Execute(int command, QTreeWidgetItem* item) {
    const int depth = Depth(item);
    // Checked again although the menu disables such entries, because Execute can also be called
    // directly.
    if (!editable || !CTemplatesTreeCore::CommandEnabled(command, depth)) return;
    const bool common = item->data(0, kCommonRole).toBool();
    const int type = item->data(0, kTypeRole).toInt();
    if (type < 0) return;
    // A new template goes under its type, whether the command came from the type item or from one
    // of its templates.
    QTreeWidgetItem* typeItem = depth == 2 ? item->parent() : item;
    switch (command) {
        case CTemplatesTreeCore::kNew:
        case CTemplatesTreeCore::kCopy: {
            const QString name = command == CTemplatesTreeCore::kNew
                                     ? m_core.AddTemplate(common, type)
                                     : m_core.CopyTemplate(common, type, item->data(0, kNameRole).toString());
            if (name.isEmpty()) return;
            Changed(common);
            m_filling = true;
            QTreeWidgetItem* added = NewItem({name, common, type, 2, {}});
            typeItem->addChild(added);
            typeItem->setExpanded(true);
            // Unmuted before the next two calls: the editors have to hear of the new current item,
            // and OnItemChanged has to receive the name typed into its label.
            m_filling = false;
            setCurrentItem(added);
            editItem(added);
            break;
        }
        case CTemplatesTreeCore::kRename:
            setCurrentItem(item);
            editItem(item);
            break;
        case CTemplatesTreeCore::kDelete: {
            if (!m_core.DeleteTemplate(common, type, item->data(0, kNameRole).toString())) return;
            Changed(common);
            // The editors drop the deleted template without storing its text.
            if (onSelected) onSelected(S_MAILTEMPLATEITEM::New(common, -1));
            // Parent and position have to be taken before the item is deleted.
            QTreeWidgetItem* parent = item->parent();
            const int at = parent->indexOfChild(item);
            m_filling = true;
            delete item;
            m_filling = false;
            // The template that moved into the gap becomes current, or the new last one: deleting
            // index 2 of three leaves two, and min(2, 1) picks index 1.
            if (parent->childCount()) setCurrentItem(parent->child(std::min(at, parent->childCount() - 1)));
            break;
        }
        case CTemplatesTreeCore::kDeleteAll: {
            // The shared question STRID::MacroConfirmQuestion speaks of macros; this one says what is lost.
            const QString question =
                QStringLiteral("Delete every template of \"%1\"? This cannot be undone.").arg(item->text(0));
            if (AskQuestion(this, question) != QMessageBox::Yes) return;
            // Comes before the clearing, so that an editor storing its text on this call still
            // finds the template, and the text is then cleared with the rest.
            if (onSelected) onSelected(S_MAILTEMPLATEITEM::New(common, -1));
            m_core.ClearType(common, type);
            Changed(common);
            m_filling = true;
            qDeleteAll(item->takeChildren());
            m_filling = false;
            break;
        }
        default:
            break;
    }
}

bool CTemplatesFolders::RenameItem(QTreeWidgetItem* item, const QString& newName) {
    if (Depth(item) != 2) return false;
    const bool common = item->data(0, kCommonRole).toBool();
    const int type = item->data(0, kTypeRole).toInt();
    const QString oldName = item->data(0, kNameRole).toString();
    // The editors store their text under the old name first.
    if (onSelected && item == currentItem()) onSelected(ItemOf(item));
    // An unchanged name counts as not renamed: nothing is committed or broadcast, and the result
    // is false.
    const bool ok = oldName != newName && m_core.RenameTemplate(common, type, oldName, newName);
    m_filling = true;
    if (ok) item->setData(0, kNameRole, newName);
    // The label follows the stored name. After success that is the new one; after a refused change
    // from "A" to "B" it puts "A" back over the typed text.
    item->setText(0, item->data(0, kNameRole).toString());
    m_filling = false;
    if (!ok) return false;
    Changed(common);
    // ItemOf now looks up the new name, so the editors receive the template under it.
    if (onSelected && item == currentItem()) onSelected(ItemOf(item));
    return true;
}

void CTemplatesFolders::OnItemChanged(QTreeWidgetItem* item, int column) {
    if (m_filling || column != 0 || Depth(item) != 2) return;
    // itemChanged also fires for changes that are not renames. Only a label that differs from the
    // stored name is an edit to carry out.
    if (item->text(0) == item->data(0, kNameRole).toString()) return;
    RenameItem(item, item->text(0));
}
