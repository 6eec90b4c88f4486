#pragma once
// CNotesSections: the tree of a game's notes ("Turns" with one item per
// note, newest turn first) over CNotesStore. Selecting the root shows all
// notes (onShowAll), a turn shows its note (onShowNote). The context menu
// adds a note (the first free turn from the shown one), renumbers it (label
// editing), deletes it after a question and flags it urgent. Every change is
// written to the notes file at once, so nothing waits for the window to
// close. UI thread.
#include <functional>
#include <vector>

#include "client/foundation/StringIds.h"
#include "client/mail/notes/NotesStore.h"
#include "client/widgets/ExTreeView.h"

class QMenu;

class CNotesSections : public CExTreeView {
public:
    enum Command : int { kNewNote = 32899, kRenumber = 32900, kDeleteNote = 32902, kToggleUrgent = 32903 };
    static constexpr int IDS_NOTES_ROOT = STRID::NotesRoot;

    // notesPath empty: the game has no notes file (an empty tree).
    // display: the program's fonts and colours (null: the built-in ones); they outlive the tree.
    CNotesSections(const QString& notesPath, std::function<int()> currentTurn, QWidget* parent = nullptr,
                   const CDisplaySettings* display = nullptr);
    ~CNotesSections() override;

    std::function<void(const S_NOTE&)> onShowNote;
    std::function<void(const std::vector<S_NOTE>&)> onShowAll;

    CNotesStore& Store() { return m_store; }
    // Rebuilds the items from the store; answers the root item.
    QTreeWidgetItem* FillTree();
    // The edited text of a note (from the editor).
    void NoteText(int turn, const std::u16string& text);
    QTreeWidgetItem* FindTurn(int turn) const;

    QMenu* ContextMenuFor(QTreeWidgetItem* item);
    void Execute(int command, QTreeWidgetItem* item);
    bool RenumberItem(QTreeWidgetItem* item, const QString& text);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void updateGeometries() override;

private:
    void SetItemType(QTreeWidgetItem* item, int type);
    void OnCurrentChanged(QTreeWidgetItem* item);
    void ShowNote(int turn);
    void SaveNow();

    CNotesStore m_store;
    std::function<int()> m_currentTurn;
    QMenu* m_menu = nullptr;
    bool m_filling = false;
};
