/*
 * Drives a real CMailFrame over an open document and reads back what the mail folder then holds.
 * Calls that make a message first bring the table to the root folder, then run the window's own
 * commands, with callbacks answering where a person would. Reports from the transport bypass those
 * commands: they go to a CDocumentMail made for the call, which can have the frame reloaded
 * through a link. Entries are read from the index files on disk, so they show what was stored, not
 * what the table displays.
 */
#include "e2e/mailhost/MailSide.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QTest>
#include <pugixml.hpp>

#include "client/document/ZELKDoc.h"
#include "client/mail/DocumentMail.h"
#include "client/mail/GameTemplates.h"
#include "client/mail/MailCompose.h"
#include "client/mail/windows/MailDialogs.h"
#include "client/mail/windows/MailEditor.h"
#include "client/mail/windows/MailFolders.h"
#include "client/mail/windows/MailFrame.h"
#include "client/mail/windows/MailTable.h"
#include "client/mail/windows/MailTableCore.h"
#include "client/tables/TableFill.h"
#include "client/testsupport/TableRefill.h"
#include "client/widgets/tests/TestApp.h"

namespace mailside {

namespace {}  // namespace

struct CMailClient::SImpl {
    CZELKDoc& doc;
    CLockedVector<S_MAILRULE> programRules;
    std::unique_ptr<CMailFrame> frame;
    QStringList problems;

