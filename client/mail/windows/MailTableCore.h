#pragma once
// CMailTableCore: the message list of a mail folder without a window: the
// default columns, the rows built from the folder's "index.xml" (one per
// entry of a listed kind), and the table's own commands on the marked
// messages: mark read or unread, edit the description, delete, and what the
// context menu may offer for them (including the template commands).
//
// Rows are named by the full path of their message file; commands find the
// entry again by the file name and act only when exactly one entry has it.
// Every command holds the game's index lock from load to save. The fill runs
// on the document's worker, the commands on the UI thread.
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <pugixml.hpp>

#include "client/document/DocumentServices.h"
#include "client/foundation/ColumnIds.h"
#include "client/foundation/MailTemplates.h"
#include "client/foundation/StringIds.h"
#include "client/script/TableHeader.h"
#include "client/tables/TableFill.h"

class CTableCatalog;
class CTableItem;

struct S_TEMPLATECHOICE {
    QString name;
    bool common = true;
    int type = 0;
};

class CMailTableCore {
public:
    static constexpr int32_t kTableId = STRID::MailTable;  // its column set and saved state
    // Column ids.
    static constexpr int kKind = COLUMNID::Type, kTurn = COLUMNID::Turn, kSender = STRID::MailSender,
                         kFromPlanet = STRID::MailFromPlanet, kFromGame = STRID::MailFromGame,
                         kToRace = STRID::MailToRace, kToPlanet = STRID::MailToPlanet, kToGame = STRID::MailToGame,
                         kDescription = COLUMNID::Description, kReceived = STRID::MailReceived,
                         kStatus = COLUMNID::Status;
    // Commands.
    static constexpr int kEditDescription = 265, kMarkRead = 266, kMarkUnread = 267, kNewPrivate = 268, kNewWall = 269,
                         kDelete = 270, kSend = 32917, kSendAllNew = 32918, kPrivateReply = 32953, kWallReply = 32956,
                         kCopyAsText = 32988;
    static constexpr int kFirstReplyTemplate = 5632, kLastReplyTemplate = 5887;
    static constexpr int kFirstWallTemplate = 5889, kLastWallTemplate = 6143;
    static constexpr int kDeleteQuestion = STRID::DeleteMessagesQuestion;

    static CTableHeader DefaultColumns();
    // Puts the default columns in place when the application holds none for the table.
    static void InstallDefaultColumns(CTableCatalog& catalog);

    // The kind and status as the table spells them; empty when the kind is not listed.
    static QString KindText(const QString& type);
    static QString StatusText(const pugi::xml_node& entry);
    // Drawn as unread: a status that is "received" or not a known one.
    static bool IsUnread(const pugi::xml_node& entry);
    // The link that keeps a row's mark across refills: the sum of position
    // times code unit over the name, wrapping in 32 bits.
    static int32_t RowKey(const std::u16string& name);
    // One row; false for an entry whose kind is not listed.
    static bool FillMailRow(const pugi::xml_node& entry, const QString& folder, CTableItem& row,
                            const CTableHeader& header);
    // folder() gives the folder shown (ending with "/"; empty: no rows).
    static TABLE_RASTERIZATOR::FillRoutine FillRoutine(S_MAILINDEX* index, std::function<QString()> folder);

    CMailTableCore(S_MAILINDEX& index, const QString& folder);

    // Commands on rows named by full paths; each answers how many entries changed.
    int SetRead(const QStringList& rows, bool read);
    // The description the marked messages share, else empty.
    QString DescriptionProposal(const QStringList& rows);
    int SetDescription(const QStringList& rows, const QString& text);
    // Deletes files and then their entries; a file that stays keeps its entry.
    int Delete(const QStringList& rows);

    struct S_MENUSTATE {
        int marked = 0;
        bool folderHasNew = false;
        bool anyRead = false, anyUnread = false, anyNewOrSent = false, oneNewOrSent = false;
        bool Enabled(int command) const;
    };
    S_MENUSTATE MenuState(const QStringList& rows);

    // The template commands of the menu: replies (types 2 and 3, only for
    // one marked row) numbered from 5632 together, walls (type 1) from 5889;
    // the game's names first, then the program's names the game does not
    // have. Lists per type in menu order.
    static std::map<int, S_TEMPLATECHOICE> TemplateCommands(CMailTemplateContainer* program,
                                                            CMailTemplateContainer* game, bool oneMarked);

private:
    // The single entry of a row of this folder, or an empty node.
    pugi::xml_node EntryOf(pugi::xml_node root, const QString& row) const;

    S_MAILINDEX& m_index;
    QString m_folder;
};
