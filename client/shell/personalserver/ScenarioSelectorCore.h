#pragma once
// CScenarioSelectorCore: the scenario files of the personal server and the
// one the user chose, without a window. Scan reads every "*.xml" file of the
// server folder's "scenarios" folder, keeps those whose root "scenario"
// carries a name, an order and a type (as the server writes them, attributes
// of the root; child elements of those names are read too), sorts them by
// their order and numbers them 1, 2, 3... A file that is not XML is left out
// silently; one that lacks a value is left out with a line in the log.
//
// Plain value; one thread at a time (the dialog's).
#include <QString>
#include <functional>
#include <vector>

struct S_SCENARIOENTRY {
    QString path;
    QString name;
    int number = 0;         // its place in the order of the scenarios, from 1
    bool notMulti = false;  // the scenario's type is not "multi"
};

class CScenarioSelectorCore {
public:
    using Log = std::function<void(const QString& line)>;

    // Reads the scenarios of the server folder (which may end in "/" or not).
    void Scan(const QString& serverFolder, const Log& log = {});
    // Whether the server folder's scenarios folder holds at least one "*.xml" file.
    static bool HasScenarioFiles(const QString& serverFolder);
    // The scenarios folder of a server folder.
    static QString ScenarioFolder(const QString& serverFolder);

    const std::vector<S_SCENARIOENTRY>& Entries() const { return m_entries; }
    // Makes an entry the chosen one; false when the index is out of range.
    bool Select(int index);
    int Selected() const { return m_selected; }
    // The path chosen last (kept when the list is scanned again and the entry is gone).
    const QString& ChosenPath() const { return m_chosen; }
    // A game may be made: an entry is chosen and its file is still there.
    bool CanAccept() const;

private:
    std::vector<S_SCENARIOENTRY> m_entries;
    int m_selected = -1;
    QString m_chosen;
};
