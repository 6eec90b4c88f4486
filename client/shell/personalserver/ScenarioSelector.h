#pragma once
// CScenarioSelector: the modal, resizable list of the personal server's
// scenarios (number and name, sortable by either), with a preview of the
// chosen file, a thin window over CScenarioSelectorCore. The first scenario
// is chosen at the start; a double click or Enter on a row confirms it. OK
// stays disabled while no scenario is chosen, and a file that went away
// since the list was read is named and not confirmed.
//
// ChooseScenarioGame is the command that shows it and, on OK, asks the
// personal-server bridge for a game made from the chosen scenario.
//
// User-interface thread only.
#include <functional>

#include "client/shell/personalserver/ScenarioSelectorCore.h"
#include "client/widgets/Resizible.h"

class CServerBridge;
class QLabel;
class QPushButton;
class QTextBrowser;
class QTreeWidget;

class CScenarioSelector : public CResizableDialog {
public:
    static constexpr int kDialogId = 328;
    enum Control : int { kList = 1529, kPreview = 1530 };

    // Reads the scenarios of the server folder now; log takes the lines about files left out.
    explicit CScenarioSelector(const QString& serverFolder, const CScenarioSelectorCore::Log& log = {},
                               QWidget* parent = nullptr);

    const CScenarioSelectorCore& Core() const { return m_core; }
    // The scenario file chosen (after Accepted: the one to make a game from).
    QString ChosenPath() const { return m_core.ChosenPath(); }
    QTreeWidget* List() const { return m_list; }
    QTextBrowser* Preview() const { return m_preview; }
    // The row of an entry as the list is sorted now (-1 when none).
    int RowOfEntry(int entry) const;

    void accept() override;

private:
    void Fill();
    void OnCurrentRow();
    void ShowPreview(const QString& path);
    void SaveColumnWidths();

    QString m_serverFolder;
    CScenarioSelectorCore m_core;
    QTreeWidget* m_list = nullptr;
    QTextBrowser* m_preview = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_filling = false;
};

// Shows the scenario selector over parent; on OK the bridge is asked for a
// game from the chosen scenario. run shows the dialog (exec when empty;
// tests answer it). True when a game was asked for.
bool ChooseScenarioGame(const QString& serverFolder, CServerBridge* bridge, QWidget* parent,
                        const CScenarioSelectorCore::Log& log, const std::function<int(CScenarioSelector&)>& run = {});
