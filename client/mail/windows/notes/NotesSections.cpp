/*
 * Keeps a tree of notes in step with the note store and tells its owner what to show. Menu
 * commands, label edits and text from the editor change the store first, are saved, and then reach
 * the items. Each item carries its turn as data, which is the key into the store; the label only
 * displays it. Changing items from code fires the same signals as the user does, so m_filling
 * mutes the handlers while the tree is rebuilt, an item is deleted or a label is set.
 */
#include "client/mail/windows/notes/NotesSections.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>

#include "client/foundation/StringTable.h"

namespace {
// The note's turn, or -1 on the root; a negative value therefore means "no single note" throughout
// this class.
constexpr int kTurnRole = Qt::UserRole + 1;
// The type last shown by SetItemType; the menu's check mark and the urgent toggle read it back.
constexpr int kTypeRole = Qt::UserRole + 2;
QString Text(int id, const char* fallback) {
    return CStringTable::Has(id) ? CStringTable::Get(id) : QString::fromUtf8(fallback);
}
}  // namespace

CNotesSections::CNotesSections(const QString& notesPath, std::function<int()> currentTurn, QWidget* parent,
                               const CDisplaySettings* display)
    : CExTreeView(parent, display), m_currentTurn(std::move(currentTurn)) {
    setObjectName(QStringLiteral("NotesSections"));
    SetCaption(QStringLiteral("Turns"));
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    if (!notesPath.isEmpty()) m_store.Load(notesPath);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem*) { OnCurrentChanged(item); });
    // Label edits by the user arrive here. Without the m_filling test the setText in RenumberItem
    // would come back and renumber again.
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (!m_filling && item->data(0, kTurnRole).toInt() >= 0) RenumberItem(item, item->text(0));
    });
    setCurrentItem(FillTree());
}

CNotesSections::~CNotesSections() { SaveNow(); }

// QTreeView sets the viewport margins from its own header, which is hidden here, so the room for
// the caption has to be restored after each call. The comparison avoids setting a margin that
// already fits.
void CNotesSections::updateGeometries() {
    CExTreeView::updateGeometries();
    if (viewportMargins().top() != headerHeight) setViewportMargins(0, headerHeight, 0, 0);
}

// An empty path means the game has no notes file, so there is nowhere to write.
void CNotesSections::SaveNow() {
    if (!m_store.Path().isEmpty()) m_store.Save();
}

void CNotesSections::SetItemType(QTreeWidgetItem* item, int type) {
    item->setData(0, kTypeRole, type);
    QStyle* s = QApplication::style();
    item->setIcon(0, type == CNotesStore::kUrgent   ? s->standardIcon(QStyle::SP_MessageBoxWarning)
                     : type == CNotesStore::kNormal ? s->standardIcon(QStyle::SP_FileIcon)
                                                    : QIcon());
}

// Deletes the items, so pointers to them taken earlier are dead afterwards. The current item goes
// too, unannounced because of m_filling; the caller has to select one again.
QTreeWidgetItem* CNotesSections::FillTree() {
    m_filling = true;
    clear();
    auto* root = new QTreeWidgetItem(QStringList(Text(IDS_NOTES_ROOT, "Notes")));
    root->setData(0, kTurnRole, -1);
    root->setIcon(0, QApplication::style()->standardIcon(QStyle::SP_DirIcon));
    addTopLevelItem(root);
    for (const CNotesStore::S_ENTRY& e : m_store.List()) {
        auto* item = new QTreeWidgetItem(QStringList(QString::number(e.turn)));
        item->setData(0, kTurnRole, e.turn);
        // The root does not get this flag, so its label cannot be edited.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        SetItemType(item, e.type);
        root->addChild(item);
    }
    root->setExpanded(true);
    m_filling = false;
    return root;
}

// Compares the stored turn, not the label; the loop's test of root covers a tree without items.
QTreeWidgetItem* CNotesSections::FindTurn(int turn) const {
    QTreeWidgetItem* root = topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->data(0, kTurnRole).toInt() == turn) return root->child(i);
    return nullptr;
}

void CNotesSections::ShowNote(int turn) {
    S_NOTE note;
    m_store.ReadNote(turn, note);
    if (onShowNote) onShowNote(note);
}

// The item is null when nothing is current any more; the editor then keeps what it shows.
void CNotesSections::OnCurrentChanged(QTreeWidgetItem* item) {
    if (m_filling || !item) return;
    const int turn = item->data(0, kTurnRole).toInt();
    if (turn < 0) {
        if (onShowAll) onShowAll(m_store.ReadAllNotes());
    } else {
        ShowNote(turn);
    }
}

