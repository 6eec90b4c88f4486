/*
 * Fills the two trees and turns the user's actions on macro items into operations on the shared
 * macro map. Rebuild gathers the names and queues Fill to the tree's own thread, which replaces
 * the whole contents. Each macro item carries its last accepted name in Qt::UserRole beside the
 * visible text, so a finished label edit can be told from other changes and undone if the rename
 * fails. While the code itself alters macro items it sets m_filling, which keeps OnItemChanged
 * from taking those changes for edits by the user.
 */
#include "client/console/windows/ConsoleTrees.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>

#include "client/console/ConsoleMacros.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"

namespace {

void AddChildren(QTreeWidgetItem* parent, const std::vector<std::u16string>& names) {
    for (const auto& name : names) new QTreeWidgetItem(parent, QStringList{WStringToCString(name)});
}

// Walks the nodes depth first: each new item becomes the parent for its node's children, and an
// empty child list ends the recursion. The items belong to their parent item.
void AddNodes(QTreeWidgetItem* parent, const std::vector<S_OBJECTNODE>& nodes) {
    for (const auto& node : nodes)
        AddNodes(new QTreeWidgetItem(parent, QStringList{WStringToCString(node.text)}), node.children);
}

}  // namespace

CConsoleFunctions::CConsoleFunctions(MACRO_MAP& macros, const QString& macroFolder, QWidget* parent,
                                     const CDisplaySettings* display)
    : CExTreeView(parent, display), m_macros(macros), m_folder(macroFolder) {
    setObjectName(QStringLiteral("ConsoleFunctions"));
    SetCaption(QStringLiteral("System"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    // An empty fill creates the three headings at once, so MacroItem() and its siblings have items
    // to return before the first Rebuild arrives.
    Fill({}, {}, {});
    connect(this, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QTreeWidgetItem* item = itemAt(pos);
        // A click on empty space, or a menu request from the keyboard that hits no item, falls
        // back to the current item.
        if (!item) item = currentItem();
        if (!item) return;
        // OnCommand works on currentItem(), so the item under the mouse must become current before
        // a menu entry fires.
        setCurrentItem(item);
        if (QMenu* menu = MakeContextMenu(item)) {
            // exec returns after the menu has closed and its action has run, so the menu can be
            // deleted right behind it.
            menu->exec(viewport()->mapToGlobal(pos));
            delete menu;
        }
    });
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { OnItemChanged(item); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        // The map is asked again because the item may name a macro that has gone from it since the
        // last fill.
        if (IsMacroItem(item) && ConsoleMacros::Exists(m_macros, item->text(0).toStdU16String()))
            emit showMacro(item->text(0));
    });
}

// The worker has to end here: Rebuild reads m_macros and belongs to this class, and both are gone
// by the time the base destructor runs.
CConsoleFunctions::~CConsoleFunctions() { StopWorker(); }

int CConsoleFunctions::Rebuild() {
    // The names are gathered here and put into the tree on its own thread.
    auto functions = ConsoleMacros::FunctionNames();
    auto variables = ConsoleMacros::VariableNames();
    auto macros = ConsoleMacros::MacroNames(m_macros);
    // The lambda holds its own copies of the three lists, so it does not depend on this call's
    // locals. With the tree as context object, Qt drops the queued call if the tree is destroyed
    // first.
    QMetaObject::invokeMethod(
        this, [this, functions, variables, macros] { Fill(functions, variables, macros); }, Qt::QueuedConnection);
    return 1;
}

void CConsoleFunctions::Fill(const std::vector<std::u16string>& functions, const std::vector<std::u16string>& variables,
                             const std::vector<std::u16string>& macros) {
    m_filling = true;
    clear();
    // The order of creation fixes the indexes: FunctionsItem, VariablesItem and MacroItem read
    // top-level items 0, 1 and 2.
    auto* f = new QTreeWidgetItem(this, QStringList{QStringLiteral("System functions")});
    auto* v = new QTreeWidgetItem(this, QStringList{QStringLiteral("System variables")});
    auto* m = new QTreeWidgetItem(this, QStringList{QStringLiteral("Macro")});
    AddChildren(f, functions);
    AddChildren(v, variables);
    AddChildren(m, macros);
    for (int i = 0; i < m->childCount(); ++i) {
        QTreeWidgetItem* item = m->child(i);
        // Function and variable names keep the default flags and cannot be edited; a macro's label
        // can. Both setFlags and setData raise itemChanged, hence the m_filling guard around the
        // loop.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setData(0, Qt::UserRole, item->text(0));
    }
    m_filling = false;
}

// A heading has no parent and so never counts as a macro, not even "Macro" itself.
bool CConsoleFunctions::IsMacroItem(const QTreeWidgetItem* item) const {
    return item && item->parent() && item->parent() == MacroItem();
}

