#pragma once
// The server games bar: the personal server's report window. Its log tab
// shows the server's log lines; its games tab lists the games the server
// hosts, one row per game (name, turn, status, races, planets, size,
// options), following the server's notifications.
//
// CSrvGamesList is the display-free core: it remembers the hosted games from
// one run to the next (profile "Korbast\ActiveGames"), asks the server to open
// them again at start, reads the server's state lines ("name?turn=5&status=
// normal&..."), tells when the transport should look for new reports and
// which game of the own server waits for a document. CSrvGamesBar is the thin
// dock window over it. Server notifications arrive on the user-interface
// thread (OnServerNotification); every call is made there.
#include <QDockWidget>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <vector>

class CProfile;
class CServerRequestQueue;
class CDisplaySettings;
class CLogOutput;
class QTabWidget;
class QTableWidget;
class QTimer;

class CSrvGamesList {
public:
    static constexpr int kColumns = 7;  // name, turn, status, races, planets, size, options
    struct S_ROW {
        QString name;
        std::array<QString, kColumns - 1> cells;  // turn .. options
    };
    // What one state line asks of the caller.
    struct S_STATE {
        bool applied = false;   // a row took the values
        bool checkNow = false;  // the transport should look for reports now
        bool pending = false;   // the game waits for a document (taken at the next tick)
    };

    // profile: where the hosted games are remembered (may be null); requests: the
    // personal server's queue (it outlives the list).
    CSrvGamesList(CProfile* profile, CServerRequestQueue& requests) : m_profile(profile), m_requests(requests) {}

    // Asks the server to open every remembered game (one open request each) and wakes the bridge.
    void Start();
    // The hosted games of the profile, as stored.
    QStringList HostedGames() const;

    // A game the server added: a new row (names compared without case), the
    // list saved and its state asked for. False when the row was there.
    bool AddGame(const QString& name);
    // A game the server removed: its row goes, the list is saved.
    bool RemoveGame(const QString& name);
    // A state line; isOpen tells whether a document of the game is open.
    S_STATE ApplyState(const QString& text, const std::function<bool(const QString&)>& isOpen);
    // The game waiting for a document, cleared as it is taken.
    QString TakePending();
    QString Pending() const { return m_pending; }
    CServerRequestQueue& Requests() const { return m_requests; }

    // One close request per row, in the order given; the bridge is woken once.
    void RequestClose(const std::vector<int>& rows);

    // "name?key=value&key=value": false without a "?". A later key wins;
    // pairs without "=" are skipped.
    static bool ParseState(const QString& text, QString& name, std::map<QString, QString>& values);

    const std::vector<S_ROW>& Rows() const { return m_rows; }
    int FindRow(const QString& name) const;  // -1 when none; case-insensitive

private:
    void SaveHosted();
    void Request(int code, const std::vector<int>& rows);

    CProfile* m_profile;
    CServerRequestQueue& m_requests;
    std::vector<S_ROW> m_rows;
    QString m_pending;
};

class CSrvGamesBar : public QDockWidget {
    Q_OBJECT
public:
    static constexpr int kBarId = 7439;
    static constexpr int kListId = 7494;
    static constexpr int kRefreshMs = 2000;

    // checkNow: asks the transport to look for reports; newGame: creates the
    // document of a game of the own server; isOpen: whether a game's document is open.
    struct S_HOOKS {
        std::function<void()> checkNow;
        std::function<void(const QString& game)> newGame;
        std::function<bool(const QString& game)> isOpen;
        // Create: the personal server's new-game form (the frame's Server > Create game).
        std::function<void()> createGame;
    };

    // display: the program's fonts the log shows (null: unset fonts); they outlive the bar.
    CSrvGamesBar(CProfile* profile, CServerRequestQueue& requests, S_HOOKS hooks, QWidget* parent = nullptr,
                 const CDisplaySettings* display = nullptr);

    CSrvGamesList& List() { return m_list; }
    CLogOutput* Log() const { return m_log; }
    QTableWidget* Table() const { return m_table; }
    QTabWidget* Tabs() const { return m_tabs; }

    // The server's notification (code, text; the codes of the server bridge); other codes are ignored.
    void OnServerNotification(int code, const QString& text);
    // The refresh tick: a pending game gets its document.
    void OnTimer();

private:
    void Refill();
    void SaveWidths();
    std::vector<int> SelectedRows() const;
    void ShowContextMenu(const QPoint& at);

    CProfile* m_profile;
    S_HOOKS m_hooks;
    CSrvGamesList m_list;
    QTabWidget* m_tabs;
    CLogOutput* m_log;
    QTableWidget* m_table;
    QTimer* m_timer;
};
