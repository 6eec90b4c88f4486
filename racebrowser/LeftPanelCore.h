#pragma once
// CLeftPanelCore: what the browser's left panel does, without its window:
// the search switches and their settings, the requests it sends, when a
// proposed completion may replace the typed name, and the rows and tally of
// a race's games. The profile is optional (no settings without it).
#include <QString>
#include <vector>

#include "racebrowser/RaceDatabaseWorker.h"

class CProfile;

class CLeftPanelCore {
public:
    // One row of the games list.
    struct S_ROW {
        QString race;
        QString game;
        QString winners;
        int image = 0;  // the state code, 5 more for an alias entry
        long id = -1;
    };
    // What a completion does to the name field.
    struct S_COMPLETION {
        bool apply = false;
        QString text;
        int selectFrom = 0;  // the added part is selected from here to the end
    };

    explicit CLeftPanelCore(CProfile* profile);
    static QString Section();

    bool CaseSensitive() const { return m_case; }
    bool Strict() const { return m_strict; }
    bool HideDuels() const { return m_hideDuels; }
    void SetCaseSensitive(bool on);
    void SetStrict(bool on);
    void SetHideDuels(bool on);

    S_NAME_REQUEST Request(const QString& text) const { return {text, m_strict, m_case}; }
    // Typing asks for completions only in strict mode.
    bool CompletesWhileTyping() const { return m_strict; }
    // A proposal replaces the typed text only when it extends it, the caret
    // stands at its end and nothing is selected.
    static S_COMPLETION Complete(const QString& typed, int caret, bool hasSelection, const QString& proposed);

    // The rows of a result that names one race (with its alias entries);
    // false, with no rows, for any other result. name: the first race's;
    // tally: "wins/survived/lost" of the rows shown.
    bool Rows(const S_RACE_LIST_RESULT& result, std::vector<S_ROW>& rows, QString& name, QString& tally) const;

    // Column widths: stored ones, or the default.
    int ColumnWidth(int column, int defaultWidth) const;
    void SaveColumnWidths(int race, int games, int winners);

private:
    CProfile* m_profile;
    bool m_case = false;
    bool m_strict = true;
    bool m_hideDuels = false;
};
