#pragma once
// CZELKApp: the client's application object. InitInstance turns the program
// into a running client in one ordered sequence (single instance, splash,
// profile, folders, string table, dictionaries, the first start's question,
// settings tables, accounts, templates, macros, main frame, reopened games,
// and a local game on the personal server when there is no game at all);
// SaveAllModified records the session while the main window is still open;
// ExitInstance writes the settings back after it is gone. main() is a few
// lines over this class, so start-up and shut-down are testable.
//
// Where things live: the profile is the INI file beside the program when one
// stands there (portable use), else ~/.config/Lumivex/ZELK.ini; the data
// folders (games, archive, personal server, transport, macros, automated
// players, chat) default to sub-folders of the XDG data folder
// (~/.local/share/Lumivex/ZELK), or of the program folder in portable use;
// the string tables, dictionaries and the templates file come from the
// program's data folder.
//
// Nothing is written back unless the start got past reading the settings, and
// then only the stores that were read; stored files are replaced atomically.
//
// Threads: every call on the user-interface thread.
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "client/foundation/AccountsStorage.h"
#include "client/foundation/MailTemplates.h"
#include "client/script/TableCatalog.h"
#include "client/script/statements/Macro.h"
#include "client/script/statements/MacroFunctions.h"
#include "client/shell/app/FirstStart.h"
#include "client/shell/base/AppSettings.h"
#include "client/shell/base/ApplicationDictionaries.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/MainFrameWorkers.h"

class CProfile;
class CImagesMap;
class CSingleInstance;
class CArchive;

// The one pending request for a new game document.
struct S_NEWGAMEREQUEST {
    int32_t Mode = 0;  // 0 ask with the new-game dialog, 1 a game on a direct server, 2 from a web join request
    QString GameName, RaceName;
    QString Password;  // empty: the new-game dialog asks for one
    QString Server;
};

struct S_APPPATHS {
    QString programFolder;  // the folder of the string tables ("loc/"), dictionaries and templates
    QString profilePath;    // the INI file; empty: beside the program, else ~/.config/Lumivex/ZELK.ini
    QString dataRoot;       // default base of the data folders; empty: as described above
    QString instanceName;   // the single-instance socket; empty: the per-user default

    // The paths of a normal run of the program whose executable lies in programFolder.
    static S_APPPATHS ForProgram(const QString& programFolder);
};

// A store the program adds beside the application's own (the transport's
// default settings, the table views' custom columns): loaded after the
// application's tables, saved with them, each only when its load ran.
struct S_EXTRASTORE {
    QString name;
    std::function<void(CProfile&)> load;
    std::function<void(CProfile&)> save;
};

// Further records of the accounts file after the accounts (the chat
// superusers and chat accounts of the transport and chat window), read and
// written in order. Without them the bytes that follow the accounts are kept
// as they are.
struct S_ACCOUNTRECORD {
    QString name;
    std::function<void(CArchive&)> serialize;
};

class CZELKApp : public QObject {
    Q_OBJECT
public:
    enum class EStart {
        Started,         // the main frame is shown
        SecondInstance,  // another client runs; it got the arguments
        NoStringTable,   // the language's string table is missing
        FrameFailed,     // the main frame could not be made
    };

    struct S_OPTIONS {
        bool showSplash = true;
        bool showFrame = true;
        bool messages = true;        // message boxes for a failed start (tests turn them off)
        bool personalServer = true;  // host the personal server (its library is loaded at run time)
        // The personal server's library; a bare name is looked up beside the program first.
        QString serverLibrary = QStringLiteral("libkorbast.so");
        // At a start that finds no game (none in the games folder, none to
        // reopen, no file given), make a small game on the personal server and open it.
        bool localGame = true;
        // Answers the first-start dialog in place of the user (1 or 2; 0: closed).
        // Without it the dialog is shown, unless messages are off.
        std::function<int()> firstStartChoice;
        // Fills and accepts the personal server's new-game form in place of
        // the user (true: accepted); unset: the form is shown.
        std::function<bool(class CServerNewGameDlg& dialog)> askServerGame;
        // Answers the question whether to create the games of accepted web
        // join requests (a QMessageBox button); unset: the question is shown,
        // unless messages are off (then nothing is created this time).
        std::function<int(const QString& question)> askJoinedGames;
    };

    explicit CZELKApp(S_APPPATHS paths, S_OPTIONS options);
    explicit CZELKApp(S_APPPATHS paths) : CZELKApp(std::move(paths), S_OPTIONS{}) {}
    ~CZELKApp() override;
    CZELKApp(const CZELKApp&) = delete;
    CZELKApp& operator=(const CZELKApp&) = delete;

    // Registrations, made before InitInstance.
    void AddStore(S_EXTRASTORE store) { m_extraStores.push_back(std::move(store)); }
    void AddAccountRecord(S_ACCOUNTRECORD record) { m_accountRecords.push_back(std::move(record)); }
    // The games and their windows (the program fills it; none: no game opens).
    void SetGameWindows(IGameWindows* games) { m_games = games; }
    IGameWindows* GameWindows() const { return m_games; }
    // The program joins its parts to the main frame: before it is made
    // (hooks of its commands) and right after (bars' windows, workers).
    void SetFrameHooks(std::function<void(CZELKMainFrame::S_HOOKS&)> fill) { m_fillHooks = std::move(fill); }
    void SetFrameSetup(std::function<void(CZELKMainFrame&)> setup) { m_frameSetup = std::move(setup); }
    // The transport's intake of a ZIP of reports (File Open hands such files to it).
    void SetZipIntake(std::function<bool(const QString& path)> intake) { m_zipIntake = std::move(intake); }
    // Opens the files as File Open does: a game document opens, a ZIP goes to
    // the transport, anything else is queued for the import worker; answers
    // the files that failed (also shown to the user unless messages are off).
    QStringList OpenFiles(const QStringList& paths);
    // Titles of the view kinds by view command id, for the script's table names.
    // The tables scripts name, each as (the string of its name, its table id); a later
    // pair of the same name replaces an earlier one.
    void SetTableNames(std::vector<std::pair<int32_t, int32_t>> names) { m_tableNames = std::move(names); }

