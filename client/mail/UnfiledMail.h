#pragma once
// CUnfiledMail: received messages whose game is not on this computer (the
// player was asked whether to make the game and did not). Nothing received is
// dropped: the message file is kept in a folder of the program with the
// transport's record beside it, and filed into the game's mail (stored as if
// it arrived then, rules and all) once that game is opened or made here.
//
// The folder lies in the games folder under a name no game takes (game files
// are lower case). Each kept message is its file plus "<file>.record.xml",
// the record naming the kept copy. UI thread.
#include <QByteArray>
#include <QString>
#include <vector>

class CUnfiledMail {
public:
    // The program's folder of unfiled mail inside the games folder (ends with "/").
    static QString FolderIn(const QString& gamesFolder);

    explicit CUnfiledMail(QString folder);
    const QString& Folder() const { return m_folder; }

    // Keeps the message of a transport record (UTF-8 XML): its file is copied
    // into the folder, a transport ".tmp" file is then removed (as filing it
    // would), and the record is written beside the copy, naming it. Returns
    // the kept copy; empty with why when nothing could be kept (the
    // transport's file then stays where it is).
    QString Keep(const QByteArray& record, QString& why);

    struct S_KEPT {
        QString message;     // the kept copy
        QString recordPath;  // the record beside it
        QByteArray record;   // the record, its "file" naming the kept copy
        QString id;          // the name the message takes in the game's mail
    };
    // The kept messages of the game (names without case), oldest first.
    std::vector<S_KEPT> Of(const QString& game) const;
    // Forgets a kept message once it is filed.
    static void Drop(const S_KEPT& kept);

    static constexpr const char* kRecordSuffix = ".record.xml";

private:
    QString m_folder;
};
