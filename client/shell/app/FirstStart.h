#pragma once
// The program's first start: a dialog shown once, when the profile's
// "FirstStart" is still 0, with two choices. The first keeps the tables'
// usual columns; the second shows every column of every table (clears the
// hidden flag of each column once the column sets are loaded). "FirstStart"
// becomes 1 whatever the answer, so the dialog never comes back.
//
// CFirstStartStep is the display-free part the start-up runs; CFirstStart is
// the thin dialog over it. Threads: the user-interface thread.
#include <QDialog>
#include <functional>

class CProfile;
class QPushButton;

class CFirstStart : public QDialog {
    Q_OBJECT
public:
    enum { kDialogId = 252, kTextId = 1337, kFirstButtonId = 1338, kSecondButtonId = 1339 };

    explicit CFirstStart(QWidget* parent = nullptr);
    // 0 while no button was pressed (closed otherwise), 1 the first button, 2 the second.
    int Choice() const { return m_choice; }
    QPushButton* Button(int choice) const { return choice == 1 ? m_first : choice == 2 ? m_second : nullptr; }

private:
    void Choose(int choice);

    int m_choice = 0;
    QPushButton* m_first = nullptr;
    QPushButton* m_second = nullptr;
};

class CTableCatalog;

class CFirstStartStep {
public:
    // Asks (ask() returns the choice, 0..2) only when "FirstStart" in
    // "Settings" is 0, then writes it as 1. Null ask: nothing is asked, the
    // start still counts as the first one.
    void Run(CProfile& profile, const std::function<int()>& ask);
    bool Shown() const { return m_shown; }
    bool SecondChoice() const { return m_secondChoice; }
    // After the column sets are loaded: on the first start with the second choice, every column is shown.
    void ApplyToColumns(CTableCatalog& tables) const;

    // Clears the hidden flag of every column of every table.
    static void ShowEveryColumn(CTableCatalog& tables);

private:
    bool m_shown = false;
    bool m_secondChoice = false;
};
