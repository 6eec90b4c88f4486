#pragma once
// CDocumentMail: a game document's mail operations as the program calls
// them: the unread-mail state for the turns tree, moving messages dropped on
// a folder, storing a message the transport received, and the mail rules
// (running them and taking the rules dialog's list).
//
// The main frame creates one per call or keeps one per open document; it
// needs the document, the program's rule list (loaded from and saved to the
// "Rules" profile section by the application) and the two notifications the
// windows listen to. UI thread, as the transport's notifications arrive there.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "client/foundation/MailRule.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/ViewIds.h"

class CGameParts;
class CUnfiledMail;

struct S_DOCUMENTMAILLINKS {
    // The mail windows of the document reload (view id VIEWID::Mail).
    std::function<void(CGameParts&)> reloadMailViews;
    // Every window that shows the game's mail state refreshes it.
    std::function<void(CGameParts&)> mailChanged;
};

class CDocumentMail {
public:
    static constexpr int kMailViewId = VIEWID::Mail;
    static constexpr int kMailChangedMessage = 7695;

    CDocumentMail(CGameParts& doc, CLockedVector<S_MAILRULE>& programRules, S_DOCUMENTMAILLINKS links = {});

    // The mail folder without a trailing "/"; empty when the game's path has no ".".
    QString GetMailFolder() const;
    // 2 unsent mail, 1 unread mail, 0 neither.
    int GetMailState();
    // Moves message files (full paths, one folder) into a folder of the mail tree.
    int MoveMessagesToFolder(const QString& targetFolder, const QStringList& files);
    // Stores a received message (the transport's record, UTF-8 XML), reads an
    // invitation's game options, reloads the mail views, runs the rules and
    // tells the windows. A record that does not parse is logged and dropped.
    // True when the message file was copied into the mail folder.
    bool StoreIncomingMessage(const QByteArray& recordXml);
    // Files the kept messages of this game (received while it was not here)
    // into its mail, oldest first, as if they arrived now. A kept message is
    // forgotten once filed, or when the mail folder holds its file already
    // with the same bytes; one that cannot be filed stays kept and is logged.
    // Returns how many were filed.
    int FileUnfiledMail(CUnfiledMail& unfiled);
    // The transport reports an outgoing message sent (its file relative to the
    // mail folder): "to send" becomes "sent" and the mail views reload.
    bool MarkSent(const QString& relativeFile);
    // The game's rules, then the program's, over the root mail folder; the
    // mail views reload when every rule ran.
    bool ApplyMailRules();
    // The rules dialog's list: local rules become the game's, the others the
    // program's; deleted rules are dropped.
    void SetMailRules(const std::vector<S_MAILRULE>& rules);

private:
    CGameParts& m_doc;
    CLockedVector<S_MAILRULE>& m_programRules;
    S_DOCUMENTMAILLINKS m_links;
};