    explicit SImpl(CZELKDoc& d) : doc(d) {}
    // Built anew for each report over the same document and rules. The link reaches the window
    // through frame, so frame must be set before a report is stored.
    CDocumentMail Mail() {
        S_DOCUMENTMAILLINKS links;
        links.reloadMailViews = [this](CGameParts&) { frame->Reload(); };
        return CDocumentMail(doc, programRules, links);
    }
    // The table may still be on another folder when ShowFolder returns, hence the wait of up to 5
    // seconds. The refill comes after it so that the rows belong to the root.
    void ShowRoot() {
        frame->Folders()->RefreshNow();
        frame->Folders()->ShowFolder(QString());
        WaitUntil([&] { return frame->Table()->Folder() == doc.Paths().MailFolder(); }, 5000);
        RefillInLine(*frame->Table());
        QCoreApplication::processEvents();
    }
};

CMailClient::CMailClient(CZELKDoc& doc) : m(std::make_unique<SImpl>(doc)) {
    // Made before the frame, so the window opens on a folder that exists.
    QDir().mkpath(doc.Paths().MailFolder());
    m->frame = std::make_unique<CMailFrame>(doc, nullptr);
    m->frame->resize(900, 600);
    m->frame->showProblems = [this](const QStringList& p) { m->problems = p; };
    m->frame->askSendAll = [] { return true; };
    m->ShowRoot();
}

CMailClient::~CMailClient() = default;

QString CMailClient::MailFolder() const { return m->doc.Paths().MailFolder(); }

void CMailClient::FileWallsInto(const QString& folder) {
    S_MAILRULE rule;
    rule.Name = QStringLiteral("Walls");
    rule.Local = true;
    rule.Mode = 0;
    rule.Expression = 1;
    rule.Type = QStringLiteral("wall");
    rule.MoveType = 0;
    rule.Folder = folder;
    m->doc.Data().m_MailRules.Set({rule});
    m->doc.SetModifiedFlag();
}

// AddTemplate chooses the first name itself, so the rename must come before GetTemplate, which
// looks the entry up by the wanted name. Only the text is changed; the other fields go back as
// they were read.
void CMailClient::AddGameTemplate(int type, const QString& name, const QString& text) {
    std::shared_ptr<CGameTemplates> templates = CGameTemplates::For(m->doc);
    CMailTemplateContainer& store = templates->Store();
    const QString made = store.AddTemplate(type);
    store.RenameTemplate(type, made.toStdU16String(), name.toStdU16String());
    S_MAILTEMPLATE tpl;
    store.GetTemplate(type, name.toStdU16String(), tpl);
    tpl.text = text.toStdU16String();
    store.UpdateTemplate(type, tpl);
    templates->Commit();
}

QString CMailClient::NewPrivate(const QString& race, const QString& templateName, QString* why) {
    m->ShowRoot();
    m->frame->runRecipientDialog = [&](CSelectRecipient& dialog) {
        // Entered as typed text, so a name that is not in the box's list can reach the dialog's
        // check too.
        dialog.RecipientBox()->setEditText(race);
        if (!templateName.isEmpty()) {
            dialog.ByTemplateBox()->setChecked(true);
            dialog.TemplateBox()->setCurrentIndex(dialog.TemplateBox()->findText(templateName));
        }
        // Asked after the fields are filled, because it judges what they hold. The caller's why is
        // written on success as well, then with an empty text.
        const QString problem = dialog.Problem();
        if (why) *why = problem;
        if (!problem.isEmpty()) {
            dialog.reject();
            return int(QDialog::Rejected);
        }
        dialog.accept();
        return dialog.result();
    };
    QStringList before;
    for (const SEntry& e : Entries()) before << e.folder + e.file;
    // The table's own command, as its menu or the Insert key gives it.
    m->frame->Table()->Execute(CMailTableCore::kNewPrivate);
    for (const SEntry& e : Entries())
        if (!before.contains(e.folder + e.file)) return MailFolder() + e.folder + e.file;
    return {};
}

QString CMailClient::NewWall() {
    m->ShowRoot();
    return m->frame->NewWall(nullptr);
}

QString CMailClient::Reply(const QString& path) {
    m->ShowRoot();
    // The row marked in the table, as the reply command of its menu takes it.
    for (int i = 0; i < int(m->frame->Table()->State().Rows().size()); ++i)
        if (QString::fromStdU16String(m->frame->Table()->State().Rows()[size_t(i)]->m_appendix) == path)
            m->frame->Table()->SelectRow(i);
    // A path without a row selects nothing in the loop, so the marked names differ from it and no
    // reply is made.
    if (m->frame->Table()->MarkedNames() != QStringList{path}) return {};
    return m->frame->Reply(path, S_TEMPLATECHOICE{QString(), true, 2});
}

// Works in the folder the table is showing. The refill gives a message made just before its row;
// typing then waits until the editor shows that path and accepts input, so the text cannot land in
// another message. On a missing row or a timeout nothing is typed.
bool CMailClient::Type(const QString& path, const QString& text) {
    RefillInLine(*m->frame->Table());
    if (!m->frame->Table()->SelectByName(path)) return false;
    CMailEditor* editor = m->frame->Editor();
    if (!WaitUntil([&] { return editor->ShownPath() == path && !editor->isReadOnly(); }, 5000)) return false;
    editor->moveCursor(QTextCursor::End);
    editor->insertPlainText(text);
    return true;
}

SSent CMailClient::Send(const QStringList& paths) {
    m->problems.clear();
    const CMailSender::S_RESULT result = m->frame->Send(paths, false);
    return SSent{result.queued, result.refused};
}

void CMailClient::Received(const QByteArray& record) { m->Mail().StoreIncomingMessage(record); }

bool CMailClient::Sent(const QString& relativeFile) { return m->Mail().MarkSent(relativeFile); }

// The folder is relative and ends in a slash, as in "Walls/"; empty means the root. Paths are
// appended to unread, which is not cleared first. The table stays on this folder afterwards.
QStringList CMailClient::Rows(const QString& folder, QStringList* unread) {
    m->frame->Table()->SetFolder(MailFolder() + folder);
    RefillInLine(*m->frame->Table());
    QStringList rows;
    for (const TableRow& row : m->frame->Table()->State().Rows()) {
        rows << QString::fromStdU16String(row->m_appendix);
        if (unread && row->values[1] == 1) *unread << rows.back();
    }
    return rows;
}

std::vector<SEntry> CMailClient::Entries() {
    std::vector<SEntry> out;
    const QString root = MailFolder();
    QDirIterator it(root, {QStringLiteral("index.xml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString index = it.next();
        // What follows the root, less the file name, is the folder: "Walls/index.xml" becomes
        // "Walls/", and the root's own index gives an empty string.
        QString folder = index.mid(root.size());
        folder.chop(QStringLiteral("index.xml").size());
        pugi::xml_document doc;
        if (!doc.load_file(index.toStdString().c_str())) continue;
        for (pugi::xml_node n : doc.child("root").children("message")) {
            // An attribute that is absent reads as an empty string, so an incomplete entry is
            // still listed.
            const auto a = [&](const char* name) { return QString::fromUtf8(n.attribute(name).value()); };
            out.push_back({folder, a("file"), a("type"), a("status"), a("from_race"), a("to_race"), a("to_game")});
        }
    }
    return out;
}

QString CMailClient::Text(const QString& path) const { return CMailComposer::ReadMessageText(path); }

}  // namespace mailside
