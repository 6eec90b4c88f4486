#pragma once
// The web game search window: a thin dialog over CWebGameSearch. It lists the
// games of the web access points with their request icons, the races of the
// game under the mouse (or the first selected one), the player's web
// accounts, a status line with the search's progress, and a button that
// starts or stops a search. Join and withdraw are in the games list's
// context menu.
//
// Also the program's hook for the web search command: the program installs an
// IWebGameSearchProvider (it reaches the transport, which the shell does not
// link); OpenWebGameSearch shows the dialog modally over it.
//
// Threads: user-interface thread only; the core's worker reaches the window
// only through queued calls.
#include <QString>
#include <functional>
#include <map>
#include <memory>

#include "client/shell/gamesearch/WebGameSearch.h"
#include "client/widgets/Resizible.h"

class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// What the program offers the web search command.
class IWebGameSearchProvider {
public:
    virtual ~IWebGameSearchProvider() = default;
    // True while the program's default transfer mode is the web.
    virtual bool WebModeActive() = 0;
    // The transport's web calls over a copy of the default web settings as they are now.
    virtual std::unique_ptr<IWebGameSearchAccess> OpenAccess() = 0;
};
// The program's provider (null: the command stays disabled).
void SetWebGameSearchProvider(IWebGameSearchProvider* provider);
IWebGameSearchProvider* GetWebGameSearchProvider();
// Whether the web search command is enabled now.
bool WebGameSearchAvailable();
// Shows the web game search modally over the accounts store; nothing when unavailable.
// shutdown: the program's shutdown event, which also ends the search's worker (null: none).
void OpenWebGameSearch(CAccountsStorage& store, QWidget* parent, CEvent* shutdown = nullptr);

class CWebGameSearchDialog : public CResizableDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 313;
    enum Command : int { ID_JOIN = 33040, ID_WITHDRAW = 33041 };

    // Starts the search at once; store and access outlive the dialog. shutdown: the program's
    // shutdown event, handed to the search's worker (null: none).
    CWebGameSearchDialog(CAccountsStorage& store, IWebGameSearchAccess& access, QWidget* parent = nullptr,
                         CEvent* shutdown = nullptr);
    ~CWebGameSearchDialog() override;

    CWebGameSearch& Core() { return *m_core; }
    QTreeWidget* GamesList() const { return m_games; }
    QTreeWidget* RacesList() const { return m_races; }
    QComboBox* AccountBox() const { return m_accounts; }
    QPushButton* EditButton() const { return m_edit; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* SearchButton() const { return m_search; }
    QLabel* StatusText() const { return m_status; }
    QProgressBar* Progress() const { return m_progress; }

    // The account editor (default: the modal account dialog); answers true
    // after OK with the edited record in edited.
    std::function<bool(const CAccountItem& item, CAccountItem& edited)> editAccount;
    // Yes/No/Cancel questions (default: a message box with No as default); true for Yes.
    std::function<bool(const QString& question)> ask;

    // The context menu for the selected rows (null when a new account was made instead).
    QMenu* MakeContextMenu();
    void OnJoin();
    void OnWithdraw();
    void OnNewAccount();
    void OnEditAccount();
    void OnDeleteAccount();
    // The account box lost the focus.
    void OnAccountTextLeft();
    void RefreshGames();
    void RefreshRaces();
    // The key of a games-list row (an empty pair for none).
    CWebGameSearch::Key KeyOf(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* RowOf(const CWebGameSearch::Key& key) const;

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class CGameItem;
    void BuildControls();
    void LoadColumnWidths();
    void SaveColumnWidths();
    void FillAccounts();
    void UpdateButtons();
    void EditAccountItem(const CAccountItem& item, bool isNew);
    void ApplyEditResult(const CWebGameSearch::S_EDITRESULT& result);
    std::vector<CWebGameSearch::Key> SelectedKeys() const;
    bool Ask(const QString& question);
    void SetStatus(const QString& text);
    void SetSearching(bool busy);

    std::unique_ptr<CWebGameSearch> m_core;
    QTreeWidget* m_games = nullptr;
    QTreeWidget* m_races = nullptr;
    QComboBox* m_accounts = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_new = nullptr;
    QPushButton* m_search = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QTreeWidgetItem* m_hot = nullptr;
    std::map<int, QTreeWidgetItem*> m_rows;  // by row id
    std::shared_ptr<std::atomic<bool>> m_refreshPending;
    bool m_stopped = false;
};
