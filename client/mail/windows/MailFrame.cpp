/*
 * Builds the mail window and joins its panes through callbacks: the chosen folder goes to the
 * table, the marked rows go to the editor, and the table's commands come to Execute. New messages
 * share one path: a composer makes the file, a template may fill its text, and Created has the
 * table select it and announces the change. Sending and copying first save the editor, since they
 * work from the stored message. Shutdown cuts the callbacks before it stops the workers, because
 * events are still handled while it waits.
 */
#include "client/mail/windows/MailFrame.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QRegularExpression>

#include "client/document/DocumentData.h"
#include "client/document/DocumentPaths.h"
#include "client/document/GameParts.h"
#include "client/foundation/Log.h"
#include "client/foundation/MailTemplates.h"
#include "client/mail/GameMailOut.h"
#include "client/mail/GameTemplates.h"
#include "client/mail/windows/MailEditor.h"
#include "client/mail/windows/MailFolders.h"
#include "client/mail/windows/MailTable.h"
#include "client/mail/windows/TemplatesFolders.h"
#include "client/widgets/ExSplitterWnd.h"
#include "client/widgets/WindowContext.h"

namespace {
// Keys shared by OnSaveContext and OnRestoreContext; after a change to one of them, places saved
// under the former key are no longer found.
const QString kMainSplit = QStringLiteral("main_split");
const QString kLeftSplit = QStringLiteral("left_split");
const QString kRightSplit = QStringLiteral("right_split");
constexpr int kFolderWidth = 120, kFolderHeight = 340, kListHeight = 200;

// A null store gives an empty list, so callers can pass a missing game or program store as it is.
QStringList Names(CMailTemplateContainer* store, int type) {
    std::list<QString> names;
    if (store) store->GetTemplateNames(type, names);
    return QStringList(names.begin(), names.end());
}
}  // namespace

