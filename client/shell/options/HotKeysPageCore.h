#pragma once
// The logic of the "Hotkeys" options page: the rows of the list over the
// record's hot-key map, the names of destinations and actions, and what each
// edit, command and preset does to the map. The page's window only shows the
// rows and forwards the user's edits here.
//
// A row stands for one code of the map (code 0 for a row whose key was
// never set). Nothing reaches the application's table before Apply.
// User-interface thread only.
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

#include "client/foundation/GlobalHotKeys.h"

struct S_HOTKEYROW {
    int code = 0;
    QString key;          // the code's display name
    QString destination;  // the destination's name (empty for an unknown one)
    QString action;       // the command's name, else the custom text
};

class CHotkeysPageCore {
public:
    // The map must outlive the core; modified runs after every change.
    CHotkeysPageCore(HotKeyTable& table, std::function<void()> modified);

    const std::vector<S_HOTKEYROW>& Rows() const { return m_rows; }
    // Sorted, without duplicates.
    const QStringList& DestinationNames() const { return m_destinationNames; }
    QStringList ActionNames(const QString& destination) const;
    QString DestinationName(int destination) const;
    QString ActionName(int command) const;

    // A row for a new key (code 0, main window, no action); answers its index.
    int Add();
    // The entry of the row copied to code 0 and a row for it; -1 (nothing) when the row's code is 0.
    int Copy(int row);
    // Whether the code may be chosen for a row: no entry of the map has it.
    bool IsFree(int code) const;
    // The key editor's result: moves the row's entry to the code. False when nothing changed.
    bool SetKey(int row, int code);
    void SetDestination(int row, const QString& name);
    void SetAction(int row, const QString& text);
    // Removes the rows' codes from the map and the rows.
    void Delete(std::vector<int> rows);
    void DeleteAll();
    // The preset box: 0 the default keys, 1 the second set, 2 nothing.
    void ChoosePreset(int index);

private:
    void Fill();
    S_HOTKEYROW MakeRow(int code, const S_HOTKEYDEFINITION& d) const;

    HotKeyTable& m_table;
    std::function<void()> m_modified;
    std::vector<S_HOTKEYROW> m_rows;
    std::map<QString, int> m_destinationByName;
    std::map<int, QString> m_nameOfDestination;
    std::map<QString, int> m_commandByName;
    std::map<int, QString> m_nameOfCommand;
    std::map<QString, QStringList> m_actionsOfDestination;
    QStringList m_destinationNames;
};
