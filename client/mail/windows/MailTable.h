#pragma once
// CMailTable: the message list of a game's mail window, a table view over
// CMailTableCore. It lists the folder the folder tree selects (SetFolder),
// tells the editor which messages are marked (onMarkedRows, also on a double
// click or Enter), marks a message read once it stays the only marked row
// for two seconds, and offers in its menu: edit the description, mark read
// or unread, delete (Delete key), and the composing and sending commands,
// which go to onCommand for the window that composes and sends. Marked rows
// dragged onto the folder tree are handed to it; the tree's answer
// (MoveMessages) moves them.
//
// UI thread; the document outlives the view.
#include <QStringList>
#include <QTimer>
#include <functional>
#include <list>
#include <map>
#include <memory>

#include "client/foundation/ObjectLock.h"
#include "client/mail/windows/MailTableCore.h"
#include "client/tables/TableView.h"

class CGameParts;
class QMenu;

class CMailTable : public CTableView {
    Q_OBJECT
public:
    static constexpr int kReadDelayMs = 2000;

    explicit CMailTable(CGameParts& document, QWidget* parent = nullptr);

    // The folder shown (ending with "/"); a refill follows.
    void SetFolder(const QString& folder);
    QString Folder() const { return m_folder->Get(); }
    // Moves message files into a folder of the mail tree (the folder tree's drop).
    void MoveMessages(const QStringList& files, const QString& folder);

    std::function<void(const QStringList& rows)> onMarkedRows;
    // The marked rows themselves, for the editor's loader (with onMarkedRows).
    std::function<void(const std::list<AUTO::CSmartPtr<CTableItem>>& rows)> onMarkedItems;
    // After a refill: a recipient handed over from another window asks for a
    // new private message to it; else the message made last is selected and
    // the editor is to take the focus.
    std::function<void(const QString& recipient)> onPendingRecipient;
    std::function<void()> onCreatedShown;
    // Composing and sending commands (new private or wall message, replies,
    // send, send all new, copy as text, the template commands) with the marked rows.
    std::function<void(int command, const QStringList& rows, const S_TEMPLATECHOICE* choice)> onCommand;
    // The game's mail changed on disk (the windows showing its mail state refresh).
    std::function<void()> onMailChanged;
    // The text of a description (a dialog by default; tests answer it).
    std::function<bool(QString& text)> askDescription;
    // The delete question (Yes by answer only).
    std::function<bool(int count)> askDelete;
    // The program's and the game's templates for the menu (either may be null).
    CMailTemplateContainer* programTemplates = nullptr;
    CMailTemplateContainer* gameTemplates = nullptr;

    // The window is closing: no timer or hand-over reaches the document any more.
    void Quiet();
    QStringList MarkedNames() const;
    std::list<AUTO::CSmartPtr<CTableItem>> MarkedItems() const;
    // The next new private message goes to this race (opened after the next refill).
    void SetPendingRecipient(const QString& race);
    // The row of this file (full path) is selected after the next refill.
    void SelectAfterRefill(const QString& path);
    // Selects the row named by the path now; false when it is not listed.
    bool SelectByName(const QString& path);
    void BuildMenu(QMenu& menu);
    void Execute(int command);
    bool ReadTimerActive() const { return m_readTimer.isActive(); }
    // What the read timer does when it fires.
    void ReadTimerFired();

    void UpdateStatusLine() override;
    // Over the folder tree: the tree takes the rows at once (and follows the mouse itself).
    int QueryDropTarget(QWidget* target, const QPoint& globalPos) override;
    void DropRows(QWidget* target, const S_MARKEDROWS& rows) override;

protected:
    void OnActivateRows(const TableRows& marked, const S_GAMEKEY& key) override;
    void OnRowsContextMenu(const TableRows& marked, const S_GAMEKEY& key, const QPoint& globalPos) override;
    bool CanDragRows() const override { return true; }
    void OnRowsShown() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CMailTable(CGameParts& document, std::shared_ptr<CLockedValue<QString>> folder, QWidget* parent);
    CMailTableCore Core() const;
    void Changed();

    CGameParts& m_document;
    // Shared with the fill, which runs on the document's worker and may finish after the view is gone.
    std::shared_ptr<CLockedValue<QString>> m_folder;
    QTimer m_readTimer;
    std::map<int, S_TEMPLATECHOICE> m_templateCommands;
    QString m_pendingRecipient;
    QString m_lastCreated;
};
