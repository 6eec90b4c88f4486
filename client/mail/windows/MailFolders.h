#pragma once
// CMailFolders: the folder tree of a game's mail window. "Root" is the mail
// folder; below it the tree mirrors the folders on disk. The worker brings
// the folders' indexes up to date (CMailFoldersCore) and the UI thread adds
// the folders it found; a folder that disappears stays in the tree until it
// is deleted here. Selecting a folder asks the mail table to list it
// (onFolderSelected, with the folder's path ending in "/"); messages dragged
// from the table and dropped on a folder go to onMoveMessages. The context
// menu (and Insert, Delete) creates, renames and deletes folders and opens
// the mail rules.
//
// The mail folder is asked of mailFolder() at each refresh (a new game has
// none until it is saved); the index lock must outlive the view. UI thread.
// A frame that holds the tree calls StopWorker() in its own destructor,
// while every pane is still whole: stopping waits while events are handled.
#include <QStringList>
#include <functional>

#include "client/document/DocumentServices.h"
#include "client/mail/MailFoldersCore.h"
#include "client/widgets/ExTreeView.h"

class QMenu;

class CMailFolders : public CExTreeView {
public:
    enum Command : int { kNewFolder = 32919, kRenameFolder = 32920, kDeleteFolder = 32921, kMailRules = 32940 };

    // display: the program's fonts and colours (null: the built-in ones); they outlive the tree.
    CMailFolders(std::function<QString()> mailFolder, S_MAILINDEX& index, QWidget* parent = nullptr,
                 const CDisplaySettings* display = nullptr);
    ~CMailFolders() override;

    std::function<void(const QString& folder)> onFolderSelected;
    std::function<void(const QStringList& files, const QString& folder)> onMoveMessages;
    std::function<void()> onEditRules;

    // The game's data changed, or a rescan was asked for: the tree refreshes.
    void DocumentChanged();
    void Rescan();
    bool IsReady() const { return m_ready; }
    // Selects the folder of the relative path ("" the mail folder itself, "/"
    // or "\" between levels) once the tree is ready, and tells the table.
    void ShowFolder(const QString& relative);
    // Messages dragged from the table: the drag follows the mouse until released over a folder.
    void StartDrag(const QStringList& files);
    // What a drop over the item does (the release of a drag calls it).
    void DropOn(QTreeWidgetItem* item);

    QTreeWidgetItem* RootItem() const;
    // The item of the path relative to the starting item; null when there is none.
    QTreeWidgetItem* FindItem(QTreeWidgetItem* start, const QString& relative) const;
    QString FolderPath(const QTreeWidgetItem* item) const;
    // The refresh the worker runs, done at once on this thread.
    void RefreshNow();

    QMenu* ContextMenuFor(QTreeWidgetItem* item);
    void Execute(int command, QTreeWidgetItem* item);
    bool RenameItem(QTreeWidgetItem* item, const QString& newName);

protected:
    int Rebuild() override;
    void OnDrop(QTreeWidgetItem* item) override { DropOn(item); }
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void updateGeometries() override;
    // Rows dragged from the mail table arrive here first.
    bool viewportEvent(QEvent* event) override;

private:
    void Apply(const S_FOLDERNODE& root);
    void Merge(QTreeWidgetItem* item, const S_FOLDERNODE& node);
    QTreeWidgetItem* AddChild(QTreeWidgetItem* parent, const QString& name);

    std::function<QString()> m_mailFolder;
    S_MAILINDEX& m_index;
    QStringList m_dragged;
    QString m_pendingShow;
    bool m_showPending = false;
    bool m_ready = false;
    bool m_filling = false;
    QMenu* m_menu = nullptr;
};
