#pragma once
// IGameWindows: the open games and their windows as the program provides them
// to the shell's rooms (the main frame, its workers, the options). The program
// implements it; the rooms see only this interface.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "client/widgets/CommandRegistry.h"

class CGameParts;
class QMdiArea;
struct S_IMPORTJOB;

// The open games and their windows, as the program provides them.
class IGameWindows {
public:
    virtual ~IGameWindows() = default;
    // Opens the game document of the path with its windows in the area; false when it cannot.
    virtual bool OpenGame(const QString& path, QMdiArea* area) = 0;
    // Why the last OpenGame that failed did (empty when it did not say).
    virtual QString LastOpenError() const { return {}; }
    // Creates the document of a game of a direct server (the own server: "localhost").
    virtual bool NewGame(const QString& game, const QString& server, QMdiArea* area) = 0;
    // Paths of the open games, in opening order.
    virtual QStringList OpenGamePaths() const = 0;
    // The game path of the active MDI window; empty when it shows no game.
    virtual QString ActiveGamePath(QMdiArea* area) const = 0;
    // Whether a document of the game is open (names compared without case).
    virtual bool IsGameOpen(const QString& game) const = 0;
    // Closes the game's document (its windows go with it).
    virtual void CloseGame(const QString& game) = 0;
    // Whether the player closed the game in this run and has not opened it
    // again: what arrives for it on its own (a report or message the
    // transport brings, the server games bar's state) leaves it closed.
    virtual bool ClosedByPlayer(const QString& game) const { return false; }
    // Lets every modified game save; false when the user cancelled.
    virtual bool SaveModified() = 0;
    virtual void CloseAll() = 0;

    // ---- what the workers need of the games (user-interface thread) --------------------------
    // The document a received file goes into (the open one, the game's file
    // opened, or a new game for a report); writes the race of an orders file
    // into the job. Null when there is none (the user was told why).
    virtual CGameParts* DocumentForImport(S_IMPORTJOB& job) { return nullptr; }
    // Any thread (the import worker): the document of the job's game when the
    // game is open, held for the import as DocumentForImport holds it (an
    // orders file's race found by its password); null when the game is not
    // open, or when no race of it has the orders' password (which is logged).
    virtual CGameParts* HoldOpenDocument(S_IMPORTJOB& job) { return nullptr; }
    // The imported turn is the document's current one; its views refresh.
    virtual void ImportComplete(const S_IMPORTJOB& job) {}
    // The import worker let go of the document DocumentForImport or HoldOpenDocument gave it for the job.
    virtual void ImportDone(const S_IMPORTJOB& job) {}
    // Runs then once the game shows its windows and the program has heard of it (a game
    // DocumentForImport made opens its windows in steps), or once it closes before that;
    // at once when it has, or when the game is not open.
    virtual void AfterGameShown(const QString& game, std::function<void()> then) { then(); }
    // The notices of the document that fall due at the imported turn.
    virtual QStringList DueNotices(const S_IMPORTJOB& job, CGameParts* doc) { return {}; }
    // The document of a game that is open or whose files exist; never creates one.
    virtual CGameParts* FindGameDocument(const QString& game, const QString& race) { return nullptr; }
    // Creates (or finds) the document of a game that a server on this
    // computer or elsewhere hosts, connected to it by the direct protocol
    // with the race's password; null when it cannot be made.
    virtual CGameParts* CreateDirectGame(const QString& game, const QString& race, const QString& password,
                                         const QString& server, int port) {
        return nullptr;
    }
    // Creates the document of a game the player joined at a web access point,
    // with the race and its password, without asking (an open or stored game
    // of that name is taken instead); null when it cannot be made.
    virtual CGameParts* CreateJoinedGame(const QString& game, const QString& race, const QString& password) {
        return nullptr;
    }
    // A report of the race's turn is here already, as a file on its way to the
    // import: the transport does not fetch that turn again for the game.
    virtual void ReportHeld(const QString& game, const QString& race, int turn) {}
    // Asks whether to create the game a received message names; null when not.
    virtual CGameParts* AskAndCreateGame(const QString& game, const QString& race) { return nullptr; }
    virtual void StoreReceivedMail(CGameParts& doc, const QByteArray& xml) {}
    // Keeps a received message of a game that is not here until it is.
    virtual void KeepReceivedMail(const QString& game, const QByteArray& xml) {}
    virtual void RefreshMailViews(CGameParts& doc) {}
    // A server information text ("info<turn><revision>.prv") for its game; false when no game took it.
    virtual bool ApplyServerInfo(const QString& path) { return false; }
    // The game and window the frame's commands reach: those of the area's active window.
    virtual S_COMMANDCONTEXT ActiveContext(QMdiArea* area) const { return {}; }
};
