#pragma once
// CFileOpening: how the program tells apart the files it is handed (File
// Open, files dropped on the main window, games reopened at start): a ZIP of
// reports goes to the transport's intake, a ".nga" game archive is restored, a server information text
// ("info%03d%03d.prv") updates its game, a file that begins with the game
// document's signature is opened as a game, and anything else is queued for
// the report import worker. Plain functions; any thread.
#include <QString>
#include <QStringList>
#include <functional>

class CFileOpening {
public:
    enum EKind {
        Zip,           // handed to the transport, which unpacks its reports
        GameArchive,   // a ".nga" archive of a game: restored and opened
        ServerInfo,    // a server information text of a game
        GameDocument,  // a ".gds" game document, whatever the file is named
        Report,        // a report or order text: queued for import
        Unreadable,    // cannot be opened or read; reason in *error
    };
    static EKind Classify(const QString& path, QString* error = nullptr);

    // One File Open of several files: opens each with open (true when a game
    // document opened) and returns the paths that failed; the start folder
    // becomes the folder of each file that opened a document or that
    // followed no failure.
    static QStringList OpenAll(const QStringList& paths, QString& startFolder,
                               const std::function<bool(const QString& path, bool& failed)>& open);
};
