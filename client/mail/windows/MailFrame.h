#pragma once
// CMailFrame: a game's mail window. The folder tree (upper left) chooses the
// folder the message table (upper right) lists; the template tree (lower
// left) starts messages from templates with a double click; the editor
// (lower right) shows and edits the marked message. The frame composes and
// sends for the table's commands:
// - new wall, new private message (the recipient dialog), private and wall
//   replies, all optionally filled from a template;
// - send the marked messages, send every new message of the folder, copy a
//   message as its mail command. Messages that cannot go as written stay
//   "new" and the player is told why (showProblems).
// Another window hands over a race to write to (WriteTo: the owner of a
// planet, a race of a table).
//
// The splitters' places are kept in the window context ("main_split",
// "left_split", "right_split"); the first time the folder column is 120
// pixels wide, the folder tree 340 and the message list 200 pixels high.
// UI thread; the document outlives the frame.
#include <QStringList>
#include <functional>
#include <memory>

#include "client/foundation/ViewIds.h"
#include "client/mail/MailCompose.h"
#include "client/mail/MailSendCore.h"
#include "client/mail/TemplatesCore.h"
#include "client/mail/windows/MailDialogs.h"
#include "client/mail/windows/MailTableCore.h"
#include "client/widgets/BaseFrame.h"

class CDisplaySettings;
class CEvent;
class CExSplitterWnd;
class CGameTemplates;
class CMailEditor;
class CMailFolders;
class CMailTable;
class CMailTemplateContainer;
class CTemplatesBroadcast;
class CTemplatesFolders;
class CGameParts;

class CMailFrame : public CBaseFrame {
public:
    static constexpr int kViewId = VIEWID::Mail;

    // shutdown: the program's shutdown event, handed to the panes' workers (null: none);
    // broadcast: the program's template windows, handed to the template tree (null: none);
    // display: the program's fonts and colours (null: the built-in ones), which outlive the frame.
    CMailFrame(CGameParts& document, CMailTemplateContainer* programTemplates, CEvent* shutdown = nullptr,
               CTemplatesBroadcast* broadcast = nullptr, QWidget* parent = nullptr,
               const CDisplaySettings* display = nullptr);
    ~CMailFrame() override;

    CMailFolders* Folders() const { return m_folders; }
    CTemplatesFolders* TemplateTree() const { return m_templates; }
    CMailTable* Table() const { return m_table; }
    CMailEditor* Editor() const { return m_editor; }
    CExSplitterWnd* MainSplitter() const { return m_main; }
    CExSplitterWnd* LeftSplitter() const { return m_left; }
    CExSplitterWnd* RightSplitter() const { return m_right; }

    // A table command on the marked rows (composing, sending, templates).
    void Execute(int command, const QStringList& rows, const S_TEMPLATECHOICE* choice);
    // The recipient dialog, then a new private message; the path of its file (empty when none).
    QString NewPrivateMessage(bool byTemplatePreset, const QString& recipient = {});
    QString NewWall(const S_TEMPLATECHOICE* choice);
    QString Reply(const QString& row, const S_TEMPLATECHOICE& choice);
    CMailSender::S_RESULT Send(const QStringList& rows, bool all);
    // The race of another window to write to: the folder "Root" is shown and
    // a new private message to it opens once the table lists the folder.
    void WriteTo(const QString& race);
    // A hypercast picked on the map: a new message in the mail folder's root, selected for the editor.
    QString Hypercast(const S_HYPERCASTMAIL& request, const QString& race, int turn);
    // A template chosen in the template tree.
    void StartFromTemplate(const S_MAILTEMPLATEITEM& item);
    // The game's mail changed on disk: the tree and the table reload.
    void Reload();
    // The game is closing: the edit is saved, the workers stop and nothing
    // reaches the document any more (the window may outlive it).
    void Shutdown();

    // The recipient dialog is run through this (exec unless set; tests answer it).
    std::function<int(CSelectRecipient&)> runRecipientDialog;
    // Messages that did not go and why (a message box unless set).
    std::function<void(const QStringList&)> showProblems;
    // "Send every new message?" (Yes by answer only).
    std::function<bool()> askSendAll;
    // The game's mail changed (windows that show its mail state refresh).
    std::function<void()> onMailChanged;
    // The folder tree's mail-rules command.
    std::function<void()> onEditRules;

protected:
    void OnSaveContext() override;
    void OnRestoreContext() override;

private:
    QString Folder() const;
    void Created(const QString& path);
    QString FillFromTemplate(const QString& path, bool common, int type, const QString& name,
                             const std::map<QString, QString>& variables);
    void CopyAsCommand(const QStringList& rows);

    CGameParts& m_doc;
    CMailTemplateContainer* m_program;
    std::shared_ptr<CGameTemplates> m_gameTemplates;
    CExSplitterWnd* m_main;
    CExSplitterWnd* m_left;
    CExSplitterWnd* m_right;
    CMailFolders* m_folders;
    CTemplatesFolders* m_templates;
    CMailTable* m_table;
    CMailEditor* m_editor;
    QString m_lastTemplate;  // the template the last private message started from
    bool m_shutDown = false;
};
