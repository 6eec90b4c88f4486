#pragma once
// The question after the transport saved a game's orders or message as a
// file in the game's output folder (CRequestAfterSave): the transport tells
// of each file from its own thread; the question is asked on the frame's
// thread, one at a time, only while the game's settings still ask for it,
// and "Do not show this dialog in the future" turns the setting off where the
// game takes it from (its own connection settings, or the program's defaults
// when it uses those). The send never waits for the answer.
//
// Threads: construct, Install and destroy on the user-interface thread;
// after destruction the transport's calls reach nothing.
#include <QPointer>
#include <QString>
#include <memory>

class CGameWindows;
class CProgramTransportSettings;
class CZELKMainFrame;

class CSaveQuestion {
public:
    CSaveQuestion(CZELKMainFrame& frame, CGameWindows& games, CProgramTransportSettings* defaults);
    ~CSaveQuestion();
    CSaveQuestion(const CSaveQuestion&) = delete;
    CSaveQuestion& operator=(const CSaveQuestion&) = delete;

    // Becomes the transport's receiver of saved files.
    void Install();
    // Asks about the saved file of the game (user-interface thread).
    void Ask(const QString& game, const QString& path);

private:
    // Whether the game's settings ask the question now; false for a game that is not open.
    bool ShowsQuestion(const QString& game) const;
    void TurnOff(const QString& game);

    struct S_TARGET;
    QPointer<CZELKMainFrame> m_frame;
    CGameWindows& m_games;
    CProgramTransportSettings* m_defaults;
    std::shared_ptr<S_TARGET> m_target;
    bool m_asking = false;
};
