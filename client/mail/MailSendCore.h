#pragma once
// CMailSender: turns the "new" messages of a mail folder into the game
// server's mail commands and hands them to the transport's send queue; a
// queued message becomes "to send" (and "sent" when the transport reports
// it out). A message goes only when it can arrive as written:
// - its header names are single words (a blank or a line break in a game or
//   race name would change the command);
// - a private message to a race of the own game names a race of that game;
// - no line of its text is the command's end ("#end"), which would cut it;
// - no line is longer than a mail line may be (mail servers break or refuse
//   longer ones; the game server's direct protocol ends the upload);
// - the whole command fits what the server takes in one upload.
// A message that is refused keeps status "new" and the reason is reported;
// one the transport does not take stays "new" too. So nothing is cut or
// lost silently.
//
// Holds the game's index lock from load to save. UI thread.
#include <QString>
#include <QStringList>
#include <functional>
#include <pugixml.hpp>

#include "client/document/DocumentServices.h"

struct S_MAILGAME {
    QString game;          // the own game's name
    QString mailRoot;      // the game's mail folder, ending with "/"
    QStringList races;     // the races of the game's current turn (empty: not known)
    uint32_t options = 0;  // the game's option flags (0x2: anonymous mail carries the password)
    std::function<QString(const QString& race)> password;
    // Queues one command text; false when the transport did not take it.
    std::function<bool(const QString& race, const QString& password, const QString& text, const QString& file,
                       int flag)>
        queue;
};

class CMailSender {
public:
    // The largest command text the server takes in one upload, in bytes.
    static constexpr qsizetype kMaxCommandBytes = 1 << 20;
    // The longest line a command may hold, without its CR LF (a mail line's limit).
    static constexpr qsizetype kMaxLineBytes = 998;

    CMailSender(S_MAILINDEX& index, S_MAILGAME game, QString folder);

    struct S_RESULT {
        int queued = 0;
        QStringList refused;  // one line per message that did not go, with why
    };
    // Sends the rows' messages (full paths) whose status is "new"; all: the
    // folder's "send all new" (flag 1 to the transport).
    S_RESULT Send(const QStringList& rows, bool all);
    // The command text of the one message of the row ("new" or "sent"), as the
    // clipboard gets it; empty with why when there is none. The race's
    // password never leaves this way: the text holds kPasswordPlaceholder in
    // its place, for the player to write it where the text is sent from.
    QString CommandText(const QString& row, QString& why);
    static constexpr const char* kPasswordPlaceholder = "<password>";

    // The message file relative to the mail root with "\" between folders,
    // as the transport's completion names it again.
    QString RelativeFile(const QString& file) const;
    // The command texts of an entry with its text; empty with why when it
    // cannot go. With a stand-in, it takes the place of the race's password.
    QStringList BuildCommands(const pugi::xml_node& entry, const QString& text, QString& why,
                              const QString* passwordStandIn = nullptr) const;
    // A name that can stand in a command header.
    static bool IsHeaderWord(const QString& text);

private:
    S_MAILINDEX& m_index;
    S_MAILGAME m_game;
    QString m_folder;
};