CMailFrame::CMailFrame(CGameParts& document, CMailTemplateContainer* programTemplates, CEvent* shutdown,
                       CTemplatesBroadcast* broadcast, QWidget* parent, const CDisplaySettings* display)
    : CBaseFrame(parent), m_doc(document), m_program(programTemplates), m_gameTemplates(CGameTemplates::For(document)) {
    viewId = kViewId;
    setObjectName(QStringLiteral("MailFrame"));
    m_main = new CExSplitterWnd(1, 2, this);
    m_left = new CExSplitterWnd(2, 1);
    m_right = new CExSplitterWnd(2, 1);
    m_folders =
        new CMailFolders([this] { return m_doc.Paths().MailFolder(); }, *m_doc.Data().GetMailIndex(), nullptr, display);
    m_templates =
        new CTemplatesFolders(m_program, m_gameTemplates, QString::fromStdU16String(m_doc.Paths().GetGameName()),
                              broadcast, nullptr, display);
    m_templates->editable = false;
    m_table = new CMailTable(m_doc);
    m_table->programTemplates = m_program;
    // The table holds a plain pointer into an object that m_gameTemplates shares in owning, so
    // that member must stay set while the table uses it.
    m_table->gameTemplates = m_gameTemplates ? &m_gameTemplates->Store() : nullptr;
    m_editor = new CMailEditor(m_doc.TableCatalog(), shutdown, nullptr, display);
    m_left->SetPane(0, 0, m_folders);
    m_left->SetPane(1, 0, m_templates);
    m_right->SetPane(0, 0, m_table);
    m_right->SetPane(1, 0, m_editor);
    m_main->SetPane(0, 0, m_left);
    m_main->SetPane(0, 1, m_right);
    m_main->SetColumnInfo(0, kFolderWidth, 0);
    m_left->SetRowInfo(0, kFolderHeight, 0);
    m_right->SetRowInfo(0, kListHeight, 0);
    setCentralWidget(m_main);

    m_folders->onFolderSelected = [this](const QString& folder) { m_table->SetFolder(folder); };
    m_folders->onMoveMessages = [this](const QStringList& files, const QString& folder) {
        m_table->MoveMessages(files, folder);
    };
    // The frame's own callback is looked up when the command comes, not copied here, because the
    // owner can only set it once the frame exists.
    m_folders->onEditRules = [this] {
        if (onEditRules) onEditRules();
    };
    m_templates->onActivated = [this](const S_MAILTEMPLATEITEM& item) { StartFromTemplate(item); };
    m_table->onMarkedItems = [this](const std::list<AUTO::CSmartPtr<CTableItem>>& rows) { m_editor->SetRows(rows); };
    m_table->onCommand = [this](int command, const QStringList& rows, const S_TEMPLATECHOICE* choice) {
        Execute(command, rows, choice);
    };
    m_table->onMailChanged = [this] {
        if (onMailChanged) onMailChanged();
    };
    // A private message goes to one race: a list of races gets one message each, until one is cancelled.
    m_table->onPendingRecipient = [this](const QString& races) {
        // An empty path also comes back when no folder is listed or no file was made, and that
        // ends the loop too. Empty parts are skipped: "A;;B" asks for A and then B.
        for (const QString& race : races.split(u';', Qt::SkipEmptyParts))
            if (NewPrivateMessage(false, race).isEmpty()) break;
    };
    m_table->onCreatedShown = [this] { m_editor->setFocus(); };
    m_editor->onCopyAsCommand = [this] { CopyAsCommand(m_table->MarkedNames()); };

    runRecipientDialog = [](CSelectRecipient& dialog) { return dialog.exec(); };
    showProblems = [this](const QStringList& problems) {
        QMessageBox::information(this, QString(),
                                 QStringLiteral("These messages were not sent:\n") + problems.join(u'\n'));
    };
    askSendAll = [this] {
        return AskQuestion(this, QStringLiteral("Send every new message of the folder?")) == QMessageBox::Yes;
    };

    m_folders->SetShutdownEvent(shutdown);
    m_templates->SetShutdownEvent(shutdown);
    m_folders->InitialUpdate();
    m_templates->InitialUpdate();
    // The empty path means the root. If the tree is not filled yet, it keeps the request and
    // carries it out at the end of its first Apply.
    m_folders->ShowFolder(QString());
    UpdateCaption(QStringLiteral("Mail"));
}

// Runs while the members that the callbacks reach still exist; after an earlier Shutdown it
// returns at once.
CMailFrame::~CMailFrame() { Shutdown(); }

void CMailFrame::Shutdown() {
    if (m_shutDown) return;
    // Set first, since events handled during the waits below may call Shutdown or Reload again,
    // and both must then return at once.
    m_shutDown = true;
    // Stopping the workers handles events: no timer or pane may reach the document then.
    m_table->Quiet();
    // A tree refresh that was already queued may still run Apply while StopWorker waits, and
    // selecting the root there would call this callback.
    m_folders->onFolderSelected = nullptr;
    m_folders->onMoveMessages = nullptr;
    m_folders->onEditRules = nullptr;
    m_templates->onActivated = nullptr;
    m_editor->onCopyAsCommand = nullptr;
    onMailChanged = nullptr;
    onEditRules = nullptr;
    m_editor->Save();
    m_folders->StopWorker();
    m_templates->StopWorker();
}

QString CMailFrame::Folder() const { return m_table->Folder(); }

void CMailFrame::Reload() {
    if (m_shutDown) return;
    m_folders->DocumentChanged();
    m_table->Subscription().RequestUpdate();
}

void CMailFrame::Created(const QString& path) {
    if (path.isEmpty()) return;
    // The path is left with the table before the update is requested, so that the refill finds it
    // waiting.
    m_table->SelectAfterRefill(path);
    m_table->Subscription().RequestUpdate();
    if (onMailChanged) onMailChanged();
}

