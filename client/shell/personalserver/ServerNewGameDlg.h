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
// without a window), the planets and the map size against the server's size
// rules; the server itself makes the game on its own thread.
#include <QDialog>
#include <QString>
#include <functional>
#include <string>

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
    // The server's size rules for the options, races and planets asked:
    // the least planets and the least map size. False while they cannot be
    // asked (no server runs); the form then leaves the sizes to the server.
    using SizeRules =
        std::function<bool(const std::string& options, int races, int planets, int& minimumPlanets, int& minimumSize)>;
    void SetSizeRules(SizeRules rules) { m_rules = std::move(rules); }

    // Why the description cannot make a game; empty when it can. With size
    // rules, fewer planets than they ask, or a map size (other than 0, the
    // least they allow) below theirs, is refused.
    static QString Check(const S_SERVERNEWGAME& value, const SizeRules& rules = {});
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
    SizeRules m_rules;
};
