#pragma once
// CMailComposer: makes the outgoing messages of a mail folder: walls,
// private messages to a race and replies to a received private or wall
// message. Each new message is an empty (or template-filled) file in the
// folder and an entry with status "new" in the folder's index; the editor
// then lets the player write it and the sender queues it.
//
// File names are built from the own race, the recipient and the turn with a
// counter; every part taken from a name (the recipient's, or the game of an
// answered message, which another player chose) is made safe for a file
// name first, so a name never leads outside the folder.
//
// Templates are texts with fields between two percent signs: "%%" is one
// percent sign and "%expr%" the value of a script expression evaluated with
// the message's variables ("from", "to", "quote", ...).
//
// Every operation holds the game's index lock from load to save. UI thread.
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

#include "client/document/DocumentServices.h"

// The variables of one message's template, by name.
using MailVariables = std::map<QString, QString>;

// A hypercast picked on the map: from one planet of the own race to one or more planets.
struct S_HYPERCASTMAIL {
    QString fromPlanet;
    int fromNumber = 0;
    std::vector<std::pair<QString, int>> to;  // name and number of each planet
};

struct S_REPLYSOURCE {
    QString toRace, toGame;  // the answered message's author and game
    QString source, quote, iquote;
};

class CMailComposer {
public:
    // folder: where the messages go (ending with "/"); game, ownRace and turn
    // of the game key the messages are written for.
    CMailComposer(S_MAILINDEX& index, QString folder, QString game, QString ownRace, int turn);

    // A new wall; the full path of its file, empty when it could not be made.
    QString NewWall();
    // A new private message to a race of a game; anonymous asks the server to hide the sender.
    QString NewPrivate(const QString& toGame, const QString& toRace, bool anonymous);
    // A reply to the one message of the row (full path): type 2 a private
    // reply to its author, 3 a wall reply. Only a "private" or "wall" message
    // is answered. The answered text's lines fill `source`.
    QString Reply(const QString& row, int type, S_REPLYSOURCE& source);
    // A new hypercast ("multicast" to several planets), its text written in the editor.
    QString NewHypercast(const S_HYPERCASTMAIL& request);

    // The message's text written into its file in the mail's code page (DOS
    // Cyrillic); an empty text leaves the file as it is. False when the file
    // cannot be written; a character with no place in that code page is
    // written as "?" with a log line.
    static bool WriteMessageText(const QString& path, const QString& text);
    static QString ReadMessageText(const QString& path, bool* ok = nullptr);

    // A name part with the characters a file name cannot hold removed.
    static QString SafeNamePart(const QString& text);
    // The answered text's lines without the servers' header lines, as the
    // variables "source", "quote" and "iquote" hold them.
    static void QuoteText(const QString& text, const QString& to, S_REPLYSOURCE& out);
    // The template with its fields replaced by evaluate(expression); a field
    // that is not closed drops the rest of the text.
    static QString ExpandTemplate(const QString& text, const std::function<QString(const QString&)>& evaluate);
    // The variables every message of the game's templates sees.
    static MailVariables BaseVariables(const QString& ownRace, const QString& game);

    const QString& Folder() const { return m_folder; }

private:
    // Creates the first free file of the pattern's name with the counter; empty when none.
    QString CreateFile(const QString& stem, const QString& extension);
    bool AppendEntry(const QString& file, const std::function<void(pugi::xml_node)>& fill, bool createIndex);

    S_MAILINDEX& m_index;
    QString m_folder, m_game, m_race;
    int m_turn;
};