QString CMailFrame::FillFromTemplate(const QString& path, bool common, int type, const QString& name,
                                     const MailVariables& variables) {
    QString text;
    // The path is returned in every case. If the template is not found or expands to nothing, the
    // file keeps the text it was made with.
    if (!GAMEMAIL::TemplateText(m_doc, m_program, common, type, name, text)) return path;
    const QString expanded = GAMEMAIL::Expand(m_doc, text, variables);
    if (!expanded.isEmpty()) CMailComposer::WriteMessageText(path, expanded);
    return path;
}

QString CMailFrame::NewWall(const S_TEMPLATECHOICE* choice) {
    if (Folder().isEmpty()) return {};
    const QString path = GAMEMAIL::Composer(m_doc, Folder()).NewWall();
    // A null choice or an empty template name makes a wall message without template text.
    if (!path.isEmpty() && choice && !choice->name.isEmpty()) {
        const QString game = QString::fromStdU16String(m_doc.Paths().GetGameName());
        // The number is the kind of template: the calls in this class pass 0 for a private
        // message, 1 for a wall message, 2 for a private reply and 3 for a wall reply.
        FillFromTemplate(path, choice->common, 1, choice->name,
                         CMailComposer::BaseVariables(GAMEMAIL::OwnRace(m_doc), game));
    }
    Created(path);
    return path;
}

QString CMailFrame::NewPrivateMessage(bool byTemplatePreset, const QString& recipient) {
    if (Folder().isEmpty()) return {};
    const QString game = QString::fromStdU16String(m_doc.Paths().GetGameName());
    CSelectRecipient dialog(m_lastTemplate, this);
    dialog.byTemplatePreset = byTemplatePreset;
    dialog.byTemplate = byTemplatePreset;
    dialog.ownGame = game;
    dialog.game = game;
    dialog.recipient = recipient;
    dialog.races = GAMEMAIL::RaceNames(m_doc);
    dialog.gameTemplates = Names(m_gameTemplates ? &m_gameTemplates->Store() : nullptr, 0);
    // A name found in both stores is offered only as the game's template. With "Peace" in the game
    // and "Peace" and "War" in the program, only "War" is added here.
    for (const QString& name : Names(m_program, 0))
        if (!dialog.gameTemplates.contains(name)) dialog.programTemplates << name;
    dialog.Prepare();
    if (runRecipientDialog(dialog) != QDialog::Accepted) return {};
    // Remembered only after the dialog was accepted, to start the next one with; a cancelled
    // dialog leaves the former name in place.
    m_lastTemplate = dialog.templateName;
    const QString path =
        GAMEMAIL::Composer(m_doc, Folder()).NewPrivate(dialog.game, dialog.recipient, dialog.anonymously);
    if (!path.isEmpty() && !dialog.templateName.isEmpty()) {
        MailVariables vars = CMailComposer::BaseVariables(GAMEMAIL::OwnRace(m_doc), game);
        // Taken from the dialog and not from the arguments, since the user may have changed race
        // and game there. The base variables keep the player's own game, which can differ from the
        // one written to.
        vars[QStringLiteral("to_game")] = dialog.game;
        vars[QStringLiteral("to")] = dialog.recipient;
        FillFromTemplate(path, dialog.programTemplate, 0, dialog.templateName, vars);
    }
    Created(path);
    return path;
}

QString CMailFrame::Reply(const QString& row, const S_TEMPLATECHOICE& choice) {
    S_REPLYSOURCE source;
    // The composer makes the reply file and fills source with the addressee and the quotes that
    // the template variables below use.
    const QString path = GAMEMAIL::Composer(m_doc, Folder()).Reply(row, choice.type, source);
    if (path.isEmpty()) return {};
    MailVariables vars =
        CMailComposer::BaseVariables(GAMEMAIL::OwnRace(m_doc), QString::fromStdU16String(m_doc.Paths().GetGameName()));
    vars[QStringLiteral("to")] = source.toRace;
    vars[QStringLiteral("to_game")] = source.toGame;
    vars[QStringLiteral("source")] = source.source;
    vars[QStringLiteral("quote")] = source.quote;
    vars[QStringLiteral("iquote")] = source.iquote;
    QString text;
    // The text read here only decides between template and plain quote; FillFromTemplate looks the
    // template up again and expands it.
    if (GAMEMAIL::TemplateText(m_doc, m_program, choice.common, choice.type, choice.name, text))
        FillFromTemplate(path, choice.common, choice.type, choice.name, vars);
    else
        // Without a template the reply starts with the quoted message, so the thread stays readable.
        CMailComposer::WriteMessageText(path, source.quote);
    Created(path);
    return path;
}

