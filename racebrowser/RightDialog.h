#pragma once
// CRightDialog: the browser's right panel. It lists races (those of one
// game, or what a name or criteria search found), builds the criteria of a
// search from its controls, and asks for a race on a double-click. Requests
// leave by signal; answers come in through the On* slots. Interface thread only.
#include <QWidget>

#include "racebrowser/RightPanelCore.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

class CRightDialog : public QWidget {
    Q_OBJECT
public:
    explicit CRightDialog(CProfile* profile, QWidget* parent = nullptr);
    QListWidget* List() const { return m_list; }
    QPushButton* SearchButton() const { return m_search; }
    QComboBox* Servers() const { return m_servers; }
    QComboBox* Types() const { return m_types; }
    QString Caption() const;
    CRightPanelCore& Core() { return m_core; }

public slots:
    void OnRaceList(const S_RACE_LIST_RESULT& result);
    void OnGameRaces(const S_GAME_RACES_RESULT& result);
    void OnServers(const std::vector<S_SERVER>& servers);
    void Search();

signals:
    void criteriaRequested(const S_SEARCH_CRITERIA& criteria);
    void raceRequested(long id);
    void filteredRaceRequested(const S_RACE_FILTER_REQUEST& request);

private:
    S_SEARCH_CRITERIA Criteria();
    void FillTypes();
    void ShowRows(const std::vector<CRightPanelCore::S_ROW>& rows);
    void UpdateCountEdits();

    CRightPanelCore m_core;
    QListWidget* m_list;
    QLabel* m_game;
    QCheckBox* m_exact;
    QSpinBox* m_counts[4];
    QButtonGroup* m_modes;
    QComboBox* m_servers;
    QComboBox* m_types;
    QLineEdit* m_gameNumber;
    QCheckBox* m_allGames;
    QCheckBox* m_sort;
    QPushButton* m_search;
    bool m_filling = false;
};
