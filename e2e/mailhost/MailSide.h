#pragma once
// One race's mail window over its open game, as the program shows it: the
// player composes in the window (the recipient dialog, templates, replies,
// the editor) and sends from its table; what the transport reports
// (received messages, items sent) reaches the game's mail as the program's
// notification handler passes it on. Plain values only: the test's transport
// side never sees the client's records. UI thread.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class CZELKDoc;

namespace mailside {

struct SEntry {
    QString folder;  // relative to the mail folder, "" for the root
    QString file, type, status, fromRace, toRace, toGame;
};

struct SSent {
    int queued = 0;
    QStringList refused;
};

class CMailClient {
public:
    explicit CMailClient(CZELKDoc& doc);
    ~CMailClient();

    // The game's own rule: walls go into the folder.
    void FileWallsInto(const QString& folder);
    void AddGameTemplate(int type, const QString& name, const QString& text);

    // A new private message through the recipient dialog (typed race; a
    // template of the game's, may be empty); empty when the dialog refused
    // the race (why tells the dialog's reason).
    QString NewPrivate(const QString& race, const QString& templateName, QString* why = nullptr);
    QString NewWall();
    // A private reply to the message of the row (its full path).
    QString Reply(const QString& path);
    // Selects the message in the table and types the text at the end of the editor.
    bool Type(const QString& path, const QString& text);
    SSent Send(const QStringList& paths);

    // What the transport reported.
    void Received(const QByteArray& record);
    bool Sent(const QString& relativeFile);

    // The message rows the table shows for a folder (full paths), with the unread ones.
    QStringList Rows(const QString& folder, QStringList* unread = nullptr);
    std::vector<SEntry> Entries();
    QString Text(const QString& path) const;
    QString MailFolder() const;

private:
    struct SImpl;
    std::unique_ptr<SImpl> m;
};

}  // namespace mailside