QTreeWidgetItem* CConsoleFunctions::FindMacro(const QString& name) const {
    QTreeWidgetItem* m = MacroItem();
    for (int i = 0; m && i < m->childCount(); ++i)
        if (m->child(i)->text(0) == name) return m->child(i);
    return nullptr;
}

// Climbs to the top-level item to find the branch. On the "Macro" heading the menu opens with
// Empty and Delete greyed out; on a macro below it all four entries are enabled. The caller
// deletes the menu.
QMenu* CConsoleFunctions::MakeContextMenu(QTreeWidgetItem* item) {
    QTreeWidgetItem* top = item;
    while (top && top->parent()) top = top->parent();
    if (!top || top != MacroItem()) return nullptr;
    auto* menu = new QMenu(this);
    const bool onMacro = item != MacroItem();
    const struct {
        int command;
        const char* text;
        bool enabled;
    } entries[] = {{ID_NEW_PROCEDURE, "New procedure", true},
                   {ID_NEW_FUNCTION, "New function", true},
                   {ID_EMPTY, "Empty", onMacro},
                   {ID_DELETE, "Delete", onMacro}};
    for (const auto& e : entries) {
        QAction* action = menu->addAction(QString::fromUtf8(e.text));
        action->setData(e.command);
        action->setEnabled(e.enabled);
        // The command is captured by value because the entries array is gone when the action
        // fires.
        connect(action, &QAction::triggered, this, [this, command = e.command] { OnCommand(command); });
    }
    return menu;
}

void CConsoleFunctions::OnCommand(int command) {
    QTreeWidgetItem* item = currentItem();
    switch (command) {
        case ID_NEW_PROCEDURE:
        case ID_NEW_FUNCTION: {
            const std::u16string name =
                ConsoleMacros::Create(m_macros, command == ID_NEW_FUNCTION, m_folder.toStdU16String());
            // An empty name from Create leaves the tree as it is.
            if (name.empty() || !MacroItem()) return;
            m_filling = true;
            auto* added = new QTreeWidgetItem(MacroItem(), QStringList{WStringToCString(name)});
            added->setFlags(added->flags() | Qt::ItemIsEditable);
            added->setData(0, Qt::UserRole, WStringToCString(name));
            m_filling = false;
            MacroItem()->setExpanded(true);
            setCurrentItem(added);
            // The user names the new macro at once.
            editItem(added);
            break;
        }
        case ID_EMPTY:
        case ID_DELETE: {
            if (!IsMacroItem(item)) return;
            // The name is copied first, since a successful delete destroys the item before
            // macroDeleted is sent.
            const QString name = item->text(0);
            if (!ConsoleMacros::Exists(m_macros, name.toStdU16String())) return;
            if (AskQuestion(this, CStringTable::Get(kQuestion)) != QMessageBox::Yes) return;
            if (command == ID_EMPTY) {
                ConsoleMacros::Empty(m_macros, name.toStdU16String());
            } else if (ConsoleMacros::Delete(m_macros, name.toStdU16String())) {
                delete item;
                emit macroDeleted(name);
            }
            break;
        }
        default:
            break;
    }
}

void CConsoleFunctions::OnItemChanged(QTreeWidgetItem* item) {
    if (m_filling || !IsMacroItem(item)) return;
    // The label edit ended: the old name is the one the map still has for this item.
    const QString label = item->text(0);
    // For example, typing "B" over "A" gives the label "B" while the role still holds "A". The
    // text goes back to "A", Rename is tried, and on success text and role both take the name it
    // returned. On failure the item simply stays "A".
    const QString oldName = item->data(0, Qt::UserRole).toString();
    if (label == oldName) return;
    // The tree takes a new text only through a rename that succeeded.
    m_filling = true;
    item->setText(0, oldName);
    m_filling = false;
    std::u16string newName;
    if (oldName.isEmpty() || !ConsoleMacros::Rename(m_macros, oldName.toStdU16String(), label.toStdU16String(),
                                                    m_folder.toStdU16String(), newName))
        return;
    m_filling = true;
    // The name comes from Rename and not from the typed label, so the tree shows what the map
    // holds. Text and role change together, or the next change would be compared with a stale
    // name.
    item->setText(0, WStringToCString(newName));
    item->setData(0, Qt::UserRole, WStringToCString(newName));
    m_filling = false;
    emit showMacro(WStringToCString(newName));
}

CConsoleObjects::CConsoleObjects(const S_SCRIPTOBJECTS& objects, QWidget* parent, const CDisplaySettings* display)
    : CExTreeView(parent, display) {
    setObjectName(QStringLiteral("ConsoleObjects"));
    SetCaption(QStringLiteral("Objects"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The first level hangs on the tree widget itself, which is not an item, so it is created here
    // and AddNodes adds everything below it.
    for (const auto& node : ConsoleObjectsModel::Describe(objects))
        AddNodes(new QTreeWidgetItem(this, QStringList{WStringToCString(node.text)}), node.children);
}
