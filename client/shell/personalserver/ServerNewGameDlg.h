#pragma once
// CServerNewGameDlg: a new game on the personal server, as its host makes
// one: the game's name and option letters, its races (a name left empty is
// drawn from the server's name dictionary, a password is drawn for each
// race, an address gets the race's letters by mail), the planets a race and
// the map's size (0: the least the server's size rules allow), the races
// left to the server's automated player (they need no player, password or
// address), and the race the player plays here, whose game then opens in the
// program.
//
// The form is checked before it is accepted (Check is the same check
// without a window); the server itself makes the game on its own thread.
#include <QDialog>
#include <QString>

#include "server/host/KorbastApi.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;

struct S_SERVERNEWGAME {
    KORBAST_HOST::SNewGame game;
    int planetsPerRace = 8;  // the planets are at least this many a race
    int play = 0;            // the race the player plays (an index of game.players); -1: none
                             // (game.automated: the races the server's automated player plays)
};

class CServerNewGameDlg : public QDialog {
    Q_OBJECT
public:
    explicit CServerNewGameDlg(QWidget* parent = nullptr);

    // What the form describes now.
    S_SERVERNEWGAME Value() const;
    // Fills the form (tests, and a form shown again after a refusal).
    void SetValue(const S_SERVERNEWGAME& value);
    // Why the description cannot make a game; empty when it can.
    static QString Check(const S_SERVERNEWGAME& value);
    // The message the last refused OK showed.
    QString LastError() const { return m_error; }

    void accept() override;

    // The races' table and the played race's choice (tests).
    QTableWidget* Races() const { return m_races; }
    QComboBox* Play() const { return m_play; }
    QSpinBox* RaceCount() const { return m_count; }
    QLineEdit* GameName() const { return m_name; }
    // Leaves the race of the row to the automated player (or gives it back to a player).
    void SetAutomated(int row, bool automated);

private:
    void SetRaceCount(int count);
    void RefreshPlay();

    QLineEdit* m_name = nullptr;
    QLineEdit* m_options = nullptr;
    QSpinBox* m_count = nullptr;
    QSpinBox* m_planets = nullptr;
    QSpinBox* m_size = nullptr;
    QTableWidget* m_races = nullptr;
    QComboBox* m_play = nullptr;
    QLabel* m_message = nullptr;
    QString m_error;
};
