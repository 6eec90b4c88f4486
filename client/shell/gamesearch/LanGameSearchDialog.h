#pragma once
// The network game search window: a thin dialog over CLanGameSearch. It
// lists the games of direct servers that the LAN search finds by itself and
// of a server the player types (with an optional proxy, shown in the full
// layout), and ends with OK on the chosen game; the caller then reads the
// server, the port and the game name.
//
// The window shows that the LAN search is running and says when nothing has
// answered it; a typed server that lists no games is named as such.
//
// Also the program's hook: the program installs the ILanGameSearchAccess
// (it reaches the transport, which the shell does not link); RunLanGameSearch
// shows the dialog modally over it.
//
// Threads: user-interface thread only; results reach the window by queued calls.
#include <QDialog>
#include <QString>
#include <memory>

#include "client/shell/gamesearch/LanGameSearch.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;

void SetLanGameSearchAccess(ILanGameSearchAccess* access);
ILanGameSearchAccess* GetLanGameSearchAccess();
// Shows the search modally over the installed access; true after OK, with the
// chosen game's server (and port) and name. False at once without an access.
bool RunLanGameSearch(QWidget* parent, S_LANSERVER& server, QString& game);

class CLanGameSearchDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 305;
    // How long the LAN search runs before the window says that nothing has answered.
    static constexpr int kNothingFoundMs = 3000;
    enum Column : int { kServer = 0, kName = 1, kPlayers = 2, kTotal = 3, kColumns = 4 };

    // Starts the LAN search at once; access outlives the dialog. initial: the
    // server settings to start from (the defaults: localhost, 3666, no proxy).
    explicit CLanGameSearchDialog(ILanGameSearchAccess& access, const S_LANSERVER& initial = S_LANSERVER(),
                                  QWidget* parent = nullptr);
    ~CLanGameSearchDialog() override;

    // After OK: the chosen game's server and port, and its name.
    const S_LANSERVER& Settings() const { return m_core->settings; }
    QString ChosenGame() const { return m_core->chosenGame; }

    CLanGameSearch& Core() { return *m_core; }
    QTreeWidget* GamesList() const { return m_list; }
    QLineEdit* ServerEdit() const { return m_server; }
    QLineEdit* PortEdit() const { return m_port; }
    QLineEdit* ProxyServerEdit() const { return m_proxyServer; }
    QLineEdit* ProxyPortEdit() const { return m_proxyPort; }
    QLineEdit* ProxyUserEdit() const { return m_proxyUser; }
    QLineEdit* ProxyPasswordEdit() const { return m_proxyPassword; }
    QPushButton* QueryButton() const { return m_query; }
    QPushButton* OkButton() const { return m_ok; }
    QLabel* OptionsText() const { return m_options; }
    QLabel* StatusText() const { return m_status; }
    // What the LAN search has done so far, and its busy bar (shown while it runs).
    QLabel* SearchText() const { return m_searchText; }
    QProgressBar* SearchBusy() const { return m_searchBusy; }
    bool Expanded() const { return m_expanded; }
    // The control a failed check pointed at (null when the last check passed).
    QWidget* LastFailedControl() const { return m_failed; }

    void SetProxyMode(int mode);
    void OnQuery();
    void ToggleLayout();
    void AddGames(const std::vector<S_LANGAME>& games);

    void accept() override;

protected:
    void done(int result) override;

private:
    void BuildControls();
    void UpdateProxyControls();
    void FillControls();
    S_LANFIELDS ReadControls() const;
    void SaveColumnWidths();
    void ShowSelected();
    void ShowSearchState();

    std::unique_ptr<CLanGameSearch> m_core;
    QTreeWidget* m_list = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_port = nullptr;
    QLabel* m_options = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_searchText = nullptr;
    QProgressBar* m_searchBusy = nullptr;
    QTimer* m_nothingFound = nullptr;
    QPushButton* m_query = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_layout = nullptr;
    QGroupBox* m_proxyBox = nullptr;
    QButtonGroup* m_proxyMode = nullptr;
    QLineEdit* m_proxyServer = nullptr;
    QLineEdit* m_proxyPort = nullptr;
    QLineEdit* m_proxyUser = nullptr;
    QLineEdit* m_proxyPassword = nullptr;
    QWidget* m_failed = nullptr;
    bool m_expanded = false;
    bool m_stopped = false;
};