CMailSender::S_RESULT CMailFrame::Send(const QStringList& rows, bool all) {
    // An edit still in the editor goes out with its message.
    m_editor->Save();
    CMailSender sender(*m_doc.Data().GetMailIndex(), GAMEMAIL::SenderGame(m_doc), Folder());
    const CMailSender::S_RESULT result = sender.Send(rows, all);
    // Both outcomes can occur in one call: with two messages queued and one refused, the table is
    // refreshed and the refusal is shown as well.
    if (result.queued > 0) {
        m_table->Subscription().RequestUpdate();
        if (onMailChanged) onMailChanged();
    }
    if (!result.refused.isEmpty() && showProblems) showProblems(result.refused);
    return result;
}

void CMailFrame::CopyAsCommand(const QStringList& rows) {
    // A command is made from exactly one message; with none or several marked nothing happens.
    if (rows.size() != 1) return;
    m_editor->Save();
    QString why;
    const QString text =
        CMailSender(*m_doc.Data().GetMailIndex(), GAMEMAIL::SenderGame(m_doc), Folder()).CommandText(rows.front(), why);
    if (!text.isEmpty()) {
        // Other programs read the clipboard: the race's password is not put there.
        QApplication::clipboard()->setText(text);
        // The hint is logged only when the copied text really holds the placeholder. If there is
        // no text, the reason in why goes to showProblems instead, and without a reason the copy
        // ends silently.
        if (text.contains(QLatin1String(CMailSender::kPasswordPlaceholder)))
            WriteLog(QStringLiteral("The message is on the clipboard as a mail command; write the race's password "
                                    "in place of %1 before sending it.")
                         .arg(QLatin1String(CMailSender::kPasswordPlaceholder)));
    } else if (!why.isEmpty() && showProblems)
        showProblems({why});
}

void CMailFrame::Execute(int command, const QStringList& rows, const S_TEMPLATECHOICE* choice) {
    switch (command) {
        case CMailTableCore::kNewPrivate:
            NewPrivateMessage(false);
            return;
        case CMailTableCore::kNewWall:
        case 32958:
            NewWall(nullptr);
            return;
        case CMailTableCore::kPrivateReply:
        case CMailTableCore::kWallReply:
            // A reply answers one message, so other selections are ignored. The empty template
            // name marks a plain reply, and the type passed is 3 for a wall reply and 2 for a
            // private one.
            if (rows.size() == 1)
                Reply(rows.front(), S_TEMPLATECHOICE{QString(), true, command == CMailTableCore::kWallReply ? 3 : 2});
            return;
        case CMailTableCore::kSend:
            Send(rows, false);
            return;
        case CMailTableCore::kSendAllNew: {
            if (askSendAll && !askSendAll()) return;
            QStringList all;
            // Nothing here picks out the new messages: the names of all non-null rows go to the
            // sender, together with the true flag.
            for (const TableRow& row : m_table->State().Rows())
                if (row) all << QString::fromStdU16String(row->m_appendix);
            Send(all, true);
            return;
        }
        case CMailTableCore::kCopyAsText:
            CopyAsCommand(rows);
            return;
        default:
            break;
    }
    // The fixed commands have returned by now. What remains are template commands, recognised by
    // number ranges that include both ends, and they need to know which template was chosen.
    if (!choice) return;
    if (command >= CMailTableCore::kFirstWallTemplate && command <= CMailTableCore::kLastWallTemplate)
        NewWall(choice);
    else if (command >= CMailTableCore::kFirstReplyTemplate && command <= CMailTableCore::kLastReplyTemplate &&
             rows.size() == 1)
        Reply(rows.front(), *choice);
}

