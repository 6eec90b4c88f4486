#pragma once
// CGameArchive: a game's files packed into one ".nga" archive (a ZIP) and
// brought back. A game lives in the games folder as "<game>.gds" beside its
// folders "<game>/" (turn databases "*.gdd"), "<game>.mail/" and
// "<game>.misc/", and its transport index "<game>.idx" in the transport
// folder; an archive holds them under those relative names, the index by its
// bare name.
//
// Nothing is lost on the way: an archive is written under a temporary name,
// read back whole and checked before it takes its place, and only then are
// the game's files deleted. An archive to import is checked whole before
// anything is written (entries outside the game's own files, absolute paths,
// "..", links, too many entries or too many bytes refuse it), extracted into
// a staging folder and only then moved into place; an existing game is never
// overwritten. The caller deletes the archive once the game has opened.
//
// Plain functions on files; any thread (the archiving worker runs them at idle priority).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

struct S_GAMEARCHIVELIMITS {
    int64_t maxEntries = 200000;
    int64_t maxTotalBytes = int64_t(16) << 30;
};

class CGameArchive {
public:
    // Called with the step number (0 to 9) as the work goes on.
    using StepFn = std::function<void(int)>;

    // Packs the game of the document file into "<archiveFolder>/<game>.nga"
    // (an existing archive of that name is replaced) and deletes the game's
    // files. False with the reason when anything failed before the new
    // archive was in place: the game's files are then all still there.
    static bool ArchiveGame(const QString& documentPath, const QString& transportFolder, const QString& archiveFolder,
                            QString& archivePath, QString& error, const StepFn& step = {});
    // Deletes the game's document file, transport index and folders.
    static void DeleteGame(const QString& documentPath, const QString& transportFolder, const StepFn& step = {});

    struct S_IMPORT {
        bool ok = false;
        QString game;
        QString documentPath;  // the game's ".gds" in the games folder
        QString error;         // the message for the user when not ok
    };
    // Restores an archive's game into the games and transport folders.
    static S_IMPORT ImportArchive(const QString& archivePath, const QString& gamesFolder,
                                  const QString& transportFolder, const S_GAMEARCHIVELIMITS& limits = {});

    // The game's three folders, relative to the games folder.
    static QStringList GameFolders(const QString& game);
};
