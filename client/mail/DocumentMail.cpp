/*
 * Carries out a document's mail operations by building a short-lived CMailStore over its mail
 * folder and index for each call, then notifying the windows through callbacks. An incoming record
 * is parsed, stored and followed by a view reload, the mail rules and a last notification; kept
 * messages are filed along the same path. The rules live in two lists, the game's in the document
 * and the program's outside it, which are joined to run and split again when set.
 */
#include "client/mail/DocumentMail.h"

#include <QFile>

#include "client/document/DocumentData.h"
#include "client/document/DocumentGameData.h"
#include "client/document/DocumentPaths.h"
#include "client/document/GameParts.h"
#include "client/foundation/Log.h"
#include "client/mail/MailIndex.h"
#include "client/mail/MailStore.h"
#include "client/mail/UnfiledMail.h"

// The document and the program's rules are held by reference and must outlive this object. Either
// callback may be left empty, since each is tested before it is called.
CDocumentMail::CDocumentMail(CGameParts& doc, CLockedVector<S_MAILRULE>& programRules, S_DOCUMENTMAILLINKS links)
    : m_doc(doc), m_programRules(programRules), m_links(std::move(links)) {}

QString CDocumentMail::GetMailFolder() const {
    QString folder = m_doc.Paths().MailFolder();
    while (folder.endsWith(u'/')) folder.chop(1);
    return folder;
}

int CDocumentMail::GetMailState() {
    return CMailStore(m_doc.Paths().MailFolder(), *m_doc.Data().GetMailIndex()).GetMailState();
}

int CDocumentMail::MoveMessagesToFolder(const QString& targetFolder, const QStringList& files) {
    return CMailStore(m_doc.Paths().MailFolder(), *m_doc.Data().GetMailIndex())
        .MoveMessagesToFolder(targetFolder, files);
}

bool CDocumentMail::StoreIncomingMessage(const QByteArray& recordXml) {
    const QString folder = m_doc.Paths().MailFolder();
    if (folder.isEmpty()) return false;
    pugi::xml_document record;
    // The buffer is copied by the parser, so the caller's bytes stay as they are. A DOCTYPE gets
    // no node in the tree.
    const pugi::xml_parse_result parsed =
        record.load_buffer(recordXml.constData(), size_t(recordXml.size()), pugi::parse_default & ~pugi::parse_doctype);
    if (!parsed) {
        WriteLog(QStringLiteral("! ") +
                 MAIL::ErrorLine(uint32_t(parsed.status), QString::fromUtf8(parsed.description())));
        return false;
    }
    const S_STOREDMESSAGE stored = CMailStore(folder, *m_doc.Data().GetMailIndex()).StoreIncomingMessage(record);
    // The options are read from the stored copy, so this has to wait until the message has its
    // path in the mail folder.
    if (stored.stored && stored.invite) {
        AUTO::CSmartPtr<CGameDBRegistry> registry = m_doc.GameData().Registry();
        if (registry) registry->ReadGameOptions(stored.path);
    }
    // From here on the steps run even if the message was not stored. The views may reload a second
    // time inside ApplyMailRules, and mailChanged comes last so that the windows see the state the
    // rules left.
    if (m_links.reloadMailViews) m_links.reloadMailViews(m_doc);
    ApplyMailRules();
    if (m_links.mailChanged) m_links.mailChanged(m_doc);
    return stored.stored;
}

int CDocumentMail::FileUnfiledMail(CUnfiledMail& unfiled) {
    const QString folder = m_doc.Paths().MailFolder();
    if (folder.isEmpty()) return 0;
    // The flag tells an unreadable file from an empty one, as both give an empty array.
    const auto bytesOf = [](const QString& path, bool& read) {
        QFile f(path);
        read = f.open(QIODevice::ReadOnly);
        return read ? f.readAll() : QByteArray();
    };
    int filed = 0;
    for (const CUnfiledMail::S_KEPT& kept : unfiled.Of(QString::fromStdU16String(m_doc.Paths().GetGameName()))) {
        if (StoreIncomingMessage(kept.record)) {
            CUnfiledMail::Drop(kept);
            ++filed;
            continue;
        }
        bool keptRead = false, filedRead = false;
        // The id is joined to the folder as a file name, so one that is not a plain name skips the
        // comparison and the message stays kept.
        if (MAIL::IsPlainFileName(kept.id)) {
            const QByteArray mine = bytesOf(kept.message, keptRead);
            // Both reads must succeed, or two unreadable files would pass as equal. The second
            // flag is tested after the comparison because that is what sets it. A message dropped
            // here is not counted as filed.
            if (keptRead && bytesOf(folder + kept.id, filedRead) == mine && filedRead) {
                CUnfiledMail::Drop(kept);
                continue;
            }
        }
        WriteLog(QStringLiteral("! The message \"%1\" kept for the game %2 cannot be filed into its mail; it stays in "
                                "\"%3\".")
                     .arg(kept.id, QString::fromStdU16String(m_doc.Paths().GetGameName()), kept.message));
    }
    return filed;
}

bool CDocumentMail::MarkSent(const QString& relativeFile) {
    const bool changed = CMailStore(m_doc.Paths().MailFolder(), *m_doc.Data().GetMailIndex()).MarkSent(relativeFile);
    if (changed && m_links.reloadMailViews) m_links.reloadMailViews(m_doc);
    return changed;
}

bool CDocumentMail::ApplyMailRules() {
    // A local list, so adding the program's rules leaves the document's own unchanged. The game's
    // rules come first and therefore keep their place ahead of the program's.
    std::vector<S_MAILRULE> rules = m_doc.Data().m_MailRules.Get();
    const std::vector<S_MAILRULE> program = m_programRules.Get();
    rules.insert(rules.end(), program.begin(), program.end());
    const bool done = CMailStore(m_doc.Paths().MailFolder(), *m_doc.Data().GetMailIndex()).ApplyMailRules(rules);
    if (done && m_links.reloadMailViews) m_links.reloadMailViews(m_doc);
    return done;
}

void CDocumentMail::SetMailRules(const std::vector<S_MAILRULE>& rules) {
    std::vector<S_MAILRULE> game, program;
    CMailStore::SplitMailRules(rules, game, program);
    m_doc.Data().m_MailRules.Set(game);
    m_programRules.Set(program);
    // Set on every call, even when the game's half of the list is empty or the same as before.
    m_doc.SetModifiedFlag();
}