void CMailFrame::WriteTo(const QString& races) {
    // Runs of semicolons, commas and white space count as one separator, so "A, B;C" becomes
    // "A;B;C" below, the form that onPendingRecipient splits. A text of separators alone does
    // nothing.
    const QStringList list = races.split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts);
    if (list.isEmpty()) return;
    // Stored before the folder is shown, because a ready tree passes the folder to the table
    // within the ShowFolder call.
    m_table->SetPendingRecipient(list.join(u';'));
    m_folders->ShowFolder(QString());
}

QString CMailFrame::Hypercast(const S_HYPERCASTMAIL& request, const QString& race, int turn) {
    const QString root = m_doc.Paths().MailFolder();
    if (root.isEmpty()) return {};
    // Composed with the root and not with Folder(), so the message lands in the mail folder itself
    // whichever folder the table lists. Race and turn come from the caller.
    const QString path = CMailComposer(*m_doc.Data().GetMailIndex(), root,
                                       QString::fromStdU16String(m_doc.Paths().GetGameName()), race, turn)
                             .NewHypercast(request);
    if (path.isEmpty()) return {};
    // The table lists the root, where the message was made.
    if (m_table->Folder() != root) m_folders->ShowFolder(QString());
    // Comes after the change of folder, so that the path to select is meant for the list of the
    // root.
    Created(path);
    return path;
}

void CMailFrame::StartFromTemplate(const S_MAILTEMPLATEITEM& item) {
    const QString name = QString::fromStdU16String(item.tpl.name);
    switch (item.type) {
        case 0:
            // Set before the call, because NewPrivateMessage hands this name to the dialog as its
            // starting template.
            m_lastTemplate = name;
            NewPrivateMessage(true);
            return;
        case 1: {
            const S_TEMPLATECHOICE choice{name, item.common, 1};
            NewWall(&choice);
            return;
        }
        case 3: {
            // A wall reply needs the one message it answers.
            const QStringList rows = m_table->MarkedNames();
            if (rows.size() == 1) {
                Reply(rows.front(), S_TEMPLATECHOICE{name, item.common, 3});
                return;
            }
            // Without exactly one marked message the wall reply ends in the beep, as do the types
            // that have no case here, such as 2, the private reply.
            break;
        }
        default:
            break;
    }
    QApplication::beep();
}

void CMailFrame::OnSaveContext() {
    CBaseFrame::OnSaveContext();
    S_WINDOWCONTEXT& context = WindowContext(kViewId);
    m_main->SaveState(context, kMainSplit);
    m_left->SaveState(context, kLeftSplit);
    m_right->SaveState(context, kRightSplit);
}

void CMailFrame::OnRestoreContext() {
    CBaseFrame::OnRestoreContext();
    S_WINDOWCONTEXT& context = WindowContext(kViewId);
    // The main splitter decides for all three. If its place is found, the inner ones are restored
    // as far as they were saved, and their results are not checked; if not, all three get the
    // default sizes.
    if (m_main->RestoreState(context, kMainSplit)) {
        m_left->RestoreState(context, kLeftSplit);
        m_right->RestoreState(context, kRightSplit);
        return;
    }
    m_main->SetColumnInfo(0, kFolderWidth, 0);
    m_left->SetRowInfo(0, kFolderHeight, 0);
    m_right->SetRowInfo(0, kListHeight, 0);
    // The main splitter is laid out first, since the other two lie in its columns and get their
    // room from it.
    m_main->RecalcLayout();
    m_left->RecalcLayout();
    m_right->RecalcLayout();
}
