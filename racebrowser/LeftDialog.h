#pragma once
// CLeftDialog: the browser's left panel. The user types a race name and
// searches; a result of one race lists every game of it (and of its alias
// entries) with the race's result and a tally; with "Strict" on, typing
// asks for completions; a double-click on a game asks for its races.
// Requests leave by signal; answers come in through the On* slots.
// Interface thread only.
#include <QWidget>

#include "racebrowser/LeftPanelCore.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CLeftDialog : public QWidget {
    Q_OBJECT
public:
    explicit CLeftDialog(CProfile* profile, QWidget* parent = nullptr);
    QLineEdit* NameEdit() const { return m_name; }
    QTreeWidget* List() const { return m_list; }
    QString RaceName() const;
    QString Tally() const;
    // The image of a state code (5 more for an alias entry).
    static QIcon StateIcon(int image);

public slots:
    void OnCompletion(const QString& name);
    void OnRaceList(const S_RACE_LIST_RESULT& result);

signals:
    void searchRequested(const S_NAME_REQUEST& request);
    void completionRequested(const QString& text);
    void gameRequested(const QString& game);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SaveWidths();
    bool m_widthsSet = false;

    CLeftPanelCore m_core;
    QTreeWidget* m_list;
    QLineEdit* m_name;
    QPushButton* m_search;
    QCheckBox* m_case;
    QCheckBox* m_strict;
    QCheckBox* m_hideDuels;
    QLabel* m_raceName;
    QLabel* m_tally;
};