    EStart InitInstance(const QStringList& arguments);
    // Records the open games, the active one, the window placement and the
    // window contexts, then lets every game save; false when the user cancelled.
    bool SaveAllModified();
    // Writes the settings back (only when the start read them) and frees the rest; the exit code.
    int ExitInstance();
    // InitInstance, the event loop, ExitInstance: what main() runs.
    int Run(const QStringList& arguments);

    // ---- state -------------------------------------------------------------------------------
    bool Started() const { return m_started; }
    CAppSettings& Settings() { return m_settings; }
    CProfile* Profile() const { return m_profile.get(); }
    CZELKMainFrame* MainFrame() const { return m_frame.get(); }
    // The frame's workers and the notification receiver (null before the frame exists).
    CFrameWorkers* Workers() const { return m_workers.get(); }
    CImagesMap& Images();
    CSingleInstance* SingleInstance() const { return m_instance.get(); }
    const S_APPPATHS& Paths() const { return m_paths; }
    CDictionaries& Dictionaries() { return m_dictionaries; }
    CAccountsStorage& Accounts() { return m_accounts; }
    CMailTemplateContainer& Templates() { return m_templates; }
    S_NEWGAMEREQUEST& NewGameRequest() { return m_newGame; }
    // The user's macros of the macro folder, loaded at start-up; consoles, mini consoles, the
    // simulator's batch runs and the expressions' function calls read and change them.
    MACRO_MAP& Macros() { return m_macros; }
    // Lines of the macro compiler kept until the frame's log exists.
    const QStringList& MacroMessages() const { return m_macroMessages; }
    // Whether this start showed the first-start dialog, and its answer.
    const CFirstStartStep& FirstStart() const { return m_firstStart; }
    // Whether this start asked the frame's workers for a local game.
    bool LocalGameRequested() const { return m_localGameRequested; }
    // What a failed start showed (also when messages are off).
    QString LastMessage() const { return m_lastMessage; }
    // Why the program runs in English although the settings name another
    // language (its string table is not installed); empty otherwise.
    QString LanguageNotice() const { return m_languageNotice; }

    // ---- the recent archive list ("Recent Archive List", newest first) ----------------------
    QStringList RecentArchives() const;
    void AddRecentArchive(const QString& path);
    void RemoveRecentArchive(const QString& path);
    // Restores the game of a ".nga" archive into the data folders and opens
    // it; the archive is deleted once the game is back. A game already here is
    // never overwritten (its archive stays listed); an archive that cannot be
    // read leaves the recent list. False, with the reason shown, on failure.
    bool ImportGameArchive(const QString& path);
    // Import game archive: asks for an archive in the archive folder.
    void OnImportArchive();

    // Creates a game document for each accepted web join request, in map
    // order, with the request's game name, race and race password, without
    // asking; answers the keys whose game now exists.
    std::vector<CRequestKey> CreateJoinedGames(const std::map<CRequestKey, CRequestItem>& requests);

    // Reads and writes the accounts file of the games folder.
    bool LoadAccounts();
    bool SaveAccounts();

signals:
    // A second start handed its arguments over.
    void activated(const QStringList& arguments);

private:
    void ShowMessage(const QString& text, QMessageBox::Icon icon = QMessageBox::Information);
    void ReopenGames();
    // Whether the start has no game to show: none in the games folder, none to reopen, no file given.
    bool NoGameYet(const QStringList& arguments) const;
    void ApplyPlacement();

    S_APPPATHS m_paths;
    S_OPTIONS m_options;
    std::unique_ptr<CSingleInstance> m_instance;
    std::unique_ptr<CImagesMap> m_images;
    std::unique_ptr<CProfile> m_profile;
    CAppSettings m_settings;
    CDictionaries m_dictionaries;
    CAccountsStorage m_accounts;
    bool m_accountsLoaded = false;
    QByteArray m_accountsTail;
    CMailTemplateContainer m_templates;
    bool m_templatesLoaded = false;
    S_NEWGAMEREQUEST m_newGame;
    std::vector<S_EXTRASTORE> m_extraStores;
    std::vector<bool> m_extraLoaded;
    std::vector<S_ACCOUNTRECORD> m_accountRecords;
    std::vector<std::pair<int32_t, int32_t>> m_tableNames;
    IGameWindows* m_games = nullptr;
    std::function<void(CZELKMainFrame::S_HOOKS&)> m_fillHooks;
    std::function<void(CZELKMainFrame&)> m_frameSetup;
    std::function<bool(const QString&)> m_zipIntake;
    std::unique_ptr<CZELKMainFrame> m_frame;
    FrameWorkersPtr m_workers;
    MACRO_MAP m_macros;
    CMacroFunctions m_userFunctions{m_macros, m_settings.tableCatalog};
    QStringList m_macroMessages;
    QString m_lastMessage;
    QString m_languageNotice;
    CFirstStartStep m_firstStart;
    bool m_localGameRequested = false;
    bool m_started = false;  // got past reading the settings
    bool m_exited = false;
};
