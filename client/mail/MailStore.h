#pragma once
// CMailStore: the mail folder of one game on disk: the unread-mail state,
// moving messages between folders, storing a received message and running
// the mail rules over the root folder. Each operation takes the index lock
// (S_MAILINDEX::cs) for its whole length, so that it never interleaves with
// another mail operation of the same game.
//
// Folder paths handed in and out end with "/" and must lie inside the mail
// folder; file names taken from received records and index files are used
// only when they are plain names (MAIL::IsPlainFileName). Nothing here talks
// to windows: the caller refreshes the views after a store or a rules run.
//
// Any thread; the object holds only the folder path and a reference to the
// document's index, which must outlive it.
#include <QString>
#include <QStringList>
#include <pugixml.hpp>
#include <vector>

#include "client/document/DocumentServices.h"
#include "client/foundation/MailRule.h"

// What storing a received message did.
struct S_STOREDMESSAGE {
    bool stored = false;  // the file was copied into the mail folder
    bool invite = false;  // an invitation: its game options are to be read from `path`
    QString path;         // the stored file
};

// The actions and conditions of a mail rule.
enum EMailRuleAction { kRuleMove = 0, kRuleMarkRead = 1, kRuleDelete = 2 };
enum EMailRuleCondition {
    kRuleAll = 0,
    kRuleByType = 1,
    kRuleBySender = 2,
    kRuleByRecipient = 3,
    kRuleBySenderOrRecipient = 4,
    kRuleByTurn = 5
};
enum EMailRuleTarget { kTargetFolder = 0, kTargetPerTurn = 1, kTargetPerSender = 2 };

class CMailStore {
public:
    // mailFolder: the game's mail folder (a trailing "/" is optional); an
    // empty text makes every operation do nothing.
    CMailStore(const QString& mailFolder, S_MAILINDEX& index);

    const QString& Folder() const { return m_folder; }  // ends with "/", or empty

    // 2 when the root index has an entry with status "new", else 1 with one
    // "received", else 0 (also for a missing or unreadable index).
    int GetMailState();

    // Moves each file (full paths, all in one folder of the mail tree) and its
    // single entry into the target folder (ending with "/"). Files without
    // exactly one entry, or whose move fails, stay with their entries.
    // Answers how many moved.
    int MoveMessagesToFolder(const QString& targetFolder, const QStringList& files);

    // Copies the record's file into the root folder under the record's "id"
    // and appends its entry with status "received". A record whose "id" is not
    // a plain file name, or whose name exists already, stores nothing. The
    // root index is saved in every case; a damaged one is kept as
    // "index.xml.damaged" and a new one takes its place.
    S_STOREDMESSAGE StoreIncomingMessage(const pugi::xml_document& record);

    // The transport sent an outgoing message: the file named relative to the
    // mail folder ("\" or "/" between folder levels) goes from "to send" to
    // "sent" when exactly one entry has it. False when nothing changed.
    bool MarkSent(const QString& relativeFile);

    // Runs the rules in order over the root folder's entries. False when the
    // run ended early (no root index, a folder that cannot be created, a
    // target index that does not load); the views then need no refresh.
    bool ApplyMailRules(const std::vector<S_MAILRULE>& rules);

    // The dialog's list split into the game's rules (local) and the
    // program's rules; deleted rules go to neither. List order is kept.
    static void SplitMailRules(const std::vector<S_MAILRULE>& given, std::vector<S_MAILRULE>& game,
                               std::vector<S_MAILRULE>& program);
    // The entries of the root that a rule selects, in index order.
    static std::vector<pugi::xml_node> SelectByRule(pugi::xml_node root, const S_MAILRULE& rule);
    // A race list cut at ",", ";", blanks and tabs, without empty pieces.
    static QStringList SplitRaceList(const QString& text);
    // The folder of a move, relative to the mail folder, as its levels:
    // empty when the move has no target (an empty folder, an unknown target
    // kind, or a level from the entry that cannot be a folder name).
    // badFolder is set when the rule's own folder has a level that cannot be
    // one ("." or "..", a control character).
    static QStringList MoveTargetLevels(const S_MAILRULE& rule, pugi::xml_node entry, bool& badFolder);

private:
    // Copies the record's file and appends its entry to the root; true when an
    // entry (whole or half made) was appended.
    bool StoreIntoRoot(pugi::xml_node root, const pugi::xml_document& record, S_STOREDMESSAGE& result);
    // The folder lies inside the mail folder (after resolving links); creates nothing.
    bool InsideMailFolder(const QString& folder) const;

    QString m_folder;
    S_MAILINDEX& m_index;
};
