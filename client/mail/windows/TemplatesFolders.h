#pragma once
// CTemplatesFolders: the template tree: the program's templates and the
// game's, each with the five template types and their templates. Selecting
// a template shows it in the editors (onSelected), anything else shows none
// (onNone); a double click on a template hands it on (onActivated: the mail
// window starts a message from it). When editable, its context menu adds,
// copies, renames and deletes templates and empties a type, and a template's
// label can be edited in place to rename it.
//
// The tree reads the stores on its worker and builds its items on the UI
// thread; it rebuilds whenever another tree changed the program's templates.
// The program's store must outlive the tree; the game's is shared with it.
// UI thread.
// A frame that holds the tree calls StopWorker() in its own destructor,
// while every pane is still whole: stopping waits while events are handled.
#include <functional>
#include <memory>

#include "client/mail/GameTemplates.h"
#include "client/mail/TemplatesCore.h"
#include "client/widgets/ExTreeView.h"

class CTemplatesBroadcast;
class QMenu;

class CTemplatesFolders : public CExTreeView {
public:
    enum Role : int { kCommonRole = Qt::UserRole + 1, kTypeRole, kDepthRole, kNameRole };

    // broadcast: the program's template windows: the tree tells them when it changed the program's
    // templates and rebuilds when another did (null: the tree keeps to itself).
    // display: the program's fonts and colours (null: the built-in ones); they outlive the tree.
    CTemplatesFolders(CMailTemplateContainer* program, std::shared_ptr<CGameTemplates> game, QString gameName,
                      CTemplatesBroadcast* broadcast = nullptr, QWidget* parent = nullptr,
                      const CDisplaySettings* display = nullptr);
    ~CTemplatesFolders() override;

    bool editable = true;
    std::function<void(const S_MAILTEMPLATEITEM&)> onSelected;
    std::function<void()> onNone;
    std::function<void(const S_MAILTEMPLATEITEM&)> onActivated;

    const CTemplatesTreeCore& Core() const { return m_core; }
    // The context menu for an item as it would open (null when not editable or no item).
    QMenu* ContextMenuFor(QTreeWidgetItem* item);
    // Runs a command on an item (what the context menu does).
    void Execute(int command, QTreeWidgetItem* item);
    // Renames a template item as an in-place edit does; false leaves the old name.
    bool RenameItem(QTreeWidgetItem* item, const QString& newName);
    // Builds the items now from the stores (the worker's rebuild does the same, queued).
    void RebuildNow();
    // The item of a template, or null.
    QTreeWidgetItem* FindTemplate(bool common, int type, const QString& name) const;
    S_MAILTEMPLATEITEM ItemOf(QTreeWidgetItem* item) const;

protected:
    int Rebuild() override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The tree view's own layout resets the margins; the caption strip keeps its room.
    void updateGeometries() override;

private:
    void Apply(const std::vector<S_TEMPLATENODE>& roots);
    void AddNode(QTreeWidgetItem* parent, const S_TEMPLATENODE& node);
    QTreeWidgetItem* NewItem(const S_TEMPLATENODE& node);
    void Changed(bool common);
    void OnCurrentChanged(QTreeWidgetItem* item);
    void OnItemChanged(QTreeWidgetItem* item, int column);

    std::shared_ptr<CGameTemplates> m_game;
    CTemplatesBroadcast* m_broadcast;
    CTemplatesTreeCore m_core;
    QMenu* m_menu = nullptr;
    bool m_filling = false;
};
