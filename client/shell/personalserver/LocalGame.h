#pragma once
// CLocalGame: a newcomer's first game. When the games folder holds no game,
// the program makes a small game on its personal server and opens it, so the
// first window shows a game's tables rather than an empty frame. The game
// goes the server's normal new-game way (its size rules, race folders and
// first reports); the player's race report then goes through the report
// import like any received report, which makes the game's document and
// window.
//
// Threads: Start runs the maker on a thread of its own. It waits for the
// personal server, has the game made on the server's thread (the server's
// calls are made only there), and tells the outcome through the callbacks,
// which are called on the maker's thread and must not wait for the user
// interface. Stop (or the destructor) ends the wait in bounded time; a game
// the server is already making is then finished by the server alone.
#include <QString>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/Event.h"
#include "server/host/KorbastApi.h"

class CServerBridge;

struct S_LOCALGAME {
    QString game;       // the game's name on the server
    QString race;       // the player's race
    QString password;   // the race's password in the game (for orders sent to the server)
    QString report;     // the player's latest report file; empty when the game was not made
    int turn = -1;      // the turn of that report (from its file's name); -1 when unknown
    QString error;      // why not, when report is empty
    int port = 0;       // the server's direct listener on loopback; 0 when it listens nowhere
    bool made = false;  // the server made the game (a game only hosted here has no report)
};

class CLocalGame {
public:
    struct S_CALLBACKS {
        // A step of the work, to show as the program's status.
        std::function<void(const QString& text)> status;
        // Once, at the end: the report made, or the error.
        std::function<void(const S_LOCALGAME& result)> done;
    };

    // The bridge outlives the maker.
    CLocalGame(CServerBridge& bridge, QString serverFolder, S_CALLBACKS callbacks);
    ~CLocalGame();
    CLocalGame(const CLocalGame&) = delete;
    CLocalGame& operator=(const CLocalGame&) = delete;

    void Start();
    void Stop();
    // True once the outcome was told (or the maker was stopped).
    bool Finished() const { return m_Finished.load(); }

    // Whether the games folder holds a game document ("*.gds").
    static bool GamesFolderHasGame(const QString& gamesFolder);
    // A game in novice mode for the player's race (no address, so no mail
    // goes out) and two automated races the server's automated player plays,
    // on eight planets a race and the least map the server's size rules allow
    // for them. The player's password is drawn at random.
    static KORBAST_HOST::SNewGame Describe(const KORBAST_HOST::IKorbastHost& host);
    // A race password drawn at random (letters and digits that cannot be misread).
    static std::string DrawPassword();
    // A name for a new game that no game folder of the server uses yet.
    static QString FreeGameName(const QString& serverFolder);
    // Makes the game on the server (call it on the server's thread) and finds
    // the player's report; makes the first turn when no report was written.
    static S_LOCALGAME Make(KORBAST_HOST::IKorbastHost& host, const QString& serverFolder);
    // Makes the described game the same way (on the server's thread) and
    // finds the report of the race of index play (none for -1). A planet
    // count or map size below the server's rules is raised to their least.
    // The game is not held back and makes its turn as soon as every race
    // has ended its turn.
    static S_LOCALGAME MakeDescribed(KORBAST_HOST::IKorbastHost& host, const QString& serverFolder,
                                     KORBAST_HOST::SNewGame game, int play);
    // The race's newest report under the game's folder of the server (a
    // race's report is named by the first five letters of its name and the
    // turn: the highest turn wins); empty when there is none.
    static QString FindReport(const QString& serverFolder, const QString& game, const QString& race);

private:
    void Run();
    void Finish(const S_LOCALGAME& result);
    void Status(const QString& text) {
        if (m_Callbacks.status) m_Callbacks.status(text);
    }

    CServerBridge& m_Bridge;
    QString m_ServerFolder;
    S_CALLBACKS m_Callbacks;
    CEvent m_Stop = CEvent::ManualReset();
    std::atomic<bool> m_Finished{false};
    std::thread m_Thread;
};