// The file is written only if the store accepts the text by answering true. The items stay as they
// are, since they show no text.
void CNotesSections::NoteText(int turn, const std::u16string& text) {
    if (m_store.SetText(turn, text)) SaveNow();
}

// One menu exists at a time: the pointer answered is good until the next call. Its actions keep
// the item's pointer, so the menu must not be used after FillTree or after the item is deleted.
QMenu* CNotesSections::ContextMenuFor(QTreeWidgetItem* item) {
    delete m_menu;
    m_menu = new QMenu(this);
    const bool onTurn = item && item->data(0, kTurnRole).toInt() >= 0;
    struct Entry {
        int command;
        const char* text;
    } entries[] = {{kNewNote, "New note"},
                   {kRenumber, "Change the turn"},
                   {kDeleteNote, "Delete the note"},
                   {kToggleUrgent, "Urgent"}};
    // The command number is also the string table's id for the label. On the root or beside the
    // items only "New note" is enabled.
    for (const Entry& e : entries) {
        QAction* action = m_menu->addAction(Text(e.command, e.text));
        action->setData(e.command);
        action->setEnabled(e.command == kNewNote || onTurn);
        if (e.command == kToggleUrgent) {
            action->setCheckable(true);
            action->setChecked(onTurn && item->data(0, kTypeRole).toInt() == CNotesStore::kUrgent);
        }
        connect(action, &QAction::triggered, this, [this, command = e.command, item] { Execute(command, item); });
    }
    return m_menu;
}

void CNotesSections::contextMenuEvent(QContextMenuEvent* event) {
    QTreeWidgetItem* item = itemAt(viewport()->mapFromGlobal(event->globalPos()));
    // Selecting first makes the editor show the note the menu is about to act on.
    if (item && item != currentItem()) setCurrentItem(item);
    ContextMenuFor(item)->exec(event->globalPos());
}

void CNotesSections::Execute(int command, QTreeWidgetItem* item) {
    const int turn = item ? item->data(0, kTurnRole).toInt() : -1;
    switch (command) {
        case kNewNote: {
            if (m_store.Path().isEmpty()) return;
            // The store chooses the turn, which may differ from the one passed in, so its answer
            // is used to find the new item.
            const int added = m_store.NewNote(m_currentTurn ? m_currentTurn() : 0);
            SaveNow();
            // The rebuild deletes the item this command was called with; it must not be touched
            // below.
            FillTree();
            if (QTreeWidgetItem* again = FindTurn(added)) setCurrentItem(again);
            break;
        }
        // Only opens the label for editing. The renumbering follows when the edit is committed and
        // itemChanged calls RenumberItem.
        case kRenumber:
            if (turn < 0) return;
            setCurrentItem(item);
            editItem(item);
            break;
        case kDeleteNote: {
            if (turn < 0) return;
            const QString question = QStringLiteral("Delete the note of turn %1?").arg(turn);
            if (AskQuestion(this, question) != QMessageBox::Yes) return;
            if (!m_store.Delete(turn)) return;
            SaveNow();
            // Deleting an item can move the current one. That signal is muted and the handler
            // called once by hand, after the item has gone.
            m_filling = true;
            delete item;
            m_filling = false;
            OnCurrentChanged(currentItem());
            break;
        }
        case kToggleUrgent: {
            if (turn < 0 || !m_store.ToggleUrgent(turn)) return;
            SaveNow();
            SetItemType(item, item->data(0, kTypeRole).toInt() == CNotesStore::kUrgent ? CNotesStore::kNormal
                                                                                       : CNotesStore::kUrgent);
            ShowNote(turn);
            break;
        }
        default:
            break;
    }
}

// The store judges the typed text and answers the new turn, or a negative number to refuse. The
// label is then rewritten from the stored turn either way: if "abc" is refused for turn 12, the
// label goes back to 12 and nothing is saved.
bool CNotesSections::RenumberItem(QTreeWidgetItem* item, const QString& text) {
    const int turn = item ? item->data(0, kTurnRole).toInt() : -1;
    if (turn < 0) return false;
    const int renumbered = m_store.Renumber(turn, text);
    m_filling = true;
    if (renumbered >= 0) item->setData(0, kTurnRole, renumbered);
    item->setText(0, QString::number(item->data(0, kTurnRole).toInt()));
    m_filling = false;
    if (renumbered < 0) return false;
    SaveNow();
    ShowNote(renumbered);
    return true;
}
